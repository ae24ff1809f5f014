#include "game/kit/InputRouter.h"

#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "game/kit/BaseController.h"

#include <algorithm>

#include <cmath>

namespace qv::game {

void InputRouter::OnCreate() {
    Instance = this;
}

void InputRouter::OnRemoved() {
    if (Instance == this)
        Instance = nullptr;
}

void InputRouter::SetPlayer(int controllerId, BaseController* car) {
    for (Slot& s : _slots)
        if (s.controllerId == controllerId) {
            s = Slot{controllerId, car};
            return;
        }
    _slots.push_back(Slot{controllerId, car});
}

void InputRouter::DisablePlayer(int controllerId) {
    std::erase_if(_slots, [&](const Slot& s) { return s.controllerId == controllerId; });
}

BaseController* InputRouter::PlayerOf(int controllerId) const {
    for (const Slot& s : _slots)
        if (s.controllerId == controllerId)
            return s.car.get();
    return nullptr;
}

void InputRouter::Remap(DriveAction action, Key key) {
    std::erase_if(keys, [&](const KeyBinding& b) { return b.action == action; });
    keys.push_back({action, key});
}

static bool TouchHeld(const Weak<Button>& b) {
    const Button* button = b.get();
    return button && button->isLive() && button->held();
}

bool InputRouter::Held(DriveAction action, int padIndex) const {
    for (const KeyBinding& b : keys)
        if (b.action == action && Input::GetKey(b.key))
            return true;
    for (const PadBinding& b : pad)
        if (b.action == action && Input::GetGamepadButton(b.button, padIndex))
            return true;
    switch (action) {
        case DriveAction::Accelerate:
            return TouchHeld(touchAccelerate);
        case DriveAction::Brake:
            return TouchHeld(touchBrake);
        case DriveAction::SteerLeft:
            return TouchHeld(touchLeft);
        case DriveAction::SteerRight:
            return TouchHeld(touchRight);
        default:
            return false;
    }
}

bool InputRouter::Down(DriveAction action, int padIndex) const {
    for (const KeyBinding& b : keys)
        if (b.action == action && Input::GetKeyDown(b.key))
            return true;
    for (const PadBinding& b : pad)
        if (b.action == action && Input::GetGamepadButtonDown(b.button, padIndex))
            return true;
    return false;
}

void InputRouter::OnFrame() {
    // A touch screen can turn up late (the first touch on a laptop's screen): shown from then on.
    if (SceneObject* pad = touchControls.get(); pad && pad->activeSelf() != Input::HasTouch())
        pad->SetActive(Input::HasTouch());
    for (Slot& s : _slots) {
        const int padIndex = std::max(0, s.controllerId);
        // A press in a frame that ran no step (most frames at a high frame rate) waits for the next one.
        if (Down(DriveAction::Respawn, padIndex) && s.respawnFrame != Time::frameCount)
            s.respawnDue = true;
        // The camera is only seen: it changes in the frame of the press.
        if (Down(DriveAction::ChangeCamera, padIndex) && onChangeCamera)
            onChangeCamera();
    }
}

void InputRouter::OnPhysicsStep() {
    for (Slot& s : _slots)
        Drive(s);
}

void InputRouter::Drive(Slot& s) {
    BaseController* car = s.car.get();
    if (!car)
        return;
    const int padIndex = std::max(0, s.controllerId);

    // Digital controls: held ones every step, releases once.
    const bool gas = Held(DriveAction::Accelerate, padIndex);
    const bool brake = Held(DriveAction::Brake, padIndex);
    const bool left = Held(DriveAction::SteerLeft, padIndex);
    const bool right = Held(DriveAction::SteerRight, padIndex);
    if (gas)
        car->UpPressed();
    else if (brake)
        car->DownPressed();
    if ((s.gas && !gas && !brake) || (s.brake && !brake && !gas))
        car->UpReleased();
    if (left)
        car->LeftPressed();
    else if (s.left)
        car->LeftReleased();
    if (right)
        car->RightPressed();
    else if (s.right)
        car->RightReleased();
    s.gas = gas;
    s.brake = brake;
    s.left = left;
    s.right = right;

    // Analogue controls: a stick or the triggers take over while they are off centre, and hand the
    // control back (at 0) once when they return.
    const float stick = Input::GetGamepadAxis(GamepadAxis::LeftX, padIndex);
    if (std::fabs(stick) > 0) {
        car->HorizontalPosition(std::clamp(stick, -1.0f, 1.0f));
        s.padSteering = true;
    } else if (s.padSteering && !left && !right) {
        car->HorizontalPosition(0);
        s.padSteering = false;
    }
    const float pedal = Input::GetGamepadAxis(GamepadAxis::RightTrigger, padIndex) -
                        Input::GetGamepadAxis(GamepadAxis::LeftTrigger, padIndex);
    if (std::fabs(pedal) > 0) {
        car->VerticalPosition(std::clamp(pedal, -1.0f, 1.0f));
        s.padPedal = true;
    } else if (s.padPedal && !gas && !brake) {
        car->VerticalPosition(0);
        s.padPedal = false;
    }

    // One respawn per press: the steps of the press's frame all see it held down.
    const bool pressedNow = Down(DriveAction::Respawn, padIndex) && s.respawnFrame != Time::frameCount;
    if (pressedNow || s.respawnDue) {
        s.respawnDue = false;
        s.respawnFrame = Time::frameCount;
        car->RespawnActionPressed();
    }
}

} // namespace qv::game
