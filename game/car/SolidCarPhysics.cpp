#include "game/car/SolidCarPhysics.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Contact.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/render/Renderer.h"

#include <algorithm>

#include <cmath>

namespace qv::game {

namespace {
// Heavy and planted: the most grip (the grip limit is TyreGrip), a short slide, the slowest turn-in,
// hardly any steering in the air, and knocks that barely move it.
constexpr kitdrive::Handling kSolid{.gripLimit = 27,
                                    .offroadGrip = 0.55f,
                                    .slideAngle = 5,
                                    .slideScrub = 28,
                                    .slideThrust = 0.4f,
                                    .turnIn = 0.2f,
                                    .airSteer = 0.05f,
                                    .weight = 1.6f,
                                    .offroadLoss = 1.5f,
                                    .offroadDrag = 24,
                                    .handbrakeGrip = 0};
constexpr float kCoastDrag = 3.0f;      // units/s² rolling resistance with the pedal released
constexpr float kOverSpeedDrag = 12.0f; // units/s² above top speed: a boosted car is back in about a second
constexpr float kProbeLift = 0.5f;      // springs cast from this far above the wheels: a wheel pressed
                                        // into a kerb or a landing still finds the road under it
constexpr const char* kWheelNames[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
} // namespace

float SolidCarPhysics::HorizontalAngle() const {
    return glm::dot(transform().up(), kUp);
}

float SolidCarPhysics::NormalizedSpeed() const {
    return kitdrive::SpeedShare(Speed(), MaximumVelocity);
}

float SolidCarPhysics::GripLimit() const {
    return TyreGrip * grip;
}

bool SolidCarPhysics::IsOffRoad() const {
    return kitdrive::OnOffRoad(_ground.get());
}

void SolidCarPhysics::OnCreate() {
    BaseController::OnCreate();
    kitdrive::PrepareSpringCarBody(body(), *this, kSolid.weight);
    for (size_t i = 0; i < _wheels.size(); ++i)
        if (SceneObject* w = object().FindChild(kWheelNames[i])) {
            _wheels[i] = w;
            _wheelRest[i] = w->transform().localRotation();
        }
}

void SolidCarPhysics::OnContact(const Contact& contact) {
    onCollision.Raise({contact.object, contact.layer, contact.relativeVelocity, contact.relativeSpeed});
}

void SolidCarPhysics::OnPhysicsStep() {
    BaseController::OnPhysicsStep();
    Suspension();
    // Only the peer that drives the car judges it stuck or off the course.
    if (SyncDriverInputs()) {
        Drive();
        if (IsPlaying() && (IsStuck(TimeBeforeStuck) || IsOffTheCourse()))
            Respawn();
    }
}

void SolidCarPhysics::Suspension() {
    PhysicsBody* b = body();
    if (!b)
        return;
    Transform& t = transform();
    kitdrive::SpringGround found;
    for (size_t i = 0; i < WheelPoints.size(); ++i) {
        const kitdrive::SpringResult s = kitdrive::Spring(
            *b, t, WheelPoints[i] + kUp * kProbeLift, WheelRadius + kProbeLift,
            WheelRadius + SuspensionTravel + kProbeLift, SuspensionStiffness, SuspensionDamping);
        _drop[i] = s.hit ? std::clamp(s.gap - kProbeLift - WheelRadius, -WheelRadius * 0.5f, SuspensionTravel)
                         : SuspensionTravel;
        found.Add(s);
    }
    found.Finish();
    _wheelsOnGround = found.on;
    SetIsGrounded(found.on > 0);
    if (found.on > 0) {
        _groundNormal = found.normal;
        _ground = found.ground;
    }
    kitdrive::KeepUpright(*b, t, IsGrounded(), _groundNormal);
    if (IsPlaying() && _fall.LostLookingDown(t, found.on > 0, found.point.y, Time::physicsStep))
        Respawn();
}

void SolidCarPhysics::Drive() {
    PhysicsBody* b = body();
    if (!b)
        return;
    Transform& t = transform();
    const float gas = CurrentGasPedalAmount();
    const bool offRoad = IsOffRoad();
    // The tyres push and grip where they touch; in the air the car flies on, all but unsteerable.
    const float divisor = kitdrive::OffroadDivisor(OffroadFactor, kSolid);
    if (IsGrounded())
        kitdrive::Pedal(*b, t, gas, offRoad, {MaximumVelocity, Acceleration, BrakeForce, divisor, 0.35f},
                        1 - (1 - kSolid.slideThrust) * _cornering.slideShare);
    // Grip grows with the share of tyres on the road.
    const float share = static_cast<float>(_wheelsOnGround) / 4.0f;
    const float limit = GripLimit() * share * (offRoad ? kSolid.offroadGrip : 1.0f);
    kitdrive::Corner(*b, t, CurrentSteeringAmount, SteeringSpeed, MaximumVelocity, IsGrounded(), limit,
                     gas < 0, kSolid, _cornering);
    if (IsGrounded()) {
        const float top = offRoad ? MaximumVelocity / divisor : MaximumVelocity;
        kitdrive::Drag(*b, t, kCoastDrag, offRoad ? kSolid.offroadDrag : kOverSpeedDrag, top, gas);
    }
}

void SolidCarPhysics::OnLateFrame() {
    // Look only: wheels hang with the suspension, the front ones steer, all roll with the speed. A
    // run without a renderer (a headless race) leaves them be.
    if (!Renderer::Instance())
        return;
    const PhysicsBody* b = body();
    const float forward = b ? glm::dot(b->velocity(), transform().forward()) : 0.0f;
    _spinDegrees = std::fmod(
        _spinDegrees + glm::degrees(forward / std::max(0.1f, WheelRadius)) * Time::frameDelta, 360.0f);
    const float steer = CurrentSteeringAmount * MaximumWheelSteeringAngle;
    for (size_t i = 0; i < _wheels.size(); ++i) {
        SceneObject* w = _wheels[i].get();
        if (!w)
            continue;
        Transform& wt = w->transform();
        wt.SetLocalPosition(WheelPoints[i] - kUp * _drop[i]);
        const Quat yaw = i < 2 ? AngleAxis(steer, kUp) : Quat(1, 0, 0, 0);
        wt.SetLocalRotation(yaw * AngleAxis(_spinDegrees, kRight) * _wheelRest[i]);
    }
}

} // namespace qv::game
