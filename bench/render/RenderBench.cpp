// Frames per second of the renderer on the benchmark scene (a track with four cars, exhaust
// particles, a HUD, bloom, vignette and ambient occlusion), at 1280x720 and every quality level, with
// the cost of each pass (ms_<pass>, from a second run with pass timing on: each pass then waits for
// the GPU); the time from opening the window to the first frame on screen; the CPU time of a headless
// frame of the same scene (no renderer at all). Needs a display, and on one software core:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env LP_NUM_THREADS=1 taskset -c 3 render_bench
// (render_bench is build/release/bench/render/render_bench).
// The game's own scenes (race and menus) are measured by bench/render/game_fps.py.
// QV_BENCH_SHOT=dir also writes dir/bench_q<level>.png and dir/demo.png for a look at the pictures.

#include "bench/render/BenchScene.h"

#include "engine/app/App.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "game/content/DemoScene.h"

#include <algorithm>
#include <benchmark/benchmark.h>

#include <array>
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
    const int quality = static_cast<int>(state.range(0));
    Graphics::SetQuality(quality, true);
    LoadBenchScene();
    auto frame = [&] {
        platform->PollEvents();
        FrameLoop::Step(1.0f / 60.0f);
        platform->Present();
    };
    for (int i = 0; i < 30; ++i) // warm up: shaders, uploads, particles up to their steady count
        frame();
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

    // Where the frame goes: the same scene again with each pass timed.
    constexpr int kTimedFrames = 60;
    std::array<double, kRenderPassCount> passMs{};
    Renderer::Instance()->SetPassTiming(true);
    for (int i = 0; i < kTimedFrames; ++i) {
        frame();
        for (int p = 0; p < kRenderPassCount; ++p)
            passMs[p] += Renderer::Instance()->stats().passMs[p] / kTimedFrames;
    }
    Renderer::Instance()->SetPassTiming(false);
    for (int p = 0; p < kRenderPassCount; ++p) {
        std::string name = std::string("ms_") + RenderPassName(static_cast<RenderPass>(p));
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name] = passMs[p];
    }
    state.SetLabel(Graphics::qualityName());
    if (const char* dir = std::getenv("QV_BENCH_SHOT"))
        Renderer::Instance()->SaveScreenshot(std::string(dir) + "/bench_q" + std::to_string(quality) +
                                             ".png");
    Scene::Clear();
    platform->Shutdown();
}
BENCHMARK(BM_RenderFrame)->DenseRange(0, 5)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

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
