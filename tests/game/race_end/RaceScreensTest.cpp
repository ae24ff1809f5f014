// The race scene's screens as a player meets them: driving by touch with two fingers, the back key's
// one taker while paused, and the results card laid out whole, at phone and desktop window sizes, with
// the race HUD gone from under it.

#include "RaceEndScene.h"

#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/menus/EndGameUI.h"

#include <string>
#include <vector>

namespace qv::game::test {
namespace {

// Plays the race scene through scripted touches, key taps and clicks and checks what is then on
// screen. The tests start a race with Quick, run it with RunUntilPlaying, then alternate input
// with Step, since input shows its effect after frames have run. Buttons are found by name and
// pressed where the layout has put them.
class RaceScreensTest : public RaceEndScene {
protected:
    // Forced touch and the window size are not part of the scene, so they would outlive it: a
    // leftover 2560x1440 would change the next test's layout.
    void TearDown() override {
        Input::ForceTouch(false);
        Ui::SetScreenSize(1280, 720);
        RaceEndScene::TearDown();
    }
};

TEST_F(RaceScreensTest, TouchControlsShowOnTouchScreensAndTwoFingersSteerAndAccelerateAtOnce) {
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    EXPECT_FALSE(Scene::FindObject("TouchControls")) << "a desktop without a touch screen shows none";
    Input::ForceTouch(true);
    Step(1);
    ASSERT_TRUE(Scene::FindObject("TouchControls"));
    BaseController* car = Human(rm);
    ASSERT_NE(car, nullptr);
    SceneObject* hud = Scene::FindObject("HUD");
    const UiRect* gas = ShownButton(hud, "Accelerate");
    const UiRect* left = ShownButton(hud, "SteerLeft");
    ASSERT_TRUE(gas && left);
    // Copied before a finger lands, so progress is measured along the heading the car had at the
    // start, however it turns later.
    const Vec3 start = car->transform().position();
    const Vec3 ahead = car->transform().forward();
    ScriptedInput fingers;
    // The arguments are the script's frame, the finger's id and the point. Both fingers land on
    // frame 0, and their ids keep them apart until each lifts.
    fingers.FingerDownAt(0, 1, gas->rect().center());
    fingers.FingerDownAt(0, 2, left->rect().center());
    Step(90);
    EXPECT_GT(glm::dot(car->transform().position() - start, ahead), 3.0f) << "the pedal finger drives on";
    EXPECT_LT(car->CurrentSteeringAmount, -0.5f) << "while the other finger steers left";
    // For unit vectors a dot product under 0.999 means the heading swung by more than about 2.5
    // degrees.
    EXPECT_LT(glm::dot(car->transform().forward(), ahead), 0.999f) << "and the car turned";
    // The steering finger lifts: the pedal alone keeps the car going, the wheel comes back.
    fingers.FingerUpAt(fingers.frame(), 2, left->rect().center());
    Step(60);
    // The threshold from above crossed the other way: the wheel is coming back, though it need not
    // be centred yet.
    EXPECT_GT(car->CurrentSteeringAmount, -0.5f);
    fingers.FingerUpAt(fingers.frame(), 1, gas->rect().center());
    Step(2);
}

TEST_F(RaceScreensTest, AFirstTouchShowsTheTouchControls) {
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    ASSERT_FALSE(Scene::FindObject("TouchControls"));
    ScriptedInput finger;
    // Down on frame 0 and up on frame 1: Step(3) runs past both, so the controls must still be
    // there once the finger has gone.
    finger.FingerDownAt(0, 1, {640, 360});
    finger.FingerUpAt(1, 1, {640, 360});
    Step(3);
    EXPECT_TRUE(Scene::FindObject("TouchControls"))
        << "a laptop's touch screen turns up with its first touch";
}

TEST_F(RaceScreensTest, BackWhilePausedResumesAndDoesNotPauseAgain) {
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    TapBack();
    Step(2);
    // The second tap can mean resume only if the first one paused, so the test stops here
    // otherwise.
    ASSERT_TRUE(Gm().paused());
    ASSERT_EQ(Time::scale, 0.0f);
    TapBack();
    Step(2);
    EXPECT_FALSE(Gm().paused()) << "the open pause panel took the press";
    EXPECT_EQ(Time::scale, 1.0f);
    // Extra frames catch a pause the same press might set off late, after the panel has closed.
    Step(5);
    EXPECT_FALSE(Gm().paused());
}

TEST_F(RaceScreensTest, WithTheAutopilotDrivingThePlayersKeysAndPointerStillPressButtons) {
    // Set before Quick, so that the race starts with it.
    RaceOptions().autopilot = true;
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    Step(30);
    BaseController* car = Human(rm);
    ASSERT_NE(car, nullptr);
    const Vec3 before = car->transform().position();
    Step(30);
    EXPECT_GT(glm::length(car->transform().position() - before), 1.0f) << "the autopilot drives";
    TapBack();
    Step(2);
    EXPECT_TRUE(Gm().paused()) << "the back key still pauses";
    const UiRect* resume = ShownButton(Gm().pauseGamePanel.get(), "ResumeGame");
    ASSERT_NE(resume, nullptr);
    Click(*resume);
    Step(2);
    EXPECT_FALSE(Gm().paused()) << "and the pointer still presses";
    RaceOptions().autopilot = false;
}

TEST_F(RaceScreensTest, ResultsAreOneCardOverAHiddenHudAtEveryWindowSize) {
    RaceManager& rm = Quick(2, 0);
    RunUntilPlaying(rm);
    rm.EndRace();
    // A little over two seconds at 60 frames a second, enough for the results to open.
    Step(125);
    SceneObject& results = *Gm().endGamePanel;
    ASSERT_TRUE(results.activeSelf());
    EXPECT_FALSE(Scene::FindObject("HUD")) << "the race HUD is hidden under the results";
    SceneObject* card = FindBelow(results, "Card");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(Scene::FindObject("ReturnToMenu")) << "offline the back buttons could only log";

    const char* parts[] = {"TitleBackground", "PositionBadge", "PositionText", "Star0",         "Star1",
                           "Star2",           "Condition",     "TimeCaption",  "Time",          "CoinIcon",
                           "CoinsCaption",    "Coins",         "ExitGame",     "WatchAdsX3Coin"};
    const int sizes[][2] = {{1280, 720}, {800, 600}, {2560, 1440}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        Ui::SetScreenSize(size[0], size[1]);
        // Lays out at once, so the rects read below belong to the new size without a frame having
        // run.
        Ui::Layout();
        const ScreenRect window{{0, 0}, {static_cast<float>(size[0]), static_cast<float>(size[1])}};
        const ScreenRect c = card->Get<UiRect>()->rect();
        EXPECT_GE(c.min.x, window.min.x);
        EXPECT_GE(c.min.y, window.min.y);
        EXPECT_LE(c.max.x, window.max.x);
        EXPECT_LE(c.max.y, window.max.y);
        std::vector<std::pair<std::string, ScreenRect>> shown;
        for (const char* name : parts) {
            SceneObject* o = FindBelow(*card, name);
            ASSERT_NE(o, nullptr) << name;
            const UiRect* r = o->Get<UiRect>();
            // A part must exist but may be hidden; a hidden one takes no room, so it is left out
            // of both checks.
            if (!r->shown())
                continue;
            const ScreenRect& rr = r->rect();
            EXPECT_TRUE(rr.min.x >= c.min.x && rr.max.x <= c.max.x && rr.min.y >= c.min.y &&
                        rr.max.y <= c.max.y)
                << name << " lies outside the card";
            shown.emplace_back(name, rr);
        }
        // The next-level or retry button, whichever the outcome shows.
        for (const char* name : {"RestartOrNextLevelGame1", "RestartOrNextLevelGame0"})
            if (SceneObject* o = FindBelow(*card, name); o && o->activeInHierarchy())
                shown.emplace_back(name, o->Get<UiRect>()->rect());
        // j starts past i, so a pair is compared once and no part with itself.
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const ScreenRect& a = shown[i].second;
                const ScreenRect& b = shown[j].second;
                // Strict comparisons let parts touch: spans 0-10 and 10-20 fail 10 < 10 and do not
                // overlap.
                const bool overlap =
                    a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
                EXPECT_FALSE(overlap) << shown[i].first << " overlaps " << shown[j].first;
            }
    }
    // The card must show the same amount that was saved for the race.
    auto* coins = FindBelow(*card, "Coins")->Get<Label>();
    EXPECT_EQ(coins->text, std::to_string(PrefStore::Main().GetInt(PrefKeys::ResultCoin)));
}

} // namespace
} // namespace qv::game::test
