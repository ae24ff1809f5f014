#pragma once
// The feedback of a wheeled car, read from its CarController each frame: the body leans into turns,
// the front wheels turn, two smoke emitters behind the rear wheels widen with speed and puff harder
// with the gas pedal, rock sprays fly while the car steers hard, and a looping engine sound follows
// speed and steering. Hitting anything but the ground plays a crash sound. It only reads the
// controller; it never changes the car's motion, so it serves the player's, the bots' and remote
// racers' cars alike. Without a renderer (a headless race) only the sounds follow: what is only
// seen is left as it is.
//
// Sounds go through the scene's SoundPlayer, on "TempAudio" objects; the engine loop's object is
// moved to the car every frame so that the 3D loop travels with it. A missing controller, emitter
// or wheel is one error line naming the car and the field; that effect is skipped, the rest runs.

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <memory>

namespace qv {
class AudioClip;
class AudioSource;
class ParticleEmitter;
class SceneObject;
} // namespace qv

namespace qv::game {

class CarController;
class SoundPlayer;

class CarBehaviour : public Component {
    QV_COMPONENT(CarBehaviour)
public:
    float MaximumWheelSteeringAngle = 30;        ///< degrees of front-wheel yaw at full steering
    float MaximumCarBodyRollAngle = 12;          ///< degrees of body roll at full steering and full speed
    bool EmitRocksOnlyOffRoad = false;           ///< rocks spray only off road
    float StartsEmittingRocksAt = 0.6f;          ///< steering magnitude above which rocks spray
    float SmokesMultiplier = 2;                  ///< smoke puff size at full gas pedal
    Weak<ParticleEmitter> SmokeLeft, SmokeRight; ///< their cone angle as set up is the one at full speed
    Weak<ParticleEmitter> RocksLeft, RocksRight;
    Weak<SceneObject> FrontRightWheel, FrontLeftWheel; ///< turned about their local up
    Weak<SceneObject> CarBody;                         ///< rolled about its local forward
    std::shared_ptr<const AudioClip> EngineSound;      ///< may be empty
    std::shared_ptr<const AudioClip> CrashSound;       ///< may be empty
    int MinimalCrashSpeed = 2;                         ///< units/s of relative speed that crash
    float EnginePitch = 1;                             ///< base pitch given to the new engine loop

    /// The engine loop, while it plays.
    AudioSource* engineSource() const;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnContact(const Contact& contact) override;
    void OnRemoved() override;

protected:
    virtual void ManageSounds();
    virtual void CarBodyRoll();
    virtual void SmokeControl();
    virtual void TurnWheels();
    virtual void EmitRocks();

private:
    void Missing(const char* field) const;

    float _smokeAngle = 0;
    Weak<SoundPlayer> _soundManager;
    Weak<AudioSource> _engineSound;
    float _engineSoundPitch = 1;
    float _steeringBodyRollValue = 0;
    Weak<CarController> _carController;
    bool _controllerMissingTold = false;
};

} // namespace qv::game
