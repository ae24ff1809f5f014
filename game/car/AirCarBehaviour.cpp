/*
 * Turns the speed, steering and boost state of a hover car into what the player sees. OnStart
 * looks up the controller, reports absent parts and makes SpeedFactor usable as a divisor; each
 * physics step then runs the roll, wind and reactor updates. None of them needs another's result,
 * and each tests its own scene references, so an absent part costs just its own effect.
 */
#include "game/car/AirCarBehaviour.h"

#include "engine/core/CopiedReference.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "game/car/HoverCarPhysics.h"

namespace qv::game {

void AirCarBehaviour::Missing(const char* field) const {
    Log::Error("{}: AirCarBehaviour has no {}; that effect is skipped", object().name, field);
}

void AirCarBehaviour::OnCreate() {
    // Spawned from a template: the parts named here are the copy's own.
    RebindToCopy(Mesh, object());
    RebindToCopy(WindLeft, object());
    RebindToCopy(WindRight, object());
    RebindToCopy(ReactorLeft, object());
    RebindToCopy(ReactorRight, object());
    RebindToCopy(Reactor2Left, object());
    RebindToCopy(Reactor2Right, object());
    RebindToCopy(RearParticlesLeft, object());
    RebindToCopy(RearParticlesRight, object());
    RebindToCopy(Tail, object());
}

void AirCarBehaviour::OnStart() {
    // Looked up only here: if the object has no controller at this point, OnPhysicsStep keeps
    // returning early.
    _controller = Get<HoverCarPhysics>();
    if (!_controller)
        Missing("HoverCarPhysics on its object");
    if (!Mesh)
        Missing("Mesh");
    const std::pair<bool, const char*> parts[] = {{WindLeft.exists(), "WindLeft"},
                                                  {WindRight.exists(), "WindRight"},
                                                  {ReactorLeft.exists(), "ReactorLeft"},
                                                  {ReactorRight.exists(), "ReactorRight"},
                                                  {Reactor2Left.exists(), "Reactor2Left"},
                                                  {Reactor2Right.exists(), "Reactor2Right"},
                                                  {RearParticlesLeft.exists(), "RearParticlesLeft"},
                                                  {RearParticlesRight.exists(), "RearParticlesRight"},
                                                  {Tail.exists(), "Tail"}};
    for (const auto& [present, field] : parts)
        if (!present)
            Missing(field);
    // SpeedRatio divides by this value, so zero or a negative number is replaced.
    if (SpeedFactor <= 0) {
        Log::Warning("{}: AirCarBehaviour SpeedFactor is {}, it must be positive: using 10", object().name,
                     SpeedFactor);
        SpeedFactor = 10;
    }
}

// Callers must have checked _controller first, as OnPhysicsStep does. The ratio is not capped
// here: 15 units/s with a SpeedFactor of 10 gives 1.5.
float AirCarBehaviour::SpeedRatio() const {
    return _controller->Speed() / SpeedFactor;
}

void AirCarBehaviour::OnPhysicsStep() {
    // Every part of it is only ever seen: a run without a renderer (a headless race) leaves them be.
    if (!_controller || !Renderer::Instance())
        return;
    VehicleRoll();
    WindUpdate();
    ReactorUpdate();
}

void AirCarBehaviour::VehicleRoll() {
    SceneObject* mesh = Mesh.get();
    if (!mesh)
        return;
    const float m = MaximumBodyRollAngle;
    // The roll is worked out shifted up by m, so -m..m becomes 0..2m. With m = 30, steering 0
    // gives 30 (level once the shift is taken off), 1 gives 0 (a roll of -30) and -1 gives 60 (a
    // roll of +30).
    const float target = Lerp(2 * m, 0, _controller->CurrentSteeringAmount * 0.5f + 0.5f);
    Transform& t = mesh->transform();
    const Vec3 euler = t.localEulerAngles();
    float z = euler.z;
    if (z > 180)
        z -= 360; // signed: 350 reads as -10
    // Closes a share of the remaining gap each step, so the body eases towards the target. The
    // last roll is read back from the mesh, not stored here.
    const float next = Lerp(m + z, target, Time::physicsStep * BodyRollSpeed);
    t.SetLocalEulerAngles(Vec3(euler.x, euler.y, next - m));
}

void AirCarBehaviour::WindUpdate() {
    const float speed = _controller->Speed();
    float rate = 0;
    // The rate jumps at the threshold: with the defaults, 4.9 units/s gives 0 and 5 gives half of
    // 200, which is 100.
    if (speed >= ParticlesActivationMinimumSpeed)
        rate = Lerp(0, WindEmissionsFullRate, SpeedRatio());
    for (const Weak<ParticleEmitter>* e : {&WindLeft, &WindRight})
        if (ParticleEmitter* wind = e->get())
            wind->rateOverTime = rate;
}

void AirCarBehaviour::ReactorUpdate() {
    const float ratio = SpeedRatio();
    const float s = Lerp(0, ReactorFullScale, ratio);
    for (const Weak<SpriteRenderer>* r : {&ReactorLeft, &Reactor2Left, &ReactorRight, &Reactor2Right})
        if (SpriteRenderer* sprite = r->get())
            sprite->transform().SetLocalScale(Vec3(s));
    ParticleEmitter* tail = Tail.get();
    const bool on = _controller->Speed() > ParticlesActivationMinimumSpeed;
    for (const Weak<ParticleEmitter>* e : {&RearParticlesLeft, &RearParticlesRight})
        if (ParticleEmitter* rear = e->get())
            rear->emitting = on;
    if (tail) {
        // The ratio counts from standstill, not from the threshold: with the defaults, 7.5 units/s
        // gives 0.01 + 0.29 * 0.75, about 0.23.
        tail->startSize = on ? Lerp(TailMinSize, TailMaxSize, ratio) : 0.0f;
        tail->startColor = _controller->IsOnSpeedBoost() ? TailBoostColor : TailNormalColor;
    }
}

} // namespace qv::game
