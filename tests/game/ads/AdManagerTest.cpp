// The rewarded-video controller against the simulated provider: what the saved keys, the pause flag
// and the log say through loading, failing, showing, closing early and earning the reward, and what
// each kind of reward pays.

#include "game/ads/AdManager.h"

#include "AdsFixture.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/menus/EndGameUI.h"
#include "game/menus/WatchAdsUI.h"

#include <functional>
#include <string>
#include <vector>

namespace qv::game::test {
namespace {

// Drives a rewarded-video controller through a simulated provider and checks what it leaves
// behind: saved keys, coins, the pause flag, label texts, time scale and log lines. An option
// string sets the provider's load delay, video length and reward timing, and must be in place
// before the video is requested. Results arrive over later frames, so a test requests, steps time,
// shows, steps again and only then reads the state. The saved reward kind selects the payout, so
// it is written before the video is shown. The two table tests reset the fixture themselves for
// each row, because rows share one test body.
class AdManagerTest : public AdsFixture {
protected:
    // Counts matching lines, not occurrences, so a line holding the text twice adds one. Contains
    // can only show that a line exists; this shows that it appeared exactly once or twice.
    static int Count(const LogCapture& log, const std::string& text) {
        int n = 0;
        for (const LogLine& l : log.Lines())
            n += l.text.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    /// Loads a video, asks for reward `kind` and shows it until the reward is earned.
    static void ShowAndEarn(AdManager& ads, int kind) {
        // Callers need delay=0 and length=1: two frames must be enough to load, and the 1.2
        // seconds below must outlast the video. On return the video is still open. The ASSERT
        // leaves only this helper, so after a failed load the calling test runs on into its own
        // checks.
        ads.RequestRewardAdNormal();
        Frames(2);
        ASSERT_EQ(Key(PrefKeys::RequestRewardAds), "OK");
        Prefs().SetInt(PrefKeys::VideoAdRewarded, kind);
        ads.ShowRewardAdNormal();
        Seconds(1.2f);
    }
};

TEST_F(AdManagerTest, ControllerPathsThroughTheProvidersSettings) {
    struct Case {
        const char* name;
        const char* options;
        std::function<void(AdManager&)> act;
        // The saved keys are compared after act returns, so these two fields are the final values;
        // states passed through on the way are checked inside act.
        const char* requestRewardAds;
        const char* successLoadAds;
        int coinsGained;
        int videosMade; // loads started
        // Fragments that must all turn up somewhere in the log. Their order is not checked, and an
        // empty list checks nothing.
        std::vector<const char*> logs;
    };
    const Case cases[] = {
        {"loaded",
         "delay=0.5",
         [](AdManager& ads) {
             ads.RequestRewardAdNormal();
             Seconds(1);
         },
         "OK",
         "",
         0,
         1,
         {"Rewarded video loaded"}},
        {"no fill: the buttons stay off and nothing is retried",
         "fill=0,delay=0.5",
         [](AdManager& ads) {
             ads.RequestRewardAdNormal();
             // Ten times the load delay, so a retry would have time to start and would raise the
             // count of created videos above 1.
             Seconds(5);
             ads.ShowRewardAdNormal();
             Frames(2);
             EXPECT_EQ(VideoOverlay::Showing(), nullptr) << "showing with nothing ready does nothing";
         },
         "",
         "",
         0,
         1,
         {"failed to load (quorvel-test-rewarded): No fill"}},
        {"every load fails with the set text",
         "fail=Offline,delay=0",
         [](AdManager& ads) {
             ads.RequestRewardAdNormal();
             Seconds(2);
         },
         "",
         "",
         0,
         1,
         {"failed to load (quorvel-test-rewarded): Offline"}},
        {"shown, then closed early: nothing paid, nothing requested",
         "delay=0,length=5,close=0",
         [](AdManager& ads) {
             ads.RequestRewardAdNormal();
             Frames(2);
             ads.ShowRewardAdNormal();
             EXPECT_EQ(Key(PrefKeys::RequestRewardAds), "") << "a shown video is no longer ready";
             // One second into a five-second video, so the close below comes before the reward is
             // earned and the coins must stay unchanged.
             Seconds(1);
             EXPECT_TRUE(ads.isPaused) << "the video is open";
             EXPECT_TRUE(CloseVideo());
             Frames(2);
         },
         "",
         "",
         0,
         1,
         {"Rewarded video opening", "Rewarded video closed"}},
        {"reward reported before the close",
         "delay=0,length=1,close=0,reward=before",
         [](AdManager& ads) {
             ShowAndEarn(ads, 1);
             EXPECT_EQ(Key(PrefKeys::SuccessLoadAds), "OK") << "set when the reward is earned";
             // The pause flag drops with the reward, although the video is still on screen until
             // CloseVideo below. That close then empties SuccessLoadAds again, which is why this
             // row ends with an empty key and the next one with OK.
             EXPECT_FALSE(ads.isPaused);
             EXPECT_TRUE(CloseVideo());
             Frames(2);
         },
         "",
         "",
         120,
         1,
         {"earned its reward"}},
        {"reward reported after the close",
         "delay=0,length=1,close=0,reward=after",
         [](AdManager& ads) {
             ShowAndEarn(ads, 1);
             // The video has played out but the provider holds the reward back, so nothing may be
             // marked as earned yet. The report follows the close, and the key it sets stays.
             EXPECT_EQ(Key(PrefKeys::SuccessLoadAds), "");
             EXPECT_TRUE(CloseVideo());
             Frames(2);
         },
         "",
         "OK",
         120,
         1,
         {"earned its reward"}},
        {"a request while a video waits keeps it",
         "delay=0",
         [](AdManager& ads) {
             ads.RequestRewardAdNormal();
             Frames(2);
             SimulatedRewardedVideo* waiting = SimulatedRewardedVideo::Latest();
             ads.RequestRewardAdNormal();
             Frames(2);
             // The same object must still be the latest: a replacement would throw away a video
             // that is ready to show.
             EXPECT_EQ(SimulatedRewardedVideo::Latest(), waiting);
             EXPECT_TRUE(waiting->IsLoaded());
         },
         "OK",
         "",
         0,
         1,
         {}},
        {"a request during a load abandons it",
         "delay=1",
         [](AdManager& ads) {
             // A second capture inside the row's own one. Both must receive the lines, since the
             // outer one still has to count two created videos.
             LogCapture log;
             ads.RequestRewardAdNormal();
             // Half way through the one-second load. The first load would have finished at 1.0 s
             // and the second does at 1.5 s; the two seconds waited below cover both, so a late
             // report from the first would be counted.
             Seconds(0.5f);
             ads.RequestRewardAdNormal();
             Seconds(2);
             EXPECT_EQ(Count(log, "Rewarded video loaded"), 1) << "the abandoned load reports nothing";
         },
         "OK",
         "",
         0,
         2,
         {}},
        {"a car loan destroys the shown video and loads the next",
         "delay=0.5,length=1,close=0",
         [](AdManager& ads) {
             // The skin number becomes part of the loan's key, so the time is read back through
             // TimeIDTry(3).
             Prefs().SetInt(PrefKeys::MainIDSkin, 3);
             ads.RequestRewardAdNormal();
             Seconds(1);
             Prefs().SetInt(PrefKeys::VideoAdRewarded, 0);
             ads.ShowRewardAdNormal();
             Seconds(2);
             // The time of day in seconds: 13:05:09 is 13 x 3600 + 5 x 60 + 9 = 47109.
             EXPECT_EQ(Int(PrefKeys::TimeIDTry(3)), 47109);
             // The old video is still on screen; its closing is never reported.
             EXPECT_TRUE(CloseVideo());
             Frames(2);
         },
         "OK",
         "OK",
         0,
         2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's own set-up runs once per test, not once per row, so without these two
        // calls a row would inherit the keys and the controller of the row before.
        Reset();
        Clean();
        Configure(c.options);
        Prefs().SetInt(PrefKeys::Coin, 1000);
        Prefs().SetInt(PrefKeys::ResultCoin, 30);
        Prefs().SetInt(PrefKeys::VideoAdRewarded, 1);
        // Starts before the controller exists and lives until the row ends, so the count of
        // created videos covers the whole row.
        LogCapture log;
        AdManager& ads = MakeController();
        c.act(ads);
        EXPECT_EQ(Key(PrefKeys::RequestRewardAds), c.requestRewardAds);
        EXPECT_EQ(Key(PrefKeys::SuccessLoadAds), c.successLoadAds);
        // Measured from the 1000 set above. A race reward gives 4 x 30 = 120, as the race itself
        // has already paid the first 30.
        EXPECT_EQ(Int(PrefKeys::Coin) - 1000, c.coinsGained);
        EXPECT_FALSE(ads.isPaused);
        EXPECT_EQ(Count(log, "Rewarded video created"), c.videosMade);
        for (const char* line : c.logs)
            EXPECT_TRUE(log.Contains(line)) << line;
    }
}

TEST_F(AdManagerTest, StartUpForgetsAReadyVideoOfAnEarlierRunAndCopiesRemoveThemselves) {
    Prefs().SetString(PrefKeys::RequestRewardAds, "OK");
    AdManager& first = MakeController();
    EXPECT_EQ(Key(PrefKeys::RequestRewardAds), "");
    EXPECT_EQ(AdManager::Instance.get(), &first);
    MakeController();
    // The second controller is gone only after a frame has passed; the first must remain both the
    // instance and the current reward control.
    Frames(1);
    EXPECT_EQ(Scene::FindAll<AdManager>().size(), 1u);
    EXPECT_EQ(AdManager::Instance.get(), &first);
    EXPECT_EQ(RewardAdControl::Current(), &first);

    Configure("delay=0");
    first.RequestRewardAdNormal();
    Frames(2);
    EXPECT_EQ(Key(PrefKeys::RequestRewardAds), "OK");
    Scene::BroadcastAppQuit();
    EXPECT_EQ(Key(PrefKeys::RequestRewardAds), "") << "quitting forgets the ready video";
}

TEST_F(AdManagerTest, PayoutsByKind) {
    struct Case {
        const char* name;
        int kind;
        int coinsGained;
        const char* loanStamp; // "TryStartUnix3"
        int loanTime;          // "TimeIDTry3"
    };
    // Kinds 1 and 0 each have a payout of their own, and 7 stands for any number without one. The
    // rows without a loan also check that no loan keys were written.
    const Case cases[] = {
        {"race coins: ResultCoin 30 gives 120 more", 1, 120, "", 0},
        {"car loan at 13:05:09", 0, 0, "1800000000", 47109},
        {"an unknown kind pays nothing", 7, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Clean();
        Configure("delay=0,length=1,close=0");
        Prefs().SetInt(PrefKeys::Coin, 500);
        Prefs().SetInt(PrefKeys::ResultCoin, 30);
        Prefs().SetInt(PrefKeys::MainIDSkin, 3);
        AdManager& ads = MakeController();
        ShowAndEarn(ads, c.kind);
        EXPECT_EQ(Int(PrefKeys::Coin) - 500, c.coinsGained);
        EXPECT_EQ(Key("TryStartUnix3"), c.loanStamp);
        EXPECT_EQ(Int(PrefKeys::TimeIDTry(3)), c.loanTime);
        EXPECT_EQ(Int(PrefKeys::VideoAdRewarded), c.kind) << "the payout leaves the kind as it was";
    }
}

TEST_F(AdManagerTest, RaceCoinsVideoRaisesTheResultsLabelsToFiveTimes) {
    Configure("delay=0,length=1,close=0");
    Prefs().SetInt(PrefKeys::Coin, 500);
    Prefs().SetInt(PrefKeys::ResultCoin, 30);
    Prefs().SetString(PrefKeys::ResultGame, "WIN!");
    AdManager& ads = MakeController();
    SceneObject* panel = Scene::Create("EndGamePanel");
    auto* results = panel->Add<EndGameUI>();
    results->coins1 = Scene::Create("Coins1", &panel->transform())->Add<Label>();
    results->coins2 = Scene::Create("Coins2", &panel->transform())->Add<Label>();
    // The labels are assigned before the panel is switched off and on, so they are in place when
    // it opens. The balance of 530 then shows that only one opening paid: 500 + 30.
    panel->SetActive(false);
    panel->SetActive(true); // the results screen opens and pays the race's coins once
    ASSERT_EQ(Int(PrefKeys::Coin), 530);
    ShowAndEarn(ads, 1);
    // 530 + 4 x 30 = 650. The labels show the race's total, 30 + 120 = 150, not the balance.
    EXPECT_EQ(Int(PrefKeys::Coin), 650) << "5 x 30 in all";
    EXPECT_EQ(results->coins1->text, "150");
    EXPECT_EQ(results->coins2->text, "150");
}

TEST_F(AdManagerTest, GiftVideoPaysFourTimesTheGiftMoreAndOnlyWhileItsPanelExists) {
    Configure("delay=0,length=1,close=0");
    Prefs().SetInt(PrefKeys::Coin, 500);
    AdManager& ads = MakeController();
    SceneObject* panel = Scene::Create("WatchAdsUI");
    auto* gift = panel->Add<WatchAdsUI>();
    gift->coins = 40;
    ShowAndEarn(ads, 2);
    // 500 + 4 x 40 = 660. The size of the gift is read from the panel, which is why the second
    // half of the test removes it.
    EXPECT_EQ(Int(PrefKeys::Coin), 660);
    Frames(2);
    EXPECT_EQ(Key(PrefKeys::RequestRewardAds), "OK") << "the next video loads at once";
    EXPECT_EQ(Key(PrefKeys::SuccessLoadAds), "OK");
    EXPECT_TRUE(CloseVideo());

    Remove(panel);
    Frames(1);
    LogCapture log;
    Prefs().SetInt(PrefKeys::VideoAdRewarded, 2);
    // No request is needed here, since the next video was loaded right after the first reward.
    ads.ShowRewardAdNormal();
    Seconds(1.2f);
    EXPECT_EQ(Int(PrefKeys::Coin), 660) << "with the panel gone the gift's size is unknown";
    EXPECT_TRUE(log.Contains("gift panel is gone", LogLevel::Error));
}

TEST_F(AdManagerTest, ADoubledRewardReportPaysOnce) {
    // A thirty-second video cannot earn its own reward within these few frames, so the two
    // injected reports are the only ones.
    Configure("delay=0,length=30,close=0");
    Prefs().SetInt(PrefKeys::ResultCoin, 30);
    AdManager& ads = MakeController();
    ads.RequestRewardAdNormal();
    Frames(2);
    Prefs().SetInt(PrefKeys::VideoAdRewarded, 1);
    ads.ShowRewardAdNormal();
    Frames(2);
    LogCapture log;
    SimulatedRewardedVideo* video = SimulatedRewardedVideo::Latest();
    video->InjectRewarded();
    video->InjectRewarded();
    Frames(1);
    // No balance was set, so this is the whole payout: 4 x 30 once. Paying both reports would give
    // 240.
    EXPECT_EQ(Int(PrefKeys::Coin), 120);
    EXPECT_TRUE(log.Contains("pays nothing", LogLevel::Warning));
}

TEST_F(AdManagerTest, RaceCoinsArrivingAfterTheRaceSceneIsGonePayWithoutTheLabels) {
    Scenes::Register("AdsTestResults", [] {
        Scene::Create("AdManager")->Add<AdManager>();
        SceneObject* panel = Scene::Create("EndGamePanel");
        auto* results = panel->Add<EndGameUI>();
        results->coins1 = Scene::Create("Coins1", &panel->transform())->Add<Label>();
        results->coins2 = Scene::Create("Coins2", &panel->transform())->Add<Label>();
    });
    Scenes::Register("AdsTestMenu", [] {});
    // With reward=after the report waits for the close, which lets the scene change come between
    // the end of the video and its payout.
    Configure("delay=0,length=1,close=0,reward=after");
    Prefs().SetInt(PrefKeys::Coin, 500);
    Prefs().SetInt(PrefKeys::ResultCoin, 30);
    ASSERT_TRUE(Scenes::LoadNow("AdsTestResults"));
    Frames(1);
    ASSERT_NE(EndGameUI::Instance.get(), nullptr);
    AdManager& ads = *AdManager::Instance.get();
    ShowAndEarn(ads, 1);
    Scenes::Load("AdsTestMenu"); // the player left for the menu while the video showed
    // Load takes effect in a later frame, unlike LoadNow above. The results screen must be gone
    // before the video closes, or the payout would still find its labels.
    Frames(2);
    EXPECT_EQ(EndGameUI::Instance.get(), nullptr);
    EXPECT_TRUE(CloseVideo());
    Frames(2);
    // 30 paid by the results screen on opening and 120 by the video. The controller has to outlive
    // its scene for the second part to arrive.
    EXPECT_EQ(Int(PrefKeys::Coin), 500 + 30 + 120);
}

TEST_F(AdManagerTest, PauseForVideoFreezesTheGameUntilTheVideoCloses) {
    Configure("delay=0,length=5,close=0");
    AdManager& ads = MakeController();
    ads.RequestRewardAdNormal();
    Frames(2);
    ads.ShowRewardAdNormal();
    Frames(1);
    ASSERT_TRUE(ads.isPaused);
    LogCapture log;
    ads.StartPause();
    EXPECT_EQ(Time::scale, 0);
    EXPECT_TRUE(log.Contains("paused while a video shows"));
    Seconds(1);
    // Still frozen after a second: the pause is tied to the video and not to a timer.
    EXPECT_EQ(Time::scale, 0);
    EXPECT_TRUE(CloseVideo());
    Frames(3);
    EXPECT_EQ(Time::scale, 1);
    EXPECT_TRUE(log.Contains("the game runs again"));

    // Not paused: the sequence resumes the game in the same frame.
    ads.StartPause();
    EXPECT_EQ(Time::scale, 1);
    // The app's own pause sets the same flag as an open video.
    ads.OnAppPause(true);
    EXPECT_TRUE(ads.isPaused);
    ads.OnAppPause(false);
    EXPECT_FALSE(ads.isPaused);
}

} // namespace
} // namespace qv::game::test
