// The menu's videos end to end on the real "Menu" scene with the ad controller and the simulated
// provider: TRY lends the selected car for ten minutes, the star gift's video pays five times the gift,
// and the cross-promotion popup greets every menu load.

#include "engine/ads/SimulatedRewardedVideo.h"
#include "engine/ads/VideoOverlay.h"
#include "engine/core/Dispatch.h"
#include "engine/input/ScriptedInput.h"
#include "game/ads/PopupAds.h"
#include "game/menus/MenuFixture.h"

#include <string>

namespace qv::game::test {
namespace {

class MenuVideoTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        Dispatch::Clear();
        AdManager::videosEnabled = true;
        SimulatedAdSettings s;
        std::string error;
        ASSERT_TRUE(s.ApplyOptions("fill=1,delay=0.2,length=1,close=0,reward=before", error));
        SimulatedRewardedVideo::Configure(s);
        Prefs().SetString(PrefKeys::FirstPlayername, "OK");
    }
    void TearDown() override {
        MenuFixture::TearDown();
        Dispatch::Clear();
        SimulatedRewardedVideo::Configure({});
    }
    /// Opens the menu, closes the popup that greets it and waits for the first video to load.
    void OpenMenuWithVideo() {
        OpenMenu();
        ASSERT_TRUE(Shown("PopupAds"));
        Press("ClosePopupAds");
        EXPECT_FALSE(Shown("PopupAds"));
        Frames(20);
        ASSERT_EQ(Prefs().GetString(PrefKeys::RequestRewardAds), "OK");
    }
    /// Runs the shown video past its countdown and closes it by its button.
    void WatchToTheEnd() {
        ASSERT_NE(VideoOverlay::Showing(), nullptr);
        Frames(70);
        Press("CloseVideo");
        Frames(2);
        EXPECT_EQ(VideoOverlay::Showing(), nullptr);
    }
};

TEST_F(MenuVideoTest, TryLendsTheSelectedCarForTenMinutes) {
    Prefs().SetInt(PrefKeys::MainIDSkin, 1);
    OpenMenuWithVideo();
    EXPECT_TRUE(Shown("ButtonBuy"));
    Press("ButtonTry");
    EXPECT_EQ(Prefs().GetInt(PrefKeys::VideoAdRewarded), 0);
    WatchToTheEnd();
    EXPECT_EQ(Prefs().GetInt(PrefKeys::TimeIDTry(1)), secondsOfDay);
    EXPECT_EQ(Prefs().GetString(PrefKeys::TryStartUnix(1)),
              std::to_string(static_cast<long long>(wallSeconds)));
    EXPECT_EQ(Text("ButtonTry"), "10:00");
    EXPECT_TRUE(Shown("PanelModeGames")) << "the lent car can be raced";
    EXPECT_FALSE(Shown("ButtonBuy"));
    EXPECT_EQ(Prefs().GetString(PrefKeys::RequestRewardAds), "OK") << "the next video loaded at the payout";
}

// The video is the top screen: Right and the shoulders during it browse no car, so the loan goes to
// the car the player asked for (car 7; car 8 cannot be lent and the reward would be lost).
TEST_F(MenuVideoTest, KeysDuringTheVideoLeaveTheCarItLends) {
    Prefs().SetInt(PrefKeys::MainIDSkin, 7);
    OpenMenuWithVideo();
    Press("ButtonTry");
    ASSERT_NE(VideoOverlay::Showing(), nullptr);
    ScriptedInput hand;
    hand.TapKey(Key::Right);
    Frames(3);
    hand.PressButton(GamepadButton::RightShoulder);
    Frames(1);
    hand.ReleaseButton(GamepadButton::RightShoulder);
    Frames(1);
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 7);
    WatchToTheEnd();
    EXPECT_EQ(Prefs().GetInt(PrefKeys::TimeIDTry(7)), secondsOfDay);
    EXPECT_EQ(Prefs().GetInt(PrefKeys::MainIDSkin), 7);
}

TEST_F(MenuVideoTest, GiftVideoPaysFiveTimesTheGiftAndTheMenuShowsIt) {
    Prefs().SetInt(PrefKeys::StarOfLevel(0), 3);
    OpenMenuWithVideo();
    const int start = Prefs().GetInt(PrefKeys::Coin);
    Press("PanelModeGames");
    Press("ButtonGift"); // the first gift: 30 coins
    ASSERT_TRUE(Shown("watchAdsUI"));
    EXPECT_EQ(Text("CurrentCoinsText"), "30");
    EXPECT_EQ(Text("X3CoinsText"), "150");
    EXPECT_EQ(Prefs().GetInt(PrefKeys::Coin), start + 30);
    Frames(20);
    Press("ButtonWatchAdsX3");
    EXPECT_FALSE(Shown("watchAdsUI")) << "the panel closes as the video starts";
    WatchToTheEnd();
    EXPECT_EQ(Prefs().GetInt(PrefKeys::Coin), start + 150);
    EXPECT_EQ(Text("CoinText"), std::to_string(start + 150));
}

TEST_F(MenuVideoTest, VideoButtonsWaitForAReadyVideoAndARunWithoutAdsHasNoPopup) {
    SimulatedAdSettings s = SimulatedRewardedVideo::settings();
    s.fill = 0;
    SimulatedRewardedVideo::Configure(s);
    Prefs().SetInt(PrefKeys::MainIDSkin, 1);
    OpenMenu();
    Frames(30);
    EXPECT_EQ(Prefs().GetString(PrefKeys::RequestRewardAds), "");
    EXPECT_FALSE(ButtonNamed("ButtonTry")->interactable);

    Reset();
    AdManager::videosEnabled = false;
    OpenMenu();
    EXPECT_FALSE(Shown("PopupAds"));
    EXPECT_EQ(Prefs().GetInt(PrefKeys::IDGamePopupAds), 0) << "the rotation waits for a run with ads";
}

} // namespace
} // namespace qv::game::test
