#pragma once
// Text in its UiRect: DejaVu Sans (regular or bold), a font size in reference pixels, a colour, an
// alignment inside the rect, and optional wrapping at the rect's width ("\n" always breaks a line).
// Text that does not fit is drawn past the rect, never cut, unless `maxLineCharacters` caps each
// line: text the players write themselves (names) is capped so that no name spans the screen.

#include "engine/core/SceneObject.h"

#include <string>

namespace qv {

enum class TextAlign { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

class Label : public Component {
    QV_COMPONENT(Label)
public:
    std::string text;    ///< UTF-8
    float fontSize = 36; ///< reference pixels
    Vec4 color{1, 1, 1, 1};
    TextAlign alignment = TextAlign::Center;
    bool wrap = false;
    bool bold = false;
    float lineSpacing = 1.2f;  ///< line height as a multiple of the font size
    int maxLineCharacters = 0; ///< at most this many characters (code points) of each line; 0: all
};

} // namespace qv
