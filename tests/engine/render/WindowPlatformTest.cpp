// The SDL window platform driven through the app: window events become app events, and a windowed
// run with --frames and --screenshot leaves a picture of its last frame.

#include "support/NoDisplay.h"

#include "engine/app/App.h"
#include "engine/app/WindowTesting.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace qv {
namespace {

using WindowTesting::HaveDisplay;

// Records app pauses and whether a renderer existed while the frames ran.
class Probe : public Component {
    QV_COMPONENT(Probe)
public:
    static inline int pauses = 0, resumes = 0, framesWithRenderer = 0, frames = 0;
    static inline bool pushQuit = false;
    static inline bool pushFocus = false;
    void OnFrame() override {
        ++frames;
        framesWithRenderer += Renderer::Instance() != nullptr;
        if (pushFocus && frames == 2)
            WindowTesting::PushFocus(false);
        if (pushFocus && frames == 3)
            WindowTesting::PushFocus(true);
        if (pushQuit && frames == 5)
            WindowTesting::PushQuit();
    }
    void OnAppPause(bool paused) override { ++(paused ? pauses : resumes); }
};

class WindowPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        Scene::Clear();
        Time::Reset();
        Probe::pauses = Probe::resumes = Probe::framesWithRenderer = Probe::frames = 0;
        Probe::pushQuit = Probe::pushFocus = false;
        SceneObject* o = Scene::Create("Camera");
        o->Add<Camera>();
        o->Add<Probe>();
    }
    void TearDown() override { Scene::Clear(); }
};

TEST_F(WindowPlatformTest, FocusLossPausesAndClosingQuits) {
    if (!HaveDisplay())
        QV_SKIP_WITHOUT_DISPLAY("display");
    Probe::pushQuit = Probe::pushFocus = true;
    AppOptions options;
    options.width = 160;
    options.height = 120;
    options.frames = 100;
    EXPECT_EQ(App::Run(options), 0);
    EXPECT_FALSE(App::IsHeadless() && Probe::framesWithRenderer == 0);
    EXPECT_EQ(Probe::frames, 5) << "the close event ends the run at the next frame";
    EXPECT_EQ(Probe::framesWithRenderer, 5);
    // The GL tests share one X display and run side by side, so another test's new window may take
    // the focus too: each pushed change must be heard, and real ones may come on top.
    EXPECT_GE(Probe::pauses, 1);
    EXPECT_GE(Probe::resumes, 1);
    EXPECT_EQ(Renderer::Instance(), nullptr) << "the renderer goes with the window";
}

TEST_F(WindowPlatformTest, ScreenshotOfTheLastFrame) {
    if (!HaveDisplay())
        QV_SKIP_WITHOUT_DISPLAY("display");
    const std::string path = ::testing::TempDir() + "/qv_window_shot_" + std::to_string(getpid()) + ".png";
    std::remove(path.c_str());
    AppOptions options;
    options.width = 160;
    options.height = 120;
    options.frames = 3;
    options.screenshot = path;
    EXPECT_EQ(App::Run(options), 0);
    EXPECT_EQ(Probe::frames, 3);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    // An unwritable path fails the run.
    options.screenshot = "/nonexistent-folder/shot.png";
    EXPECT_NE(App::Run(options), 0);
}

TEST_F(WindowPlatformTest, HeadlessRunsHaveNoRenderer) {
    AppOptions options;
    options.headless = true;
    options.frames = 4;
    EXPECT_EQ(App::Run(options), 0);
    EXPECT_EQ(Probe::frames, 4);
    EXPECT_EQ(Probe::framesWithRenderer, 0);
}

} // namespace
} // namespace qv
