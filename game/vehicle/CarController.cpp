#include "game/vehicle/CarController.h"

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"
#include "game/race/Player.h"
#include "game/race_state/GameManager.h"

#include <algorithm>

#include <cmath>

namespace qv::game {

namespace {

// Arcade feel, the handling layer the header describes. Accelerations are in units/s^2 so that they do
// not depend on the car's mass.
constexpr float kHeadingFollow = 0.92f;      // share of each steering turn the velocity follows at once
constexpr float kSideGrip = 45.0f;           // most sideways slide worn away per second, times grip
constexpr float kDownforce = 0.35f;          // extra pull into the road per unit of speed
constexpr float kCoastDrag = 3.0f;           // rolling resistance with the pedal released
constexpr float kOverSpeedDrag = 12.0f;      // slows a car pushed past its top speed (boost pads)
constexpr float kOffroadDrag = 18.0f;        // slows a car on the run-off down to its off-road top speed
constexpr float kMaxTiltRate = 1.5f;         // rad/s of roll and pitch allowed on the ground
constexpr float kGroundYawKeep = 0.8f;       // share of yaw spin from contacts kept per step on the ground
constexpr float kGroundLeanFree = 0.12f;     // radians off the surface normal left to the contacts
constexpr float kGroundRightingBlend = 0.3f; // share of the righting turn taken per step on the ground
constexpr float kAirRighting = 3.0f;         // rad/s per radian of tilt that turns the car upright
constexpr float kAirRightingBlend = 0.15f;   // share of the righting turn taken per step in the air
constexpr float kUprightLimit = 0.2f;        // up.y below this on the ground: lying on its side or roof
constexpr float kFallDepth = 25.0f;          // this far below the last ground seen: fell off the world
constexpr float kFallTime = 3.0f;            // seconds with nothing below before the car is put back

constexpr const char* kWheelNames[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};

// Splits `w` into the part about world up (yaw) and the rest (roll and pitch).
void SplitYaw(Vec3 w, Vec3& yaw, Vec3& tilt) {
    yaw = kUp * w.y;
    tilt = w - yaw;
}

} // namespace

// --- state ----------------------------------------------------------------------------------------

float CarController::NormalizedSpeed() const {
    if (MaximumVelocity == 0)
        return 0;
    return std::clamp(std::abs(Speed()) / MaximumVelocity, 0.0f, 1.0f);
}

bool CarController::IsOffRoad() const {
    const SceneObject* g = GroundGameObject.get();
    return g && g->CompareTag("OffRoad");
}

// --- lifecycle ------------------------------------------------------------------------------------

void CarController::OnCreate() {
    BaseController::OnCreate();
    Physics::SetGravity(_gravity);
    if (PhysicsBody* b = body()) {
        b->centerOfMass += CenterOfMass;
        b->neverSleep = true;
        // Swept motion: a hard landing or a barrier at top speed is never tunnelled.
        b->continuousCollision = true;
        b->angularDrag = std::max(b->angularDrag, 2.0f);
    }
    if (Collider* c = _collider.get()) {
        // Full sideways grip, almost none along the heading: the car rolls on and turns with its nose.
        c->material = PhysicsMaterial::CarGrip(grip, 0.01f);
        c->Refresh();
    }
    player = Get<Player>();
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
    UpdateGroundSituation();
}

void CarController::OnLateFrame() {
    // Visual only: the tyres roll with the speed along the heading.
    const float forward = glm::dot(_currentVelocity, transform().forward());
    const float radius = _wheelRadius[0] > 0 ? _wheelRadius[0] : 0.35f;
    _wheelSpinDegrees =
        std::fmod(_wheelSpinDegrees + glm::degrees(forward / radius) * Time::frameDelta, 360.0f);
    for (size_t i = 0; i < _wheels.size(); ++i)
        if (SceneObject* tyre = _wheels[i].get())
            tyre->transform().SetLocalRotation(AngleAxis(_wheelSpinDegrees, kRight) * _wheelRest[i]);
}

// --- ground ---------------------------------------------------------------------------------------

void CarController::UpdateGroundSituation() {
    const Collider* c = _collider.get();
    if (!c)
        return;
    const Bounds bounds = c->bounds();
    static const LayerBits ground = Layers::Bits({"Ground"});
    if (const auto hit = Physics::CastRay(bounds.center, -kUp, _distanceToTheGroundRaycastLength, ground)) {
        DistanceToTheGround = hit->distance;
        GroundGameObject = hit->object;
        _groundSeen = true;
        _lastGroundY = hit->point.y;
        _groundHeightKnown = true;
        _groundNormal = hit->normal.y > 0 ? hit->normal : kUp;
        _airTime = 0;
    } else {
        _groundSeen = false;
        _airTime += Time::frameDelta;
    }
    SetIsGrounded(DistanceToTheGround - bounds.extents.y < CarGroundDistance);
}

// --- physics step ---------------------------------------------------------------------------------

void CarController::OnPhysicsStep() {
    if (SyncDriverInputs())
        Drive();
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
    KeepUpright();
    CatchFall();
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
    // Brakes work against the motion on the road plane and stop there: along the heading this is the
    // plain brake, but it never pushes a stopped car backwards, and a car sliding sideways or spun
    // round is slowed as well instead of being shoved along.
    const Vec3 v = b->velocity();
    const Vec3 up = transform().up();
    const Vec3 plane = v - up * glm::dot(v, up);
    const float len = glm::length(plane);
    if (len <= 0)
        return;
    const float dv = std::min(len, BrakeForce * Time::physicsStep);
    b->SetVelocity(v - plane * (dv / len));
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
    if (degrees == 0)
        return;
    const Quat turn = AngleAxis(degrees, kUp);
    transform().SetRotation(turn * transform().rotation());
    // Tyres on the road carry the car's speed round with its nose instead of letting it slide on.
    if (IsGrounded())
        if (PhysicsBody* b = body())
            b->SetVelocity(AngleAxis(degrees * kHeadingFollow, kUp) * b->velocity());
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
    const float dt = Time::physicsStep;
    const Vec3 up = transform().up();
    const Vec3 right = transform().right();
    const Vec3 fwd = transform().forward();
    Vec3 v = b->velocity();

    // Sideways slide is worn away at a bounded rate: a push or a hard turn slides a little, then bites.
    const float side = glm::dot(v, right);
    const float sideCut = std::min(std::abs(side), kSideGrip * grip * dt);
    v -= right * std::copysign(sideCut, side);

    // Rolling resistance along the heading: over the top speed, on the run-off above its limit, and
    // a gentle coast with the pedal released.
    const float speed = glm::length(v);
    float drag = 0;
    if (IsOffRoad() && OffroadFactor > 0 && speed > MaximumVelocity / OffroadFactor)
        drag = kOffroadDrag;
    else if (speed > MaximumVelocity)
        drag = kOverSpeedDrag;
    else if (gas == 0)
        drag = kCoastDrag;
    const float forward = glm::dot(v, fwd);
    if (drag > 0 && forward != 0) {
        const float cut = std::min(std::abs(forward), drag * dt);
        v -= fwd * std::copysign(cut, forward);
    }
    b->SetVelocity(v);

    // A little downforce keeps the car on the road over crests and through banked bends.
    b->ApplyForce(-up * (b->mass * kDownforce * speed));
}

void CarController::KeepUpright() {
    PhysicsBody* b = body();
    if (!b)
        return;
    Vec3 yaw, tilt;
    SplitYaw(b->angularVelocity(), yaw, tilt);
    const Vec3 up = transform().up();
    const bool lying = up.y < kUprightLimit;
    const bool onGround = IsGrounded() && !lying;
    // The car leans towards the surface under it on the ground (banked bends, slopes) and towards
    // world up in the air or when lying on its side, like a cat.
    const Vec3 wanted = onGround ? _groundNormal : kUp;
    const Vec3 axis = glm::cross(up, wanted);
    const float s = glm::length(axis);
    const float angle = std::atan2(s, glm::dot(up, wanted));
    Vec3 target(0);
    if (s > 1e-4f)
        target = axis / s * (angle * kAirRighting);
    else if (angle > 1.0f) // exactly upside down: any horizontal axis will do
        target = transform().forward() * (angle * kAirRighting);
    if (onGround) {
        // Steering turns the car on the ground; knocks from kerbs and other cars rock it and spin it
        // a little, they never roll it over, set it spinning like a top or leave it riding on two
        // wheels up another car's flank.
        yaw *= kGroundYawKeep;
        if (angle > kGroundLeanFree)
            tilt += (target - tilt) * kGroundRightingBlend;
        const float rate = glm::length(tilt);
        if (rate > kMaxTiltRate)
            tilt *= kMaxTiltRate / rate;
    } else {
        tilt += (target - tilt) * kAirRightingBlend;
    }
    b->SetAngularVelocity(yaw + tilt);
}

void CarController::CatchFall() {
    if (!IsPlaying())
        return;
    // A car that dropped through the world or flew off it is put back on its last checkpoint.
    const bool lost = !_groundSeen && _airTime > kFallTime;
    const bool deep = _groundHeightKnown && transform().position().y < _lastGroundY - kFallDepth;
    if (lost || deep) {
        _airTime = 0;
        Respawn();
        _lastGroundY = transform().position().y;
    }
}

} // namespace qv::game
