/*
 * Turns driver input into pedal and steering state, and sensor contacts into race progress, for
 * the drive models built on it. The input handlers only store values; a drive model reads the
 * pedal back through CurrentGasPedalAmount, which may replace the stored one, while steering is
 * read as stored. Crossing checkpoints moves _currentWaypoint and CurrentLap, and Score, the
 * finish test, the progress watch and Respawn all work from those two. OnCreate must run first to
 * find the body and its normal drag, then OnStart fills the checkpoint list; while that list is
 * empty, score and distance are 0 and Respawn does nothing.
 */
#include "game/kit/BaseController.h"

#include "engine/core/Layers.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"
#include "game/kit/InputRouter.h"
#include "game/kit/RaceCamera.h"
#include "game/kit/RaceContext.h"
#include "game/kit/VehicleAI.h"

#include <algorithm>

namespace qv::game {

// --- driver inputs --------------------------------------------------------------------------------

void BaseController::MainActionPressed() {
    // The pedal is a stored value, not a pulse: it stays at 1 until a release handler or another
    // input overwrites it.
    _currentGasPedalAmount = 1;
}
void BaseController::MainActionDown() {
    _currentGasPedalAmount = 1;
}
void BaseController::UpPressed() {
    _currentGasPedalAmount = 1;
}
void BaseController::AltActionPressed() {
    _currentGasPedalAmount = -1;
}
void BaseController::AltActionDown() {
    _currentGasPedalAmount = -1;
}
void BaseController::DownPressed() {
    _currentGasPedalAmount = -1;
}
void BaseController::MainActionReleased() {
    _currentGasPedalAmount = 0;
}
void BaseController::AltActionReleased() {
    _currentGasPedalAmount = 0;
}
void BaseController::UpReleased() {
    // The input router lets go of both pedals through this handler, the brake included, so it has
    // to clear a negative pedal too.
    _currentGasPedalAmount = 0;
}
void BaseController::DownReleased() {
    _currentGasPedalAmount = 0;
}
void BaseController::RespawnActionPressed() {
    Respawn();
}

void BaseController::LeftPressed() {
    StopReleaseEases();
    // Adds one fixed step per call, so it must be called once per physics step while the key is
    // held. After 0.15 s the steering is at -0.5, after 0.3 s at -1.
    timeLeftPressed += Time::physicsStep;
    CurrentSteeringAmount = Lerp(0.0f, -1.0f, timeLeftPressed / 0.3f);
}

void BaseController::RightPressed() {
    StopReleaseEases();
    timeRightPressed += Time::physicsStep;
    CurrentSteeringAmount = Lerp(0.0f, 1.0f, timeRightPressed / 0.3f);
}

void BaseController::LeftReleased() {
    // Without this reset the next press would start from the old hold time instead of building up
    // from 0.
    timeLeftPressed = 0;
    StartReleaseEase();
}

void BaseController::RightReleased() {
    timeRightPressed = 0;
    StartReleaseEase();
}

void BaseController::StartReleaseEase() {
    // A second release restarts the ease from where the steering is: it still reaches 0 in 0.25 s.
    _releaseEase = {.from = CurrentSteeringAmount, .seconds = 0, .running = true};
}

void BaseController::StopReleaseEases() {
    // A steering key held now owns the steering: an ease left over from releasing the other key would
    // pull it back towards the old side for a quarter of a second (left -> right would steer dead).
    _releaseEase.running = false;
}

void BaseController::OnPhysicsStep() {
    StepReleaseEase();
}

void BaseController::StepReleaseEase() {
    ReleaseEase& e = _releaseEase;
    if (!e.running)
        return;
    e.seconds += Time::physicsStep;
    // Computed from the steering at the release rather than the current value, so step size does
    // not bend the curve. Released at -1, the steering is -0.6 after 0.1 s and 0 from 0.25 s on,
    // where min stops it from crossing to the other side.
    CurrentSteeringAmount = e.from * (1 - std::min(1.0f, 4 * e.seconds));
    if (e.seconds > 0.3f)
        e.running = false;
}

void BaseController::MobileJoystickPosition(float x) {
    CurrentSteeringAmount = x;
}
void BaseController::HorizontalPosition(float x) {
    CurrentSteeringAmount = x;
}
void BaseController::VerticalPosition(float y) {
    _currentGasPedalAmount = y;
}

float BaseController::CurrentGasPedalAmount() const {
    if (!AutoForward)
        return _currentGasPedalAmount;
    // With AutoForward on, an active AI still needs its own pedal, braking included, so the stored
    // value wins for it.
    if (const VehicleAI* ai = Get<VehicleAI>(); ai && ai->Active)
        return _currentGasPedalAmount;
    if (const RaceSession* gm = RaceSession::Current(); gm && gm->IsOnline()) {
        const RaceSeat* p = player.get();
        // Another peer's car must follow the pedal stored for it; holding the gas here would
        // invent an input its owner never gave.
        if (!p || !p->IsMine())
            return _currentGasPedalAmount;
    }
    // For a car driven here by a human the stored pedal is ignored, so the brake has no effect
    // under AutoForward.
    return _isPlaying ? 1.0f : 0.0f;
}

// --- state ----------------------------------------------------------------------------------------

PhysicsBody* BaseController::body() const {
    return _rigidbody.get();
}

float BaseController::Speed() const {
    const PhysicsBody* b = _rigidbody.get();
    return b ? glm::length(b->velocity()) : 0.0f;
}

int BaseController::Score() const {
    if (_checkpoints.empty())
        return 0;
    // Rises by exactly one for each checkpoint taken in order, across the lap change too: with 4
    // checkpoints, lap 0 waypoint 3 scores 3 and lap 1 waypoint 0 scores 4.
    return CurrentLap * static_cast<int>(_checkpoints.size()) + _currentWaypoint;
}

float BaseController::DistanceToNextWaypoint() const {
    if (_checkpoints.empty() || _currentWaypoint < 0 ||
        _currentWaypoint >= static_cast<int>(_checkpoints.size()))
        return 0;
    const SceneObject* cp = _checkpoints[static_cast<size_t>(_currentWaypoint)].get();
    return cp ? glm::length(cp->transform().position() - transform().position()) : 0.0f;
}

bool BaseController::HasJustFinished(int rank) {
    // A position above 0 marks a car as finished, so callers must pass ranks from 1 up; rank 0
    // would leave the car able to finish again.
    if (_finisherPosition > 0)
        return false;
    const RaceCourse* rm = _raceManager.get();
    const int count = static_cast<int>(_checkpoints.size());
    // Three laps of 4 checkpoints give a target of 12, reached on crossing the last checkpoint of
    // the third lap. Without a race course one lap is enough.
    const int target = rm ? rm->LapsToFinish() * count : count;
    // The count test keeps a car with no checkpoints, where 0 >= 0 holds, from finishing at once.
    if (Score() >= target && count > 0) {
        _finisherPosition = rank;
        return true;
    }
    return false;
}

// --- progress ------------------------------------------------------------------------------------

namespace {
constexpr float kProgressMetres = 4; // along the track, to count as getting somewhere
}

void BaseController::RestartProgressWatch() {
    _progressKnown = true;
    _progressScore = Score();
    _progressDistance = DistanceToNextWaypoint();
    _progressPosition = transform().position();
    _progressTime = Time::physicsNow;
}

float BaseController::SecondsWithoutProgress() {
    // The first call only sets the reference point, so time before anyone asked does not count.
    if (!_progressKnown) {
        RestartProgressWatch();
        return 0;
    }
    bool progressed;
    // Distance is measured against the last reference, not the last step. From 50 m, reaching 47 m
    // changes nothing, and reaching 46 m sets a new reference. A higher score counts alone,
    // because the distance then refers to a different checkpoint.
    if (_checkpoints.empty())
        progressed = glm::length(transform().position() - _progressPosition) >= kProgressMetres;
    else
        progressed =
            Score() > _progressScore ||
            (Score() == _progressScore && _progressDistance - DistanceToNextWaypoint() >= kProgressMetres);
    if (progressed)
        RestartProgressWatch();
    return static_cast<float>(Time::physicsNow - _progressTime);
}

bool BaseController::IsStuck(float limit) {
    // A limit of 0 or less returns before the watch is even sampled.
    if (limit <= 0 || SecondsWithoutProgress() <= limit)
        return false;
    // Starting over makes the next true need another full limit without progress, rather than
    // coming on every following step.
    RestartProgressWatch();
    return true;
}

bool BaseController::IsOffTheCourse() {
    constexpr float kLookEvery = 0.25f; // seconds
    constexpr float kPastTheLine = 25;  // metres beyond a checkpoint missed
    constexpr float kUnderFor = 1;      // seconds under the road
    if (_checkpoints.empty() || _currentWaypoint < 0 ||
        _currentWaypoint >= static_cast<int>(_checkpoints.size()))
        return false;
    // The clock runs down by one step per call, so this expects one call per physics step; calling
    // it more often would shorten the interval between looks.
    _courseCheckClock -= Time::physicsStep;
    if (_courseCheckClock > 0)
        return false;
    _courseCheckClock = kLookEvery;
    const Vec3 p = transform().position();
    if (const SceneObject* next = _checkpoints[static_cast<size_t>(_currentWaypoint)].get()) {
        const Transform& cp = next->transform();
        // The dot product is how far the car is beyond the checkpoint along its forward axis. The
        // 75 m radius leaves out cars on a distant stretch of track that merely happen to lie on
        // that side of it.
        if (glm::dot(p - cp.position(), cp.forward()) > kPastTheLine &&
            glm::length(p - cp.position()) < 3 * kPastTheLine)
            return true;
    }
    // Under the road: the road is above the car and what is below it is another surface (the terrain).
    static const LayerBits ground = Layers::Bits({"Ground"});
    // Both rays start half a unit above the car's origin. Finding the same object above and below
    // does not count as under the road, but finding nothing within 5 units below does.
    const auto above = Physics::CastRay(p + kUp * 0.5f, kUp, 40, ground);
    const auto below = Physics::CastRay(p + kUp * 0.5f, -kUp, 5, ground);
    const bool under = above && (!below || below->object != above->object);
    // Each look adds 0.25, so four in a row reach the 1 second needed; a single look that is not
    // under the road starts the count again.
    _belowTheRoad = under ? _belowTheRoad + kLookEvery : 0;
    if (_belowTheRoad < kUnderFor)
        return false;
    _belowTheRoad = 0;
    return true;
}

// --- lifecycle ------------------------------------------------------------------------------------

void BaseController::OnCreate() {
    _collider = Get<Collider>();
    _raceManager = RaceCourse::Current();
    _rigidbody = Get<PhysicsBody>();
    player = Get<RaceSeat>();
    _isOnSpeedBoost = false;
    // Must be read before a loop zone changes the drag, since this is the value OnLoopZone puts
    // back.
    if (const PhysicsBody* b = _rigidbody.get())
        _defaultDrag = b->drag;
}

void BaseController::OnStart() {
    if (RaceCourse* rm = RaceCourse::Current()) {
        // Looked up again because the course may not have been there yet when this car ran
        // OnCreate.
        _raceManager = rm;
        _checkpoints = rm->CourseCheckpoints();
    }
}

// --- checkpoints and zones ------------------------------------------------------------------------

void BaseController::OnSensorEnter(Collider& other) {
    SceneObject& o = other.object();
    if (o.CompareTag("Checkpoint")) {
        int idx = _currentWaypoint;
        const int count = static_cast<int>(_checkpoints.size());
        // Only the expected checkpoint counts: driving back through an old one, or skipping ahead,
        // leaves the progress unchanged.
        if (idx >= 0 && idx < count && _checkpoints[static_cast<size_t>(idx)].get() == &o &&
            _lastWaypointCrossed + 1 == _currentWaypoint) {
            _lastWaypointCrossed = _currentWaypoint;
            ++idx;
        }
        if (idx == count) {
            // After the last of 4 checkpoints the index is 4: it wraps to 0, the lap goes up, and
            // -1 makes checkpoint 0 pass the "last + 1" test again.
            idx = 0;
            ++CurrentLap;
            _lastWaypointCrossed = -1;
        }
        _currentWaypoint = idx;
    }
}

void BaseController::OnSensorStay(Collider& other) {
    const SceneObject& o = other.object();
    if (o.CompareTag("SpeedBoost"))
        OnSpeedBoostZone(true);
    else if (o.CompareTag("JumpBoost"))
        OnJumpBoostZone(true);
    else if (o.CompareTag("LoopZone"))
        OnLoopZone(true);
}

void BaseController::OnSensorExit(Collider& other) {
    const SceneObject& o = other.object();
    if (o.CompareTag("SpeedBoost"))
        OnSpeedBoostZone(false);
    else if (o.CompareTag("JumpBoost"))
        OnJumpBoostZone(false);
    else if (o.CompareTag("LoopZone"))
        OnLoopZone(false);
}

void BaseController::OnSpeedBoostZone(bool inside) {
    if (inside) {
        // Reached from OnSensorStay, so the push adds up for as long as the car stays in the zone.
        if (PhysicsBody* b = _rigidbody.get())
            b->ApplyImpulse(transform().forward() * BoostForce);
    }
    SetIsOnSpeedBoost(inside);
}

void BaseController::OnJumpBoostZone(bool inside) {
    if (inside) {
        if (PhysicsBody* b = _rigidbody.get())
            b->ApplyImpulse(transform().up() * BoostForce);
    }
    // Jump zones share the speed boost flag, so IsOnSpeedBoost does not tell the two apart.
    SetIsOnSpeedBoost(inside);
}

void BaseController::OnLoopZone(bool inside) {
    if (PhysicsBody* b = _rigidbody.get())
        b->drag = inside ? RigidBodyDragInLoop : _defaultDrag;
}

// --- respawn and control --------------------------------------------------------------------------

void BaseController::Respawn() {
    if (_checkpoints.empty())
        return;
    const int count = static_cast<int>(_checkpoints.size());
    // The last checkpoint crossed is the one before the next: waypoint 3 goes back to checkpoint
    // 2, and waypoint 0 to the final one, which also applies before any has been crossed. Lap and
    // waypoint stay as they are, so a respawn does not change the score.
    const int index = _currentWaypoint == 0 ? count - 1 : _currentWaypoint - 1;
    const SceneObject* target = _checkpoints[static_cast<size_t>(std::clamp(index, 0, count - 1))].get();
    if (!target)
        return;
    const Vec3 pos = target->transform().position();
    const Quat rot = target->transform().rotation();
    if (PhysicsBody* b = _rigidbody.get()) {
        // Cleared so that the car does not carry its old motion and spin away from the checkpoint.
        b->SetVelocity(Vec3(0));
        b->SetAngularVelocity(Vec3(0));
    }
    const RaceSession* gm = RaceSession::Current();
    const bool online = gm && gm->IsOnline();
    if (online) {
        // Online the owner's peer sends the move to everyone, itself included.
        if (RaceSeat* p = player.get())
            p->SendRespawnMove(pos, rot);
        return;
    }
    transform().SetPositionAndRotation(pos, rot);
    // Has to follow the move, as it records the distance from the new position; with the old
    // reference the car would first have to win back the ground lost.
    RestartProgressWatch();
    onRespawn.Raise();
    const VehicleAI* ai = Get<VehicleAI>();
    // Only a car without an active AI takes the main camera along, which includes one whose
    // inactive AI merely supplies decisions to an autopilot.
    if (ai && ai->Active)
        return;
    if (gm)
        if (RaceCamera* cam = gm->MainCamera())
            cam->transform().SetPosition(pos);
}

bool BaseController::SyncDriverInputs() {
    const RaceSession* gm = RaceSession::Current();
    if (!gm || !gm->IsOnline())
        return true;
    const RaceSeat* p = player.get();
    if (!p || !p->IsMine())
        return false;
    // Sends the pedal as the drive model sees it, so a car held at full gas by AutoForward sends 1
    // once and then nothing until it changes.
    const float gas = CurrentGasPedalAmount();
    if (tempCurrentGasPedalAmount != gas) {
        SyncCurrentGasPedalAmount_RPC(gas);
        tempCurrentGasPedalAmount = gas;
    }
    if (tempCurrentSteeringAmount != CurrentSteeringAmount) {
        SyncCurrentSteeringAmount_RPC(CurrentSteeringAmount);
        tempCurrentSteeringAmount = CurrentSteeringAmount;
    }
    return true;
}

void BaseController::SyncCurrentGasPedalAmount_RPC(float value) {
    if (sendCall)
        sendCall("SyncCurrentGasPedalAmount", value);
}

void BaseController::SyncCurrentSteeringAmount_RPC(float value) {
    if (sendCall)
        sendCall("SyncCurrentSteeringAmount", value);
}

void BaseController::EnableControls(int controllerId) {
    _isPlaying = true;
    // Input left from before must not move the car as control is handed over.
    CurrentSteeringAmount = 0;
    _currentGasPedalAmount = 0;
    _controllerId = controllerId;
    // Cars with id -1 take no router slot; their inputs have to be written by other code.
    if (controllerId != -1)
        if (InputRouter* router = InputRouter::Instance.get())
            router->SetPlayer(controllerId, this);
}

void BaseController::DisableControls() {
    _isPlaying = false;
    CurrentSteeringAmount = 0;
    // Once its slot is gone the router sends this car no release, so the pedal and steering must
    // be zeroed here.
    _currentGasPedalAmount = 0;
    if (_controllerId != -1)
        if (InputRouter* router = InputRouter::Instance.get())
            router->DisablePlayer(_controllerId);
}

} // namespace qv::game
