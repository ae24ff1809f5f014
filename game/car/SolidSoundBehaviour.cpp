/*
 * Plays the engine as one loop whose pitch and position are refreshed each frame, and a crash
 * sound for each hard enough hit. Initialization has to run first, as it finds the sound player
 * and starts the loop. After that OnFrame works through the kept engine source and the collision
 * handler through the kept player, and each returns early while its own is empty.
 */
#include "game/car/SolidSoundBehaviour.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Check.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "game/car/SolidCarPhysics.h"
#include "game/kit/SoundPlayer.h"

#include <algorithm>

namespace qv::game {

AudioSource* SolidSoundBehaviour::engineSource() const {
    return _engineSound.get();
}

void SolidSoundBehaviour::Initialization() {
    // Without an engine clip the sound player is never looked up: such a car is silent, crashes too.
    if (!EngineSound)
        return;
    SoundPlayer* sounds = Scene::FindFirst<SoundPlayer>();
    _soundManager = sounds;
    QV_CHECK(sounds, "Missing SoundManager Object in scene. Please add one.");
    if (AudioSource* source = sounds->PlayLoop(EngineSound, transform().position())) {
        source->SetPitch(EnginePitch);
        _engineSound = source;
        _engineSoundPitch = source->pitch();
        source->SetVolume(EngineVolume);
    }
}

void SolidSoundBehaviour::OnFrame() {
    AudioSource* source = _engineSound.get();
    const SolidCarPhysics* car = solidCar();
    if (!source || !car)
        return;
    const float base = _engineSoundPitch;
    // The base pitch is the floor and EngineMaxPitch the ceiling: with base 1 and SpeedFactor 0.1
    // the pitch stays 1 up to 10 units/s and is 3 at 30.
    source->SetPitch(std::min(EngineMaxPitch, std::max(base, base * car->Speed() * SpeedFactor)));
    source->transform().SetPosition(transform().position());
}

void SolidSoundBehaviour::OnVehicleCollisionEnter(const VehicleCollision& collision) {
    if (!CrashSound)
        return;
    // A negative index means there is no such layer, and then no hit is filtered out.
    const int ground = Layers::IndexOf("Ground");
    if (ground >= 0 && collision.layer == ground)
        return;
    SoundPlayer* sounds = _soundManager.get();
    if (!sounds)
        return;
    if (collision.relativeSpeed >= MinimalCrashSpeed)
        sounds->PlaySound(CrashSound, transform().position(), true);
}

void SolidSoundBehaviour::OnRemoved() {
    SolidCarAddon::OnRemoved();
    if (AudioSource* source = _engineSound.get()) {
        source->Stop();
        Remove(&source->object());
    }
    _engineSound.reset();
}

} // namespace qv::game
