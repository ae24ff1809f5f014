// The car base on its own, in a tiny headless scene: the steering ramp and its release ease (with a
// switch from one key to the other), the boost and loop zones, checkpoints in and out of order, the
// finish handed out once, respawn targets and the automatic gas pedal.

#include "support/HeadlessScene.h"

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"
#include "game/car/KitDrive.h"
#include "game/kit/BaseController.h"
#include "game/kit/VehicleAI.h"
#include "game/kit/ai/AITestCar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::game {
namespace {

using test::TestCar;

constexpr float kDt = 1.0f / 60;

class RacerControllerTest : public qv::test::HeadlessScene {
protected:
    TestCar* car = nullptr;
    PhysicsBody* body = nullptr;

    void SetUp() override {
        HeadlessScene::SetUp();
        Physics::Reset();
        kitdrive::SetUpWorldPhysics();
        Physics::SetGravity(Vec3(0));
        NewCar();
    }
    /// A fresh car (no progress, no finish) at the origin facing +z, with control.
    void NewCar() {
        SceneObject* o = Scene::Create("Car");
        body = o->Add<PhysicsBody>();
        body->mass = 1000;
        body->drag = 0.05f;
        o->Add<BoxCollider>()->size = Vec3(1.8f, 1.2f, 4);
        car = o->Add<TestCar>();
        Frames(1);
        car->EnableControls(-1);
    }
    /// A trigger-like object tagged `tag` at `position`, with the collider the car's zone handlers see.
    static Collider& Zone(const char* tag, Vec3 position = Vec3(0, 0, 100)) {
        SceneObject* z = Scene::Create(tag);
        z->tag = tag;
        z->transform().SetPosition(position);
        auto* box = z->Add<BoxCollider>();
        box->isSensor = true;
        return *box;
    }
    /// `n` checkpoints along +z, every 50 m, handed to the car.
    std::vector<SceneObject*> Checkpoints(int n) {
        std::vector<SceneObject*> cps;
        for (int i = 0; i < n; ++i)
            cps.push_back(&Zone("Checkpoint", Vec3(0, 0, 50.0f * static_cast<float>(i + 1))).object());
        car->SetCheckpoints(cps);
        return cps;
    }
    void Cross(SceneObject* checkpoint) { car->OnSensorEnter(*checkpoint->Get<Collider>()); }
    /// Holds a steering key for `steps` fixed steps, the way the input router calls it (once a step).
    void HoldKey(bool left, int steps) {
        for (int i = 0; i < steps; ++i) {
            left ? car->LeftPressed() : car->RightPressed();
            Steps(1);
        }
    }
    /// Runs `n` frames of one fixed step each.
    static void Steps(int n) { Frames(n, Time::physicsStep); }
};

TEST_F(RacerControllerTest, SteeringKeysRampOverThreeTenthsAndEaseBackInAQuarter) {
    const struct {
        bool left;
        int steps;      // held this long
        float steering; // then reads this
    } ramps[] = {{true, 9, -0.6f}, {true, 18, -1.0f}, {true, 40, -1.0f}, {false, 9, 0.6f}, {false, 18, 1.0f}};
    for (const auto& r : ramps) {
        SCOPED_TRACE(testing::Message() << (r.left ? "left " : "right ") << r.steps << " steps");
        car->EnableControls(-1); // steering 0
        HoldKey(r.left, r.steps);
        EXPECT_NEAR(car->CurrentSteeringAmount, r.steering, 0.02f);
        // Release: back to 0 within 0.25 s, steadily, and it stays there.
        r.left ? car->LeftReleased() : car->RightReleased();
        float last = car->CurrentSteeringAmount;
        for (int f = 0; f < 13; ++f) {
            Steps(1);
            EXPECT_LE(std::abs(car->CurrentSteeringAmount), std::abs(last) + 1e-6f);
            last = car->CurrentSteeringAmount;
        }
        EXPECT_NEAR(car->CurrentSteeringAmount, 0.0f, 1e-5f);
        Frames(10);
        EXPECT_EQ(car->CurrentSteeringAmount, 0.0f);
        EXPECT_EQ(r.left ? car->timeLeftPressed : car->timeRightPressed, 0.0f);
    }
}

TEST_F(RacerControllerTest, SwitchingFromOneKeyToTheOtherSteersAtOnceWithNoDeadFrames) {
    for (const bool fromLeft : {true, false}) {
        SCOPED_TRACE(fromLeft ? "left to right" : "right to left");
        car->EnableControls(-1);
        HoldKey(fromLeft, 30);
        const float sign = fromLeft ? 1.0f : -1.0f; // the new direction
        // The router releases the old key and presses the new one in the same step.
        fromLeft ? car->LeftReleased() : car->RightReleased();
        float last = car->CurrentSteeringAmount * sign;
        int steps = 0;
        while (car->CurrentSteeringAmount * sign < 1.0f - 1e-4f && steps < 60) {
            HoldKey(!fromLeft, 1);
            const float now = car->CurrentSteeringAmount * sign;
            EXPECT_GT(now, last) << "step " << steps << ": the steering must move towards the new side";
            last = now;
            ++steps;
        }
        EXPECT_LE(steps, 16) << "full lock within the 0.3 s ramp";
        HoldKey(!fromLeft, 20);
        EXPECT_FLOAT_EQ(car->CurrentSteeringAmount, sign) << "no ease left over to pull it back";
        fromLeft ? car->RightReleased() : car->LeftReleased();
        Frames(20);
    }
}

TEST_F(RacerControllerTest, BoostZonesPushEveryStepAndLoopZonesRestoreTheDragOfCreation) {
    const float defaultDrag = body->drag;
    const struct {
        const char* tag;
        Vec3 direction; // of the push, for a car facing +z
    } zones[] = {{"SpeedBoost", kForward}, {"JumpBoost", kUp}};
    car->BoostForce = 500;
    for (const auto& z : zones) {
        SCOPED_TRACE(z.tag);
        Collider& zone = Zone(z.tag);
        body->SetVelocity(Vec3(0));
        for (int step = 0; step < 3; ++step)
            car->OnSensorStay(zone);
        EXPECT_TRUE(car->IsOnSpeedBoost());
        const Vec3 v = body->velocity();
        EXPECT_NEAR(glm::dot(v, z.direction), 3 * car->BoostForce / body->mass, 1e-4f) << "impulse per step";
        EXPECT_NEAR(glm::length(v - z.direction * glm::dot(v, z.direction)), 0.0f, 1e-4f);
        car->OnSensorExit(zone);
        EXPECT_FALSE(car->IsOnSpeedBoost());
    }

    Collider& loop = Zone("LoopZone");
    car->RigidBodyDragInLoop = 3;
    car->OnSensorStay(loop);
    EXPECT_FLOAT_EQ(body->drag, 3.0f);
    body->drag = 7; // changed on the way: leaving still gives back the drag the car was created with
    car->OnSensorExit(loop);
    EXPECT_FLOAT_EQ(body->drag, defaultDrag);
}

TEST_F(RacerControllerTest, CheckpointsCountOnlyInOrderAndWrapIntoTheNextLap) {
    const std::vector<SceneObject*> cps = Checkpoints(3);
    const struct {
        std::vector<int> crossed;
        int waypoint, lap, score;
    } cases[] = {
        {{}, 0, 0, 0},        {{0}, 1, 0, 1},       {{1}, 0, 0, 0},          {{0, 2}, 1, 0, 1},
        {{0, 0}, 1, 0, 1},    {{0, 1, 2}, 0, 1, 3}, {{0, 1, 2, 2}, 0, 1, 3}, {{0, 1, 2, 0, 1}, 2, 1, 5},
        {{2, 0, 1}, 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.crossed));
        NewCar();
        car->SetCheckpoints(cps);
        for (int i : c.crossed)
            Cross(cps[static_cast<size_t>(i)]);
        EXPECT_EQ(car->currentWaypoint(), c.waypoint);
        EXPECT_EQ(car->CurrentLap, c.lap);
        EXPECT_EQ(car->Score(), c.score);
        EXPECT_NEAR(car->DistanceToNextWaypoint(),
                    glm::length(cps[static_cast<size_t>(c.waypoint)]->transform().position()), 1e-3f);
    }
}

TEST_F(RacerControllerTest, TheFinishIsHandedOutOnceAndKeepsItsFirstPlace) {
    EXPECT_FALSE(car->HasJustFinished(1)) << "no checkpoints: never finishes";
    EXPECT_EQ(car->Score(), 0);
    EXPECT_EQ(car->DistanceToNextWaypoint(), 0.0f);
    const std::vector<SceneObject*> cps = Checkpoints(3); // no race controller: an open track of 3
    Cross(cps[0]);
    Cross(cps[1]);
    EXPECT_FALSE(car->HasJustFinished(1)) << "one checkpoint short";
    EXPECT_EQ(car->FinalRank(), 0);
    Cross(cps[2]);
    EXPECT_TRUE(car->HasJustFinished(2));
    EXPECT_EQ(car->FinalRank(), 2);
    for (int rank : {1, 2, 3}) {
        EXPECT_FALSE(car->HasJustFinished(rank)) << "asked again with " << rank;
        EXPECT_EQ(car->FinalRank(), 2);
    }
}

TEST_F(RacerControllerTest, RespawnPutsTheCarOnItsLastCheckpointOrTheTracksLast) {
    int raised = 0;
    car->onRespawn.Subscribe([&raised] { ++raised; });
    car->transform().SetPosition(Vec3(5, 0, 7));
    car->Respawn();
    EXPECT_EQ(car->transform().position(), Vec3(5, 0, 7)) << "no checkpoints: ignored";
    EXPECT_EQ(raised, 0);

    const std::vector<SceneObject*> cps = Checkpoints(3);
    cps[2]->transform().SetRotation(EulerDegrees(0, 90, 0));
    const struct {
        int crossed; // checkpoints crossed before the respawn
        int target;  // where the car goes
    } cases[] = {{0, 2}, {1, 0}, {2, 1}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.crossed << " crossed");
        NewCar();
        car->onRespawn.Subscribe([&raised] { ++raised; });
        car->SetCheckpoints(cps);
        for (int i = 0; i < c.crossed; ++i)
            Cross(cps[static_cast<size_t>(i)]);
        body->SetVelocity(Vec3(3, 1, 20));
        raised = 0;
        car->Respawn();
        const Transform& target = cps[static_cast<size_t>(c.target)]->transform();
        EXPECT_LT(glm::length(car->transform().position() - target.position()), 1e-4f);
        EXPECT_GT(std::abs(glm::dot(car->transform().rotation(), target.rotation())), 0.9999f);
        EXPECT_EQ(body->velocity(), Vec3(0));
        EXPECT_EQ(raised, 1);
    }
}

TEST_F(RacerControllerTest, AutoForwardHoldsTheGasWhilePlayingUnlessTheAIDrives) {
    const struct {
        bool autoForward, aiActive, playing;
        float gas; // read for a stored pedal of -0.4
    } cases[] = {
        {false, false, true, -0.4f}, {true, false, true, 1.0f},  {true, false, false, 0.0f},
        {true, true, true, -0.4f},   {true, true, false, -0.4f},
    };
    VehicleAI* ai = car->object().Add<VehicleAI>();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "auto " << c.autoForward << " ai " << c.aiActive << " playing " << c.playing);
        car->AutoForward = c.autoForward;
        ai->Active = c.aiActive;
        c.playing ? car->EnableControls(-1) : car->DisableControls();
        car->VerticalPosition(-0.4f);
        EXPECT_FLOAT_EQ(car->CurrentGasPedalAmount(), c.gas);
    }
}

} // namespace
} // namespace qv::game
