// The results screen's coins video in a real offline race: the button is pressable while a video is
// ready, the video shows over the results, and closing it after the countdown leaves five times the
// race's coins in the purse and on the screen.

#include "engine/ads/SimulatedRewardedVideo.h"
#include "engine/ads/VideoOverlay.h"
#include "engine/core/Dispatch.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/menus/EndGameUI.h"
#include "game/race_end/RaceEndScene.h"

#include <string>

namespace qv::game::test {
namespace {

class RaceCoinsVideoTest : public RaceEndScene {
protected:
    void SetUp() override {
        RaceEndScene::SetUp();
        Dispatch::Clear();
        SimulatedAdSettings s;
        std::string error;
        ASSERT_TRUE(s.ApplyOptions("fill=1,delay=0.5,length=2,close=0,reward=before", error));
        SimulatedRewardedVideo::Configure(s);
    }
    void TearDown() override {
        RaceEndScene::TearDown();
        Dispatch::Clear();
        SimulatedRewardedVideo::Configure({});
    }
    /// Clicks the shown button `name` below `parent` and runs two frames.
    void Press(SceneObject* parent, const char* name) {
        const UiRect* b = ShownButton(parent, name);
        ASSERT_NE(b, nullptr) << name;
        Click(*b);
        Step(2);
    }
};

TEST_F(RaceCoinsVideoTest, CoinsVideoPaysFiveTimesTheRaceCoins) {
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    PrefStore::Main().SetInt(PrefKeys::Coin, 100);
    rm.EndRace();
    PrefStore::Main().SetInt(PrefKeys::ResultCoin, 30); // a purse the test can follow
    SceneObject* results = Gm().endGamePanel.get();
    for (int i = 0; i < 200 && !results->activeSelf(); ++i)
        Step(1);
    ASSERT_TRUE(results->activeSelf());
    Step(1);
    auto* ui = results->Get<EndGameUI>();
    ASSERT_EQ(PrefStore::Main().GetInt(PrefKeys::Coin), 130);
    ASSERT_TRUE(ui->watchAdsButton->interactable) << "the video asked for at the race start is ready";

    Press(results, "WatchAdsX3Coin");
    ASSERT_NE(VideoOverlay::Showing(), nullptr);
    EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::VideoAdRewarded), 1);
    Step(1);
    EXPECT_FALSE(ui->watchAdsButton->interactable) << "the shown video is no longer ready";
    Step(150); // the countdown runs out
    Press(VideoOverlay::Showing() ? &VideoOverlay::Showing()->object() : nullptr, "CloseVideo");
    Step(2);
    EXPECT_EQ(VideoOverlay::Showing(), nullptr);
    EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::Coin), 100 + 5 * 30);
    EXPECT_EQ(ui->coins1->text, "150");
    EXPECT_FALSE(ui->watchAdsButton->interactable) << "no new video until the next scene asks";
}

} // namespace
} // namespace qv::game::test
