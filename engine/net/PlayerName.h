#pragma once
// What makes a player name acceptable, one rule for the name entry of the game and for the room
// server's check of the names peers send: well-formed UTF-8, something visible, no control or
// direction-override characters (which would hide or turn the text around it), and at most two
// combining marks on one character (stacks of marks draw over the lines around a name). A character
// here is a code point with the combining marks that follow it.

#include <string_view>

namespace qv::net {

enum class NameProblem {
    None,
    BadEncoding,  ///< not well-formed UTF-8
    Control,      ///< a control character (line breaks, tabs, escapes, C1, line separators)
    Bidi,         ///< a direction embedding, override or isolate (U+202A-202E, U+2066-2069)
    TooManyMarks, ///< more than kMaxMarksInARun combining marks in a row
    Blank,        ///< nothing visible: spaces and invisible characters only
    TooShort,     ///< fewer characters than the minimum
    TooLong,      ///< more characters than the maximum
};

inline constexpr int kMaxMarksInARun = 2;

/// Checks `utf8` as a player name of `minCharacters` to `maxCharacters` characters (0: no bound).
NameProblem CheckPlayerName(std::string_view utf8, int minCharacters = 0, int maxCharacters = 0);
/// Characters of a name (a code point with its combining marks is one); -1 when not UTF-8.
int NameCharacters(std::string_view utf8);
/// A combining mark: drawn on the character before it.
bool IsCombiningMark(char32_t c);
/// A short English reason for a problem ("" for None), for log lines and hints.
const char* NameProblemText(NameProblem p);

} // namespace qv::net
