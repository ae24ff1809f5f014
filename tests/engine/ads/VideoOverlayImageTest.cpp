// The simulated video as the player sees it in a real window: it covers the whole screen, its countdown
// redraws each second, and a click on it reaches nothing below.

#include "tests/engine/render/GlTestWindow.h"

#include "engine/ads/RewardedVideoService.h"
#include "engine/ads/SimulatedRewardedVideo.h"
#include "engine/ads/VideoOverlay.h"
#include "engine/core/Dispatch.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Camera.h"
#include "engine/render/Environment.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiRect.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {
namespace {

// Dispatch, Input and the video settings are global, so SetUp and TearDown both put them back and
// no test inherits another's state.
class VideoOverlayImage : public ::testing::Test {
protected:
    void SetUp() override {
        Dispatch::Clear();
        Input::Reset();
        SimulatedAdSettings s;
        std::string error;
        // The countdown test watches the video for three seconds and the click test closes it
        // after a few frames, so the settings have to allow both.
        ASSERT_TRUE(s.ApplyOptions("delay=0,length=5,close=0", error));
        SimulatedRewardedVideo::Configure(s);
    }
    void TearDown() override {
        Dispatch::Clear();
        Input::Reset();
        SimulatedRewardedVideo::Configure({});
    }
    // A white menu filling the screen with one big button, under a camera looking at a white sky.
    Button* WhiteMenu(int& clicks) {
        auto* env = Scene::Create("Environment")->Add<Environment>();
        env->fog = false;
        // With fog and post-processing off and the whole sky white, nothing tints the background,
        // so a lost white pixel can only come from something drawn over it.
        env->skyTop = env->skyHorizon = env->skyGround = Vec3(1);
        Scene::Create("Camera")->Add<Camera>()->postProcessing = false;
        SceneObject* canvas = Scene::Create("Menu");
        canvas->Add<Canvas>()->sortOrder = 50;
        SceneObject* b = Scene::Create("ButtonStart", &canvas->transform());
        // The button fills the canvas, so a click anywhere in the window would reach it if the
        // video let it through.
        b->Add<UiRect>()->Stretch();
        // The qualified name picks the UI component; plain Image in this file is the captured
        // picture that CountWhite reads.
        b->Add<qv::Image>()->color = {1, 1, 1, 1};
        auto* button = b->Add<Button>();
        // The listener holds a reference to the caller's counter, which must outlive the button.
        button->AddListener([&clicks] { ++clicks; });
        return button;
    }
    // One frame runs between Load and Show, so that a result delivered through the frame loop has
    // arrived. Both callers step another frame before they look at the video.
    std::unique_ptr<RewardedVideo> ShowVideo() {
        auto video = RewardedVideoService::Create("test-unit");
        video->Load({});
        window.Frame();
        video->Show();
        return video;
    }
    // x1 and y1 are exclusive: (0, 0, width, 8) covers the first eight rows.
    static int CountWhite(const Image& img, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += Luma(img.At(x, y)) > 0.85f; // the menu's white (the video's own text is white too)
        return n;
    }
    // Small colour noise is ignored: 0.1 in each of three channels has length 0.17 and does not
    // count, while 0.15 gives 0.26 and does.
    static int Differing(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += glm::length(a.At(x, y) - b.At(x, y)) > 0.2f;
        return n;
    }
    GlTestWindow window{640, 360};
};

TEST_F(VideoOverlayImage, CoversTheWholeScreenAndItsCountdownRedrawsEachSecond) {
    QV_REQUIRE_GL(window);
    int clicks = 0;
    WhiteMenu(clicks);
    const Image before = window.Frame();
    // The baseline must be white first, or the later absence of white would prove nothing. At 640
    // x 360 this asks for more than 207,360 pixels.
    ASSERT_GT(CountWhite(before, 0, 0, before.width, before.height), before.width * before.height * 9 / 10);

    auto video = ShowVideo();
    const Image shown = window.Frame();
    shown.SaveIfAsked("video_overlay");
    // Not one corner or edge of the white menu shows through.
    EXPECT_EQ(CountWhite(shown, 0, 0, shown.width, 8), 0);
    EXPECT_EQ(CountWhite(shown, 0, shown.height - 8, shown.width, shown.height), 0);
    // The allowance of one pixel in 25, or 9,216 at 640 x 360, leaves room for the video's own
    // white text.
    EXPECT_LT(CountWhite(shown, 0, 0, shown.width, shown.height), shown.width * shown.height / 25);

    VideoOverlay* overlay = VideoOverlay::Showing();
    ASSERT_NE(overlay, nullptr);
    const ScreenRect label = Scene::FindObject("Countdown")->Get<UiRect>()->rect();
    const int x0 = static_cast<int>(label.min.x), y0 = static_cast<int>(label.min.y);
    const int x1 = static_cast<int>(label.max.x), y1 = static_cast<int>(label.max.y);
    // An empty label rectangle would make Differing count nothing, so its width is checked before
    // the loop relies on it.
    ASSERT_GT(x1 - x0, 10);
    Image last = shown;
    std::string lastText = overlay->countdownText();
    for (int second = 0; second < 3; ++second) {
        Image next;
        for (int f = 0; f < 60; ++f)
            next = window.Frame();
        EXPECT_NE(overlay->countdownText(), lastText);
        EXPECT_GT(Differing(last, next, x0, y0, x1, y1), 20) << "the label's pixels change after a second";
        last = next;
        lastText = overlay->countdownText();
    }
    // The picture itself moves from frame to frame.
    const Image a = window.Frame();
    const Image b = window.Frame();
    // Only the middle half of the rows is compared, 90 to 270 of 360.
    EXPECT_GT(Differing(a, b, 0, shown.height / 4, shown.width, shown.height * 3 / 4), 50);
}

TEST_F(VideoOverlayImage, AClickOnTheVideoReachesNoButtonBelow) {
    QV_REQUIRE_GL(window);
    int clicks = 0;
    WhiteMenu(clicks);
    window.Frame();
    auto video = ShowVideo();
    window.Frame();
    ScriptedInput input;
    // The centre and two opposite corners of the 640 x 360 window all lie over the stretched
    // button.
    for (Vec2 p : {Vec2(320, 180), Vec2(10, 10), Vec2(630, 350)}) {
        input.Click(p);
        window.Frame();
        window.Frame();
    }
    EXPECT_EQ(clicks, 0);
    ASSERT_TRUE(VideoOverlay::Showing()->Close());
    window.Frame();
    window.Frame();
    // This click is the control: it shows that the same input does reach the button, so the zero
    // above was the video's doing.
    input.Click({320, 180});
    window.Frame();
    window.Frame();
    EXPECT_EQ(clicks, 1) << "the menu answers again once the video is closed";
}

} // namespace
} // namespace qv::test
