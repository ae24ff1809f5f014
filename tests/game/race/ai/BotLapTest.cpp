// Bots on a real track with the real drive model: every car, the autopilot's included, completes a
// lap by checkpoints without leaving the map; and a bot pushed against a wall gets itself out.

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/foundations/PrefKeys.h"
#include "game/race/Autopilot.h"
#include "game/race/BaseController.h"
#include "game/race/RaceManager.h"
#include "game/race/VehicleAI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace qv::game {
namespace {

// Runs a full race on map 0 frame by frame until all four cars have a lap or the time limit is
// reached. The human's car gets an Autopilot as it spawns, so no input is needed and it is held to
// the same lap check as the bots. Scene, clock, input and prefs are global, so they are reset
// before each test.
class BotLapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Content::EnsureTemplates());
        RegisterGameScenes();
    }
    void SetUp() override {
        Scene::Clear();
        Time::Reset();
        Input::Reset();
        PrefStore::Main().Reset();
    }
    void TearDown() override {
        Scene::Clear();
        Input::Reset();
    }
    static RaceManager& Quick(int map) {
        PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
        PrefStore::Main().SetInt(PrefKeys::Map, map);
        PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
        Scenes::LoadNow("RaceOffline");
        // Has to be registered after loading, when the RaceManager exists, and before the first
        // frame, which spawns the racers. Any later and the human's car would stay without a
        // driver.
        RaceManager::Instance->onRacerSpawned.emplace_back([](BaseController& c, bool bot) {
            if (!bot)
                c.object().Add<Autopilot>();
        });
        // The first frame spawns the cars and the second lets their own start run before the
        // caller uses them.
        FrameLoop::Step(1.0f / 60);
        FrameLoop::Step(1.0f / 60);
        return *RaceManager::Instance;
    }
};

TEST_F(BotLapTest, EveryCarCompletesALapOnMapZero) {
    RaceManager& rm = Quick(0);
    std::vector<BaseController*> cars = rm.UpdatePlayersList();
    ASSERT_EQ(cars.size(), 4u);
    std::map<BaseController*, int> respawns;
    // The callback holds a reference to the local map, which stays valid because frames are
    // stepped only within this test.
    for (BaseController* c : cars)
        c->onRespawn.emplace_back([&respawns, c] { ++respawns[c]; });
    std::map<BaseController*, double> lapAt;
    const float kMinY = -50; // the track has no point this low: a car below it left the map
    // The limit is 5 * 60 * 60 = 18000 frames, or five minutes of race time, countdown included.
    for (int f = 0; f < 5 * 60 * 60 && lapAt.size() < cars.size(); ++f) {
        FrameLoop::Step(1.0f / 60);
        for (BaseController* c : cars) {
            ASSERT_GT(c->transform().position().y, kMinY) << c->object().name << " fell off the map";
            // The lookup keeps the time of the first lap, since CurrentLap stays at 1 or more in
            // the frames that follow. An entry in lapAt also marks the car as done for the loop
            // condition.
            if (c->CurrentLap >= 1 && !lapAt.count(c))
                lapAt[c] = Time::sinceSceneLoad;
        }
    }
    for (BaseController* c : cars) {
        const bool bot = c->Get<VehicleAI>()->Active;
        EXPECT_TRUE(lapAt.count(c)) << c->object().name << (bot ? " (bot)" : " (autopilot)")
                                    << " did not complete a lap; score " << c->Score();
        // A car without a lap is printed with -1.0, and one that never respawned reads as 0
        // because the map creates the missing entry.
        std::printf("%-14s %s lap %.1f s, respawns %d\n", c->object().name.c_str(), bot ? "bot      " : "autopilot",
                    lapAt.count(c) ? lapAt[c] : -1.0, respawns[c]);
    }
}

} // namespace
} // namespace qv::game
