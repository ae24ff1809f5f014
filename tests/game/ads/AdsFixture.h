#pragma once
// Fixture of the rewarded-video tests: a clean headless scene, an empty store, the simulated provider
// with chosen settings, and a fixed device clock.

#include "support/HeadlessScene.h"

#include "engine/ads/SimulatedRewardedVideo.h"
#include "engine/ads/VideoOverlay.h"
#include "engine/core/DeviceClock.h"
#include "engine/core/Dispatch.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Ui.h"
#include "game/ads/AdManager.h"
#include "game/progress/PrefKeys.h"

#include <string>

namespace qv::game::test {

class AdsFixture : public qv::test::HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        Clean();
    }
    void TearDown() override {
        HeadlessScene::TearDown();
        Clean();
        DeviceClock::UseRealClock();
    }
    static void Clean() {
        Dispatch::Clear();
        Input::Reset();
        Ui::SetScreenSize(1920, 1080);
        PrefStore::Main().Reset();
        SimulatedRewardedVideo::Configure({});
        SimulatedRewardedVideo::Seed(11);
        DeviceClock::Override([] { return 13 * 3600 + 5 * 60 + 9; }, [] { return 1'800'000'000.0; });
        AdManager::videosEnabled = true;
    }
    static void Configure(const char* options) {
        SimulatedAdSettings s;
        std::string error;
        ASSERT_TRUE(s.ApplyOptions(options, error)) << error;
        SimulatedRewardedVideo::Configure(s);
    }
    /// The run's controller, as a scene makes it.
    static AdManager& MakeController() {
        auto* ads = Scene::Create("AdManager")->Add<AdManager>();
        return *ads;
    }
    static void Seconds(float s) { Frames(static_cast<int>(s * 60 + 0.5f)); }
    static PrefStore& Prefs() { return PrefStore::Main(); }
    static std::string Key(std::string_view k) { return Prefs().GetString(k); }
    static int Int(std::string_view k) { return Prefs().GetInt(k); }
    /// Presses the video's close button; false when there is no video or it cannot close yet.
    static bool CloseVideo() {
        VideoOverlay* o = VideoOverlay::Showing();
        return o && o->Close();
    }
};

} // namespace qv::game::test
