// CPU cost of the drive models and the car effects, headless, one 60 fps frame per iteration.
//   BM_Drive/<model>/<effects>  map 0 and four cars of one drive model (0 wheeled, 1 hover, 2 solid)
//                               held at full gas with a slow weave; effects 0 strips the effect
//                               components and emitters from the copies, so the pair shows what the
//                               effects cost on their own
//   BM_Race/<model>             the "RaceOffline" scene on map 0 with four cars of one model on
//                               autopilot (AI drivers, race controller, cameras, HUD and effects):
//                               the hover race is to stay within 10 % of the wheeled one
// Counter per_frame: CPU time per frame.

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/SpriteRenderer.h"
#include "game/car/AirCarBehaviour.h"
#include "game/car/CarBehaviour.h"
#include "game/car/HoverCarPhysics.h"
#include "game/car/SolidCarPhysics.h"
#include "game/car/SolidSoundBehaviour.h"
#include "game/car/TyreMarks.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/kit/BaseController.h"
#include "game/progress/ListMapAndCar.h"
#include "game/progress/PrefKeys.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::game {
namespace {

constexpr float kDt = 1.0f / 60;
const char* const kModels[] = {"wheeled", "hover", "solid"};

/// The first four catalogue cars of `model`.
std::vector<int> CarsOf(const std::string& model) {
    std::vector<int> out;
    for (const CarSummary& c : Content::Cars())
        if (c.model == model && out.size() < 4)
            out.push_back(c.index);
    return out;
}

void StripEffects(SceneObject& car) {
    for (Component* c : std::vector<Component*>{car.Get<CarBehaviour>(), car.Get<AirCarBehaviour>(),
                                                car.Get<SolidSoundBehaviour>(), car.Get<TyreMarks>()})
        if (c)
            Remove(c);
    for (ParticleEmitter* e : car.GetAllInChildren<ParticleEmitter>(true))
        Remove(e);
    for (SpriteRenderer* s : car.GetAllInChildren<SpriteRenderer>(true))
        Remove(s);
}

std::vector<BaseController*> BuildDrive(const std::string& model, bool effects) {
    Scene::Clear();
    Physics::Reset();
    Time::Reset();
    FrameLoop::ResetAccumulator();
    Spawn(*Templates::Get("maps/map00"));
    const auto& grid = Content::StartPositions();
    std::vector<BaseController*> cars;
    const std::vector<int> indices = CarsOf(model);
    for (size_t i = 0; i < grid.size() && i < indices.size(); ++i) {
        const SceneObject* tmpl =
            Templates::Get("vehicles/" + Content::Cars()[static_cast<size_t>(indices[i])].objectName);
        SceneObject* car =
            Spawn(*tmpl, grid[i], EulerDegrees(0, static_cast<float>(Content::StartAngleDegree()), 0));
        if (!effects)
            StripEffects(*car);
        auto* c = car->Get<BaseController>();
        c->EnableControls(-1);
        cars.push_back(c);
    }
    FrameLoop::Step(kDt); // removals take effect
    return cars;
}

void BM_Drive(benchmark::State& state) {
    Content::EnsureTemplates();
    const std::string model = kModels[state.range(0)];
    const bool effects = state.range(1) != 0;
    std::vector<BaseController*> cars = BuildDrive(model, effects);
    int64_t frames = 0, local = 0;
    for (auto _ : state) {
        if (++local > 60 * 20) { // the start straight and the first bends, then back to the grid
            state.PauseTiming();
            cars = BuildDrive(model, effects);
            local = 0;
            state.ResumeTiming();
        }
        const float weave = std::sin(static_cast<float>(local) * kDt * 0.8f) * 0.7f;
        for (BaseController* c : cars) {
            c->VerticalPosition(1);
            c->HorizontalPosition(weave);
        }
        FrameLoop::Step(kDt);
        ++frames;
    }
    state.SetLabel(model + (effects ? " with effects" : " drive only"));
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Scene::Clear();
}
BENCHMARK(BM_Drive)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void LoadRace(const std::string& model) {
    Scene::Clear();
    Time::Reset();
    FrameLoop::ResetAccumulator();
    const std::vector<int> cars = CarsOf(model);
    PrefStore::Main().SetInt(PrefKeys::MainIDSkin, cars.at(0));
    Scenes::LoadNow("RaceOffline");
    // Map 0's opponents are catalogue entries 1 to 3: this race fields the model's other three cars.
    if (auto* catalogue = Scene::FindFirst<ListMapAndCar>())
        for (size_t k = 1; k <= 3 && k < cars.size(); ++k)
            catalogue->listCar[k] =
                Templates::Get("vehicles/" + Content::Cars()[static_cast<size_t>(cars[k])].objectName);
}

void BM_Race(benchmark::State& state) {
    Content::EnsureTemplates();
    RegisterGameScenes();
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    PrefStore::Main().SetInt(PrefKeys::Map, 0);
    PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
    RaceOptions().autopilot = true;
    const std::string model = kModels[state.range(0)];
    LoadRace(model);
    int64_t frames = 0, local = 0;
    for (auto _ : state) {
        if (++local > 60 * 100) { // well before the three laps end
            state.PauseTiming();
            LoadRace(model);
            local = 0;
            state.ResumeTiming();
        }
        FrameLoop::Step(kDt);
        ++frames;
    }
    // How many racers of the model the race fielded (four, or the run measured something else).
    int fielded = 0;
    for (const BaseController* c : Scene::FindAll<BaseController>())
        fielded += (model == "hover") == (c->Get<HoverCarPhysics>() != nullptr) &&
                   (model == "solid") == (c->Get<SolidCarPhysics>() != nullptr);
    state.counters["cars"] = fielded;
    state.SetLabel(model + " race");
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Scene::Clear();
}
BENCHMARK(BM_Race)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

} // namespace
} // namespace qv::game

BENCHMARK_MAIN();
