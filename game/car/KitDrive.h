#pragma once
// What the drive models share (the wheeled car and the racing kit's hover and solid cars, all carried
// over the road on ray-cast springs): the spring that holds a point of a car off the road, the brake
// that works on the car's plane, the kit's pedal rules along the heading (thrust up to top speed,
// brake, reverse), the heading turn that carries the speed round, sideways grip and drags, keeping the
// car upright, and the safety net that puts back a car that fell off the world. Each model is a
// BaseController that calls these from its own physics step with its own settings.

#include "engine/core/Math.h"

namespace qv {
class PhysicsBody;
class SceneObject;
class Transform;
} // namespace qv

namespace qv::game {

class BaseController;

namespace kitdrive {

/// The game's gravity for every drive model, units/s².
inline constexpr Vec3 kGravity{0, -30, 0};

/// Readies a spring-carried car's body: the game's gravity, never asleep, guarded against tunnelling,
/// yaw spin damped, and its box passing through the road ("Ground"), which the springs carry it over,
/// so it meets only barriers and other cars.
void PrepareSpringCarBody(PhysicsBody* body);

/// Speed as a share of top speed, 0..1 (0 when the top speed is not positive).
float SpeedShare(float speed, float topSpeed);

/// True when the road last found under the car is tagged "OffRoad".
bool OnOffRoad(const SceneObject* ground);

/// One spring between the car and the road below one of its points.
struct SpringResult {
    bool hit = false;     ///< the road is within reach below the point
    float gap = 0;        ///< metres from the point down to the road
    Vec3 point{0};        ///< world point where the spring meets the road
    Vec3 normal{0, 1, 0}; ///< road normal at the hit
    float push = 0;       ///< units/s² the spring lifts the whole car by this step (0 when it hangs)
    float friction = 0;   ///< friction coefficient of the road's surface at the hit
    SceneObject* ground = nullptr;
};

/// Casts from the car-local point `local` down the car's up axis for the "Ground" layer, and when the
/// road lies within `reach` pushes that point up: `share` of the weight (a quarter for four springs),
/// plus `stiffness` per metre the gap is short of `rest`, less `damping` times the point's speed along
/// up (all as accelerations).
SpringResult Spring(PhysicsBody& body, const Transform& t, Vec3 local, float rest, float reach,
                    float stiffness, float damping, float share = 0.25f);

/// The two springs of one axle on one ray: casts from the car-local point `local`, the middle of the
/// axle, as Spring does, and taking the road as flat across the axle (through the hit, square to its
/// normal) springs each end of it, `halfTrack` metres either side along the car's right, with half of
/// `share` each. Both ends hold the car against roll as four springs would, for half the rays. A spring
/// pressed in more than `travel` metres is on its bump stop: its end of the car stops sinking there.
SpringResult AxleSprings(PhysicsBody& body, const Transform& t, Vec3 local, float halfTrack, float rest,
                         float reach, float travel, float stiffness, float damping, float share);

/// Slows the car's motion on its own plane by up to `deceleration` units/s² this fixed step, stopping
/// there: it never pushes a stopped car backwards, and slows a car sliding sideways as well.
void BrakeOnPlane(PhysicsBody& body, const Transform& t, float deceleration);

struct PedalSettings {
    float maximumVelocity = 30; ///< units/s
    float acceleration = 60;    ///< units/s² at full pedal
    float brakeForce = 10;      ///< units/s²
    float offroadFactor = 2;    ///< divisor of top speed and pedal off road
    float reverseShare = 0.35f; ///< top speed in reverse as a share of maximumVelocity
};

/// Thrust, brake and reverse along the car's heading for gas pedal `gas` (-1..1) this fixed step.
void Pedal(PhysicsBody& body, const Transform& t, float gas, bool offRoad, const PedalSettings& s);
/// Turns the car about world up by `degrees`; on the ground the velocity turns with it (`follow` 0..1).
void Turn(PhysicsBody& body, Transform& t, float degrees, bool grounded, float follow);
/// Wears away up to `cut` units/s of sideways slide, and along the heading `coast` units/s (released
/// pedal) or `overSpeed` units/s (faster than `topSpeed`, after a boost pad).
void Grip(PhysicsBody& body, const Transform& t, float cut, float coast, float overSpeed, float topSpeed,
          float gas);
/// Keeps yaw spin from contacts down and the car upright: leaning towards `groundNormal` with its
/// tilt rate bounded on the ground, righting itself towards world up in the air.
void KeepUpright(PhysicsBody& body, const Transform& t, bool grounded, Vec3 groundNormal);

/// Watches for a car that dropped through the world or flew off it.
class FallWatch {
public:
    /// Call once per fixed step; `groundY` is the road height under the car when known. True once when
    /// the car should be put back on its last checkpoint.
    bool Lost(const Transform& t, bool groundSeen, float groundY, float dt);
    /// As Lost, but when the springs found no road it first looks a long way down for one, so a car
    /// flying high over the road is not taken for one that fell off the world.
    bool LostLookingDown(const Transform& t, bool groundSeen, float groundY, float dt);

private:
    float _airTime = 0;
    float _lastGroundY = 0;
    bool _known = false;
};

} // namespace kitdrive
} // namespace qv::game
