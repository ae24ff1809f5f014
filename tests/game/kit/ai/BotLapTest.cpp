// Bots on a real track with the real drive model: every car, the autopilot's included, completes a
// lap by checkpoints without leaving the map; and a bot pushed against a wall gets itself out.

#include "support/RaceScene.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/prefs/PrefStore.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/kit/Autopilot.h"
#include "game/kit/BaseController.h"
#include "game/kit/VehicleAI.h"
#include "game/progress/PrefKeys.h"
#include "game/race/RaceManager.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace qv::game {
namespace {

class BotLapTest : public ::qv::test::RaceScene {
protected:
    static RaceManager& Quick(int map) {
        PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
        PrefStore::Main().SetInt(PrefKeys::Map, map);
        PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
        Scenes::LoadNow("RaceOffline");
        RaceManager::Instance.get()->onRacerSpawned.emplace_back([](BaseController& c, bool bot) {
            if (!bot)
                c.object().Add<Autopilot>();
        });
        FrameLoop::Step(1.0f / 60);
        FrameLoop::Step(1.0f / 60);
        return *RaceManager::Instance.get();
    }
    /// Runs frames until every car has control (after the start countdown).
    static void UntilGo(RaceManager& rm) {
        for (int f = 0; f < 10 * 60; ++f) {
            const auto cars = rm.UpdatePlayersList();
            if (!cars.empty() &&
                std::all_of(cars.begin(), cars.end(), [](auto* c) { return c->IsPlaying(); }))
                return;
            FrameLoop::Step(1.0f / 60);
        }
        FAIL() << "the cars never got control";
    }
};

TEST_F(BotLapTest, EveryCarCompletesALapOnMapZero) {
    RaceManager& rm = Quick(0);
    std::vector<BaseController*> cars = rm.UpdatePlayersList();
    ASSERT_EQ(cars.size(), 4u);
    std::map<BaseController*, int> respawns;
    for (BaseController* c : cars)
        c->onRespawn.Subscribe([&respawns, c] { ++respawns[c]; });
    std::map<BaseController*, double> lapAt;
    const float kMinY = -50; // the track has no point this low: a car below it left the map
    for (int f = 0; f < 5 * 60 * 60 && lapAt.size() < cars.size(); ++f) {
        FrameLoop::Step(1.0f / 60);
        for (BaseController* c : cars) {
            ASSERT_GT(c->transform().position().y, kMinY) << c->object().name << " fell off the map";
            if (c->CurrentLap >= 1 && !lapAt.count(c))
                lapAt[c] = Time::sinceSceneLoad;
        }
    }
    for (BaseController* c : cars) {
        const bool bot = c->Get<VehicleAI>()->Active;
        EXPECT_TRUE(lapAt.count(c)) << c->object().name << (bot ? " (bot)" : " (autopilot)")
                                    << " did not complete a lap; score " << c->Score();
        std::printf("%-14s %s lap %.1f s, respawns %d\n", c->object().name.c_str(),
                    bot ? "bot      " : "autopilot", lapAt.count(c) ? lapAt[c] : -1.0, respawns[c]);
    }
}

// A bot run into the barrier beside the start, its waypoint now behind it, backs off the wall under
// its own power and drives on, well before the stuck respawn would free it.
TEST_F(BotLapTest, BotDrivenIntoAWallWithItsTargetBehindReversesOut) {
    RaceManager& rm = Quick(0);
    UntilGo(rm);
    BaseController* bot = nullptr;
    for (BaseController* c : rm.UpdatePlayersList())
        if (c->Get<VehicleAI>()->Active && !bot)
            bot = c;
    ASSERT_NE(bot, nullptr);
    VehicleAI* ai = bot->Get<VehicleAI>();
    const auto flat = [](Vec3 v) { return Vec3(v.x, 0, v.z); };

    // The barrier beside the bot's grid place, and its face towards the bot.
    const Vec3 start = bot->transform().position();
    const Vec3 along = glm::normalize(flat(ai->targetWaypoint() - start));
    SceneObject* barriers = rm.map->FindChild("Barriers");
    ASSERT_NE(barriers, nullptr);
    SceneObject* wall = nullptr;
    for (Transform* t : barriers->transform().children())
        if (!wall || glm::length(flat(t->position() - start)) <
                         glm::length(flat(wall->transform().position() - start)))
            wall = &t->object();
    ASSERT_NE(wall, nullptr);
    Vec3 normal = glm::normalize(flat(wall->transform().rotation() * kRight));
    if (glm::dot(normal, wall->transform().position() - start) < 0)
        normal = -normal;
    const float toWall = glm::dot(wall->transform().position() - start, normal);

    // Nose 4 m from the wall's middle, 30 degrees back from the way round, running into it at 8 m/s:
    // its waypoint is now behind it.
    const Vec3 heading = glm::normalize(normal - along * std::tan(glm::radians(30.0f)));
    const Vec3 place = start + normal * (toWall - 4);
    bot->transform().SetPositionAndRotation(place, LookRotation(heading));
    bot->body()->SetVelocity(heading * 8.0f);
    int respawns = 0;
    bot->onRespawn.Subscribe([&respawns] { ++respawns; });
    const int waypointBefore = ai->currentWaypoint();

    float slowestForward = 0; // most negative speed along the car's nose: reversing
    bool backedOff = false;
    bool movedOn = false;
    for (int f = 0; f < 8 * 60 && !movedOn; ++f) {
        FrameLoop::Step(1.0f / 60);
        if (respawns > 0)
            break; // a respawn moves it on too: it did not get out by itself
        const Vec3 v = bot->body()->velocity();
        slowestForward = std::min(slowestForward, glm::dot(v, bot->transform().forward()));
        backedOff = backedOff || glm::dot(bot->transform().position() - place, normal) < -2;
        movedOn = ai->currentWaypoint() != waypointBefore;
    }
    EXPECT_LT(slowestForward, -1.0f) << "it reversed";
    EXPECT_TRUE(backedOff) << "it backed away from the wall";
    EXPECT_TRUE(movedOn) << "it carried on round the track within 8 s";
    EXPECT_EQ(respawns, 0) << "it got out by itself, not by a respawn";
}

} // namespace
} // namespace qv::game
