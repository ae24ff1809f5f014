// The racing kit's hover and solid drive models on a flat test ground and on a 15° slope: the hover
// cushion's ride height, top speed and brakes for both, the solid car's horizontal angle and
// collision event, removable respawn handlers, the respawn button, online send-on-change and one
// determinism run per model on a real map.

#include "support/Determinism.h"
#include "support/RaceScene.h"

#include "engine/physics/BoxCollider.h"
#include "engine/physics/Contact.h"
#include "engine/ui/Button.h"
#include "game/car/DriveFixture.h"
#include "game/car/HoverCarPhysics.h"
#include "game/car/SolidCarPhysics.h"
#include "game/kit/VehicleAI.h"
#include "game/race/GameManager.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qv::game::test {
namespace {

class DriveModelsTest : public DriveFixture {
protected:
    /// A slab rising at `degrees` towards +Z, its surface through the origin.
    static void Slope(float degrees) {
        SceneObject* g = Scene::Create("TestSlope");
        g->layer = Layers::Ground;
        const Quat tilt = EulerDegrees(-degrees, 0, 0);
        g->transform().SetPositionAndRotation(tilt * Vec3(0, -0.5f, 0), tilt);
        g->Add<BoxCollider>()->size = Vec3(400, 1, 2000);
    }
    static float TopSpeed(const BaseController& car) {
        if (const auto* h = car.Get<HoverCarPhysics>())
            return h->MaximumVelocity;
        return car.Get<SolidCarPhysics>()->MaximumVelocity;
    }
    /// Height of the road under the car's origin on the ground or the slope.
    static float RoadY(const BaseController& car) {
        const auto hit =
            Physics::CastRay(car.transform().position() + kUp * 5.0f, -kUp, 50, Layers::Bit(Layers::Ground));
        return hit ? hit->point.y : 0.0f;
    }
};

TEST_F(DriveModelsTest, NoCarChangesTheWorldsGravity) {
    // The world's set-up owns gravity; a car that joins or drives leaves it as it found it.
    const Vec3 moon{0, -1.6f, 0};
    Physics::SetGravity(moon);
    for (const char* model : {"wheeled", "hover", "solid"}) {
        SCOPED_TRACE(model);
        BaseController& car = SpawnRacer(FirstCarOfModel(model), Vec3(0, 1, 0));
        car.EnableControls(-1);
        car.VerticalPosition(1);
        Frames(10);
        EXPECT_EQ(Physics::gravity(), moon);
    }
}

TEST_F(DriveModelsTest, AHoverCarSettlesAtItsRideHeightAndNeverTouchesTheRoadAtRest) {
    for (float slope : {0.0f, 15.0f}) {
        SCOPED_TRACE(testing::Message() << "slope " << slope);
        Scene::Clear();
        slope == 0 ? (void)FlatGround() : Slope(slope);
        BaseController& car = SpawnRacer(FirstCarOfModel("hover"), Vec3(0, 1.5f, 0));
        auto* hover = car.Get<HoverCarPhysics>();
        ASSERT_NE(hover, nullptr);
        car.EnableControls(-1);
        Seconds(0.5f);
        float lowest = 1e9f;
        for (int i = 0; i < 120; ++i) {
            Frames(1);
            lowest = std::min(lowest, hover->gapToGround());
        }
        EXPECT_EQ(hover->springsOnGround(), 4);
        EXPECT_TRUE(car.IsGrounded());
        EXPECT_NEAR(hover->gapToGround(), hover->RideHeight, 0.12f);
        EXPECT_GT(lowest, 0.6f * hover->RideHeight) << "the cushion holds";
        EXPECT_GT(car.transform().position().y - RoadY(car), 0.6f * hover->RideHeight);
        EXPECT_GT(glm::dot(car.transform().up(), slope == 0 ? kUp : EulerDegrees(-slope, 0, 0) * kUp), 0.99f)
            << "lies with the road";
    }
}

/// Counts the contacts its object's body makes with the road.
class RoadContacts : public Component {
    QV_COMPONENT(RoadContacts)
public:
    int* count = nullptr;
    void OnContact(const Contact& c) override { *count += c.layer == Layers::Ground; }
};

// Both models ride on their springs alone: dropped onto the road they are caught and settle with every
// spring on it, and their box never so much as touches the road (a wall still stops it, below).
TEST_F(DriveModelsTest, BothModelsLandOnTheirSpringsAndTheirBoxNeverMeetsTheRoad) {
    for (const char* model : {"hover", "solid"}) {
        SCOPED_TRACE(model);
        Scene::Clear();
        FlatGround();
        BaseController& car = SpawnRacer(FirstCarOfModel(model), Vec3(0, 3.0f, 0));
        car.EnableControls(-1);
        int roadContacts = 0;
        car.object().Add<RoadContacts>()->count = &roadContacts;
        Seconds(2);
        EXPECT_TRUE(car.IsGrounded());
        const Bounds box = car.Get<BoxCollider>()->bounds();
        EXPECT_GT(box.center.y - box.extents.y, 0.0f) << "the box rides clear of the road";
        if (const auto* h = car.Get<HoverCarPhysics>())
            EXPECT_EQ(h->springsOnGround(), 4);
        else
            EXPECT_EQ(car.Get<SolidCarPhysics>()->wheelsOnGround(), 4);
        EXPECT_EQ(roadContacts, 0);
    }
}

TEST_F(DriveModelsTest, BothModelsReachTopSpeedOnFullGasAndStopOnTheBrake) {
    for (const char* model : {"hover", "solid"})
        for (float slope : {0.0f, 15.0f}) {
            SCOPED_TRACE(testing::Message() << model << " on a slope of " << slope);
            Scene::Clear();
            slope == 0 ? (void)FlatGround() : Slope(slope);
            BaseController& car = SpawnRacer(FirstCarOfModel(model), Vec3(0, 1.2f, 0));
            car.EnableControls(-1);
            Seconds(1);
            Hold(car, 1, 0, 4);
            const float top = TopSpeed(car);
            EXPECT_GT(car.Speed(), 0.95f * top);
            EXPECT_LT(car.Speed(), top + 2.0f);
            EXPECT_NEAR(car.transform().position().x, 0.0f, 1.0f) << "runs straight";
            float seconds = 0;
            while (ForwardSpeed(car) > 0.3f && seconds < 10) {
                Hold(car, -1, 0, 1.0f / 60);
                seconds += 1.0f / 60;
            }
            EXPECT_LT(seconds, 6.0f) << "the brakes stop the car";
            EXPECT_LT(car.Speed(), 1.0f);
        }
}

TEST_F(DriveModelsTest, SteeringTurnsAMovingCarAndLeavesAStandingOneAlone) {
    for (const char* model : {"hover", "solid"}) {
        SCOPED_TRACE(model);
        Scene::Clear();
        FlatGround();
        BaseController& car = SpawnRacer(FirstCarOfModel(model), Vec3(0, 1.2f, 0));
        car.EnableControls(-1);
        Seconds(1);
        const float still = Heading(car);
        Hold(car, 0, 1, 1);
        EXPECT_NEAR(std::remainder(Heading(car) - still, 360.0f), 0.0f, 0.5f)
            << "a standing car does not turn";
        Hold(car, 1, 0, 2);
        const float before = Heading(car);
        Hold(car, 1, 1, 0.5f);
        const float turned = std::fmod(Heading(car) - before + 360.0f, 360.0f);
        EXPECT_GT(turned, 15.0f) << "steering right turns right";
        EXPECT_LT(turned, 180.0f);
        // The speed goes round with the nose, within the model's slide (a hover car drifts widest).
        Vec3 f = car.transform().forward(), v = car.body()->velocity();
        f.y = v.y = 0;
        EXPECT_GT(glm::dot(glm::normalize(f), glm::normalize(v)), std::cos(glm::radians(23.0f)));
    }
}

TEST_F(DriveModelsTest, TheSolidCarReadsItsHorizontalAngle) {
    FlatGround();
    BaseController& car = SpawnRacer(FirstCarOfModel("solid"), Vec3(0, 0.5f, 0));
    auto* solid = car.Get<SolidCarPhysics>();
    ASSERT_NE(solid, nullptr);
    Seconds(1);
    EXPECT_NEAR(solid->HorizontalAngle(), 1.0f, 0.01f);
    EXPECT_EQ(solid->wheelsOnGround(), 4);
    car.transform().SetRotation(EulerDegrees(0, 0, 30));
    EXPECT_LT(solid->HorizontalAngle(), 0.9f);
    EXPECT_NEAR(solid->HorizontalAngle(), std::cos(glm::radians(30.0f)), 1e-3f);
}

TEST_F(DriveModelsTest, TheSolidCarsCollisionEventCarriesTheOtherObjectAndTheRelativeVelocity) {
    FlatGround();
    SceneObject* wall = Scene::Create("Wall");
    wall->transform().SetPosition(Vec3(0, 1, 12));
    wall->Add<BoxCollider>()->size = Vec3(20, 2, 1);
    BaseController& car = SpawnRacer(FirstCarOfModel("solid"), Vec3(0, 0.5f, 0));
    auto* solid = car.Get<SolidCarPhysics>();
    Seconds(0.5f);
    std::vector<std::pair<std::string, float>> hits;
    const EventSubscription id = solid->onCollision.Subscribe([&hits](const VehicleCollision& c) {
        hits.emplace_back(c.other ? c.other->name : "", c.relativeSpeed);
    });
    car.body()->SetVelocity(Vec3(0, 0, 10));
    Seconds(2);
    ASSERT_FALSE(hits.empty());
    bool wallHit = false;
    for (const auto& [name, speed] : hits)
        if (name == "Wall") {
            wallHit = true;
            EXPECT_GT(speed, 5.0f) << "the approach speed";
        }
    EXPECT_TRUE(wallHit);
    solid->onCollision.Unsubscribe(id);
    hits.clear();
    car.body()->SetVelocity(Vec3(0, 0, 10));
    Seconds(1);
    EXPECT_TRUE(hits.empty()) << "an unsubscribed handler is not called";
}

TEST_F(DriveModelsTest, OnlineEveryModelSendsPedalAndSteeringOnlyWhenTheyChange) {
    for (const char* model : {"wheeled", "hover", "solid"}) {
        SCOPED_TRACE(model);
        Scene::Clear();
        FlatGround();
        auto* gm = Scene::Create("GameManager")->Add<GameManager>();
        gm->statusNetwork = StatusNetwork::Online;
        BaseController& car = SpawnRacer(FirstCarOfModel(model), Vec3(0, 1, 0));
        std::vector<std::pair<std::string, float>> sent;
        car.sendCall = [&sent](std::string_view call, float value) {
            sent.emplace_back(std::string(call), value);
        };
        car.EnableControls(-1);
        FrameLoop::Step(Time::physicsStep);
        ASSERT_EQ(sent.size(), 2u) << "the first step sends both";
        FrameLoop::Step(Time::physicsStep);
        EXPECT_EQ(sent.size(), 2u);
        car.HorizontalPosition(-0.5f);
        FrameLoop::Step(Time::physicsStep);
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[2], std::make_pair(std::string("SyncCurrentSteeringAmount"), -0.5f));
    }
}

// The same inputs give the same motion, for each kit model: a hash of the poses every second.
TEST_F(DriveModelsTest, SameInputsGiveTheSamePosesForEachModel) {
    for (const char* model : {"hover", "solid"}) {
        SCOPED_TRACE(model);
        auto run = [model] {
            qv::test::FreshWorld();
            SpawnMap(0);
            const auto& grid = Content::StartPositions();
            const int index = FirstCarOfModel(model);
            BaseController& a =
                SpawnRacer(index, grid.at(0), static_cast<float>(Content::StartAngleDegree()));
            BaseController& b =
                SpawnRacer(index, grid.at(1), static_cast<float>(Content::StartAngleDegree()));
            return qv::test::DriveScriptedPair(a, b, 10);
        };
        const uint64_t first = run();
        EXPECT_EQ(run(), first);
    }
}

// In the offline race: respawns, their event and the respawn button, by drive model.
class DriveModelRaceTest : public qv::test::RaceScene {
protected:
    static BaseController* Human() {
        for (BaseController* c : Scene::FindAll<BaseController>())
            if (const VehicleAI* ai = c->Get<VehicleAI>(); !ai || !ai->Active)
                return c;
        return nullptr;
    }
    static int CarOfModel(const std::string& model) {
        for (const CarSummary& c : Content::Cars())
            if (c.model == model)
                return c.index;
        return 0;
    }
};

TEST_F(DriveModelRaceTest, TheRespawnButtonShowsForASolidHumanCarOnly) {
    for (const char* model : {"wheeled", "hover", "solid"}) {
        SCOPED_TRACE(model);
        Reset();
        PrefStore::Main().SetInt(PrefKeys::MainIDSkin, CarOfModel(model));
        RaceManager& rm = Quick(0, 0);
        BaseController* human = Human();
        ASSERT_NE(human, nullptr);
        ASSERT_TRUE(rm.hud.RespawnButton);
        EXPECT_EQ(rm.hud.RespawnButton->object().activeSelf(), std::string(model) == "solid");
    }
}

TEST_F(DriveModelRaceTest, OneRespawnRaisesOneEventAndReTargetsTheBotsWaypoint) {
    // Map 0's opponents are cars 1 to 3: one of each kit model among them.
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    Step(60 * 6);
    for (BaseController* car : Scene::FindAll<BaseController>()) {
        auto* ai = car->Get<VehicleAI>();
        if (!ai || !ai->Active)
            continue;
        SCOPED_TRACE(car->object().name);
        int raised = 0;
        const EventSubscription id = car->onRespawn.Subscribe([&raised] { ++raised; });
        car->Respawn();
        EXPECT_EQ(raised, 1);
        car->onRespawn.Unsubscribe(id);
        // The bot now aims at the nearest waypoint ahead of the checkpoint it was put on.
        const Vec3 p = car->transform().position(), f = car->transform().forward();
        int best = -1;
        float bestDistance = 1e9f;
        for (size_t i = 0; i < ai->waypoints().size(); ++i) {
            const Vec3 to = ai->waypoints()[i] - p;
            if (glm::dot(f, to) > 0 && glm::length(to) < bestDistance) {
                bestDistance = glm::length(to);
                best = static_cast<int>(i);
            }
        }
        EXPECT_EQ(ai->currentWaypoint(), best);
    }
}

TEST_F(DriveModelRaceTest, ARemovedBotLeavesNoHandlerBehind) {
    RaceManager& rm = Quick(0, 0);
    RunUntilPlaying(rm);
    BaseController* human = Human();
    ASSERT_NE(human, nullptr);
    // A bot whose AI driver is removed mid-race: its car's respawn no longer reaches it.
    BaseController* bot = nullptr;
    for (BaseController* c : Scene::FindAll<BaseController>())
        if (c != human)
            bot = c;
    ASSERT_NE(bot, nullptr);
    const size_t before = bot->onRespawn.size();
    Remove(bot->Get<VehicleAI>());
    Step(1);
    EXPECT_EQ(bot->onRespawn.size(), before - 1);
    bot->Respawn();
    // And a whole car removed: the others race on and respawn as before.
    Remove(&bot->object());
    Step(60);
    human->Respawn();
    Step(60);
    EXPECT_TRUE(rm.isPlaying());
}

} // namespace
} // namespace qv::game::test
