#pragma once
// The wheeled drive model of every car: turns the gas pedal and steering into changes of the body's
// velocity and heading, finds the ground under the car, slows off road and in corners, shifts into
// reverse, and respawns a car that is stuck.
//
// The car rides on four damped springs, one at each tyre, as the kit's cars do: its box passes through
// the road ("Ground") and meets only barriers and other cars, so no step pays for box-against-road-
// triangle contacts. The springs of an axle share one ray, cast down from the middle of the axle
// (`AxlePoints`): the road is taken as flat across the axle, through that hit and square to its normal,
// so both tyres of the axle, `HalfTrack` either side, press on it and hold the car against roll and
// pitch as four rays would. At rest the springs hold the bottom of the box, where the tyres touch, on
// the road; a spring pressed in past `SuspensionTravel` (a hard landing, a car on the roof) is on its
// bump stop, where its end of the car stops sinking. Each physics step casts those two rays and no
// more; they are also the ground probe, read in the same step (DistanceToTheGround, GroundGameObject,
// IsGrounded), and only when neither finds the road does the step look straight down from the
// collider's centre, `_distanceToTheGroundRaycastLength` long, as the probe of an airborne car.
//
// The pedal rules (top speed, the least acceleration of 20 units/s², braking, half pedal in reverse,
// the off-road and cornering limits) are the game's drive rules. On their own they move a car that
// slides on like ice, tips over on kerbs and spins on every knock, so the model adds a handling layer,
// all inside the fixed physics step and in units/s² or rad/s so that it does not depend on a car's
// mass. The values live beside the code in CarController.cpp:
//
// - Heading follow, 0.92: on the ground the velocity turns with 92 % of each steering turn at once,
//   so a car goes where its nose points; the other 8 % is left to grip, so a hard turn slides a touch.
// - Side grip, 45 units/s² × `grip`, plus the tyres' friction: sideways slide worn away at a bounded
//   rate, so a push or a hard turn slides a little, then bites. The friction part is what tyres
//   pressed on the road hold: the mean of `grip` and the surface's friction, times what the springs
//   push with this step (the weight, the downforce, a landing), about 25 units/s² at rest on the road.
// - Coast drag, 3 units/s² with the pedal released: rolling resistance, so a car without gas slows.
// - Over-speed drag, 12 units/s² above top speed: a car a boost pad pushed past its top speed comes
//   back to it in about a second.
// - Off-road drag, 18 units/s² on a surface tagged "OffRoad" above the off-road top speed: the
//   run-off brakes a fast car down to MaximumVelocity / OffroadFactor instead of only cutting its pedal.
// - Downforce, 0.35 units/s² per unit/s of speed into the road while grounded: keeps a fast car on the
//   road over crests and through banked bends (the springs carry it; they give a few cm at top speed).
// - Roll and pitch limits on the ground: tilt rate at most 1.5 rad/s, the car leaning towards the
//   surface normal (30 % of the correction a step), and 80 % of the yaw spin from contacts kept per
//   step: kerbs and other cars rock a car, they never roll it over, set it spinning like a top or leave
//   it riding up another car's flank.
// - Righting in the air (and on its side: up.y below 0.2): 3 rad/s per radian of tilt towards world
//   up, 15 % of it a step, so a car lands on its wheels after a jump or a knock.
// - The fall catch: a car that found no ground under it for 3 s, or fell 25 m below the last ground it
//   saw, is put back on its last checkpoint, so no car is lost through or off the world.
//
// When a window draws the race it also rolls the tyres (the first child of each of "WheelFL",
// "WheelFR", "WheelRL", "WheelRR"); turning the front wheels is CarBehaviour's. It relies on the car's
// PhysicsBody and box collider (found by the car base) and on track surfaces on the "Ground" layer.

#include "game/car/KitDrive.h"
#include "game/kit/BaseController.h"

#include <array>

namespace qv {
class SceneObject;
}

namespace qv::game {

class CarController : public BaseController {
    QV_COMPONENT(CarController)
public:
    float MaximumVelocity = 20;         ///< units/s above which no more acceleration is applied
    float Acceleration = 100;           ///< units/s^2 per unit of gas pedal
    float BrakeForce = 10;              ///< units/s^2 while braking
    float OffroadFactor = 2;            ///< divisor of top speed and pedal off road
    Vec3 CenterOfMass{0, -1, 0};        ///< added to the body's centre of mass at creation
    float CarGroundDistance = 0.1f;     ///< gap under the collider below which the car counts as grounded
    int CurrentGear = 0;                ///< 0 forward, 1 reverse
    float DistanceToTheGround = 0;      ///< from the collider's centre straight down to the ground, units
    Weak<SceneObject> GroundGameObject; ///< the surface under the car when the ground was last found
    float SuspensionStiffness = 150;    ///< units/s² per metre of compression, per tyre
    float SuspensionDamping = 9;        ///< 1/s along the car's up, per tyre
    float SuspensionTravel = 0.1f;      ///< metres a tyre's spring gives before it sits on its bump stop
    /// Where each axle's ray starts at rest, car-local: the middle of the front axle, then of the rear
    /// one, at the bottom of the box, where the tyres touch the road.
    std::array<Vec3, 2> AxlePoints{Vec3{0, 0, 1.3f}, Vec3{0, 0, -1.3f}};
    float HalfTrack = 0.77f; ///< metres from the middle of an axle out to the middle of each tyre

    /// |Speed| / MaximumVelocity in [0, 1]; 0 when MaximumVelocity is 0.
    virtual float NormalizedSpeed() const;
    float TopSpeed() const override { return MaximumVelocity; }
    float GripLimit() const override;
    float BrakingDeceleration() const override { return BrakeForce; }
    /// On a surface tagged "OffRoad" when the ground was last found.
    virtual bool IsOffRoad() const;
    /// Reads the ground from this step's springs (the long look straight down when neither found it)
    /// into DistanceToTheGround and GroundGameObject, and sets IsGrounded.
    virtual void UpdateGroundSituation();
    /// Adds this step's pedal (after the reverse, off-road and cornering limits) along the heading.
    virtual void Accelerate();
    virtual void Brake();
    virtual void Steer();
    /// The cornering state of the last step (the slide, for effects and tests).
    const kitdrive::Cornering& cornering() const { return _cornering; }
    /// Axles whose ray found the road in the last step (0 to 2).
    int springsOnGround() const { return _springsOnGround; }

    void OnCreate() override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnLateFrame() override;

protected:
    static constexpr float _smallValue = 0.01f;        ///< speed under which a car counts as stopped
    static constexpr float _minimalGasPedalValue = 20; ///< least acceleration, units/s^2
    float _distanceToTheGroundRaycastLength = 50;
    Vec3 _currentVelocity{0};
    float _stepPedal = 0; ///< the pedal this physics step applies: the driver's, after the reverse limit

private:
    void Suspension();
    void Drive();
    void ApplyGrip(float gas);
    float StoppedSpeed() const;

    // The springs' last step.
    std::array<float, 2> _weightShare{0.5f, 0.5f}; ///< of the car's weight each axle holds at rest
    int _springsOnGround = 0;
    Vec3 _springPoint{0}; ///< mean world point where the springs met the road
    Weak<SceneObject> _springGround;
    float _springPush = 0;      ///< units/s² the springs lifted the car by
    float _surfaceFriction = 0; ///< mean friction of the surfaces they met
    bool _groundSeen = false;   ///< the springs or the long look found the ground
    float _groundY = 0;         ///< world height of the ground found
    Vec3 _groundNormal{0, 1, 0};
    kitdrive::FallWatch _fall;
    kitdrive::Cornering _cornering;

    // Tyres, look only.
    float _wheelSpinDegrees = 0;
    std::array<Weak<SceneObject>, 4> _wheels;
    std::array<Quat, 4> _wheelRest{};
    std::array<float, 4> _wheelRadius{};
};

} // namespace qv::game
