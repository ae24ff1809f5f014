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
// Less sideways grip than a wheeled car (the grip limit is SideGrip), a wide drift that carries its
// speed, less lost on rough ground, and some steering in the air.
constexpr kitdrive::Handling kHover{.gripLimit = 14,
                                    .offroadGrip = 0.9f,
                                    .slideAngle = 22,
                                    .slideScrub = 12,
                                    .slideThrust = 0.85f,
                                    .turnIn = 0.06f,
                                    .airSteer = 0.5f,
                                    .weight = 0.6f,
                                    .offroadLoss = 0.6f,
                                    .offroadDrag = 9,
                                    .handbrakeGrip = 0};
constexpr float kCoastDrag = 2.5f;      // units/s² with the pedal released: a cushion slides on
constexpr float kOverSpeedDrag = 12.0f; // units/s² above top speed: a boosted car is back in about a second
} // namespace

float HoverCarPhysics::NormalizedSpeed() const {
    return kitdrive::SpeedShare(Speed(), MaximumVelocity);
}

float HoverCarPhysics::GripLimit() const {
    return SideGrip * grip;
}

bool HoverCarPhysics::IsOffRoad() const {
    return kitdrive::OnOffRoad(_ground.get());
}

void HoverCarPhysics::OnCreate() {
    BaseController::OnCreate();
    kitdrive::PrepareSpringCarBody(body(), *this, kHover.weight);
}

void HoverCarPhysics::OnPhysicsStep() {
    BaseController::OnPhysicsStep();
    // The cushion holds every copy of the car up; only the peer that drives it applies the pedals.
    Hover();
    // Only the peer that drives the car judges it stuck or off the course.
    if (SyncDriverInputs()) {
        Drive();
        if (IsPlaying() && (IsStuck(TimeBeforeStuck) || IsOffTheCourse()))
            Respawn();
    }
}

void HoverCarPhysics::Hover() {
    PhysicsBody* b = body();
    if (!b)
        return;
    Transform& t = transform();
    const float rest = RideHeight + kProbeLift;
    const float reach = RideHeight * kReachHeights + kProbeLift;
    kitdrive::SpringGround found;
    for (const Vec3& p : HoverPoints)
        found.Add(kitdrive::Spring(*b, t, p + kUp * kProbeLift, rest, reach, HoverStiffness, HoverDamping));
    found.Finish();
    _springsOnGround = found.on;
    _gap = found.on > 0 ? found.gap - kProbeLift : 0;
    SetIsGrounded(found.on > 0);
    if (found.on > 0) {
        _groundNormal = found.normal;
        _ground = found.ground;
    }
    const float groundY = t.position().y - _gap;
    kitdrive::KeepUpright(*b, t, IsGrounded(), _groundNormal);
    if (IsPlaying() && _fall.LostLookingDown(t, found.on > 0, groundY, Time::physicsStep))
        Respawn();
}

void HoverCarPhysics::Drive() {
    PhysicsBody* b = body();
    if (!b)
        return;
    Transform& t = transform();
    const float gas = CurrentGasPedalAmount();
    const bool offRoad = IsOffRoad();
    const float divisor = kitdrive::OffroadDivisor(OffroadFactor, kHover);
    kitdrive::Pedal(*b, t, gas, offRoad, {MaximumVelocity, Acceleration, BrakeForce, divisor, 0.35f},
                    1 - (1 - kHover.slideThrust) * _cornering.slideShare);
    const float limit = GripLimit() * (offRoad ? kHover.offroadGrip : 1.0f);
    kitdrive::Corner(*b, t, CurrentSteeringAmount, SteeringSpeed, MaximumVelocity, IsGrounded(), limit,
                     gas < 0, kHover, _cornering);
    if (IsGrounded()) {
        const float top = offRoad ? MaximumVelocity / divisor : MaximumVelocity;
        kitdrive::Drag(*b, t, kCoastDrag, offRoad ? kHover.offroadDrag : kOverSpeedDrag, top, gas);
    }
}

} // namespace qv::game
