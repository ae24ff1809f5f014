#pragma once
// The wheeled drive model of every car: turns the gas pedal and steering into changes of the body's
// velocity and heading, finds the ground under the car, slows off road and in corners, shifts into
// reverse, and respawns a car that is stuck.
//
// On top of the pedal rules it gives the car its arcade feel, all inside the fixed step: the velocity
// turns with the heading and sideways sliding is worn away (grip), a little downforce while on the
// ground, roll and pitch kept in check and the car righted in the air, rolling resistance, a slow-down
// on the run-off, and a safety net that puts back a car that fell off the world. It also rolls the
// tyres (the first child of each of "WheelFL", "WheelFR", "WheelRL", "WheelRR"); turning the front
// wheels is CarBehaviour's. It relies on the car's PhysicsBody and box collider (found by the car
// base) and on track surfaces on the "Ground" layer.

#include "game/race/BaseController.h"

#include <array>
#include <functional>
#include <string_view>

namespace qv {
class SceneObject;
}

namespace qv::game {

class CarController : public BaseController {
    QV_COMPONENT(CarController)
public:
    float MaximumVelocity = 20;           ///< units/s above which no more acceleration is applied
    float Acceleration = 100;             ///< units/s^2 per unit of gas pedal
    float BrakeForce = 10;                ///< units/s^2 while braking
    float OffroadFactor = 2;              ///< divisor of top speed and pedal off road
    Vec3 CenterOfMass{0, -1, 0};          ///< added to the body's centre of mass at creation
    float CarGroundDistance = 0.1f;       ///< gap under the collider below which the car counts as grounded
    int CurrentGear = 0;                  ///< 0 forward, 1 reverse
    float DistanceToTheGround = 0;        ///< length of the last ground probe that hit, units
    Weak<SceneObject> GroundGameObject;   ///< what the last ground probe hit
    float TimeBeforeStuck = 5;            ///< seconds without moving before a respawn; <= 0 disables it
    float grip = 0.9f;                    ///< tyre friction against the road

    /// |Speed| / MaximumVelocity in [0, 1]; 0 when MaximumVelocity is 0.
    virtual float NormalizedSpeed() const;
    float TopSpeed() const override { return MaximumVelocity; }
    /// On a surface tagged "OffRoad" at the last ground probe.
    virtual bool IsOffRoad() const;
    /// Probes straight down from the collider's centre for the "Ground" layer; sets IsGrounded.
    virtual void UpdateGroundSituation();
    virtual void Accelerate();
    virtual void Brake();
    virtual void Steer();
    /// True once after the car stayed within 1.5 units for more than TimeBeforeStuck seconds.
    virtual bool IsStuck();

    void OnCreate() override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnLateFrame() override;

protected:
    static constexpr float _smallValue = 0.01f;          ///< speed under which a car counts as stopped
    static constexpr float _minimalGasPedalValue = 20;   ///< least acceleration, units/s^2
    static constexpr float _maximalDistanceStuck = 1.5f; ///< units a car must move to count as moving
    float _distanceToTheGroundRaycastLength = 50;
    Vec3 _gravity{0, -30, 0};
    Vec3 _currentVelocity{0};
    double _stuckTime = 0;
    Vec3 _lastPosition{0};
    float _stepPedal = 0; ///< the pedal this physics step applies: the driver's, after the reverse limit

private:
    void Drive();
    void ApplyGrip(float gas);
    void KeepUpright();
    void CatchFall();
    float StoppedSpeed() const;

    // Feel and visuals, working state.
    bool _groundSeen = false; ///< the last probe hit something
    float _lastGroundY = 0;   ///< world height of the last probe hit
    bool _groundHeightKnown = false;
    Vec3 _groundNormal{0, 1, 0}; ///< surface normal at the last probe hit
    float _airTime = 0;          ///< seconds the probe has found nothing below
    float _wheelSpinDegrees = 0;
    std::array<Weak<SceneObject>, 4> _wheels;
    std::array<Quat, 4> _wheelRest{};
    std::array<float, 4> _wheelRadius{};
};

} // namespace qv::game
