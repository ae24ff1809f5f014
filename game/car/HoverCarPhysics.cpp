#include "game/car/HoverCarPhysics.h"

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"

#include <algorithm>

#include <cmath>

namespace qv::game {

namespace {
constexpr float kProbeLift = 0.5f;    // springs cast from this far above their points (a car sunk into a
                                      // kerb still finds the road)
constexpr float kReachHeights = 2.5f; // a spring reaches this many ride heights below its point
constexpr float kHeadingFollow = 0.9f;
constexpr float kCoastDrag = 2.5f;      // units/s² with the pedal released: a cushion slides on
constexpr float kOverSpeedDrag = 12.0f; // units/s² above top speed: a boosted car is back in about a second
} // namespace

float HoverCarPhysics::NormalizedSpeed() const {
    return kitdrive::SpeedShare(Speed(), MaximumVelocity);
}

bool HoverCarPhysics::IsOffRoad() const {
    return kitdrive::OnOffRoad(_ground.get());
}

void HoverCarPhysics::OnCreate() {
    BaseController::OnCreate();
    kitdrive::PrepareSpringCarBody(body());
}

void HoverCarPhysics::OnPhysicsStep() {
    // The cushion holds every copy of the car up; only the peer that drives it applies the pedals.
    Hover();
    if (SyncDriverInputs())
        Drive();
}

void HoverCarPhysics::Hover() {
    PhysicsBody* b = body();
    if (!b)
        return;
    Transform& t = transform();
    int on = 0;
    float gapSum = 0;
    Vec3 normal(0);
    SceneObject* ground = nullptr;
    const float rest = RideHeight + kProbeLift;
    const float reach = RideHeight * kReachHeights + kProbeLift;
    for (const Vec3& p : HoverPoints) {
        const kitdrive::SpringResult s =
            kitdrive::Spring(*b, t, p + kUp * kProbeLift, rest, reach, HoverStiffness, HoverDamping);
        if (!s.hit)
            continue;
        ++on;
        gapSum += s.gap - kProbeLift;
        normal += s.normal;
        if (!ground)
            ground = s.ground;
    }
    _springsOnGround = on;
    _gap = on > 0 ? gapSum / static_cast<float>(on) : 0;
    SetIsGrounded(on > 0);
    if (on > 0) {
        _groundNormal = glm::normalize(normal);
        _ground = ground;
    }
    const float groundY = t.position().y - _gap;
    kitdrive::KeepUpright(*b, t, IsGrounded(), _groundNormal);
    if (IsPlaying() && _fall.LostLookingDown(t, on > 0, groundY, Time::physicsStep))
        Respawn();
}

void HoverCarPhysics::Drive() {
    PhysicsBody* b = body();
    if (!b)
        return;
    Transform& t = transform();
    const float gas = CurrentGasPedalAmount();
    const bool offRoad = IsOffRoad();
    kitdrive::Pedal(*b, t, gas, offRoad, {MaximumVelocity, Acceleration, BrakeForce, OffroadFactor, 0.35f});
    float degrees = CurrentSteeringAmount * Time::physicsStep * SteeringSpeed * NormalizedSpeed();
    if (glm::dot(b->velocity(), t.forward()) < 0)
        degrees = -degrees; // backing up turns the other way, as a car does
    kitdrive::Turn(*b, t, degrees, IsGrounded(), kHeadingFollow);
    if (IsGrounded()) {
        const float top = offRoad && OffroadFactor > 0 ? MaximumVelocity / OffroadFactor : MaximumVelocity;
        kitdrive::Grip(*b, t, SideGrip, kCoastDrag, kOverSpeedDrag, top, gas);
    }
}

} // namespace qv::game
