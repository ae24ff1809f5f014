// The autopilot drives a human's car through the input router with the AI driver's decisions: what
// the router delivers is what the AI decided, a stuck car is respawned in the step that finds it
// stuck, and in a real race the car stays the human's car while the bots drive themselves.

#include "game/kit/Autopilot.h"

#include "AITestCar.h"
#include "support/HeadlessScene.h"
#include "support/RaceScene.h"

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/prefs/PrefStore.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/kit/InputRouter.h"
#include "game/kit/VehicleAI.h"
#include "game/progress/PrefKeys.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>

namespace qv::game {
namespace {

using test::TestCar;

/// Counts presses of a key, as any component reading the keyboard would see them.
class KeyWatcher : public Component {
    QV_COMPONENT(KeyWatcher)
public:
    Key key = Key::R;
    int downs = 0;
    void OnFrame() override {
        if (Input::GetKeyDown(key))
            ++downs;
    }
};

class AutopilotTest : public qv::test::HeadlessScene {
protected:
    InputRouter* router = nullptr;
    TestCar* car = nullptr;
    VehicleAI* ai = nullptr;
    Autopilot* pilot = nullptr;

    void SetUp() override {
        HeadlessScene::SetUp();
        Input::Reset();
        router = Scene::Create("InputRouter")->Add<InputRouter>();
        SceneObject* o = Scene::Create("Human");
        car = o->Add<TestCar>();
        ai = o->Add<VehicleAI>();
        pilot = o->Add<Autopilot>();
        Frames(1);
        car->EnableControls(0); // the human's input slot
    }
    void TearDown() override {
        HeadlessScene::TearDown();
        Input::Reset();
    }
    Vec3 Around(float degrees, float distance) const {
        const float yaw = glm::radians(degrees);
        return Vec3(std::sin(yaw), 0, std::cos(yaw)) * distance;
    }
};

TEST_F(AutopilotTest, RouterDeliversWhatTheDriverDecidedStickAndTriggers) {
    ASSERT_EQ(router->PlayerOf(0), car);
    struct Leg {
        const char* name;
        float degrees;
        float distance;
        float speed;
        float gas; // once settled
        float steering;
    };
    // (The test car's full-lock circle is 20 m in radius: 2° off 60 m away needs 2 × 20 × sin 2° / 60.)
    const Leg legs[] = {
        {"target 45 deg right, near", 45, 10, 0, 0.3f, 1},
        {"target ahead", 2, 60, 0, 1.0f, 0.0233f},
        {"target behind while moving: reverse on the left trigger", -150, 60, 3, -1.0f, 1},
    };
    for (const Leg& leg : legs) {
        SCOPED_TRACE(leg.name);
        car->speed = leg.speed;
        ai->SetWaypoints({Around(leg.degrees, leg.distance)});
        // After every frame the car holds what the autopilot decided last, the router's write from
        // the stick included: partial steering in the middle of an ease too, so the stick's dead zone
        // costs nothing, and no frame of lag, so the car drives alike at every frame rate.
        for (int f = 0; f < 40; ++f) {
            Frames(1);
            EXPECT_NEAR(car->CurrentSteeringAmount, pilot->sentSteering(), 1e-4f) << "frame " << f;
            EXPECT_NEAR(car->CurrentGasPedalAmount(), pilot->sentGas(), 1e-4f) << "frame " << f;
        }
        EXPECT_NEAR(car->CurrentGasPedalAmount(), leg.gas, 1e-4f);
        EXPECT_NEAR(car->CurrentSteeringAmount, leg.steering, 1e-3f);
    }
    EXPECT_FALSE(ai->Active) << "the car stays a human's car";
}

TEST_F(AutopilotTest, StuckCarIsRespawnedInTheStepThatFindsItStuckRoutedOrNot) {
    auto* watcher = Scene::Create("Watcher")->Add<KeyWatcher>();
    SceneObject* cp = Scene::Create("Checkpoint0");
    cp->transform().SetPositionAndRotation({0, 0, 50}, EulerDegrees(0, 180, 0));
    car->SetCheckpoints({cp});
    ai->SetWaypoints({{30, 0, 80}, {0, 0, 20}, {0, 0, 90}});
    // Routed through the human's slot, and with no slot: a key tap would reach the car a frame later,
    // on a step that depends on the frame rate, so neither presses one.
    for (const bool routed : {true, false}) {
        SCOPED_TRACE(routed ? "routed" : "no slot");
        if (!routed)
            router->DisablePlayer(0);
        const int before = car->respawns;
        car->transform().SetPosition({30, 0, 0});
        Frames(static_cast<int>(5.6 * 60));
        EXPECT_EQ(car->respawns, before + 1);
        EXPECT_EQ(pilot->respawnRequests(), car->respawns);
        EXPECT_NEAR(glm::length(car->transform().position() - Vec3(0, 0, 50)), 0, 1e-3f);
        EXPECT_EQ(ai->currentWaypoint(), 1) << "re-targeted the nearest waypoint ahead of the respawn point";
    }
    EXPECT_EQ(watcher->downs, 0) << "no key was pressed";
}

TEST_F(AutopilotTest, CarWithoutControlGetsNeutralInputsAndRemovingHandsInputBack) {
    ai->SetWaypoints({Around(45, 10)});
    Frames(30);
    ASSERT_NEAR(car->CurrentSteeringAmount, 1, 1e-3f);
    car->SetIsPlaying(false);
    Frames(5);
    EXPECT_EQ(pilot->sentGas(), 0);
    EXPECT_EQ(pilot->sentSteering(), 0);
    EXPECT_EQ(car->CurrentSteeringAmount, 0);
    EXPECT_EQ(Input::GamepadCount(), 1) << "the scripted pad";
    Remove(pilot);
    Frames(2);
    EXPECT_EQ(Input::GamepadCount(), 0) << "the scripted device is gone with the autopilot";
}

class AutopilotRaceTest : public ::qv::test::RaceScene {
protected:
    /// A quick race on `map`, normal mode; `autopilot` adds the autopilot to the human's car on spawn.
    static RaceManager& Quick(int map, bool autopilot) {
        PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
        PrefStore::Main().SetInt(PrefKeys::Map, map);
        PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
        Scenes::LoadNow("RaceOffline");
        if (autopilot)
            RaceManager::Instance.get()->onRacerSpawned.emplace_back([](BaseController& c, bool bot) {
                if (!bot)
                    c.object().Add<Autopilot>();
            });
        FrameLoop::Step(1.0f / 60); // first frame: the racers are spawned
        FrameLoop::Step(1.0f / 60); // their own start steps
        return *RaceManager::Instance.get();
    }
    /// Runs frames until every car has control (after the start countdown, if the race has one).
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
    static std::vector<BaseController*> Bots(RaceManager& rm) {
        std::vector<BaseController*> out;
        for (BaseController* c : rm.UpdatePlayersList())
            if (c->Get<VehicleAI>()->Active)
                out.push_back(c);
        return out;
    }
};

TEST_F(AutopilotRaceTest, BotsDriveThemselvesAndTheHumansCarWaitsForItsDriver) {
    RaceManager& rm = Quick(0, false);
    const size_t waypointCount = rm.AIWaypoints->transform().children().size();
    ASSERT_GT(waypointCount, 2u);
    const auto bots = Bots(rm);
    ASSERT_EQ(bots.size(), 3u);
    BaseController* human = rm.Players[0].get();
    ASSERT_NE(human, nullptr);
    UntilGo(rm);
    for (int i = 0; i < 30; ++i)
        FrameLoop::Step(1.0f / 60);
    for (BaseController* b : bots) {
        const VehicleAI* ai = b->Get<VehicleAI>();
        EXPECT_EQ(ai->waypoints().size(), waypointCount);
        EXPECT_FLOAT_EQ(ai->SmallThrottle, 0.8f) << "the racer companion's tuning";
        EXPECT_NEAR(b->CurrentGasPedalAmount(), ai->acceleration(), 1e-6f);
        EXPECT_GT(b->Speed(), 5.0f) << b->object().name << " drives off";
    }
    EXPECT_EQ(human->CurrentGasPedalAmount(), 0) << "nobody presses anything";
    EXPECT_EQ(human->CurrentSteeringAmount, 0);
}

TEST_F(AutopilotRaceTest, AutopilotDrivesTheHumansCarWhichStaysTheHumansCar) {
    RaceManager& rm = Quick(0, true);
    BaseController* human = rm.Players[0].get();
    ASSERT_NE(human, nullptr);
    const Autopilot* pilot = human->Get<Autopilot>();
    ASSERT_NE(pilot, nullptr);
    UntilGo(rm);
    for (int i = 0; i < 30; ++i)
        FrameLoop::Step(1.0f / 60);
    EXPECT_FALSE(human->Get<VehicleAI>()->Active);
    EXPECT_TRUE(human->Get<Player>()->isMainPlayer);
    EXPECT_NE(human->CurrentGasPedalAmount(), 0) << "the pedal arrives through the router";
    EXPECT_NEAR(human->CurrentGasPedalAmount(), pilot->sentGas(), 0.05f);
}

} // namespace
} // namespace qv::game
