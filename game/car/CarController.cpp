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
constexpr float kHeadingFollow = 0.92f; // share of each steering turn the velocity follows at once
constexpr float kSideGrip = 45.0f;      // most sideways slide worn away per second, times grip
constexpr float kDownforce = 0.35f;     // extra pull into the road per unit of speed
constexpr float kCoastDrag = 3.0f;      // rolling resistance with the pedal released
constexpr float kOverSpeedDrag = 12.0f; // slows a car pushed past its top speed (boost pads)
constexpr float kOffroadDrag = 18.0f;   // slows a car on the run-off down to its off-road top speed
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

bool CarController::IsOffRoad() const {
    return kitdrive::OnOffRoad(GroundGameObject.get());
}

// --- lifecycle ------------------------------------------------------------------------------------

void CarController::OnCreate() {
    BaseController::OnCreate();
    kitdrive::PrepareSpringCarBody(body());
    Physics::SetGravity(_gravity);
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
    int on = 0;
    Vec3 point(0), normal(0);
    float push = 0, friction = 0;
    SceneObject* ground = nullptr;
    for (size_t i = 0; i < AxlePoints.size(); ++i) {
        const kitdrive::SpringResult s = kitdrive::AxleSprings(
            *b, t, AxlePoints[i] + kUp * kProbeLift, HalfTrack, kProbeLift, kProbeLift + kSpringReach,
            SuspensionTravel, SuspensionStiffness, SuspensionDamping, _weightShare[i]);
        if (!s.hit)
            continue;
        ++on;
        point += s.point;
        normal += s.normal;
        push += s.push;
        friction += s.friction;
        if (!ground) // the front axle's surface when both found one: where the car is going
            ground = s.ground;
    }
    _springsOnGround = on;
    _springPush = push;
    if (on == 0)
        return;
    const float n = static_cast<float>(on);
    _springPoint = point / n;
    _surfaceFriction = friction / n;
    _groundNormal = glm::length(normal) > 0 ? glm::normalize(normal) : kUp;
    if (_groundNormal.y <= 0)
        _groundNormal = kUp;
    _springGround = ground;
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
        static const LayerBits groundBits = Layers::Bits({"Ground"});
        const auto hit = Physics::CastRay(bounds.center, -kUp, _distanceToTheGroundRaycastLength, groundBits);
        _groundSeen = hit.has_value();
        if (hit) {
            DistanceToTheGround = hit->distance;
            GroundGameObject = hit->object;
            _groundY = hit->point.y;
        }
    }
    SetIsGrounded(DistanceToTheGround - bounds.extents.y < CarGroundDistance);
}

// --- physics step ---------------------------------------------------------------------------------

void CarController::OnPhysicsStep() {
    // The springs hold up every copy of the car; only the peer that drives it applies the pedals.
    Suspension();
    UpdateGroundSituation();
    if (PhysicsBody* b = body())
        kitdrive::KeepUpright(*b, transform(), IsGrounded(), _groundNormal);
    if (SyncDriverInputs()) {
        Drive();
        // A car that dropped through the world or flew off it is put back on its last checkpoint.
        if (IsPlaying() && _fall.Lost(transform(), _groundSeen, _groundY, Time::physicsStep))
            Respawn();
    }
    if (IsPlaying() && IsStuck() && Scenes::activeName() != "RaceOnlineTest")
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
    if (CurrentSteeringAmount != 0)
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
    float a = std::max(_minimalGasPedalValue, std::abs(pedal * Acceleration));
    if (pedal < 0)
        a = -a;
    b->SetVelocity(b->velocity() + transform().forward() * (a * Time::physicsStep));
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
    float degrees = CurrentSteeringAmount * Time::physicsStep * SteeringSpeed * NormalizedSpeed();
    if (CurrentGear == 1)
        degrees = -degrees;
    // Tyres on the road carry the car's speed round with its nose instead of letting it slide on.
    if (PhysicsBody* b = body())
        kitdrive::Turn(*b, transform(), degrees, IsGrounded(), kHeadingFollow);
}

bool CarController::IsStuck() {
    if (TimeBeforeStuck <= 0)
        return false;
    const Vec3 pos = transform().position();
    if (glm::length(pos - _lastPosition) >= _maximalDistanceStuck) {
        _lastPosition = pos;
        _stuckTime = 0;
        return false;
    }
    if (_stuckTime == 0)
        _stuckTime = Time::now;
    if (_stuckTime > 0 && (Time::now - _stuckTime) > TimeBeforeStuck) {
        _stuckTime = 0;
        return true;
    }
    return false;
}

// --- feel -----------------------------------------------------------------------------------------

void CarController::ApplyGrip(float gas) {
    PhysicsBody* b = body();
    if (!b || !IsGrounded())
        return;
    // Sideways: the handling grip, and the friction of tyres pressed on the road by the springs.
    const float tyreFriction = (grip + _surfaceFriction) * 0.5f;
    const float sideGrip = kSideGrip * grip + tyreFriction * _springPush;
    // Along the heading: over the top speed, on the run-off above its limit, and a gentle coast with
    // the pedal released.
    const bool offRoad = IsOffRoad() && OffroadFactor > 0;
    const float top = offRoad ? MaximumVelocity / OffroadFactor : MaximumVelocity;
    kitdrive::Grip(*b, transform(), sideGrip, kCoastDrag, offRoad ? kOffroadDrag : kOverSpeedDrag, top, gas);
    // A little downforce keeps the car on the road over crests and through banked bends.
    const float speed = glm::length(b->velocity());
    b->ApplyForce(-transform().up() * (b->mass * kDownforce * speed));
}

} // namespace qv::game
