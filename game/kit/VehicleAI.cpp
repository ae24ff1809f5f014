#include "game/kit/VehicleAI.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsBody.h"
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
constexpr float kLeastCornerSpeed = 8;    // units/s: no bend is planned slower than this
constexpr float kLookAhead = 160;         // metres of waypoints the driver reads ahead
constexpr float kMaxLine = 4.5f;          // metres the line may leave the waypoints by
constexpr float kLineShift = 3;           // metres/s the driver moves across the road
constexpr float kPassWidth = 3.5f;        // metres across within which a car ahead is in the way
constexpr float kPassShift = 4;           // metres over to pass
constexpr float kLookAheadSeconds = 0.6f; // the aim point is this far ahead at the car's speed...
constexpr float kLookAheadMax = 40;       // ...but no more metres than this
constexpr float kLockRadius = 20;         // metres: full-lock circle of a car that does not tell its own
constexpr float kArcGrip = 1.6f;          // share of the grip limit held on the arc to the aim point
constexpr float kTravelSpeed = 3;      // units/s: above it the travel, not the nose, is the car's direction
constexpr float kPassRoom = 2.5f;      // metres beside the car ahead a passing line needs
constexpr float kPassClear = 8;        // metres behind the passer the passed car must be to be clear
constexpr float kBendDegrees = 25;     // a turn of the path by more than this ahead is a bend
constexpr float kBendReachMin = 40;    // metres of path read for a bend ahead, at least...
constexpr float kBendReachSeconds = 2; // ...or this long at the car's speed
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
    _plan = {};
    // What the driver reads of the path every step, worked out once: it never changes during a race.
    const size_t count = _aiWaypoints.size();
    _bendRadius.assign(count, std::numeric_limits<float>::infinity());
    _legLength.assign(count, 0);
    _across.assign(count, Vec3(0));
    for (size_t i = 0; i < count; ++i) {
        const Vec3 a = _aiWaypoints[(i + count - 1) % count], b = _aiWaypoints[i],
                   c = _aiWaypoints[(i + 1) % count];
        _legLength[i] = glm::length(Vec2(c.x - b.x, c.z - b.z));
        if (count < 3)
            continue;
        // The bend through the waypoint and its neighbours in the ground plane: the circle through
        // the three.
        const Vec2 ab(b.x - a.x, b.z - a.z), bc(c.x - b.x, c.z - b.z), ca(a.x - c.x, a.z - c.z);
        const float cross = std::abs(ab.x * bc.y - ab.y * bc.x);
        if (cross >= 1e-4f)
            _bendRadius[i] = glm::length(ab) * glm::length(bc) * glm::length(ca) / (2 * cross);
        // Across the path there: its direction from the neighbours, so a line keeps its width in a bend.
        const Vec3 along(c.x - a.x, 0, c.z - a.z);
        if (glm::length(along) >= 1e-3f)
            _across[i] = glm::normalize(glm::cross(kUp, along));
    }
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
    _aimPoint = AimPoint();
    Vec3 forward = transform().forward();
    Vec3 toTarget = _aimPoint - transform().position();
    forward.y = 0;
    toTarget.y = 0;
    _targetAngleAbsolute = Angle(forward, toTarget);
    _newDirection = glm::cross(forward, toTarget).y < 0 ? -1 : 1;
    // The way the car is actually going: a sliding car (a hover car most of all) travels off its nose,
    // and it is the travel that has to bend round to the aim point.
    _travelAngle = static_cast<float>(_newDirection) * _targetAngleAbsolute;
    const BaseController* car = _controller.get();
    const PhysicsBody* body = car ? car->body() : nullptr;
    if (body) {
        Vec3 travel = body->velocity();
        travel.y = 0;
        if (glm::length(travel) > kTravelSpeed && glm::dot(travel, forward) > 0)
            _travelAngle = SignedAngle(travel, toTarget, kUp);
    }
}

void VehicleAI::CalculateValues() {
    const BaseController* car = _controller.get();
    const float speed = car ? car->Speed() : 0.0f;
    float wanted = 0;
    if (_targetAngleAbsolute > _largeAngleDistance) {
        // Behind: steer the other way and brake into reverse, so the car turns round backwards.
        wanted = static_cast<float>(-_newDirection);
        // Once braking has begun it carries on into reverse. Re-reading the speed alone would creep
        // forward again as the brakes pass the threshold, and brake again, for ever: the car never
        // turns round and, still moving, never counts as stuck.
        const bool braking = _acceleration < 0;
        _acceleration = speed > _minimalSpeedForBrakes || braking ? -FullThrottle : SmallThrottle;
    } else {
        // As much steering as the arc from the car's travel through the aim point needs: full lock
        // only for a bend the car cannot make otherwise. All-or-nothing steering at speed zigzags down a
        // straight and runs wide at random in a bend: laps of a fast car would differ by seconds.
        const float arc = ArcSteering();
        wanted = std::clamp(arc, -1.0f, 1.0f);
        // Off the gas a little where even full lock does not make the turn (a target well aside).
        _acceleration =
            std::abs(arc) > 1 && _targetAngleAbsolute > _smallAngleDistance ? SmallThrottle : FullThrottle;
    }
    // Steering changes ease in: from straight to full lock in kEaseSeconds, never a jump.
    const float ease = Time::physicsStep / kEaseSeconds;
    _direction += std::clamp(wanted - _direction, -ease, ease);
}

float VehicleAI::ArcSteering() const {
    // Steering turns a car by SteeringSpeed × its share of top speed degrees a second, so full lock
    // drives one circle at every speed up to the top: its radius is top speed / SteeringSpeed (faster
    // than the top, as after a boost pad, it widens).
    const BaseController* car = _controller.get();
    float lockRadius = kLockRadius;
    if (car && car->TopSpeed() > 0 && car->SteeringSpeed > 0)
        lockRadius = std::max(car->TopSpeed(), car->Speed()) / glm::radians(car->SteeringSpeed);
    return ArcCurvature() * lockRadius;
}

float VehicleAI::ArcCurvature() const {
    // The circle through the aim point that leaves along the travel: 2 sin(angle) / distance. An aim
    // point beside or behind the travel (a car sliding sideways) asks for the tightest, the one at 90°.
    Vec3 toAim = _aimPoint - transform().position();
    toAim.y = 0;
    const float distance = std::max(1.0f, glm::length(toAim));
    return 2 * Sin(glm::radians(std::clamp(_travelAngle, -90.0f, 90.0f))) / distance;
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

Vec3 VehicleAI::LinePoint(size_t i, float offset) const {
    const size_t k = i % _aiWaypoints.size();
    return _aiWaypoints[k] + _across[k] * offset;
}

Vec3 VehicleAI::AimPoint() const {
    const size_t count = _aiWaypoints.size();
    if (count < 2)
        return _targetWaypoint;
    // A point a stretch ahead along the driver's line, the stretch growing with the speed: the driver
    // looks where the car will be in a moment, not at the next marker a few metres off (which at
    // speed swings across the windscreen each time one is reached).
    const BaseController* car = _controller.get();
    const float speed = car ? std::abs(car->Speed()) : 0.0f;
    float remaining = std::clamp(speed * kLookAheadSeconds, static_cast<float>(MinimalDistanceToNextWaypoint),
                                 kLookAheadMax);
    // From the car's place along the leg it is on (previous waypoint to the target)...
    const size_t target = static_cast<size_t>(_currentWaypoint);
    const Vec3 p = transform().position();
    const Vec3 legStart = LinePoint(target + count - 1, _lineOffset);
    Vec3 from = LinePoint(target, _lineOffset);
    Vec3 leg = from - legStart;
    leg.y = 0;
    const float legLength2 = glm::dot(leg, leg);
    if (legLength2 > 1e-6f) {
        Vec3 rel = p - legStart;
        rel.y = 0;
        from = legStart + (from - legStart) * std::clamp(glm::dot(rel, leg) / legLength2, 0.0f, 1.0f);
    }
    // ...on along the line, waypoint by waypoint.
    for (size_t k = 0; k < count; ++k) {
        const Vec3 next = LinePoint(target + k, _lineOffset);
        const float step = glm::length(Vec2(next.x - from.x, next.z - from.z));
        if (step >= remaining)
            return from + (next - from) * (remaining / step);
        remaining -= step;
        from = next;
    }
    return from;
}

void VehicleAI::BrakeForCorners() {
    const BaseController* car = _controller.get();
    const size_t count = _aiWaypoints.size();
    _plannedSpeed = std::numeric_limits<float>::max();
    if (!car || count < 3 || car->GripLimit() <= 0 || CornerMargin <= 0 || _acceleration < 0)
        return;
    const float grip = car->GripLimit();
    const float brake = std::max(1.0f, car->BrakingDeceleration());
    // The fastest the car may go now: slow enough to brake down to every bend ahead in time. A bend of
    // radius r is taken at v² = CornerMargin × grip × r, and braking from v over d reaches
    // √(v² - 2 × brake × d). From the target on that depends only on the path, the grip and the brakes:
    // it is worked out again when one of them changes (a new target every few metres), not every step.
    const float hold = CornerMargin * grip;
    if (_plan.waypoint != _currentWaypoint || _plan.hold != hold || _plan.brake != brake) {
        _plan = {.waypoint = _currentWaypoint,
                 .hold = hold,
                 .brake = brake,
                 .speed2 = std::numeric_limits<float>::infinity()};
        size_t i = static_cast<size_t>(_currentWaypoint);
        for (float along = 0; along < kLookAhead;) {
            const float corner2 = std::max(kLeastCornerSpeed * kLeastCornerSpeed, hold * _bendRadius[i]);
            _plan.speed2 = std::min(_plan.speed2, corner2 + 2 * brake * along);
            along += _legLength[i];
            i = i + 1 == count ? 0 : i + 1;
            if (i == static_cast<size_t>(_currentWaypoint))
                break; // once round a short path
        }
    }
    _plannedSpeed = std::min(std::numeric_limits<float>::max(),
                             std::sqrt(_plan.speed2 + 2 * brake * PlaneDistanceToWaypoints()));
    // And slow enough for the arc the car needs now to reach its aim point: a car still turning out of
    // a bend, or sliding off its line, must not speed up before it has come round. That arc is the
    // tightest way to the aim point, and the road's width leaves room for a wider one: measured on
    // every map, holding it to 1.6 times the grip limit keeps every car's laps alike (from 2.5 on a
    // fast car slides wide again now and then) and costs the least time.
    const float arc = std::abs(ArcCurvature());
    if (arc > 1e-4f)
        _plannedSpeed =
            std::min(_plannedSpeed, std::max(kLeastCornerSpeed, std::sqrt(kArcGrip * grip / arc)));
    const float speed = car->Speed();
    if (speed > _plannedSpeed + 1.5f)
        _acceleration = -1; // on the brakes
    else if (speed > _plannedSpeed)
        _acceleration = 0; // off the gas
}

int VehicleAI::BendAhead() const {
    // The path's turn over the stretch the car covers in the next seconds: a bend that turns it by
    // more than kBendDegrees, to the right (+1) or the left (-1); 0 on a straight.
    const size_t count = _aiWaypoints.size();
    if (count < 3)
        return 0;
    const BaseController* car = _controller.get();
    const float reach = std::max(kBendReachMin, (car ? std::abs(car->Speed()) : 0.0f) * kBendReachSeconds);
    const size_t target = static_cast<size_t>(_currentWaypoint);
    Vec3 from = transform().position();
    Vec3 heading = transform().forward();
    heading.y = 0;
    float distance = 0, turn = 0;
    for (size_t k = 0; k < count && distance < reach; ++k) {
        const Vec3 to = _aiWaypoints[(target + k) % count];
        Vec3 leg = to - from;
        leg.y = 0;
        const float length = glm::length(leg);
        if (length < 1e-3f)
            continue;
        if (k > 0) // the first leg only sets the heading: the car's own yaw is not the path's turn
            turn += glm::degrees(Atan2(glm::cross(heading, leg).y, glm::dot(heading, leg)));
        heading = leg;
        distance += length;
        from = to;
    }
    if (std::abs(turn) < kBendDegrees)
        return 0;
    return turn > 0 ? 1 : -1;
}

float VehicleAI::OffsetFromPath(Vec3 p) const {
    // Across the leg the car is on (the previous waypoint to the target), positive to the right.
    const size_t count = _aiWaypoints.size();
    const size_t target = static_cast<size_t>(_currentWaypoint);
    Vec3 leg = _aiWaypoints[target] - _aiWaypoints[(target + count - 1) % count];
    leg.y = 0;
    if (glm::length(leg) < 1e-3f)
        return 0;
    Vec3 rel = p - _aiWaypoints[target];
    rel.y = 0;
    return glm::dot(rel, glm::normalize(glm::cross(kUp, leg)));
}

void VehicleAI::ChooseLine() {
    const BaseController* car = _controller.get();
    if (!car || _aiWaypoints.size() < 2)
        return;
    const Vec3 p = transform().position();
    Vec3 fwd = transform().forward();
    fwd.y = 0;
    if (glm::length(fwd) < 1e-3f)
        return;
    fwd = glm::normalize(fwd);
    const Vec3 right = glm::cross(kUp, fwd);
    // The nearest slower car ahead in the way of the line, and whether the one being passed is still
    // alongside (not yet clear behind).
    float nearest = PassDistance;
    VehicleAI* inTheWay = nullptr;
    bool besideTheOne = false;
    const VehicleAI* passing = _passing.get();
    for (VehicleAI* other : Drivers()) {
        const BaseController* them = other->_controller.get();
        if (other == this || !them || !other->object().activeInHierarchy())
            continue;
        const Vec3 to = other->transform().position() - p;
        const float ahead = glm::dot(to, fwd), across = glm::dot(to, right);
        if (other == passing && ahead > -kPassClear && ahead < PassDistance &&
            std::abs(across) < 2 * kPassShift)
            besideTheOne = true;
        if (ahead <= 0 || ahead >= nearest || std::abs(across) > kPassWidth ||
            them->Speed() >= car->Speed() + 0.5f)
            continue;
        nearest = ahead;
        inTheWay = other;
    }
    if (inTheWay && inTheWay != passing) {
        _passing = inTheWay;
        _passLine = PassingLine(OffsetFromPath(inTheWay->transform().position()));
    } else if (!inTheWay && !besideTheOne) {
        _passing.reset(); // clear: back onto the driver's own line
    }
    const float wanted = _passing.get() ? _passLine : Line;
    const float step = kLineShift * Time::physicsStep;
    _lineOffset += std::clamp(wanted - _lineOffset, -step, step);
}

float VehicleAI::PassingLine(float theirs) const {
    // A side with room beside the car ahead: kPassShift from it and within the road's lines. Towards
    // the inside of a bend coming up, where the passer has the shorter way round and the corner; on a
    // straight, or with no room inside, the side away from the car (the shorter move across).
    auto lineOn = [&](float side) { return std::clamp(theirs + side * kPassShift, -kMaxLine, kMaxLine); };
    auto roomOn = [&](float side) { return side * (lineOn(side) - theirs) >= kPassRoom; };
    const float away = _lineOffset >= theirs ? 1.0f : -1.0f;
    const int bend = BendAhead();
    float side = bend != 0 ? static_cast<float>(bend) : away;
    if (!roomOn(side) && roomOn(-side))
        side = -side;
    return lineOn(side);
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
