// Time pickups on a real survival race: the local human's car adds the pickup's time once and shows
// it in the notice; bots and other colliders leave pickup and clock alone.

#include "game/race/TimeObject.h"

#include "RaceEndScene.h"

#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/ui/Label.h"

#include <vector>

namespace qv::game::test {
namespace {

class TimeObjectTest : public RaceEndScene {
protected:
    // Career level 11: survival on map 2, where the pickups are kept.
    RaceManager& Survival() {
        RaceManager& rm = Career(11);
        RunUntilPlaying(rm);
        Step(1); // the clock of the mode is set on the first frame of the race
        return rm;
    }
    static std::vector<TimeObject*> Pickups(RaceManager& rm) {
        std::vector<TimeObject*> out;
        SceneObject* parent = rm.map->FindChild("TimeObject");
        for (Transform* t : parent->transform().children())
            if (auto* p = t->object().Get<TimeObject>())
                out.push_back(p);
        return out;
    }
    static BaseController* ABot(RaceManager& rm) {
        for (BaseController* c : rm.UpdatePlayersList())
            if (c != Human(rm))
                return c;
        return nullptr;
    }
    static void Park(BaseController& car, const TimeObject& pickup) {
        car.transform().SetPositionAndRotation(pickup.transform().position(), pickup.transform().rotation());
        if (auto* body = car.Get<PhysicsBody>()) {
            body->SetVelocity(Vec3(0));
            body->SetAngularVelocity(Vec3(0));
        }
    }
};

TEST_F(TimeObjectTest, TheHumansCarTakesEachPickupOnce) {
    RaceManager& rm = Survival();
    auto pickups = Pickups(rm);
    ASSERT_GE(pickups.size(), 3u);
    Collider& car = *Human(rm)->Get<Collider>();
    Label& notice = *rm.hud.addTime;
    pickups[0]->addTime = 4;
    pickups[1]->addTime = 7.999f;
    Weak<SceneObject> first = &pickups[0]->object();

    const float before = rm.timeHandle;
    pickups[0]->OnSensorEnter(car);
    pickups[0]->OnSensorEnter(car); // a second entry before the removal at the end of the frame
    EXPECT_FLOAT_EQ(rm.timeHandle, before + 4);
    EXPECT_TRUE(notice.object().activeInHierarchy());
    EXPECT_EQ(notice.text, "+04:00");
    EXPECT_FALSE(first->activeSelf());
    Step(1);
    EXPECT_FALSE(first.exists());

    // The next one in a row adds its own time and the notice shows it.
    const float mid = rm.timeHandle;
    pickups[1]->OnSensorEnter(car);
    EXPECT_FLOAT_EQ(rm.timeHandle, mid + 7.999f);
    EXPECT_EQ(notice.text, "+08:00");

    // Survival's notice goes after 2 s.
    Step(114);
    EXPECT_TRUE(notice.object().activeInHierarchy()) << "shown at 1.9 s";
    Step(12);
    EXPECT_FALSE(notice.object().activeInHierarchy()) << "hidden at 2.1 s";

    // Neither a bot nor a collider without a racer takes a pickup.
    TimeObject& third = *pickups[2];
    const float now = rm.timeHandle;
    third.OnSensorEnter(*ABot(rm)->Get<Collider>());
    third.OnSensorEnter(*rm.Checkpoints.front()->Get<Collider>());
    EXPECT_EQ(rm.timeHandle, now);
    EXPECT_FALSE(third.taken());
    EXPECT_FALSE(notice.object().activeInHierarchy());
    Step(1);
    EXPECT_TRUE(third.object().activeSelf());
}

TEST_F(TimeObjectTest, ItsTokenSpinsWhileItsTriggerStaysAcrossTheWholeRoad) {
    RaceManager& rm = Survival();
    TimeObject& pickup = *Pickups(rm).front();
    const Quat across = pickup.transform().rotation();
    const Vec3 side = pickup.transform().right();
    const float halfRoad = pickup.Get<BoxCollider>()->size.x / 2;
    ASSERT_GT(halfRoad, 5.0f);
    SceneObject* token = pickup.object().FindChild("Token");
    ASSERT_NE(token, nullptr);
    Step(45); // a quarter turn of the token: a trigger turned with it would lie along the road
    EXPECT_EQ(pickup.transform().rotation(), across);
    EXPECT_GT(glm::length(token->transform().rotation() - across), 0.1f) << "the token turns";
    // A car near the road's edge takes it.
    BaseController& car = *Human(rm);
    Park(car, pickup);
    car.transform().SetPosition(pickup.transform().position() + side * (halfRoad - 1.5f));
    const Weak<SceneObject> held = &pickup.object();
    const float before = rm.timeHandle;
    Step(4);
    EXPECT_FALSE(held.exists()) << "taken";
    EXPECT_GT(rm.timeHandle, before);
}

TEST_F(TimeObjectTest, DrivingThroughAPickupTakesItAndABotLeavesIt) {
    RaceManager& rm = Survival();
    auto pickups = Pickups(rm);
    ASSERT_GE(pickups.size(), 2u);
    Weak<SceneObject> humans = &pickups[0]->object();
    Weak<SceneObject> bots = &pickups[1]->object();
    const float add = pickups[0]->addTime;
    Park(*Human(rm), *pickups[0]);
    Park(*ABot(rm), *pickups[1]);
    const float before = rm.timeHandle;
    const double stepsFrom = Time::physicsNow;
    Step(4);
    // The clock runs down by the race's fixed steps, not by frames.
    EXPECT_NEAR(rm.timeHandle, before + add - static_cast<float>(Time::physicsNow - stepsFrom), 1e-3f);
    EXPECT_FALSE(humans.exists());
    ASSERT_TRUE(bots.exists());
    EXPECT_TRUE(bots->activeSelf());
    EXPECT_FALSE(bots->Get<TimeObject>()->taken());
}

} // namespace
} // namespace qv::game::test
