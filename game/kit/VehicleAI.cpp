#include "game/kit/VehicleAI.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "game/kit/BaseController.h"
#include "game/kit/RaceContext.h"

#include <algorithm>

#include <limits>

namespace qv::game {

void VehicleAI::OnStart() {
    _controller = Get<BaseController>();
    _raceManager = RaceCourse::Current();
    if (const RaceCourse* rm = _raceManager.get(); rm && rm->CourseWaypoints()) {
        std::vector<Vec3> path;
        for (const Transform* t : rm->CourseWaypoints()->transform().children())
            path.push_back(t->position());
        SetWaypoints(std::move(path));
    }
    if (Active && _AIWaypoints.empty())
        Log::Warning(
            "{} has no AI waypoints to follow: give the map an \"AIWaypoints\" object with one child "
            "per waypoint",
            object().name);
    // A respawn moves the car somewhere else on the track (any drive model's, the solid car's
    // respawn button included): aim at what lies ahead from there.
    if (BaseController* car = _controller.get())
        _respawnSubscription = car->onRespawn.Subscribe([this] { ResetAIWaypointToClosest(); });
}

void VehicleAI::OnRemoved() {
    if (BaseController* car = _controller.get())
        car->onRespawn.Unsubscribe(_respawnSubscription);
    _respawnSubscription = 0;
}

void VehicleAI::SetWaypoints(std::vector<Vec3> waypoints) {
    _AIWaypoints = std::move(waypoints);
    _currentWaypoint = 0;
    _targetWaypoint = _AIWaypoints.empty() ? Vec3(0) : _AIWaypoints.front();
}

void VehicleAI::OnPhysicsStep() {
    if (!Active)
        return;
    BaseController* car = _controller.get();
    if (!car || !car->IsPlaying())
        return;
    if (OverrideSteringSpeed)
        car->SteeringSpeed = static_cast<float>(SteeringSpeed);
    const AIDecision d = Decide();
    if (d.respawn) {
        car->Respawn();
        return;
    }
    car->VerticalPosition(d.gas);
    car->HorizontalPosition(d.steering);
}

AIDecision VehicleAI::Decide() {
    if (_AIWaypoints.empty() || !_controller)
        return {};
    if (IsStuck())
        return {.respawn = true, .gas = _acceleration, .steering = _direction};
    EvaluateNextWaypoint();
    EvaluateDirection();
    CalculateValues();
    HoldPace();
    return {.respawn = false, .gas = _acceleration, .steering = _direction};
}

float VehicleAI::PlaneDistanceToWaypoints() const {
    const Vec3 p = transform().position();
    return glm::length(Vec2(p.x - _targetWaypoint.x, p.z - _targetWaypoint.z));
}

void VehicleAI::EvaluateNextWaypoint() {
    if (_AIWaypoints.empty())
        return;
    const float distance = PlaneDistanceToWaypoints();
    if (distance >= static_cast<float>(MinimalDistanceToNextWaypoint) && !HasGoneByTarget(distance))
        return;
    _currentWaypoint = (_currentWaypoint + 1) % static_cast<int>(_AIWaypoints.size());
    _targetWaypoint = _AIWaypoints[static_cast<size_t>(_currentWaypoint)];
}

bool VehicleAI::HasGoneByTarget(float distance) const {
    // Steering turns a car by an angle proportional to its speed, so its full-lock circle is the same
    // at any speed: about 20 m in radius, twice the reach. A car that runs wide at a bend can pass its
    // waypoint just outside the reach, with the waypoint left inside that circle where no steering
    // gets to it: it circles round it, or brakes to a stop and backs up to it, for several seconds.
    // A waypoint the car has already gone by is not worth going back for: the next one is the target.
    const size_t count = _AIWaypoints.size();
    if (count < 3 || distance >= kGoneByReaches * static_cast<float>(MinimalDistanceToNextWaypoint))
        return false;
    Vec3 forward = transform().forward();
    Vec3 fromTarget = transform().position() - _targetWaypoint;
    forward.y = 0;
    fromTarget.y = 0;
    // Only one that is beside or behind the car: one in front of it is still an easy target.
    if (Angle(forward, -fromTarget) <= kGoneByAngle)
        return false;
    // Gone by: beyond the waypoint's line across the path, the path's direction there taken from its
    // neighbours so that the line bisects a bend.
    const size_t i = static_cast<size_t>(_currentWaypoint);
    Vec3 along = _AIWaypoints[(i + 1) % count] - _AIWaypoints[(i + count - 1) % count];
    along.y = 0;
    return glm::dot(fromTarget, along) > 0;
}

void VehicleAI::EvaluateDirection() {
    Vec3 forward = transform().forward();
    Vec3 toTarget = _targetWaypoint - transform().position();
    forward.y = 0;
    toTarget.y = 0;
    _targetAngleAbsolute = Angle(forward, toTarget);
    _newDirection = glm::cross(forward, toTarget).y < 0 ? -1 : 1;
}

void VehicleAI::CalculateValues() {
    const float dt = Time::physicsStep;
    const BaseController* car = _controller.get();
    const float speed = car ? car->Speed() : 0.0f;
    if (_targetAngleAbsolute > _largeAngleDistance) {
        // Behind: steer the other way and brake into reverse, so the car turns round backwards.
        timeStartSteeringRight = 0;
        timeStartNoSteering = 0;
        timeStartSteeringLeft += dt;
        _direction =
            Lerp(beforeDirection2, static_cast<float>(-_newDirection), timeStartSteeringLeft / kEaseSeconds);
        beforeDirection1 = _direction;
        // Once braking has begun it carries on into reverse. Re-reading the speed alone would creep
        // forward again as the brakes pass the threshold, and brake again, for ever: the car never
        // turns round and, still moving, never counts as stuck.
        const bool braking = _acceleration < 0;
        _acceleration = speed > _minimalSpeedForBrakes || braking ? -FullThrottle : SmallThrottle;
    } else if (_targetAngleAbsolute > _smallAngleDistance) {
        timeStartSteeringLeft = 0;
        timeStartNoSteering = 0;
        timeStartSteeringRight += dt;
        _direction =
            Lerp(beforeDirection2, static_cast<float>(_newDirection), timeStartSteeringRight / kEaseSeconds);
        beforeDirection1 = _direction;
        _acceleration = SmallThrottle;
    } else {
        timeStartSteeringLeft = 0;
        timeStartSteeringRight = 0;
        timeStartNoSteering += dt;
        _direction = Lerp(beforeDirection1, 0.0f, timeStartNoSteering / kEaseSeconds);
        beforeDirection2 = _direction;
        _acceleration = FullThrottle;
    }
}

void VehicleAI::HoldPace() {
    if (Pace >= 1 || _acceleration <= 0)
        return;
    // Like a driver told to take it easy: off the gas above the pace, on again below it. Only drive
    // models with a top speed have a pace to hold.
    const BaseController* car = _controller.get();
    if (car && car->TopSpeed() > 0 && car->Speed() > std::max(0.0f, Pace) * car->TopSpeed())
        _acceleration = 0;
}

bool VehicleAI::IsStuck() {
    if (TimeBeforeStuck <= 0)
        return false;
    const Vec3 p = transform().position();
    if (glm::length(p - _lastPosition) >= _maximalDistanceStuck) {
        _lastPosition = p;
        _stuckTime = 0;
        return false;
    }
    if (_stuckTime == 0)
        _stuckTime = Time::now;
    if (_stuckTime > 0 && Time::now - _stuckTime > TimeBeforeStuck) {
        _stuckTime = 0;
        return true;
    }
    return false;
}

void VehicleAI::ResetAIWaypointToClosest() {
    const Vec3 p = transform().position();
    const Vec3 forward = transform().forward();
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < _AIWaypoints.size(); ++i) {
        const Vec3 to = _AIWaypoints[i] - p;
        if (glm::dot(forward, to) <= 0)
            continue;
        const float d = glm::length(to);
        if (d < bestDistance) { // strict: a tie keeps the lower index
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    if (best < 0)
        return;
    _currentWaypoint = best;
    _targetWaypoint = _AIWaypoints[static_cast<size_t>(best)];
}

} // namespace qv::game
