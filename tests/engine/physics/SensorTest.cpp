#include "PhysicsFixture.h"

#include "engine/core/Transform.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

class SensorTest : public PhysicsScene {
public:
    Lines lines;
    SceneObject* zone = nullptr;
    SceneObject* car = nullptr;

    // A sensor box 4 wide at the origin and a body gliding through it along +x at 5 units/s.
    void Build(float speed = 5) {
        Physics::SetGravity({0, 0, 0});
        zone = Box("zone", {0, 0, 0}, {4, 4, 4}, 0, true);
        Listen(zone, lines);
        car = Box("car", {-4, 0, 0}, {1, 1, 1});
        Listen(car, lines);
        car->Get<PhysicsBody>()->SetVelocity({speed, 0, 0});
    }
    int Count(const std::string& line) const { return int(std::count(lines.begin(), lines.end(), line)); }
};

TEST_F(SensorTest, EnterStayExitReachBothObjectsInOrder) {
    Build();
    Steps(100);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "enter zone car");
    EXPECT_EQ(lines[1], "enter car zone");
    EXPECT_EQ(lines[2], "stay zone car");
    EXPECT_EQ(lines.back(), "exit car zone");
    EXPECT_EQ(lines[lines.size() - 2], "exit zone car");
    EXPECT_EQ(Count("enter zone car"), 1);
    EXPECT_EQ(Count("exit zone car"), 1);
    // 5 units of overlap at 5 units/s, 50 steps per second: about 50 steps inside, all but the
    // first reported as stays, and the same number on either side.
    EXPECT_NEAR(Count("stay zone car"), 49, 2);
    EXPECT_EQ(Count("stay zone car"), Count("stay car zone"));
    // The sensor never pushed: the speed is unchanged.
    EXPECT_FLOAT_EQ(car->Get<PhysicsBody>()->velocity().x, 5);
}

TEST_F(SensorTest, ExitIsReportedWhenEitherSideLeavesWhileInside) {
    struct Case {
        const char* name;
        void (*leave)(SensorTest&);
        Lines expectedTail; // what is said about the parting
    };
    const Case cases[] = {
        // Removal is at the end of the frame: the leaving side's components still hear of it.
        {"body removed", [](SensorTest& t) { Remove(t.car); }, {"exit zone car", "exit car zone"}},
        {"body deactivated", [](SensorTest& t) { t.car->SetActive(false); }, {"exit zone car"}},
        {"sensor deactivated", [](SensorTest& t) { t.zone->SetActive(false); }, {"exit car zone"}},
        {"sensor collider disabled",
         [](SensorTest& t) { t.zone->Get<BoxCollider>()->SetEnabled(false); },
         {"exit zone car", "exit car zone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Physics::Reset();
        lines.clear();
        Build(0);
        car->transform().SetPosition({0, 0, 0});
        Steps(3);
        ASSERT_EQ(Count("enter zone car"), 1);
        lines.clear();
        c.leave(*this);
        Steps(3);
        // From the parting on, only the exit lines: no stays, no second exit.
        auto first = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("exit"); });
        EXPECT_EQ(Lines(first, lines.end()), c.expectedTail);
    }
}

TEST_F(SensorTest, ReenteringAfterReactivationStartsAgain) {
    Build(0);
    car->transform().SetPosition({0, 0, 0});
    Steps(2);
    car->SetActive(false);
    Steps(2);
    car->SetActive(true);
    Steps(2);
    EXPECT_EQ(Count("enter zone car"), 2);
    EXPECT_EQ(Count("exit zone car"), 1);
}

TEST_F(SensorTest, SensorsSeeKinematicBodiesAndFollowTheirBodies) {
    Physics::SetGravity({0, 0, 0});
    zone = Box("zone", {0, 0, 0}, {2, 2, 2}, 0, true);
    Listen(zone, lines);
    // A kinematic mover carried by its transform.
    SceneObject* mover = Box("mover", {-5, 0, 0}, {1, 1, 1});
    mover->Get<PhysicsBody>()->isKinematic = true;
    // A pickup sensor riding on a dynamic body.
    SceneObject* carrier = Box("carrier", {0, 0, -6}, {1, 1, 1});
    SceneObject* pickup = Box("pickup", {0, 0, 0}, {1, 1, 1}, 0, true);
    pickup->transform().SetParent(&carrier->transform(), false);
    Listen(pickup, lines);
    carrier->Get<PhysicsBody>()->SetVelocity({0, 0, 5});
    for (int i = 0; i < 80; ++i) {
        mover->transform().Translate({0.2f, 0, 0});
        Steps(1);
    }
    EXPECT_EQ(Count("enter zone mover"), 1);
    EXPECT_EQ(Count("exit zone mover"), 1);
    EXPECT_EQ(Count("enter pickup zone"), 1);
    EXPECT_EQ(Count("exit pickup zone"), 1);
    EXPECT_EQ(Count("enter pickup carrier"), 0); // never with its own body
}

TEST_F(SensorTest, TwoStaticCollidersNeverReport) {
    Ground();
    zone = Box("zone", {0, 0, 0}, {4, 4, 4}, 0, true);
    Listen(zone, lines);
    Steps(5);
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace qv::test
