#pragma once
// What kind of character a code point is, where text is checked or drawn: one table each, so that the
// name rule, the text field and the drawing of labels agree.

namespace qv::text {

/// C0 and C1 controls, DEL, and the line and paragraph separators: they break or hide in one line.
bool IsControl(char32_t c);
/// The direction embeddings, overrides and isolates (U+202A-202E, U+2066-2069).
bool IsBidiControl(char32_t c);
/// A combining mark: drawn on the character before it (the combining blocks, and the marks of the
/// scripts names are most often written in).
bool IsCombiningMark(char32_t c);
/// A letter of a right-to-left script (Hebrew, Arabic, Syriac, Thaana, N'Ko and their presentation forms).
bool IsRightToLeft(char32_t c);

} // namespace qv::text
