/*
 * Drives a wheeled car's sounds, body lean, wheel yaw and sprays from its controller. OnStart
 * records the smoke angle and engine pitch that later frames scale, and starts the engine loop
 * silent. Each frame finds the controller if needed, updates the sound, and goes on to the visible
 * effects only when there is a renderer. Crash sounds come separately, from contacts, and need no
 * controller. The engine loop lives on its own object, so OnRemoved has to take it away.
 */
#include "game/car/CarBehaviour.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/CopiedReference.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Contact.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/Renderer.h"
#include "game/car/CarController.h"
#include "game/kit/SoundPlayer.h"

#include <cmath>

namespace qv::game {

void CarBehaviour::Missing(const char* field) const {
    Log::Error("{}: CarBehaviour has no {}; that effect is skipped", object().name, field);
}

// Null until OnStart has started a loop, and again after OnRemoved.
AudioSource* CarBehaviour::engineSource() const {
    return _engineSound.get();
}

void CarBehaviour::OnCreate() {
    // Spawned from a template: the parts named here are the copy's own.
    RebindToCopy(SmokeLeft, object());
    RebindToCopy(SmokeRight, object());
    RebindToCopy(RocksLeft, object());
    RebindToCopy(RocksRight, object());
    RebindToCopy(FrontRightWheel, object());
    RebindToCopy(FrontLeftWheel, object());
    RebindToCopy(CarBody, object());
}

void CarBehaviour::OnStart() {
    _soundManager = Scene::FindFirst<SoundPlayer>();
    // Must be read before SmokeControl first runs, since that overwrites coneAngle. The left
    // emitter's angle serves both sides.
    if (ParticleEmitter* left = SmokeLeft.get())
        _smokeAngle = left->coneAngle;
    const std::pair<const Weak<ParticleEmitter>*, const char*> emitters[] = {{&SmokeLeft, "SmokeLeft"},
                                                                             {&SmokeRight, "SmokeRight"},
                                                                             {&RocksLeft, "RocksLeft"},
                                                                             {&RocksRight, "RocksRight"}};
    for (const auto& [e, field] : emitters) {
        if (!e->get()) {
            Missing(field);
            continue;
        }
        // Smoke starts on and is afterwards only reshaped by SmokeControl; rocks start off until
        // EmitRocks switches them. The test compares the addresses of the fields, not the emitters
        // they refer to.
        e->get()->emitting = e == &SmokeLeft || e == &SmokeRight;
    }
    if (!FrontLeftWheel)
        Missing("FrontLeftWheel");
    if (!FrontRightWheel)
        Missing("FrontRightWheel");
    if (!CarBody)
        Missing("CarBody");
    SoundPlayer* sounds = _soundManager.get();
    if (EngineSound && sounds)
        if (AudioSource* source = sounds->PlayLoop(EngineSound, transform().position())) {
            source->SetPitch(EnginePitch);
            _engineSound = source;
            // Read back from the source, so ManageSounds scales the pitch it really holds. That
            // method sets a new pitch every frame, so the base has to be kept apart.
            _engineSoundPitch = source->pitch();
            source->SetVolume(0); // the first frame sets the real volume
        }
}

void CarBehaviour::OnFrame() {
    // The lookup is repeated every frame until it succeeds, so a controller added late is still
    // picked up; the flag keeps the error to one line.
    if (!_carController) {
        _carController = Get<CarController>();
        if (!_carController) {
            if (!_controllerMissingTold)
                Missing("CarController on its object");
            _controllerMissingTold = true;
            return;
        }
    }
    ManageSounds();
    // The body's lean, the wheels' steering and the sprays are only ever seen: a run without a
    // renderer (a headless race) leaves them as they are.
    if (!Renderer::Instance())
        return;
    CarBodyRoll();
    TurnWheels();
    // Off the ground the smoke keeps its last cone and size.
    if (_carController->IsGrounded()) {
        SmokeControl();
        EmitRocks();
    }
}

void CarBehaviour::CarBodyRoll() {
    const CarController& car = *_carController;
    // Smooths the steering, not the angle: at 60 frames per second each frame closes about 1/60 of
    // the gap. Speed then scales the result at once, so a standing car is level. Settled steering
    // of 0.5 at 0.8 of top speed gives 12 * 0.5 * 0.8 = 4.8 degrees.
    _steeringBodyRollValue = Lerp(_steeringBodyRollValue, car.CurrentSteeringAmount, Time::frameDelta);
    const float angle = MaximumCarBodyRollAngle * _steeringBodyRollValue * std::abs(car.NormalizedSpeed());
    if (SceneObject* body = CarBody.get())
        body->transform().SetLocalEulerAngles(Vec3(0, 0, angle));
}

// Follows the steering without smoothing: 0.5 gives 15 degrees by default. The other two angles
// are set to 0, which leaves the tyre's rolling alone because CarController puts that on the
// wheel's child.
void CarBehaviour::TurnWheels() {
    const float yaw = _carController->CurrentSteeringAmount * MaximumWheelSteeringAngle;
    for (const Weak<SceneObject>* w : {&FrontLeftWheel, &FrontRightWheel})
        if (SceneObject* wheel = w->get())
            wheel->transform().SetLocalEulerAngles(Vec3(0, yaw, 0));
}

void CarBehaviour::ManageSounds() {
    AudioSource* source = _engineSound.get();
    if (!source)
        return;
    const CarController& car = *_carController;
    const float speed = std::abs(car.NormalizedSpeed());
    const float steer = std::abs(car.CurrentSteeringAmount * 0.5f);
    // Below 0 at hard steering and low speed: the source clamps it, which silences the engine.
    source->SetVolume(speed - steer);
    const float p = Lerp(0.8f, 1.1f, speed);
    // With a base pitch of 1, a standing car with straight wheels gets 0.8 + 0.08 = 0.88, and full
    // speed gives 1.1 + 0.11 = 1.21. Full steering adds another 0.5.
    source->SetPitch(p * _engineSoundPitch + (p * 0.1f + steer));
    // The loop plays from its own object: it goes where the car goes.
    source->transform().SetPosition(transform().position());
}

void CarBehaviour::SmokeControl() {
    const float speed = std::abs(_carController->NormalizedSpeed());
    const float gas = std::abs(_carController->CurrentGasPedalAmount());
    for (const Weak<ParticleEmitter>* e : {&SmokeLeft, &SmokeRight})
        if (ParticleEmitter* smoke = e->get()) {
            // Magnitudes are used, so reversing smokes like driving forwards. A standing car with
            // the pedal down has a cone of 0 but full-size puffs.
            smoke->coneAngle = speed * _smokeAngle;
            smoke->startSizeMultiplier = gas * SmokesMultiplier;
        }
}

void CarBehaviour::EmitRocks() {
    const CarController& car = *_carController;
    // The steering test is strict: at exactly StartsEmittingRocksAt no rocks fly.
    const bool on = car.IsGrounded() && (!EmitRocksOnlyOffRoad || car.IsOffRoad()) &&
                    std::abs(car.CurrentSteeringAmount) > StartsEmittingRocksAt;
    for (const Weak<ParticleEmitter>* e : {&RocksLeft, &RocksRight})
        if (ParticleEmitter* rocks = e->get())
            rocks->emitting = on;
}

void CarBehaviour::OnContact(const Contact& contact) {
    if (!CrashSound)
        return;
    // Without a "Ground" layer nothing is excluded.
    const int ground = Layers::IndexOf("Ground");
    if (ground >= 0 && contact.layer == ground)
        return;
    SoundPlayer* sounds = _soundManager.get();
    if (!sounds)
        return;
    // The whole relative velocity counts, not just the part into the surface, so a fast scrape
    // also passes. The volume is the same however hard the hit.
    if (glm::length(contact.relativeVelocity) >= static_cast<float>(MinimalCrashSpeed))
        if (AudioSource* crash = sounds->PlaySound(CrashSound, transform().position(), true))
            crash->SetVolume(0.5f);
}

void CarBehaviour::OnRemoved() {
    // The loop's object may be gone already (the scene ending removed it first): then there is
    // nothing to stop.
    if (AudioSource* source = _engineSound.get()) {
        // The loop's object is separate from the car, so it is removed explicitly here.
        source->Stop();
        Remove(&source->object());
    }
    _engineSound.reset();
}

} // namespace qv::game
