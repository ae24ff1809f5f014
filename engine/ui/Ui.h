#pragma once
// The user-interface layer as a whole: lays out every canvas, routes the pointer to buttons and text
// fields once per frame (right after input is read, so a click is seen in the frame it happens), and
// builds what the renderer draws (UiDraw.h). Runs the same headless, without any GL: tests and the
// autopilot press buttons with the scripted pointer at the window-pixel rects laid out here.

#include "engine/ui/UiDraw.h"

#include <string_view>

namespace qv {
class Button;
class SceneObject;
class TextField;
} // namespace qv

namespace qv::Ui {

/// Joins the frame loop after the input layer (idempotent; the first canvas calls it).
void Install();
/// Window size in pixels used for layout until the renderer's next BuildDrawList (headless: the
/// app's window size). Default 1280x720.
void SetScreenSize(int width, int height);
int screenWidth();
int screenHeight();
/// Lays every canvas out now for the current screen size (done every frame anyway).
void Layout();
/// The topmost live button under a window-pixel point at the last layout (nullptr when none or when
/// something that blocks the pointer is on top).
Button* ButtonAt(Vec2 pixel);
/// The text field holding focus, or nullptr.
TextField* FocusedTextField();
/// Every character of `utf8` has a glyph in the interface's fonts (malformed bytes do not), so the text
/// draws as written and not as boxes.
bool CanDraw(std::string_view utf8);
/// The top screen is not the scene itself: a modal panel, a fade, a video (Modal.h) was on top at the
/// last layout, or a text field is being typed in. Whatever reads the pointer or keys on its own (a
/// swipe over the showroom) leaves them alone meanwhile.
bool ModalShown();
/// Input reaches `o`: nothing modal is on top, or `o` lies inside the top screen (and no field is
/// being typed in).
bool Reaches(const SceneObject& o);
/// The button whose object is named `name` that is shown, interactable and not covered (the pointer
/// would press it at its centre), laid out as the screen stands now; nullptr when none is. Where
/// several share the name (the pause and results panels' "ExitGame"), the one on top. Scripts and
/// tests press buttons by name with it.
Button* FindShownButton(std::string_view name);

} // namespace qv::Ui
