#include "game/content/car/CarEffects.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/ClipGenerator.h"
#include "engine/core/Scene.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/SpriteRenderer.h"
#include "game/car/AirCarBehaviour.h"
#include "game/car/CarBehaviour.h"
#include "game/car/SolidSoundBehaviour.h"
#include "game/car/TyreMarks.h"
#include "game/content/car/CarBody.h"
#include "game/content/car/CarData.h"

#include <memory>

namespace qv::game {

namespace {

struct Clips {
    std::shared_ptr<const AudioClip> engine = ClipGenerator::EngineLoop();
    std::shared_ptr<const AudioClip> crash = ClipGenerator::Crash();
};
const Clips& Sounds() {
    static const Clips clips;
    return clips;
}

// A child emitter at `at` (car frame) pointing along `dir`.
ParticleEmitter* Emitter(SceneObject& car, const char* name, Vec3 at, Vec3 dir) {
    SceneObject* o = Scene::Create(name, &car.transform());
    o->layer = car.layer;
    o->transform().SetLocalPosition(at);
    o->transform().SetLocalRotation(LookRotation(glm::normalize(dir), kUp));
    return o->Add<ParticleEmitter>();
}

void Wheeled(SceneObject& car, const CarData& data, const CarBody& body) {
    const float hl = data.body.length * 0.5f;
    const float r = data.body.wheelRadius;
    auto* fx = car.Add<CarBehaviour>();
    fx->EngineSound = Sounds().engine;
    fx->CrashSound = Sounds().crash;
    fx->EnginePitch = data.enginePitch;
    fx->CarBody = car.FindChild("Body");
    fx->FrontLeftWheel = car.FindChild("WheelFL");
    fx->FrontRightWheel = car.FindChild("WheelFR");
    for (int side = 0; side < 2; ++side) {
        const Vec3 wheel = body.wheels[static_cast<size_t>(2 + side)].localPosition;
        const float out = side == 0 ? -1.0f : 1.0f;
        // Grey puffs from behind the rear wheels, drifting back and up.
        ParticleEmitter* smoke = Emitter(car, side == 0 ? "SmokeLeft" : "SmokeRight",
                                         {wheel.x, r * 0.4f, -hl + 0.2f}, {0, 0.35f, -1});
        smoke->coneAngle = 28;
        smoke->rateOverTime = 26;
        smoke->startSize = 0.22f;
        smoke->lifetime = 0.9f;
        smoke->speed = 1.6f;
        smoke->growth = 2.4f;
        smoke->startColor = Vec4(0.62f, 0.62f, 0.64f, 0.55f);
        smoke->maxParticles = 60;
        // Brown grit thrown out sideways and back from the rear tyres.
        ParticleEmitter* rocks =
            Emitter(car, side == 0 ? "RocksLeft" : "RocksRight",
                    {wheel.x + out * 0.1f, r * 0.3f, wheel.z - r}, {out * 0.6f, 0.6f, -1});
        rocks->coneAngle = 30;
        rocks->rateOverTime = 70;
        rocks->startSize = 0.11f;
        rocks->lifetime = 0.55f;
        rocks->speed = 6;
        rocks->gravity = 1.5f;
        rocks->growth = 0.8f;
        rocks->startColor = Vec4(0.42f, 0.29f, 0.17f, 1);
        rocks->emitting = false;
        rocks->maxParticles = 60;
        (side == 0 ? fx->SmokeLeft : fx->SmokeRight) = smoke;
        (side == 0 ? fx->RocksLeft : fx->RocksRight) = rocks;
    }
    auto* marks = car.Add<TyreMarks>();
    marks->RearLeftWheel = car.FindChild("WheelRL");
    marks->RearRightWheel = car.FindChild("WheelRR");
    marks->width = data.body.wheelWidth;
}

void Hover(SceneObject& car, const CarData& data, const CarBody& body) {
    const float hl = data.body.length * 0.5f, hw = data.body.width * 0.5f;
    const float bottom = data.body.wheelRadius * 0.55f;
    const float top = body.colliderCenter.y + body.colliderSize.y * 0.5f;
    auto* fx = car.Add<AirCarBehaviour>();
    fx->Mesh = car.FindChild("Body");
    fx->SpeedFactor = data.hover.SpeedFactor;
    // Reactor glows under the hull, front and back on each side.
    const char* reactorNames[] = {"ReactorLeft", "ReactorRight", "Reactor2Left", "Reactor2Right"};
    Weak<SpriteRenderer>* reactors[] = {&fx->ReactorLeft, &fx->ReactorRight, &fx->Reactor2Left,
                                        &fx->Reactor2Right};
    for (int i = 0; i < 4; ++i) {
        const float x = (i % 2 == 0 ? -1.0f : 1.0f) * hw * 0.62f;
        const float z = (i < 2 ? 1.0f : -1.0f) * hl * 0.55f;
        SceneObject* o = Scene::Create(reactorNames[i], &car.transform());
        o->layer = car.layer;
        o->transform().SetLocalPosition({x, bottom - 0.05f, z});
        o->transform().SetLocalScale(Vec3(0));
        auto* sprite = o->Add<SpriteRenderer>();
        sprite->size = 6; // 1.2 m across at the full-speed scale of 0.2
        sprite->color = Vec4(0.35f, 0.85f, 1.0f, 0.9f);
        *reactors[i] = sprite;
    }
    for (int side = 0; side < 2; ++side) {
        const float out = side == 0 ? -1.0f : 1.0f;
        // Wind streaks along the flanks.
        ParticleEmitter* wind = Emitter(car, side == 0 ? "WindLeft" : "WindRight",
                                        {out * (hw + 0.05f), top * 0.55f, hl * 0.3f}, {0, 0, -1});
        wind->coneAngle = 4;
        wind->rateOverTime = 0;
        wind->startSize = 0.06f;
        wind->lifetime = 0.35f;
        wind->speed = 9;
        wind->growth = 0.4f;
        wind->startColor = Vec4(0.85f, 0.92f, 1.0f, 0.5f);
        wind->additive = true;
        wind->maxParticles = 80;
        // Sparks under the rear edge.
        ParticleEmitter* rear = Emitter(car, side == 0 ? "RearParticlesLeft" : "RearParticlesRight",
                                        {out * hw * 0.6f, bottom, -hl + 0.1f}, {0, -0.3f, -1});
        rear->coneAngle = 20;
        rear->rateOverTime = 40;
        rear->startSize = 0.12f;
        rear->lifetime = 0.4f;
        rear->speed = 3;
        rear->startColor = Vec4(1.0f, 0.6f, 0.2f, 0.9f);
        rear->additive = true;
        rear->emitting = false;
        rear->maxParticles = 40;
        (side == 0 ? fx->WindLeft : fx->WindRight) = wind;
        (side == 0 ? fx->RearParticlesLeft : fx->RearParticlesRight) = rear;
    }
    // The thruster's trail, left in the world behind the car.
    ParticleEmitter* tail =
        Emitter(car, "Tail", {0, bottom + (top - bottom) * 0.35f, -hl - 0.05f}, {0, 0, -1});
    tail->coneAngle = 3;
    tail->rateOverTime = 150;
    tail->startSize = 0;
    tail->lifetime = 0.45f;
    tail->speed = 0.5f;
    tail->growth = 0.2f;
    tail->additive = true;
    tail->maxParticles = 90;
    fx->Tail = tail;
}

void Solid(SceneObject& car, const CarData& data) {
    auto* sounds = car.Add<SolidSoundBehaviour>();
    sounds->EngineSound = Sounds().engine;
    sounds->CrashSound = Sounds().crash;
    sounds->EnginePitch = data.enginePitch;
}

} // namespace

void AddCarEffects(SceneObject& car, const CarData& data, const CarBody& body) {
    switch (data.model) {
        case DriveModel::Wheeled:
            Wheeled(car, data, body);
            break;
        case DriveModel::Hover:
            Hover(car, data, body);
            break;
        case DriveModel::Solid:
            Solid(car, data);
            break;
    }
}

} // namespace qv::game
