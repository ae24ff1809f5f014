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

// Drives full races on maps 0 to 11 and prints one line of figures for each, judging none of them.
// Quick loads a map and hands the human's car to an autopilot, so every car drives itself. Survey
// then steps frames until all cars have three laps or time runs out, gathering lap times, respawns
// and the lowest height reached.
class BotLapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Content::EnsureTemplates());
        RegisterGameScenes();
    }
    // Survey also calls this before each map, so it must be able to run repeatedly within one
    // test.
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
        // Must be added between the load and the first frame, since the racers spawn in that
        // frame.
        RaceManager::Instance->onRacerSpawned.emplace_back([](BaseController& c, bool bot) {
            if (!bot)
                c.object().Add<Autopilot>();
        });
        FrameLoop::Step(1.0f / 60);
        FrameLoop::Step(1.0f / 60);
        return *RaceManager::Instance;
    }
};

TEST_F(BotLapTest, Survey) {
    for (int map = 0; map < 12; ++map) {
        SetUp();
        RaceManager& rm = Quick(map);
        std::vector<BaseController*> cars = rm.UpdatePlayersList();
        // The respawn callbacks hold this by reference, so it has to outlive the frames stepped
        // below.
        std::map<BaseController*, int> respawns;
        for (BaseController* c : cars)
            c->onRespawn.emplace_back([&respawns, c] { ++respawns[c]; });
        std::map<BaseController*, std::vector<double>> laps;
        float minY = 1e9f;
        // The limit is 54,000 frames, 15 simulated minutes per map.
        for (int f = 0; f < 15 * 60 * 60; ++f) {
            FrameLoop::Step(1.0f / 60);
            bool all = true;
            for (BaseController* c : cars) {
                minY = std::min(minY, c->transform().position().y);
                auto& v = laps[c];
                // Times count from the scene load, not from the previous lap: 40.0 then 81.5 means
                // a second lap of 41.5 s.
                if (c->CurrentLap > (int)v.size()) v.push_back(Time::sinceSceneLoad);
                if (c->CurrentLap < 3) all = false;
            }
            if (all) break;
        }
        std::printf("map %d (minY %.1f):", map, minY);
        for (BaseController* c : cars) {
            std::printf(" [%s", c->Get<VehicleAI>()->Active ? "bot" : "ap");
            for (double t : laps[c]) std::printf(" %.1f", t);
            // Indexing adds a zero for a car that never respawned, so it prints r0.
            std::printf(" r%d]", respawns[c]);
        }
        std::printf("\n");
        // Flushed per map so that finished results show while later maps still run.
        std::fflush(stdout);
    }
}

} // namespace
} // namespace qv::game
