/*
 * Checks collider geometry and lifetime in a running physics world: world-space bounds, refused
 * meshes, a shape changed after creation, and a physics reset while components still exist.
 * Results are read back through bounds(), the height a body ends at, or bodyCount(). Height checks
 * need enough 0.02 s steps for the fall to play out first. A loop over cases has to reset both
 * scene and physics itself, since the fixture does so only once per test.
 */
#include "PhysicsFixture.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

class ColliderTest : public PhysicsScene {};

void ExpectVec(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(ColliderTest, BoundsFollowPoseScaleAndShape) {
    SceneObject* o = Scene::Create("o");
    o->transform().SetPosition({1, 2, 3});
    o->transform().SetLocalScale({2, 2, 2});
    auto* box = o->Add<BoxCollider>();
    box->size = {1, 2, 4};
    box->center = {0, 0.5f, 0};
    // The local centre is scaled before the position is added: in y, 0.5 * 2 + 2 = 3.
    ExpectVec(box->bounds().center, {1, 3, 3});
    ExpectVec(box->bounds().extents, {1, 2, 4});
    ExpectVec(box->bounds().size(), {2, 4, 8});
    o->transform().SetRotation(AngleAxis(90, kUp)); // x and z swap
    ExpectVec(box->bounds().extents, {4, 2, 1});

    SceneObject* c = Scene::Create("c");
    auto* capsule = c->Add<CapsuleCollider>();
    capsule->radius = 0.5f;
    capsule->height = 3;
    capsule->axis = 2;
    // The height includes the round ends, so the half length along z is 3 / 2 = 1.5, not 1.5 plus
    // the radius.
    ExpectVec(capsule->bounds().extents, {0.5f, 0.5f, 1.5f});
    auto* sphere = c->Add<SphereCollider>();
    sphere->radius = 2;
    ExpectVec(sphere->bounds().extents, {2, 2, 2});
    SceneObject* g = Ground(10, -1);
    ExpectVec(g->Get<MeshCollider>()->bounds().center, {0, -1, 0});
    ExpectVec(g->Get<MeshCollider>()->bounds().extents, {10, 0, 10});
}

TEST_F(ColliderTest, BadMeshesAreRefusedWithAClearError) {
    struct Case {
        const char* name;
        std::vector<uint32_t> indices;
        const char* message;
    };
    const Case cases[] = {
        {"not whole triangles", {0, 1, 2, 0}, "not a whole number of triangles"},
        {"index past the end", {0, 1, 7}, "past the last of 3 vertices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Physics::Reset();
        LogCapture log;
        SceneObject* o = Scene::Create("bad");
        auto* mesh = o->Add<MeshCollider>();
        mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}};
        mesh->indices = c.indices;
        SceneObject* ball = Ball("ball", {0, 2, 0});
        // One second of falling. A ball held by the mesh at y = 0 would rest at its radius, 0.5.
        Steps(50);
        EXPECT_TRUE(log.Contains(c.message, LogLevel::Error));
        EXPECT_LT(ball->transform().position().y, -1); // fell through: nothing to land on
    }
}

TEST_F(ColliderTest, RefreshRebuildsAChangedShape) {
    Ground();
    SceneObject* o = Box("box", {0, 0.5f, 0}, {1, 1, 1});
    Steps(30);
    auto* box = o->Get<BoxCollider>();
    box->size = {1, 3, 1};
    // The box rested at 0.5 with its old height of 1; resting at 3 / 2 = 1.5 proves the new size
    // reached the world.
    box->Refresh();
    o->transform().SetPosition({0, 3, 0});
    Steps(100);
    EXPECT_NEAR(o->transform().position().y, 1.5f, 0.05f);
}

TEST_F(ColliderTest, ResetDetachesComponentsStillInTheScene) {
    SceneObject* o = Ball("ball", {0, 5, 0});
    Steps(2);
    EXPECT_EQ(Physics::bodyCount(), 1);
    Physics::Reset();
    EXPECT_EQ(Physics::bodyCount(), 0);
    Steps(2); // nothing steps the detached body, nothing crashes
    o->SetActive(false);
    o->SetActive(true); // re-enters a fresh world
    EXPECT_EQ(Physics::bodyCount(), 1);
    Steps(1);
}

} // namespace
} // namespace qv::test
