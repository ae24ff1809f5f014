#include "engine/render/Camera.h"

#include "engine/core/Scene.h"
#include "engine/render/Graphics.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Scene::Clear();
        Graphics::screenWidth = 1280;
        Graphics::screenHeight = 720;
        cam = Scene::Create("Camera")->Add<Camera>();
    }
    void TearDown() override { Scene::Clear(); }
    Camera* cam = nullptr;
};

TEST_F(CameraTest, WorldToScreenFollowsTheAxes) {
    // Looking along +Z from the origin: +X right, +Y up on screen (pixel y grows downwards).
    const struct {
        Vec3 world;
        bool visible;
        int sx; // -1 left of centre, 0 centre, 1 right
        int sy; // -1 above centre, 0 centre, 1 below
    } cases[] = {
        {{0, 0, 10}, true, 0, 0},  {{3, 0, 10}, true, 1, 0},  {{-3, 0, 10}, true, -1, 0},
        {{0, 3, 10}, true, 0, -1}, {{0, -3, 10}, true, 0, 1}, {{0, 0, -10}, false, 0, 0},
    };
    for (const auto& c : cases) {
        Vec2 px(-1);
        float dist = 0;
        ASSERT_EQ(cam->WorldToScreen(c.world, px, dist), c.visible);
        if (!c.visible)
            continue;
        EXPECT_NEAR(dist, glm::length(c.world), 1e-4f);
        auto side = [](float v, float mid) { return v > mid + 1 ? 1 : (v < mid - 1 ? -1 : 0); };
        EXPECT_EQ(side(px.x, 640), c.sx) << c.world.x << "," << c.world.y;
        EXPECT_EQ(side(px.y, 360), c.sy) << c.world.x << "," << c.world.y;
    }
}

TEST_F(CameraTest, TurnedCameraAndViewportRect) {
    // Turned to look along +X, world -Z is now on the right.
    cam->transform().SetRotation(LookRotation(kRight));
    Vec2 px;
    ASSERT_TRUE(cam->WorldToScreen({10, 0, -2}, px));
    EXPECT_GT(px.x, 640);
    // A camera drawing into the right half maps its centre to the centre of that half.
    cam->viewport = {0.5f, 0, 0.5f, 1};
    ASSERT_TRUE(cam->WorldToScreen({10, 0, 0}, px));
    EXPECT_NEAR(px.x, 960, 0.5f);
    EXPECT_NEAR(px.y, 360, 0.5f);
}

TEST_F(CameraTest, FieldOfViewEdgeMapsToTheWindowEdge) {
    cam->fieldOfView = 90; // vertical: a point at 45 degrees up lies on the top edge
    Vec2 px;
    ASSERT_TRUE(cam->WorldToScreen({0, 10, 10}, px));
    EXPECT_NEAR(px.y, 0, 0.5f);
}

TEST_F(CameraTest, MainIsTheLiveCameraWithTheHighestDepth) {
    auto* second = Scene::Create("Second")->Add<Camera>();
    second->depth = 5;
    EXPECT_EQ(Camera::Main(), second);
    second->object().SetActive(false);
    EXPECT_EQ(Camera::Main(), cam);
    cam->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}

} // namespace
} // namespace qv
