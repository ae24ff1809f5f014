// Frames per second of the renderer on the benchmark scene, at 1280x720 and quality 1, 3 and 5;
// the time from opening the window to the first frame on screen; and the CPU time of a headless
// frame of the same scene (no renderer at all). Needs a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/release/bench/render/render_bench
// QV_BENCH_SHOT=dir also writes dir/bench_q3.png and dir/demo.png for a look at the pictures.

#include "bench/render/BenchScene.h"

#include "engine/app/App.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "game/content/DemoScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds of every thread of the process (the software GL driver draws on its own threads):
// less disturbed than wall time when other work shares the machine.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::unique_ptr<Platform> OpenWindow() {
    AppOptions options;
    options.width = 1280;
    options.height = 720;
    auto p = CreateWindowPlatform();
    if (!p || !p->Init(options))
        return nullptr;
    return p;
}

void LoadBenchScene() {
    Scene::Clear();
    Time::Reset();
    Scenes::Register("RenderBench", bench::BuildBenchScene);
    Scenes::LoadNow("RenderBench");
}

void BM_FirstFrameOnScreen(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto platform = OpenWindow();
        if (!platform) {
            state.SkipWithError("no display (run under xvfb-run)");
            return;
        }
        Graphics::SetQuality(3, true);
        LoadBenchScene();
        platform->PollEvents();
        FrameLoop::Step(1.0f / 60.0f);
        platform->Present();
        std::vector<uint8_t> px; // reading back waits until the frame is really drawn
        int w, h;
        Renderer::Instance()->ReadFrame(px, w, h);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        state.counters["first_frame_ms"] = s * 1000;
        Scene::Clear();
        platform->Shutdown();
    }
}
BENCHMARK(BM_FirstFrameOnScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RenderFrame(benchmark::State& state) {
    auto platform = OpenWindow();
    if (!platform) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    Graphics::SetQuality(static_cast<int>(state.range(0)), true);
    LoadBenchScene();
    for (int i = 0; i < 30; ++i) { // warm up: shaders, uploads, particles up to their steady count
        platform->PollEvents();
        FrameLoop::Step(1.0f / 60.0f);
        platform->Present();
    }
    RenderStats stats;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        platform->PollEvents();
        FrameLoop::Step(1.0f / 60.0f);
        stats = Renderer::Instance()->stats();
        platform->Present();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_all_threads"] =
        (ProcessCpuSeconds() - cpu0) * 1000 / static_cast<double>(state.iterations());
    state.counters["draws"] = stats.drawCalls;
    state.counters["tris"] = stats.triangles;
    state.counters["particles"] = stats.particles;
    state.SetLabel(Graphics::qualityName());
    if (const char* dir = std::getenv("QV_BENCH_SHOT"); dir && state.range(0) == 3)
        Renderer::Instance()->SaveScreenshot(std::string(dir) + "/bench_q3.png");
    Scene::Clear();
    platform->Shutdown();
}
BENCHMARK(BM_RenderFrame)->Arg(1)->Arg(3)->Arg(5)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// Where a quality-3 frame goes: the same scene with one part switched off at a time.
void BM_RenderCostBreakdown(benchmark::State& state) {
    auto platform = OpenWindow();
    if (!platform) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    Graphics::SetQuality(3, true);
    LoadBenchScene();
    auto* volume = Scene::FindFirst<PostProcessVolume>();
    auto* camera = Scene::FindFirst<Camera>();
    const char* labels[] = {"everything",
                            "no post-processing",
                            "no ambient occlusion",
                            "no bloom",
                            "no shadows",
                            "no user interface",
                            "bare: no post, shadows or interface"};
    const int v = static_cast<int>(state.range(0));
    state.SetLabel(labels[v]);
    if (v == 1 || v == 6)
        camera->postProcessing = false;
    if (v == 2)
        volume->profile.ambientOcclusion.enabled = false;
    if (v == 3)
        volume->profile.bloom.enabled = false;
    if (v == 4 || v == 6)
        Graphics::shadowRange = 0;
    if (v == 5 || v == 6)
        for (Canvas* c : Scene::FindAll<Canvas>())
            c->object().SetActive(false);
    for (int i = 0; i < 30; ++i) {
        platform->PollEvents();
        FrameLoop::Step(1.0f / 60.0f);
        platform->Present();
    }
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        platform->PollEvents();
        FrameLoop::Step(1.0f / 60.0f);
        platform->Present();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_all_threads"] =
        (ProcessCpuSeconds() - cpu0) * 1000 / static_cast<double>(state.iterations());
    Scene::Clear();
    platform->Shutdown();
}
BENCHMARK(BM_RenderCostBreakdown)
    ->DenseRange(0, 6)
    ->MinTime(1.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_HeadlessFrame(benchmark::State& state) {
    Graphics::SetQuality(3, true);
    LoadBenchScene();
    for (int i = 0; i < 30; ++i)
        FrameLoop::Step(1.0f / 60.0f);
    for (auto _ : state)
        FrameLoop::Step(1.0f / 60.0f);
    Scene::Clear();
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

void BM_DemoScene(benchmark::State& state) {
    auto platform = OpenWindow();
    if (!platform) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    Scene::Clear();
    Time::Reset();
    Graphics::SetQuality(3, true);
    game::RegisterDemoScene();
    Scenes::LoadNow("Demo");
    for (auto _ : state) {
        platform->PollEvents();
        FrameLoop::Step(1.0f / 60.0f);
        platform->Present();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (const char* dir = std::getenv("QV_BENCH_SHOT")) {
        FrameLoop::Step(1.0f / 60.0f);
        Renderer::Instance()->SaveScreenshot(std::string(dir) + "/demo.png");
    }
    Scene::Clear();
    platform->Shutdown();
}
BENCHMARK(BM_DemoScene)->MinTime(1.0)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qv

BENCHMARK_MAIN();
