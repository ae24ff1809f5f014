#pragma once
// Playing the interface without a pointer: keys and game controllers move a focus between buttons
// and press the focused one, and the back key has exactly one taker per press.
//
// Focus: the arrow keys, the d-pad and the left stick move it to the nearest button that way; Tab and
// Shift+Tab step through the buttons in drawing order; Enter, Space or the pad's A press the focused
// one. Only buttons that are shown, interactable, `navigable` and not covered (the pointer could press
// them) take the focus; when the focused one stops being such a button while keys are in use, the
// focus moves to the first button of the top-most panel. The first key with nothing focused only
// focuses. Nothing moves the focus while a text field is being typed in.
//
// Back (Escape, a phone's back key, the pad's Start, and its B while buttons can take the focus): a
// text field being typed in cancels; else the top-most shown ClosablePanel closes; else BackPressed()
// is true this frame and the scene's own back rule runs.
//
// Side steps: Left/Right keys and the shoulder buttons step a carousel (a showroom) as a horizontal
// swipe does, through SideStep(). While a side-step taker is live and enabled the Left/Right keys step
// it instead of moving the focus.
//
// The top screen owns the input (Modal.h): while a modal panel, a fade or a video is on top, the focus
// moves and presses only among its own buttons, a back press it does not take is swallowed, and no
// side step reaches a carousel behind it; a field being typed in keeps every key.

namespace qv {
class Button;
class Component;
} // namespace qv

namespace qv::Ui {

/// The back key went down this frame and nothing on screen took it: the scene's own back rule runs.
/// Before the interface runs at all (no canvas yet), any back press counts.
bool BackPressed();

/// -1 (Left key, left shoulder) or +1 (Right key, right shoulder) when a side step went down this
/// frame; 0 otherwise, while a text field is being typed in, and while a modal screen is on top.
int SideStep();
/// While `taker` is live and enabled, the Left/Right keys step it and do not move the focus. One taker
/// at a time; nullptr clears. Forgotten when the taker goes.
void SetSideStepTaker(const Component* taker);

/// The button holding the keyboard / game-controller focus, or nullptr.
Button* FocusedButton();
/// Gives the focus to `button` (nullptr clears it). It is kept only while the button can take it.
void SetFocus(Button* button);

} // namespace qv::Ui
