// Time inside the physics world's step during whole 3-lap autopilot races (four cars, headless, 60
// frames per second) on a map of each group: 0 beginner, 5 normal, 11 expert. Two frame systems
// bracket the world's step (one added before the world joins the frame loop, one after its first
// frame), so the
// figure is the step itself: syncing, Bullet's collision and solver, sweeps, and the contact and
// sensor callbacks. Counters: us_per_step (mean), steps (per race), and the whole frame's cost per
// step for scale.

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/progress/PrefKeys.h"
#include "game/race/RaceRecorder.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace qv::game {
namespace {

using Clock = std::chrono::steady_clock;

struct StepTimer {
    Clock::time_point start;
    double seconds = 0;
    int64_t steps = 0;
};

class StepStart : public FrameSystem {
public:
    explicit StepStart(StepTimer& t) : _t(t) {}
    void PhysicsStep(float) override { _t.start = Clock::now(); }

private:
    StepTimer& _t;
};

class StepEnd : public FrameSystem {
public:
    explicit StepEnd(StepTimer& t) : _t(t) {}
    void PhysicsStep(float) override {
        _t.seconds += std::chrono::duration<double>(Clock::now() - _t.start).count();
        ++_t.steps;
    }

private:
    StepTimer& _t;
};

void BM_RacePhysicsStep(benchmark::State& state) {
    Content::EnsureTemplates();
    RegisterGameScenes();
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    PrefStore::Main().SetInt(PrefKeys::Map, int(state.range(0)));
    PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
    RaceOptions().autopilot = true;
    RaceOptions().report = true;
    RaceOptions().quitOnResults = false;
    constexpr float kDt = 1.0f / 60;
    StepTimer timer;
    StepStart start(timer);
    StepEnd end(timer);
    double frameSeconds = 0;
    for (auto _ : state) {
        Scene::Clear();
        Physics::Reset(); // the world rejoins the frame loop after `start`, as the scene loads
        Time::Reset();
        FrameLoop::ResetAccumulator();
        FrameLoop::AddSystem(&start);
        Scenes::LoadNow("RaceOffline");
        // The world joins the loop once the scene's colliders first start: after the first frame.
        FrameLoop::Step(kDt);
        FrameLoop::AddSystem(&end);
        const RaceRecorder* recorder = Scene::FindFirst<RaceRecorder>();
        const auto t0 = Clock::now();
        for (int64_t n = 1; recorder && !recorder->hasResult() && n < 60 * 60 * 15; ++n)
            FrameLoop::Step(kDt);
        frameSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        FrameLoop::RemoveSystem(&end);
        FrameLoop::RemoveSystem(&start);
    }
    const double steps = double(std::max<int64_t>(timer.steps, 1));
    state.counters["us_per_step"] = timer.seconds / steps * 1e6;
    state.counters["frame_us_per_step"] = frameSeconds / steps * 1e6;
    state.counters["steps"] = steps / double(state.iterations());
    Scene::Clear();
}
BENCHMARK(BM_RacePhysicsStep)->Arg(0)->Arg(5)->Arg(11)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qv::game

BENCHMARK_MAIN();
