#pragma once
// The application: runs the frame loop until quit, windowed or headless. Headless uses a null
// platform and a fixed simulated frame delta, and runs as fast as the CPU allows; windowed runs on the
// platform made by CreateWindowPlatform (SDL2 and OpenGL), paced to the frame-rate target.
//
// On a host that drives the frames itself (a web page: one frame per display refresh, and the page
// must get control back after each) Run hands the loop to the host and does not return; the caller's
// `after` runs once the last frame has, and its result becomes the program's exit code. Headless
// there runs as many fixed-delta frames per refresh as fit in most of one.

#include <functional>
#include <memory>
#include <string>

namespace qv {

struct AppOptions {
    bool headless = false;
    float dt = 1.0f / 60.0f; ///< fixed frame delta in headless mode, seconds
    /// Headless frames follow the wall clock (each at least `dt` long, its delta the time it took)
    /// instead of running as fast as the CPU allows: for runs that talk to other processes in real time.
    bool wallClock = false;
    /// Windowed frames advance by `dt` and are drawn as fast as they can, not paced to the clock
    /// (scripted runs watched in a window).
    bool fixedDelta = false;
    long frames = -1;       ///< stop after this many frames (-1: run until quit)
    std::string screenshot; ///< write a PNG of the last frame here, then quit (windowed)
    bool noAudio = false;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
};

/// What the app needs from a window system. Headless uses a null one.
class Platform {
public:
    virtual ~Platform() = default;
    /// False when the platform cannot start (no display): the app then falls back to headless.
    virtual bool Init(const AppOptions& options) = 0;
    /// Reads window and device events; may call App::Quit and App::NotifyPause.
    virtual void PollEvents() {}
    /// Shows the rendered frame.
    virtual void Present() {}
    /// Writes the last rendered frame as PNG; false when it cannot.
    virtual bool Screenshot(const std::string& path) { return false; }
    virtual void OpenLink(const std::string& url);
    virtual void SetFullscreen(bool on) {}
    virtual bool IsHeadless() const { return true; }
    virtual void Shutdown() {}
};

/// The windowed platform; nullptr when this build has none.
std::unique_ptr<Platform> CreateWindowPlatform();

namespace App {
/// What the caller does after the last frame, given Run's exit code; returns the program's exit code.
using AfterRun = std::function<int(int code)>;
/// Runs frames until Quit() or options.frames; returns `after(code)` (or the code when there is none).
/// Where the host drives the frames, returns only on a start-up failure: see the top of this file.
int Run(const AppOptions& options, AfterRun after = {});
/// True when Run hands the loop to its host and returns before the last frame (a web page).
bool HostDrivesFrames();
/// Ends the run after the current frame.
void Quit();
/// Writes the frame being run as a PNG at `path` once it is drawn, and goes on (in a window; headless
/// runs draw nothing and log that no picture was written).
void RequestScreenshot(const std::string& path);
bool quitRequested();
/// Exit code Run returns (default 0); set it before Quit to report a failure.
void SetExitCode(int code);
int exitCode();
/// Opens a URL in the system's browser or store (logged, not opened, when headless).
void OpenLink(const std::string& url);
void SetFrameRateTarget(int framesPerSecond);
int frameRateTarget();
bool IsHeadless();
/// Frames run by the current Run.
long framesRun();
/// Seconds the last frame really took: in a window, the wall time from the start of the frame before
/// (also when frames advance by a fixed --dt); headless, and outside Run, the frame loop's unscaled
/// delta. What a frame-rate readout shows.
float measuredFrameDelta();
/// The platform reports focus loss (true) and return (false); components get OnAppPause.
void NotifyPause(bool paused);
const AppOptions& options();
} // namespace App

} // namespace qv
