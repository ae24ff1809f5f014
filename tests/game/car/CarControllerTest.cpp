// The drive model on a flat test ground: pedal and top speed, brakes and reverse, steering, the
// ground probe, the stuck respawn, and the feel (grip through turns and pushes, landing upright,
// the run-off).

#include "DriveFixture.h"

#include "engine/physics/BoxCollider.h"
#include "engine/physics/Contact.h"
#include "game/race/GameManager.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qv::game::test {
namespace {

// A car whose respawns are counted (on a flat ground there are no checkpoints to respawn at).
class CountingCar : public CarController {
    QV_COMPONENT(CountingCar)
public:
    int respawns = 0;
    void Respawn() override {
        ++respawns;
        CarController::Respawn();
    }
};

class CarControllerTest : public DriveFixture {
protected:
    // Exactly one fixed step (and its frame).
    static void Step() { FrameLoop::Step(Time::physicsStep); }
    // Settles a freshly spawned car on the ground.
    static void Settle() { Seconds(0.5f); }
    static float SignedYawDelta(float from, float to) {
        float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
        return d;
    }
    static float SlipDegrees(const CarController& car) {
        Vec3 f = car.transform().forward(), v = car.body()->velocity();
        f.y = v.y = 0;
        return glm::degrees(
            std::acos(std::clamp(glm::dot(glm::normalize(f), glm::normalize(v)), -1.0f, 1.0f)));
    }
};

TEST_F(CarControllerTest, PedalAcceleratesUpToTopSpeedAndNoFurther) {
    const struct {
        float startOverTop; // units/s above MaximumVelocity at the start
        bool accelerates;
    } cases[] = {{-5, true}, {-0.5f, true}, {0, false}, {0.5f, false}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "start at top speed + " << c.startOverTop);
        // The same car, the same start, once with full pedal and once without: the difference is what
        // the pedal did in one step.
        float gain[2];
        for (int pedal = 0; pedal < 2; ++pedal) {
            Scene::Clear();
            FlatGround();
            CarController& car = SpawnCar(0);
            car.EnableControls(-1);
            Settle();
            const float v0 = car.MaximumVelocity + c.startOverTop;
            car.body()->SetVelocity(car.transform().forward() * v0);
            car.VerticalPosition(static_cast<float>(pedal));
            Step();
            gain[pedal] = car.Speed() - v0;
        }
        const float pedalEffect = gain[1] - gain[0];
        const CarController& tmpl =
            *Templates::Get("vehicles/" + Content::Cars()[0].objectName)->Get<CarController>();
        // The pedal adds its acceleration up to the top speed and stops there: 0.5 under it the step
        // gains just the 0.5; at the top speed the pedal only holds it (no coast drag).
        if (c.accelerates)
            EXPECT_NEAR(gain[1], std::min(tmpl.Acceleration * Time::physicsStep, -c.startOverTop), 0.25f);
        else if (c.startOverTop == 0)
            EXPECT_NEAR(gain[1], 0.0f, 0.02f);
        else
            EXPECT_NEAR(pedalEffect, 0.0f, 1e-3f);
    }
}

TEST_F(CarControllerTest, GentlePedalStillGivesTheLeastAcceleration) {
    FlatGround();
    CarController& car = SpawnCar(0); // 0.1 of its acceleration is 6 units/s^2, under the least of 20
    car.EnableControls(-1);
    Settle();
    Hold(car, 0.1f, 0, 1.0f);
    EXPECT_NEAR(car.Speed(), 20.0f, 1.5f);
    EXPECT_EQ(car.CurrentGear, 0);
}

TEST_F(CarControllerTest, ReverseBrakesFirstThenBacksUpAtHalfPedalAndForwardShiftsBack) {
    FlatGround();
    CarController& car = SpawnCar(0);
    car.EnableControls(-1);
    Settle();
    car.body()->SetVelocity(car.transform().forward() * 10.0f);
    Hold(car, -1, 0, 0.5f);
    EXPECT_EQ(car.CurrentGear, 0) << "still rolling forward: braking";
    EXPECT_NEAR(ForwardSpeed(car), 10.0f - car.BrakeForce * 0.5f, 0.6f);
    EXPECT_GT(ForwardSpeed(car), 0.0f) << "braking never pushes the car backwards";

    Hold(car, -1, 0, 0.6f); // comes to a stop and shifts
    EXPECT_EQ(car.CurrentGear, 1);
    const float back0 = ForwardSpeed(car);
    Hold(car, -1, 0, 0.5f);
    const float backAcc = (back0 - ForwardSpeed(car)) / 0.5f;
    EXPECT_NEAR(backAcc, std::max(20.0f, 0.5f * car.Acceleration), 3.0f) << "half the pedal, backwards";
    EXPECT_LT(ForwardSpeed(car), -5.0f);

    car.VerticalPosition(1);
    Step();
    EXPECT_EQ(car.CurrentGear, 0) << "a positive pedal shifts back at once";
}

TEST_F(CarControllerTest, ReverseOffRoadAndCornerPullIsTheSameAtEveryFrameRate) {
    // Each limit scales the pedal of one physics step. The frame rate sets how many steps share one
    // write of the pedal by the driver; the pull must not depend on it.
    const struct {
        const char* name;
        const char* ground;
        float startShare; // start speed as a share of top speed, along the heading
        float gas, steer;
        float pedal;  // the pedal the step applies: full acceleration times this (at least 20 units/s^2)
        float window; // seconds measured, after 0.1 s; multiples of 0.1 s hold whole steps at every rate
    } cases[] = {
        {"reverse", "", 0, -1, 0, -0.5f, 0.5f},
        {"off road", "OffRoad", 0.1f, 1, 0, 0.5f, 0.2f},
        {"cornering", "", 0.72f, 1, 0.3f, 1 / 1.6f, 0.1f},
    };
    for (const auto& c : cases) {
        float accel60 = 0;
        for (const int fps : {60, 30, 20}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << fps << " fps");
            Scene::Clear();
            FlatGround(Vec3(0), c.ground);
            CarController& car = SpawnCar(0);
            car.EnableControls(-1);
            Settle();
            car.body()->SetVelocity(car.transform().forward() * (c.startShare * car.MaximumVelocity));
            const float dt = 1.0f / static_cast<float>(fps);
            const auto run = [&](float seconds) {
                for (int i = 0; i < static_cast<int>(seconds * static_cast<float>(fps) + 0.5f); ++i) {
                    car.VerticalPosition(c.gas);
                    car.HorizontalPosition(c.steer);
                    FrameLoop::Step(dt);
                }
            };
            run(0.1f);
            const float v0 = car.Speed();
            run(c.window);
            const float accel = (car.Speed() - v0) / c.window;
            const float expected = std::max(20.0f, std::abs(c.pedal) * car.Acceleration);
            EXPECT_NEAR(accel, expected, 0.1f * expected) << "units/s^2";
            if (c.gas < 0) {
                EXPECT_EQ(car.CurrentGear, 1);
            }
            if (fps == 60)
                accel60 = accel;
            else
                EXPECT_NEAR(accel, accel60, 0.02f * accel60) << "the same pull as at 60 fps";
        }
    }
}

TEST_F(CarControllerTest, ReverseBacksOutOfAWallAndUpAHill) {
    const struct {
        const char* name;
        bool wall;          // nose against a wall after a push at full gas
        float slopeDegrees; // ground tilted so that the car faces downhill
    } cases[] = {{"nose in a wall", true, 0}, {"facing down a hill", false, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene::Clear();
        SceneObject* ground = FlatGround(Vec3(0), "", 400);
        ground->transform().SetRotation(EulerDegrees(c.slopeDegrees, 0, 0)); // +z goes down the hill
        if (c.wall) {
            SceneObject* wall = Scene::Create("Wall");
            wall->transform().SetPosition(Vec3(0, 1, 8));
            wall->Add<BoxCollider>()->size = Vec3(10, 2, 1);
        }
        CarController& car = SpawnCar(0, Vec3(0, 0.3f, 0));
        car.EnableControls(-1);
        Settle();
        if (c.wall)
            Hold(car, 1, 0, 1.5f); // drives into the wall and stays there
        else
            Hold(car, -1, 0, 0.3f); // stopped on the brake
        const Vec3 start = car.transform().position();
        Hold(car, -1, 0, 1.5f);
        EXPECT_EQ(car.CurrentGear, 1);
        const Vec3 moved = car.transform().position() - start;
        EXPECT_LT(glm::dot(moved, car.transform().forward()), -3.0f) << "backed away";
        if (c.slopeDegrees > 0) {
            EXPECT_GT(moved.y, 0.3f) << "uphill";
        }
    }
}

TEST_F(CarControllerTest, SteeringTurnsWithSpeedAndTheOtherWayInReverse) {
    const struct {
        const char* name;
        float gas;     // held before and while steering
        float yawSign; // expected direction of the turn for steering right
    } cases[] = {
        {"standstill", 0, 0},
        {"forward", 1, +1},
        {"reverse", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene::Clear();
        FlatGround();
        CarController& car = SpawnCar(3);
        car.EnableControls(-1);
        Settle();
        Hold(car, c.gas, 0, 1.0f);
        const float before = Heading(car);
        Hold(car, c.gas, 1, 0.5f);
        const float turned = SignedYawDelta(before, Heading(car));
        if (c.yawSign == 0) // a settled car still creeps by a few mm/s: a hundredth of a degree at most
            EXPECT_NEAR(turned, 0.0f, 1e-2f);
        else
            EXPECT_GT(turned * c.yawSign, 10.0f) << "turned " << turned;
    }
}

TEST_F(CarControllerTest, TurnCarriesTheSpeedAlongTheNewHeading) {
    FlatGround();
    CarController& car = SpawnCar(9);
    car.EnableControls(-1);
    Settle();
    Hold(car, 1, 0, 2.0f);
    const float before = car.Speed();
    ASSERT_GT(before, 0.9f * car.MaximumVelocity);
    const float heading0 = Heading(car);
    Hold(car, 1, -1, 0.8f);
    // Full lock at top speed asks for more than the grip holds: the car turns on a wider circle.
    EXPECT_LT(SignedYawDelta(heading0, Heading(car)), -30.0f) << "a real turn to the left";
    Hold(car, 1, 0, 0.3f);
    EXPECT_LT(SlipDegrees(car), 4.0f) << "the car goes where its nose points, not on like ice";
    EXPECT_GT(car.Speed(), 0.9f * before);
}

TEST_F(CarControllerTest, PushedSidewaysSlidesALittleThenGrips) {
    FlatGround();
    CarController& car = SpawnCar(0);
    car.EnableControls(-1);
    Settle();
    const Vec3 start = car.transform().position();
    car.body()->SetVelocity(car.transform().right() * 10.0f);
    Seconds(0.1f);
    EXPECT_GT(glm::dot(car.body()->velocity(), car.transform().right()), 3.0f) << "a knock slides the car";
    Seconds(1.0f);
    EXPECT_LT(glm::length(car.body()->velocity()), 0.2f) << "then the tyres bite";
    const float slid = glm::length(car.transform().position() - start);
    EXPECT_GT(slid, 0.5f);
    EXPECT_LT(slid, 4.0f);
    EXPECT_GT(car.transform().up().y, 0.99f);
}

TEST_F(CarControllerTest, CarsRubbingSideBySideAtSpeedDoNotSpinRound) {
    SpawnMap(0); // the start straight: a road mesh, as in a race
    // Two cars a little closer than their width, full gas, the left one steering into the right one.
    CarController& a = SpawnCar(6, Vec3(-0.95f, 0.3f, -40));
    CarController& b = SpawnCar(3, Vec3(0.95f, 0.3f, -40));
    a.EnableControls(-1);
    b.EnableControls(-1);
    for (int i = 0; i < 150; ++i) {
        a.VerticalPosition(1);
        b.VerticalPosition(1);
        a.HorizontalPosition(i < 60 ? 0.1f : 0.0f);
        FrameLoop::Step(1.0f / 60);
    }
    for (const CarController* car : {&a, &b}) {
        SCOPED_TRACE(car->object().name);
        EXPECT_LT(std::abs(SignedYawDelta(0, Heading(*car))), 30.0f);
        EXPECT_LT(SlipDegrees(*car), 10.0f);
        EXPECT_GT(ForwardSpeed(*car), 0.7f * car->MaximumVelocity);
        EXPECT_GT(car->transform().up().y, 0.95f);
    }
}

TEST_F(CarControllerTest, DroppedFromTwoMetresLandsUpright) {
    const struct {
        const char* name;
        Vec3 euler; // pitch, yaw, roll in degrees at the drop
    } cases[] = {
        {"level", {0, 0, 0}}, {"rolled", {0, 30, 35}}, {"nose down", {-25, 0, 0}}, {"both", {20, 0, -30}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene::Clear();
        FlatGround();
        CarController& car = SpawnCar(3);
        car.EnableControls(-1);
        car.transform().SetPositionAndRotation(Vec3(0, 2, 0), EulerDegrees(c.euler));
        Seconds(2.0f);
        EXPECT_TRUE(car.IsGrounded());
        EXPECT_GT(car.transform().up().y, 0.99f);
        EXPECT_NEAR(car.transform().position().y, 0.0f, 0.15f);
        EXPECT_LT(glm::length(car.body()->angularVelocity()), 0.2f);
    }
}

/// Counts the contacts its object's body makes with the road.
class RoadContacts : public Component {
    QV_COMPONENT(RoadContacts)
public:
    int count = 0;
    void OnContact(const Contact& c) override { count += c.layer == Layers::Ground; }
};

// The springs carry the car: dropped onto the road it is caught, settles with the bottom of its box,
// where the tyres touch, on the road, and the box itself never touches it.
TEST_F(CarControllerTest, TheSpringsCatchTheCarAndItsBoxNeverTouchesTheRoad) {
    FlatGround();
    CarController& car = SpawnCar(0, Vec3(0, 3, 0));
    auto* contacts = car.object().Add<RoadContacts>();
    car.EnableControls(-1);
    Seconds(2);
    EXPECT_EQ(car.springsOnGround(), 2);
    EXPECT_TRUE(car.IsGrounded());
    EXPECT_NEAR(car.transform().position().y, 0.0f, 0.03f) << "on its wheels, neither floating nor sunk";
    Hold(car, 1, 0.3f, 3);
    EXPECT_NEAR(car.transform().position().y, 0.0f, 0.08f) << "the downforce presses the springs a little";
    EXPECT_EQ(contacts->count, 0);
}

// What stands on the car, or lands on it, weighs on its springs; it never presses the car through the
// road, and a car nosed into a wall at full gas stays on its wheels instead of climbing it.
TEST_F(CarControllerTest, NeitherACarLandingOnTheRoofNorAWallAtFullGasLiftsOrSinksTheCar) {
    const struct {
        const char* name;
        bool roof;
        bool wall;
    } cases[] = {{"a car lands on the roof", true, false}, {"nose in a wall at full gas", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene::Clear();
        FlatGround();
        CarController& car = SpawnCar(12, Vec3(0, 0.3f, 0));
        car.EnableControls(-1);
        Settle();
        if (c.roof) {
            BaseController& other = SpawnRacer(FirstCarOfModel("solid"), Vec3(0, 5, 0));
            other.body()->SetVelocity(Vec3(0, -12, 0));
            Seconds(0.1f);
        }
        if (c.wall) {
            SceneObject* wall = Scene::Create("Wall");
            wall->transform().SetPosition(Vec3(0, 1, 6));
            wall->Add<BoxCollider>()->size = Vec3(10, 2, 1);
        }
        float lowest = 1e9f, highest = -1e9f, leastUp = 1;
        for (int i = 0; i < 5 * 60; ++i) {
            Hold(car, c.wall ? 1.0f : 0.0f, 0, 1.0f / 60);
            lowest = std::min(lowest, car.transform().position().y);
            highest = std::max(highest, car.transform().position().y);
            leastUp = std::min(leastUp, car.transform().up().y);
        }
        // A solid car weighs 1.6 times its data's mass: landing on the roof it presses the springs onto
        // their stops a few cm further, nowhere near through the road.
        EXPECT_GT(lowest, -0.4f) << "never pressed through the road";
        EXPECT_LT(highest, 0.4f) << "never up the wall";
        EXPECT_GT(leastUp, 0.9f);
        EXPECT_EQ(car.springsOnGround(), 2);
    }
}

TEST_F(CarControllerTest, GroundProbeFindsTheSurfaceBelowAndTellsOffRoad) {
    SceneObject* road = FlatGround(Vec3(0), "Untagged", 100);
    SceneObject* offRoad = FlatGround(Vec3(0, 0, 200), "OffRoad", 100);
    CarController& car = SpawnCar(0);
    car.EnableControls(-1);
    Settle();
    EXPECT_TRUE(car.IsGrounded());
    EXPECT_EQ(car.GroundGameObject.get(), road);
    EXPECT_FALSE(car.IsOffRoad());
    const float half = car.DistanceToTheGround;
    EXPECT_GT(half, 0.2f);

    // The ground is read in every physics step, by the springs or, in the air, the long look down.
    car.transform().SetPosition(Vec3(0, 5, 0));
    Step();
    EXPECT_FALSE(car.IsGrounded()) << "in the air";
    EXPECT_NEAR(car.DistanceToTheGround, half + 5, 0.3f);

    car.transform().SetPosition(Vec3(0, 0.2f, 200));
    Settle();
    EXPECT_TRUE(car.IsGrounded());
    EXPECT_EQ(car.GroundGameObject.get(), offRoad);
    EXPECT_TRUE(car.IsOffRoad());

    car.transform().SetPosition(Vec3(0, 0.2f, 500)); // nothing below: the last surface is kept
    Step();
    EXPECT_EQ(car.GroundGameObject.get(), offRoad);
}

TEST_F(CarControllerTest, OffRoadHalvesTheTopSpeedAndSlowsAFastCar) {
    FlatGround(Vec3(0), "OffRoad");
    CarController& car = SpawnCar(6);
    car.EnableControls(-1);
    Settle();
    Hold(car, 1, 0, 3.0f);
    const float limit = car.MaximumVelocity / car.OffroadFactor;
    EXPECT_GT(car.Speed(), limit - 2.0f);
    EXPECT_LT(car.Speed(), limit + 1.5f);

    car.body()->SetVelocity(car.transform().forward() * car.MaximumVelocity);
    Hold(car, 1, 0, 1.5f);
    EXPECT_LT(car.Speed(), limit + 1.5f) << "the run-off drags a fast car down";
}

// Headless nothing draws the tyres, so the drive model leaves them be (a window rolls them: the GL tests).
TEST_F(CarControllerTest, HeadlessTheTyresStayPut) {
    FlatGround();
    CarController& car = SpawnCar(0);
    car.EnableControls(-1);
    Settle();
    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    auto tyre = [&](int i) -> Transform& {
        return *car.object().FindChild(names[i])->transform().GetChild(0);
    };
    Quat rest[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(car.object().FindChild(names[i]), nullptr) << names[i];
        rest[i] = tyre(i).localRotation();
    }
    Hold(car, 1, 0, 0.2f);
    ASSERT_GT(car.Speed(), 3.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(std::abs(glm::dot(tyre(i).localRotation(), rest[i])), 0.99999f)
            << names[i] << " left alone";
}

TEST_F(CarControllerTest, OnlineTheOwnerSendsPedalAndSteeringOnlyWhenTheyChange) {
    FlatGround();
    auto* gm = Scene::Create("GameManager")->Add<GameManager>();
    gm->statusNetwork = StatusNetwork::Online;
    CarController& car = SpawnCar(0);
    std::vector<std::pair<std::string, float>> sent;
    car.sendCall = [&sent](std::string_view call, float value) {
        sent.emplace_back(std::string(call), value);
    };
    car.EnableControls(-1);
    Step();
    // The last-sent values start at -1 and a new car's at 0: the first step sends both.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], std::make_pair(std::string("SyncCurrentGasPedalAmount"), 0.0f));
    EXPECT_EQ(sent[1], std::make_pair(std::string("SyncCurrentSteeringAmount"), 0.0f));
    Step();
    Step();
    EXPECT_EQ(sent.size(), 2u) << "nothing changed, nothing sent";
    car.VerticalPosition(1);
    Step();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], std::make_pair(std::string("SyncCurrentGasPedalAmount"), 1.0f));
    EXPECT_GT(car.Speed(), 0.5f) << "the owner drives its car";
}

// The stuck test, in scenes built from the same builder under two names.
class StuckTest : public CarControllerTest {
protected:
    static inline float timeBeforeStuck = 5;
    static inline bool playing = true;
    static void BuildScene() {
        FlatGround();
        SceneObject* o = Scene::Create("Car");
        o->layer = Layers::Actors;
        o->Add<PhysicsBody>()->mass = 1000;
        auto* box = o->Add<BoxCollider>();
        box->size = Vec3(1.8f, 1.2f, 4);
        box->center = Vec3(0, 0.6f, 0);
        auto* car = o->Add<CountingCar>();
        car->TimeBeforeStuck = timeBeforeStuck;
    }
    static CountingCar& Load(const char* scene) {
        Scenes::Register("VehicleStuckTest", BuildScene);
        EXPECT_TRUE(Scenes::LoadNow(scene));
        auto* car = Scene::FindFirst<CountingCar>();
        if (playing)
            car->EnableControls(-1);
        return *car;
    }
};

TEST_F(StuckTest, StandingStillTooLongWhilePlayingRespawns) {
    const struct {
        const char* scene;
        float timeBeforeStuck;
        bool playing;
        bool respawns;
    } cases[] = {
        {"VehicleStuckTest", 5, true, true},
        {"VehicleStuckTest", 0, true, false},
        {"VehicleStuckTest", 5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.scene << " stuck after " << c.timeBeforeStuck << " playing " << c.playing);
        timeBeforeStuck = c.timeBeforeStuck;
        playing = c.playing;
        CountingCar& car = Load(c.scene);
        Seconds(4.8f);
        EXPECT_EQ(car.respawns, 0) << "not yet";
        Seconds(1.0f);
        EXPECT_EQ(car.respawns, c.respawns ? 1 : 0);
        Seconds(2.0f);
        EXPECT_EQ(car.respawns, c.respawns ? 1 : 0) << "the clock starts again after a respawn";
    }
}

TEST_F(StuckTest, ACarThatKeepsMovingIsNeverStuck) {
    timeBeforeStuck = 5;
    playing = true;
    CountingCar& car = Load("VehicleStuckTest");
    Hold(car, 0.3f, 1, 12.0f); // slow circles
    EXPECT_EQ(car.respawns, 0);
    EXPECT_GT(car.Speed(), 2.0f);
}

} // namespace
} // namespace qv::game::test
