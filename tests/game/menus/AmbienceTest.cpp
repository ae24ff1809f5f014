// The menu scene's small behaviours: the swaying camera, the logo screen, the tap and swipe detector,
// the frame-rate label, panels that close themselves; and the injectable device clock.

#include "support/HeadlessScene.h"

#include "engine/core/DeviceClock.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/menus/BackgroundLogo.h"
#include "game/menus/CameraMenu.h"
#include "game/menus/ShowFPS.h"
#include "game/menus/Swipe.h"
#include "game/menus/UIPanel.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>

namespace qv::game {
namespace {

// Puts input on top of the headless scene and resets it before each test, since the pointer state
// is shared through static calls and would otherwise carry over from one test to the next.
class AmbienceTest : public test::HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        Input::Install();
        Input::Reset();
    }
};

TEST_F(AmbienceTest, TheMenuCameraSwingsOneDegreeEachWayInFourSeconds) {
    auto* cam = Scene::Create("Camera")->Add<CameraMenu>();
    Frames(1, 0); // start without time passing
    // Ascending times on one running clock: t is not reset between marks. The sway is a triangle
    // wave of 1 degree per second, so the marks catch both turning points and both passes through
    // the middle.
    const struct { float seconds, yaw; } marks[] = {{1, 1}, {2, 0}, {3, -1}, {4, 0}};
    float t = 0;
    for (const auto& m : marks) {
        // Summing 0.02 in floats can end a hair short of the mark; without the 1e-4 margin the
        // loop would then run one frame too many.
        while (t < m.seconds - 1e-4f) {
            Frames(1, 0.02f);
            t += 0.02f;
        }
        EXPECT_NEAR(cam->yaw(), m.yaw, 0.05f) << m.seconds << " s";
    }
    // Cycle after cycle the sway stays within its swing (at the game's own frame rate too).
    float widest = 0;
    // 7200 frames of 1/60 s are 120 s, or thirty full swings, enough for a small overshoot at each
    // turn to add up and show.
    for (int i = 0; i < 60 * 120; ++i) {
        Frames(1, 1.0f / 60);
        widest = std::max(widest, std::abs(cam->yaw()));
    }
    EXPECT_LT(widest, 1.1f);
    cam->ResetCamera();
    EXPECT_EQ(cam->yaw(), 0);
    EXPECT_EQ(cam->turn, CameraMenu::Turn::TurnRight);
}

TEST_F(AmbienceTest, TheLogoFlashesBlackFadesInAndOpensTheMenu) {
    bool menuBuilt = false;
    // The stub builder only sets a flag, which shows the moment the logo screen loads the menu.
    Scenes::Register("Menu", [&] { menuBuilt = true; });
    Scenes::Register("LogoTest", [] {
        auto* bg = Scene::Create("Background")->Add<Image>();
        auto* logo = Scene::Create("Logo")->Add<Image>();
        // Both images are wired up inside the builder, before the first frame runs. The builder's
        // locals are gone after loading, so the test looks the component up again.
        auto* b = Scene::Create("BackgroundLogo")->Add<BackgroundLogo>();
        b->background = bg;
        b->logo = logo;
    });
    ASSERT_TRUE(Scenes::LoadNow("LogoTest"));
    auto* b = Scene::FindFirst<BackgroundLogo>();
    const Image* bg = b->background.get();
    const Image* logo = b->logo.get();
    // Before, halfway through and after the fade. The background goes from black to white by its
    // colour while the logo fades in by its alpha.
    const struct { float at, grey, logoAlpha; } marks[] = {{0.25f, 0, 0}, {1.0f, 0.5f, 0.5f}, {1.75f, 1, 1}};
    float t = 0;
    for (const auto& m : marks) {
        while (t < m.at - 1e-4f) {
            Frames(1, 0.05f);
            t += 0.05f;
        }
        EXPECT_NEAR(bg->color.r, m.grey, 0.02f) << m.at;
        EXPECT_NEAR(logo->color.a, m.logoAlpha, 0.02f) << m.at;
    }
    // Brackets the opening of the menu: not there after about 3.45 s, there within three more
    // frames of 0.05 s.
    while (t < 3.45f) {
        Frames(1, 0.05f);
        t += 0.05f;
    }
    EXPECT_FALSE(menuBuilt);
    Frames(3, 0.05f);
    EXPECT_TRUE(menuBuilt);
}

class SwipeTest : public AmbienceTest {
protected:
    void SetUp() override {
        AmbienceTest::SetUp();
        swipe = Scene::Create("Swipe")->Add<Swipe>();
        Frames(1);
    }
    struct Seen {
        int left = 0, right = 0, up = 0, down = 0;
        // The latch after release starts at the failing value; Drag overwrites it with what it
        // finds at the end.
        bool latchLeftWhilePressed = false, latchRight = false, latchAfterRelease = true;
    };
    // Press at `from`, move by `delta` over `frames` frames, release (in the last moving frame when
    // `releaseWithMove`).
    Seen Drag(Vec2 from, Vec2 delta, int frames, bool releaseWithMove = false) {
        Seen seen;
        // Must run exactly once after each frame: the counters add up the frames in which a swipe
        // is reported, so a skipped or doubled call would change the totals.
        auto note = [&] {
            seen.left += swipe->SwipeLeft();
            seen.right += swipe->SwipeRight();
            seen.up += swipe->SwipeUp();
            seen.down += swipe->SwipeDown();
            seen.latchRight = seen.latchRight || swipe->isEventHandleRight;
        };
        input.PressPointer(from);
        Frames(1);
        note();
        for (int i = 1; i <= frames; ++i) {
            // Measured from the start point, not step by step, so the last frame lands on the full
            // delta. From x = 400 by -20 over 4 frames: 395, 390, 385, 380.
            const Vec2 p = from + delta * (static_cast<float>(i) / frames);
            input.MovePointer(p);
            // Released before the frame runs, so the detector meets the last move and the release
            // together.
            if (releaseWithMove && i == frames)
                input.ReleasePointer();
            Frames(1);
            note();
            seen.latchLeftWhilePressed = seen.latchLeftWhilePressed || swipe->isEventHandleLeft;
        }
        // Otherwise the release gets a frame of its own, with the pointer resting where the drag
        // ended.
        if (!releaseWithMove) {
            input.ReleasePointer();
            Frames(1);
            note();
        }
        seen.latchAfterRelease = swipe->isEventHandleLeft || swipe->isEventHandleRight;
        return seen;
    }
    ScriptedInput input;
    Swipe* swipe = nullptr;
};

TEST_F(SwipeTest, ShortDragsAreNothingAndLongOnesReportOnceAndAtRelease) {
    EXPECT_FLOAT_EQ(swipe->maxDistanceSwipe, 15);
    Seen s = Drag({400, 300}, {-10, 0}, 4);
    EXPECT_EQ(s.left + s.right + s.up + s.down, 0) << "10 pixels";

    s = Drag({400, 300}, {-20, 0}, 4);
    EXPECT_EQ(s.left, 2) << "once while pressed, once at release";
    EXPECT_TRUE(s.latchLeftWhilePressed);
    EXPECT_FALSE(s.latchAfterRelease) << "the latch clears at release";

    // Screen y grows downwards, so a negative delta is a swipe up.
    s = Drag({400, 300}, {0, -20}, 4); // towards the top of the screen
    EXPECT_EQ(s.up, 2);
    EXPECT_FALSE(s.latchLeftWhilePressed || s.latchRight) << "vertical swipes leave the showroom alone";

    // 40 pixels is well past the threshold of 15; what rules it out is that no frame sees the
    // pointer both moved and still pressed.
    s = Drag({400, 300}, {-40, 0}, 1, true);
    EXPECT_EQ(s.left + s.right, 0) << "a flick released in the frame it moved";

    // 30 pixels is twice the threshold, so only the starting point keeps this drag from counting.
    s = Drag({0, 0}, {30, 0}, 4);
    EXPECT_EQ(s.left + s.right, 0) << "a press at the origin is never tracked";
}

TEST_F(AmbienceTest, TheFrameRateLabelSettlesOnTheFrameRate) {
    auto* label = Scene::Create("Fps")->Add<Label>();
    auto* fps = label->object().Add<ShowFPS>();
    fps->fpsText = label;
    Frames(1, 0);
    EXPECT_EQ(label->text, "") << "no rate before a frame has taken time";
    // 200 frames are about 3.3 s of game time, which leaves the label room to settle.
    Frames(200, 1.0f / 60);
    EXPECT_EQ(label->text, "FPS: 60");
}

TEST_F(AmbienceTest, ClosingAPanelPutsTheTimeScaleBackFirst) {
    SceneObject* panel = Scene::Create("Panel");
    auto* closer = panel->Add<UIPanel>();
    Frames(1);
    // Stands for a paused game, where the time scale is 0.
    Time::scale = 0;
    closer->ClosePanel();
    EXPECT_EQ(Time::scale, 1);
    EXPECT_FALSE(panel->activeSelf());
}

// Has no scene fixture, so it resets the static game clock itself at both ends.
TEST(DeviceClockTest, ASetTimeRunsOnWithTheGameClock) {
    Time::Reset();
    std::string error;
    ASSERT_TRUE(DeviceClock::SetLocalTime("2026-03-14T23:59:58", error)) << error;
    // 23 × 3600 + 59 × 60 + 58 = 86398.
    EXPECT_EQ(DeviceClock::SecondsOfDay(), 86398);
    const double wall = DeviceClock::WallSeconds();
    Time::real += 3.5;
    // 86398 + 3.5 = 86401.5; less the 86400 s of a day that leaves 1.5, reported as the whole
    // second 1. The wall time below neither wraps nor loses the half second.
    EXPECT_EQ(DeviceClock::SecondsOfDay(), 1) << "past midnight";
    EXPECT_DOUBLE_EQ(DeviceClock::WallSeconds(), wall + 3.5);
    // In order: a day February never has, a space for the T, hour 24, a one-digit month, a zone
    // suffix, and no text at all.
    for (const char* bad : {"2026-02-30T10:00:00", "2026-03-14 10:00:00", "2026-03-14T24:00:00",
                            "2026-3-14T10:00:00", "2026-03-14T10:00:00Z", ""}) {
        EXPECT_FALSE(DeviceClock::SetLocalTime(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // The set time is static state too, and would outlast this test.
    DeviceClock::UseRealClock();
    Time::Reset();
}

} // namespace
} // namespace qv::game
