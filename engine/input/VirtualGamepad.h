#pragma once
// A game controller that exists only in software, attached to the system's controller layer: what it
// presses reaches the game exactly as a real pad's presses do (device added, button and axis events,
// through Input::HandleSdlEvent). Input scripts drive the game "by gamepad alone" with it. With a
// window the platform reads its events with every other; without one, Pump() hands them over.

#include "engine/input/Input.h"

namespace qv {

class VirtualGamepad {
public:
    VirtualGamepad();
    ~VirtualGamepad();
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    /// False when the system's controller layer could not take a virtual pad (then it does nothing).
    bool ok() const { return _joystick != nullptr; }
    void SetButton(GamepadButton button, bool down);
    /// Sticks -1..1, triggers 0..1.
    void SetAxis(GamepadAxis axis, float value);
    /// Without a window nothing reads the system's events: this feeds them to the input layer.
    void Pump();

private:
    void* _joystick = nullptr; // SDL_Joystick
    int _deviceIndex = -1;
    bool _ownsSubsystem = false;
};

} // namespace qv
