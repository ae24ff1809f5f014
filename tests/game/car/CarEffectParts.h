#pragma once
// Cars whose driving state a test sets directly, and a wheeled car with every part CarBehaviour
// drives: the effects tests with and without a window share them.

#include "engine/audio/ClipGenerator.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/ParticleEmitter.h"
#include "game/car/CarBehaviour.h"
#include "game/car/CarController.h"
#include "game/car/HoverCarPhysics.h"
#include "game/kit/SoundPlayer.h"

namespace qv::game::test {

// Drive models whose state a test sets directly; they never move.
class StateCar : public CarController {
    QV_COMPONENT(StateCar)
public:
    float speed = 0;
    bool grounded = true;
    bool offRoad = false;
    float NormalizedSpeed() const override { return speed; }
    bool IsOffRoad() const override { return offRoad; }
    bool IsGrounded() const override { return grounded; }
    void OnFrame() override {}
    void OnPhysicsStep() override {}
    void OnLateFrame() override {}
};

class StateHover : public HoverCarPhysics {
    QV_COMPONENT(StateHover)
public:
    float speed = 0;
    float Speed() const override { return speed; }
    void OnPhysicsStep() override {}
};

// Both effect fixtures (headless and in a window) inherit these makers.
struct WheeledEffects {
    static SoundPlayer* Sounds() { return Scene::Create("SoundPlayer")->Add<SoundPlayer>(); }
    static ParticleEmitter* Emitter(SceneObject* car, const char* name, float cone = 25) {
        auto* e = Scene::Create(name, &car->transform())->Add<ParticleEmitter>();
        e->coneAngle = cone;
        return e;
    }
    struct Wheeled {
        StateCar* car;
        CarBehaviour* fx;
    };
    /// The engine at base pitch `pitch`.
    static Wheeled MakeWheeled(float pitch = 1.2f, bool withSmokeLeft = true) {
        SceneObject* o = Scene::Create("TestCar");
        auto* car = o->Add<StateCar>();
        auto* fx = o->Add<CarBehaviour>();
        fx->EnginePitch = pitch;
        fx->EngineSound = ClipGenerator::EngineLoop();
        fx->CrashSound = ClipGenerator::Crash();
        if (withSmokeLeft)
            fx->SmokeLeft = Emitter(o, "SmokeLeft", 25);
        fx->SmokeRight = Emitter(o, "SmokeRight", 25);
        fx->RocksLeft = Emitter(o, "RocksLeft");
        fx->RocksRight = Emitter(o, "RocksRight");
        fx->FrontLeftWheel = Scene::Create("WheelFL", &o->transform());
        fx->FrontRightWheel = Scene::Create("WheelFR", &o->transform());
        fx->CarBody = Scene::Create("Body", &o->transform());
        return {car, fx};
    }
};

} // namespace qv::game::test
