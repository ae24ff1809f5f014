#include "game/car/KitDrive.h"

#include "engine/core/Layers.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"
#include "game/kit/BaseController.h"

#include <algorithm>

#include <cmath>

namespace qv::game::kitdrive {

namespace {
constexpr float kLeastThrust = 20;     // units/s²: a gentle pedal still pulls away
constexpr float kStopped = 0.05f;      // units/s along the heading under which brake turns to reverse
constexpr float kGroundYawKeep = 0.8f; // share of yaw spin from contacts kept per step on the ground
constexpr float kMaxTiltRate = 1.5f;   // rad/s of roll and pitch allowed on the ground
constexpr float kGroundLean = 0.3f;    // share of the lean towards the road taken per step
constexpr float kAirRighting = 3.0f;   // rad/s per radian of tilt that turns the car upright in the air
constexpr float kAirBlend = 0.15f;     // share of that righting turn taken per step
constexpr float kFallDepth = 25;       // this far below the last road seen: fell off the world
constexpr float kFallProbe = 50;       // metres: the long look for the road while in the air
constexpr float kFallTime = 3;         // seconds with no road below before the car is put back

constexpr LayerBits kGroundBits = Layers::Bit(Layers::Ground);

// Pushes the car up along `up` at the world point `at`, `gap` metres above the road: the share `hold`
// of the weight, plus `stiffness` per metre short of `rest`, less `damping` times the point's speed
// along up. Returns the push as an acceleration of the whole car, 0 when the spring hangs free.
float Push(PhysicsBody& body, Vec3 up, Vec3 at, float gap, float rest, float stiffness, float damping,
           float hold, float travel = -1, float share = 0) {
    // Speed of this point along up: the body's velocity plus its spin at the point.
    const Vec3 arm = at - body.worldCenterOfMass();
    const float upSpeed = glm::dot(body.velocity() + glm::cross(body.angularVelocity(), arm), up);
    float a = hold + stiffness * (rest - gap) - damping * upSpeed;
    // Pressed in past its travel the spring is on its bump stop: the point's share of the car stops
    // sinking within the step, as on a solid floor.
    if (travel >= 0 && rest - gap > travel && upSpeed < 0)
        a -= upSpeed * share / Time::physicsStep;
    if (a <= 0)
        return 0;
    body.ApplyForceAtPosition(up * (a * body.mass), at);
    return a;
}

// The ray of a spring; fills what the hit tells.
bool CastSpring(const Transform& t, Vec3 origin, float reach, SpringResult& out) {
    const auto hit = Physics::CastRay(origin, -t.up(), reach, kGroundBits);
    if (!hit)
        return false;
    out.hit = true;
    out.gap = hit->distance;
    out.point = hit->point;
    out.normal = hit->normal;
    out.ground = hit->object;
    out.friction = hit->collider ? hit->collider->material.friction : 0.0f;
    return true;
}

float WeightAlong(Vec3 up) {
    return std::max(0.0f, glm::dot(-Physics::gravity(), up));
}
} // namespace

void SetUpWorldPhysics() {
    Physics::SetGravity(kGravity);
}

void PrepareSpringCarBody(PhysicsBody* body, BaseController& car, float weight) {
    if (!body)
        return;
    body->mass *= weight;
    car.BoostForce *= weight;
    body->neverSleep = true;
    body->continuousCollision = true;
    body->angularDrag = std::max(body->angularDrag, 2.0f);
    body->passesThrough = kGroundBits;
}

float SpeedShare(float speed, float topSpeed) {
    if (topSpeed <= 0)
        return 0;
    return std::clamp(std::abs(speed) / topSpeed, 0.0f, 1.0f);
}

bool OnOffRoad(const SceneObject* ground) {
    return ground && ground->CompareTag("OffRoad");
}

void SpringGround::Add(const SpringResult& s) {
    if (!s.hit)
        return;
    if (on == 0) {
        point = Vec3(0);
        normal = Vec3(0);
        ground = s.ground;
    }
    ++on;
    point += s.point;
    normal += s.normal;
    gap += s.gap;
    push += s.push;
    friction += s.friction;
}

void SpringGround::Finish() {
    if (on == 0) {
        normal = kUp;
        return;
    }
    const float n = static_cast<float>(on);
    point /= n;
    gap /= n;
    friction /= n;
    normal = glm::length(normal) > 0 ? glm::normalize(normal) : kUp;
    if (normal.y <= 0)
        normal = kUp;
}

SpringResult Spring(PhysicsBody& body, const Transform& t, Vec3 local, float rest, float reach,
                    float stiffness, float damping, float share) {
    SpringResult out;
    const Vec3 origin = t.TransformPoint(local);
    if (!CastSpring(t, origin, reach, out))
        return out;
    const Vec3 up = t.up();
    out.push = Push(body, up, origin, out.gap, rest, stiffness, damping, WeightAlong(up) * share);
    return out;
}

SpringResult AxleSprings(PhysicsBody& body, const Transform& t, Vec3 local, float halfTrack, float rest,
                         float reach, float travel, float stiffness, float damping, float share) {
    SpringResult out;
    const Vec3 origin = t.TransformPoint(local);
    if (!CastSpring(t, origin, reach, out))
        return out;
    const Vec3 up = t.up();
    const Vec3 side = t.right() * halfTrack;
    // How far each end of the axle sits above the road's plane, measured along the car's down; on a
    // surface seen nearly edge-on both ends take the middle's gap.
    const float across = glm::dot(up, out.normal);
    const float hold = WeightAlong(up) * share * 0.5f;
    for (const float s : {-1.0f, 1.0f}) {
        const Vec3 end = origin + side * s;
        const float gap = across > 0.2f ? glm::dot(end - out.point, out.normal) / across : out.gap;
        out.push += Push(body, up, end, gap, rest, stiffness, damping, hold, travel, share * 0.5f);
    }
    return out;
}

void BrakeOnPlane(PhysicsBody& body, const Transform& t, float deceleration) {
    const Vec3 v = body.velocity();
    const Vec3 up = t.up();
    const Vec3 plane = v - up * glm::dot(v, up);
    const float len = glm::length(plane);
    if (len <= 0)
        return;
    body.SetVelocity(v - plane * (std::min(len, deceleration * Time::physicsStep) / len));
}

void Pedal(PhysicsBody& body, const Transform& t, float gas, bool offRoad, const PedalSettings& s,
           float thrustShare) {
    const float dt = Time::physicsStep;
    const Vec3 fwd = t.forward();
    const Vec3 v = body.velocity();
    const float along = glm::dot(v, fwd);
    const float factor = offRoad && s.offroadFactor > 0 ? s.offroadFactor : 1.0f;
    const float top = s.maximumVelocity / factor;
    if (gas > 0) {
        // Up to the top speed and no further: at full pedal on the flat the car holds it exactly.
        const float speed = glm::length(v);
        if (speed < top) {
            const float add = std::max(kLeastThrust, gas * s.acceleration / factor) * thrustShare * dt;
            body.SetVelocity(v + fwd * std::min(add, top - speed));
        }
        return;
    }
    if (gas == 0)
        return;
    if (along > kStopped)
        BrakeOnPlane(body, t, s.brakeForce);
    else if (-along < top * s.reverseShare)
        body.SetVelocity(v - fwd * (std::max(kLeastThrust, -gas * 0.5f * s.acceleration / factor) * dt));
}

float OffroadDivisor(float offroadFactor, const Handling& h) {
    if (offroadFactor <= 0)
        return 1;
    return std::max(1.0f, 1 + (offroadFactor - 1) * h.offroadLoss);
}

void Corner(PhysicsBody& body, Transform& t, float steering, float steeringSpeed, float topSpeed,
            bool grounded, float gripLimit, bool brake, const Handling& h, Cornering& c) {
    const float dt = Time::physicsStep;
    const float ease = h.turnIn > 0 ? dt / h.turnIn : 2.0f;
    c.steer += std::clamp(steering - c.steer, -ease, ease);
    Vec3 v = body.velocity();
    const Vec3 up = t.up();
    const Vec3 planar = v - up * glm::dot(v, up);
    const float speed = glm::length(planar);
    float degrees = c.steer * steeringSpeed * SpeedShare(speed, topSpeed) * dt;
    const bool backing = glm::dot(planar, t.forward()) < 0;
    if (backing)
        degrees = -degrees; // backing up turns the other way, as a car does
    if (!grounded) {
        // In the air only the model's air steering turns the car, and its flight with it.
        degrees *= h.airSteer;
        if (degrees != 0) {
            t.SetRotation(AngleAxis(degrees, kUp) * t.rotation());
            body.SetVelocity(AngleAxis(degrees, kUp) * v);
        }
        c.slide = 0;
        c.slideShare = 0;
        c.handbrake = false;
        return;
    }
    // Brake and steer at speed: the rear lets go (the handbrake turn of a wheeled car).
    c.handbrake =
        h.handbrakeGrip > 0 && brake && !backing && std::abs(c.steer) > 0.5f && speed > 0.5f * topSpeed;
    const float limit = gripLimit * (c.handbrake ? h.handbrakeGrip : 1.0f);
    const float maxSlide = h.slideAngle * (c.handbrake ? 3.0f : 1.0f);
    // The slide so far: the angle from the travel to the nose about up.
    auto slideOf = [&](Vec3 travel) {
        const Vec3 nose = backing ? -t.forward() : t.forward();
        if (glm::length(travel) < 1.0f)
            return 0.0f;
        const Vec3 dir = glm::normalize(travel);
        return glm::degrees(Atan2(glm::dot(glm::cross(dir, nose), up), glm::dot(dir, nose)));
    };
    const float before = slideOf(planar);
    // The nose runs ahead of the travel no further than the slide angle: past it the front has no
    // more to give and the car only runs wide.
    const float after = before + degrees;
    if (std::abs(after) > maxSlide && std::abs(after) > std::abs(before))
        degrees = std::copysign(std::max(maxSlide, std::abs(before)), after) - before;
    if (degrees != 0)
        t.SetRotation(AngleAxis(degrees, kUp) * t.rotation());
    // The tyres pull the travel round to the nose with at most the grip limit.
    const Vec3 right = t.right();
    const float side = glm::dot(v, right);
    v -= right * std::copysign(std::min(std::abs(side), limit * dt), side);
    const Vec3 travel = v - up * glm::dot(v, up);
    c.slide = slideOf(travel);
    c.slideShare = maxSlide > 0 ? std::clamp(std::abs(c.slide) / maxSlide, 0.0f, 1.0f) : 0.0f;
    // Sliding tyres scrub off speed: the more of the slide angle used, the more.
    const float len = glm::length(travel);
    if (len > 0 && c.slideShare > 0.3f) {
        const float scrub = h.slideScrub * (c.slideShare - 0.3f) / 0.7f * dt;
        v -= travel * (std::min(len, scrub) / len);
    }
    body.SetVelocity(v);
}

void Drag(PhysicsBody& body, const Transform& t, float coast, float overSpeed, float topSpeed, float gas) {
    const float dt = Time::physicsStep;
    const Vec3 fwd = t.forward();
    Vec3 v = body.velocity();
    const float speed = glm::length(v);
    const bool over = speed > topSpeed;
    const float drag = over ? overSpeed : (gas == 0 ? coast : 0.0f);
    // Over the top speed (a boost spent, a bounce of the springs) the drag takes off the excess and no
    // more: a full step's worth at a hair over it would drop a car at full pedal below its top speed.
    const float most = over ? std::min(drag * dt, speed - topSpeed) : drag * dt;
    const float along = glm::dot(v, fwd);
    if (drag > 0 && along != 0)
        v -= fwd * std::copysign(std::min(std::abs(along), most), along);
    body.SetVelocity(v);
}

void KeepUpright(PhysicsBody& body, const Transform& t, bool grounded, Vec3 groundNormal) {
    const Vec3 w = body.angularVelocity();
    Vec3 yaw = kUp * w.y;
    Vec3 tilt = w - yaw;
    const Vec3 up = t.up();
    const bool lying = up.y < 0.2f;
    const bool onGround = grounded && !lying;
    const Vec3 wanted = onGround ? groundNormal : kUp;
    const Vec3 axis = glm::cross(up, wanted);
    const float s = glm::length(axis);
    const float angle = Atan2(s, glm::dot(up, wanted));
    Vec3 target(0);
    if (s > 1e-4f)
        target = axis / s * (angle * kAirRighting);
    else if (angle > 1.0f) // upside down: any horizontal axis will do
        target = t.forward() * (angle * kAirRighting);
    if (onGround) {
        yaw *= kGroundYawKeep;
        tilt += (target - tilt) * kGroundLean;
        const float rate = glm::length(tilt);
        if (rate > kMaxTiltRate)
            tilt *= kMaxTiltRate / rate;
    } else {
        tilt += (target - tilt) * kAirBlend;
    }
    body.SetAngularVelocity(yaw + tilt);
}

bool FallWatch::LostLookingDown(const Transform& t, bool groundSeen, float groundY, float dt) {
    if (!groundSeen)
        if (const auto hit = Physics::CastRay(t.position(), Vec3{0, -1, 0}, kFallProbe, kGroundBits)) {
            groundSeen = true;
            groundY = hit->point.y;
        }
    return Lost(t, groundSeen, groundY, dt);
}

bool FallWatch::Lost(const Transform& t, bool groundSeen, float groundY, float dt) {
    if (groundSeen) {
        _airTime = 0;
        _lastGroundY = groundY;
        _known = true;
    } else {
        _airTime += dt;
    }
    const bool lost = _airTime > kFallTime;
    const bool deep = _known && t.position().y < _lastGroundY - kFallDepth;
    if (!lost && !deep)
        return false;
    _airTime = 0;
    _known = false;
    return true;
}

} // namespace qv::game::kitdrive
