// Renders small scenes in a real window and reads the pixels back.

#include "tests/engine/render/GlTestWindow.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Environment.h"
#include "engine/render/Graphics.h"
#include "engine/render/MeshGroup.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiRect.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace qv::test {
namespace {

// Builds small scenes in code, draws them through a 200 by 150 pixel test window and checks single
// pixels or block averages of the picture read back. Helpers place the camera, sun, boxes and
// environment; the fixtures open the window and fix the quality level, then a test changes one
// setting and compares pictures or pixels. Checks use colour ratios and brightness margins, not
// exact values. Scene objects, Graphics settings and the window are shared state, so a change
// shows only in the picture of the next Frame() call.
constexpr Vec4 kRed{0.9f, 0.1f, 0.1f, 1};
constexpr Vec4 kBlue{0.1f, 0.1f, 0.9f, 1};
constexpr Vec4 kGrey{0.7f, 0.7f, 0.7f, 1};

// Fog is switched off so that it cannot tint the sampled colours. The component is returned
// because some tests go on to set the sky colours or turn the fog back on.
Environment* PlainEnvironment() {
    auto* env = Scene::Create("Environment")->Add<Environment>();
    env->fog = false;
    return env;
}

// `up` must not be parallel to the view direction, or LookRotation has no roll to work from. A
// camera looking straight down therefore passes kForward instead of the default.
Camera* MakeCamera(Vec3 position, Vec3 target, Vec3 up = kUp) {
    SceneObject* o = Scene::Create("Camera");
    o->transform().SetPosition(position);
    o->transform().SetRotation(LookRotation(target - position, up));
    auto* cam = o->Add<Camera>();
    // Sampled pixels then depend on the scene and its light alone. A test of the effects has to
    // turn this back on itself.
    cam->postProcessing = false;
    return cam;
}

// The size goes into the mesh and the centre into the transform, so moving the transform later
// moves the box without rebuilding it.
MeshRenderer* MakeBox(Vec3 center, Vec3 size, Vec4 color) {
    SceneObject* o = Scene::Create("Box");
    o->transform().SetPosition(center);
    return o->Add<MeshRenderer>(Mesh::Box(size, color));
}

// `direction` is the way the light travels, not where it comes from, and need not have unit
// length. kForward serves as the up hint because suns point mostly downwards, close to parallel
// with kUp.
DirectionalLight* MakeSun(Vec3 direction) {
    SceneObject* o = Scene::Create("Sun");
    o->transform().SetRotation(LookRotation(glm::normalize(direction), kForward));
    auto* sun = o->Add<DirectionalLight>();
    // Full strength gives the largest gap between lit and shaded ground, which the brightness
    // margins of the shadow tests rely on.
    sun->shadowStrength = 1;
    return sun;
}

bool IsReddish(Vec3 c) {
    return c.r > 0.15f && c.r > 2 * c.g && c.r > 2 * c.b;
}

class RenderImage : public ::testing::Test {
protected:
    // Levels are global and tests change them, so each test starts again from the same list and
    // level. The list is set before the index that selects from it.
    void SetUp() override {
        Graphics::SetQualityLevels({});
        Graphics::SetQuality(3, true);
    }
    // The centre pixel is (100, 75), where the tests sample whatever their camera is aimed at.
    // Pixel rows count downwards from the top.
    GlTestWindow window{200, 150};
};

// The world is +X right: seen along +Z, a box at +X is on the right of the picture.
TEST_F(RenderImage, WorldRightIsScreenRightAndProjectionMatchesThePixels) {
    QV_REQUIRE_GL(window);
    PlainEnvironment();
    MakeSun({0, -1, 1});
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0});
    MakeBox({3, 0, 0}, Vec3(1.5f), kRed);
    MakeBox({-3, 0, 0}, Vec3(1.5f), kBlue);
    const Image img = window.Frame();
    img.SaveIfAsked("right_is_right");
    Vec2 redPx, bluePx;
    // A box 1.5 m deep centred on z = 0 has its near face at z = -0.75, so these are the middles
    // of the two faces turned to the camera. The asserts stop the test before an unset pixel
    // position is used.
    ASSERT_TRUE(cam->WorldToScreen({3, 0, -0.75f}, redPx));
    ASSERT_TRUE(cam->WorldToScreen({-3, 0, -0.75f}, bluePx));
    // Column 100 is the middle of the 200-pixel picture. A mirrored projection would swap the two
    // sides even if the colours under the projected points still matched.
    EXPECT_GT(redPx.x, 100);
    EXPECT_LT(bluePx.x, 100);
    const Vec3 r = img.At(static_cast<int>(redPx.x), static_cast<int>(redPx.y));
    const Vec3 b = img.At(static_cast<int>(bluePx.x), static_cast<int>(bluePx.y));
    EXPECT_TRUE(IsReddish(r)) << r.r << " " << r.g << " " << r.b;
    EXPECT_GT(b.b, 2 * b.r) << b.r << " " << b.g << " " << b.b;
}

// Every level (render scale, multisampling, shadow map size, soft shadows) draws the same scene.
TEST_F(RenderImage, EveryQualityLevelDrawsTheScene) {
    QV_REQUIRE_GL(window);
    PlainEnvironment();
    MakeSun({0.3f, -1, 0.5f});
    Scene::Create("Ground")->Add<MeshRenderer>(Mesh::Plane({40, 40}, 1, kGrey));
    MakeBox({0, 1, 0}, Vec3(2), kRed);
    MakeCamera({0, 4, -8}, {0, 1, 0});
    auto* volume = Scene::Create("Volume")->Add<PostProcessVolume>();
    volume->profile.bloom.enabled = volume->profile.vignette.enabled =
        volume->profile.ambientOcclusion.enabled = true;
    LogCapture log;
    for (int q = 0; q < Graphics::qualityCount(); ++q) {
        Graphics::SetQuality(q, true);
        const Image img = window.Frame();
        const Vec3 c = img.At(100, 75);
        EXPECT_TRUE(IsReddish(c)) << "level " << q << ": " << c.r << " " << c.g << " " << c.b;
        EXPECT_LT(Luma(img.At(100, 140)), 0.9f) << "level " << q << ": ground";
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// Back-face culling keeps the outside of a box from every side: a wrong winding rule would show the
// sky through it from some of them.
TEST_F(RenderImage, BoxIsSolidFromEverySide) {
    QV_REQUIRE_GL(window);
    PlainEnvironment();
    MakeSun({0.3f, -1, 0.5f})->shadows = false;
    MakeBox({0, 0, 0}, Vec3(2), kRed);
    const struct {
        Vec3 position;
        Vec3 up;
    } views[] = {{{6, 0, 0}, kUp},  {{-6, 0, 0}, kUp},     {{0, 0, 6}, kUp},
                 {{0, 0, -6}, kUp}, {{0, 6, 0}, kForward}, {{0, -6, 0}, kForward}};
    Camera* cam = MakeCamera({0, 0, -6}, {0, 0, 0});
    for (const auto& v : views) {
        cam->transform().SetRotation(LookRotation(-v.position, v.up));
        cam->transform().SetPosition(v.position);
        const Image img = window.Frame();
        const Vec3 c = img.At(100, 75);
        EXPECT_TRUE(IsReddish(c)) << "view from " << v.position.x << "," << v.position.y << ","
                                  << v.position.z << ": " << c.r << " " << c.g << " " << c.b;
    }
}

// A deferred mesh is made on its first draw, once, and shows like any other.
TEST_F(RenderImage, DeferredMeshIsMadeOnFirstDrawAndShown) {
    QV_REQUIRE_GL(window);
    PlainEnvironment();
    MakeSun({0, -1, 1});
    MakeCamera({0, 0, -10}, {0, 0, 0});
    auto mesh = std::make_shared<Mesh>();
    int fills = 0;
    // The callback holds a reference to the local counter, so the mesh must not be filled after
    // this test has returned. Counting calls shows a second fill even when the picture would look
    // the same.
    mesh->deferred = [&fills](Mesh& m) {
        ++fills;
        m.AddBox(Vec3(0), Vec3(3), kRed);
    };
    Scene::Create("Deferred")->Add<MeshRenderer>(mesh);
    EXPECT_EQ(mesh->vertexCount(), 0u) << "nothing is made before the renderer asks";
    // Both frames are drawn before the count is checked: the first has to trigger the fill and the
    // second has to draw the stored vertices without asking again.
    const Image first = window.Frame();
    const Image second = window.Frame();
    EXPECT_EQ(fills, 1);
    EXPECT_FALSE(mesh->deferred);
    for (const Image* img : {&first, &second}) {
        const Vec3 c = img->At(100, 75);
        EXPECT_TRUE(IsReddish(c)) << c.r << " " << c.g << " " << c.b;
    }
}

// A group's mesh lives on the GPU alone once drawn, and is made again for a new window, which has
// no copy; a part never drawn and a mesh without a refill keep their arrays.
TEST(MeshGroupImage, DrawnMeshesLiveOnTheGpuAloneAndComeBackForANewWindow) {
    int makes = 0;
    auto group = MeshGroup::Create([&makes] {
        ++makes;
        std::vector<Mesh> meshes(2);
        meshes[0].AddBox(Vec3(0), Vec3(3), kRed);
        meshes[1].AddBox(Vec3(0), Vec3(1), kBlue);
        return meshes;
    });
    const MeshPtr shown = group->Part(0), hidden = group->Part(1);
    const MeshPtr plain = Mesh::Box(Vec3(1), kBlue);
    for (int w = 1; w <= 2; ++w) {
        GlTestWindow window{200, 150};
        QV_REQUIRE_GL(window);
        Graphics::SetQualityLevels({});
        Graphics::SetQuality(3, true);
        PlainEnvironment();
        MakeSun({0, -1, 1});
        MakeCamera({0, 0, -10}, {0, 0, 0});
        Scene::Create("Shown")->Add<MeshRenderer>(shown);
        Scene::Create("PlainBox")->Add<MeshRenderer>(plain)->transform().SetPosition({0, -4, 0});
        const Image first = window.Frame();
        const Image second = window.Frame();
        EXPECT_EQ(makes, w) << "window " << w;
        EXPECT_EQ(shown->vertexCount(), 0u) << "window " << w << ": the arrays are released once uploaded";
        EXPECT_EQ(hidden->vertexCount(), 24u) << "window " << w;
        EXPECT_EQ(plain->vertexCount(), 24u) << "window " << w;
        for (const Image* img : {&first, &second}) {
            const Vec3 c = img->At(100, 75);
            EXPECT_TRUE(IsReddish(c)) << "window " << w << ": " << c.r << " " << c.g << " " << c.b;
        }
    }
}

// A lit box on a plane, seen from straight above (+Z is up in the picture, +X right).
class ShadowImage : public RenderImage {
protected:
    // The 2 m box stands on the ground, its top at y = 2. Under light at 45 degrees its shadow is
    // as long as the box is high, reaching from x = 1 to x = 3 on the side the light travels to.
    void Build(Vec3 lightDirection) {
        PlainEnvironment();
        sun = MakeSun(lightDirection);
        SceneObject* ground = Scene::Create("Ground");
        // Flat ground need not cast: the box is then the only thing in the shadow map.
        ground->Add<MeshRenderer>(Mesh::Plane({40, 40}, 1, kGrey))->castShadows = false;
        MakeBox({0, 1, 0}, {2, 2, 2}, kRed);
        MakeCamera({0, 20, 0}, {0, 0, 0}, kForward);
    }
    // Mean brightness of the ground just left and just right of the box (about 6.5 pixels a metre:
    // the box covers x 93..107, its 45-degree shadow the next 13 pixels on one side).
    void Sides(const Image& img, float& left, float& right) {
        // Both strips use rows 71 to 79, within the box's own depth of 2 m (about rows 68 to 82).
        // The right one, columns 108 to 116, ends before a shadow that reaches about column 120,
        // so no lit ground dilutes its average.
        left = Luma(img.Mean(84, 71, 92, 79));
        right = Luma(img.Mean(108, 71, 116, 79));
    }
    DirectionalLight* sun = nullptr;
};

TEST_F(ShadowImage, FallsAwayFromTheLightAndFollowsIt) {
    QV_REQUIRE_GL(window);
    Build({1, -1, 0}); // light travels towards +X: the shadow lies on the right
    Image img = window.Frame();
    img.SaveIfAsked("shadow_right");
    float left, right;
    Sides(img, left, right);
    EXPECT_GT(left, right + 0.15f) << "left " << left << " right " << right;

    // Only the light's rotation changes, built the same way as in MakeSun. Box, ground and camera
    // stay put, so the dark side can only swap if the shadow is drawn again for the new direction.
    sun->transform().SetRotation(LookRotation(glm::normalize(Vec3(-1, -1, 0)), kForward));
    img = window.Frame();
    img.SaveIfAsked("shadow_left");
    Sides(img, left, right);
    EXPECT_GT(right, left + 0.15f) << "left " << left << " right " << right;
}

// The shadow map is only redrawn where casters were or are: a shadow must leave with its caster.
TEST_F(ShadowImage, LeavesWithItsCaster) {
    QV_REQUIRE_GL(window);
    Build({1, -1, 0});
    float left, right;
    Sides(window.Frame(), left, right);
    ASSERT_GT(left, right + 0.15f);
    MeshRenderer* box = Scene::FindFirst<MeshRenderer>();
    for (MeshRenderer* m : Scene::FindAll<MeshRenderer>())
        if (m->object().name == "Box")
            box = m;
    box->transform().SetPosition({-9, 1, 8});
    const Image img = window.Frame();
    Sides(img, left, right);
    EXPECT_NEAR(left, right, 0.03f);
    const float open = Luma(img.Mean(150, 120, 160, 130));
    EXPECT_NEAR(right, open, 0.03f) << "as bright as open ground";
    // No pixel where the box and its shadow were keeps any of it (not even a rim).
    float darkest = 1;
    for (int y = 60; y < 90; ++y)
        for (int x = 84; x < 130; ++x)
            darkest = std::min(darkest, Luma(img.At(x, y)));
    EXPECT_NEAR(darkest, open, 0.03f);
}

// The same through a camera whose view is far wider than tall, so that the light's map is fitted
// to a long box: the parts cleared round each caster must follow the map's texels on both axes.
TEST_F(ShadowImage, LeavesWithItsCasterInAWideView) {
    QV_REQUIRE_GL(window);
    Build({1, -1, 0});
    Camera* cam = Scene::FindFirst<Camera>();
    cam->viewport = {0, 0.4f, 1, 0.2f}; // 200 x 30 pixels, rows 60..89
    cam->fieldOfView = 10;              // about 8.5 pixels a metre, 23 m across
    MeshRenderer* box = nullptr;
    for (MeshRenderer* m : Scene::FindAll<MeshRenderer>())
        if (m->object().name == "Box")
            box = m;
    ASSERT_NE(box, nullptr);
    auto darkest = [](const Image& img) {
        float d = 1;
        for (int y = 62; y < 88; ++y)
            for (int x = 70; x < 150; ++x)
                d = std::min(d, Luma(img.At(x, y)));
        return d;
    };
    Image img;
    for (int f = 0; f < 3; ++f)
        img = window.Frame();
    const float open = Luma(img.Mean(170, 62, 195, 88));
    ASSERT_LT(Luma(img.Mean(110, 66, 120, 84)), open - 0.15f) << "the shadow lies right of the box";
    box->object().SetActive(false);
    img = window.Frame();
    img.SaveIfAsked("shadow_wide_gone");
    EXPECT_NEAR(darkest(img), open, 0.03f) << "no part of the shadow stays behind";
}

TEST_F(ShadowImage, RangeShorterThanTheBoxRemovesIt) {
    QV_REQUIRE_GL(window);
    Build({1, -1, 0});
    // Even the top of the box is 18 m below the camera, so both the caster and the ground that
    // would receive its shadow lie beyond the range.
    Graphics::shadowRange = 10; // the box is 20 m from the camera
    const Image img = window.Frame();
    img.SaveIfAsked("shadow_out_of_range");
    float left, right;
    Sides(img, left, right);
    EXPECT_NEAR(left, right, 0.03f);
}

TEST_F(ShadowImage, NoneWhenTheLevelHasNoShadowMap) {
    QV_REQUIRE_GL(window);
    Build({1, -1, 0});
    // This replaces the level chosen in SetUp. The sun still has shadows at full strength and the
    // box still casts, so equal strips come from the level alone.
    Graphics::SetQuality(0, true); // built-in level 0 has no shadow map
    const Image img = window.Frame();
    float left, right;
    Sides(img, left, right);
    EXPECT_NEAR(left, right, 0.03f);
}

// The program a mesh is drawn with follows its switches: a ground that receives no shadows shows
// none, the same ground receiving them does.
TEST_F(ShadowImage, OnlyAReceiverShowsIt) {
    QV_REQUIRE_GL(window);
    Build({1, -1, 0});
    MeshRenderer* ground = nullptr;
    for (MeshRenderer* m : Scene::FindAll<MeshRenderer>())
        if (m->object().name == "Ground")
            ground = m;
    ASSERT_NE(ground, nullptr);
    ground->receiveShadows = false;
    float left, right;
    Sides(window.Frame(), left, right);
    EXPECT_NEAR(left, right, 0.03f);
    ground->receiveShadows = true;
    Sides(window.Frame(), left, right);
    EXPECT_GT(left, right + 0.15f);
}

// Meshes are drawn front to back, with the ones the camera stands inside last: whatever the order
// they were made in, what is nearer covers what is behind, and a road just above the ground shows.
TEST_F(RenderImage, NearerMeshesCoverFartherOnesWhateverTheOrder) {
    QV_REQUIRE_GL(window);
    for (bool groundFirst : {true, false}) {
        SCOPED_TRACE(groundFirst ? "ground made first" : "ground made last");
        Scene::Clear();
        PlainEnvironment();
        MakeSun({0.3f, -1, 0.5f});
        auto ground = [] { Scene::Create("Ground")->Add<MeshRenderer>(Mesh::Plane({200, 200}, 1, kGrey)); };
        if (groundFirst)
            ground();
        SceneObject* road = Scene::Create("Road");
        road->transform().SetPosition({0, 0.02f, 0});
        road->Add<MeshRenderer>(Mesh::Plane({4, 200}, 1, kBlue));
        MakeBox({0, 1, 12}, Vec3(2), kRed);  // near
        MakeBox({0, 3, 40}, Vec3(6), kGrey); // far, straight behind it
        if (!groundFirst)
            ground();
        MakeCamera({0, 2, 0}, {0, 1, 12});
        const Image img = window.Frame();
        img.SaveIfAsked(groundFirst ? "order_ground_first" : "order_ground_last");
        EXPECT_TRUE(IsReddish(img.At(100, 75))) << "the near box covers the far one";
        const Vec3 onRoad = img.At(100, 140);
        EXPECT_GT(onRoad.b, onRoad.r + 0.1f) << "the road lies over the ground";
        const Vec3 side = img.At(10, 140);
        EXPECT_NEAR(side.r, side.b, 0.05f) << "grey ground beside the road";
    }
}

TEST_F(RenderImage, FogTintsTheDistance) {
    QV_REQUIRE_GL(window);
    auto* env = PlainEnvironment();
    env->fog = true;
    env->fogColor = {1, 0, 1};
    env->fogStart = 5;
    env->fogEnd = 150;
    MakeSun({0, -1, 1})->shadows = false;
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 1});
    MakeBox({-2, 0, 8}, Vec3(2), kGrey);    // near, left
    MakeBox({30, 0, 120}, Vec3(25), kGrey); // far, right
    Vec2 nearPx, farPx;
    ASSERT_TRUE(cam->WorldToScreen({-2, 0, 7}, nearPx));
    ASSERT_TRUE(cam->WorldToScreen({30, 0, 107.5f}, farPx));
    auto magenta = [](Vec3 c) { return (c.r + c.b) * 0.5f - c.g; };
    Image img = window.Frame();
    img.SaveIfAsked("fog_on");
    const Vec3 nearFog = img.At(int(nearPx.x), int(nearPx.y)), farFog = img.At(int(farPx.x), int(farPx.y));
    env->fog = false;
    img = window.Frame();
    const Vec3 farClear = img.At(int(farPx.x), int(farPx.y));
    EXPECT_GT(magenta(farFog), magenta(nearFog) + 0.3f);
    EXPECT_GT(magenta(farFog), magenta(farClear) + 0.3f);
    EXPECT_LT(magenta(nearFog), 0.15f);
}

TEST_F(RenderImage, PostProcessingLayerSwitchChangesTheImage) {
    QV_REQUIRE_GL(window);
    PlainEnvironment();
    MakeSun({0.3f, -1, 0.5f});
    Scene::Create("Ground")->Add<MeshRenderer>(Mesh::Plane({40, 40}, 1, kGrey));
    MakeBox({0, 1, 5}, Vec3(2), Vec4(1, 1, 0.9f, 1));
    Camera* cam = MakeCamera({0, 3, -4}, {0, 0.5f, 5});
    auto* volume = Scene::Create("Volume")->Add<PostProcessVolume>();
    volume->profile.vignette.enabled = true;
    volume->profile.vignette.intensity = 0.8f;
    volume->profile.bloom.enabled = true;
    volume->profile.ambientOcclusion.enabled = true;

    cam->postProcessing = false;
    const Image off = window.Frame();
    cam->postProcessing = true;
    const Image on = window.Frame();
    on.SaveIfAsked("post_on");
    off.SaveIfAsked("post_off");
    // Vignette darkens the corners; the centre stays close.
    EXPECT_LT(Luma(on.Mean(0, 0, 15, 15)), Luma(off.Mean(0, 0, 15, 15)) - 0.1f);

    // Each effect switch on its own changes the picture (or, for motion blur, does once the camera moves).
    auto only = [&](auto setter) {
        volume->profile = {};
        setter(volume->profile);
        cam->transform().SetPosition({0, 3, -4});
        window.Frame();
        cam->transform().SetPosition({0.4f, 3, -4});
        return window.Frame();
    };
    const Image none = only([](PostProcessProfile&) {});
    const auto differs = [&](const Image& a) {
        double d = 0;
        for (size_t i = 0; i < a.rgba.size(); i += 4)
            d += std::abs(int(a.rgba[i]) - int(none.rgba[i])) +
                 std::abs(int(a.rgba[i + 1]) - int(none.rgba[i + 1]));
        const size_t pixels = a.rgba.size() / 4;
        return d / static_cast<double>(pixels);
    };
    const Image bloom = only([](PostProcessProfile& p) { p.bloom.enabled = true; });
    EXPECT_GT(differs(bloom), 0.5) << "bloom";
    EXPECT_GT(differs(only([](PostProcessProfile& p) { p.vignette.enabled = true; })), 0.5) << "vignette";
    const Image occlusion = only([](PostProcessProfile& p) { p.ambientOcclusion.enabled = true; });
    EXPECT_GT(differs(occlusion), 0.05) << "occlusion";
    // Together (their results then travel in one texture) each still does its part: the occluded
    // picture plus the glow.
    const Image both =
        only([](PostProcessProfile& p) { p.bloom.enabled = p.ambientOcclusion.enabled = true; });
    double apart = 0;
    for (size_t i = 0; i < both.rgba.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            apart += std::abs(
                int(both.rgba[i + k]) -
                std::clamp(int(occlusion.rgba[i + k]) + int(bloom.rgba[i + k]) - int(none.rgba[i + k]), 0,
                           255));
    EXPECT_LT(apart / (static_cast<double>(both.rgba.size()) * 0.75), 0.5) << "bloom with occlusion";
    EXPECT_GT(differs(only([](PostProcessProfile& p) {
                  p.depthOfField.enabled = true;
                  p.depthOfField.focusDistance = 1;
                  p.depthOfField.focusRange = 3;
              })),
              0.5)
        << "depth of field";
    EXPECT_GT(differs(only([](PostProcessProfile& p) {
                  p.motionBlur.enabled = true;
                  p.motionBlur.intensity = 1;
              })),
              0.2)
        << "motion blur";
}

// Each effect's pass runs only while its switch is on, and a layer with every effect off is a plain
// copy: no composite pass, the same picture as the layer switched off.
TEST_F(RenderImage, EffectPassesRunOnlyForTheEffectsThatAreOn) {
    QV_REQUIRE_GL(window);
    PlainEnvironment();
    MakeSun({0.3f, -1, 0.5f});
    Scene::Create("Ground")->Add<MeshRenderer>(Mesh::Plane({40, 40}, 1, kGrey));
    MakeBox({0, 1, 5}, Vec3(2), Vec4(1, 1, 0.9f, 1));
    Camera* cam = MakeCamera({0, 3, -4}, {0, 0.5f, 5});
    auto* volume = Scene::Create("Volume")->Add<PostProcessVolume>();
    const Image off = window.Frame();
    ASSERT_FALSE(Renderer::Instance()->stats().Ran(RenderPass::Composite));

    struct Case {
        const char* what;
        void (*set)(PostProcessProfile&);
        std::vector<RenderPass> runs;
    };
    const Case cases[] = {
        {"no effect", [](PostProcessProfile&) {}, {}},
        {"bloom",
         [](PostProcessProfile& p) { p.bloom.enabled = true; },
         {RenderPass::Bloom, RenderPass::Composite}},
        {"occlusion",
         [](PostProcessProfile& p) { p.ambientOcclusion.enabled = true; },
         {RenderPass::AmbientOcclusion, RenderPass::Composite}},
        {"vignette", [](PostProcessProfile& p) { p.vignette.enabled = true; }, {RenderPass::Composite}},
        {"depth of field",
         [](PostProcessProfile& p) { p.depthOfField.enabled = true; },
         {RenderPass::DepthOfField, RenderPass::Composite}},
    };
    cam->postProcessing = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        volume->profile = {};
        c.set(volume->profile);
        const Image img = window.Frame();
        const RenderStats& st = Renderer::Instance()->stats();
        for (RenderPass p : {RenderPass::Bloom, RenderPass::DepthOfField, RenderPass::AmbientOcclusion,
                             RenderPass::Composite}) {
            const bool expected = std::find(c.runs.begin(), c.runs.end(), p) != c.runs.end();
            EXPECT_EQ(st.Ran(p), expected) << RenderPassName(p);
        }
        EXPECT_TRUE(st.Ran(RenderPass::Scene) && st.Ran(RenderPass::Upscale));
        if (c.runs.empty()) {
            EXPECT_EQ(img.rgba, off.rgba) << "a layer with no effect shows the plain picture";
        }
    }
}

TEST_F(RenderImage, ParticlesDrawInFrontOfTheSky) {
    QV_REQUIRE_GL(window);
    auto* env = PlainEnvironment();
    // An even, dark sky leaves room for white particles to brighten the centre by the 0.4 checked
    // below.
    env->skyTop = env->skyHorizon = env->skyGround = Vec3(0.1f);
    MakeCamera({0, 0, -5}, {0, 0, 0});
    SceneObject* o = Scene::Create("Emitter");
    auto* em = o->Add<ParticleEmitter>();
    // With the steady stream off, the five particles from Emit are the only ones, which the exact
    // count in the renderer's statistics depends on. With no speed they stay at the origin, in the
    // middle of the view.
    em->emitting = false;
    em->speed = 0;
    em->startSize = 2;
    em->startColor = {1, 1, 1, 1};
    em->lifetime = 10;
    const float before = Luma(window.Frame().At(100, 75));
    em->Emit(5);
    const Image img = window.Frame();
    EXPECT_EQ(Renderer::Instance()->stats().particles, 5);
    EXPECT_GT(Luma(img.At(100, 75)), before + 0.4f);
}

TEST_F(RenderImage, SpritesFaceTheCameraAndScaleUniformly) {
    QV_REQUIRE_GL(window);
    auto* env = PlainEnvironment();
    env->skyTop = env->skyHorizon = env->skyGround = Vec3(0);
    MakeCamera({0, 0, -5}, {0, 0, 0});
    SceneObject* o = Scene::Create("Sprite");
    auto* sprite = o->Add<SpriteRenderer>();
    sprite->color = {0, 1, 0, 1};
    sprite->additive = false;
    auto tex = std::make_shared<Texture>();
    tex->width = tex->height = 2;
    // Two by two pixels of four bytes are 16 bytes; all at 255 they are opaque white, so the
    // sprite shows its own colour unchanged.
    tex->rgba.assign(16, 255);
    sprite->texture = tex;
    const struct {
        float scale;
        bool centre;
        bool edge; // a point 1.2 m off centre
    } cases[] = {{0, false, false}, {1, true, false}, {3, true, true}};
    for (const auto& c : cases) {
        o->transform().SetLocalScale(Vec3(c.scale));
        const Image img = window.Frame();
        // Comparing two booleans checks both ways: a sprite that should be absent at scale 0 fails
        // the test just as a missing one does at scale 1.
        EXPECT_EQ(img.At(100, 75).g > 0.5f, c.centre) << "scale " << c.scale;
        // 1.2 m at 5 m with a 60 degree view: about 19 pixels of a 150-pixel-high window.
        EXPECT_EQ(img.At(100, 75 - 19).g > 0.5f, c.edge) << "scale " << c.scale;
    }
}

TEST_F(RenderImage, CamerasDrawIntoTheirViewports) {
    QV_REQUIRE_GL(window);
    PlainEnvironment();
    MakeSun({0, -1, 1})->shadows = false;
    MakeBox({0, 0, 0}, Vec3(2), kRed);
    MakeBox({0, 0, 50}, Vec3(2), kBlue);
    // The blue box is in line behind the red one and hidden by it. The second camera stands at z =
    // 44, past the red box, so each half shows one colour.
    Camera* left = MakeCamera({0, 0, -6}, {0, 0, 0});
    left->viewport = {0, 0, 0.5f, 1};
    Camera* right = MakeCamera({0, 0, 44}, {0, 0, 50});
    right->viewport = {0.5f, 0, 0.5f, 1};
    // The higher depth is what makes this camera the one that Camera::Main() returns below.
    right->depth = 1;
    const Image img = window.Frame();
    img.SaveIfAsked("split");
    EXPECT_TRUE(IsReddish(img.At(50, 75)));
    const Vec3 r = img.At(150, 75);
    EXPECT_GT(r.b, 2 * r.r);
    EXPECT_EQ(Camera::Main(), right);
    EXPECT_EQ(Renderer::Instance()->stats().cameras, 2);
}

TEST_F(RenderImage, MaterialTextureAndColourMultiply) {
    QV_REQUIRE_GL(window);
    PlainEnvironment();
    MakeCamera({0, 0, -3}, {0, 0, 0});
    auto tex = std::make_shared<Texture>();
    tex->width = 2;
    tex->height = 1;
    // Without smoothing the two texels meet in a hard edge at u = 0.5 instead of blending across
    // the quad.
    tex->smooth = false;
    tex->rgba = {255, 255, 255, 255, 0, 0, 0, 255}; // white, black
    auto mesh = std::make_shared<Mesh>();
    // A quad facing the camera (normal -Z), UV u running along +X.
    const uint32_t a = mesh->AddVertex({-1, -1, 0}, -kForward, Vec4(1), {0, 0});
    const uint32_t b = mesh->AddVertex({-1, 1, 0}, -kForward, Vec4(1), {0, 1});
    const uint32_t c = mesh->AddVertex({1, 1, 0}, -kForward, Vec4(1), {1, 1});
    const uint32_t d = mesh->AddVertex({1, -1, 0}, -kForward, Vec4(1), {1, 0});
    // Seen from the camera the corners run clockwise: bottom left, top left, top right. The other
    // order would turn the quad's back to the camera, and culling would remove it.
    mesh->AddTriangle(a, b, c);
    mesh->AddTriangle(a, c, d);
    Material m;
    m.color = {0, 1, 0, 1};
    // The scene has no sun, so lighting must stay out of it. The pixel is then texture times
    // colour: white gives (0, 1, 0) and black gives 0.
    m.unlit = true;
    m.texture = tex;
    Scene::Create("Quad")->Add<MeshRenderer>(mesh, m);
    const Image img = window.Frame();
    // The quad covers roughly columns 57 to 143, so columns 80 and 120 lie at about u = 0.27 and u
    // = 0.73, one well inside each texel.
    const Vec3 l = img.At(80, 75), r = img.At(120, 75);
    EXPECT_GT(l.g, 0.9f);
    EXPECT_LT(l.r, 0.1f);
    EXPECT_LT(Luma(r), 0.05f);
}

// An opaque plain layer over the whole window hides the 3D scene, which is then not drawn at all;
// a translucent one, or an opaque one that leaves a strip uncovered, lets it show and draw.
TEST_F(RenderImage, AnOpaqueLayerOverTheWholeWindowSkipsTheScene) {
    QV_REQUIRE_GL(window);
    PlainEnvironment();
    MakeSun({0, -1, 1});
    MakeBox({0, 0, 0}, Vec3(2), kRed);
    MakeCamera({0, 0, -6}, {0, 0, 0});
    SceneObject* canvas = Scene::Create("Canvas");
    canvas->Add<Canvas>();
    SceneObject* coverObject = Scene::Create("Cover", &canvas->transform());
    auto* rect = coverObject->Add<UiRect>();
    auto* cover = coverObject->Add<qv::Image>();
    SceneObject* badgeObject = Scene::Create("Badge", &canvas->transform()); // drawn over the cover
    auto* badge = badgeObject->Add<UiRect>();
    badge->SetAnchor({0, 0});
    badge->anchoredPosition = {0, 0};
    badge->SetSize(400, 300);
    badgeObject->Add<qv::Image>()->color = {0, 0.8f, 0, 1};
    struct Case {
        const char* what;
        float alpha;
        float margin; // of the cover inside the window, reference pixels
        bool sceneDrawn;
    };
    const Case cases[] = {
        {"opaque, whole window", 1, 0, false},
        {"translucent", 0.9f, 0, true},
        {"opaque, short of the edges", 1, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rect->Stretch(c.margin);
        cover->color = {0.1f, 0.1f, 0.9f, c.alpha};
        const Image img = window.Frame();
        const RenderStats& st = Renderer::Instance()->stats();
        EXPECT_EQ(st.Ran(RenderPass::Scene), c.sceneDrawn);
        EXPECT_EQ(st.cameras, c.sceneDrawn ? 1 : 0);
        const Vec3 centre = img.At(100, 75);
        EXPECT_GT(centre.b, 0.6f) << "the cover shows";
        EXPECT_EQ(centre.r > 0.12f, c.alpha < 1) << "the red box shows through only a translucent cover";
        const Vec3 corner = img.At(2, 2);
        EXPECT_GT(corner.g, 0.6f) << "what lies over the cover still draws";
    }
}

// Under a modal's dimming backdrop the image beneath (3D and interface) is drawn a few times a
// second and shown again in between; what lies over the backdrop draws every frame. A backdrop that
// changes is drawn afresh; a lighter layer or none draws the scene every frame.
TEST_F(RenderImage, UnderAModalBackdropTheSceneIsHeldAndRedrawnAtALowerRate) {
    QV_REQUIRE_GL(window);
    Renderer::Instance()->SetHeldImageInterval(0.1); // every sixth frame of 1/60 s
    PlainEnvironment();
    MakeSun({0, -1, 1});
    MeshRenderer* box = MakeBox({-2, 0, 0}, Vec3(2), kRed);
    MakeCamera({0, 0, -6}, {0, 0, 0});
    SceneObject* canvas = Scene::Create("Canvas");
    canvas->Add<Canvas>();
    SceneObject* dimObject = Scene::Create("Backdrop", &canvas->transform());
    dimObject->Add<UiRect>()->Stretch();
    auto* dim = dimObject->Add<qv::Image>();
    dim->color = {0, 0, 0, 0.45f};
    SceneObject* badgeObject = Scene::Create("Badge", &canvas->transform()); // the modal's card
    auto* badge = badgeObject->Add<UiRect>();
    badge->SetAnchor({0, 0});
    badge->anchoredPosition = {0, 0};
    badge->SetSize(400, 300);
    auto* card = badgeObject->Add<qv::Image>();
    card->color = {0, 0.8f, 0, 1};
    // Left and right of the window's centre: the box starts on the screen's left.
    auto boxAt = [](const Image& img) {
        return IsReddish(img.At(60, 75)) ? -1 : IsReddish(img.At(140, 75)) ? 1 : 0;
    };

    Image img = window.Frame();
    EXPECT_TRUE(Renderer::Instance()->stats().Ran(RenderPass::Scene)) << "the first frame draws the scene";
    const int start = boxAt(img);
    ASSERT_NE(start, 0);
    box->transform().SetPosition({2, 0, 0});
    for (int f = 1; f < 6; ++f) {
        SCOPED_TRACE(f);
        card->color = {0, 0.8f, 0.1f * f, 1};
        img = window.Frame();
        const RenderStats& st = Renderer::Instance()->stats();
        EXPECT_FALSE(st.Ran(RenderPass::Scene));
        EXPECT_TRUE(st.Ran(RenderPass::Held));
        EXPECT_EQ(st.cameras, 0);
        EXPECT_EQ(boxAt(img), start) << "the held image still shows the box where it was";
        EXPECT_NEAR(img.At(2, 2).b, 0.1f * f, 0.02f) << "the card over the backdrop draws every frame";
    }
    img = window.Frame();
    EXPECT_TRUE(Renderer::Instance()->stats().Ran(RenderPass::Scene)) << "redrawn once the interval is up";
    EXPECT_EQ(boxAt(img), -start);
    // The held image has the backdrop in it: one that darkens or lightens (a fade) is drawn afresh
    // each frame, and nothing is kept of it while it changes.
    const Vec3 lighter = img.At(100, 140);
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(testing::Message() << "fade frame " << f);
        dim->color.a = 0.6f + 0.05f * static_cast<float>(f);
        img = window.Frame();
        EXPECT_TRUE(Renderer::Instance()->stats().Ran(RenderPass::Scene)) << "a changed backdrop redraws";
        EXPECT_FALSE(Renderer::Instance()->stats().Ran(RenderPass::Held)) << "a fade holds nothing";
        EXPECT_LT(Luma(img.At(100, 140)), Luma(lighter) - 0.05f);
    }
    window.Frame(); // the fade over: this frame is kept
    EXPECT_TRUE(Renderer::Instance()->stats().Ran(RenderPass::Held));
    window.Frame();
    EXPECT_FALSE(Renderer::Instance()->stats().Ran(RenderPass::Scene)) << "and then holds again";

    struct Case {
        const char* what;
        float alpha;
        bool active;
    };
    const Case everyFrame[] = {{"a light layer", 0.2f, true}, {"no backdrop", 0.45f, false}};
    for (const Case& c : everyFrame) {
        SCOPED_TRACE(c.what);
        dim->color.a = c.alpha;
        dimObject->SetActive(c.active);
        for (int f = 0; f < 3; ++f) {
            box->transform().SetPosition({f % 2 ? 2.0f : -2.0f, 0, 0});
            img = window.Frame();
            EXPECT_TRUE(Renderer::Instance()->stats().Ran(RenderPass::Scene));
            EXPECT_FALSE(Renderer::Instance()->stats().Ran(RenderPass::Held));
            EXPECT_EQ(boxAt(img), start * (f % 2 ? -1 : 1));
        }
    }
}

// Glyphs are coverage alone: the label's colour shows where they are, the picture under the rest.
TEST_F(RenderImage, TextLabelDrawsItsColourInItsRect) {
    QV_REQUIRE_GL(window);
    auto* env = PlainEnvironment();
    env->skyTop = env->skyHorizon = env->skyGround = Vec3(1);
    MakeCamera({0, 0, -5}, {0, 0, 0});
    SceneObject* canvas = Scene::Create("Canvas");
    canvas->Add<Canvas>();
    SceneObject* text = Scene::Create("Label", &canvas->transform());
    auto* rect = text->Add<UiRect>();
    rect->SetAnchor({0, 0});
    rect->anchoredPosition = {100, 100};
    rect->SetSize(1200, 400);
    auto* label = text->Add<Label>();
    label->text = "WWWW";
    label->fontSize = 300;
    for (const Vec4 colour : {Vec4(0, 0, 0, 1), kRed}) {
        label->color = colour;
        const Image img = window.Frame();
        img.SaveIfAsked(colour.r > 0 ? "label_red" : "label");
        const ScreenRect r = rect->rect();
        ASSERT_GT(r.size().x, 10);
        auto count = [&](int x0, int y0, int x1, int y1, auto&& test) {
            int n = 0;
            for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
                for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x)
                    n += test(img.At(x, y));
            return n;
        };
        const auto dark = [](Vec3 c) { return Luma(c) < 0.3f; };
        const int x0 = int(r.min.x), y0 = int(r.min.y), x1 = int(r.max.x), y1 = int(r.max.y);
        if (colour.r > 0) {
            EXPECT_GT(count(x0, y0, x1, y1, IsReddish), 50);
            EXPECT_EQ(count(x0, y0, x1, y1, dark), 0) << "red text has no dark pixels";
        } else {
            EXPECT_GT(count(x0, y0, x1, y1, dark), 50);
        }
        // Nothing dark outside it: the rest of the picture is the white sky.
        EXPECT_EQ(count(0, y1 + 4, img.width, img.height, dark), 0);
    }
}

TEST_F(RenderImage, ScreenshotWritesAPng) {
    QV_REQUIRE_GL(window);
    PlainEnvironment();
    MakeCamera({0, 0, -5}, {0, 0, 0});
    window.Frame();
    // The process id keeps test processes that run at the same time from writing to the same file.
    const std::string path = ::testing::TempDir() + "/qv_render_shot_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(Renderer::Instance()->SaveScreenshot(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    // A PNG file starts with a byte above the ASCII range followed by the letters PNG, so the
    // first letter is at index 1.
    EXPECT_EQ(sig[1], 'P');
    EXPECT_FALSE(Renderer::Instance()->SaveScreenshot("/nonexistent-folder/shot.png"));
}

// Phones run OpenGL ES 3.0: every program must build from the same sources there too.
TEST(RenderOnGlEs, EveryProgramBuildsAndDraws) {
    // Capturing must start before the window is made, because the check for "OpenGL ES" below
    // looks for a message from the creation of the context.
    LogCapture log;
    // The variable has to be set while the window is constructed and is removed right after, so
    // that windows made by later tests in this process are not affected.
    setenv("QUORVEL_GLES", "1", 1);
    GlTestWindow window(200, 150);
    unsetenv("QUORVEL_GLES");
    QV_REQUIRE_GL(window);
    Graphics::SetQualityLevels({});
    Graphics::SetQuality(5, true); // soft shadows and multisampling
    PlainEnvironment()->fog = true;
    MakeSun({0.3f, -1, 0.5f});
    Scene::Create("Ground")->Add<MeshRenderer>(Mesh::Plane({40, 40}, 1, kGrey));
    MakeBox({0, 1, 0}, Vec3(2), kRed);
    // MakeCamera switches post-processing off; without this the effect programs enabled below
    // would not be used.
    MakeCamera({0, 4, -8}, {0, 1, 0})->postProcessing = true;
    auto* volume = Scene::Create("Volume")->Add<PostProcessVolume>();
    PostProcessProfile& p = volume->profile;
    p.bloom.enabled = p.vignette.enabled = p.ambientOcclusion.enabled = p.depthOfField.enabled =
        p.motionBlur.enabled = true;
    Scene::Create("Emitter")->Add<ParticleEmitter>()->Emit(10);
    Scene::Create("Sprite")->Add<SpriteRenderer>();
    SceneObject* canvas = Scene::Create("Canvas");
    canvas->Add<Canvas>();
    Scene::Create("Label", &canvas->transform())->Add<Label>()->text = "ES";
    // The first picture is dropped, but errors logged during either frame count.
    window.Frame();
    const Image img = window.Frame();
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_TRUE(log.Contains("OpenGL ES")) << "no ES context was made";
    EXPECT_TRUE(IsReddish(img.At(100, 75)));
}

} // namespace
} // namespace qv::test
