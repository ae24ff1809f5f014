#pragma once
// Routes a human's controls to the car bound to their input slot: keyboard (arrows or WASD), a game
// controller, and on-screen touch buttons. What the devices hold is delivered once per fixed step, so
// the car base's steering ramp and release ease run on the race's steps and a held key steers alike
// at every frame rate; a respawn press is delivered once, in the first step from the frame it was
// made. Bindings sit in one table and can be remapped.
// One instance per race scene, reached through `Instance`.

#include "engine/core/Component.h"
#include "engine/input/Input.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qv {
class Button;
}

namespace qv::game {

class BaseController;

enum class DriveAction { Accelerate, Brake, SteerLeft, SteerRight, Respawn, ChangeCamera };

struct KeyBinding {
    DriveAction action;
    Key key;
};

struct PadBinding {
    DriveAction action;
    GamepadButton button;
};

class InputRouter : public Component {
    QV_COMPONENT(InputRouter)
public:
    static inline Weak<InputRouter> Instance;
    // Runs before the cars' drivers and drive models in each step, so the inputs it delivers drive
    // that step.
    int ExecutionOrder() const override { return -100; }

    std::vector<KeyBinding> keys = {
        {DriveAction::Accelerate, Key::Up},    {DriveAction::Accelerate, Key::W},
        {DriveAction::Brake, Key::Down},       {DriveAction::Brake, Key::S},
        {DriveAction::SteerLeft, Key::Left},   {DriveAction::SteerLeft, Key::A},
        {DriveAction::SteerRight, Key::Right}, {DriveAction::SteerRight, Key::D},
        {DriveAction::Respawn, Key::R},        {DriveAction::ChangeCamera, Key::C},
    };
    std::vector<PadBinding> pad = {
        {DriveAction::Accelerate, GamepadButton::A},
        {DriveAction::Brake, GamepadButton::B},
        {DriveAction::Respawn, GamepadButton::Y},
        {DriveAction::ChangeCamera, GamepadButton::Back},
        {DriveAction::SteerLeft, GamepadButton::DpadLeft},
        {DriveAction::SteerRight, GamepadButton::DpadRight},
    };
    /// On-screen buttons held by touch (any may be empty); several fingers may hold them at once.
    Weak<Button> touchAccelerate, touchBrake, touchLeft, touchRight;
    /// The on-screen controls' root: shown only on a device with a touch screen (or `--touch`).
    Weak<SceneObject> touchControls;
    /// Called when the camera-change control is pressed.
    std::function<void()> onChangeCamera;

    /// Binds a human's input slot to a car (one slot per human on this device).
    void SetPlayer(int controllerId, BaseController* car);
    void DisablePlayer(int controllerId);
    BaseController* PlayerOf(int controllerId) const;
    /// Rebinds every key of `action` to `key` (a remap from a settings screen).
    void Remap(DriveAction action, Key key);

    void OnCreate() override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnRemoved() override;

private:
    struct Slot {
        int controllerId;
        Weak<BaseController> car;
        bool gas = false, brake = false, left = false, right = false;
        bool padSteering = false, padPedal = false;
        bool respawnDue = false;   ///< pressed in a frame no step ran in: delivered at the next one
        uint64_t respawnFrame = 0; ///< the frame whose press was delivered (one respawn per press)
    };
    bool Held(DriveAction action, int padIndex) const;
    bool Down(DriveAction action, int padIndex) const;
    void Drive(Slot& slot);

    std::vector<Slot> _slots;
};

} // namespace qv::game
