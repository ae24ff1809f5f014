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
constexpr float kHeadingFollow = 0.92f;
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

bool SolidCarPhysics::IsOffRoad() const {
    return kitdrive::OnOffRoad(_ground.get());
}

void SolidCarPhysics::OnCreate() {
    BaseController::OnCreate();
    kitdrive::PrepareSpringCarBody(body());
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
    Suspension();
    if (SyncDriverInputs())
        Drive();
}

void SolidCarPhysics::Suspension() {
    PhysicsBody* b = body();
    if (!b)
        return;
    Transform& t = transform();
    int on = 0;
    Vec3 normal(0);
    float groundY = 0;
    SceneObject* ground = nullptr;
    for (size_t i = 0; i < WheelPoints.size(); ++i) {
        kitdrive::SpringResult s = kitdrive::Spring(
            *b, t, WheelPoints[i] + kUp * kProbeLift, WheelRadius + kProbeLift,
            WheelRadius + SuspensionTravel + kProbeLift, SuspensionStiffness, SuspensionDamping);
        s.gap -= kProbeLift;
        _drop[i] =
            s.hit ? std::clamp(s.gap - WheelRadius, -WheelRadius * 0.5f, SuspensionTravel) : SuspensionTravel;
        if (!s.hit)
            continue;
        ++on;
        normal += s.normal;
        groundY += t.TransformPoint(WheelPoints[i]).y - s.gap;
        if (!ground)
            ground = s.ground;
    }
    _wheelsOnGround = on;
    SetIsGrounded(on > 0);
    bool seen = on > 0;
    if (seen) {
        _groundNormal = glm::normalize(normal);
        _ground = ground;
        groundY /= static_cast<float>(on);
    }
    kitdrive::KeepUpright(*b, t, IsGrounded(), _groundNormal);
    if (IsPlaying() && _fall.LostLookingDown(t, seen, groundY, Time::physicsStep))
        Respawn();
}

void SolidCarPhysics::Drive() {
    PhysicsBody* b = body();
    if (!b)
        return;
    Transform& t = transform();
    const float gas = CurrentGasPedalAmount();
    const bool offRoad = IsOffRoad();
    // The tyres push and grip only where they touch: a car in the air drifts on as it flew.
    if (!IsGrounded())
        return;
    kitdrive::Pedal(*b, t, gas, offRoad, {MaximumVelocity, Acceleration, BrakeForce, OffroadFactor, 0.35f});
    float degrees = CurrentSteeringAmount * Time::physicsStep * SteeringSpeed * NormalizedSpeed();
    if (glm::dot(b->velocity(), t.forward()) < 0)
        degrees = -degrees;
    kitdrive::Turn(*b, t, degrees, true, kHeadingFollow);
    const float top = offRoad && OffroadFactor > 0 ? MaximumVelocity / OffroadFactor : MaximumVelocity;
    // Grip grows with the share of tyres on the road.
    const float share = static_cast<float>(_wheelsOnGround) / 4.0f;
    kitdrive::Grip(*b, t, TyreGrip * share, kCoastDrag, kOverSpeedDrag, top, gas);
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
