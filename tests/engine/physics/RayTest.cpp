#include "PhysicsFixture.h"

#include "engine/core/Transform.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

class RayTest : public PhysicsScene {
protected:
    SceneObject* ground = nullptr;
    SceneObject* crate = nullptr;
    SceneObject* roof = nullptr;

    // Ground mesh at y = 0, a crate (Default) standing on it at x = 0, a roof slab on Ground at y = 6,
    // and a sensor on Ground that rays must not see.
    void Build() {
        ground = Ground();
        crate = Box("crate", {0, 1, 0}, {2, 2, 2});
        crate->Get<PhysicsBody>()->isKinematic = true;
        roof = Box("roof", {0, 6, 0}, {4, 0.5f, 4}, 0);
        roof->layer = Layers::Ground;
        SceneObject* zone = Box("zone", {0, 3, 0}, {4, 1, 4}, 0, true);
        zone->layer = Layers::Ground;
    }
};

TEST_F(RayTest, HitsTheNearestColliderOnTheMaskedLayersOnly) {
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "cast straight at the shapes" : "through the broadphase");
        Reset();
        Physics::Reset();
        PhysicsTuning t;
        t.directRays = direct;
        Physics::SetTuning(t);
        Build();
        struct Case {
            Vec3 origin, dir;
            float maxDistance;
            LayerBits layers;
            SceneObject* expected;
            float distance;
        };
        const LayerBits ground = Layers::Bits({"Ground"});
        const Case cases[] = {
            {{0, 4, 0}, {0, -1, 0}, 50, Layers::kAll, crate, 2},     // the crate is nearest
            {{0, 4, 0}, {0, -1, 0}, 50, ground, this->ground, 4},    // only Ground: through the crate
            {{0, 4, 0}, {0, -10, 0}, 50, ground, this->ground, 4},   // direction need not be unit
            {{0, 4, 0}, {0, 1, 0}, 50, ground, roof, 1.75f},         // the roof's underside
            {{0, 4, 0}, {0, -1, 0}, 3.9f, ground, nullptr, 0},       // beyond max distance
            {{0, 4, 0}, {0, -1, 0}, 50, Layers::Bit(5), nullptr, 0}, // empty layer
            {{9, 4, 0}, {0, -1, 0}, 50, Layers::kAll, this->ground, 4},
        };
        for (const Case& c : cases) {
            const auto hit = Physics::CastRay(c.origin, c.dir, c.maxDistance, c.layers);
            ASSERT_EQ(hit.has_value(), c.expected != nullptr);
            if (!hit)
                continue;
            EXPECT_EQ(hit->object, c.expected);
            EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
            EXPECT_NEAR(glm::length(hit->point - (c.origin + glm::normalize(c.dir) * c.distance)), 0, 1e-3f);
            EXPECT_NEAR(std::fabs(hit->normal.y), 1, 1e-3f);
            EXPECT_EQ(hit->body, c.expected == crate ? crate->Get<PhysicsBody>() : nullptr);
        }
    }
}

TEST_F(RayTest, SeesMovesMadeThisFrameAndRefusesBadRays) {
    Build();
    roof->transform().SetPosition({0, 9, 0}); // moved from code, no step since
    auto hit = Physics::CastRay({0, 4, 0}, {0, 1, 0}, 50, Layers::Bits({"Ground"}));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 4.75f, 1e-3f);

    LogCapture log;
    EXPECT_FALSE(Physics::CastRay({0, 4, 0}, {0, 0, 0}, 50));
    EXPECT_TRUE(log.Contains("has no length", LogLevel::Warning));
    EXPECT_FALSE(Physics::CastRay({0, 4, 0}, {0, -1, 0}, 0));
    EXPECT_FALSE(Physics::CastRay({0, 4, 0}, {0, -1, 0}, -5));
}

TEST_F(RayTest, CastAtOneColliderAndIntoCompoundChildren) {
    Build();
    auto* mesh = ground->Get<MeshCollider>();
    auto hit = Physics::CastRayAt(*mesh, {0, 4, 0}, {0, -1, 0}, 50);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, mesh);
    EXPECT_NEAR(hit->distance, 4, 1e-3f);

    // A car whose second collider is a child object: the ray names that child collider.
    SceneObject* car = Box("car", {20, 1, 0}, {2, 1, 4});
    SceneObject* cabin = Scene::Create("cabin", &car->transform());
    cabin->transform().SetLocalPosition({0, 1, 0});
    auto* cabinBox = cabin->Add<BoxCollider>();
    cabinBox->size = {1, 1, 1};
    hit = Physics::CastRay({20, 5, 0}, {0, -1, 0}, 50);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, cabinBox);
    EXPECT_EQ(hit->object, cabin);
    EXPECT_EQ(hit->body, car->Get<PhysicsBody>());
    EXPECT_EQ(cabinBox->attachedBody(), car->Get<PhysicsBody>());
    EXPECT_NEAR(hit->distance, 2.5f, 1e-3f);
    hit = Physics::CastRayAt(*car->Get<BoxCollider>(), {20, 5, 0}, {0, -1, 0}, 50);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 3.5f, 1e-3f);
}

} // namespace
} // namespace qv::test
