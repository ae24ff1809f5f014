/*
 * Judges player names by code point. Decode turns the bytes into code points or refuses them,
 * CheckPlayerName walks these for forbidden characters, long runs of marks and something visible,
 * and NameCharacters supplies the length for the optional bounds. The first problem met is the one
 * reported, so content faults come before length faults.
 */
#include "engine/net/PlayerName.h"

#include "engine/core/TextChars.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qv::net {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
std::optional<std::vector<char32_t>> Decode(std::string_view s) {
    // An empty input decodes to an empty list, not to a failure; CheckPlayerName then calls it
    // Blank.
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<uint8_t>(s[i]);
        int n = 0;
        char32_t c = 0, min = 0;
        if (b0 < 0x80) {
            c = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            // `n` is the number of continuation bytes, and `min` the smallest value that needs
            // this length.
            n = 1, c = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            n = 2, c = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            n = 3, c = b0 & 0x07, min = 0x10000;
        } else {
            return std::nullopt;
        }
        // The last byte needed is at i + n: a two-byte lead at index 4 of a 5-byte string needs
        // index 5 and fails.
        if (i + static_cast<size_t>(n) >= s.size() && n > 0)
            return std::nullopt; // cut short
        for (int k = 1; k <= n; ++k) {
            const auto b = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (b & 0x3F);
        }
        // C0 80 decodes to 0, below its `min` of 0x80, so it is refused as an overlong form. E2 82
        // AC gives 0x20AC, above 0x800, and passes.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        out.push_back(c);
        i += static_cast<size_t>(n) + 1;
    }
    return out;
}

// Spaces and characters that draw nothing: a name of these only is a blank name plate.
bool IsInvisible(char32_t c) {
    // These are not forbidden: one visible character anywhere in the name is enough.
    return c == 0x20 || c == 0xA0 || c == 0xAD || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x1680 ||
           (c >= 0x180B && c <= 0x180E) || (c >= 0x2000 && c <= 0x200F) || c == 0x202F ||
           (c >= 0x205F && c <= 0x2064) || c == 0x3000 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFEFF || c == 0xFFA0 || (c >= 0xE0000 && c <= 0xE0FFF);
}

} // namespace

bool IsCombiningMark(char32_t c) {
    return text::IsCombiningMark(c);
}

int NameCharacters(std::string_view utf8) {
    const auto chars = Decode(utf8);
    if (!chars)
        return -1;
    int n = 0;
    // "e", U+0301, "x" counts as 2. A mark at the very start has nothing to join and counts as
    // one.
    for (size_t i = 0; i < chars->size(); ++i)
        n += i == 0 || !IsCombiningMark((*chars)[i]); // a mark belongs to the character before it
    return n;
}

NameProblem CheckPlayerName(std::string_view utf8, int minCharacters, int maxCharacters) {
    const auto chars = Decode(utf8);
    if (!chars)
        return NameProblem::BadEncoding;
    bool visible = false;
    int run = 0;
    for (char32_t c : *chars) {
        if (text::IsControl(c))
            return NameProblem::Control;
        if (text::IsBidiControl(c))
            return NameProblem::Bidi;
        if (IsCombiningMark(c)) {
            if (++run > kMaxMarksInARun)
                return NameProblem::TooManyMarks;
            // Skips the reset of `run` and the visibility test, so a name made only of marks is
            // never visible.
            continue;
        }
        run = 0;
        visible = visible || !IsInvisible(c);
    }
    if (!visible)
        return NameProblem::Blank;
    // Cannot be -1 here, since the same bytes were decoded above.
    const int n = NameCharacters(utf8);
    if (minCharacters > 0 && n < minCharacters)
        return NameProblem::TooShort;
    if (maxCharacters > 0 && n > maxCharacters)
        return NameProblem::TooLong;
    return NameProblem::None;
}

const char* NameProblemText(NameProblem p) {
    switch (p) {
        case NameProblem::None:
            return "";
        case NameProblem::BadEncoding:
            return "not UTF-8 text";
        case NameProblem::Control:
            return "a control character";
        case NameProblem::Bidi:
            return "a text direction control";
        case NameProblem::TooManyMarks:
            // The wording repeats the value of kMaxMarksInARun; change both together.
            return "more than two marks on one letter";
        case NameProblem::Blank:
            return "nothing visible";
        case NameProblem::TooShort:
            return "too short";
        case NameProblem::TooLong:
            return "too long";
    }
    return "";
}

} // namespace qv::net
