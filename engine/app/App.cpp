#include "engine/app/App.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <chrono>
#include <thread>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace qv {
namespace {

class HeadlessPlatform final : public Platform {
public:
    bool Init(const AppOptions&) override { return true; }
};

using Clock = std::chrono::steady_clock;

AppOptions gOptions;
Platform* gPlatform = nullptr;
std::string gScreenshotRequest; // written after the frame that asked for it
bool gQuit = false;
bool gPaused = false;
int gExitCode = 0;
int gFrameRateTarget = 60;
long gFrames = 0;
float gMeasuredDelta = 0; // 0: not measured by a windowed Run

// The state of the running loop, kept here rather than on Run's stack: a host-driven loop outlives
// the call that started it.
struct Loop {
    std::unique_ptr<Platform> platform;
    bool headless = false;
    Clock::time_point last;
    Clock::time_point frameStart;
    App::AfterRun after;
};
Loop gLoop;

bool Finished() {
    return gQuit || (gOptions.frames >= 0 && gFrames >= gOptions.frames);
}

// One frame: events, the frame loop, the screenshot of the last frame, presenting. False when the run
// ended before the frame ran.
bool RunFrame(bool paced) {
    Platform& platform = *gLoop.platform;
    platform.PollEvents();
    if (gQuit)
        return false;
    if (!gLoop.headless) {
        const auto now = Clock::now();
        if (gFrames > 0)
            gMeasuredDelta = std::chrono::duration<float>(now - gLoop.frameStart).count();
        gLoop.frameStart = now;
    }
    float dt = gOptions.dt;
    if (paced) {
        const auto now = Clock::now();
        dt = std::chrono::duration<float>(now - gLoop.last).count();
        gLoop.last = now;
        // A stalled frame (debugger, window drag, a hidden page) must not become one giant physics leap.
        if (dt > 0.1f)
            dt = 0.1f;
    }
    FrameLoop::Step(dt);
    ++gFrames;
    if (!gScreenshotRequest.empty()) {
        const std::string path = std::exchange(gScreenshotRequest, {});
        if (gLoop.headless)
            Log::Warning("Screenshot {}: a headless run draws nothing, so no picture was written", path);
        else if (!platform.Screenshot(path))
            Log::Error("Could not write the screenshot {}", path);
        else
            Log::Info("Screenshot written to {}", path);
    }
    const bool lastFrame = gOptions.frames >= 0 && gFrames >= gOptions.frames;
    if (lastFrame && !gOptions.screenshot.empty()) {
        if (!platform.Screenshot(gOptions.screenshot)) {
            Log::Error("Could not write the screenshot {}", gOptions.screenshot);
            gExitCode = 1;
        } else {
            Log::Info("Screenshot written to {}", gOptions.screenshot);
        }
    }
    platform.Present();
    return true;
}

// After the last frame: quit callbacks, the platform down, then the caller's own end.
int EndRun() {
    Scene::BroadcastAppQuit();
    gLoop.platform->Shutdown();
    gPlatform = nullptr;
    gMeasuredDelta = 0;
    gLoop.platform.reset();
    auto after = std::move(gLoop.after);
    gLoop.after = {};
    return after ? after(gExitCode) : gExitCode;
}

#ifdef __EMSCRIPTEN__
// The page calls this once per display refresh. A windowed run draws one frame; a headless one runs
// fixed-delta frames for most of the refresh, then gives the page its turn.
void HostTick() {
    const bool paced = (!gLoop.headless && !gOptions.fixedDelta) || gOptions.wallClock;
    if (gLoop.headless && !gOptions.wallClock) {
        const double until = emscripten_get_now() + 12.0;
        while (!Finished() && RunFrame(false) && emscripten_get_now() < until) {
        }
    } else if (!Finished()) {
        RunFrame(paced);
    }
    if (!Finished())
        return;
    emscripten_cancel_main_loop();
    const int code = EndRun();
    // Ends the program as a return from main would: the page hears the exit code.
    emscripten_force_exit(code);
}
#endif

} // namespace

void Platform::OpenLink(const std::string& url) {
    Log::Info("Open link (not opened when headless): {}", url);
}

bool App::HostDrivesFrames() {
#ifdef __EMSCRIPTEN__
    return true;
#else
    return false;
#endif
}

int App::Run(const AppOptions& options, AfterRun after) {
    gOptions = options;
    gQuit = false;
    gExitCode = 0;
    gFrames = 0;

    std::unique_ptr<Platform> platform;
    if (!options.headless) {
        platform = CreateWindowPlatform();
        if (!platform)
            Log::Warning("This build has no window support; running headless");
        else if (!platform->Init(options)) {
            Log::Warning("No window could be opened; running headless");
            platform.reset();
        }
    }
    const bool headless = !platform;
    if (headless) {
        platform = std::make_unique<HeadlessPlatform>();
        platform->Init(options);
        gOptions.headless = true;
    }
    gPlatform = platform.get();
    gLoop.platform = std::move(platform);
    gLoop.headless = headless;
    gLoop.after = std::move(after);
    gLoop.last = gLoop.frameStart = Clock::now();
    gMeasuredDelta = 0;

#ifdef __EMSCRIPTEN__
    // The browser's refresh drives the frames (requestAnimationFrame); this call does not return.
    emscripten_set_main_loop(HostTick, 0, 1);
    return gExitCode;
#else
    const bool paced = (!headless && !options.fixedDelta) || options.wallClock;
    while (!Finished()) {
        if (!RunFrame(paced))
            break;
        const double period = headless ? options.dt : gFrameRateTarget > 0 ? 1.0 / gFrameRateTarget : 0;
        if (paced && period > 0) {
            const auto budget = std::chrono::duration<double>(period);
            const auto spent = Clock::now() - gLoop.last; // from this frame's start
            if (spent < budget)
                std::this_thread::sleep_for(budget - spent);
        }
    }
    return EndRun();
#endif
}

void App::RequestScreenshot(const std::string& path) {
    gScreenshotRequest = path;
}

void App::Quit() {
    gQuit = true;
}
bool App::quitRequested() {
    return gQuit;
}
void App::SetExitCode(int code) {
    gExitCode = code;
}
int App::exitCode() {
    return gExitCode;
}

void App::OpenLink(const std::string& url) {
    if (gPlatform)
        gPlatform->OpenLink(url);
    else
        Log::Info("Open link (not opened when headless): {}", url);
}

void App::SetFrameRateTarget(int fps) {
    gFrameRateTarget = fps;
}
int App::frameRateTarget() {
    return gFrameRateTarget;
}
bool App::IsHeadless() {
    return !gPlatform || gPlatform->IsHeadless();
}
long App::framesRun() {
    return gFrames;
}
float App::measuredFrameDelta() {
    return gMeasuredDelta > 0 ? gMeasuredDelta : Time::realFrameDelta;
}
const AppOptions& App::options() {
    return gOptions;
}

void App::NotifyPause(bool paused) {
    // One pause can be reported twice, as focus loss and as minimizing; only a change of state is
    // broadcast.
    if (paused == gPaused)
        return;
    gPaused = paused;
    Scene::BroadcastAppPause(paused);
}

} // namespace qv
