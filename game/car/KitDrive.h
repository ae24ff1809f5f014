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
/// so it meets only barriers and other cars. Its mass is `weight` times its data's, and the car's
/// boost impulse with it, so that a boost pad pushes every model alike.
void PrepareSpringCarBody(PhysicsBody* body, BaseController& car, float weight);

/// The racing world's physics, set once by whoever builds a world the cars drive in (every game scene,
/// and tests that make their own): the kit's gravity, kGravity.
void SetUpWorldPhysics();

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

/// What a car's springs found under it in one step, gathered over them.
struct SpringGround {
    int on = 0;                    ///< springs that found the road
    Vec3 point{0};                 ///< mean point where they met it
    Vec3 normal{0, 1, 0};          ///< mean road normal (world up when none, or a normal facing down)
    float gap = 0;                 ///< mean gap from the spring points down to the road, metres
    float push = 0;                ///< units/s² they lifted the car by, summed
    float friction = 0;            ///< mean friction of the surfaces met
    SceneObject* ground = nullptr; ///< the surface the first spring found (the front one: where the car goes)

    /// Counts a spring's result (one that found no road adds nothing).
    void Add(const SpringResult& s);
    /// Turns the sums into means once every spring is added.
    void Finish();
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

/// Thrust, brake and reverse along the car's heading for gas pedal `gas` (-1..1) this fixed step;
/// `thrustShare` of the thrust is left to a sliding car.
void Pedal(PhysicsBody& body, const Transform& t, float gas, bool offRoad, const PedalSettings& s,
           float thrustShare = 1);

/// How a drive model holds the road. Every model corners through the same rule: the tyres (or the
/// cushion) hold the car's travel to its nose with at most `gripLimit` × the car's grip of sideways
/// acceleration; asked for more (too fast for the bend) the nose runs ahead of the travel up to
/// `slideAngle`, the car slides wide on a bigger circle and scrubs off speed. The figures set the
/// three models apart: a wheeled car is the reference, a hover car grips less, drifts further and
/// carries its speed, a solid car grips most, turns in slowest and shrugs off knocks.
struct Handling {
    float gripLimit = 26;     ///< units/s² of sideways acceleration held at grip 1 on the road
    float offroadGrip = 0.7f; ///< share of the grip limit left on a surface tagged "OffRoad"
    float slideAngle = 9;     ///< degrees the nose may run ahead of the travel in a slide
    float slideScrub = 12;    ///< units/s² of speed lost in a full slide
    float slideThrust = 0.5f; ///< share of thrust left in a full slide
    float turnIn = 0.1f;      ///< seconds the steering takes from straight to full lock
    float airSteer = 0.2f;    ///< share of the steering that still turns the car in the air
    float weight = 1;         ///< times the car's mass from its data: a heavier car takes less from a knock
    float offroadLoss = 1;    ///< share of (OffroadFactor - 1) the car's off-road top speed loses
    float offroadDrag = 18;   ///< units/s² slowing a car above its off-road top speed
    float handbrakeGrip = 0;  ///< grip share on brake + steer above half speed (0: no handbrake slide)
};

/// Divisor of top speed and pedal off road for a car of `offroadFactor` under handling `h`.
float OffroadDivisor(float offroadFactor, const Handling& h);

/// A car's cornering state between fixed steps.
struct Cornering {
    float steer = 0;      ///< steering after the turn-in lag, -1..1
    float slide = 0;      ///< degrees between the nose and the travel after the last step (signed)
    float slideShare = 0; ///< |slide| as a share of the slide angle, 0..1
    bool handbrake = false;
};

/// One fixed step of cornering: eases `steering` in at the model's turn-in, turns the nose by it
/// (`steeringSpeed` degrees/s at full lock and top speed, fewer slower; the other way backing up), and
/// on the ground turns the travel towards the nose within `gripLimit` units/s² (already times the
/// car's grip and the surface), scrubbing speed in a slide; in the air the travel turns with the
/// model's air steering. `brake` with the pedal below 0 at speed gives a wheeled car its handbrake slide.
void Corner(PhysicsBody& body, Transform& t, float steering, float steeringSpeed, float topSpeed,
            bool grounded, float gripLimit, bool brake, const Handling& h, Cornering& c);

/// Along the heading: `coast` units/s² with the pedal released, `overSpeed` above `topSpeed` (after a
/// boost pad, or above the off-road top speed).
void Drag(PhysicsBody& body, const Transform& t, float coast, float overSpeed, float topSpeed, float gas);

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
