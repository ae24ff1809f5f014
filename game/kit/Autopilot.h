#pragma once
// Drives a human's car with the AI driver's decisions, the way a person with a game controller
// would: it owns a scripted input device and each physics step moves the left stick to the AI's
// steering and the triggers to its gas pedal (right trigger forward, left trigger back); the input
// router delivers them to the car bound to the human's slot. The car stays the human's car for every
// rule (its VehicleAI stays inactive; its Player stays the main player). The car also takes each
// decision at once, so that it drives the same at every frame rate. When the AI finds the car
// stuck the autopilot respawns it in that same step, as a bot's driver does.
//
// Add it to the human's car after spawning (`car.object().Add<Autopilot>()`). It uses the car's own
// VehicleAI for its decisions and settings, adding an inactive one when the car has none. The real
// keyboard, pointer and pads keep working beside it: the player still pauses and presses buttons.

#include "engine/core/Component.h"

#include <memory>

namespace qv {
class ScriptedInput;
}

namespace qv::game {

class BaseController;
class VehicleAI;

class Autopilot : public Component {
    QV_COMPONENT(Autopilot)
public:
    Autopilot();
    /// Settings only: a copy makes its own device when it starts.
    Autopilot(const Autopilot& other);
    ~Autopilot() override;

    /// Respawns the autopilot made.
    int respawnRequests() const { return _respawnRequests; }
    /// The stick and pedal values last sent, as the router will read them.
    float sentSteering() const { return _sentSteering; }
    float sentGas() const { return _sentGas; }

    void OnStart() override;
    void OnPhysicsStep() override;
    int ExecutionOrder() const override;
    void OnRemoved() override;

private:
    void Apply(BaseController& car) const;
    void Send(float gas, float steering);
    void RequestRespawn(BaseController& car);

    std::unique_ptr<ScriptedInput> _device;
    Weak<BaseController> _car;
    Weak<VehicleAI> _driver;
    float _sentSteering = 0;
    float _sentGas = 0;
    bool _sentOnce = false;
    bool _warnedActive = false;
    int _respawnRequests = 0;
};

} // namespace qv::game
