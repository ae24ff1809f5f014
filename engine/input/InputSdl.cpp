// SDL's events as the input layer's own: keys by scancode, mouse and touch in window pixels, game
// controllers as they connect and go, typed text; and SDL's text entry for text fields.
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/input/InputState.h"

#include <algorithm>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace qv {

using namespace input_state;

namespace {

// Maps a physical key position to a Key. The range checks rely on Key listing its letters, digits
// 1 to 9 and F1 to F12 in the same consecutive order as SDL's scancodes, so reordering the enum
// breaks them. A position with no counterpart gives Key::None, which HandleSdlEvent drops.
Key FromScancode(SDL_Scancode sc) {
    // The offset from the first letter carries over: SDL_SCANCODE_C is 2 past SDL_SCANCODE_A, so
    // it becomes Key::A + 2, which is Key::C.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    // SDL places 0 after 9, while Key places Num0 before Num1. The range therefore covers 1 to 9
    // only, and 0 has its own case in the switch.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_0:
            return Key::Num0;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_AC_BACK:
            return Key::Back;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_END:
            return Key::End;
        case SDL_SCANCODE_PAGEUP:
            return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN:
            return Key::PageDown;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftCtrl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightCtrl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        default:
            return Key::None;
    }
}

// Turns SDL's button number into the GamepadButton index that events carry in `code`. The result
// is -1 for a button the engine has no name for, and the caller must test for it before using the
// number as an index.
int FromSdlButton(int b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return static_cast<int>(GamepadButton::A);
        case SDL_CONTROLLER_BUTTON_B:
            return static_cast<int>(GamepadButton::B);
        case SDL_CONTROLLER_BUTTON_X:
            return static_cast<int>(GamepadButton::X);
        case SDL_CONTROLLER_BUTTON_Y:
            return static_cast<int>(GamepadButton::Y);
        case SDL_CONTROLLER_BUTTON_BACK:
            return static_cast<int>(GamepadButton::Back);
        case SDL_CONTROLLER_BUTTON_GUIDE:
            return static_cast<int>(GamepadButton::Guide);
        case SDL_CONTROLLER_BUTTON_START:
            return static_cast<int>(GamepadButton::Start);
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return static_cast<int>(GamepadButton::LeftStick);
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return static_cast<int>(GamepadButton::RightStick);
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return static_cast<int>(GamepadButton::LeftShoulder);
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return static_cast<int>(GamepadButton::RightShoulder);
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return static_cast<int>(GamepadButton::DpadUp);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return static_cast<int>(GamepadButton::DpadDown);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return static_cast<int>(GamepadButton::DpadLeft);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return static_cast<int>(GamepadButton::DpadRight);
        default:
            return -1;
    }
}

// Same contract as FromSdlButton, for axes: a GamepadAxis index, or -1 for an axis the engine does
// not know.
int FromSdlAxis(int a) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            return static_cast<int>(GamepadAxis::LeftX);
        case SDL_CONTROLLER_AXIS_LEFTY:
            return static_cast<int>(GamepadAxis::LeftY);
        case SDL_CONTROLLER_AXIS_RIGHTX:
            return static_cast<int>(GamepadAxis::RightX);
        case SDL_CONTROLLER_AXIS_RIGHTY:
            return static_cast<int>(GamepadAxis::RightY);
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            return static_cast<int>(GamepadAxis::LeftTrigger);
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            return static_cast<int>(GamepadAxis::RightTrigger);
        default:
            return -1;
    }
}

// Finds the slot of an open controller by SDL's instance id, or -1. The scripted pad has no
// controller and is skipped, so a real device's events cannot land on it. Look the slot up afresh
// for each event, because removing a pad shifts the ones after it.
int PadSlot(SDL_JoystickID instance) {
    auto& pads = S().pads;
    for (size_t i = 0; i < pads.size(); ++i)
        if (pads[i].controller && pads[i].instance == instance)
            return static_cast<int>(i);
    return -1;
}

// Mouse positions come in window points; on high-density screens the drawable has more pixels.
Vec2 ToPixels(Uint32 windowId, float x, float y, bool normalized) {
    // The stored size stands in when the window id resolves to no window. Points and pixels are
    // then equal, so mouse positions pass through unscaled.
    int w = S().windowWidth, h = S().windowHeight;
    int pw = w, ph = h;
    if (SDL_Window* window = SDL_GetWindowFromID(windowId)) {
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
    }
    // Touch positions are fractions of the window: 0.25, 0.5 in a window of 1280 by 720 pixels
    // gives 320, 360.
    if (normalized)
        return {x * static_cast<float>(pw), y * static_cast<float>(ph)};
    // A window 1280 points wide with 2560 pixels scales by 2, so x = 100 becomes 200. A zero width
    // or height keeps the factor at 1 and avoids a division by zero.
    const float sx = w > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
    const float sy = h > 0 ? static_cast<float>(ph) / static_cast<float>(h) : 1.0f;
    return {x * sx, y * sy};
}

} // namespace

namespace input_state {

void DefaultTextInputHook(bool start) {
    // Returning here also skips the browser call below, so without SDL video neither SDL nor the
    // page hears of the request.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    start ? SDL_StartTextInput() : SDL_StopTextInput();
#ifdef __EMSCRIPTEN__
    // The page raises (or lowers) a phone's on-screen keyboard (engine/input/BrowserTextEntry.cpp).
    EM_ASM(
        {
            if (Module.quorvelTextInput)
                Module.quorvelTextInput($0 != 0);
        },
        start);
#endif
}

} // namespace input_state

namespace Input {

// Keys, text, pointer, fingers, pad buttons and pad axes are translated and queued with Push, so
// they take effect at the next poll. Controllers connecting or leaving, a new window size and the
// end of touch tracking on focus loss change the shared state at once, and events translated later
// in the same frame already see them.
void HandleSdlEvent(const void* sdlEvent) {
    if (!sdlEvent)
        return;
    // The window feeds events from its first frame: join the frame loop then, so key states update
    // even in a scene without any user interface.
    static bool installed = false;
    // One call is enough for the life of the process, since Reset keeps the installation.
    if (!installed) {
        installed = true;
        Install();
    }
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    State& s = S();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Event ev;
            // The release is tested first, so the repeat flag only separates a first press from
            // the system's auto-repeat.
            ev.type = e.type == SDL_KEYUP ? EventType::KeyUp
                      : e.key.repeat      ? EventType::KeyRepeat
                                          : EventType::KeyDown;
            ev.key = FromScancode(e.key.keysym.scancode);
            // A back key may arrive with a scancode the table does not know. Its key code still
            // identifies it.
            if (ev.key == Key::None && e.key.keysym.sym == SDLK_AC_BACK)
                ev.key = Key::Back;
            if (ev.key != Key::None)
                Push(std::move(ev));
            return;
        }
        case SDL_TEXTINPUT:
            Push(Event{.type = EventType::Text, .text = e.text.text});
            return;
        case SDL_MOUSEMOTION:
            // While a finger drives the pointer, mouse motion would pull it away from the touch.
            // Motion that SDL synthesises from touches is dropped as well, because the finger
            // events already carry it.
            if (e.motion.which == SDL_TOUCH_MOUSEID || s.touchActive)
                return;
            Push(Event{.type = EventType::PointerMove,
                       .position = ToPixels(e.motion.windowID, static_cast<float>(e.motion.x),
                                            static_cast<float>(e.motion.y), false)});
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive as finger events; SDL's mouse copies of them would count twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                return;
            Push(Event{.type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::PointerDown : EventType::PointerUp,
                       .position = ToPixels(e.button.windowID, static_cast<float>(e.button.x),
                                            static_cast<float>(e.button.y), false)});
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // These are touches SDL makes up from the mouse, whose own events already report the
            // press and the movement.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID)
                return;
            const Vec2 at = ToPixels(e.tfinger.windowID, e.tfinger.x, e.tfinger.y, true);
            const EventType type = e.type == SDL_FINGERDOWN ? EventType::FingerDown
                                   : e.type == SDL_FINGERUP ? EventType::FingerUp
                                                            : EventType::FingerMove;
            // Every finger is a contact; the first one down also drives the pointer.
            Push(Event{.type = type, .finger = static_cast<int64_t>(e.tfinger.fingerId), .position = at});
            return;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // For an added device `which` is a device index, whereas the other controller events
            // carry an instance id. The id is therefore read from the opened controller and kept
            // for PadSlot.
            SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
            QV_CHECK(c, "Game controller {} could not be opened: {}", e.cdevice.which, SDL_GetError());
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            // SDL counts opens of the same controller, so closing here gives back only the extra
            // one and the pad in the slot stays usable.
            if (PadSlot(id) >= 0) {
                SDL_GameControllerClose(c); // already open (added twice at start-up)
                return;
            }
            Pad pad;
            pad.controller = c;
            pad.instance = id;
            // A new pad takes the next free number at the end, and pads already connected keep
            // theirs.
            s.pads.push_back(pad);
            Log::Info("Game controller connected: {}",
                      SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?");
            return;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const int slot = PadSlot(e.cdevice.which);
            if (slot < 0)
                return;
            // The controller is closed first because the slot holds the pointer to it. Erasing
            // moves later pads down: when slot 0 goes, the pad in slot 1 becomes pad 0.
            SDL_GameControllerClose(s.pads[slot].controller);
            s.pads.erase(s.pads.begin() + slot);
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const int slot = PadSlot(e.cbutton.which);
            const int button = FromSdlButton(e.cbutton.button);
            // Both numbers travel in the event as indices, so one from an unopened pad or an
            // unknown button must not be queued.
            if (slot < 0 || button < 0)
                return;
            Push(Event{.type = e.type == SDL_CONTROLLERBUTTONDOWN ? EventType::PadButtonDown
                                                                  : EventType::PadButtonUp,
                       .code = button,
                       .pad = slot});
            return;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int slot = PadSlot(e.caxis.which);
            const int axis = FromSdlAxis(e.caxis.axis);
            if (slot < 0 || axis < 0)
                return;
            // SDL reports 16-bit values: 32767 becomes 1.0 and 16384 about 0.5. The raw value is
            // queued, with no dead zone applied at this point.
            Push(Event{.type = EventType::PadAxis,
                       .code = axis,
                       .pad = slot,
                       .value = static_cast<float>(e.caxis.value) / 32767.0f});
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Keys released while another window has focus never reach us: let go of everything
                // so a car does not keep accelerating after an alt-tab.
                s.touchActive = false;
                // The release joins the queue behind any presses already waiting, while clearing
                // touchActive above lets mouse motion through immediately.
                Push(Event{.type = EventType::ReleaseAll});
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // Asks the window for its pixel size, because the event itself gives the size in
                // window points. ToPixels falls back on the stored values.
                if (SDL_Window* window = SDL_GetWindowFromID(e.window.windowID))
                    SDL_GetWindowSizeInPixels(window, &s.windowWidth, &s.windowHeight);
            }
            return;
        default:
            return;
    }
}

bool HasTouch() {
    const State& s = S();
    if (s.touchForced || s.touchSeen)
        return true;
    // The SDL_WasInit test comes first so that a headless run answers false without loading SDL
    // just to count touch devices.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetNumTouchDevices() > 0;
}

std::string ClipboardText() {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return S().clipboard;
    char* text = SDL_GetClipboardText(); // "" when empty or on failure
    // The pointer is null when SDL's function cannot be resolved, and building a string from null
    // is undefined. The text is copied before SDL's buffer is released.
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void SetClipboardText(const std::string& utf8) {
    // This uses the same test as ClipboardText, so text set without video is read back from the
    // same process-local string.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        S().clipboard = utf8;
        return;
    }
    // A failure is only logged; the caller gets no result, and the process-local copy is left as
    // it was.
    if (SDL_SetClipboardText(utf8.c_str()) != 0)
        Log::Warning("The clipboard could not be set: {}", SDL_GetError());
}

} // namespace Input

} // namespace qv
