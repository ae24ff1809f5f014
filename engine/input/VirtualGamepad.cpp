/*
 * Presents a software controller to SDL: the constructor attaches and opens a virtual joystick,
 * the setters translate engine buttons and axes and write its state, and Pump() lets SDL turn that
 * state into events for Input::HandleSdlEvent. A change therefore reaches the game only after
 * SDL's next joystick update. If attaching or opening fails, _joystick stays null and the setters
 * do nothing. Teardown order matters: close, detach, pump, then quit the subsystem if this object
 * started it.
 */
#include "engine/input/VirtualGamepad.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"

#include <SDL.h>
#include <algorithm>

namespace qv {

namespace {
// Our buttons and axes in the order of the system's controller layout.
SDL_GameControllerButton ToSdl(GamepadButton b) {
    switch (b) {
        case GamepadButton::A:
            return SDL_CONTROLLER_BUTTON_A;
        case GamepadButton::B:
            return SDL_CONTROLLER_BUTTON_B;
        case GamepadButton::X:
            return SDL_CONTROLLER_BUTTON_X;
        case GamepadButton::Y:
            return SDL_CONTROLLER_BUTTON_Y;
        case GamepadButton::Back:
            return SDL_CONTROLLER_BUTTON_BACK;
        case GamepadButton::Guide:
            return SDL_CONTROLLER_BUTTON_GUIDE;
        case GamepadButton::Start:
            return SDL_CONTROLLER_BUTTON_START;
        case GamepadButton::LeftStick:
            return SDL_CONTROLLER_BUTTON_LEFTSTICK;
        case GamepadButton::RightStick:
            return SDL_CONTROLLER_BUTTON_RIGHTSTICK;
        case GamepadButton::LeftShoulder:
            return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
        case GamepadButton::RightShoulder:
            return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
        case GamepadButton::DpadUp:
            return SDL_CONTROLLER_BUTTON_DPAD_UP;
        case GamepadButton::DpadDown:
            return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
        case GamepadButton::DpadLeft:
            return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
        case GamepadButton::DpadRight:
            return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
        // Count, like a value outside the enumeration, ends at the invalid result below, which
        // SetButton ignores.
        case GamepadButton::Count:
            break;
    }
    return SDL_CONTROLLER_BUTTON_INVALID;
}

SDL_GameControllerAxis ToSdl(GamepadAxis a) {
    switch (a) {
        case GamepadAxis::LeftX:
            return SDL_CONTROLLER_AXIS_LEFTX;
        case GamepadAxis::LeftY:
            return SDL_CONTROLLER_AXIS_LEFTY;
        case GamepadAxis::RightX:
            return SDL_CONTROLLER_AXIS_RIGHTX;
        case GamepadAxis::RightY:
            return SDL_CONTROLLER_AXIS_RIGHTY;
        case GamepadAxis::LeftTrigger:
            return SDL_CONTROLLER_AXIS_TRIGGERLEFT;
        case GamepadAxis::RightTrigger:
            return SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        case GamepadAxis::Count:
            break;
    }
    return SDL_CONTROLLER_AXIS_INVALID;
}
} // namespace

VirtualGamepad::VirtualGamepad() {
    // SDL counts subsystem starts, so only a start made here is paid back in the destructor; one
    // that was already running stays up.
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        QV_CHECK(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0, "No virtual game controller: {}",
                 SDL_GetError());
        _ownsSubsystem = true;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // One bit per entry SDL defines: with 6 axes, (1u << 6) - 1 is 0x3F, bits 0 to 5.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Quorvel virtual pad";
    _deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    // A pad that attached but would not open is detached again, so no device without an owner
    // stays listed.
    if (_deviceIndex < 0 || !(_joystick = SDL_JoystickOpen(_deviceIndex))) {
        Log::Warning("No virtual game controller: {}", SDL_GetError());
        if (_deviceIndex >= 0)
            SDL_JoystickDetachVirtual(_deviceIndex);
        _deviceIndex = -1;
    }
}

VirtualGamepad::~VirtualGamepad() {
    if (_joystick) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(static_cast<SDL_Joystick*>(_joystick));
        SDL_JoystickClose(static_cast<SDL_Joystick*>(_joystick));
        // Device indices shift as controllers come and go, so _deviceIndex may name another device
        // by now; the instance ID, read before the close, finds the right one.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        Pump(); // the input layer lets go of the removed pad
    }
    // Must stay last: once the subsystem is down, Pump() returns early and the removal would not
    // be passed on.
    if (_ownsSubsystem)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void VirtualGamepad::SetButton(GamepadButton button, bool down) {
    const SDL_GameControllerButton b = ToSdl(button);
    if (_joystick && b != SDL_CONTROLLER_BUTTON_INVALID)
        SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(_joystick), b, down ? 1 : 0);
}

void VirtualGamepad::SetAxis(GamepadAxis axis, float value) {
    const SDL_GameControllerAxis a = ToSdl(axis);
    if (!_joystick || a == SDL_CONTROLLER_AXIS_INVALID)
        return;
    // Clamping first keeps the product inside Sint16. The cast drops the fraction: 0.5 gives
    // 16383, and -1 gives -32767.
    const auto raw = static_cast<Sint16>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(_joystick), a, raw);
}

void VirtualGamepad::Pump() {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        return;
    // Applies the state written by the setters and queues its events; the loop then empties the
    // whole SDL queue, other devices' events included.
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Input::HandleSdlEvent(&e);
}

} // namespace qv
