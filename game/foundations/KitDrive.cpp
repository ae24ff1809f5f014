#include "game/foundations/KitDrive.h"

#include "engine/core/Layers.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"

#include <algorithm>
#include <cmath>

namespace qv::game::kitdrive {

namespace {
constexpr float kLeastThrust = 20;       // units/s²: a gentle pedal still pulls away
constexpr float kStopped = 0.05f;        // units/s along the heading under which brake turns to reverse
constexpr float kGroundYawKeep = 0.8f;   // share of yaw spin from contacts kept per step on the ground
constexpr float kMaxTiltRate = 1.5f;     // rad/s of roll and pitch allowed on the ground
constexpr float kGroundLean = 0.3f;      // share of the lean towards the road taken per step
constexpr float kAirRighting = 3.0f;     // rad/s per radian of tilt that turns the car upright in the air
constexpr float kAirBlend = 0.15f;       // share of that righting turn taken per step
constexpr float kFallDepth = 25;         // this far below the last road seen: fell off the world
constexpr float kFallProbe = 50;         // metres: the long look for the road while in the air
constexpr float kFallTime = 3;           // seconds with no road below before the car is put back

LayerBits GroundBits() {
    static const LayerBits bits = Layers::Bits({"Ground"});
    return bits;
}
} // namespace

void PrepareSpringCarBody(PhysicsBody* body) {
    Physics::SetGravity(kGravity);
    if (!body)
        return;
    body->neverSleep = true;
    body->continuousCollision = true;
    body->angularDrag = std::max(body->angularDrag, 2.0f);
    body->passesThrough = GroundBits();
}

float SpeedShare(float speed, float topSpeed) {
    if (topSpeed <= 0)
        return 0;
    return std::clamp(std::abs(speed) / topSpeed, 0.0f, 1.0f);
}

bool OnOffRoad(const SceneObject* ground) {
    return ground && ground->CompareTag("OffRoad");
}

SpringResult Spring(PhysicsBody& body, const Transform& t, Vec3 local, float rest, float reach, float stiffness,
                    float damping) {
    SpringResult out;
    const Vec3 up = t.up();
    const Vec3 origin = t.TransformPoint(local);
    const auto hit = Physics::CastRay(origin, -up, reach, GroundBits());
    if (!hit)
        return out;
    out.hit = true;
    out.gap = hit->distance;
    out.normal = hit->normal;
    out.ground = hit->object;
    // Speed of this corner along up: the body's velocity plus its spin at the corner.
    const Vec3 arm = origin - body.worldCenterOfMass();
    const float upSpeed = glm::dot(body.velocity() + glm::cross(body.angularVelocity(), arm), up);
    const float hold = std::max(0.0f, glm::dot(-Physics::gravity(), up)) * 0.25f;
    const float a = hold + stiffness * (rest - hit->distance) - damping * upSpeed;
    if (a > 0)
        body.ApplyForceAtPosition(up * (a * body.mass), origin);
    return out;
}

void Pedal(PhysicsBody& body, const Transform& t, float gas, bool offRoad, const PedalSettings& s) {
    const float dt = Time::physicsStep;
    const Vec3 fwd = t.forward();
    Vec3 v = body.velocity();
    const float along = glm::dot(v, fwd);
    const float factor = offRoad && s.offroadFactor > 0 ? s.offroadFactor : 1.0f;
    const float top = s.maximumVelocity / factor;
    if (gas > 0) {
        if (glm::length(v) <= top)
            v += fwd * (std::max(kLeastThrust, gas * s.acceleration / factor) * dt);
    } else if (gas < 0) {
        if (along > kStopped) {
            // Brakes work against the motion on the car's plane and stop there.
            const Vec3 up = t.up();
            const Vec3 plane = v - up * glm::dot(v, up);
            const float len = glm::length(plane);
            if (len > 0)
                v -= plane * (std::min(len, s.brakeForce * dt) / len);
        } else if (-along < top * s.reverseShare) {
            v -= fwd * (std::max(kLeastThrust, -gas * 0.5f * s.acceleration / factor) * dt);
        }
    }
    body.SetVelocity(v);
}

void Turn(PhysicsBody& body, Transform& t, float degrees, bool grounded, float follow) {
    if (degrees == 0)
        return;
    t.SetRotation(AngleAxis(degrees, kUp) * t.rotation());
    if (grounded)
        body.SetVelocity(AngleAxis(degrees * follow, kUp) * body.velocity());
}

void Grip(PhysicsBody& body, const Transform& t, float cut, float coast, float overSpeed, float topSpeed,
          float gas) {
    const float dt = Time::physicsStep;
    const Vec3 right = t.right(), fwd = t.forward();
    Vec3 v = body.velocity();
    const float side = glm::dot(v, right);
    v -= right * std::copysign(std::min(std::abs(side), cut * dt), side);
    const float speed = glm::length(v);
    const float drag = speed > topSpeed ? overSpeed : (gas == 0 ? coast : 0.0f);
    const float along = glm::dot(v, fwd);
    if (drag > 0 && along != 0)
        v -= fwd * std::copysign(std::min(std::abs(along), drag * dt), along);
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
    const float angle = std::atan2(s, glm::dot(up, wanted));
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
        if (const auto hit = Physics::CastRay(t.position(), Vec3{0, -1, 0}, kFallProbe, GroundBits())) {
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
