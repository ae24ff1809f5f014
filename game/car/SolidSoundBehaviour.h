#pragma once
// The sounds of a solid car: a looping engine whose pitch rises with speed, and a crash when the car
// hits anything but the ground (told by the car's collision event). An add-on of the solid car
// (SolidCarAddon). The loop plays from a "TempAudio" object that follows the car, and stops when the
// car is removed (a racer who leaves an online race takes its engine with it).

#include "game/car/SolidCarAddon.h"

#include <memory>

namespace qv {
class AudioClip;
class AudioSource;
} // namespace qv

namespace qv::game {

class SoundPlayer;

class SolidSoundBehaviour : public SolidCarAddon {
    QV_COMPONENT(SolidSoundBehaviour)
public:
    std::shared_ptr<const AudioClip> EngineSound; ///< may be empty
    std::shared_ptr<const AudioClip> CrashSound;  ///< may be empty
    float EngineVolume = 0.5f;                    ///< 0..1
    float MinimalCrashSpeed = 2;                  ///< units/s of relative speed that crash
    float EngineMaxPitch = 5.5f;
    float SpeedFactor = 0.1f; ///< pitch gain per unit of speed
    float EnginePitch = 1;    ///< base pitch given to the new engine loop

    /// The engine loop, while it plays.
    AudioSource* engineSource() const;

    void OnFrame() override;
    void OnRemoved() override;

protected:
    void Initialization() override;
    void OnVehicleCollisionEnter(const VehicleCollision& collision) override;

private:
    Weak<SoundPlayer> _soundManager;
    Weak<AudioSource> _engineSound;
    float _engineSoundPitch = 1;
};

} // namespace qv::game
