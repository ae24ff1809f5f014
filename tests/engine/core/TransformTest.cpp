/*
 * Checks the rotation helpers and the parent and child arithmetic of Transform. Tests build a
 * small hierarchy in the headless scene, set local or world poses, and read back the other kind,
 * the world matrix, the child order or the pose version. Vectors are compared through Near with a
 * small tolerance; the world matrix is compared exactly.
 */
#include "support/HeadlessScene.h"

#include "engine/core/Log.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

MATCHER_P(Near, v, "") {
    return glm::length(arg - v) < 1e-4f;
}

class TransformTest : public test::HeadlessScene {};

TEST_F(TransformTest, EulerDegreesRoundTripAndAxes) {
    // Yaw 90 turns forward to the right; pitch 90 points forward down.
    EXPECT_THAT(EulerDegrees(0, 90, 0) * kForward, Near(kRight));
    EXPECT_THAT(EulerDegrees(90, 0, 0) * kForward, Near(Vec3(0, -1, 0)));
    const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 45, 5}, {30, 270, 200}, {0, 180, 0}};
    for (Vec3 e : cases) {
        const Quat q = EulerDegrees(e);
        const Quat back = EulerDegrees(ToEulerDegrees(q));
        // q and -q are the same rotation, so only the size of the dot product counts. Angles are
        // not compared because different triples can name one rotation.
        EXPECT_NEAR(std::fabs(glm::dot(q, back)), 1.0f, 1e-4f) << e.x << "," << e.y << "," << e.z;
    }
}

TEST_F(TransformTest, WorldPoseFollowsTheParent) {
    SceneObject* p = Scene::Create("parent");
    SceneObject* c = Scene::Create("child", &p->transform());
    c->transform().SetLocalPosition({0, 0, 2});
    p->transform().SetPosition({10, 0, 0});
    p->transform().SetEulerAngles({0, 90, 0});
    // Yaw 90 turns the child's offset of 2 along z into 2 along x, so 10 + 2 = 12.
    EXPECT_THAT(c->transform().position(), Near(Vec3(12, 0, 0)));
    EXPECT_THAT(c->transform().forward(), Near(kRight));
    c->transform().SetPosition({10, 5, 0});
    EXPECT_THAT(c->transform().localPosition(), Near(Vec3(0, 5, 0)));
    // The way back: (12, 0, 0) less the parent's (10, 0, 0) is 2 to the right in the world, which
    // is 2 forward for the turned parent.
    EXPECT_THAT(p->transform().InverseTransformPoint({12, 0, 0}), Near(Vec3(0, 0, 2)));
}

TEST_F(TransformTest, WorldMatrixIsTranslationRotationScaleDownTheChain) {
    // The same numbers as composing the three matrices of each level: a race reads its poses from
    // here, so they must not drift from the textbook product by even a rounding step.
    SceneObject* p = Scene::Create("parent");
    SceneObject* c = Scene::Create("child", &p->transform());
    p->transform().SetLocalPosition({3, -1, 7.5f});
    p->transform().SetLocalRotation(EulerDegrees(20, 130, -35));
    p->transform().SetLocalScale({2, 0.5f, 3});
    c->transform().SetLocalPosition({-0.25f, 4, 1});
    c->transform().SetLocalRotation(EulerDegrees(-70, 10, 95));
    c->transform().SetLocalScale({1.5f, 1, 0.2f});
    const auto trs = [](const Transform& t) {
        // The rightmost factor acts first: scale, then rotation, then translation.
        return glm::translate(Mat4(1), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
               glm::scale(Mat4(1), t.localScale());
    };
    const Mat4 expected = trs(p->transform()) * trs(c->transform());
    const Mat4& world = c->transform().localToWorld();
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(world[col][row], expected[col][row]) << "column " << col << " row " << row;
    EXPECT_THAT(c->transform().TransformPoint({1, 1, 1}), Near(Vec3(expected * Vec4(1, 1, 1, 1))));
}

TEST_F(TransformTest, ReparentKeepsWorldPoseAndChildOrder) {
    SceneObject* map = Scene::Create("Map");
    SceneObject* cps = Scene::Create("Checkpoints", &map->transform());
    for (const char* n : {"cp0", "cp1", "cp2"})
        Scene::Create(n, &cps->transform());
    Transform* found = map->transform().FindChild("Checkpoints");
    ASSERT_EQ(found, &cps->transform());
    EXPECT_EQ(found->GetChild(1)->object().name, "cp1");
    EXPECT_EQ(map->transform().FindChild("cp0"), nullptr) << "direct children only";

    SceneObject* loose = Scene::Create("loose");
    loose->transform().SetPosition({3, 4, 5});
    // Moving map first gives the new parent a pose of its own. Had the local position been kept
    // instead of the world one, loose would end at (4, 5, 6).
    map->transform().SetPosition({1, 1, 1});
    loose->transform().SetParent(&cps->transform());
    EXPECT_THAT(loose->transform().position(), Near(Vec3(3, 4, 5)));
    EXPECT_EQ(cps->transform().GetChild(3), &loose->transform());
    EXPECT_EQ(loose->transform().siblingIndex(), 3);

    // A cycle is refused.
    LogCapture log;
    // loose sits under Checkpoints, which sits under Map, so this would close a loop.
    map->transform().SetParent(&loose->transform());
    EXPECT_EQ(map->transform().parent(), nullptr);
    EXPECT_TRUE(log.Contains("its own child"));
}

TEST_F(TransformTest, PoseVersionMovesWithAncestors) {
    SceneObject* p = Scene::Create("p");
    SceneObject* c = Scene::Create("c", &p->transform());
    const uint64_t v = c->transform().poseVersion();
    p->transform().SetPosition({1, 0, 0});
    // Only the parent was moved, so the child's version has to account for its ancestors; a cache
    // keyed on it would otherwise keep an old world pose.
    EXPECT_GT(c->transform().poseVersion(), v);
}

} // namespace
} // namespace qv
