#pragma once
// The AI driver of a bot. It follows the track's closed list of waypoints on a line of its own (a few
// metres to one side of them), steers for a point ahead along that line (further ahead at speed) with
// as much steering as the arc there needs, eased in, picks full throttle, a small throttle or
// reversing by the angle to it, brakes for the corners ahead and for that arc by what its car's grip
// holds, moves over to pass a slower car in front (on the inside of a bend coming up), and respawns
// the car when it makes no progress along the track. It drives only through the car's BaseController
// inputs, as a human would: VerticalPosition is the gas pedal, HorizontalPosition the steering.
// `Active` is set for bots when they are spawned; an inactive driver writes nothing.
//
// The decisions are one step, `Decide()`, so the autopilot of a human's car (Autopilot.h) drives with
// exactly the same logic through the input router instead of writing the inputs itself.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

#include <vector>

namespace qv::game {

class BaseController;
class RaceCourse;

/// What the driver wants this physics step.
struct AIDecision {
    bool respawn = false; ///< the car is stuck: respawn it and apply nothing else this step
    float gas = 0;        ///< gas pedal, -1..1
    float steering = 0;   ///< steering, -1 (left) .. +1 (right)
};

class VehicleAI : public Component {
    QV_COMPONENT(VehicleAI)
public:
    bool Active = false;                    ///< the AI drives the car (bots)
    float TimeBeforeStuck = 5;              ///< seconds without progress before a respawn; <= 0 disables it
    int MinimalDistanceToNextWaypoint = 10; ///< ground-plane distance at which a waypoint is reached
    float FullThrottle = 1.0f;              ///< gas pedal on straights
    float SmallThrottle = 0.3f;             ///< gas pedal while turning and when creeping
    bool OverrideSteringSpeed = false;      ///< copy SteeringSpeed into the car every physics step
    int SteeringSpeed = 300;                ///< the car's turn rate when overriding, degrees per second
    /// Share of the car's top speed the driver asks for, 0..1: past it the driver lifts off the gas.
    /// 1 drives flat out; the race gives bots less on maps meant for beginners.
    float Pace = 1.0f;
    /// Metres to the right of the waypoints (left below 0) of the driver's own line.
    float Line = 0;
    /// Share of the car's grip limit the driver plans corners with: below 1 leaves a margin; 0 or less
    /// never brakes for a corner (flat out).
    float CornerMargin = 0.85f;
    /// Metres ahead within which a slower car in the way is passed.
    float PassDistance = 18;

    /// Aims at the nearest waypoint ahead of the car (after a respawn). With none ahead the current
    /// target stays.
    virtual void ResetAIWaypointToClosest();

    /// One step of the driver's decisions for the car this component is on: the stuck test, the
    /// waypoint advance, the angle to the target and the pedal and steering. Writes nothing to the car.
    /// Without waypoints it decides to stand still.
    AIDecision Decide();

    /// Replaces the path (scene setups without a race controller, tests); aims at waypoint 0.
    void SetWaypoints(std::vector<Vec3> waypoints);
    const std::vector<Vec3>& waypoints() const { return _aiWaypoints; }
    int currentWaypoint() const { return _currentWaypoint; }
    Vec3 targetWaypoint() const { return _targetWaypoint; }
    float direction() const { return _direction; }
    float acceleration() const { return _acceleration; }
    /// Unsigned ground-plane angle between the heading and the target, degrees.
    float targetAngleAbsolute() const { return _targetAngleAbsolute; }
    /// Side of the target: -1 left, +1 right.
    int newDirection() const { return _newDirection; }

    /// Speed the driver plans for the corners ahead (units/s): what BrakeForCorners holds it to.
    float plannedSpeed() const { return _plannedSpeed; }
    /// Metres right of the waypoints (left below 0) the driver drives now: its line, or a passing line.
    float lineOffset() const { return _lineOffset; }
    /// Where the driver steers for: a point ahead along its line (the waypoint itself on a one-point path).
    Vec3 aimPoint() const { return _aimPoint; }
    /// The bend the path makes over the next seconds of driving: +1 right, -1 left, 0 none.
    int BendAhead() const;

    void OnStart() override;
    void OnPhysicsStep() override;
    /// Drivers decide before the drive models move the cars in the same step (the router first).
    static constexpr int kDriverOrder = -50;
    int ExecutionOrder() const override { return kDriverOrder; }
    void OnRemoved() override;

protected:
    virtual bool IsStuck();
    virtual void EvaluateNextWaypoint();
    virtual void EvaluateDirection();
    virtual void CalculateValues();
    /// Lifts off the gas while the car runs faster than its Pace allows.
    void HoldPace();
    /// Lifts or brakes when the car runs faster than it can stop down to for a corner ahead.
    void BrakeForCorners();
    /// Moves the line over to pass a slower car just ahead, and back once by.
    void ChooseLine();
    /// The line to pass a car whose line is `theirs` (metres right of the waypoints) on.
    float PassingLine(float theirs) const;
    /// Metres right of the leg the car is on (previous waypoint to the target) of `p`.
    float OffsetFromPath(Vec3 p) const;
    /// Steering the arc from the car's travel through the aim point needs (1 = full lock right; beyond
    /// ±1 full lock is not enough).
    float ArcSteering() const;
    /// Curvature (1/metres, positive to the right) of the arc from the car's travel to the aim point.
    float ArcCurvature() const;
    /// Waypoint `i` (taken round the loop) moved `offset` metres to the right of the path.
    Vec3 LinePoint(size_t i, float offset) const;
    /// Where the driver aims: a point ahead along its line, further at speed.
    Vec3 AimPoint() const;
    /// Distance from the car to the target in the ground plane (x and z).
    virtual float PlaneDistanceToWaypoints() const;
    /// The car has gone by its target, `distance` away in the ground plane, without reaching it: the
    /// target is close, beside or behind the car, and the car is beyond it along the path.
    bool HasGoneByTarget(float distance) const;

    static constexpr float _largeAngleDistance = 90;      ///< degrees: beyond it the target is behind
    static constexpr float _smallAngleDistance = 5;       ///< degrees: within it the target is ahead
    static constexpr float _minimalSpeedForBrakes = 0.5f; ///< units/s: slower than this never reverses
    static constexpr float kEaseSeconds = 0.2f;           ///< every steering change eases over this
    static constexpr float kGoneByReaches = 3;            ///< a target gone by counts within 3 reaches
    static constexpr float kGoneByAngle = 45;             ///< degrees: beyond it a target is beside

    std::vector<Vec3> _aiWaypoints;
    std::vector<float> _bendRadius; ///< metres, of the bend through each waypoint (infinite: straight)
    std::vector<float> _legLength;  ///< ground-plane metres from each waypoint to the next
    std::vector<Vec3> _across;      ///< unit vector to the path's right at each waypoint (0: none)
    /// The braking plan from the target waypoint on: the squared speed the car may pass the target at,
    /// for the grip share and brakes it was worked out with.
    struct BrakingPlan {
        int waypoint = -1;
        float hold = 0, brake = 0;
        float speed2 = 0;
    } _plan;
    Weak<BaseController> _controller;
    EventSubscription _respawnSubscription = 0; ///< on the car's respawn event
    int _currentWaypoint = 0;
    float _direction = 0;
    float _acceleration = 0;
    Vec3 _targetWaypoint{0};
    Weak<RaceCourse> _raceManager;
    float _targetAngleAbsolute = 0;
    int _newDirection = 0;
    float _travelAngle = 0; ///< signed degrees (right positive) from the car's travel to the aim point
    float _plannedSpeed = 0;
    float _lineOffset = 0; ///< metres right of the waypoints the driver drives now (its line, or passing)
    Vec3 _aimPoint{0};
    Weak<VehicleAI> _passing; ///< the driver of the car being passed, until it is clear behind
    float _passLine = 0;      ///< the line it is passed on
};

} // namespace qv::game
