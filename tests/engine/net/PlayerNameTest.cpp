// The one rule for player names that the name entry and the room server share.

#include "engine/net/PlayerName.h"

#include <gtest/gtest.h>

namespace qv::net {
namespace {

// Feeds names, written as raw UTF-8 bytes, to CheckPlayerName and compares the one problem it
// reports, then checks how NameCharacters counts and how the length limits use that count.
TEST(PlayerName, VisibleWellFormedTextWithFewMarksAndNoHiddenControls) {
    const struct {
        const char* what;
        // Some literals are split in two because a hex escape takes in every hex digit that
        // follows: "\xAEcd" would be read as one escape.
        const char* name;
        NameProblem problem;
    } cases[] = {
        {"letters", "Ace", NameProblem::None},
        {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", NameProblem::None},
        {"two marks on a letter", "e\xCC\x81\xCC\x82x", NameProblem::None},
        {"three marks on a letter", "e\xCC\x81\xCC\x82\xCC\x83x", NameProblem::TooManyMarks},
        {"spaces only", "   ", NameProblem::Blank},
        {"invisible only", "\xE2\x80\x8B\xE2\x80\x8B\xE3\x85\xA4", NameProblem::Blank},
        {"a right-to-left override",
         "ab\xE2\x80\xAE"
         "cd",
         NameProblem::Bidi},
        {"a direction isolate",
         "ab\xE2\x81\xA6"
         "cd",
         NameProblem::Bidi},
        {"a line break", "ab\ncd", NameProblem::Control},
        {"a cut-short sequence", "ab\xC3", NameProblem::BadEncoding},
        {"an overlong slash", "ab\xC0\xAF", NameProblem::BadEncoding},
        {"a surrogate", "ab\xED\xA0\x80", NameProblem::BadEncoding},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckPlayerName(c.name), c.problem) << c.what;
}

TEST(PlayerName, ALetterWithItsMarksIsOneCharacter) {
    EXPECT_EQ(NameCharacters("e\xCC\x81\xCC\x82"), 1);
    // Four bytes but three characters, as the first letter takes two bytes.
    EXPECT_EQ(NameCharacters("\xC3\x89lo"), 3);
    EXPECT_EQ(NameCharacters("\xCC\x81"
                             "a"),
              2)
        << "a mark with nothing before it stands alone";
    // Malformed text gives -1, which cannot be mistaken for a count.
    EXPECT_EQ(NameCharacters("\xFF"), -1);
    // Five bytes but one character, so it falls short of 3: the limits count characters, and both
    // ends are allowed, as 12 passes and 13 does not.
    EXPECT_EQ(CheckPlayerName("e\xCC\x81\xCC\x82", 3, 12), NameProblem::TooShort);
    EXPECT_EQ(CheckPlayerName("TwelveLetter", 3, 12), NameProblem::None);
    EXPECT_EQ(CheckPlayerName("ThirteenChars", 3, 12), NameProblem::TooLong);
}

} // namespace
} // namespace qv::net
