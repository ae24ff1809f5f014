/*
 * Drives the simulated rewarded video frame by frame in a headless scene and checks which events
 * come out, in what order and on which frame. A typical test sets the options with Configure,
 * attaches a Recorder to a new video, calls Load, steps frames until the report arrives, calls
 * Show and then works the VideoOverlay. Events are queued rather than called on the spot, so a
 * test has to step at least one frame between an action and the event it expects. Settings, the
 * fill stream, input and the dispatch queue are static state, which the fixture puts back around
 * each test.
 */
#include "support/HeadlessScene.h"

#include "engine/ads/AdUnitId.h"
#include "engine/ads/RewardedVideoService.h"
#include "engine/ads/SimulatedRewardedVideo.h"
#include "engine/ads/VideoOverlay.h"
#include "engine/core/Dispatch.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

// Records every event of one video as a short word, in the order delivered.
struct Recorder {
    std::vector<std::string> events;
    // The callbacks keep a pointer to this recorder, so it must outlive the video. The tests
    // declare the Recorder before the video, which makes the video go first at the end of the
    // scope.
    void Attach(RewardedVideo& v) {
        v.onLoaded = [this] { events.push_back("loaded"); };
        v.onFailedToLoad = [this](const std::string& m) { events.push_back("failed:" + m); };
        v.onOpening = [this] { events.push_back("opening"); };
        v.onRewarded = [this](const AdReward&) { events.push_back("rewarded"); };
        v.onClosed = [this] { events.push_back("closed"); };
    }
};

// Counts the frames on which the scene's own back rule (pause, exit prompt) would run.
class BackRuleProbe : public Component {
    // Counts presses as an ordinary component of the scene, so a back press that the overlay has
    // taken shows up as a count that does not move.
    QV_COMPONENT(BackRuleProbe)
public:
    int presses = 0;
    void OnFrame() override { presses += Ui::BackPressed() ? 1 : 0; }
};

class RewardedVideoTest : public test::HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        Dispatch::Clear();
        Input::Reset();
        Ui::SetScreenSize(1920, 1080);
        // The settings and the fill stream are static and would carry over from one test to the
        // next. Default settings and a fixed seed make each test independent of the order they run
        // in.
        SimulatedRewardedVideo::Configure({});
        SimulatedRewardedVideo::Seed(7);
    }
    void TearDown() override {
        HeadlessScene::TearDown();
        Dispatch::Clear();
        Input::Reset();
        SimulatedRewardedVideo::Configure({});
    }
    // Starts from default settings, so keys not named in the options keep their defaults. A typo
    // in a test's option string fails that test here, with the parser's message.
    static SimulatedAdSettings Settings(const char* options) {
        SimulatedAdSettings s;
        std::string error;
        EXPECT_TRUE(s.ApplyOptions(options, error)) << error;
        return s;
    }
    // Goes through the service as the game would, and attaches the recorder before the caller can
    // load, so no event is missed.
    std::unique_ptr<RewardedVideo> Make(Recorder& rec) {
        auto v = RewardedVideoService::Create(kRewardedAdUnitId);
        rec.Attach(*v);
        return v;
    }
    // Converts seconds to steps at 60 frames a second. Adding 0.5 before the cast rounds to the
    // nearest frame instead of cutting down: 0.5 s gives 30.5, hence 30, and 0 s gives 0.
    static int FramesFor(float seconds) { return static_cast<int>(seconds * 60.0f + 0.5f); }
};

TEST_F(RewardedVideoTest, OptionsParseAndBadOnesChangeNothing) {
    SimulatedAdSettings s = Settings("fill=0.25,fail=Network down,delay=2,length=3.5,close=1,reward=after");
    EXPECT_FLOAT_EQ(s.fill, 0.25f);
    EXPECT_EQ(s.fail, "Network down");
    EXPECT_FLOAT_EQ(s.delay, 2);
    EXPECT_FLOAT_EQ(s.length, 3.5f);
    EXPECT_FLOAT_EQ(s.close, 1);
    EXPECT_FALSE(s.rewardBeforeClose);

    // Covers numbers out of range, text that is no number, nan, an unknown reward word, an unknown
    // key and a key without a value. Each starts from a fresh copy of the good settings, so fill
    // must still read 0.25 after a refusal.
    for (const char* bad :
         {"fill=1.5", "fill=x", "delay=-1", "length=nan", "reward=later", "speed=3", "fill", "close=1e9"}) {
        SimulatedAdSettings t = s;
        std::string error;
        EXPECT_FALSE(t.ApplyOptions(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_FLOAT_EQ(t.fill, 0.25f) << bad;
        EXPECT_EQ(t.fail, "Network down") << bad;
    }
}

TEST_F(RewardedVideoTest, SettingsFileAppliesItsKeysAndRefusesBadValues) {
    // Each write below sits in one statement whose temporary stream closes at its end, so the text
    // is on disk before ApplyFile reads it.
    const std::string path = ::testing::TempDir() + "ads_settings.json";
    { std::ofstream(path) << R"({"fill": 0.5, "delay": 0.25, "reward": "after"})"; }
    SimulatedAdSettings s;
    std::string error;
    ASSERT_TRUE(s.ApplyFile(path, error)) << error;
    EXPECT_FLOAT_EQ(s.fill, 0.5f);
    EXPECT_FLOAT_EQ(s.delay, 0.25f);
    EXPECT_FALSE(s.rewardBeforeClose);
    EXPECT_FLOAT_EQ(s.length, 5); // untouched keys keep their values

    { std::ofstream(path) << R"({"fill": 2})"; }
    EXPECT_FALSE(s.ApplyFile(path, error));
    // The message has to name the key at fault, and the refused 2 must leave the 0.5 from the
    // first file in place.
    EXPECT_NE(error.find("fill"), std::string::npos);
    EXPECT_FLOAT_EQ(s.fill, 0.5f);
    EXPECT_FALSE(s.ApplyFile(path + ".missing", error));

    // The shipped settings file parses.
    SimulatedAdSettings shipped;
    EXPECT_TRUE(shipped.ApplyFile(QV_DATA_DIR "/ads.json", error)) << error;
}

TEST_F(RewardedVideoTest, LoadReportsAfterItsDelayOnALaterFrameNeverFromInsideLoad) {
    struct Case {
        const char* options;
        std::string expected;
    };
    // The last case shows that a fail text wins even over a certain fill. With fill=0 and no fail
    // text the message is "No fill".
    const Case cases[] = {
        {"delay=0", "loaded"},
        {"delay=0.5", "loaded"},
        {"delay=0,fill=0", "failed:No fill"},
        {"delay=0.5,fail=Timeout", "failed:Timeout"},
        {"delay=0,fill=1,fail=Offline", "failed:Offline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        Reset();
        Dispatch::Clear();
        SimulatedRewardedVideo::Configure(Settings(c.options));
        Recorder rec;
        auto video = Make(rec);
        // Capture starts after Make because creating a video logs its ad unit, which would upset
        // the count of one line below.
        LogCapture log;
        video->Load({{"Game"}});
        EXPECT_TRUE(rec.events.empty()) << "nothing is reported from inside Load";
        // With delay=0.5 this is 30 silent frames and the report comes on the 31st; with delay=0
        // it is no frames and the report comes on the first.
        const int frames = FramesFor(SimulatedRewardedVideo::settings().delay);
        Frames(frames);
        EXPECT_TRUE(rec.events.empty()) << "the report waits for the next frame boundary";
        Frames(1);
        ASSERT_EQ(rec.events, std::vector<std::string>{c.expected});
        EXPECT_EQ(video->IsLoaded(), c.expected == "loaded");
        EXPECT_EQ(log.Lines().size(), 1u) << "one log line per event";
        Frames(30);
        EXPECT_EQ(rec.events.size(), 1u) << "no retry";
    }
}

TEST_F(RewardedVideoTest, LoadDelayRunsOnUnscaledTime) {
    SimulatedRewardedVideo::Configure(Settings("delay=1"));
    Recorder rec;
    auto video = Make(rec);
    Time::scale = 0;
    video->Load({});
    // The one second delay takes 60 frames and the report one more, which leaves one to spare. On
    // scaled time the delay would never run out, as the scale is 0.
    Frames(62);
    EXPECT_EQ(rec.events, std::vector<std::string>{"loaded"});
}

TEST_F(RewardedVideoTest, FillIsDrawnFromItsOwnSeededStream) {
    // Plays 24 loads with an even chance of a fill and returns one character for each, '1' for
    // loaded and '0' for anything else, so two runs compare as strings.
    auto run = [this](uint64_t seed, bool touchGameRandom) {
        SimulatedRewardedVideo::Configure(Settings("delay=0,fill=0.5"));
        SimulatedRewardedVideo::Seed(seed);
        std::string outcomes;
        for (int i = 0; i < 24; ++i) {
            Recorder rec;
            auto v = Make(rec);
            v->Load({});
            if (touchGameRandom)
                Random::Next(); // the race's own draws do not shift the ad stream
            Frames(2);
            outcomes += rec.events.size() == 1 && rec.events[0] == "loaded" ? '1' : '0';
        }
        return outcomes;
    };
    Random::Seed(1);
    const std::string a = run(42, false);
    const uint64_t gameDraw = Random::Next();
    Random::Seed(1);
    const std::string b = run(42, true);
    // The second run drew from the game's source after each load. Equal strings mean those extra
    // draws left the fills alone.
    EXPECT_EQ(a, b);
    // Both outcomes must occur, or the equal strings could come from a fill that ignores chance.
    EXPECT_NE(a.find('1'), std::string::npos);
    EXPECT_NE(a.find('0'), std::string::npos);
    // Loads never draw from the game's random source.
    Random::Seed(1);
    run(42, false);
    EXPECT_EQ(Random::Next(), gameDraw);
}

TEST_F(RewardedVideoTest, DestroyedVideoReportsNothingMore) {
    SimulatedRewardedVideo::Configure(Settings("delay=0"));
    Recorder rec;
    auto video = Make(rec);
    video->Load({}); // an instant load: its event is queued now
    // The recorder is still alive here, so its list can be read after the video has gone.
    video.reset();
    Frames(5);
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(RewardedVideoTest, ShowWithoutALoadedVideoDoesNothing) {
    Recorder rec;
    auto video = Make(rec);
    LogCapture log;
    video->Show();
    Frames(2);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(VideoOverlay::Showing(), nullptr);
    EXPECT_TRUE(log.Contains("Show with no loaded video", LogLevel::Warning));
}

TEST_F(RewardedVideoTest, ShownVideoPaysOnlyWhenItsCountdownEnds) {
    struct Case {
        const char* options;
        float closeAt; // seconds after opening
        std::vector<std::string> expected;
    };
    // A 2 s video lasts 120 frames. Closing at 0.5 s (30 frames) or 1 s (60) comes too early and
    // pays nothing, while 2.5 s (150) is past the end and pays. The reward option only moves the
    // payment to one side or the other of "closed".
    const Case cases[] = {
        {"delay=0,length=2,close=0", 0.5f, {"loaded", "opening", "closed"}},
        {"delay=0,length=2,close=0,reward=before", 2.5f, {"loaded", "opening", "rewarded", "closed"}},
        {"delay=0,length=2,close=0,reward=after", 2.5f, {"loaded", "opening", "closed", "rewarded"}},
        {"delay=0,length=2,close=0,reward=after", 1.0f, {"loaded", "opening", "closed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " close at " + std::to_string(c.closeAt));
        Reset();
        Dispatch::Clear();
        SimulatedRewardedVideo::Configure(Settings(c.options));
        Recorder rec;
        auto video = Make(rec);
        video->Load({{"Game"}});
        Frames(2);
        video->Show();
        EXPECT_EQ(rec.events.back(), "loaded") << "opening waits for the next frame";
        Frames(FramesFor(c.closeAt));
        VideoOverlay* overlay = VideoOverlay::Showing();
        ASSERT_NE(overlay, nullptr);
        EXPECT_TRUE(overlay->Close());
        Frames(2);
        EXPECT_EQ(rec.events, c.expected);
        EXPECT_EQ(VideoOverlay::Showing(), nullptr);
        // Closing must remove the overlay's object from the scene as well as clear Showing.
        EXPECT_EQ(Scene::FindObject("RewardedVideo"), nullptr);
    }
}

TEST_F(RewardedVideoTest, CountdownRunsOnUnscaledTimeAndTheCloseButtonWaitsForItsSetting) {
    SimulatedRewardedVideo::Configure(Settings("delay=0,length=5,close=3"));
    Recorder rec;
    auto video = Make(rec);
    video->Load({});
    Frames(2);
    Time::scale = 0; // the game is paused behind the video
    video->Show();
    Frames(1);
    VideoOverlay* overlay = VideoOverlay::Showing();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->countdownText(), "Reward in 5");
    EXPECT_FALSE(overlay->closeShown());
    EXPECT_FALSE(overlay->Close()) << "no way out before the close button shows";
    // The checks fall after 1, 61, 181 and 301 frames from Show, so close=3 has passed at the
    // third and length=5 at the fourth.
    Frames(60);
    EXPECT_EQ(overlay->countdownText(), "Reward in 4");
    Frames(FramesFor(2));
    EXPECT_TRUE(overlay->closeShown());
    EXPECT_EQ(overlay->countdownText(), "Reward in 2");
    Frames(FramesFor(2));
    EXPECT_EQ(overlay->countdownText(), "Reward earned");
    EXPECT_TRUE(overlay->earned());
}

TEST_F(RewardedVideoTest, BackKeyClosesOnlyOnceTheCloseButtonShowsAndNeverReachesTheScene) {
    SimulatedRewardedVideo::Configure(Settings("delay=0,length=4,close=1"));
    auto* probe = Scene::Create("Probe")->Add<BackRuleProbe>();
    Scene::Create("Menu")->Add<Canvas>();
    ScriptedInput input;
    input.TapKey(Key::Back);
    Frames(3);
    ASSERT_EQ(probe->presses, 1) << "with no video the scene's back rule runs";

    Recorder rec;
    auto video = Make(rec);
    video->Load({});
    Frames(2);
    video->Show();
    input.TapKey(Key::Back);
    // Three frames are about 0.05 s, well short of close=1. The 60 that follow carry the video
    // past one second but not to its 4 s end, so the list below holds no "rewarded".
    Frames(3);
    ASSERT_NE(VideoOverlay::Showing(), nullptr) << "back does nothing while the video cannot be closed";
    Frames(60);
    input.TapKey(Key::Back);
    Frames(3);
    EXPECT_EQ(VideoOverlay::Showing(), nullptr);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"loaded", "opening", "closed"}));
    EXPECT_EQ(probe->presses, 1) << "the video took both presses";
}

TEST_F(RewardedVideoTest, OverlayCatchesThePointerAndItsCloseButtonIsPressedByName) {
    SimulatedRewardedVideo::Configure(Settings("delay=0,length=1,close=0"));
    // A button of the game under the video.
    SceneObject* canvas = Scene::Create("Menu");
    // The game's canvas gets a high sort order, so the overlay has to win the pointer even against
    // that.
    canvas->Add<Canvas>()->sortOrder = 100;
    SceneObject* under = Scene::Create("Under", &canvas->transform());
    under->Add<UiRect>()->Stretch();
    under->Add<Image>();
    int clicks = 0;
    under->Add<Button>()->AddListener([&clicks] { ++clicks; });

    Recorder rec;
    auto video = Make(rec);
    video->Load({});
    Frames(2);
    video->Show();
    ScriptedInput input;
    input.Click({960, 540});
    Frames(3);
    EXPECT_EQ(clicks, 0) << "a click on the video reaches nothing below it";

    SceneObject* close = Scene::FindObject("CloseVideo");
    ASSERT_NE(close, nullptr);
    ASSERT_NE(close->Get<Button>(), nullptr);
    // The click point is read from the button's rect after a layout pass, so the test does not
    // depend on fixed coordinates for it.
    Ui::Layout();
    input.Click(close->Get<UiRect>()->rect().center());
    Frames(3);
    EXPECT_EQ(VideoOverlay::Showing(), nullptr);
    // The same point as the first click. That it now counts shows the earlier zero came from the
    // overlay and not from a click that missed.
    input.Click({960, 540});
    Frames(3);
    EXPECT_EQ(clicks, 1) << "the game's button works again once the video is closed";
}

TEST_F(RewardedVideoTest, DestroyingAShowingVideoLeavesTheOverlayUpWithNoEvents) {
    SimulatedRewardedVideo::Configure(Settings("delay=0,length=1,close=0"));
    Recorder rec;
    auto video = Make(rec);
    video->Load({});
    Frames(2);
    video->Show();
    Frames(2);
    video.reset();
    // Runs 90 more frames, past the 1 s length, so the countdown ends with no owner to pay.
    Frames(FramesFor(1.5f));
    VideoOverlay* overlay = VideoOverlay::Showing();
    ASSERT_NE(overlay, nullptr) << "the video stays on screen";
    EXPECT_TRUE(overlay->Close());
    Frames(2);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"loaded", "opening"}));
}

TEST_F(RewardedVideoTest, OverlaySurvivesASceneLoad) {
    // The scene builds nothing, so an overlay found after the load must be the one shown before
    // it.
    Scenes::Register("AdsTestScene", [] {});
    SimulatedRewardedVideo::Configure(Settings("delay=0"));
    Recorder rec;
    auto video = Make(rec);
    video->Load({});
    Frames(2);
    video->Show();
    Scenes::Load("AdsTestScene");
    Frames(2);
    EXPECT_NE(VideoOverlay::Showing(), nullptr);
}

TEST_F(RewardedVideoTest, InjectedEventsArriveLikeTheProvidersOwnAndCreationLogsTheAdUnit) {
    // Capture has to start before Make here, since the ad unit is logged during creation.
    LogCapture log;
    Recorder rec;
    auto video = Make(rec);
    EXPECT_TRUE(log.Contains(std::string("ad unit ") + kRewardedAdUnitId));
    auto* sim = SimulatedRewardedVideo::Latest();
    ASSERT_EQ(sim, video.get());
    // Injected events skip the usual conditions: a reward arrives without a Show, twice, and a
    // failure follows a load. They still wait in the queue and come out in order on a single
    // frame.
    sim->InjectLoaded();
    sim->InjectRewarded();
    sim->InjectRewarded();
    sim->InjectFailedToLoad("boom");
    EXPECT_TRUE(rec.events.empty());
    Frames(1);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"loaded", "rewarded", "rewarded", "failed:boom"}));
}

} // namespace
} // namespace qv
