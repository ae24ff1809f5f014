// CPU cost of the drive model with four cars driving on map 0, headless, one frame per iteration at
// 60 frames per second (five 50 Hz physics steps every six frames). Counters: CPU time per frame
// and per physics step (the whole frame's cost spread over its steps), printed with a unit prefix.
//   BM_DriveOnly  the map and four cars, each held at full gas with a slow weave of steering: the
//                 drive model, its ground probes and the physics world, nothing else
//   BM_RaceStep   the "RaceOffline" scene with all four cars on autopilot: the AI drivers, the race
//                 controller, cameras and HUD as well
//   BM_WholeRace  one whole 3-lap quick race per iteration, scene load included, on a map of each
//                 group (0 beginner, 5 normal, 9 expert): "realtime" is simulated seconds per second

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "game/car/CarController.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/progress/PrefKeys.h"
#include "game/race/RaceRecorder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace qv::game {
namespace {

// Counts the fixed steps the frame loop runs.
class StepCounter : public Component {
    QV_COMPONENT(StepCounter)
public:
    static inline int64_t steps = 0;
    void OnPhysicsStep() override { ++steps; }
};

constexpr float kDt = 1.0f / 60;

std::vector<BaseController*> BuildDriveOnly() {
    Scene::Clear();
    Physics::Reset();
    Time::Reset();
    FrameLoop::ResetAccumulator();
    Spawn(*Templates::Get("maps/map00"));
    Scene::Create("Steps")->Add<StepCounter>();
    const auto& grid = Content::StartPositions();
    std::vector<BaseController*> cars;
    // Four wheeled cars spread over the catalogue (the effects bench measures the other models).
    std::vector<int> wheeled;
    for (const CarSummary& c : Content::Cars())
        if (c.model == "wheeled")
            wheeled.push_back(c.index);
    for (size_t i = 0; i < grid.size() && i < 4 && !wheeled.empty(); ++i) {
        const int index = wheeled[i * (wheeled.size() - 1) / 3];
        const SceneObject* tmpl =
            Templates::Get("vehicles/" + Content::Cars()[static_cast<size_t>(index)].objectName);
        SceneObject* car =
            Spawn(*tmpl, grid[i], EulerDegrees(0, static_cast<float>(Content::StartAngleDegree()), 0));
        auto* c = car->Get<CarController>();
        c->EnableControls(-1);
        c->TimeBeforeStuck = 0;
        cars.push_back(c);
    }
    return cars;
}

void Report(benchmark::State& state, int64_t frames, int64_t steps) {
    // Rates inverted: seconds per frame and per step, shown with a unit prefix (us).
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DriveOnly(benchmark::State& state) {
    Content::EnsureTemplates();
    std::vector<BaseController*> cars = BuildDriveOnly();
    int64_t frames = 0, local = 0;
    StepCounter::steps = 0;
    for (auto _ : state) {
        if (++local > 60 * 20) { // the start straight and the first bends, then back to the grid
            state.PauseTiming();
            const int64_t kept = StepCounter::steps;
            cars = BuildDriveOnly();
            StepCounter::steps = kept;
            local = 0;
            state.ResumeTiming();
        }
        const float weave = std::sin(static_cast<float>(local) * kDt * 0.8f) * 0.3f;
        for (BaseController* c : cars) {
            c->VerticalPosition(1);
            c->HorizontalPosition(weave);
        }
        FrameLoop::Step(kDt);
        ++frames;
    }
    Report(state, frames, StepCounter::steps);
    Scene::Clear();
}
BENCHMARK(BM_DriveOnly)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_RaceStep(benchmark::State& state) {
    Content::EnsureTemplates();
    RegisterGameScenes();
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    PrefStore::Main().SetInt(PrefKeys::Map, 0);
    PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
    RaceOptions().autopilot = true;
    auto load = [] {
        Scene::Clear();
        Time::Reset();
        FrameLoop::ResetAccumulator();
        Scenes::LoadNow("RaceOffline");
        Scene::Create("Steps")->Add<StepCounter>();
    };
    load();
    StepCounter::steps = 0;
    int64_t frames = 0, local = 0;
    for (auto _ : state) {
        if (++local > 60 * 100) { // well before the three laps end
            state.PauseTiming();
            const int64_t kept = StepCounter::steps;
            load();
            StepCounter::steps = kept;
            local = 0;
            state.ResumeTiming();
        }
        FrameLoop::Step(kDt);
        ++frames;
    }
    Report(state, frames, StepCounter::steps);
    Scene::Clear();
}
BENCHMARK(BM_RaceStep)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_WholeRace(benchmark::State& state) {
    Content::EnsureTemplates();
    RegisterGameScenes();
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    PrefStore::Main().SetInt(PrefKeys::Map, int(state.range(0)));
    PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
    RaceOptions().autopilot = true;
    RaceOptions().report = true;
    RaceOptions().quitOnResults = false;
    double simulated = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        Scene::Clear();
        Time::Reset();
        FrameLoop::ResetAccumulator();
        Scenes::LoadNow("RaceOffline");
        const RaceRecorder* recorder = Scene::FindFirst<RaceRecorder>();
        int64_t n = 0;
        while (recorder && !recorder->hasResult() && n < 60 * 60 * 15) { // the report run's 15-minute cap
            FrameLoop::Step(kDt);
            ++n;
        }
        frames += n;
        simulated += double(n) * double(kDt);
    }
    state.counters["realtime"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Scene::Clear();
}
BENCHMARK(BM_WholeRace)->Arg(0)->Arg(5)->Arg(9)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qv::game

BENCHMARK_MAIN();
