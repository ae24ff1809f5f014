// The drive model on the real circuits: the start straight of map 0, its run-off, the race scene's
// stuck and fall-through respawns, and determinism of the same inputs.

#include "DriveFixture.h"
#include "support/Determinism.h"

#include "engine/physics/Physics.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/kit/VehicleAI.h"
#include "game/progress/PrefKeys.h"
#include "game/race/RaceManager.h"

#include <cstring>
#include <optional>

namespace qv::game::test {
namespace {

class MapDriveTest : public DriveFixture {
protected:
    /// Map 0 and car `index` on grid slot 0, facing down the start straight.
    static CarController& OnGrid(int index) {
        SpawnMap(0);
        const Vec3 slot = Content::StartPositions().at(0);
        CarController& car = SpawnCar(index, slot, static_cast<float>(Content::StartAngleDegree()));
        car.EnableControls(-1);
        Seconds(0.5f);
        return car;
    }
    /// The nearest point to the right of `from` (on the ground plane) where the probe finds the run-off.
    static std::optional<Vec3> FindOffRoad(Vec3 from) {
        for (float dx = 0; dx < 40; dx += 0.5f) {
            const Vec3 p = from + Vec3(dx, 10, 0);
            const auto hit = Physics::CastRay(p, -kUp, 30, Layers::Bit(Layers::Ground));
            if (hit && hit->object && hit->object->CompareTag("OffRoad"))
                return hit->point + Vec3(3, 0, 0); // well inside it
        }
        return std::nullopt;
    }
    /// Loads the offline race on map 0 and runs until every car has control.
    static RaceManager& Race() {
        PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
        PrefStore::Main().SetInt(PrefKeys::Map, 0);
        PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
        RaceOptions().autopilot = false;
        Scenes::LoadNow("RaceOffline");
        for (int i = 0; i < 60 * 10 && !HumanCar(); ++i)
            Frames(1);
        for (int i = 0; i < 60 * 10 && !(HumanCar() && HumanCar()->IsPlaying()); ++i)
            Frames(1);
        return *RaceManager::Instance.get();
    }
    static CarController* HumanCar() {
        for (CarController* c : Scene::FindAll<CarController>()) {
            const VehicleAI* ai = c->Get<VehicleAI>();
            if (!ai || !ai->Active)
                return c;
        }
        return nullptr;
    }
};

TEST_F(MapDriveTest, FullGasOnTheStartStraightReachesTopSpeedAndStaysOnTheRoad) {
    CarController& car = OnGrid(0);
    const Vec3 start = car.transform().position();
    float lowest = 1e9f;
    for (int i = 0; i < 4 * 60; ++i) {
        Hold(car, 1, 0, 1.0f / 60);
        lowest = std::min(lowest, car.transform().position().y);
        ASSERT_FALSE(car.IsOffRoad()) << "left the road after " << i << " frames";
    }
    EXPECT_GT(car.Speed(), 0.95f * car.MaximumVelocity);
    EXPECT_LT(car.Speed(), car.MaximumVelocity + 3.0f);
    EXPECT_TRUE(car.IsGrounded());
    EXPECT_GT(car.transform().up().y, 0.99f);
    EXPECT_GT(lowest, start.y - 1.0f) << "never sinks into the road";
    EXPECT_NEAR(car.transform().position().x, start.x, 1.0f) << "runs straight";
    EXPECT_GT(car.transform().position().z - start.z, 90.0f);
}

TEST_F(MapDriveTest, TheRunOffIsSlowerThanTheRoad) {
    CarController& car = OnGrid(3);
    const auto offRoad = FindOffRoad(car.transform().position());
    ASSERT_TRUE(offRoad.has_value()) << "map 0 has run-off beside the start straight";
    Hold(car, 1, 0, 2.5f);
    const float onRoad = car.Speed();

    car.transform().SetPositionAndRotation(*offRoad + Vec3(0, 0.3f, 0), EulerDegrees(0, 0, 0));
    car.body()->SetVelocity(Vec3(0, 0, onRoad)); // arrives at full speed
    Hold(car, 1, 0, 2.0f);
    EXPECT_TRUE(car.IsOffRoad());
    EXPECT_LT(car.Speed(), car.MaximumVelocity / car.OffroadFactor + 1.5f);
    EXPECT_LT(car.Speed(), 0.6f * onRoad);
    EXPECT_GT(car.transform().up().y, 0.98f);
}

TEST_F(MapDriveTest, InTheRaceAStuckCarGoesBackToItsLastCheckpoint) {
    RaceManager& rm = Race();
    CarController* car = HumanCar();
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(car->IsPlaying());
    ASSERT_FALSE(rm.Checkpoints.empty());
    const Vec3 grid = car->transform().position();
    Hold(*car, 0, 0, 4.5f); // standing on the grid
    EXPECT_LT(glm::length(car->transform().position() - grid), 1.0f) << "not stuck yet";
    Hold(*car, 0, 0, 1.5f);
    // No checkpoint crossed yet: the last one of the lap is the one before the line.
    const Vec3 target = rm.Checkpoints.back()->transform().position();
    EXPECT_LT(glm::length(car->transform().position() - target), 2.0f);
}

TEST_F(MapDriveTest, ACarBelowTheTrackIsPutBack) {
    RaceManager& rm = Race();
    CarController* car = HumanCar();
    ASSERT_NE(car, nullptr);
    // Through the road: nothing below it, falling.
    car->transform().SetPosition(car->transform().position() - Vec3(0, 5, 0));
    Seconds(3.5f);
    const Vec3 target = rm.Checkpoints.back()->transform().position();
    EXPECT_LT(glm::length(car->transform().position() - target), 3.0f);
    EXPECT_TRUE(car->IsGrounded());
    EXPECT_GT(car->transform().position().y, -0.3f) << "back on the road, not under it";
}

// Off the course where driving brings no car back: on ground under the road (the terrain below a
// jump), or past the next checkpoint without its trigger. The respawn rules put it back on its last
// checkpoint; a car on the road at the grid stays.
TEST_F(MapDriveTest, ACarUnderTheRoadOrPastAMissedCheckpointIsPutBack) {
    const struct {
        const char* name;
        bool under; // else: past checkpoint 0
    } cases[] = {{"on ground under the road", true}, {"40 m past checkpoint 0, its trigger missed", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RaceManager& rm = Race();
        CarController* car = HumanCar();
        ASSERT_NE(car, nullptr);
        int respawns = 0;
        car->onRespawn.Subscribe([&respawns] { ++respawns; });
        Hold(*car, 0, 0, 1.0f);
        EXPECT_EQ(respawns, 0) << "on the grid it is on the course";
        if (c.under) {
            const Vec3 at = car->transform().position() - Vec3(0, 8, 0);
            FlatGround(at, "", 60);
            car->transform().SetPosition(at + Vec3(0, 0.4f, 0));
        } else {
            const Transform& cp = rm.Checkpoints.front()->transform();
            car->transform().SetPositionAndRotation(cp.position() + cp.forward() * 40.0f, cp.rotation());
        }
        car->body()->SetVelocity(Vec3(0));
        Hold(*car, 0, 0, 1.6f);
        EXPECT_EQ(respawns, 1);
        const Vec3 target = rm.Checkpoints.back()->transform().position();
        EXPECT_LT(glm::length(car->transform().position() - target), 3.0f);
    }
}

// The same inputs give the same motion: a hash of both cars' poses every second.
TEST_F(MapDriveTest, SameInputsGiveTheSamePoses) {
    auto run = [] {
        qv::test::FreshWorld();
        SpawnMap(0);
        const auto& grid = Content::StartPositions();
        CarController& a = SpawnCar(3, grid.at(0));
        CarController& b = SpawnCar(9, grid.at(1));
        return qv::test::DriveScriptedPair(a, b, 12);
    };
    const uint64_t first = run();
    EXPECT_EQ(run(), first);
}

} // namespace
} // namespace qv::game::test
