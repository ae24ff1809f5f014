// Boxes against triangle meshes, the pair every car makes with the road and the barriers: resting,
// landing on an edge or a corner, sliding fast over many small triangles, meeting a wall.

#include "PhysicsFixture.h"

#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::test {
namespace {

class BoxMeshTest : public PhysicsScene {
public:
    // Degrees between the box's up and the world's.
    static float Tilt(const SceneObject* o) {
        const Vec3 up = o->transform().rotation() * kUp;
        return glm::degrees(std::acos(std::clamp(up.y, -1.0f, 1.0f)));
    }

    // A wall of two triangles across x = at, facing -x (towards the origin).
    static SceneObject* Wall(float at) {
        SceneObject* w = Scene::Create("Wall");
        auto* mesh = w->Add<MeshCollider>();
        mesh->vertices = {{at, 0, -20}, {at, 0, 20}, {at, 4, 20}, {at, 4, -20}};
        mesh->indices = {0, 1, 2, 0, 2, 3};
        return w;
    }
};

struct Landing {
    const char* name;
    Vec3 eulerDegrees;
    float groundHalfSize;
    int cells; // triangles far smaller than the box, or far larger
};

TEST_F(BoxMeshTest, BoxesLandedOnAFaceAnEdgeOrACornerSettleFlatAndFallAsleep) {
    const Landing cases[] = {
        {"flat on large triangles", {0, 0, 0}, 50, 2},
        {"flat on small triangles", {0, 37, 0}, 10, 40},
        {"on an edge", {40, 0, 0}, 10, 40},
        {"on a corner", {35, 20, 30}, 10, 40},
        {"on a corner over large triangles", {35, 20, 30}, 50, 2},
    };
    for (const Landing& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAll();
        Ground(c.groundHalfSize, 0, c.cells);
        SceneObject* box = Box("box", {0.3f, 2, 0.2f}, {2, 1, 4}, 100);
        box->transform().SetRotation(EulerDegrees(c.eulerDegrees.x, c.eulerDegrees.y, c.eulerDegrees.z));
        Steps(400);
        const float tilt = Tilt(box);
        EXPECT_LT(tilt, 1.0f);
        EXPECT_NEAR(box->transform().position().y, 0.5f, 0.03f);
        EXPECT_TRUE(box->Get<PhysicsBody>()->isSleeping());
    }
}

TEST_F(BoxMeshTest, BoxesDroppedNearEachCornerOfAMeshLandOnIt) {
    // The mesh's bounds reach its outermost corners: a box over any corner meets the mesh.
    Ground(10, 0, 8);
    const Vec3 drops[] = {{-9, 2, -9}, {9, 2, -9}, {-9, 2, 9}, {9, 2, 9}};
    std::vector<SceneObject*> boxes;
    for (Vec3 at : drops)
        boxes.push_back(Box("box", at, {1, 1, 1}, 100));
    Steps(150);
    for (SceneObject* b : boxes)
        EXPECT_NEAR(b->transform().position().y, 0.5f, 0.03f)
            << "dropped at x " << b->transform().position().x;
}

TEST_F(BoxMeshTest, CarBoxSlidingFastOverSmallTrianglesStaysLevelAndOnTheSurface) {
    Ground(60, 0, 120); // one-metre cells: a car-sized box always spans several seams
    SceneObject* car = Box("car", {-50, 0.55f, 0.25f}, {2, 1, 4}, 1000);
    car->transform().SetRotation(EulerDegrees(0, 90, 0)); // nose along +x
    car->Get<BoxCollider>()->material = PhysicsMaterial::CarGrip();
    auto* body = car->Get<PhysicsBody>();
    body->centerOfMass = {0, -0.3f, 0};
    body->neverSleep = true;
    Steps(5);
    body->SetVelocity({30, 0, 0});
    float worstTilt = 0, lowest = 10, highest = -10;
    for (int i = 0; i < 150; ++i) {
        Steps(1);
        worstTilt = std::max(worstTilt, Tilt(car));
        lowest = std::min(lowest, car->transform().position().y);
        highest = std::max(highest, car->transform().position().y);
    }
    EXPECT_LT(worstTilt, 1.0f);
    EXPECT_GT(lowest, 0.45f);
    EXPECT_LT(highest, 0.56f);
    EXPECT_GT(car->transform().position().x, 20.0f) << "the grip carries the speed";
}

TEST_F(BoxMeshTest, BoxDrivenIntoAWallStopsAtItAndBacksOffFreely) {
    Ground(30, 0, 30);
    Wall(10);
    SceneObject* car = Box("car", {0, 0.55f, 0}, {2, 1, 4}, 1000);
    car->transform().SetRotation(EulerDegrees(0, 60, 0)); // nose into the wall at a slant
    car->Get<BoxCollider>()->material = PhysicsMaterial::CarGrip();
    auto* body = car->Get<PhysicsBody>();
    body->neverSleep = true;
    body->freezeRotationY = true; // keeps its heading while it is held against the wall
    Steps(5);
    for (int i = 0; i < 100; ++i) {
        body->SetVelocity(car->transform().forward() * 10.0f + Vec3(0, body->velocity().y, 0));
        Steps(1);
    }
    // Held against the wall: the box's far corner is at the wall, not through it.
    const Bounds pressed = car->Get<BoxCollider>()->bounds();
    EXPECT_LT(pressed.center.x + pressed.extents.x, 10.05f);
    EXPECT_GT(pressed.center.x + pressed.extents.x, 9.8f);
    EXPECT_LT(Tilt(car), 2.0f);

    // Backing straight out moves it away from the wall at the speed it is given.
    const float before = car->transform().position().x;
    for (int i = 0; i < 50; ++i) {
        body->SetVelocity(-car->transform().forward() * 5.0f + Vec3(0, body->velocity().y, 0));
        Steps(1);
    }
    EXPECT_LT(car->transform().position().x, before - 2.0f);
}

} // namespace
} // namespace qv::test
