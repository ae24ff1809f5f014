#pragma once
// The base of every car in a race, human or AI: the driver's two inputs (gas pedal and steering),
// the car's race progress (checkpoint, lap, score, final place), boost and loop zones, respawn at the
// last checkpoint, and giving or taking away control. Drive models derive from it; the race
// controller ranks cars through it; the AI driver and the input router write its inputs.

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

#include <functional>
#include <string_view>
#include <vector>

namespace qv {
class PhysicsBody;
class Collider;
class SceneObject;
} // namespace qv

namespace qv::game {

class RaceSeat;
class RaceCourse;

enum class Zones { SpeedBoost, JumpBoost, LoopZone };

class BaseController : public Component {
public:
    /// Impulse added per physics step inside a boost or jump zone, N·s (kg·m/s): the push a step gives
    /// is BoostForce / mass in units/s, so the car data scales it with each car's mass.
    float BoostForce = 1.0f;
    float RigidBodyDragInLoop = 1.0f; ///< body drag inside a loop zone
    float SteeringSpeed = 100.0f;     ///< degrees per second at full steering and full speed
    bool AutoForward = false;         ///< gas held automatically while playing
    /// Tyre grip of this car, 0..1: scales its drive model's sideways grip limit.
    float grip = 0.9f;
    /// Seconds without progress along the track before the drive model respawns the car; <= 0 never.
    float TimeBeforeStuck = 5;
    Weak<RaceSeat> player;

    int CurrentLap = 0;
    float CurrentSteeringAmount = 0; ///< -1 (left) .. +1 (right)
    float timeLeftPressed = 0;       ///< seconds steer-left has been held
    float timeRightPressed = 0;
    float tempCurrentGasPedalAmount = -1; ///< last pedal sent to the other peers
    float tempCurrentSteeringAmount = -1; ///< last steering sent to the other peers

    /// Online seam: sends a remote call ("SyncCurrentGasPedalAmount", "SyncCurrentSteeringAmount")
    /// with one value to every peer. Unset offline; the online layer binds it.
    std::function<void(std::string_view call, float value)> sendCall;

    // Driver inputs (the input router calls the ones for a held control once per fixed step).
    virtual void MainActionPressed();
    virtual void MainActionDown();
    virtual void MainActionReleased();
    virtual void AltActionPressed();
    virtual void AltActionDown();
    virtual void AltActionReleased();
    virtual void RespawnActionPressed();
    virtual void RespawnActionDown() {}
    virtual void RespawnActionReleased() {}
    virtual void LeftPressed();
    virtual void RightPressed();
    virtual void UpPressed();
    virtual void DownPressed();
    virtual void MobileJoystickPosition(float x);
    virtual void HorizontalPosition(float x);
    virtual void VerticalPosition(float y);
    virtual void LeftReleased();
    virtual void RightReleased();
    virtual void UpReleased();
    virtual void DownReleased();

    /// Puts the car back on its last checkpoint (ignored on a track without checkpoints).
    virtual void Respawn();
    virtual void OnSpeedBoostZone(bool inside);
    virtual void OnJumpBoostZone(bool inside);
    virtual void OnLoopZone(bool inside);
    /// Gives control; a controllerId other than -1 binds the car to that human input slot.
    virtual void EnableControls(int controllerId);
    virtual void DisableControls();

    virtual bool IsPlaying() const { return _isPlaying; }
    virtual void SetIsPlaying(bool v) { _isPlaying = v; }
    virtual bool IsGrounded() const { return _isGrounded; }
    virtual void SetIsGrounded(bool v) { _isGrounded = v; }
    virtual bool IsOnSpeedBoost() const { return _isOnSpeedBoost; }
    virtual void SetIsOnSpeedBoost(bool v) { _isOnSpeedBoost = v; }
    /// Speed of the body, units per second.
    virtual float Speed() const;
    /// Speed past which the drive model adds no more, units per second; 0 for a car without one.
    virtual float TopSpeed() const { return 0; }
    /// Sideways acceleration the car holds on the road before it slides, units/s²; 0 for a car without
    /// a drive model (nothing to judge corners by).
    virtual float GripLimit() const { return 0; }
    /// Deceleration of the car's brakes, units/s²; 0 for a car without a drive model.
    virtual float BrakingDeceleration() const { return 0; }
    /// CurrentLap x checkpoints + the next checkpoint index; 0 without checkpoints.
    virtual int Score() const;
    /// Straight-line distance to the next checkpoint; 0 without checkpoints.
    virtual float DistanceToNextWaypoint() const;
    /// Gives the car its final place the first time its score reaches the race's target.
    virtual bool HasJustFinished(int rank);

    /// Seconds since the car last made progress along the track: 4 m nearer its next checkpoint, or
    /// a checkpoint crossed (without checkpoints: 4 m from where it was). Creeping nose-first into a
    /// barrier or rocking on the spot is no progress. Timed in fixed steps (Time::physicsNow); calling
    /// it again within a step changes nothing.
    float SecondsWithoutProgress();
    /// True once when the car made no progress for more than `limit` seconds (never when `limit` <= 0);
    /// the watch starts again, as it does after every respawn.
    bool IsStuck(float limit);
    /// True when the car has left the course where no driving brings it back in the race: it drove
    /// 25 m past the next checkpoint's line without crossing its trigger (it would have to turn back
    /// for it), or it has been under the road, on the ground below it, for a second. Looked at four
    /// times a second; false on a track without checkpoints.
    bool IsOffTheCourse();

    /// The gas pedal as the drive model reads it (AutoForward holds it while playing).
    float CurrentGasPedalAmount() const;
    void SetCurrentGasPedalAmount(float v) { _currentGasPedalAmount = v; }
    int FinalRank() const { return _finisherPosition; }
    int currentWaypoint() const { return _currentWaypoint; }
    int controllerId() const { return _controllerId; }
    PhysicsBody* body() const;

    void OnCreate() override;
    void OnStart() override;
    void OnSensorEnter(Collider& other) override;
    void OnSensorStay(Collider& other) override;
    void OnSensorExit(Collider& other) override;
    /// The base's part of every physics step: the steering's release ease. Drive models call it first
    /// in their own step.
    void OnPhysicsStep() override;

    void SyncCurrentGasPedalAmount_RPC(float value);
    void SyncCurrentSteeringAmount_RPC(float value);

    /// Raised once after every respawn (the AI driver re-targets its waypoint). Listeners on other
    /// components unsubscribe when they are removed.
    Event<> onRespawn;

protected:
    /// The start of every drive model's physics step. Online, for a car this peer owns, sends the
    /// pedal and the steering to the other peers when they changed since they were last sent.
    /// True when this peer drives the car (offline, or online and its own); false for a car whose
    /// motion comes from its owner.
    bool SyncDriverInputs();

    /// Eases the steering back to 0 after a release, over the next 0.25 s of steps.
    void StartReleaseEase();
    void StepReleaseEase();
    /// Ends the release ease (a steering key is pressed).
    void StopReleaseEases();

    Weak<PhysicsBody> _rigidbody;
    Weak<Collider> _collider;
    Weak<RaceCourse> _raceManager;
    std::vector<Weak<SceneObject>> _checkpoints; ///< the track's checkpoints in race order
    int _currentWaypoint = 0;
    int _lastWaypointCrossed = -1;
    float _defaultDrag = 0;
    int _controllerId = -1;
    int _finisherPosition = 0;
    float _currentGasPedalAmount = 0;
    bool _isPlaying = false;
    bool _isGrounded = false;
    bool _isOnSpeedBoost = false;
    struct ReleaseEase {
        float from = 0;    ///< the steering at the release
        float seconds = 0; ///< of steps since the release
        bool running = false;
    };
    ReleaseEase _releaseEase;

private:
    void RestartProgressWatch();
    // The progress watch: where the car stood along the track when it last made progress, and when.
    bool _progressKnown = false;
    int _progressScore = 0;
    float _progressDistance = 0;
    Vec3 _progressPosition{0};
    double _progressTime = 0;
    float _courseCheckClock = 0; ///< seconds to the next look at the course
    float _belowTheRoad = 0;     ///< seconds seen under the road
};

} // namespace qv::game
