#include "game/car/CarController.h"

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/render/Renderer.h"

#include <algorithm>

#include <cmath>

namespace qv::game {

namespace {

// Arcade feel, the handling layer the header describes. Accelerations are in units/s^2 so that they do
// not depend on the car's mass.
// The reference of the three drive models: grips, then slides progressively; the handbrake turn on
// brake + steer at speed.
constexpr kitdrive::Handling kWheeled{.gripLimit = 20,
                                      .offroadGrip = 0.7f,
                                      .slideAngle = 9,
                                      .slideScrub = 22,
                                      .slideThrust = 0.5f,
                                      .turnIn = 0.1f,
                                      .airSteer = 0.2f,
                                      .weight = 1,
                                      .offroadLoss = 1,
                                      .offroadDrag = 18,
                                      .handbrakeGrip = 0.45f};
constexpr float kDownforce = 0.35f;     // extra pull into the road per unit of speed
constexpr float kCoastDrag = 3.0f;      // rolling resistance with the pedal released
constexpr float kOverSpeedDrag = 12.0f; // slows a car pushed past its top speed (boost pads)
// The springs cast from this far above their points, so a car pressed into the road by a landing still
// finds the road under it...
constexpr float kProbeLift = 1.0f;
// ...and reach this far below them: a car lifting off a crest keeps its ground for a moment, and a
// falling one feels the road coming before it lands.
constexpr float kSpringReach = 0.5f;

constexpr const char* kWheelNames[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};

} // namespace

// --- state ----------------------------------------------------------------------------------------

float CarController::NormalizedSpeed() const {
    return kitdrive::SpeedShare(Speed(), MaximumVelocity);
}

float CarController::GripLimit() const {
    return kWheeled.gripLimit * grip;
}

bool CarController::IsOffRoad() const {
    return kitdrive::OnOffRoad(GroundGameObject.get());
}

// --- lifecycle ------------------------------------------------------------------------------------

void CarController::OnCreate() {
    BaseController::OnCreate();
    kitdrive::PrepareSpringCarBody(body(), *this, kWheeled.weight);
    if (PhysicsBody* b = body()) {
        b->centerOfMass += CenterOfMass;
        // Each axle holds the share of the weight that its distance from the centre of mass gives it,
        // so the car rests level whatever its balance.
        const float front = AxlePoints[0].z, rear = AxlePoints[1].z;
        if (front - rear > 1e-3f) {
            const float share = std::clamp((b->centerOfMass.z - rear) / (front - rear), 0.0f, 1.0f);
            _weightShare = {share, 1 - share};
        }
    }
    for (size_t i = 0; i < _wheels.size(); ++i) {
        SceneObject* w = object().FindChild(kWheelNames[i]);
        if (!w)
            continue;
        _wheelRadius[i] = std::max(0.1f, w->transform().localPosition().y);
        // The wheel object's own turn is the steering (the car's effects set it); the roll is on
        // its child, the tyre.
        Transform* tyre = w->transform().childCount() > 0 ? w->transform().GetChild(0) : nullptr;
        _wheels[i] = tyre ? &tyre->object() : nullptr;
        if (tyre)
            _wheelRest[i] = tyre->localRotation();
    }
}

void CarController::OnFrame() {
    if (const PhysicsBody* b = body())
        _currentVelocity = b->velocity();
}

void CarController::OnLateFrame() {
    // Look only: nobody sees the tyres of a race no window draws.
    if (!Renderer::Instance())
        return;
    const float forward = glm::dot(_currentVelocity, transform().forward());
    const float radius = _wheelRadius[0] > 0 ? _wheelRadius[0] : 0.35f;
    _wheelSpinDegrees =
        std::fmod(_wheelSpinDegrees + glm::degrees(forward / radius) * Time::frameDelta, 360.0f);
    for (size_t i = 0; i < _wheels.size(); ++i)
        if (SceneObject* tyre = _wheels[i].get())
            tyre->transform().SetLocalRotation(AngleAxis(_wheelSpinDegrees, kRight) * _wheelRest[i]);
}

// --- ground ---------------------------------------------------------------------------------------

void CarController::Suspension() {
    PhysicsBody* b = body();
    if (!b)
        return;
    const Transform& t = transform();
    kitdrive::SpringGround found;
    for (size_t i = 0; i < AxlePoints.size(); ++i)
        found.Add(kitdrive::AxleSprings(*b, t, AxlePoints[i] + kUp * kProbeLift, HalfTrack, kProbeLift,
                                        kProbeLift + kSpringReach, SuspensionTravel, SuspensionStiffness,
                                        SuspensionDamping, _weightShare[i]));
    found.Finish();
    _springsOnGround = found.on;
    _springPush = found.push;
    if (found.on == 0)
        return;
    _springPoint = found.point;
    _surfaceFriction = found.friction;
    _groundNormal = found.normal;
    _springGround = found.ground;
}

void CarController::UpdateGroundSituation() {
    const Collider* c = _collider.get();
    if (!c)
        return;
    const Bounds bounds = c->bounds();
    if (_springsOnGround > 0) {
        // Straight down from the collider's centre to the road the springs stand on, taken as flat
        // between them.
        DistanceToTheGround =
            glm::dot(bounds.center - _springPoint, _groundNormal) / std::max(_groundNormal.y, 0.2f);
        GroundGameObject = _springGround;
        _groundSeen = true;
        _groundY = bounds.center.y - DistanceToTheGround;
    } else {
        // Airborne: the long look down, so a car over the road still knows how high it flies, and one
        // with nothing under it is found out by the fall catch.
        const auto hit = Physics::CastRay(bounds.center, -kUp, _distanceToTheGroundRaycastLength,
                                          Layers::Bit(Layers::Ground));
        _groundSeen = hit.has_value();
        if (hit) {
            DistanceToTheGround = hit->distance;
            GroundGameObject = hit->object;
            _groundY = hit->point.y;
        } else {
            // Nothing within reach below: far from any ground, not on the last one seen.
            DistanceToTheGround = _distanceToTheGroundRaycastLength;
        }
    }
    SetIsGrounded(DistanceToTheGround - bounds.extents.y < CarGroundDistance);
}

// --- physics step ---------------------------------------------------------------------------------

void CarController::OnPhysicsStep() {
    BaseController::OnPhysicsStep();
    // The springs hold up every copy of the car; only the peer that drives it applies the pedals.
    Suspension();
    UpdateGroundSituation();
    if (PhysicsBody* b = body())
        kitdrive::KeepUpright(*b, transform(), IsGrounded(), _groundNormal);
    const bool drives = SyncDriverInputs();
    if (drives) {
        Drive();
        // A car that dropped through the world or flew off it is put back on its last checkpoint.
        if (IsPlaying() && _fall.Lost(transform(), _groundSeen, _groundY, Time::physicsStep))
            Respawn();
    }
    // Off the course only the peer that drives the car judges: a copy shows where its owner put it.
    if (IsPlaying() && (IsStuck(TimeBeforeStuck) || (drives && IsOffTheCourse())))
        Respawn();
}

void CarController::Drive() {
    // The limits below (half pedal in reverse, off road, in corners) scale the pedal the driver holds
    // for this step only. Written back into the stored pedal they would compound over the steps of one
    // frame until the driver's next write, so a car would pull less at a low frame rate.
    const float g = CurrentGasPedalAmount();
    _stepPedal = g;
    if (g > 0) {
        CurrentGear = 0;
        Accelerate();
    }
    Steer();
    if (g < 0) {
        if (Speed() > StoppedSpeed() && CurrentGear == 0) {
            Brake();
        } else {
            CurrentGear = 1;
            _stepPedal = g * 0.5f;
            Accelerate();
        }
    }
    ApplyGrip(g);
}

void CarController::Accelerate() {
    PhysicsBody* b = body();
    if (!b)
        return;
    const float v = glm::length(b->velocity());
    if (v > MaximumVelocity)
        return;
    float pedal = _stepPedal;
    if (IsOffRoad()) {
        if (v > MaximumVelocity / OffroadFactor)
            return;
        pedal /= OffroadFactor;
    }
    if (CurrentSteeringAmount != 0 && v > MaximumVelocity * 7 / 10)
        pedal /= OffroadFactor * 8 / 10;
    // Tyres sliding sideways push the car on less.
    float a = std::max(_minimalGasPedalValue, std::abs(pedal * Acceleration)) *
              (1 - (1 - kWheeled.slideThrust) * _cornering.slideShare);
    if (pedal < 0)
        a = -a;
    // Up to the top speed and no further: at full pedal on the flat the car holds it exactly.
    const float add = std::min(std::abs(a) * Time::physicsStep, std::max(0.0f, MaximumVelocity - v));
    b->SetVelocity(b->velocity() + transform().forward() * std::copysign(add, a));
}

void CarController::Brake() {
    PhysicsBody* b = body();
    if (!b || Speed() <= 0 || CurrentGear != 0)
        return;
    // Along the heading this is the plain brake; a car sliding sideways or spun round is slowed too.
    kitdrive::BrakeOnPlane(*b, transform(), BrakeForce);
}

float CarController::StoppedSpeed() const {
    // On a slope gravity alone adds some speed every step, more than the 0.01 a car at rest shows on
    // the flat: a car moving no faster than that counts as stopped, so reverse engages on a hill too.
    const Vec3 g = Physics::gravity();
    const Vec3 up = transform().up();
    const float slopePull = glm::length(g - up * glm::dot(g, up));
    return std::max(_smallValue, slopePull * Time::physicsStep * 1.5f);
}

void CarController::Steer() {
    PhysicsBody* b = body();
    if (!b)
        return;
    // The grip limit: the car's grip on the road, less off it.
    const float limit = GripLimit() * (IsOffRoad() ? kWheeled.offroadGrip : 1.0f);
    kitdrive::Corner(*b, transform(), CurrentSteeringAmount, SteeringSpeed, MaximumVelocity, IsGrounded(),
                     limit, CurrentGasPedalAmount() < 0 && CurrentGear == 0, kWheeled, _cornering);
}

// --- feel -----------------------------------------------------------------------------------------

void CarController::ApplyGrip(float gas) {
    PhysicsBody* b = body();
    if (!b || !IsGrounded())
        return;
    // Along the heading: over the top speed, on the run-off above its limit, and a gentle coast with
    // the pedal released. Sideways grip is the cornering's (Steer).
    const bool offRoad = IsOffRoad() && OffroadFactor > 0;
    const float top = offRoad ? MaximumVelocity / OffroadFactor : MaximumVelocity;
    kitdrive::Drag(*b, transform(), kCoastDrag, offRoad ? kWheeled.offroadDrag : kOverSpeedDrag, top, gas);
    // A little downforce keeps the car on the road over crests and through banked bends.
    const float speed = glm::length(b->velocity());
    b->ApplyForce(-transform().up() * (b->mass * kDownforce * speed));
}

} // namespace qv::game
