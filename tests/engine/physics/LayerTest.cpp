#include "PhysicsFixture.h"

#include "engine/core/Transform.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

class LayerTest : public PhysicsScene {};

// Two cars on "Actors" driven into each other, with the layer rule set before they exist or
// while they are already in the world.
TEST_F(LayerTest, ActorsPassThroughEachOtherOnlyWhenIgnored) {
    struct Case {
        const char* name;
        bool ignore;
        bool setAfterCreation;
        bool passThrough;
    };
    const Case cases[] = {
        {"collide by default", false, false, false},
        {"ignored before creation", true, false, true},
        {"ignored on existing bodies", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Physics::Reset();
        Physics::SetGravity({0, 0, 0});
        if (c.ignore && !c.setAfterCreation)
            Physics::SetLayersCollide(Layers::Actors, Layers::Actors, false);
        SceneObject* a = Box("a", {-3, 0, 0}, {1, 1, 1});
        SceneObject* b = Box("b", {3, 0, 0}, {1, 1, 1});
        a->layer = b->layer = Layers::Actors;
        Steps(1);
        if (c.ignore && c.setAfterCreation)
            Physics::SetLayersCollide(Layers::Actors, Layers::Actors, false);
        a->Get<PhysicsBody>()->SetVelocity({5, 0, 0});
        b->Get<PhysicsBody>()->SetVelocity({-5, 0, 0});
        Steps(60);
        EXPECT_EQ(a->transform().position().x > b->transform().position().x, c.passThrough);
    }
}

TEST_F(LayerTest, MatrixIsSymmetricAndChecksItsIndices) {
    EXPECT_TRUE(Physics::LayersCollide(Layers::Actors, Layers::Ground));
    Physics::SetLayersCollide(Layers::Actors, Layers::Ground, false);
    EXPECT_FALSE(Physics::LayersCollide(Layers::Ground, Layers::Actors));
    EXPECT_TRUE(Physics::LayersCollide(Layers::Actors, Layers::Actors));
    LogCapture log;
    Physics::SetLayersCollide(40, 0, false);
    EXPECT_TRUE(log.Contains("must both be 0 to 31", LogLevel::Error));
    EXPECT_FALSE(Physics::LayersCollide(-1, 0));
    Physics::Reset();
    EXPECT_TRUE(Physics::LayersCollide(Layers::Actors, Layers::Ground));
}

TEST_F(LayerTest, GroundIgnoredByActorsLetsThemFall) {
    Ground();
    SceneObject* car = Box("car", {0, 2, 0}, {1, 1, 1});
    car->layer = Layers::Actors;
    Steps(50);
    EXPECT_NEAR(car->transform().position().y, 0.5f, 0.03f);
    Physics::SetLayersCollide(Layers::Actors, Layers::Ground, false);
    Steps(50);
    EXPECT_LT(car->transform().position().y, -1);
}

// Scenery is looked at again every step: a static box given another layer, or moved, is found
// there from the next step on, while its old layer and place no longer see it.
TEST_F(LayerTest, SceneryChangedBetweenStepsIsSeenFromTheNextStep) {
    Ground(); // keeps the world awake and gives rays a second target
    SceneObject* wall = Box("wall", {0, 1, 0}, {1, 1, 1}, 0);
    wall->layer = Layers::Actors;
    auto hits = [](Vec3 origin, int layer) {
        const auto hit = Physics::CastRay(origin, {1, 0, 0}, 20, Layers::Bit(layer));
        return hit && hit->object->name == "wall";
    };
    Steps(2);
    ASSERT_TRUE(hits({-5, 1, 0}, Layers::Actors));

    wall->layer = Layers::Default;
    Steps(1);
    EXPECT_TRUE(hits({-5, 1, 0}, Layers::Default));
    EXPECT_FALSE(hits({-5, 1, 0}, Layers::Actors));

    wall->transform().SetPosition({0, 1, 6});
    Steps(1);
    EXPECT_TRUE(hits({-5, 1, 6}, Layers::Default));
    EXPECT_FALSE(hits({-5, 1, 0}, Layers::Default));

    // Both at once, and back again.
    wall->layer = Layers::Actors;
    wall->transform().SetPosition({0, 1, 0});
    Steps(1);
    EXPECT_TRUE(hits({-5, 1, 0}, Layers::Actors));
    EXPECT_FALSE(hits({-5, 1, 6}, Layers::Default));
}

// A body told to pass through a layer falls through its solid colliders (set before or after it met
// them), still lands on the others and still trips that layer's sensors.
TEST_F(LayerTest, BodyPassingThroughALayerMissesItsSolidsButNotItsSensors) {
    for (const bool afterLanding : {false, true}) {
        SCOPED_TRACE(afterLanding ? "set after landing" : "set before");
        ResetAll();
        Ground();                                    // on "Ground"
        Box("floor", {0, -5.5f, 0}, {20, 1, 20}, 0); // on "Default"
        SceneObject* pad = Box("pad", {0, -2, 0}, {4, 1, 4}, 0, true);
        pad->layer = Layers::Ground;
        std::vector<std::string> lines;
        Listen(pad, lines);
        SceneObject* car = Box("car", {0, 1, 0}, {1, 1, 1});
        auto* body = car->Get<PhysicsBody>();
        if (!afterLanding)
            body->passesThrough = Layers::Bit(Layers::Ground);
        Steps(50);
        if (afterLanding) {
            EXPECT_NEAR(car->transform().position().y, 0.5f, 0.03f) << "the road holds it until told";
            body->passesThrough = Layers::Bit(Layers::Ground);
            Steps(1);
        }
        Steps(100);
        EXPECT_NEAR(car->transform().position().y, -4.5f, 0.05f) << "lands on the Default floor";
        EXPECT_NE(std::find(lines.begin(), lines.end(), "enter pad car"), lines.end());
    }
}

} // namespace
} // namespace qv::test
