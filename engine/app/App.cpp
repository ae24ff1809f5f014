#include "engine/app/App.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <chrono>
#include <thread>

namespace qv {
namespace {

class HeadlessPlatform final : public Platform {
public:
    bool Init(const AppOptions&) override { return true; }
};

AppOptions gOptions;
Platform* gPlatform = nullptr;
bool gQuit = false;
bool gPaused = false;
int gExitCode = 0;
int gFrameRateTarget = 60;
long gFrames = 0;
float gMeasuredDelta = 0; // 0: not measured by a windowed Run

} // namespace

void Platform::OpenLink(const std::string& url) {
    Log::Info("Open link (not opened when headless): {}", url);
}

int App::Run(const AppOptions& options) {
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

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto frameStart = last;
    gMeasuredDelta = 0;
    while (!gQuit && (options.frames < 0 || gFrames < options.frames)) {
        platform->PollEvents();
        if (gQuit)
            break;
        if (!headless) {
            const auto now = Clock::now();
            if (gFrames > 0)
                gMeasuredDelta = std::chrono::duration<float>(now - frameStart).count();
            frameStart = now;
        }
        float dt = options.dt;
        const bool paced = (!headless && !options.fixedDelta) || options.wallClock;
        if (paced) {
            const auto now = Clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
            // A stalled frame (debugger, window drag) must not become one giant physics leap.
            if (dt > 0.1f)
                dt = 0.1f;
        }
        FrameLoop::Step(dt);
        ++gFrames;
        const bool lastFrame = options.frames >= 0 && gFrames >= options.frames;
        if (lastFrame && !options.screenshot.empty()) {
            if (!platform->Screenshot(options.screenshot)) {
                Log::Error("Could not write the screenshot {}", options.screenshot);
                gExitCode = 1;
            } else {
                Log::Info("Screenshot written to {}", options.screenshot);
            }
        }
        platform->Present();
        const double period = headless ? options.dt : gFrameRateTarget > 0 ? 1.0 / gFrameRateTarget : 0;
        if (paced && period > 0) {
            const auto budget = std::chrono::duration<double>(period);
            const auto spent = Clock::now() - last;
            if (spent < budget)
                std::this_thread::sleep_for(budget - spent);
        }
    }
    Scene::BroadcastAppQuit();
    platform->Shutdown();
    gPlatform = nullptr;
    gMeasuredDelta = 0;
    return gExitCode;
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
    if (paused == gPaused)
        return;
    gPaused = paused;
    Scene::BroadcastAppPause(paused);
}

} // namespace qv
