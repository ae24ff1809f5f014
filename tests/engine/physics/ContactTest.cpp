/*
 * Drives bodies into each other and checks what the contact callbacks report: how often, in what
 * order, and with which speed, normal and point. EventLog components attached with Listen() write
 * into vectors local to the test, which are read once the steps have run. Most setups turn gravity
 * off so that the velocity given is the velocity at impact. The last test looks at positions
 * instead, comparing discrete with continuous collision.
 */
#include "PhysicsFixture.h"

#include "engine/core/Transform.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

class ContactTest : public PhysicsScene {};

// Without gravity or drag nothing changes a body's speed before it touches, so the approach speed
// reported is exactly the speed it was given: the crash-sound rule's threshold can be tested at
// its edge.
TEST_F(ContactTest, RelativeSpeedAtFirstTouchIsTheApproachSpeed) {
    struct Case {
        float speed;
        bool crash; // relativeSpeed >= 2
    };
    for (const Case c : {Case{2.0f, true}, Case{1.99f, false}, Case{8.0f, true}, Case{0.5f, false}}) {
        SCOPED_TRACE(c.speed);
        Reset();
        Physics::Reset();
        Physics::SetGravity({0, 0, 0});
        std::vector<std::string> lines;
        std::vector<Contact> contacts;
        SceneObject* wall = Box("wall", {3, 0, 0}, {1, 4, 4}, 0);
        wall->layer = 3;
        Listen(wall, lines);
        SceneObject* ball = Ball("ball", {0, 0, 0});
        Listen(ball, lines, &contacts);
        ball->Get<PhysicsBody>()->SetVelocity({c.speed, 0, 0});
        // The gap is 2 units (wall face at 2.5, ball radius 0.5), so time for 3 units plus ten
        // steps is enough at any of these speeds. At speed 2 the touch comes after about 50 steps
        // of roughly 85.
        Steps(int(3 / c.speed / kStep) + 10);
        ASSERT_EQ(contacts.size(), 1u); // first touch only
        // The order matters here: the wall's listener is called before the ball's.
        EXPECT_EQ(lines, (std::vector<std::string>{"contact wall ball", "contact ball wall"}));
        const Contact& hit = contacts[0];
        EXPECT_EQ(hit.relativeSpeed >= 2.0f, c.crash) << hit.relativeSpeed;
        EXPECT_FLOAT_EQ(hit.relativeSpeed, c.speed);
        EXPECT_EQ(hit.object, wall);
        EXPECT_EQ(hit.layer, 3);
        // The wall was built with mass 0 and so has no PhysicsBody to report.
        EXPECT_EQ(hit.body, nullptr);
        EXPECT_NEAR(hit.normal.x, -1, 1e-3f); // from the wall towards the ball
        EXPECT_NEAR(hit.point.x, 2.5f, 0.05f);
    }
}

TEST_F(ContactTest, BothBodiesHearOfTheirFirstTouchWithMirroredValues) {
    Physics::SetGravity({0, 0, 0});
    std::vector<std::string> lines;
    std::vector<Contact> a, b;
    SceneObject* left = Ball("left", {-2, 0, 0});
    SceneObject* right = Ball("right", {2, 0, 0});
    Listen(left, lines, &a);
    Listen(right, lines, &b);
    left->Get<PhysicsBody>()->SetVelocity({3, 0, 0});
    right->Get<PhysicsBody>()->SetVelocity({-1, 0, 0});
    Steps(60);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Relative velocity is the listener's own minus the other's: 3 - (-1) = 4 for the left ball,
    // -1 - 3 = -4 for the right one.
    EXPECT_NEAR(a[0].relativeVelocity.x, 4, 1e-4f);
    EXPECT_NEAR(b[0].relativeVelocity.x, -4, 1e-4f);
    EXPECT_EQ(a[0].body, right->Get<PhysicsBody>());
    EXPECT_NEAR(a[0].normal.x, -1, 1e-3f);
    EXPECT_NEAR(b[0].normal.x, 1, 1e-3f);
}

TEST_F(ContactTest, RestingContactIsReportedOnceAndAgainAfterParting) {
    Ground();
    std::vector<std::string> lines;
    SceneObject* box = Box("box", {0, 2, 0}, {1, 1, 1});
    Listen(box, lines);
    Steps(100);
    EXPECT_EQ(lines, (std::vector<std::string>{"contact box Ground"}));
    // Lifting the box ends the touch, so landing again counts as a new first touch.
    box->transform().SetPosition({0, 3, 0});
    Steps(100);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(ContactTest, ContinuousCollisionStopsAFastBodyAtAThinWall) {
    struct Case {
        const char* name;
        float speed; // units per second; a step of 0.02 s covers more than wall and body together
        SceneObject* (*make)();
    };
    const Case cases[] = {
        {"ball at a thin box", 150,
         [] {
             Box("wall", {5, 0, 0}, {0.2f, 4, 4}, 0);
             return Ball("ball", {0, 0, 0}, 0.25f);
         }},
        {"car box at a one-sided mesh wall", 400,
         [] {
             SceneObject* wall = Scene::Create("wall");
             auto* mesh = wall->Add<MeshCollider>();
             mesh->vertices = {{5, -2, -4}, {5, -2, 4}, {5, 2, 4}, {5, 2, -4}};
             mesh->indices = {0, 1, 2, 0, 2, 3}; // facing -x, towards the car
             SceneObject* car = Box("car", {0, 0, 0}, {4, 1, 2}, 1000);
             car->Get<PhysicsBody>()->freezeRotationY = true;
             return car;
         }},
    };
    for (const Case& c : cases)
        for (bool ccd : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ccd ? ", continuous" : ", discrete"));
            Reset();
            Physics::Reset();
            Physics::SetGravity({0, 0, 0});
            SceneObject* o = c.make();
            auto* body = o->Get<PhysicsBody>();
            body->continuousCollision = ccd;
            body->SetVelocity({c.speed, 0, 0});
            Steps(10);
            // Without continuous collision the ball goes from x = 3 to x = 6 in one step and never
            // overlaps the wall at 5; the car goes from 0 to 8, its rear already at 6. Staying
            // below 5 therefore has to match the ccd flag.
            EXPECT_EQ(o->transform().position().x < 5, ccd) << o->transform().position().x;
        }
}

} // namespace
} // namespace qv::test
