// The game manager on a real offline race scene: pause and resume (time scale, pause panel, the racing
// kit's sound objects), restart, next level and exit through the scene's own buttons, the end sequence
// that opens the results screen, and the fade-in.

#include "RaceEndScene.h"

#include "engine/audio/AudioSource.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/menus/EndGameUI.h"

#include <string>
#include <vector>

namespace qv::game::test {
namespace {

// Plays the part of the player: scripted presses and direct calls reach the game manager, Step
// runs the frames, and the checks read the panels, the global time scale and the stored level. A
// scripted press takes two frames, down and then up, and has to be stepped through before the
// fixture makes its next device. Loading a scene replaces the manager, the race manager and their
// panels, so after a load they are fetched again through Gm() and RaceManager::Instance instead of
// through older references.
class GameManagerTest : public RaceEndScene {};

TEST_F(GameManagerTest, EscapePausesAndTheResumeButtonResumes) {
    Quick(0, 0);
    GameManager& gm = Gm();
    // Both are plain objects with an AudioSource; only their names differ, so the name decides
    // which one the pause mutes.
    auto* kitSound = Scene::Create("Horn TempAudio")->Add<AudioSource>();
    auto* music = Scene::Create("Music")->Add<AudioSource>();

    TapBack();
    Step(2);
    EXPECT_TRUE(gm.pauseGamePanel->activeSelf());
    EXPECT_EQ(Time::scale, 0.0f);
    EXPECT_TRUE(kitSound->mute());
    EXPECT_FALSE(music->mute()) << "only the racing kit's sound objects fall silent";

    // Looked up only once the panel is open: a button that is not shown comes back as nullptr.
    const UiRect* resume = ShownButton(gm.pauseGamePanel.get(), "ResumeGame");
    ASSERT_NE(resume, nullptr);
    Click(*resume);
    Step(2);
    EXPECT_FALSE(gm.pauseGamePanel->activeSelf());
    EXPECT_EQ(Time::scale, 1.0f);
    EXPECT_FALSE(kitSound->mute());
    EXPECT_FALSE(music->mute());

    // The pause button on screen does the same as Escape.
    SceneObject* pauseButton = Scene::FindObject("PauseGame");
    ASSERT_NE(pauseButton, nullptr);
    const UiRect* rect = ShownButton(&pauseButton->transform().parent()->object(), "PauseGame");
    ASSERT_NE(rect, nullptr);
    Click(*rect);
    Step(2);
    EXPECT_TRUE(gm.pauseGamePanel->activeSelf());
    EXPECT_EQ(Time::scale, 0.0f);
    EXPECT_TRUE(kitSound->mute());
}

TEST_F(GameManagerTest, RestartNextLevelAndExitLoadTheirSceneAtTimeScaleOne) {
    enum class Way { ResultsNext, ResultsRestart, ResultsExit, PauseRestart, PauseExit, NextWhilePaused };
    const struct {
        const char* what;
        int level;
        Way way;
        const char* scene;
        // Level 47 is the last one, so next stays there. Levels whose remainder by 4 is 1 are
        // raced alone: 5 gives one car, 6 and 47 give four.
        int level_after;
    } cases[] = {
        {"next level from the results", 5, Way::ResultsNext, "RaceOffline", 6},
        {"next level after the last level", 47, Way::ResultsNext, "RaceOffline", 47},
        {"restart from the results", 5, Way::ResultsRestart, "RaceOffline", 5},
        {"restart from the pause panel", 5, Way::PauseRestart, "RaceOffline", 5},
        {"next level while paused", 46, Way::NextWhilePaused, "RaceOffline", 47},
        {"exit from the results", 8, Way::ResultsExit, "Menu", 8},
        {"exit from the pause panel", 5, Way::PauseExit, "Menu", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene::Clear();
        Time::Reset();
        PrefStore::Main().Reset();
        // The stars a career up to this level has earned: they open the levels that follow.
        for (int n = 0; n <= c.level; ++n)
            PrefStore::Main().SetInt(PrefKeys::StarOfLevel(n), 1);
        Career(c.level);
        GameManager& gm = Gm();
        // A restart loads a scene of the same name, so the name cannot prove a reload. This object
        // goes with the old scene, and its absence does.
        Scene::Create("OldSceneMarker");
        const bool fromResults =
            c.way == Way::ResultsNext || c.way == Way::ResultsRestart || c.way == Way::ResultsExit;
        if (fromResults) {
            // Stored before the panel opens, because the opening reads it. A career win shows the
            // next button and a loss the restart button; the other one would not be found.
            PrefStore::Main().SetString(PrefKeys::ResultGame,
                                        c.way == Way::ResultsRestart ? "LOSE!" : "WIN!");
            gm.endGamePanel->SetActive(true);
        } else {
            TapBack();
        }
        Step(2);
        // Makes sure the pause rows really leave from a frozen clock; otherwise the check for
        // scale 1 after the load would prove nothing.
        ASSERT_EQ(Time::scale, fromResults ? 1.0f : 0.0f);

        switch (c.way) {
            case Way::ResultsNext:
            case Way::ResultsRestart:
            case Way::ResultsExit: {
                const char* name = c.way == Way::ResultsNext      ? "RestartOrNextLevelGame1"
                                   : c.way == Way::ResultsRestart ? "RestartOrNextLevelGame0"
                                                                  : "ExitGame";
                const UiRect* b = ShownButton(gm.endGamePanel.get(), name);
                ASSERT_NE(b, nullptr) << name;
                Click(*b);
                break;
            }
            case Way::PauseRestart:
            case Way::PauseExit: {
                const char* name = c.way == Way::PauseRestart ? "RestartOrNextLevelGame0" : "ExitGame";
                const UiRect* b = ShownButton(gm.pauseGamePanel.get(), name);
                ASSERT_NE(b, nullptr) << name;
                Click(*b);
                break;
            }
            case Way::NextWhilePaused:
                gm.RestartOrNextLevelGame(1);
                break;
        }
        // Press, release and load are spread over several frames, so this waits up to five and
        // stops once the old scene is gone.
        for (int i = 0; i < 5 && Scene::FindObject("OldSceneMarker"); ++i)
            Step(1);
        ASSERT_EQ(Scene::FindObject("OldSceneMarker"), nullptr) << "the scene was not reloaded";
        EXPECT_EQ(Scenes::activeName(), c.scene);
        EXPECT_EQ(Time::scale, 1.0f) << "a scene never begins frozen";
        EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::CurrentIDLevel), c.level_after);
        if (std::string(c.scene) == "RaceOffline") {
            Step(1);
            ASSERT_NE(RaceManager::Instance.get(), nullptr);
            EXPECT_EQ(RaceManager::Instance.get()->currentLevel, c.level_after);
            // The old race's roster went with its scene: the new race fields its own cars only.
            EXPECT_EQ(RaceManager::Instance.get()->UpdatePlayersList().size(),
                      c.level_after % 4 == 1 ? 1u : 4u);
            EXPECT_FALSE(Gm().pauseGamePanel->activeSelf());
            EXPECT_FALSE(Gm().endGamePanel->activeSelf());
        }
    }
}

TEST_F(GameManagerTest, ResultsOpenTwoSecondsOfGameTimeAfterTheFinish) {
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    PrefStore::Main().SetInt(PrefKeys::Coin, 100);
    rm.EndRace();
    SceneObject& results = *Gm().endGamePanel;
    auto* ui = results.Get<EndGameUI>();
    Step(60);
    EXPECT_FALSE(results.activeSelf());

    // A pause after the finish holds the end sequence: paused time is not game time.
    TapBack();
    // One frame is enough for the key to go down and pause. The release plays during the paused
    // frames that follow.
    Step(1);
    ASSERT_EQ(Time::scale, 0.0f);
    // As long as the whole delay, so a sequence timed by real time would open the results here.
    Step(120);
    EXPECT_FALSE(results.activeSelf());
    // A direct call costs no frames, unlike a click, and keeps the count exact: 60 + 1 + 57 = 118.
    Gm().ResumeGame();

    Step(57); // 118 frames of game time since the finish
    EXPECT_FALSE(results.activeSelf());
    Step(3);
    ASSERT_TRUE(results.activeSelf());
    EXPECT_TRUE(ui->shown());
    EXPECT_EQ(ui->titleResultGame->text, PrefStore::Main().GetString(PrefKeys::ResultGame));
    EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::Coin), 100 + PrefStore::Main().GetInt(PrefKeys::ResultCoin));
}

TEST_F(GameManagerTest, FadeInUncoversTheSceneInOneSecond) {
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 0);
    // Loaded directly and with no frame stepped before the loop, so alpha[0] belongs to the first
    // frame after the load.
    Scenes::LoadNow("RaceOffline");
    Image& cover = *Gm().bgTranstation;
    std::vector<float> alpha; // -1 once the cover is off
    for (int i = 0; i < 75; ++i) {
        Step(1);
        // -1 is lower than any alpha, so the check below that values never rise also covers the
        // switch-off and would catch a cover that comes back.
        alpha.push_back(cover.enabled() ? cover.color.a : -1.0f);
    }
    EXPECT_GE(alpha[0], 0.95f) << "opaque as the race opens";
    for (size_t i = 1; i < alpha.size(); ++i)
        EXPECT_LE(alpha[i], alpha[i - 1]) << "frame " << i;
    // Entry i is read after i + 1 frames: 53 is frame 54, or 0.9 s at 60 frames a second.
    EXPECT_GT(alpha[53], 0.0f) << "still fading at 0.9 s";
    EXPECT_LT(alpha[53], 0.2f);
    EXPECT_EQ(alpha[65], -1.0f) << "gone by 1.1 s";
    EXPECT_EQ(cover.color.x + cover.color.y + cover.color.z, 0.0f) << "a black cover";
}

// NEXT moves one level on from the level raced, once however many fingers land on it, and never past
// the levels the stars have opened.
TEST_F(GameManagerTest, NextMovesOneLevelFromTheLevelRacedNeverPastTheOpenedOnes) {
    const struct {
        const char* what;
        // Stars on level 0 open level 1. With none, next stays on level 0 even though the win
        // still shows its button.
        int starred; // levels 0 to starred-1 hold stars
        int fingers;
        int level_after;
    } cases[] = {
        {"one finger", 1, 1, 1},
        {"two fingers in one frame", 1, 2, 1},
        {"a store whose stars open fewer levels", 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene::Clear();
        Time::Reset();
        PrefStore::Main().Reset();
        for (int n = 0; n < c.starred; ++n)
            PrefStore::Main().SetInt(PrefKeys::StarOfLevel(n), 1);
        Career(0);
        Scene::Create("OldSceneMarker");
        PrefStore::Main().SetString(PrefKeys::ResultGame, "WIN!");
        Gm().endGamePanel->SetActive(true);
        Step(2);
        const UiRect* next = ShownButton(Gm().endGamePanel.get(), "RestartOrNextLevelGame1");
        ASSERT_NE(next, nullptr);
        // A device of its own, since the fixture's Click presses with a single pointer.
        ScriptedInput hand;
        const Vec2 at = next->rect().center();
        for (int f = 0; f < c.fingers; ++f) {
            // All fingers go down in frame 0 and up in frame 1, 4 units apart so that each still
            // lands on the button. Two presses must move one level, not two.
            hand.FingerDownAt(0, f + 1, at + Vec2(4.0f * static_cast<float>(f), 0));
            hand.FingerUpAt(1, f + 1, at + Vec2(4.0f * static_cast<float>(f), 0));
        }
        Step(2);
        EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::CurrentIDLevel), c.level_after);
        for (int i = 0; i < 5 && Scene::FindObject("OldSceneMarker"); ++i)
            Step(1);
        Step(1);
        ASSERT_NE(RaceManager::Instance.get(), nullptr);
        EXPECT_EQ(RaceManager::Instance.get()->currentLevel, c.level_after);
    }
}

} // namespace
} // namespace qv::game::test
