// The racing kit's sound player: what it makes for a loop and for a one-off sound, when it makes
// nothing, and that the game manager's pause silences exactly its sounds.

#include "game/kit/SoundPlayer.h"

#include "support/HeadlessScene.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/ClipGenerator.h"
#include "engine/core/Transform.h"
#include "game/race/GameManager.h"

#include <gtest/gtest.h>

namespace qv::game {
namespace {

class SoundPlayerTest : public test::HeadlessScene {
protected:
    // Runs before each test, so every one gets a fresh player and none inherits another's sounds
    // or switches.
    void SetUp() override {
        HeadlessScene::SetUp();
        Audio::Init(false); // the silent device
        player = Scene::Create("SoundPlayer")->Add<SoundPlayer>();
        // The loop test expects this same 0.4 back from the source's volume, which shows that the
        // player passes its own level on.
        player->effectsVolume = 0.4f;
        Frames(1);
    }
    SoundPlayer* player = nullptr;
};

TEST_F(SoundPlayerTest, LoopsAndOneOffsPlayFromTheirOwnTempAudioObjects) {
    AudioSource* engine = player->PlayLoop(ClipGenerator::EngineLoop(), {1, 2, 3});
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->object().name, "TempAudio");
    EXPECT_EQ(engine->transform().position(), Vec3(1, 2, 3));
    EXPECT_TRUE(engine->loop);
    EXPECT_EQ(engine->spatial, AudioSpatial::ThreeD);
    EXPECT_FLOAT_EQ(engine->volume(), 0.4f);

    const auto crash = ClipGenerator::Crash();
    // Same clip, different last argument: with false the object outlives the clip, with true it
    // goes when the clip ends.
    AudioSource* kept = player->PlaySound(crash, {0, 0, 0}, false);
    AudioSource* once = player->PlaySound(crash, {5, 0, 0}, true);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(once, nullptr);
    EXPECT_FALSE(once->loop);
    EXPECT_NE(&kept->object(), &once->object()) << "each sound has an object of its own";
    // Weak handles, because the one-off's object is destroyed during the test and the raw pointer
    // to its source would then dangle.
    Weak<SceneObject> onceObject = &once->object();
    Weak<SceneObject> keptObject = &kept->object();
    // Three frames past the clip's end at 60 a second. A 0.5 s clip gives 33: the object must
    // exist after 27 frames and be gone after 33.
    const int frames = int(crash->length() * 60) + 3;
    Frames(frames - 6);
    EXPECT_TRUE(onceObject.get()) << "still there while the clip plays";
    Frames(6);
    EXPECT_FALSE(onceObject.get()) << "removed once the clip has played";
    EXPECT_TRUE(keptObject.get());
}

TEST_F(SoundPlayerTest, NothingIsMadeWithSoundEffectsOffOrWithoutAClip) {
    player->soundEffects = false;
    EXPECT_EQ(player->PlayLoop(ClipGenerator::EngineLoop(), {}), nullptr);
    EXPECT_EQ(player->PlaySound(ClipGenerator::Crash(), {}, true), nullptr);
    // Switched back on so that the next null can only come from the missing clip.
    player->soundEffects = true;
    EXPECT_EQ(player->PlaySound(nullptr, {}, true), nullptr);
    // A null return alone could hide a leftover source, so the scene is searched after all three
    // calls.
    EXPECT_EQ(Scene::FindAll<AudioSource>(true).size(), 0u);
}

TEST_F(SoundPlayerTest, PausingMutesTheKitsSoundsOnlyAndResumingUnmutesThem) {
    AudioSource* engine = player->PlayLoop(ClipGenerator::EngineLoop(), {});
    // Added directly, not through the player, so the pause must leave it unmuted.
    auto* music = Scene::Create("Music")->Add<AudioSource>();
    auto* gm = Scene::Create("GameManager")->Add<GameManager>();
    Frames(1);
    gm->PauseGame();
    EXPECT_TRUE(engine->mute());
    EXPECT_FALSE(music->mute());
    gm->ResumeGame();
    EXPECT_FALSE(engine->mute());
}

} // namespace
} // namespace qv::game
