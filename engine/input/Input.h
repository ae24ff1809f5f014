#pragma once
// What the player presses this frame: keys, the pointer (primary mouse button or first touch), game
// controllers and typed text. The window platform feeds SDL events in with HandleSdlEvent; once per
// frame, before anything else runs, PollInput turns the frame's events into down / held / up states
// that every component reads the same way for the whole frame. A ScriptedInput (ScriptedInput.h)
// replaces the real devices for tests and the autopilot.

#include "engine/core/Math.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

/// Keys by position on a desktop keyboard (layout independent). Escape and a phone's back key are one
/// key, `Back`.
// clang-format off
enum class Key : uint16_t {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Space, Enter, Back, Tab, Backspace, Delete,
    Left, Right, Up, Down, Home, End, PageUp, PageDown,
    LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};
// clang-format on

// clang-format off
enum class GamepadButton : uint8_t {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight,
    Count
};
// clang-format on

/// Sticks in -1..1 (+x right, +y down as the controller reports it); triggers in 0..1.
enum class GamepadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

/// Name used in log lines and scripts ("A", "Back", "F11"); "None" for unknown values.
const char* KeyName(Key key);

/// One point pressing the screen: a finger on a touch screen, or the mouse while its primary button is
/// held. Listed from the frame it goes down to the frame it comes up, that frame included.
struct TouchPoint {
    int64_t id = 0;      ///< the finger's id; kMouseContact for the mouse
    Vec2 position{0, 0}; ///< window pixels
    bool down = false;   ///< went down this frame
    bool up = false;     ///< came up this frame (its last frame in the list)
};
inline constexpr int64_t kMouseContact = -1;

namespace Input {

/// Feeds one SDL event (a `const SDL_Event*`) to the input layer. Called by the window platform for
/// every event it reads; events are applied at the next PollInput.
void HandleSdlEvent(const void* sdlEvent);

/// Adds the input layer to the frame loop (idempotent). The app and the user interface call it.
void Install();
/// Forgets every state and queued event (tests, scene resets). Keeps the installation.
void Reset();

/// Held this frame.
bool GetKey(Key key);
/// Went down this frame.
bool GetKeyDown(Key key);
/// Went up this frame.
bool GetKeyUp(Key key);
/// Went down, or repeated by the system's key repeat while held, this frame (text editing keys).
bool GetKeyRepeated(Key key);

/// Primary mouse button or first touch went down this frame.
bool PointerDown();
/// Primary mouse button or first touch went up this frame.
bool PointerUp();
/// Held this frame.
bool PointerHeld();
/// Last known pointer position in window pixels (origin top-left, y down).
Vec2 PointerPosition();
/// The pointer or a finger moved, went down or came up this frame.
bool PointerMoved();
/// Every finger and the held mouse this frame (several fingers at once on a touch screen). The pointer
/// above is the mouse or the first of these fingers.
const std::vector<TouchPoint>& Contacts();
/// The device has a touch screen: the system reports one, a finger has touched, or ForceTouch(true).
bool HasTouch();
/// Counts the device as a touch screen whatever the system says (`--touch`: on-screen controls on a
/// desktop).
void ForceTouch(bool on);

/// Connected game controllers (the scripted device counts as one when it sets gamepad state).
int GamepadCount();
bool GetGamepadButton(GamepadButton button, int pad = 0);
bool GetGamepadButtonDown(GamepadButton button, int pad = 0);
/// Went down this frame on any pad.
bool GetAnyGamepadButtonDown(GamepadButton button);
bool GetGamepadButtonUp(GamepadButton button, int pad = 0);
/// 0 for an absent pad; small stick movement inside the dead zone reads 0.
float GetGamepadAxis(GamepadAxis axis, int pad = 0);

/// UTF-8 text typed this frame (for the focused text field).
const std::string& TextTyped();

/// Text on the system clipboard ("" when empty). Without a window system the clipboard lives in the
/// process, so tests and headless runs paste what they put there.
std::string ClipboardText();
void SetClipboardText(const std::string& utf8);

/// Asks for text entry (a text field took focus): on phones this raises the on-screen keyboard.
void StartTextInput();
void StopTextInput();
bool IsTextInputActive();
/// Replaces how text entry is started and stopped on this platform (default: SDL's text input when
/// SDL video runs, nothing headless). Pass nullptr to restore the default.
void SetTextInputHook(std::function<void(bool start)> hook);

/// Window size in pixels, for touch positions (SDL reports those as fractions of the window). The
/// platform sets it when the window opens or resizes.
void SetWindowPixels(int width, int height);

} // namespace Input

} // namespace qv
