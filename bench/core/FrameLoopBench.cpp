// Cost of the frame loop itself: one headless frame over a scene of N objects with 3 components each
// (one doing a little work per frame, two idle), with sequences waiting on some of them.

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <benchmark/benchmark.h>

namespace qv {
namespace {

class Spinner : public Component {
    QV_COMPONENT(Spinner)
public:
    float angle = 0;
    void OnFrame() override { angle += 90.0f * Time::frameDelta; }
};

class Idle : public Component {
    QV_COMPONENT(Idle)
};

class Waiter : public Component {
    QV_COMPONENT(Waiter)
public:
    void OnStart() override { StartSequence(Loop()); }
    Sequence Loop() {
        for (;;)
            co_await WaitSeconds(0.5);
    }
};

void BM_FrameLoop(benchmark::State& state) {
    Scene::Clear();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        SceneObject* o = Scene::Create("object");
        o->Add<Spinner>();
        o->Add<Idle>();
        if (i % 10 == 0)
            o->Add<Waiter>();
        else
            o->Add<Idle>();
    }
    FrameLoop::Step(1.0f / 60);
    for (auto _ : state)
        FrameLoop::Step(1.0f / 60);
    Scene::Clear();
}
BENCHMARK(BM_FrameLoop)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qv

BENCHMARK_MAIN();
