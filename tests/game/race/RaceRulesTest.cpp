// The running race on a real offline scene: countdown, the rule of each mode, the live ranking, and
// pause. Progress is scripted by crossing the map's own checkpoint triggers.

#include "support/RaceScene.h"

#include "engine/core/Layers.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/car/SubSkin.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/kit/BaseController.h"
#include "game/kit/VehicleAI.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

#include <algorithm>

#include <set>
#include <vector>

namespace qv::game {
namespace {

// Fixture for scripted races. A typical test starts a race, runs it to GO, freezes the cars and
// then calls Cross to give chosen cars progress, so the ranking depends on the script and not on
// driving. Rules are applied while the scene steps, so results are read after a Step.
class RaceRulesTest : public test::RaceScene {
protected:
    // The tests below use mode 0 for the normal race, 1 for the time trial, 2 for elimination and
    // 3 for survival. The countdown is still ahead when this returns, so RunUntilPlaying has to
    // follow where a test needs the cars in play.
    static RaceManager& Start(int map, int mode) { return Quick(map, mode); }
    // Drives `car` through its next `count` checkpoints, as crossing their triggers would.
    static void Cross(BaseController* car, int count) {
        // Calls the sensor handler directly, without a physics contact. One lap is Checkpoints()
        // crossings, and 3 * Checkpoints() is a whole race.
        const auto& cps = RaceManager::Instance.get()->Checkpoints;
        for (int i = 0; i < count; ++i) {
            // Read again on each pass, because a crossing moves the car on to its next checkpoint.
            const int next = car->currentWaypoint();
            car->OnSensorEnter(*cps[static_cast<size_t>(next)]->Get<Collider>());
        }
    }
    // Slot 0 holds the player and the other slots the bots, which is what Bots() filters on.
    static BaseController* Human(RaceManager& rm) { return rm.Players[0].get(); }
    static std::vector<BaseController*> Bots(RaceManager& rm) {
        std::vector<BaseController*> out;
        for (auto& [pos, c] : rm.Players)
            if (pos != 0)
                out.push_back(c.get());
        return out;
    }
    static int Checkpoints() { return static_cast<int>(RaceManager::Instance.get()->Checkpoints.size()); }
    // Parks every car (no AI, no input), so only the script moves the race on.
    static void Freeze(RaceManager& rm) {
        // Call this after RunUntilPlaying, since control is handed over at GO. Frozen cars must
        // still count as playing: the elimination test counts them through IsPlaying.
        for (auto& [pos, c] : rm.Players) {
            if (auto* ai = c->Get<VehicleAI>())
                ai->Active = false;
            c->AutoForward = false;
            c->DisableControls();
            c->EnableControls(-1);
        }
    }
};

TEST_F(RaceRulesTest, CountdownShowsReadyThenGoThenNothing) {
    RaceManager& rm = Start(0, 0);
    Label* text = rm.hud.StartGameCountdown.get();
    ASSERT_NE(text, nullptr);
    std::vector<std::string> seen;
    for (int i = 0; i < 60 * 5; ++i) {
        // A hidden label may still hold its last text, so visibility is checked first. Only
        // changes are recorded, which reduces 300 samples to the three entries expected below.
        const std::string now = text->object().activeInHierarchy() ? text->text : "<hidden>";
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
        Step(1);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"READY", "GO !", "<hidden>"}));
    EXPECT_FALSE(rm.hud.backgroundCountdownText->activeSelf());
    for (BaseController* c : rm.UpdatePlayersList())
        EXPECT_TRUE(c->IsPlaying());
}

TEST_F(RaceRulesTest, RankingPutsFinishersFirstThenProgressThenDistance) {
    RaceManager& rm = Start(0, 0);
    RunUntilPlaying(rm);
    Freeze(rm);
    BaseController* human = Human(rm);
    auto bots = Bots(rm);
    // Gives progress of 2 for bots[1], 1 for the player and 0 for the other two bots, which leaves
    // those two to be separated by distance.
    Cross(bots[1], 2);
    Cross(human, 1);
    Step(1);
    ASSERT_EQ(rm.ranking.order.size(), 4u);
    EXPECT_EQ(rm.ranking.order[0], bots[1]);
    EXPECT_EQ(rm.ranking.order[1], human);
    // Equal progress: the one nearer its next checkpoint leads.
    const float d0 = bots[0]->DistanceToNextWaypoint(), d2 = bots[2]->DistanceToNextWaypoint();
    EXPECT_EQ(rm.ranking.order[2], d0 <= d2 ? bots[0] : bots[2]);
    // The eighth character is the carriage return, so this also checks that nothing follows "lap
    // 1/3" on the line.
    EXPECT_EQ(rm.hud.ScoreText3->text.substr(0, 8), "lap 1/3\r");

    // The board follows the next change of order and of lap.
    Cross(bots[2], Checkpoints() + 1);
    Step(1);
    ASSERT_EQ(rm.ranking.order[0], bots[2]);
    const std::string leader = "| " + bots[2]->object().name + "\r\n";
    EXPECT_EQ(rm.hud.ScoreText2->text.substr(0, leader.size()), leader);
    EXPECT_EQ(rm.hud.ScoreText3->text.substr(0, 8), "lap 2/3\r");
}

TEST_F(RaceRulesTest, NormalRaceEndsWhenThePlayerFinishesNotWhenABotDoes) {
    RaceManager& rm = Start(0, 0);
    RunUntilPlaying(rm);
    Freeze(rm);
    auto bots = Bots(rm);
    // Three laps of crossings finish the race for this bot while the player has not crossed a
    // checkpoint.
    Cross(bots[0], 3 * Checkpoints());
    Step(2);
    EXPECT_EQ(bots[0]->FinalRank(), 1);
    EXPECT_FALSE(bots[0]->IsPlaying()) << "a finisher loses control";
    EXPECT_FALSE(rm.raceEnded());
    Cross(Human(rm), 3 * Checkpoints());
    Step(2);
    EXPECT_TRUE(rm.raceEnded());
    // The bot took first place, so the player is second, and in this mode finishing second still
    // gives "WIN!".
    EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::ResultPosition), 2);
    EXPECT_EQ(PrefStore::Main().GetString(PrefKeys::ResultGame), "WIN!");
}

TEST_F(RaceRulesTest, TimeTrialEndsAtMinusATenthNotAtZero) {
    RaceManager& rm = Start(0, 1);
    RunUntilPlaying(rm);
    // Starts the clock just above zero: after 6 steps of 1/60 s it reads -0.05, still above the
    // limit of -0.1, and after 4 more about -0.117, which is past it.
    rm.timeHandle = 0.05f;
    rm.onceTime = false;
    Step(6); // 0.1 s: the clock reads -0.05
    EXPECT_FALSE(rm.raceEnded());
    EXPECT_EQ(rm.hud.timeText->text, "00:00:00") << "a clock below zero reads zero";
    Step(4);
    EXPECT_TRUE(rm.raceEnded());
    EXPECT_EQ(PrefStore::Main().GetString(PrefKeys::ResultGame), "LOSE!");
}

TEST_F(RaceRulesTest, EliminationDropsTheLastRacerEvery25SecondsUntilOneIsLeft) {
    RaceManager& rm = Start(1, 2);
    RunUntilPlaying(rm);
    Freeze(rm);
    // The player leads, so the bots go one by one.
    Cross(Human(rm), 3);
    int eliminations = 0;
    for (int period = 0; period < 3 && !rm.raceEnded(); ++period) {
        // The 2 extra steps cover the truncation of the division and let the elimination take
        // effect before the checks.
        Step(static_cast<int>(25 / kDt) + 2);
        ++eliminations;
        int playing = 0;
        for (BaseController* c : rm.UpdatePlayersList())
            playing += c->IsPlaying();
        // The count is checked while the race goes on: 3 racers after the first elimination and 2
        // after the second. The third one ends the race.
        if (!rm.raceEnded()) {
            EXPECT_EQ(playing, 4 - eliminations);
        }
        // Tests the text and not whether it is visible, because the end of the race hides the
        // notice.
        EXPECT_EQ(rm.hud.addTime->text, "LAST PLACE ELIMINATED");
    }
    EXPECT_TRUE(rm.raceEnded()) << "three eliminations leave one racer";
    EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::ResultPosition), 1);
}

TEST_F(RaceRulesTest, EliminationEndsAtOnceWhenThePlayerIsLast) {
    RaceManager& rm = Start(1, 2);
    RunUntilPlaying(rm);
    Freeze(rm);
    // With 2 crossings for each bot and none for the player, the player is last when the first 25
    // s are up. The race then ends although three bots are left.
    for (BaseController* b : Bots(rm))
        Cross(b, 2);
    Step(static_cast<int>(25 / kDt) + 2);
    EXPECT_TRUE(rm.raceEnded());
    EXPECT_FALSE(Human(rm)->IsPlaying());
}

TEST_F(RaceRulesTest, SurvivalEndsWhenTheClockRunsOut) {
    RaceManager& rm = Start(2, 3);
    RunUntilPlaying(rm);
    EXPECT_TRUE(rm.map->FindChild("TimeObject")->activeSelf());
    // Half a second is 30 steps. After 20 steps about 0.17 s remain, and after 40 the clock is
    // about 0.17 s below zero.
    rm.timeHandle = 0.5f;
    rm.onceTime = false;
    Step(20);
    EXPECT_FALSE(rm.raceEnded());
    Step(20);
    EXPECT_TRUE(rm.raceEnded());
}

TEST_F(RaceRulesTest, PauseFreezesTheRaceAndResumeContinuesIt) {
    RaceManager& rm = Start(0, 1);
    RunUntilPlaying(rm);
    Step(60);
    GameManager& gm = *GameManager::Instance.get();
    // Collects the clock, the game time and the position of each racer. The cars are not frozen in
    // this test, so they would drive on if the pause failed to hold them.
    auto snapshot = [&] {
        std::vector<float> s{rm.timeHandle, rm.currentGameTime()};
        for (BaseController* c : rm.UpdatePlayersList()) {
            const Vec3 p = c->transform().position();
            s.insert(s.end(), {p.x, p.y, p.z});
        }
        return s;
    };
    gm.PauseGame();
    EXPECT_EQ(Time::scale, 0.0f);
    EXPECT_TRUE(gm.pauseGamePanel->activeSelf());
    // Taken after the pause, so the values can be compared for exact equality: at time scale 0
    // nothing may change them.
    const auto before = snapshot();
    Step(120);
    EXPECT_EQ(snapshot(), before) << "clock and cars stand still while paused";
    gm.ResumeGame();
    EXPECT_EQ(Time::scale, 1.0f);
    Step(30);
    // Element 0 of the snapshot is timeHandle. 30 steps are 0.5 s, and the tolerance of 0.02 is a
    // little more than one step.
    EXPECT_NEAR(rm.timeHandle, before[0] - 0.5f, 0.02f) << "the clock runs on from where it stopped";
}

TEST_F(RaceRulesTest, CountdownShowsReadyForTwoSecondsThenGoForOneAndHandsOverAtGo) {
    // Loads the scene by hand instead of through Start, so that the frames can be counted from the
    // very first one.
    SetQuick(0, 0);
    Scenes::LoadNow("RaceOffline");
    Step(1); // spawns the racers and starts the sequence: its first frame shows nothing
    RaceManager& rm = *RaceManager::Instance.get();
    Label* text = rm.hud.StartGameCountdown.get();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->text, "READY");
    int ready = 0, go = 0;
    float goAt = -1;
    for (int i = 0; i < 60 * 5; ++i) {
        Step(1);
        const bool shown = text->object().activeInHierarchy();
        if (shown && text->text == "READY") {
            ++ready;
            EXPECT_FALSE(rm.isPlaying()) << "no control before GO";
        } else if (shown && text->text == "GO !") {
            // Records the first GO frame only. The index starts at 0, so GO first seen at i = 119
            // means 120 steps, or 2.0 s.
            if (go++ == 0)
                goAt = static_cast<float>(i + 1) * kDt;
            EXPECT_TRUE(rm.isPlaying());
        }
    }
    // The tolerance of two steps allows for the frames at which the text changes.
    EXPECT_NEAR(ready * kDt, 2.0f, 2 * kDt) << "READY while more than 1 s of the 3 is left";
    EXPECT_NEAR(go * kDt, 1.0f, 2 * kDt);
    EXPECT_NEAR(goAt, 2.0f, 2 * kDt);
}

TEST_F(RaceRulesTest, WithFirstFinisherEndsRaceABotsFinishEndsItAndThePlayerIsRankedByProgress) {
    RaceManager& rm = Start(0, 0);
    RunUntilPlaying(rm);
    Freeze(rm);
    // Set before the next Step, so the rule is in force when the bot's finish is processed.
    rm.FirstFinisherEndsRace = true;
    auto bots = Bots(rm);
    Cross(bots[1], 3 * Checkpoints());
    // Progress is now three laps for bots[1], 5 for the player, 2 for bots[0] and 0 for bots[2],
    // which puts the player second.
    Cross(Human(rm), 5);
    Cross(bots[0], 2);
    Step(2);
    EXPECT_TRUE(rm.raceEnded());
    EXPECT_EQ(bots[1]->FinalRank(), 1);
    // The player has no final rank, so the stored position of 2 has to come from the live ranking.
    EXPECT_EQ(Human(rm)->FinalRank(), 0) << "only the leader is asked";
    EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::ResultPosition), 2);
}

TEST_F(RaceRulesTest, SurvivalEndsWhenThePlayerFinishesBeforeTheClock) {
    RaceManager& rm = Start(0, 3);
    RunUntilPlaying(rm);
    Freeze(rm);
    // A clock this long cannot run out within the test, so the end can only come from the player's
    // finish.
    rm.timeHandle = 500;
    rm.onceTime = false;
    Step(2);
    EXPECT_FALSE(rm.raceEnded());
    Cross(Human(rm), 3 * Checkpoints());
    Step(2);
    EXPECT_TRUE(rm.raceEnded());
    EXPECT_GT(PrefStore::Main().GetFloat(PrefKeys::ResultExtraTime), 400.0f) << "the clock had time left";
    EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::ResultPosition), 1);
}

TEST_F(RaceRulesTest, NoticesHideAfterTheirModesTime) {
    const struct {
        int mode;
        float seconds;
    } cases[] = {{1, 1.0f}, {2, 2.0f}, {3, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        // Each mode needs a race of its own, so the previous one is cleared away first.
        Reset();
        RaceManager& rm = Start(0, c.mode);
        RunUntilPlaying(rm);
        Freeze(rm);
        rm.ShowNotice("+04:00");
        const int limit = static_cast<int>(c.seconds / kDt);
        // Checks three steps on either side of the limit: for 1 s that is step 57 and step 63, for
        // 2 s step 117 and step 123. The margin absorbs the truncation in limit.
        Step(limit - 3);
        EXPECT_TRUE(rm.hud.addTime->object().activeSelf()) << "still up just before its time";
        Step(6);
        EXPECT_FALSE(rm.hud.addTime->object().activeSelf()) << "gone just after it";
    }
}

TEST_F(RaceRulesTest, RacersExactlyTiedKeepTheirGridOrder) {
    RaceManager& rm = Start(0, 0);
    RunUntilPlaying(rm);
    Freeze(rm);
    const std::vector<BaseController*> grid = rm.UpdatePlayersList();
    ASSERT_EQ(grid.size(), 4u);
    // All four on one spot, nothing pushing them apart: equal on every key.
    const Vec3 spot = grid[0]->transform().position();
    for (BaseController* c : grid) {
        // Kinematic bodies are not pushed by contacts, so the overlapping cars stay on the spot
        // and their distances stay equal.
        c->body()->isKinematic = true;
        c->transform().SetPosition(spot);
    }
    Step(2);
    // Ranking must leave equal racers in their existing order, or tied cars could swap places on
    // the board from step to step.
    EXPECT_EQ(rm.ranking.order, grid);
}

TEST_F(RaceRulesTest, ScoreboardShowsTheLastLapThroughAndAfterTheFinish) {
    RaceManager& rm = Start(0, 0);
    RunUntilPlaying(rm);
    Freeze(rm);
    BaseController* bot = Bots(rm)[0];
    // Finds the bot's line by walking the board and ranking.order together, as the n-th line
    // belongs to the n-th racer. Gives "?" if the bot is not ranked.
    const auto botLine = [&] {
        const std::string board = rm.hud.ScoreText3->text;
        size_t at = 0;
        for (BaseController* r : rm.ranking.order) {
            const size_t end = board.find("\r\n", at);
            if (r == bot)
                return board.substr(at, end - at);
            at = end + 2;
        }
        return std::string("?");
    };
    // Two laps done means the bot is on its third, and the next full lap takes it over the finish
    // line.
    Cross(bot, 2 * Checkpoints());
    Step(1);
    EXPECT_EQ(botLine(), "lap 3/3");
    Cross(bot, Checkpoints());
    Step(2);
    EXPECT_EQ(bot->FinalRank(), 1);
    EXPECT_EQ(botLine(), "lap 3/3") << "not 4/3 after the line";
    Step(30);
    EXPECT_EQ(botLine(), "lap 3/3");
}

TEST_F(RaceRulesTest, ThePlayersEliminationEndsTheRaceAndTheNoticeStaysHidden) {
    RaceManager& rm = Start(1, 2);
    RunUntilPlaying(rm);
    Freeze(rm);
    for (BaseController* b : Bots(rm))
        Cross(b, 2);
    Step(static_cast<int>(25 / kDt) + 2);
    ASSERT_TRUE(rm.raceEnded());
    EXPECT_FALSE(rm.hud.addTime->object().activeSelf()) << "the end hides the notice";
    rm.ShowNotice("LAST PLACE ELIMINATED");
    // One second is shorter than the 2 s a notice stays up in this mode, so a hidden notice here
    // was refused and did not merely time out.
    Step(60);
    EXPECT_FALSE(rm.hud.addTime->object().activeSelf()) << "and nothing shows it over the results";
}

TEST_F(RaceRulesTest, NoCollisionsLetsRacersPassThroughEachOtherForThisRaceOnly) {
    const int actors = Layers::IndexOf("Actors");
    // The layer table outlives a scene, so the test first makes sure that it starts with racers
    // colliding.
    ASSERT_TRUE(Physics::LayersCollide(actors, actors));
    SetQuick(0, 0);
    Scenes::LoadNow("RaceOffline");
    // Set between loading and the first Step, because that step spawns the racers and starts the
    // race sequence.
    RaceManager::Instance.get()->NoCollisions = true;
    Step(2);
    EXPECT_FALSE(Physics::LayersCollide(actors, actors));
    // Clearing the scene has to undo the change to the table, or the rule would leak into the next
    // race.
    Scene::Clear();
    EXPECT_TRUE(Physics::LayersCollide(actors, actors)) << "the next scene finds the table as it was";
    Quick(0, 0);
    EXPECT_TRUE(Physics::LayersCollide(actors, actors)) << "a race without the rule keeps them solid";
}

TEST_F(RaceRulesTest, SpawnedBotsShowARandomSubSkinOfTheirCar) {
    // Over a few races every bot shows one of its car's sub-skins, and not always the same one.
    std::vector<std::set<const void*>> seen(3);
    for (int race = 0; race < 8; ++race) {
        Reset();
        RaceManager& rm = Start(0, 0);
        auto bots = Bots(rm);
        ASSERT_EQ(bots.size(), 3u);
        for (size_t i = 0; i < bots.size(); ++i) {
            const SubSkin* skin = bots[i]->Get<SubSkin>();
            ASSERT_NE(skin, nullptr);
            ASSERT_FALSE(skin->listSkin.empty());
            // The check is by identity: the mesh on display must be the same object as an entry of
            // listSkin, not just a similar one.
            const void* shown = skin->meshFilter()->mesh.get();
            bool fromList = false;
            for (const auto& m : skin->listSkin)
                fromList |= m.get() == shown;
            EXPECT_TRUE(fromList) << bots[i]->object().name;
            seen[i].insert(shown);
        }
    }
    for (const auto& s : seen)
        EXPECT_GT(s.size(), 1u) << "the sub-skin is picked at random";
}

TEST_F(RaceRulesTest, TheRespawnButtonPutsTheSolidCarBackOnItsLastCheckpoint) {
    // Stored before Start, so that the choice is in place when the player's car is spawned.
    PrefStore::Main().SetInt(PrefKeys::MainIDSkin, 2); // a solid car
    RaceManager& rm = Start(0, 0);
    RunUntilPlaying(rm);
    Freeze(rm);
    ASSERT_TRUE(rm.hud.RespawnButton->object().activeSelf());
    BaseController* human = Human(rm);
    Cross(human, 1);
    // Moves the car more than 40 units away, so that ending within 0.5 of the checkpoint can only
    // be the button's doing. No Step follows the click, so the respawn has to happen at once.
    human->transform().SetPosition(human->transform().position() + Vec3(40, 5, 0));
    EXPECT_TRUE(rm.hud.RespawnButton->Click());
    // The car has crossed one checkpoint, so the first in the list is its last one.
    const Vec3 target = rm.Checkpoints[0]->transform().position();
    EXPECT_LT(glm::length(human->transform().position() - target), 0.5f);
}

TEST_F(RaceRulesTest, ABotRemovedMidRaceLeavesTheRankingAndTheRaceGoesOn) {
    RaceManager& rm = Start(0, 0);
    RunUntilPlaying(rm);
    Freeze(rm);
    auto bots = Bots(rm);
    Cross(bots[0], 4);
    Step(1);
    ASSERT_EQ(rm.ranking.order.size(), 4u);
    ASSERT_EQ(rm.ranking.order[0], bots[0]);
    // Kept only to compare addresses after the removal and not to be dereferenced, as the bot may
    // no longer exist.
    const BaseController* gone = bots[0];
    Remove(&bots[0]->object());
    Step(3);
    ASSERT_EQ(rm.ranking.order.size(), 3u);
    EXPECT_EQ(std::count(rm.ranking.order.begin(), rm.ranking.order.end(), gone), 0);
    Cross(Human(rm), 3 * Checkpoints());
    // Two steps of the race (three frames hold them): one ranks the finish, the next the rule ends it.
    Step(3);
    EXPECT_TRUE(rm.raceEnded());
    // The removed bot was leading, and first place for the player shows that it no longer takes up
    // a position.
    EXPECT_EQ(PrefStore::Main().GetInt(PrefKeys::ResultPosition), 1);
}

} // namespace
} // namespace qv::game
