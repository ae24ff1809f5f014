// The AI driver's decisions on a car that stands where the test puts it: steering and pedal by the
// arc to the target, waypoint advance and wrap, the stuck respawn and re-targeting after it, and an
// inactive driver leaving the car alone.

#include "game/kit/VehicleAI.h"

#include "AITestCar.h"
#include "support/HeadlessScene.h"

#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::game {
namespace {

using test::TestCar;

class VehicleAITest : public qv::test::HeadlessScene {
protected:
    TestCar* car = nullptr;
    VehicleAI* ai = nullptr;

    /// A car at `position` heading `yawDegrees` (0 = +z, 90 = +x), created and started, with control.
    void MakeCar(Vec3 position = Vec3(0), float yawDegrees = 0) {
        SceneObject* o = Scene::Create("Bot");
        o->transform().SetPositionAndRotation(position, EulerDegrees(0, yawDegrees, 0));
        car = o->Add<TestCar>();
        ai = o->Add<VehicleAI>();
        Frames(1);
        car->EnableControls(-1);
    }
    /// A point `distance` away from the car at `degrees` off its heading (positive to the right).
    Vec3 Around(float degrees, float distance) const {
        const float yaw = glm::radians(degrees);
        const Quat heading = car->transform().rotation();
        return car->transform().position() + heading * Vec3(std::sin(yaw), 0, std::cos(yaw)) * distance;
    }
    AIDecision Steps(int n) {
        AIDecision d;
        for (int i = 0; i < n; ++i)
            d = ai->Decide();
        return d;
    }
};

struct SteeringCase {
    const char* name;
    float degrees;      ///< target off the heading, positive to the right
    float distance;     ///< ground-plane distance to it
    float speed;        ///< car speed, units/s
    float gas;          ///< pedal expected
    float steeringHalf; ///< steering after 0.1 s
    float steeringFull; ///< steering after 0.2 s and later
};

// The test car has no top speed of its own: its full-lock circle is the default 20 m in radius, and
// the arc through a target d away at a degrees off the heading needs 2 × 20 × sin(a) / d of the lock.
TEST_F(VehicleAITest, SteeringAndPedalFollowTheAngleToTheTarget) {
    const SteeringCase cases[] = {
        {"4 deg right, far: full throttle, a touch of steering", 4, 40, 0, 1.0f, 0.0698f, 0.0698f},
        {"12 deg right, far: three times the steering", 12, 40, 0, 1.0f, 0.2079f, 0.2079f},
        {"45 deg right, far: within full lock, full throttle", 45, 40, 0, 1.0f, 0.5f, 0.7071f},
        {"45 deg right, near: past full lock, small throttle", 45, 10, 0, 0.3f, 0.5f, 1},
        {"45 deg left, near: past full lock, small throttle", -45, 10, 0, 0.3f, -0.5f, -1},
        {"behind, 120 deg right at 2 u/s: reverse, steer left", 120, 40, 2, -1.0f, -0.5f, -1},
        {"behind, 120 deg left at 2 u/s: reverse, steer right", -120, 40, 2, -1.0f, 0.5f, 1},
        {"behind, 120 deg right creeping: small throttle forward", 120, 40, 0.3f, 0.3f, -0.5f, -1},
    };
    for (const SteeringCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        MakeCar(Vec3(3, 0, -7), 30);
        car->speed = c.speed;
        ai->SetWaypoints({Around(c.degrees, c.distance)});
        const int stepsPerTenth = static_cast<int>(std::lround(0.1f / Time::physicsStep));
        AIDecision d = Steps(stepsPerTenth);
        EXPECT_FALSE(d.respawn);
        EXPECT_NEAR(ai->targetAngleAbsolute(), std::fabs(c.degrees), 0.01f);
        EXPECT_NEAR(d.gas, c.gas, 1e-5f);
        EXPECT_NEAR(d.steering, c.steeringHalf, 1e-3f);
        d = Steps(stepsPerTenth);
        EXPECT_NEAR(d.steering, c.steeringFull, 1e-3f);
        d = Steps(stepsPerTenth);
        EXPECT_NEAR(d.steering, c.steeringFull, 1e-3f) << "the ease holds at its end";
        EXPECT_NEAR(d.gas, c.gas, 1e-5f);
    }
}

TEST_F(VehicleAITest, BrakingForATargetBehindCarriesOnIntoReverseUntilItIsAside) {
    MakeCar();
    car->speed = 6;
    ai->SetWaypoints({Around(150, 40)});
    EXPECT_FLOAT_EQ(Steps(1).gas, -1) << "overshot at speed: brake";
    car->speed = 0.1f; // the brakes pass through a standstill into reverse
    EXPECT_FLOAT_EQ(Steps(1).gas, -1) << "no creeping forward again";
    car->speed = 3;
    EXPECT_FLOAT_EQ(Steps(20).gas, -1);
    ai->SetWaypoints({Around(60, 10)}); // turned round far enough
    EXPECT_FLOAT_EQ(Steps(1).gas, ai->SmallThrottle);
    car->speed = 0.2f;
    ai->SetWaypoints({Around(150, 40)});
    EXPECT_FLOAT_EQ(Steps(1).gas, ai->SmallThrottle) << "from a standstill it creeps forward first";
}

TEST_F(VehicleAITest, SteeringStraightensOnceTheTargetIsAheadAndTurnsFromThere) {
    MakeCar();
    ai->SetWaypoints({Around(45, 10)});
    EXPECT_NEAR(Steps(10).steering, 1, 1e-3f);

    ai->SetWaypoints({Around(3, 40)}); // wants 2 × 20 × sin(3°) / 40 = 0.052 of the lock
    AIDecision d = Steps(5);
    EXPECT_NEAR(d.steering, 0.5f, 1e-3f) << "halfway back after 0.1 s";
    EXPECT_NEAR(d.gas, 1.0f, 1e-5f);
    EXPECT_NEAR(Steps(5).steering, 0.0523f, 1e-3f);

    // A new turn starts from where the straightening ended, not from the old full lock.
    ai->SetWaypoints({Around(-60, 10)});
    EXPECT_NEAR(Steps(5).steering, 0.0523f - 0.5f, 1e-3f);
}

TEST_F(VehicleAITest, WaypointIsReachedInTheGroundPlaneAndThePathWraps) {
    struct Case {
        const char* name;
        Vec3 offset; ///< waypoint 0 relative to the car
        bool reached;
    };
    const Case cases[] = {
        {"9 units ahead", {0, 0, 9}, true},
        {"9 units ahead, 30 above (height is ignored)", {0, 30, 9}, true},
        {"10 units ahead: not yet", {0, 0, 10}, false},
        {"6 right, 8 ahead (10 in the plane)", {6, 0, 8}, false},
        {"6 right, 7.9 ahead", {6, -20, 7.9f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        MakeCar(Vec3(5, 2, 5));
        const Vec3 w0 = Vec3(5, 2, 5) + c.offset;
        const Vec3 w1(100, 0, 100);
        ai->SetWaypoints({w0, w1});
        Steps(1);
        EXPECT_EQ(ai->currentWaypoint(), c.reached ? 1 : 0);
        EXPECT_EQ(ai->targetWaypoint(), c.reached ? w1 : w0);
    }

    // Driving the loop: the index only moves forward and wraps to 0 after the last waypoint.
    Reset();
    MakeCar();
    const std::vector<Vec3> path = {{0, 0, 30}, {40, 0, 30}, {40, 0, -10}};
    ai->SetWaypoints(path);
    for (int lap = 0; lap < 2; ++lap)
        for (size_t i = 0; i < path.size(); ++i) {
            car->transform().SetPosition(path[i] + Vec3(1, 0, 1));
            Steps(1);
            const size_t next = (i + 1) % path.size();
            EXPECT_EQ(ai->currentWaypoint(), static_cast<int>(next));
            EXPECT_EQ(ai->targetWaypoint(), path[next]);
        }
}

TEST_F(VehicleAITest, AWaypointTheCarHasGoneByIsLeftForTheNextOne) {
    // The car stands at the origin; its target is waypoint 0 of the loop {target, next, previous}, so
    // the path runs from `previous` through the target to `next`.
    struct Case {
        const char* name;
        float yawDegrees; ///< the car's heading, 0 = +z
        Vec3 previous, target, next;
        bool leftBehind;
    };
    const Case cases[] = {
        {"ran wide past it: beside, beyond its line", 0, {15, 0, -11}, {15, 0, -3}, {15, 0, 5}, true},
        {"overshot it: behind", 0, {4, 0, -20}, {4, 0, -12}, {4, 0, -4}, true},
        {"went straight on at a right-angle bend", 0, {0, 0, -21}, {0, 0, -13}, {8, 0, -13}, true},
        {"beside but not yet level with it", 0, {15, 0, -5}, {15, 0, 3}, {15, 0, 11}, false},
        {"gone by, but the car faces it again", 180, {3, 0, -20}, {3, 0, -12}, {3, 0, -4}, false},
        {"gone by, but too far away to be a near miss", 0, {35, 0, -11}, {35, 0, -3}, {35, 0, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        MakeCar(Vec3(0), c.yawDegrees);
        ai->SetWaypoints({c.target, c.next, c.previous});
        Steps(1);
        EXPECT_EQ(ai->currentWaypoint(), c.leftBehind ? 1 : 0);
    }
}

class StuckTest : public VehicleAITest {
protected:
    SceneObject* checkpoint = nullptr;
    // Respawn point: the only checkpoint, at (0, 0, 100) facing +x.
    void SetUpTrack() {
        MakeCar(Vec3(200, 0, 0));
        checkpoint = Scene::Create("Checkpoint0");
        checkpoint->transform().SetPositionAndRotation({0, 0, 100}, EulerDegrees(0, 90, 0));
        car->SetCheckpoints({checkpoint});
        ai->SetWaypoints({
            {-1, 0, 96},  // behind and aside: not ahead
            {-3, 0, 100}, // just behind it, the nearest of all
            {20, 0, 100}, // ahead, far
            {10, 0, 106}, // ahead, nearest
            {10, 0, 94},  // ahead, as near as the one before: the lower index wins
        });
    }
};

TEST_F(StuckTest, BlockedBotRespawnsAfterTimeBeforeStuckAndRetargetsTheNearestWaypointAhead) {
    SetUpTrack();
    ai->Active = true;
    const double start = Time::now;
    while (Time::now - start < 4.8)
        Frames(1);
    EXPECT_EQ(car->respawns, 0) << "not yet stuck for 5 s";
    EXPECT_NEAR(car->transform().position().x, 200, 1e-3f);

    while (Time::now - start < 5.3)
        Frames(1);
    ASSERT_EQ(car->respawns, 1);
    EXPECT_NEAR(glm::length(car->transform().position() - Vec3(0, 0, 100)), 0, 1e-3f)
        << "on the last checkpoint: none was crossed yet";
    EXPECT_EQ(ai->currentWaypoint(), 3);
    EXPECT_EQ(ai->targetWaypoint(), Vec3(10, 0, 106));

    // Moved by the respawn, it counts as moving again: no second respawn right after.
    Frames(120);
    EXPECT_EQ(car->respawns, 1);
}

// Stuck is judged by progress along the track: creeping nose-first into a barrier at 0.3 m/s (1.5 m
// every 5 s) is stuck; driving on at 1 m/s towards the next checkpoint is not; and a car that gets
// nowhere but keeps moving (circling on the spot) is stuck too.
TEST_F(StuckTest, StuckMeansNoProgressAlongTheTrackNotNoMovement) {
    const struct {
        const char* name;
        Vec3 velocity; // units/s the test moves the car by
        bool circles;  // round a circle 3 m across instead
        bool stuck;
    } cases[] = {
        {"creeping at 0.3 m/s", {-0.3f, 0, 0}, false, true},
        {"driving on at 1 m/s", {-1, 0, 0}, false, false},
        {"circling on the spot", {0, 0, 0}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpTrack();
        ai->Active = true;
        const Vec3 from = car->transform().position();
        const double start = Time::now;
        while (Time::now - start < 7 && car->respawns == 0) {
            const float t = static_cast<float>(Time::now - start);
            const Vec3 p = c.circles ? from + 1.5f * Vec3(std::cos(t * 3) - 1, 0, std::sin(t * 3))
                                     : from + c.velocity * t;
            car->transform().SetPosition(p);
            Frames(1);
        }
        EXPECT_EQ(car->respawns, c.stuck ? 1 : 0);
        if (c.stuck)
            EXPECT_NEAR(Time::now - start, 5.0, 0.1) << "after TimeBeforeStuck without progress";
        Scene::Clear();
    }
}

TEST_F(StuckTest, StuckTestCanBeSwitchedOff) {
    SetUpTrack();
    ai->Active = true;
    ai->TimeBeforeStuck = 0;
    Frames(12 * 60);
    EXPECT_EQ(car->respawns, 0);
}

// Which side a bot passes a slower car ahead on: towards the inside of a bend coming up (the shorter
// way round, and the corner is the passer's), on a straight to the side away from the car, and with
// no room left on the inside round the outside. The cars stand still; only the line moves.
TEST_F(VehicleAITest, APasserTakesTheInsideOfABendAheadAndTheSideAwayOnAStraight) {
    // A closed path along +z through the origin, waypoints 8 m apart, bending 90 degrees at
    // `bendAt` (to the right for side +1, the left for -1, not at all for 0) on a 30 m radius.
    auto path = [](float bendAt, float side) {
        std::vector<Vec3> p;
        for (float z = -40; z <= bendAt; z += 8)
            p.emplace_back(0, 0, z);
        if (side == 0) {
            for (float z = bendAt + 8; z <= 400; z += 8)
                p.emplace_back(0, 0, z);
            return p;
        }
        for (int k = 1; k <= 6; ++k) {
            const float a = glm::radians(15.0f * static_cast<float>(k));
            p.emplace_back(side * 30 * (1 - std::cos(a)), 0, bendAt + 30 * std::sin(a));
        }
        for (int k = 1; k <= 12; ++k)
            p.emplace_back(side * (30 + 8.0f * static_cast<float>(k)), 0, bendAt + 30);
        return p;
    };
    const struct {
        const char* name;
        float bendSide; ///< +1 right, -1 left, 0 a straight
        float bendAt;   ///< metres ahead of the passer where the path starts to bend
        float slowX;    ///< the slower car's place across the path, metres right
        float passLine; ///< the passer's line when it has moved over
    } cases[] = {
        {"straight, car ahead a little left: pass on the right", 0, 0, -0.5f, 3.5f},
        {"straight, car ahead a little right: pass on the left", 0, 0, 0.5f, -3.5f},
        {"bend right ahead: the inside, right", 1, 16, 0.5f, 4.5f},
        {"bend left ahead: the inside, left", -1, 16, -0.5f, -4.5f},
        {"bend right far ahead: still a straight", 1, 120, 0.5f, -3.5f},
        {"bend right ahead, the car ahead already inside: round the outside", 1, 16, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        SceneObject* slowObject = Scene::Create("Slow");
        slowObject->transform().SetPosition({c.slowX, 0, 12});
        auto* slow = slowObject->Add<TestCar>();
        slowObject->Add<VehicleAI>()->SetWaypoints(path(c.bendAt, c.bendSide));
        MakeCar();
        car->speed = 20;
        slow->speed = 10;
        ai->SetWaypoints(path(c.bendAt, c.bendSide));
        ai->ResetAIWaypointToClosest();
        Steps(10);
        EXPECT_GT(ai->lineOffset() * c.passLine, 0) << "moving over to the side it passes on";
        Steps(150); // 3 s: at 3 m/s across, long enough for the whole way over
        EXPECT_NEAR(ai->lineOffset(), c.passLine, 0.01f);

        // Alongside it keeps the passing line; once the other car is well behind it goes back.
        slowObject->transform().SetPosition({c.slowX, 0, -4});
        Steps(50);
        EXPECT_NEAR(ai->lineOffset(), c.passLine, 0.01f) << "still beside the car passed";
        slowObject->transform().SetPosition({c.slowX, 0, -20});
        Steps(150);
        EXPECT_NEAR(ai->lineOffset(), ai->Line, 0.01f) << "clear: back on its own line";
    }
}

TEST_F(VehicleAITest, RetargetingWithNothingAheadKeepsTheCurrentTarget) {
    MakeCar();
    const std::vector<Vec3> behind = {{0, 0, -5}, {5, 0, -5}, {-5, 0, -50}};
    ai->SetWaypoints(behind);
    Steps(1); // 5 units from waypoint 0: on to waypoint 1
    ASSERT_EQ(ai->currentWaypoint(), 1);
    ai->ResetAIWaypointToClosest();
    EXPECT_EQ(ai->currentWaypoint(), 1);
    EXPECT_EQ(ai->targetWaypoint(), behind[1]);
}

TEST_F(VehicleAITest, OnlyAnActiveDriverOfAPlayingCarWritesTheInputs) {
    MakeCar();
    ai->SetWaypoints({Around(45, 10)});
    car->VerticalPosition(0.42f);
    car->HorizontalPosition(-0.3f);
    Frames(30);
    EXPECT_FLOAT_EQ(car->CurrentGasPedalAmount(), 0.42f) << "inactive: a human's car";
    EXPECT_FLOAT_EQ(car->CurrentSteeringAmount, -0.3f);
    EXPECT_EQ(ai->currentWaypoint(), 0);

    ai->Active = true;
    car->DisableControls();
    car->VerticalPosition(0.42f);
    Frames(30);
    EXPECT_FLOAT_EQ(car->CurrentGasPedalAmount(), 0.42f) << "no control: the countdown or the finish";

    car->EnableControls(-1);
    Frames(30);
    EXPECT_NEAR(car->CurrentGasPedalAmount(), ai->SmallThrottle, 1e-5f);
    EXPECT_NEAR(car->CurrentSteeringAmount, 1, 1e-3f);
}

TEST_F(VehicleAITest, OverrideCopiesTheSteeringSpeedIntoTheCar) {
    MakeCar();
    ai->SetWaypoints({Around(0, 40)});
    ai->Active = true;
    ai->SteeringSpeed = 140;
    Frames(5);
    EXPECT_FLOAT_EQ(car->SteeringSpeed, 100.0f) << "left alone without the override";
    ai->OverrideSteringSpeed = true;
    Frames(5);
    EXPECT_FLOAT_EQ(car->SteeringSpeed, 140.0f);
}

} // namespace
} // namespace qv::game
