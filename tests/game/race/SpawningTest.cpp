// Racers on the grid: the roster the race builds, who stands where, names, cameras and control.

#include "support/RaceScene.h"

#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Label.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/kit/BaseController.h"
#include "game/kit/LocalRoster.h"
#include "game/kit/RaceCamera.h"
#include "game/kit/VehicleAI.h"
#include "game/progress/PrefKeys.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

#include <gmock/gmock.h>

#include <regex>

namespace qv::game {
namespace {

// These tests open quick races and check the cars that the race has put on the grid against the
// roster, the start positions and the cameras. Two numberings run side by side: player ids, where
// the human is 0, and grid slots, where the bots come first. UpdatePlayersList gives the cars in
// slot order here, while rm.Players is indexed by player id. Cars are spawned in the first frame
// after loading and get control once the countdown ends.
class SpawningTest : public test::RaceScene {};

TEST_F(SpawningTest, BotsTakeTheFirstSlotsAndTheHumanTheLast) {
    PrefStore::Main().SetString(PrefKeys::NamePlayer, "Ada");
    RaceManager& rm = Quick(2, 0);
    const LocalRoster* roster = LocalRoster::Instance.get();
    ASSERT_NE(roster, nullptr);
    ASSERT_EQ(roster->Players().size(), 4u);
    EXPECT_FALSE(roster->GetPlayer(0)->IsBot);
    // Accepts 0 or a number of up to five digits without leading zeros: PLAYER#0 and PLAYER#99999
    // match, PLAYER#007 does not.
    const std::regex botName("PLAYER#(0|[1-9][0-9]{0,4})");
    for (int p = 1; p < 4; ++p) {
        EXPECT_TRUE(roster->GetPlayer(p)->IsBot);
        EXPECT_TRUE(std::regex_match(roster->GetPlayer(p)->Name, botName)) << roster->GetPlayer(p)->Name;
    }
    const auto list = rm.UpdatePlayersList();
    ASSERT_EQ(list.size(), 4u);
    // Grid order: the bots of catalogue entries map+3, map+2, map+1, then the human.
    for (size_t slot = 0; slot < 4; ++slot) {
        // The height is not compared, and x and z have a small tolerance because the cars are
        // physical bodies that have already been stepped.
        const Vec3 p = list[slot]->transform().position();
        EXPECT_NEAR(p.x, rm.StartPositions[slot].x, 0.05f);
        EXPECT_NEAR(p.z, rm.StartPositions[slot].z, 0.05f);
        EXPECT_EQ(list[slot]->Get<VehicleAI>()->Active, slot < 3);
    }
    // Player id 0 and grid slot 3 must be the same car.
    BaseController* human = rm.Players[0].get();
    ASSERT_NE(human, nullptr);
    EXPECT_EQ(list[3], human);
    EXPECT_TRUE(human->Get<Player>()->isMainPlayer);
    // The scene object is named after the roster entry, while the plate above the car shows the
    // saved player name.
    EXPECT_EQ(human->object().name, roster->GetPlayer(0)->Name);
    EXPECT_EQ(human->Get<Player>()->namePlayerText->text, "Ada");
    for (size_t slot = 0; slot < 3; ++slot) {
        EXPECT_FALSE(list[slot]->Get<Player>()->isMainPlayer);
        EXPECT_FALSE(list[slot]->object().FindChild("Canvas")->activeSelf()) << "no plate over bots";
    }
}

// The human's slot equals the number of bots: slot 3 behind three bots, slot 0 when there are
// none.
TEST_F(SpawningTest, TimeTrialRacesTheHumanAloneOnSlotZero) {
    RaceManager& rm = Quick(0, 1);
    const auto list = rm.UpdatePlayersList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NEAR(list[0]->transform().position().x, rm.StartPositions[0].x, 0.05f);
}

TEST_F(SpawningTest, ControlIsTakenAtSpawnAndGivenAtGoWithTheHumanOnSlotZero) {
    RaceManager& rm = Quick(0, 0);
    for (BaseController* c : rm.UpdatePlayersList())
        EXPECT_FALSE(c->IsPlaying()) << "no control before the countdown ends";
    // Waits at most 600 frames, which is 10 s, for the countdown. If it never ends, the checks
    // below fail instead of the test hanging.
    for (int i = 0; i < 600 && !rm.isPlaying(); ++i)
        FrameLoop::Step(1.0f / 60);
    for (BaseController* c : rm.UpdatePlayersList()) {
        EXPECT_TRUE(c->IsPlaying());
        // Bots are driven under controller id -1 and the human under 0. This 0 is the input slot,
        // not the grid slot, which is 3 in this race.
        EXPECT_EQ(c->controllerId(), c->Get<VehicleAI>()->Active ? -1 : 0);
    }
    rm.DisableControlForPlayers();
    for (BaseController* c : rm.UpdatePlayersList())
        EXPECT_FALSE(c->IsPlaying());
}

// The two inactive cameras must know the racers as well, so that switching to them needs no
// further set-up.
TEST_F(SpawningTest, OnlyTheFirstCameraIsActiveAndAllFollowTheHuman) {
    RaceManager& rm = Quick(0, 0);
    ASSERT_EQ(rm.availableCameras().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        RaceCamera* cam = rm.availableCameras()[i].get();
        EXPECT_EQ(cam->object().activeSelf(), i == 0);
        EXPECT_EQ(cam->HumanPlayers.size(), 1u);
        EXPECT_EQ(cam->BotPlayers.size(), 3u);
        EXPECT_FALSE(cam->GameHasStarted) << "until GO";
    }
}

TEST_F(SpawningTest, TooFewStartSlotsWarnsAndSpawnsNoCar) {
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    Scenes::LoadNow("RaceOffline");
    RaceManager& rm = *RaceManager::Instance.get();
    // Must come between loading and the first frame: loading fills the start positions and the
    // frame spawns from them. With 3 slots for 4 racers no car at all is spawned, not even the
    // three that would fit.
    rm.StartPositions.resize(3);
    LogCapture log;
    FrameLoop::Step(1.0f / 60);
    EXPECT_TRUE(
        log.Contains("You only have 3 start positions in your scene but have 4 players ready to start."));
    EXPECT_TRUE(rm.UpdatePlayersList().empty());
}

// A roster carried over from the normal race would still hold its four players, so the count of 1
// shows that it was built anew.
TEST_F(SpawningTest, EachRaceBuildsItsOwnRoster) {
    Quick(0, 0);
    const LocalRoster* first = LocalRoster::Instance.get();
    ASSERT_NE(first, nullptr);
    Quick(0, 1);
    ASSERT_NE(LocalRoster::Instance.get(), nullptr);
    EXPECT_EQ(LocalRoster::Instance.get()->Players().size(), 1u)
        << "a time trial after a normal race: human only";
}

TEST_F(SpawningTest, BackButtonsOnlyLogInTestMode) {
    RaceManager& rm = Quick(0, 0);
    LogCapture log;
    rm.ReturnToMenu();
    EXPECT_TRUE(log.Contains("In Test Mode, you can't quit current scene."));
    // An empty pending name means that no scene change was requested.
    EXPECT_TRUE(Scenes::pendingName().empty());
}

} // namespace
} // namespace qv::game
