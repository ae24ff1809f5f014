// The AI driver's pace: a bot told to hold back lifts off the gas above its share of the car's top
// speed and cruises there; at full pace it drives flat out. The race gives the pace of the map's data
// to its bots only, never to the human's car.

#include "support/RaceScene.h"

#include "game/car/DriveFixture.h"
#include "game/content/Catalogue.h"
#include "game/kit/VehicleAI.h"
#include "game/progress/ListMapAndCar.h"
#include "game/race/RaceManager.h"

#include <vector>

namespace qv::game::test {
namespace {

class PaceTest : public DriveFixture {};

TEST_F(PaceTest, ABotHoldsItsShareOfTopSpeedOnAStraight) {
    for (const float pace : {1.0f, 0.86f, 0.5f}) {
        SCOPED_TRACE(testing::Message() << "pace " << pace);
        Scene::Clear();
        FlatGround();
        CarController& car = SpawnCar(3);
        VehicleAI* ai = car.Get<VehicleAI>();
        ASSERT_NE(ai, nullptr);
        std::vector<Vec3> path;
        for (int i = 1; i <= 60; ++i)
            path.push_back(car.transform().position() + Vec3(0, 0, 10.0f * static_cast<float>(i)));
        path.push_back(car.transform().position() - Vec3(0, 0, 40));
        ai->SetWaypoints(path);
        ai->Pace = pace;
        ai->Active = true;
        car.EnableControls(-1);
        Seconds(3.0f);
        float low = 1e9f, high = 0;
        for (int f = 0; f < 60; ++f) {
            Frames(1);
            low = std::min(low, car.Speed());
            high = std::max(high, car.Speed());
        }
        const float held = pace * car.MaximumVelocity;
        EXPECT_GT(low, held - 1.5f) << "cruises at its pace, not below";
        // Flat out, the pedal's last step may carry a car a little past its top speed.
        EXPECT_LT(high, pace < 1 ? held + 1.5f : car.MaximumVelocity * 1.05f) << "and not above";
    }
}

class BotPaceRaceTest : public qv::test::RaceScene {};

TEST_F(BotPaceRaceTest, TheMapsPaceGoesToTheBotsAndNotToTheHuman) {
    RaceManager& rm = Quick(0, 0);
    const ListMapAndCar* cat = rm.listMapAndCar.get();
    ASSERT_NE(cat, nullptr);
    ASSERT_GT(cat->listBotPace.size(), 0u);
    const float pace = cat->listBotPace[0];
    EXPECT_LT(pace, 1.0f) << "the first map holds its bots back";
    int bots = 0;
    for (auto& [pos, c] : rm.Players) {
        const VehicleAI* ai = c->Get<VehicleAI>();
        ASSERT_NE(ai, nullptr);
        EXPECT_FLOAT_EQ(ai->Pace, ai->Active ? pace : 1.0f) << c->object().name;
        bots += ai->Active ? 1 : 0;
    }
    EXPECT_EQ(bots, 3);
}

} // namespace
} // namespace qv::game::test
