/*
 * Checks how rigid bodies behave in the physics scene: falling, resting, teleporting, answering
 * rays, taking forces and sliding with car grip. Most tests build a few objects, advance the world
 * with Steps and compare transforms and velocities with values worked out by hand. The physics
 * world and its gravity are shared state, so a test that runs several simulations calls both Reset
 * and Physics::Reset between them. Fifty steps make one second, which is the base for most of the
 * expected numbers.
 */
#include "PhysicsFixture.h"

#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qv::test {
namespace {

class BodyTest : public PhysicsScene {
public:
    // Returns the share of the starting ground speed that is left after the turn, so 1 means no
    // loss. headingError receives the angle between the motion and the car's nose and must not be
    // null; worstHeight may be left out.
    static float SpeedKeptAfterTurning(const PhysicsMaterial& material, float* headingError,
                                       float* worstHeight = nullptr);
    static uint64_t RunAndHash();
};

// make is a plain function pointer, so the lambdas in the table must not capture anything.
struct DropCase {
    const char* name;
    float restHeight; // centre height when resting on ground at y = 0
    SceneObject* (*make)(Vec3 pos);
};

TEST_F(BodyTest, DroppedBodiesComeToRestOnTheGroundMesh) {
    const DropCase cases[] = {
        {"box", 0.5f,
         [](Vec3 p) {
             return Box("box", p, {1, 1, 1});
         }},
        {"ball", 0.5f, [](Vec3 p) { return Ball("ball", p, 0.5f); }},
        {"capsule", 1.0f,
         [](Vec3 p) {
             SceneObject* o = Scene::Create("capsule");
             o->transform().SetPosition(p);
             auto* c = o->Add<CapsuleCollider>();
             c->radius = 0.5f;
             c->height = 2;
             auto* b = o->Add<PhysicsBody>();
             b->freezeRotationX = b->freezeRotationZ = true; // stays upright
             return o;
         }},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both resets are needed for each shape: a body left over from the last case would lie at
        // the very spot where the next one lands.
        Reset();
        Physics::Reset();
        Ground();
        SceneObject* o = c.make({0, 5, 0});
        Steps(200);
        EXPECT_NEAR(o->transform().position().y, c.restHeight, 0.03f);
        EXPECT_NEAR(o->transform().position().x, 0, 0.01f);
        EXPECT_LT(glm::length(o->Get<PhysicsBody>()->velocity()), 0.05f);
    }
}

TEST_F(BodyTest, FallsUnderTheGravityThatIsSet) {
    Physics::SetGravity({0, -30, 0});
    EXPECT_EQ(Physics::gravity(), Vec3(0, -30, 0));
    SceneObject* o = Ball("ball", {0, 100, 0});
    Steps(50);
    // One second of free fall: v = g t exactly (no drag), y close to the integral.
    EXPECT_NEAR(o->Get<PhysicsBody>()->velocity().y, -30, 1e-3f);
    // The exact fall is half of 30 times one second squared, or 15. Summing 50 steps of 0.02 s
    // gives 15.3 when the speed is updated before the position and 14.7 the other way round, so
    // the tolerance of 0.4 admits both.
    EXPECT_NEAR(o->transform().position().y, 100 - 15, 0.4f);
    o->Get<PhysicsBody>()->useGravity = false;
    Steps(10);
    EXPECT_NEAR(o->Get<PhysicsBody>()->velocity().y, -30, 1e-3f);
}

TEST_F(BodyTest, TeleportedBodyStaysWhereItWasPut) {
    Ground();
    SceneObject* o = Box("box", {0, 0.5f, 0}, {1, 1, 1});
    Steps(60); // settled, maybe asleep
    o->transform().SetPositionAndRotation({20, 0.5f, -7}, AngleAxis(90, kUp));
    Steps(60);
    EXPECT_NEAR(o->transform().position().x, 20, 0.01f);
    EXPECT_NEAR(o->transform().position().z, -7, 0.01f);
    EXPECT_NEAR(o->transform().position().y, 0.5f, 0.03f);
    // A quarter turn about the up axis brings forward onto the right axis. The absolute value
    // makes the check independent of which way a positive angle turns.
    EXPECT_NEAR(std::fabs(glm::dot(o->transform().forward(), kRight)), 1, 1e-3f);

    // A teleport keeps the velocity: the car's respawn clears it on purpose.
    auto* body = o->Get<PhysicsBody>();
    body->useGravity = false;
    o->transform().SetPosition({0, 10, 0});
    body->SetVelocity({3, 0, 0});
    Steps(1);
    o->transform().SetPosition({-5, 10, 0});
    Steps(50);
    // One second at 3 units/s from the new place ends at x = -2. Had the teleport cleared the
    // velocity, the body would still be at -5.
    EXPECT_NEAR(o->transform().position().x, -5 + 3 * 50 * kStep, 0.01f);
}

TEST_F(BodyTest, RaysFindABodyWhereCodeJustPutItAndNotWhereItWas) {
    Ground();
    SceneObject* o = Box("box", {0, 0.5f, 0}, {1, 1, 1});
    // Rays below look only at layer 5, so the ground cannot answer for the box when it has moved
    // away.
    o->layer = 5;
    Steps(60); // settled and asleep: only the move from code changes where it is
    o->transform().SetPositionAndRotation({20, 0.5f, -7}, AngleAxis(30, kUp));
    // No step runs between the move and this ray, so the query itself has to take the changed
    // transform into account. The box's top is at 0.5 + 0.5 = 1, which is the height expected of
    // the hit.
    const auto there = Physics::CastRay({20, 5, -7}, {0, -1, 0}, 10, Layers::Bit(5));
    ASSERT_TRUE(there.has_value()) << "the ray should meet the box at its new place";
    EXPECT_EQ(there->object, o);
    EXPECT_NEAR(there->point.y, 1, 0.01f);
    EXPECT_FALSE(Physics::CastRay({0, 5, 0}, {0, -1, 0}, 10, Layers::Bit(5)).has_value());
    // Moved again within the same step, and then by the step itself.
    o->transform().SetPosition({-9, 0.5f, 3});
    ASSERT_TRUE(Physics::CastRay({-9, 5, 3}, {0, -1, 0}, 10, Layers::Bit(5)).has_value());
    Steps(1);
    EXPECT_TRUE(Physics::CastRay({-9, 5, 3}, {0, -1, 0}, 10, Layers::Bit(5)).has_value());
    EXPECT_FALSE(Physics::CastRay({20, 5, -7}, {0, -1, 0}, 10, Layers::Bit(5)).has_value());
}

TEST_F(BodyTest, DragIsReadEveryStepAndCanBeRestored) {
    Physics::SetGravity({0, 0, 0});
    SceneObject* o = Ball("ball", {0, 0, 0});
    auto* body = o->Get<PhysicsBody>();
    body->SetVelocity({10, 0, 0});
    body->drag = 1;
    Steps(50);
    // Each step divides the speed by 1 + drag * kStep. With a drag of 1 and 0.02 s steps, that is
    // 1.02 to the power of 50, about 2.69, leaving roughly 3.7 of the initial 10.
    EXPECT_NEAR(body->velocity().x, 10 * std::pow(1 / (1 + kStep), 50.0f), 1e-3f);
    const float kept = body->velocity().x;
    body->drag = 0;
    Steps(50);
    EXPECT_FLOAT_EQ(body->velocity().x, kept);
}

TEST_F(BodyTest, ForcesImpulsesFreezingAndKinematic) {
    Physics::SetGravity({0, 0, 0});
    SceneObject* o = Ball("ball", {0, 0, 0}, 0.5f, 2);
    auto* body = o->Get<PhysicsBody>();
    body->ApplyImpulse({4, 0, 0}); // 2 units/s for mass 2
    EXPECT_NEAR(body->velocity().x, 2, 1e-5f);
    for (int i = 0; i < 50; ++i) { // a force only lasts one step: apply it every step
        body->ApplyForce({0, 2, 0});
        Steps(1);
    }
    // A force of 2 on mass 2 accelerates by 1 unit/s², and 50 steps are one second, so the speed
    // reaches 1.
    EXPECT_NEAR(body->velocity().y, 1, 1e-3f);

    body->freezeRotationX = body->freezeRotationY = body->freezeRotationZ = true;
    Steps(1);
    body->SetAngularVelocity({5, 5, 5});
    EXPECT_EQ(body->angularVelocity(), Vec3(0));

    // A kinematic body follows its transform and is not pushed by a body hitting it.
    SceneObject* wall = Box("wall", {5, 0, 10}, {1, 4, 4});
    wall->Get<PhysicsBody>()->isKinematic = true;
    SceneObject* ball = Ball("hit", {2, 0, 10});
    ball->Get<PhysicsBody>()->SetVelocity({10, 0, 0});
    Steps(30);
    EXPECT_NEAR(wall->transform().position().x, 5, 1e-5f);
    // The wall's near face is at 5 - 0.5 = 4.5. Without the wall the ball would cover 6 units in
    // these 30 steps and end at x = 8.
    EXPECT_LT(ball->transform().position().x, 4.6f);
    wall->transform().SetPosition({5, 0, 20}); // moved by its transform only
    Steps(1);
    EXPECT_EQ(wall->transform().position(), Vec3(5, 0, 20));
}

TEST_F(BodyTest, CentreOfMassOffsetKeepsALowBoxUpright) {
    Ground();
    SceneObject* o = Box("car", {0, 0.5f, 0}, {2, 1, 4});
    auto* body = o->Get<PhysicsBody>();
    // The offset is added to the existing centre. It ends up half a unit below the box's
    // underside, so tilting the box raises its centre of mass and gravity pulls it back.
    body->centerOfMass += Vec3(0, -1, 0);
    Steps(5);
    EXPECT_NEAR(body->worldCenterOfMass().y, o->transform().position().y - 1, 1e-4f);
    // A sideways shove at the top rocks it but it rights itself.
    body->SetAngularVelocity({0, 0, 2});
    Steps(200);
    EXPECT_NEAR(glm::dot(o->transform().up(), kUp), 1, 0.01f);
    EXPECT_NEAR(o->transform().position().y, 0.5f, 0.05f);
}

TEST_F(BodyTest, SpawnedCopiesOfATemplateSimulateOnTheirOwn) {
    Ground();
    SceneObject* tpl = Templates::Create("props/Crate");
    tpl->Add<BoxCollider>()->size = {1, 1, 1};
    tpl->Add<PhysicsBody>()->mass = 3;
    SceneObject* a = Spawn(*tpl, {0, 3, 0}, Quat(1, 0, 0, 0));
    SceneObject* b = Spawn(*tpl, {5, 6, 0}, Quat(1, 0, 0, 0));
    Steps(1);
    // Only b is pushed, so a staying at z = 0 shows that the copies share no state. The template
    // itself has a body too, but the count of 2 shows that it is not simulated.
    b->Get<PhysicsBody>()->SetVelocity({0, 0, 4});
    Steps(150);
    EXPECT_NEAR(a->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(a->transform().position().z, 0, 0.01f);
    EXPECT_NEAR(b->transform().position().y, 0.5f, 0.03f);
    EXPECT_GT(b->transform().position().z, 1);
    EXPECT_EQ(tpl->transform().position(), Vec3(0));
    EXPECT_EQ(Physics::bodyCount(), 2);
    Remove(a);
    // The body count is read only after a step has followed the removal.
    Steps(1);
    EXPECT_EQ(Physics::bodyCount(), 1);
}

// A car-shaped body sliding on flat ground and turned 45 degrees over half a second, as the drive
// model turns it, one small turn per step.
float BodyTest::SpeedKeptAfterTurning(const PhysicsMaterial& material, float* headingError,
                                      float* worstHeight) {
    Physics::SetGravity({0, -30, 0});
    SceneObject* car = Scene::Create("car");
    car->transform().SetPosition({0, 0.5f, 0});
    auto* box = car->Add<BoxCollider>();
    box->size = {2, 1, 4};
    box->material = material;
    auto* body = car->Add<PhysicsBody>();
    body->mass = 1000;
    // Keeps the body simulated through the settling phase, so that it is awake when the velocity
    // is set and the turning starts.
    body->neverSleep = true;
    body->centerOfMass = {0, -1, 0};
    const float v0 = 15;
    Steps(10); // settle on the ground
    body->SetVelocity(car->transform().forward() * v0);
    float worst = 0;
    for (int i = 0; i < 50; ++i) {
        // Turns 1.8 degrees in each of the first 25 steps, 45 in all. The other 25 steps let the
        // motion settle on the new heading before it is measured.
        if (i < 25)
            car->transform().Rotate({0, 45.0f / 25, 0});
        Steps(1);
        worst = std::max(worst, std::fabs(car->transform().position().y - 0.5f));
    }
    if (worstHeight)
        *worstHeight = worst;
    const Vec3 v = body->velocity();
    const Vec3 flat{v.x, 0, v.z};
    *headingError = Angle(flat, car->transform().forward());
    return glm::length(flat) / v0;
}

TEST_F(BodyTest, CarGripCarriesTheSpeedAlongTheNewHeading) {
    Ground(200, 0, 40); // 10-unit cells: the car crosses inner triangle edges as on a track
    float error = 0, height = 0;
    const float kept = SpeedKeptAfterTurning(PhysicsMaterial::CarGrip(), &error, &height);
    EXPECT_LT(height, 0.03f); // rides flat on the road, no rocking into it
    EXPECT_GT(kept, 0.95f);
    // The upper limit matters as well: redirecting the motion must not add speed.
    EXPECT_LT(kept, 1.01f);
    EXPECT_LT(error, 3.0f);

    // Ordinary friction brakes the sliding box instead.
    Reset();
    Physics::Reset();
    Ground(200, 0, 40);
    PhysicsMaterial plain;
    plain.friction = 1;
    // With friction 1 and gravity 30 the braking can reach 30 units/s², enough to stop a box
    // moving at 15 in about half a second, so less than half the speed should remain after the
    // full second.
    EXPECT_LT(SpeedKeptAfterTurning(plain, &error), 0.5f);
}

uint64_t BodyTest::RunAndHash() {
    Physics::SetGravity({0, -30, 0});
    Ground();
    std::vector<SceneObject*> objects;
    // Balls and boxes alternate over a grid of four columns and three rows, each 1.1 higher than
    // the one before; number 5, for instance, starts at (0.7, 7.5, 0.6). They sit closer together
    // than their own size, so they collide and pile up as they fall.
    for (int i = 0; i < 12; ++i) {
        // NOLINTNEXTLINE(bugprone-integer-division): rows of four
        const Vec3 p{float(i % 4) * 0.7f, 2.0f + float(i) * 1.1f, float(i / 4) * 0.6f};
        SceneObject* o = i % 2 ? Box("b" + std::to_string(i), p, {1, 0.6f, 0.8f})
                               : Ball("s" + std::to_string(i), p, 0.45f);
        o->Get<PhysicsBody>()->SetAngularVelocity({0.3f * float(i), 0, 0.1f});
        objects.push_back(o);
    }
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](float f) {
        // Hashes the exact bits of each float, so even a difference in the last digit, or between
        // 0 and -0, changes the result.
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        hash = (hash ^ bits) * 1099511628211ull;
    };
    // Every step goes into the hash, not just the end state, so two runs that drift apart and come
    // to rest alike still count as different.
    for (int step = 0; step < 150; ++step) {
        Steps(1);
        for (SceneObject* o : objects) {
            const Vec3 p = o->transform().position();
            const Quat q = o->transform().rotation();
            for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
                mix(f);
        }
    }
    return hash;
}

TEST_F(BodyTest, SameInputsGiveTheSameTrajectories) {
    const uint64_t first = RunAndHash();
    // The second run must start from an empty world; objects left from the first would get in the
    // way of the new ones and change their paths.
    Reset();
    Physics::Reset();
    const uint64_t second = RunAndHash();
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace qv::test
