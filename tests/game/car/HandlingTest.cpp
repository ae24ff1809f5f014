// Driving that takes skill, for every drive model and a cheap and a dear car of each: a tight corner
// taken flat out slides wide onto the run-off and loses time against a braked entry, the models'
// figures (grip limit, slide, off-road loss, air control, knock response) stand apart as their feel
// says, and a bot laps alike at every frame rate. The figures are printed: the per-model table is
// read from them.

#include "DriveFixture.h"

#include "engine/physics/BoxCollider.h"
#include "game/car/HoverCarPhysics.h"
#include "game/car/KitDrive.h"
#include "game/car/SolidCarPhysics.h"
#include "game/content/car/CarData.h"
#include "game/kit/VehicleAI.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qv::game::test {
namespace {

constexpr float kRadius = 20;    // the corner's centre line, metres
constexpr float kRoadWidth = 12; // metres

class HandlingTest : public DriveFixture {
protected:
    /// Cars of `model`, cheapest and dearest.
    static std::vector<int> CarsOf(const std::string& model) {
        std::vector<int> all;
        for (const CarSummary& c : Content::Cars())
            if (c.model == model)
                all.push_back(c.index);
        return {all.front(), all.back()};
    }
    static float Top(const BaseController& car) { return car.TopSpeed(); }

    /// A road on run-off: a straight up +Z to the origin, a quarter circle of kRadius left round
    /// (-kRadius, 0, 0), and a straight out along -X.
    static void Corner() {
        SceneObject* runOff = FlatGround(Vec3(0, -0.05f, 0), "OffRoad");
        (void)runOff;
        auto road = [](Vec3 centre, float yaw, float length) {
            SceneObject* s = Scene::Create("Road");
            s->layer = Layers::Ground;
            s->transform().SetPositionAndRotation(centre - Vec3(0, 0.5f, 0), EulerDegrees(0, yaw, 0));
            s->Add<BoxCollider>()->size = Vec3(kRoadWidth, 1, length);
        };
        road(Vec3(0, 0, -100), 0, 200);
        const Vec3 centre(-kRadius, 0, 0);
        for (int k = 0; k < 18; ++k) {
            const float a = glm::radians(2.5f + 5.0f * static_cast<float>(k));
            const Vec3 p = centre + kRadius * Vec3(std::cos(a), 0, std::sin(a));
            road(p, -glm::degrees(a), kRadius * glm::radians(5.0f) + 1.5f);
        }
        road(Vec3(-kRadius - 100, 0, kRadius), 90, 200);
    }
    /// Angle round the corner's centre, degrees: 0 at its entry, 90 at its exit.
    static float Round(const BaseController& car) {
        const Vec3 p = car.transform().position() - Vec3(-kRadius, 0, 0);
        return glm::degrees(std::atan2(p.z, p.x));
    }
    /// Drives the corner from 60 m before it at top speed; `braked` brakes down to what the grip
    /// holds on the circle first. Seconds to 60 m down the straight out, and the widest the car ran
    /// in the corner.
    static std::pair<float, float> Drive(int index, bool braked) {
        Scene::Clear();
        Physics::Reset();
        kitdrive::SetUpWorldPhysics();
        Corner();
        BaseController& car = SpawnRacer(index, Vec3(0, 0.6f, -60));
        car.EnableControls(-1);
        Seconds(0.3f);
        car.body()->SetVelocity(Vec3(0, 0, Top(car)));
        const float safe = std::sqrt(0.9f * car.GripLimit() * kRadius);
        float t = 0, widest = 0;
        while (t < 20 && car.transform().position().x > -kRadius - 60) {
            const Vec3 p = car.transform().position();
            // Aim 8 m ahead along the road's centre line: the straight in, the circle, the straight out.
            Vec3 aim;
            if (p.z < 0) {
                aim = Vec3(0, 0, p.z + 8);
            } else if (p.x < -kRadius || Round(car) > 90) {
                aim = Vec3(p.x - 8, 0, kRadius);
            } else {
                const float a = glm::radians(std::max(0.0f, Round(car))) + 8 / kRadius;
                aim = Vec3(-kRadius, 0, 0) + kRadius * Vec3(std::cos(a), 0, std::sin(a));
            }
            Vec3 fwd = car.transform().forward(), to = aim - p;
            fwd.y = to.y = 0;
            const float err = glm::degrees(std::atan2(glm::cross(fwd, to).y, glm::dot(fwd, to)));
            const float steer = std::clamp(err / 15.0f, -1.0f, 1.0f);
            float gas = 1;
            // Braked: down to the safe speed before the corner, back on the gas past its apex.
            if (braked && car.Speed() > safe && p.z > -45 && !(p.z > 0 && Round(car) > 60))
                gas = car.Speed() > safe + 1 ? -1.0f : 0.0f;
            Hold(car, gas, steer, 1.0f / 60);
            t += 1.0f / 60;
            if (p.z > 0 && p.x > -kRadius)
                widest = std::max(widest, glm::length(Vec2(p.x + kRadius, p.z)) - kRadius);
        }
        return {t, widest};
    }
};

TEST_F(HandlingTest, FlatOutThroughATightCornerSlidesWideAndLosesToABrakedEntry) {
    for (const char* model : {"wheeled", "hover", "solid"})
        for (const int index : CarsOf(model)) {
            SCOPED_TRACE(testing::Message() << model << " car " << index);
            const auto [flatTime, flatWide] = Drive(index, false);
            const auto [brakedTime, brakedWide] = Drive(index, true);
            std::printf("corner: %-7s car %2d: flat out %.2f s (%.1f m wide), braked %.2f s (%.1f m wide)\n",
                        model, index, flatTime, flatWide, brakedTime, brakedWide);
            EXPECT_GT(flatWide, kRoadWidth / 2) << "flat out it runs off the road on the outside";
            EXPECT_LT(brakedWide, kRoadWidth / 2) << "braked it stays on the road";
            EXPECT_GT(flatTime, brakedTime + 0.2f) << "and loses time for it";
        }
}

/// One model's figures, measured on the car `index`.
struct Figures {
    float grip = 0;    ///< grip limit, units/s²
    float slide = 0;   ///< degrees between nose and travel at full lock and top speed
    float offRoad = 0; ///< share of the top speed lost on the run-off
    float air = 0;     ///< degrees the flight turns in 0.5 s at full lock in the air
    float knock = 0;   ///< sideways speed a car at 12 m/s gives it from the side, units/s
};

class ModelFigures : public HandlingTest {
protected:
    static Figures Measure(int index) {
        Figures f;
        {
            Scene::Clear();
            Physics::Reset();
            kitdrive::SetUpWorldPhysics();
            FlatGround();
            BaseController& car = SpawnRacer(index, Vec3(0, 0.6f, 0));
            car.EnableControls(-1);
            f.grip = car.GripLimit();
            Hold(car, 1, 0, 2.0f);
            Hold(car, 1, 1, 1.5f);
            Vec3 fwd = car.transform().forward(), v = car.body()->velocity();
            fwd.y = v.y = 0;
            f.slide = glm::degrees(
                std::acos(std::clamp(glm::dot(glm::normalize(fwd), glm::normalize(v)), -1.0f, 1.0f)));
        }
        {
            Scene::Clear();
            Physics::Reset();
            kitdrive::SetUpWorldPhysics();
            FlatGround(Vec3(0), "OffRoad");
            BaseController& car = SpawnRacer(index, Vec3(0, 0.6f, 0));
            car.EnableControls(-1);
            Hold(car, 1, 0, 6.0f);
            f.offRoad = 1 - car.Speed() / car.TopSpeed();
        }
        {
            Scene::Clear();
            Physics::Reset();
            kitdrive::SetUpWorldPhysics();
            FlatGround(Vec3(0, -200, 0));
            BaseController& car = SpawnRacer(index, Vec3(0, 20, 0));
            car.EnableControls(-1);
            car.body()->SetVelocity(Vec3(0, 10, car.TopSpeed()));
            auto travel = [&car] {
                const Vec3 v = car.body()->velocity();
                return glm::degrees(std::atan2(v.x, v.z));
            };
            const float before = travel();
            Hold(car, 1, 1, 0.5f);
            EXPECT_FALSE(car.IsGrounded());
            f.air = std::abs(std::remainder(travel() - before, 360.0f));
        }
        {
            Scene::Clear();
            Physics::Reset();
            kitdrive::SetUpWorldPhysics();
            FlatGround();
            BaseController& car = SpawnRacer(index, Vec3(0, 0.6f, 0));
            BaseController& ram = SpawnRacer(0, Vec3(-8, 0.6f, 0), 90);
            car.EnableControls(-1);
            Seconds(0.5f);
            ram.body()->SetVelocity(Vec3(12, 0, 0));
            float most = 0;
            for (int i = 0; i < 60; ++i) {
                Frames(1);
                most = std::max(most, std::abs(car.body()->velocity().x));
            }
            f.knock = most;
        }
        return f;
    }
};

TEST_F(ModelFigures, TheThreeModelsStandApartAsTheirFeelSays) {
    const float kApart = 1.2f;
    for (int cls = 0; cls < 2; ++cls) {
        std::map<std::string, Figures> m;
        for (const char* model : {"wheeled", "hover", "solid"}) {
            const int index = CarsOf(model)[static_cast<size_t>(cls)];
            m[model] = Measure(index);
            const Figures& f = m[model];
            std::printf(
                "model: %-7s car %2d: grip %.1f, slide %.1f deg, off-road loss %.0f %%, air turn %.1f deg, "
                "knock %.2f m/s\n",
                model, index, f.grip, f.slide, f.offRoad * 100, f.air, f.knock);
        }
        const Figures &w = m["wheeled"], &h = m["hover"], &s = m["solid"];
        SCOPED_TRACE(cls == 0 ? "cheapest of each model" : "dearest of each model");
        EXPECT_GT(w.grip, kApart * h.grip) << "a hover car grips least";
        EXPECT_GT(s.grip, kApart * w.grip) << "a solid car grips most";
        EXPECT_GT(h.slide, kApart * w.slide) << "a hover car drifts widest";
        EXPECT_GT(w.slide, kApart * s.slide) << "a solid car barely slides";
        EXPECT_GT(w.offRoad, kApart * h.offRoad) << "a hover car loses least on rough ground";
        EXPECT_GT(s.offRoad, kApart * w.offRoad);
        EXPECT_GT(h.air, kApart * w.air) << "a hover car steers in the air";
        EXPECT_GT(w.air, kApart * s.air);
        EXPECT_GT(h.knock, kApart * w.knock);
        EXPECT_GT(w.knock, kApart * s.knock) << "a solid car shrugs off knocks";
    }
}

// The showroom's figures are the race's: TOP SPEED is what the speed readout shows at full speed on a
// flat road (km/h, rounded as the readout rounds) and keeps showing, ACCELERATION the drive's full-pedal
// acceleration (units/s²) and CONTROL the car's grip limit (units/s²), for every car of the catalogue.
TEST_F(HandlingTest, ShowroomFiguresAreWhatTheCarDoes) {
    std::vector<CarData> cars;
    std::string error;
    ASSERT_TRUE(LoadCarList(CarListPath(), cars, error)) << error;
    for (size_t i = 0; i < cars.size(); ++i) {
        SCOPED_TRACE(cars[i].objectName);
        Scene::Clear();
        Physics::Reset();
        kitdrive::SetUpWorldPhysics();
        FlatGround();
        BaseController& car = SpawnRacer(static_cast<int>(i), Vec3(0, 0.6f, 0));
        car.EnableControls(-1);
        Hold(car, 1, 0, 6.0f);
        const long hud = std::lround(car.Speed() * 3.6f);
        // and holds it while the pedal stays down: within the readout's rounding and the springs' tremor
        // of the figure (a car that dipped by a step's drag now and then read 1 km/h less at times).
        for (int frame = 0; frame < 120; ++frame) {
            Hold(car, 1, 0, 1.0f / 60);
            ASSERT_NEAR(car.Speed() * 3.6f, static_cast<float>(cars[i].showroom.topSpeed), 0.6f)
                << "at full speed, " << frame << " frames on";
        }
        std::printf("showroom: car %2zu: readout %ld km/h, acceleration %.1f, grip limit %.1f\n", i, hud,
                    cars[i].drive.Acceleration, car.GripLimit());
        EXPECT_EQ(static_cast<long>(cars[i].showroom.topSpeed), hud);
        EXPECT_FLOAT_EQ(cars[i].showroom.acceleration, cars[i].drive.Acceleration);
        EXPECT_NEAR(cars[i].showroom.control, car.GripLimit(), 0.05f);
    }
}

// Braking for the corners ahead by the car's grip beats flat-out driving on the twistiest map, for a
// car of the middle class and the fastest (the starter is slow enough for its bends: it ties).
TEST_F(HandlingTest, OnATwistyMapBrakingForCornersBeatsFlatOut) {
    for (const int index : {9, 12, 18}) {
        float round[2];
        for (const bool flatOut : {false, true}) {
            SceneObject* map = FreshMap(11);
            ASSERT_NE(map, nullptr);
            const std::vector<Vec3> path = Waypoints(*map);
            VehicleAI* ai = &BotOnGrid(index, path);
            if (flatOut)
                ai->CornerMargin = 0;
            float t = 0;
            bool late = false;
            while (t < 300 && !(late && ai->currentWaypoint() == 1)) {
                FrameLoop::Step(1.0f / 60);
                t += 1.0f / 60;
                late = late || ai->currentWaypoint() == static_cast<int>(path.size()) - 1;
            }
            round[flatOut ? 1 : 0] = t;
        }
        std::printf("twisty map 11: car %2d: braking for corners %.1f s, flat out %.1f s\n", index, round[0],
                    round[1]);
        EXPECT_LT(round[0], round[1]) << "car " << index;
    }
}

// The path's turn (degrees, right positive) over the legs from waypoint `from` to waypoint `to`.
float PathTurn(const std::vector<Vec3>& path, size_t from, size_t to) {
    float turn = 0;
    for (size_t k = from + 1; k < to; ++k) {
        Vec3 a = path[k % path.size()] - path[(k - 1) % path.size()];
        Vec3 b = path[(k + 1) % path.size()] - path[k % path.size()];
        a.y = b.y = 0;
        turn += glm::degrees(std::atan2(glm::cross(a, b).y, glm::dot(a, b)));
    }
    return turn;
}

// A faster bot behind a slower one on a map with room (map 0, 17 m wide) pulls out and passes it
// instead of sitting behind it: alongside on the start straight, and on the inside going into a bend.
TEST_F(HandlingTest, AFasterBotPassesASlowerOneAheadOnTheInsideOfABend) {
    SceneObject* map = SpawnMap(0);
    ASSERT_NE(map, nullptr);
    std::vector<Vec3> path;
    for (const Transform* t : map->FindChild("AIWaypoints")->transform().children())
        path.push_back(t->position());
    const size_t n = path.size();
    // The first bend after a straight: straight for eight legs (60 m), then turning by more than 30
    // degrees over the next twelve.
    size_t bend = 0;
    for (size_t k = 8; k < n && bend == 0; ++k)
        if (std::abs(PathTurn(path, k - 8, k)) < 5 && std::abs(PathTurn(path, k, k + 12)) > 30)
            bend = k;
    ASSERT_GT(bend, 0u) << "map 0 has a bend after a straight";
    const float inside = PathTurn(path, bend, bend + 12) > 0 ? 1.0f : -1.0f;
    // The start straight: the waypoint nearest the first grid place.
    size_t start = 0;
    for (size_t k = 0; k < n; ++k)
        if (glm::length(path[k] - Content::StartPositions().at(0)) <
            glm::length(path[start] - Content::StartPositions().at(0)))
            start = k;

    const struct {
        const char* name;
        size_t at;      ///< waypoint of the faster bot; the slower one is 3 ahead (about 22 m)
        bool intoABend; ///< the pass must be on the inside
    } cases[] = {{"on the start straight", start, false}, {"into a bend", bend - 6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene::Clear();
        Physics::Reset();
        kitdrive::SetUpWorldPhysics();
        Time::Reset();
        FrameLoop::ResetAccumulator();
        ASSERT_NE(SpawnMap(0), nullptr);
        auto place = [&](size_t k) {
            const Vec3 along = path[(k + 1) % n] - path[k % n];
            return std::pair{path[k % n] + Vec3(0, 0.3f, 0), glm::degrees(std::atan2(along.x, along.z))};
        };
        const auto [slowAt, slowYaw] = place(c.at + 3);
        const auto [fastAt, fastYaw] = place(c.at);
        BaseController& slow = SpawnRacer(0, slowAt, slowYaw);
        BaseController& fast = SpawnRacer(0, fastAt, fastYaw);
        struct Bot {
            BaseController* car;
            VehicleAI* ai;
            int reached = 0;
            int last = 0;
        };
        Bot bots[2] = {{&slow, slow.Get<VehicleAI>()}, {&fast, fast.Get<VehicleAI>()}};
        for (Bot& b : bots) {
            b.ai->SetWaypoints(path);
            b.ai->ResetAIWaypointToClosest();
            b.ai->Line = 0.001f; // both on the same line, not spread by start order
            b.ai->Active = true;
            b.car->EnableControls(-1);
        }
        bots[0].ai->Pace = 0.6f;
        Frames(2);
        slow.body()->SetVelocity(slow.transform().forward() * (0.6f * slow.TopSpeed()));
        fast.body()->SetVelocity(fast.transform().forward() * fast.TopSpeed());
        // Progress in waypoints: where each began, plus the ones reached since.
        for (Bot& b : bots) {
            b.last = b.ai->currentWaypoint();
            b.reached = b.last < static_cast<int>(c.at) - 10 ? b.last + static_cast<int>(n) : b.last;
        }
        ASSERT_GT(bots[0].reached, bots[1].reached) << "the slow one starts ahead";
        float passedAt = -1, insideMost = 0, outsideMost = 0;
        for (int f = 0; f < 60 * 60 && passedAt < 0; ++f) {
            Frames(1);
            for (Bot& b : bots)
                if (b.ai->currentWaypoint() != b.last) {
                    ++b.reached;
                    b.last = b.ai->currentWaypoint();
                }
            insideMost = std::max(insideMost, inside * bots[1].ai->lineOffset());
            outsideMost = std::max(outsideMost, -inside * bots[1].ai->lineOffset());
            if (bots[1].reached > bots[0].reached + 1)
                passedAt = static_cast<float>(f) / 60;
        }
        std::printf("overtaking %s: passed after %.1f s, line %.1f m inside, %.1f m outside\n", c.name,
                    passedAt, insideMost, outsideMost);
        EXPECT_GT(passedAt, 0) << "the faster bot passed within a minute (a lap takes the slow one ~80 s)";
        if (c.intoABend) {
            EXPECT_LT(passedAt, 15) << "passed in the bend, not somewhere after it";
            EXPECT_GT(insideMost, 2.5f) << "moved over to the inside";
            EXPECT_LT(outsideMost, 0.5f) << "never round the outside";
        }
    }
}

// The fastest car of each model laps the two twistiest maps alike from round to round, without
// leaving the road: steering in proportion to the bend and lifting until the car has come round
// (all-or-nothing steering at 48 m/s made car 18's laps of map 11 differ by up to 15 s).
TEST_F(HandlingTest, TheFastestCarsLapTheTwistyMapsAlikeEveryRound) {
    for (const int mapIndex : {9, 11}) {
        for (const char* model : {"wheeled", "hover", "solid"}) {
            const int index = CarsOf(model)[1];
            SCOPED_TRACE(testing::Message() << "map " << mapIndex << ", " << model << " car " << index);
            SceneObject* map = FreshMap(mapIndex);
            ASSERT_NE(map, nullptr);
            const std::vector<Vec3> path = Waypoints(*map);
            VehicleAI* ai = &BotOnGrid(index, path);
            int respawns = 0;
            ai->object().Get<BaseController>()->onRespawn.Subscribe([&respawns] { ++respawns; });
            // Rounds of the waypoints, each ending when waypoint 1 is the target again after the last.
            std::vector<float> rounds;
            float t = 0, start = 0;
            bool late = false;
            while (t < 600 && rounds.size() < 4) {
                FrameLoop::Step(1.0f / 60);
                t += 1.0f / 60;
                late = late || ai->currentWaypoint() == static_cast<int>(path.size()) - 1;
                if (late && ai->currentWaypoint() == 1) {
                    rounds.push_back(t - start);
                    start = t;
                    late = false;
                }
            }
            ASSERT_EQ(rounds.size(), 4u);
            // The first round starts standing; the three flying ones must agree.
            const auto [fastest, slowest] = std::minmax_element(rounds.begin() + 1, rounds.end());
            std::printf("consistency: map %2d %-7s car %2d: rounds %.2f %.2f %.2f %.2f, %d respawns\n",
                        mapIndex, model, index, rounds[0], rounds[1], rounds[2], rounds[3], respawns);
            EXPECT_LT(*slowest - *fastest, 0.5f);
            EXPECT_EQ(respawns, 0);
        }
    }
}

// The same bot on the same map laps alike at 20 to 240 frames a second: what it decides and what the
// car does run in the fixed physics step, never per frame.
TEST_F(HandlingTest, ABotDrivesTheSameAtEveryFrameRate) {
    for (const char* model : {"wheeled", "hover", "solid"}) {
        const int index = CarsOf(model)[1];
        std::vector<float> laps;
        for (const int fps : {20, 25, 50, 60, 144, 240}) {
            SceneObject* map = FreshMap(3);
            ASSERT_NE(map, nullptr);
            const std::vector<Vec3> path = Waypoints(*map);
            VehicleAI* ai = &BotOnGrid(index, path);
            int respawns = 0;
            ai->object().Get<BaseController>()->onRespawn.Subscribe([&respawns] { ++respawns; });
            // Once round the waypoints: back to waypoint 1 after passing the last.
            float t = 0;
            bool late = false;
            while (t < 150 && !(late && ai->currentWaypoint() == 1)) {
                FrameLoop::Step(1.0f / static_cast<float>(fps));
                t += 1.0f / static_cast<float>(fps);
                late = late || ai->currentWaypoint() == static_cast<int>(path.size()) - 1;
            }
            std::printf("frame rate: %-7s car %2d at %3d fps: round in %.2f s, %d respawns\n", model, index,
                        fps, t, respawns);
            laps.push_back(t);
        }
        // Within a quarter of a second a round (under 1 %): the frame rate no longer decides a race.
        for (size_t i = 0; i < laps.size(); ++i)
            EXPECT_NEAR(laps[i], laps[2], 0.25f) << model << " at frame rate #" << i;
    }
}

} // namespace
} // namespace qv::game::test
