// Boost pads and jump ramps on the real circuits, crossed at cruise speed by cars from the whole range
// of the catalogue and of each drive model (wheeled 0, 3, 6, ...; hover 1, 4, ...; solid 2, 5, ...): a pad
// lifts a car well past its top speed for about a second, a ramp throws it clear of the road and it lands on
// the road, upright and still at speed.

#include "DriveFixture.h"

#include "engine/physics/Physics.h"

#include <algorithm>
#include <fmt/format.h>

#include <cmath>
#include <string>

namespace qv::game::test {
namespace {

struct Jump {
    float air = 0;     ///< most metres between the car and the road under it, over its ride height
    float airTime = 0; ///< seconds more than half a metre up
    bool landed = false;
    bool onRunOff = false; ///< a moment after landing
    float clearance = 0;   ///< then, over its ride height
    float upY = 0;         ///< then: 1 on its wheels
    float speedShare = 0;  ///< then, of its top speed
};

class BoostTest : public DriveFixture {
protected:
    /// The trigger `name` ("SpeedBoost0", "JumpBoost1") under `group` of the spawned map.
    static SceneObject* Trigger(SceneObject* map, const char* group, const std::string& name) {
        SceneObject* parent = map ? map->FindChild(group) : nullptr;
        return parent ? parent->FindChild(name) : nullptr;
    }
    /// Car `index` `runUp` metres before `trigger` on its line, at top speed, full gas held.
    static BaseController& RunUpTo(const SceneObject& trigger, int index, float runUp) {
        const Vec3 fwd = trigger.transform().forward();
        Vec3 flat = fwd;
        flat.y = 0;
        flat = glm::normalize(flat);
        const float yaw = glm::degrees(std::atan2(flat.x, flat.z));
        Vec3 start = trigger.transform().position() - flat * runUp;
        // On the road below the run-up point.
        if (const auto hit = Physics::CastRay(start + Vec3(0, 20, 0), -kUp, 60, Layers::Bit(Layers::Ground)))
            start = hit->point + Vec3(0, 0.3f, 0);
        BaseController& car = SpawnRacer(index, start, yaw);
        car.EnableControls(-1);
        Hold(car, 1, 0, 0.3f);
        car.body()->SetVelocity(car.transform().forward() * car.TopSpeed());
        return car;
    }
    /// Gap between the bottom of the car and the surface under it (road or ramp), metres.
    static float Clearance(const BaseController& car) {
        const Vec3 p = car.transform().position();
        const auto hit = Physics::CastRay(p + Vec3(0, 0.5f, 0), -kUp, 60, Layers::Bit(Layers::Ground));
        return hit ? hit->distance - 0.5f : 0.0f;
    }
    /// The surface under the car is the run-off.
    static bool OverRunOff(const BaseController& car) {
        const auto hit = Physics::CastRay(car.transform().position() + Vec3(0, 0.5f, 0), -kUp, 60,
                                          Layers::Bit(Layers::Ground));
        return hit && hit->object && hit->object->CompareTag("OffRoad");
    }
    /// Car `carIndex` over ramp `rampIndex` of map `map` at cruise speed, full gas, straight on.
    static Jump JumpOver(int map, int rampIndex, int carIndex) {
        Jump j;
        Scene::Clear();
        SceneObject* spawned = SpawnMap(map);
        const SceneObject* ramp = Trigger(spawned, "JumpRamps", fmt::format("JumpBoost{}", rampIndex));
        EXPECT_NE(ramp, nullptr);
        if (!ramp)
            return j;
        BaseController& car = RunUpTo(*ramp, carIndex, 25);
        // A hover car rides above the road: its air is what it has over its own ride height.
        const float ride = Clearance(car);
        bool flew = false;
        for (int f = 0; f < 5 * 60 && !j.landed; ++f) {
            Hold(car, 1, 0, 1.0f / 60);
            const float gap = Clearance(car) - ride;
            j.air = std::max(j.air, gap);
            if (gap > 0.5f) {
                flew = true;
                j.airTime += 1.0f / 60;
            } else if (flew && gap < 0.3f) {
                j.landed = true;
            }
        }
        Hold(car, 1, 0, 0.2f); // settled on its wheels, the road still straight ahead
        j.onRunOff = OverRunOff(car);
        j.clearance = Clearance(car) - ride;
        j.upY = car.transform().up().y;
        j.speedShare = car.Speed() / car.TopSpeed();
        return j;
    }
};

struct Crossing {
    int map;
    int pad; // index of the pad or ramp on that map
    int car;
};

constexpr Crossing kPads[] = {{0, 0, 0},  {0, 1, 1},   {1, 1, 2},  {4, 0, 6},
                              {8, 1, 12}, {11, 0, 13}, {7, 1, 14}, {0, 0, 18}};
constexpr Crossing kRamps[] = {{0, 0, 0},  {0, 0, 1},   {2, 1, 2},   {5, 0, 6},
                               {8, 0, 12}, {11, 0, 13}, {11, 1, 14}, {3, 0, 18}};

TEST_F(BoostTest, APadAtCruiseSpeedLiftsTheCarPastTopSpeedForAboutASecond) {
    for (const Crossing& c : kPads) {
        SCOPED_TRACE(fmt::format("map {} pad {} car {}", c.map, c.pad, c.car));
        Scene::Clear();
        SceneObject* map = SpawnMap(c.map);
        const SceneObject* pad = Trigger(map, "SpeedBoosts", fmt::format("SpeedBoost{}", c.pad));
        ASSERT_NE(pad, nullptr);
        BaseController& car = RunUpTo(*pad, c.car, 25);
        const float top = car.TopSpeed();
        float peak = 0, overTop = 0;
        bool boosted = false;
        for (int f = 0; f < 4 * 60; ++f) {
            Hold(car, 1, 0, 1.0f / 60);
            peak = std::max(peak, car.Speed());
            boosted = boosted || car.IsOnSpeedBoost();
            if (car.Speed() > top * 1.05f)
                overTop += 1.0f / 60;
        }
        EXPECT_TRUE(boosted) << "drove over the pad";
        EXPECT_GE(peak, 1.2f * top) << "peak " << peak / top << " x top speed";
        // Cruising at full gas a car runs up to 4 % over its top speed; past 5 % is the boost.
        EXPECT_GT(overTop, 0.7f) << overTop << " s over top speed";
        EXPECT_LT(overTop, 1.8f) << overTop << " s over top speed";
        EXPECT_FALSE(car.IsOnSpeedBoost()) << "left the pad";
    }
}

void ExpectAGoodJump(const Jump& j) {
    EXPECT_GE(j.air, 2.0f) << j.air << " m of air";
    EXPECT_TRUE(j.landed);
    EXPECT_LT(j.airTime, 2.0f);
    EXPECT_FALSE(j.onRunOff) << "landed on the road";
    EXPECT_LT(j.clearance, 0.5f) << "back on the road";
    EXPECT_GT(j.upY, 0.95f) << "on its wheels";
    EXPECT_GT(j.speedShare, 0.8f) << "still racing";
}

TEST_F(BoostTest, ARampAtCruiseSpeedGivesTwoMetresOfAirAndLandsOnTheRoad) {
    for (const Crossing& c : kRamps) {
        SCOPED_TRACE(fmt::format("map {} ramp {} car {}", c.map, c.pad, c.car));
        ExpectAGoodJump(JumpOver(c.map, c.pad, c.car));
    }
}

TEST_F(BoostTest, EveryRampLandsTheStarterCarAndTheFastestBotOfItsMapOnTheRoad) {
    const int cars = static_cast<int>(Content::Cars().size());
    for (int map = 0; map < 12; ++map) {
        Scene::Clear();
        SceneObject* ramps = SpawnMap(map)->FindChild("JumpRamps");
        ASSERT_NE(ramps, nullptr);
        int count = 0;
        while (ramps->FindChild(fmt::format("JumpBoost{}", count)))
            ++count;
        EXPECT_GT(count, 0) << "map " << map;
        for (int ramp = 0; ramp < count; ++ramp) {
            // The bots of map m drive cars m+1 to m+3.
            for (const int car : {0, std::min(map + 3, cars - 1)}) {
                SCOPED_TRACE(fmt::format("map {} ramp {} car {}", map, ramp, car));
                ExpectAGoodJump(JumpOver(map, ramp, car));
            }
        }
    }
}

} // namespace
} // namespace qv::game::test
