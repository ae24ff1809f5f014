// The interface sound service: one per run whatever the scenes hold, clicks sharing one source, and
// one-shots that follow the mute flag and last one second. Also the stand-in video controller, which
// is a run-wide service the same way.

#include "game/sound/SoundManager.h"

#include "support/HeadlessScene.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "game/ads/AdManager.h"
#include "game/ads/NoRewardAds.h"
#include "game/content/scenes/SceneServices.h"
#include "game/progress/PrefKeys.h"

#include <gtest/gtest.h>

namespace qv::game {
namespace {

// ServicesA builds the usual set of services and ServicesB brings a SoundManager of its own, so
// loading them in turn tests whether the first service outlives both kinds of scene.
class SoundManagerTest : public test::HeadlessScene {
protected:
    void SetUp() override {
        HeadlessScene::SetUp();
        Audio::Init(false);
        Scenes::Register("ServicesA", [] { BuildSceneServices(); });
        Scenes::Register("ServicesB", [] {
            // A scene that holds its own copy of the service.
            SceneObject* o = Scene::Create("SoundManager");
            o->Add<AudioSource>();
            o->Add<SoundManager>();
        });
    }
    static int CountSoundManagers() { return static_cast<int>(Scene::FindAll<SoundManager>(true).size()); }
    // Counts root objects by name, adding 1 for each match. Together with CountSoundManagers it
    // also catches a duplicate that lost its component but left its object behind.
    static int ObjectsNamed(const std::string& name) {
        int n = 0;
        for (SceneObject* r : Scene::roots())
            n += r->name == name;
        return n;
    }
};

TEST_F(SoundManagerTest, TheFirstServiceSurvivesLaterScenesWithItsMuteFlag) {
    ASSERT_TRUE(Scenes::LoadNow("ServicesA"));
    Frames(1);
    SoundManager* first = SoundManager::Instance.get();
    ASSERT_NE(first, nullptr);
    first->Mute();
    // Each scene arrives with the first service already running. Two frames after the load the
    // instance must still be the same object, with no second one beside it.
    for (const char* scene : {"ServicesB", "ServicesA", "ServicesB"}) {
        Scenes::Load(scene);
        Frames(2);
        EXPECT_EQ(SoundManager::Instance.get(), first) << scene;
        EXPECT_EQ(CountSoundManagers(), 1) << scene;
        EXPECT_EQ(ObjectsNamed("SoundManager"), 1) << scene;
    }
    EXPECT_TRUE(first->muted());
}

TEST_F(SoundManagerTest, AClickRestartsTheSharedSourceWithTheNewClip) {
    ASSERT_TRUE(Scenes::LoadNow("ServicesA"));
    Frames(1);
    SoundManager* sm = SoundManager::Instance.get();
    AudioSource* source = sm->audioSource.get();
    ASSERT_NE(source, nullptr);
    sm->PlayClickRight();
    EXPECT_EQ(source->clip, sm->clickRight);
    EXPECT_TRUE(source->isPlaying());
    // One frame moves the first clip on by about 0.017 s. The time check below, under 0.001 s, can
    // then pass only if the second click started the source from the beginning.
    Frames(1);
    sm->PlayClickWrong();
    EXPECT_EQ(source->clip, sm->clickWrong);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_LT(source->time(), 0.001f);
}

TEST_F(SoundManagerTest, OneShotsAreSilentWhileMutedAndGoneAfterOneSecond) {
    ASSERT_TRUE(Scenes::LoadNow("ServicesA"));
    Frames(1);
    SoundManager* sm = SoundManager::Instance.get();
    // The shared click source sits on the SoundManager object, so a source on any other object is
    // taken as a one-shot.
    auto oneShots = [] {
        std::vector<AudioSource*> out;
        for (AudioSource* s : Scene::FindAll<AudioSource>())
            if (s->object().name != "SoundManager")
                out.push_back(s);
        return out;
    };
    // Muting does not skip the sound: the one-shot is still made and plays, with its source muted.
    sm->Mute();
    sm->PlaySoundJump();
    Frames(1);
    auto muted = oneShots();
    ASSERT_EQ(muted.size(), 1u);
    EXPECT_TRUE(muted[0]->mute());
    EXPECT_TRUE(muted[0]->isPlaying());

    sm->Normal();
    sm->PlaySoundCoin();
    sm->PlaySoundGunHit();
    Frames(1);
    // The muted jump may still be in the scene at this point, so only sources that play unmuted
    // are counted: the coin and the gun hit.
    int playingAloud = 0;
    for (AudioSource* s : oneShots())
        playingAloud += s->isPlaying() && !s->mute();
    EXPECT_EQ(playingAloud, 2);
    // At 60 frames a second, 61 more frames pass the one-second life of the latest one-shots.
    Frames(61);
    EXPECT_TRUE(oneShots().empty());
}

TEST_F(SoundManagerTest, TheVideoStandInClearsTheReadyFlagAndShowsNothing) {
    AdManager::videosEnabled = false;                              // --no-ads: scenes hold the stand-in
    PrefStore::Main().SetString(PrefKeys::RequestRewardAds, "OK"); // left by an earlier run
    ASSERT_TRUE(Scenes::LoadNow("ServicesA"));
    Frames(1);
    EXPECT_EQ(PrefStore::Main().GetString(PrefKeys::RequestRewardAds), "");
    ASSERT_NE(RewardAdControl::Current(), nullptr);
    // A leftover value other than 0, so that the 0 expected below must have been written by the
    // call.
    PrefStore::Main().SetInt(PrefKeys::VideoAdRewarded, 5);
    LogCapture log;
    ShowRewardAd(RewardKind::LendCar);
    EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::VideoAdRewarded), 0);
    EXPECT_TRUE(log.Contains("no video ready"));
    Scenes::Load("ServicesA");
    Frames(2);
    EXPECT_EQ(Scene::FindAll<NoRewardAds>(true).size(), 1u);
    // The flag is shared by the whole process, so it is set back for the tests that follow.
    AdManager::videosEnabled = true;
}

} // namespace
} // namespace qv::game
