#include "game/kit/Autopilot.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/input/ScriptedInput.h"
#include "game/kit/BaseController.h"
#include "game/kit/VehicleAI.h"

#include <algorithm>

#include <cmath>

namespace qv::game {

namespace {
// The input layer reads sticks past a dead zone rescaled to full deflection; the stick is set so that
// the value read back is the steering asked for.
constexpr float kStickDeadZone = 0.15f;

float StickFor(float steering) {
    const float s = std::clamp(steering, -1.0f, 1.0f);
    if (s == 0)
        return 0;
    return std::copysign(kStickDeadZone + (1 - kStickDeadZone) * std::fabs(s), s);
}
} // namespace

Autopilot::Autopilot() = default;
Autopilot::Autopilot(const Autopilot& other) : Component(other) {}
Autopilot::~Autopilot() = default;

void Autopilot::OnStart() {
    _car = Get<BaseController>();
    QV_CHECK(_car, "{} has no racer controller for the autopilot to drive", object().name);
    VehicleAI* ai = Get<VehicleAI>();
    if (!ai)
        ai = object().Add<VehicleAI>();
    _driver = ai;
    _device = std::make_unique<ScriptedInput>();
}

void Autopilot::OnRemoved() {
    _device.reset();
}

int Autopilot::ExecutionOrder() const {
    return VehicleAI::kDriverOrder;
}

void Autopilot::OnPhysicsStep() {
    BaseController* car = _car.get();
    VehicleAI* ai = _driver.get();
    if (!car || !ai || !_device)
        return;
    if (ai->Active) {
        // A bot's own driver already steps the same decisions; a second caller would double them.
        if (!_warnedActive)
            Log::Warning("{} is driven by its AI driver: the autopilot is for a human's car", object().name);
        _warnedActive = true;
        return;
    }
    if (!car->IsPlaying()) {
        Send(0, 0);
        return;
    }
    const AIDecision d = ai->Decide();
    if (d.respawn) {
        RequestRespawn(*car);
        return;
    }
    Send(d.gas, d.steering);
    Apply(*car);
}

void Autopilot::Apply(BaseController& car) const {
    // The device's values reach the router at the next frame and come back through the stick's dead
    // zone changed in the last bits: the car would drive on last frame's rounded decision. The router
    // delivers them early in each step; the car takes the decision itself right after, before its
    // drive model moves it, as a bot's does.
    car.VerticalPosition(_sentGas);
    car.HorizontalPosition(_sentSteering);
}

void Autopilot::Send(float gas, float steering) {
    gas = std::clamp(gas, -1.0f, 1.0f);
    steering = std::clamp(steering, -1.0f, 1.0f);
    // Several physics steps can run in one frame and the device applies them all at the next frame;
    // only changes are worth an event.
    if (_sentOnce && gas == _sentGas && steering == _sentSteering)
        return;
    _sentOnce = true;
    _sentGas = gas;
    _sentSteering = steering;
    _device->SetAxis(GamepadAxis::LeftX, StickFor(steering));
    _device->SetAxis(GamepadAxis::RightTrigger, std::max(gas, 0.0f));
    _device->SetAxis(GamepadAxis::LeftTrigger, std::max(-gas, 0.0f));
}

void Autopilot::RequestRespawn(BaseController& car) {
    ++_respawnRequests;
    // In the step that found the car stuck, as a bot's driver does. A tap of the respawn key would
    // reach the car through the next frame's input, a step or three later depending on the frame
    // rate, and the race would run on differently at every rate.
    car.Respawn();
}

} // namespace qv::game
