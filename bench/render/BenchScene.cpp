/*
 * Fills the scene with a fixed workload for render benchmarks: a sunlit ground and track, four
 * cars trailing particles, a chase camera and a canvas of widgets. TrackPoint ties the moving half
 * together: the road mesh is laid along its curve and the cars are driven along the same curve, so
 * a change of shape moves both. Building only sets things up; motion comes from the frames stepped
 * afterwards, as each driver advances by Time::frameDelta and the camera follows the first car's
 * transform. No random numbers are drawn here, so equal frame times give equal car positions.
 */
#include "bench/render/BenchScene.h"

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Environment.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEmitter.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRect.h"

#include <cmath>
#include <string>

namespace qv::bench {
namespace {

constexpr float kRadius = 120;
constexpr int kSegments = 2500; // 4 quads across each: 2500 * 4 * 2 = 20,000 triangles

// Maps a lap fraction to a point on the centre line. The curve is periodic, so callers may look a
// little past 1. At t = 0.25, x is about 0 and z is 84 - 12 = 72. The height of 0.02 lifts the
// road off the ground plane so that the two don't fight for depth.
Vec3 TrackPoint(float t) {
    const float a = t * 6.2831853f;
    // A squashed, wavy loop so the track is not a plain circle.
    return {std::cos(a) * kRadius, 0.02f, std::sin(a) * kRadius * 0.7f + std::sin(a * 3) * 12};
}

MeshPtr TrackMesh() {
    auto m = std::make_shared<Mesh>();
    const float halfWidth = 7;
    // One row more than there are segments: the last lies on the first but has texture coordinate
    // 100 instead of 0. Reusing row 0 would run the texture backwards through all 100 units within
    // the closing segment.
    for (int i = 0; i <= kSegments; ++i) {
        const float t = static_cast<float>(i) / kSegments;
        const Vec3 p = TrackPoint(t);
        // The look-ahead of 0.0005 of a lap is slightly longer than one segment (0.0004).
        const Vec3 d = glm::normalize(TrackPoint(t + 0.0005f) - p);
        const Vec3 side = glm::normalize(glm::cross(kUp, d)); // right of the driving direction
        for (int k = 0; k <= 4; ++k) {
            const float s = -1 + 0.5f * static_cast<float>(k);
            const bool kerb = k == 0 || k == 4;
            const Vec4 c = kerb ? ((i / 8) % 2 ? Vec4(0.9f, 0.1f, 0.1f, 1) : Vec4(0.95f, 0.95f, 0.95f, 1))
                                : Vec4(0.28f, 0.28f, 0.3f, 1); // kerb stripes blend over one segment
            m->AddVertex(p + side * (s * halfWidth), kUp, c, {s, t * 100});
        }
    }
    for (int i = 0; i < kSegments; ++i)
        for (int k = 0; k < 4; ++k) {
            // Each row holds 5 vertices, so adding 5 steps to the same place in the next row: i =
            // 2, k = 3 gives a = 13, b = 14, c = 18, d = 19.
            const uint32_t a = i * 5 + k, b = a + 1, c = a + 5, d = a + 6;
            // Seen from above, with +Z (driving direction) and +X (side) forming the front face.
            m->AddTriangle(a, c, d);
            m->AddTriangle(a, d, b);
        }
    return m;
}

MeshPtr CarMesh(Vec4 paint) {
    auto m = std::make_shared<Mesh>();
    m->AddBox({0, 0.45f, 0}, {1.8f, 0.5f, 4.2f}, paint);
    m->AddBox({0, 0.95f, -0.3f}, {1.5f, 0.5f, 2.0f}, Vec4(0.3f, 0.45f, 0.6f, 1));
    for (float x : {-0.9f, 0.9f})
        for (float z : {-1.35f, 1.35f})
            m->AddBox({x, 0.35f, z}, {0.35f, 0.7f, 0.7f}, Vec4(0.08f, 0.08f, 0.1f, 1));
    return m;
}

// Drives its object round the track at a steady speed.
class TrackDriver : public Component {
    QV_COMPONENT(TrackDriver)
public:
    float t = 0;
    float lapsPerSecond = 0.02f;
    void OnFrame() override {
        // Wraps into 0 to 1: 0.995 plus half a second at 0.02 laps per second gives 0.005. The
        // fraction grows evenly, so ground speed varies with the curve's shape.
        t = std::fmod(t + lapsPerSecond * Time::frameDelta, 1.0f);
        const Vec3 p = TrackPoint(t);
        transform().SetPositionAndRotation(p, LookRotation(TrackPoint(t + 0.001f) - p));
    }
};

// Keeps its camera behind and above a car.
class ChaseCamera : public Component {
    QV_COMPONENT(ChaseCamera)
public:
    // Not owned; while it is null the camera stays where it is.
    Transform* target = nullptr;
    void OnLateFrame() override {
        if (!target)
            return;
        const Vec3 back = target->position() - target->forward() * 9.0f + Vec3(0, 3.5f, 0);
        transform().SetPosition(back);
        transform().LookAt(target->position() + Vec3(0, 1, 0));
    }
};

SceneObject* Widget(SceneObject& parent, Vec2 pos, Vec2 size) {
    SceneObject* o = Scene::Create("Widget", &parent.transform());
    auto* r = o->Add<UiRect>();
    r->SetAnchor({0, 0});
    r->anchoredPosition = pos;
    r->SetSize(size.x, size.y);
    return o;
}

} // namespace

// Clears nothing first, so a second call adds a second set of objects.
void BuildBenchScene() {
    SceneObject* env = Scene::Create("Environment");
    env->Add<Environment>();
    auto* volume = env->Add<PostProcessVolume>();
    volume->profile.bloom.enabled = true;
    volume->profile.vignette.enabled = true;
    volume->profile.ambientOcclusion.enabled = true;

    SceneObject* sun = Scene::Create("Sun");
    sun->transform().SetRotation(LookRotation(glm::normalize(Vec3(-0.4f, -1, 0.6f))));
    sun->Add<DirectionalLight>();

    // Flat ground and road can only shadow themselves: they receive shadows but cast none.
    Scene::Create("Ground")
        ->Add<MeshRenderer>(Mesh::Plane({600, 600}, 4, Vec4(0.4f, 0.55f, 0.32f, 1)))
        ->castShadows = false;
    Scene::Create("Track")->Add<MeshRenderer>(TrackMesh())->castShadows = false;

    const Vec4 paints[4] = {
        {0.85f, 0.15f, 0.1f, 1}, {0.1f, 0.4f, 0.9f, 1}, {0.95f, 0.8f, 0.1f, 1}, {0.2f, 0.75f, 0.3f, 1}};
    Transform* lead = nullptr;
    for (int i = 0; i < 4; ++i) {
        SceneObject* car = Scene::Create("Car" + std::to_string(i));
        car->Add<MeshRenderer>(CarMesh(paints[i]));
        auto* d = car->Add<TrackDriver>();
        // Cars start 0.012 of a lap apart and keep that gap, as all share one lap rate. Their
        // transforms are first placed on the track by the driver's OnFrame.
        d->t = 0.012f * static_cast<float>(i);
        SceneObject* ex = Scene::Create("Exhaust", &car->transform());
        ex->transform().SetLocalPosition({0, 0.4f, -2.2f});
        ex->transform().SetLocalRotation(LookRotation({0, 0.3f, -1}));
        auto* em = ex->Add<ParticleEmitter>();
        em->rateOverTime = 100; // 100 per second living 0.5 s: 50 per car, 200 in all
        em->lifetime = 0.5f;
        em->speed = 2;
        em->startSize = 0.4f;
        em->growth = 2;
        em->startColor = {0.7f, 0.7f, 0.7f, 0.4f};
        // Car 0 has the smallest fraction and so runs hindmost, which puts the other three ahead
        // of the camera that follows it.
        if (i == 0)
            lead = &car->transform();
    }
    SceneObject* cam = Scene::Create("Main Camera");
    cam->Add<Camera>();
    cam->Add<ChaseCamera>()->target = lead;

    SceneObject* canvas = Scene::Create("Canvas");
    canvas->Add<Canvas>();
    // One sprite shared by all ten panels and ten buttons.
    auto rounded = Sprites::RoundedRect(16);
    for (int i = 0; i < 10; ++i) {
        const float x = 40 + 180.0f * static_cast<float>(i);
        auto* img = Widget(*canvas, {x, 40}, {160, 60})->Add<Image>();
        img->sprite = rounded;
        img->color = {0, 0, 0, 0.4f};
        auto* label = Widget(*canvas, {x, 120}, {160, 60})->Add<Label>();
        label->text = "LAP " + std::to_string(i + 1) + "/10";
        label->fontSize = 30;
        SceneObject* b = Widget(*canvas, {x, 960}, {160, 80});
        b->Add<Image>()->sprite = rounded;
        b->Add<Button>();
    }
}

} // namespace qv::bench
