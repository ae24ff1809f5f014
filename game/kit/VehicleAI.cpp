#include "game/kit/VehicleAI.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "game/kit/BaseController.h"
#include "game/kit/RaceContext.h"

#include <algorithm>

#include <cmath>
#include <limits>

namespace qv::game {

namespace {
// Every driver in the scene, for seeing the cars around.
std::vector<VehicleAI*>& Drivers() {
    static std::vector<VehicleAI*> all;
    return all;
}
constexpr float kLeastCornerSpeed = 8; // units/s: no bend is planned slower than this
constexpr float kLookAhead = 160;      // metres of waypoints the driver reads ahead
constexpr float kMaxLine = 4.5f;       // metres the line may leave the waypoints by
constexpr float kLineShift = 3;        // metres/s the driver moves across the road
constexpr float kPassWidth = 3.5f;     // metres across within which a car ahead is in the way
constexpr float kPassShift = 4;        // metres over to pass
} // namespace

void VehicleAI::OnStart() {
    // Bots spread over three lines, in the order they start: the pack does not drive in single file.
    if (Active && Line == 0) {
        constexpr float kLines[] = {0, -2.5f, 2.5f};
        size_t bots = 0;
        for (const VehicleAI* d : Drivers())
            bots += d->Active ? 1 : 0;
        Line = kLines[bots % 3];
    }
    Drivers().push_back(this);
    _lineOffset = Line;
    _controller = Get<BaseController>();
    _raceManager = RaceCourse::Current();
    if (const RaceCourse* rm = _raceManager.get(); rm && rm->CourseWaypoints()) {
        std::vector<Vec3> path;
        for (const Transform* t : rm->CourseWaypoints()->transform().children())
            path.push_back(t->position());
        SetWaypoints(std::move(path));
    }
    if (Active && _aiWaypoints.empty())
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
    auto& all = Drivers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (BaseController* car = _controller.get())
        car->onRespawn.Unsubscribe(_respawnSubscription);
    _respawnSubscription = 0;
}

void VehicleAI::SetWaypoints(std::vector<Vec3> waypoints) {
    _aiWaypoints = std::move(waypoints);
    _currentWaypoint = 0;
    _targetWaypoint = _aiWaypoints.empty() ? Vec3(0) : _aiWaypoints.front();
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
    if (_aiWaypoints.empty() || !_controller)
        return {};
    if (IsStuck())
        return {.respawn = true, .gas = _acceleration, .steering = _direction};
    EvaluateNextWaypoint();
    ChooseLine();
    EvaluateDirection();
    CalculateValues();
    HoldPace();
    BrakeForCorners();
    return {.respawn = false, .gas = _acceleration, .steering = _direction};
}

float VehicleAI::PlaneDistanceToWaypoints() const {
    const Vec3 p = transform().position();
    return glm::length(Vec2(p.x - _targetWaypoint.x, p.z - _targetWaypoint.z));
}

void VehicleAI::EvaluateNextWaypoint() {
    if (_aiWaypoints.empty())
        return;
    const float distance = PlaneDistanceToWaypoints();
    if (distance >= static_cast<float>(MinimalDistanceToNextWaypoint) && !HasGoneByTarget(distance))
        return;
    _currentWaypoint = (_currentWaypoint + 1) % static_cast<int>(_aiWaypoints.size());
    _targetWaypoint = _aiWaypoints[static_cast<size_t>(_currentWaypoint)];
}

bool VehicleAI::HasGoneByTarget(float distance) const {
    // Steering turns a car by an angle proportional to its speed, so its full-lock circle is the same
    // at any speed: about 20 m in radius, twice the reach. A car that runs wide at a bend can pass its
    // waypoint just outside the reach, with the waypoint left inside that circle where no steering
    // gets to it: it circles round it, or brakes to a stop and backs up to it, for several seconds.
    // A waypoint the car has already gone by is not worth going back for: the next one is the target.
    const size_t count = _aiWaypoints.size();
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
    Vec3 along = _aiWaypoints[(i + 1) % count] - _aiWaypoints[(i + count - 1) % count];
    along.y = 0;
    return glm::dot(fromTarget, along) > 0;
}

void VehicleAI::EvaluateDirection() {
    Vec3 forward = transform().forward();
    Vec3 toTarget = AimPoint() - transform().position();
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

Vec3 VehicleAI::AimPoint() const {
    const size_t count = _aiWaypoints.size();
    if (count < 2 || _lineOffset == 0)
        return _targetWaypoint;
    const size_t i = static_cast<size_t>(_currentWaypoint);
    Vec3 along = _aiWaypoints[(i + 1) % count] - _aiWaypoints[(i + count - 1) % count];
    along.y = 0;
    if (glm::length(along) < 1e-3f)
        return _targetWaypoint;
    const Vec3 right = glm::normalize(glm::cross(along, kUp));
    return _targetWaypoint + right * _lineOffset;
}

float VehicleAI::CornerSpeed(size_t i, float gripLimit) const {
    // The bend through a waypoint and its neighbours, in the ground plane: its radius and the grip
    // limit give the speed (v² = a r).
    const size_t count = _aiWaypoints.size();
    const Vec3 a = _aiWaypoints[(i + count - 1) % count], b = _aiWaypoints[i],
               c = _aiWaypoints[(i + 1) % count];
    const Vec2 ab(b.x - a.x, b.z - a.z), bc(c.x - b.x, c.z - b.z), ca(a.x - c.x, a.z - c.z);
    const float cross = std::abs(ab.x * bc.y - ab.y * bc.x);
    if (cross < 1e-4f)
        return std::numeric_limits<float>::max();
    const float radius = glm::length(ab) * glm::length(bc) * glm::length(ca) / (2 * cross);
    return std::max(kLeastCornerSpeed, std::sqrt(CornerMargin * gripLimit * radius));
}

void VehicleAI::BrakeForCorners() {
    const BaseController* car = _controller.get();
    const size_t count = _aiWaypoints.size();
    _plannedSpeed = std::numeric_limits<float>::max();
    if (!car || count < 3 || car->GripLimit() <= 0 || CornerMargin <= 0 || _acceleration < 0)
        return;
    const float grip = car->GripLimit();
    const float brake = std::max(1.0f, car->BrakingDeceleration());
    // The fastest the car may go now: slow enough to brake down to every bend ahead in time.
    float distance = PlaneDistanceToWaypoints();
    Vec3 from = _aiWaypoints[static_cast<size_t>(_currentWaypoint)];
    for (size_t k = 0; k < count && distance < kLookAhead; ++k) {
        const size_t i = (static_cast<size_t>(_currentWaypoint) + k) % count;
        if (k > 0) {
            distance += glm::length(Vec2(_aiWaypoints[i].x - from.x, _aiWaypoints[i].z - from.z));
            from = _aiWaypoints[i];
        }
        const float corner = CornerSpeed(i, grip);
        _plannedSpeed = std::min(_plannedSpeed, std::sqrt(corner * corner + 2 * brake * distance));
    }
    const float speed = car->Speed();
    if (speed > _plannedSpeed + 1.5f)
        _acceleration = -1; // on the brakes
    else if (speed > _plannedSpeed)
        _acceleration = 0; // off the gas
}

void VehicleAI::ChooseLine() {
    const BaseController* car = _controller.get();
    if (!car)
        return;
    const Vec3 p = transform().position();
    Vec3 fwd = transform().forward();
    fwd.y = 0;
    if (glm::length(fwd) < 1e-3f)
        return;
    fwd = glm::normalize(fwd);
    const Vec3 right = glm::cross(fwd, kUp);
    // The nearest slower car ahead in the way of the line: pass it on the side away from it.
    float nearest = PassDistance;
    float side = 0;
    for (const VehicleAI* other : Drivers()) {
        const BaseController* them = other->_controller.get();
        if (other == this || !them || !other->object().activeInHierarchy())
            continue;
        const Vec3 to = other->transform().position() - p;
        const float ahead = glm::dot(to, fwd), across = glm::dot(to, right);
        if (ahead <= 0 || ahead >= nearest || std::abs(across) > kPassWidth ||
            them->Speed() >= car->Speed() + 0.5f)
            continue;
        nearest = ahead;
        side = across > 0 ? -1.0f : 1.0f;
    }
    if (side != 0)
        _passSide = side;
    else if (nearest >= PassDistance)
        _passSide = 0;
    const float wanted = std::clamp(Line + _passSide * kPassShift, -kMaxLine, kMaxLine);
    const float step = kLineShift * Time::physicsStep;
    _lineOffset += std::clamp(wanted - _lineOffset, -step, step);
}

bool VehicleAI::IsStuck() {
    // The car's own progress watch: the drive model's stuck respawn and this one judge alike.
    BaseController* car = _controller.get();
    return car && car->IsStuck(TimeBeforeStuck);
}

void VehicleAI::ResetAIWaypointToClosest() {
    const Vec3 p = transform().position();
    const Vec3 forward = transform().forward();
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < _aiWaypoints.size(); ++i) {
        const Vec3 to = _aiWaypoints[i] - p;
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
    _targetWaypoint = _aiWaypoints[static_cast<size_t>(best)];
}

} // namespace qv::game
