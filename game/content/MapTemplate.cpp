// A map template: road, kerbs, run-off and terrain with their colliders, barriers, boost pads, jump
// ramps, loop zones, scenery, sky and sun, and the children the race reads ("Checkpoints",
// "AIWaypoints", "TimeObject" with its pickups).

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Environment.h"
#include "engine/render/MeshRenderer.h"
#include "game/content/TemplateBuilders.h"
#include "game/content/track/TrackData.h"
#include "game/content/track/TrackLayout.h"
#include "game/content/track/TrackMeshes.h"
#include "game/race/TimeObject.h"

#include <algorithm>
#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace qv::game {

using namespace templates;

namespace {
const char* const kGroups[] = {"beginner", "normal", "expert"};

// Seconds each survival pickup adds to the clock.
constexpr float kPickupSeconds = 6;

// A golden hourglass token: two cones tip to tip, capped.
MeshPtr TimePickupMesh() {
    static MeshPtr mesh = [] {
        auto m = std::make_shared<Mesh>();
        const Vec4 gold(1.0f, 0.78f, 0.15f, 1);
        const Vec3 centre(0, 1.6f, 0);
        // Adds a flat triangle facing away from `inside` (front faces wind counter-clockwise).
        auto face = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 inside) {
            Vec3 n = glm::normalize(glm::cross(b - a, c - a));
            if (glm::dot(n, (a + b + c) / 3.0f - inside) < 0) {
                std::swap(b, c);
                n = -n;
            }
            const uint32_t i = m->AddVertex(a, n, gold), j = m->AddVertex(b, n, gold),
                           k = m->AddVertex(c, n, gold);
            m->AddTriangle(i, j, k);
        };
        const int sides = 10;
        for (float capY : {2.6f, 0.6f}) {
            const Vec3 capCentre(0, capY, 0);
            const Vec3 inside(0, (capY + centre.y) * 0.5f, 0);
            for (int i = 0; i < sides; ++i) {
                const float a0 = glm::two_pi<float>() * i / sides,
                            a1 = glm::two_pi<float>() * (i + 1) / sides;
                const Vec3 p0(std::cos(a0) * 0.7f, capY, std::sin(a0) * 0.7f);
                const Vec3 p1(std::cos(a1) * 0.7f, capY, std::sin(a1) * 0.7f);
                face(centre, p0, p1, inside);
                face(capCentre, p0, p1, inside);
            }
        }
        return m;
    }();
    return mesh;
}
} // namespace

bool BuildMapTemplate(int index, const StartGrid& grid, MapSummary& summary, std::string& path) {
    const auto t0 = std::chrono::steady_clock::now();
    TrackData data;
    std::string error;
    if (!LoadTrackData(TrackDataPath(index), data, error)) {
        Log::Error("Map {}: {}", index, error);
        return false;
    }
    const TrackLayout layout = BuildTrackLayout(data, grid);
    TrackMeshes meshes = BuildTrackMeshes(layout, data);

    path = fmt::format("maps/map{:02}", index);
    SceneObject* root = Templates::Create(path);
    root->name = fmt::format("Map{:02}", index);

    const TrackPalette& pal = data.palette;
    auto* env = root->Add<Environment>();
    env->skyTop = pal.skyTop;
    env->skyHorizon = pal.skyHorizon;
    env->skyGround = pal.ground * 0.8f;
    env->fogColor = pal.fogColor;
    // The data gives an exponential density; the renderer fades linearly between two distances that
    // match it closely over the range a driver sees.
    const float density = std::max(pal.fogDensity, 1e-4f);
    env->fogStart = std::min(0.2f / density, 300.0f);
    env->fogEnd = std::min(2.8f / density, 2500.0f);
    env->ambientSky = glm::mix(pal.skyTop, Vec3(1), 0.35f) * 0.55f;
    env->ambientGround = pal.ground * 0.45f;
    SceneObject* sun = Child(root, "Sun");
    sun->transform().SetRotation(LookRotation(glm::normalize(pal.sunDirection), kUp));
    sun->Add<DirectionalLight>()->color = pal.sunColor;

    const size_t triangles = meshes.TriangleCount();
    SceneObject* road = MeshPart(root, "Road", std::move(meshes.road), Layers::Ground);
    AddMeshCollider(road, std::move(meshes.roadCollision));
    SceneObject* kerbs = MeshPart(root, "Kerbs", std::move(meshes.kerbs), Layers::Ground);
    AddMeshCollider(kerbs, std::move(meshes.kerbCollision));
    SceneObject* offRoad = MeshPart(root, "OffRoad", std::move(meshes.offRoad), Layers::Ground, false);
    offRoad->tag = "OffRoad";
    AddMeshCollider(offRoad, std::move(meshes.offRoadCollision), 0.7f);
    MeshPart(root, "Terrain", std::move(meshes.terrain), Layers::Ground, false);

    SceneObject* barriers = MeshPart(root, "Barriers", std::move(meshes.barriers), Layers::Default);
    int n = 0;
    for (const BarrierSegment& s : meshes.barrierSegments) {
        const Vec3 along = s.end - s.start;
        const float len = glm::length(along);
        if (len < 1e-3f)
            continue;
        Vec3 flat = along;
        flat.y = 0;
        const Quat rot = LookRotation(glm::length(flat) > 1e-4f ? flat : along, kUp);
        SceneObject* b = SolidBox(barriers, fmt::format("Barrier{}", n++),
                                  (s.start + s.end) * 0.5f + kUp * (s.height * 0.5f), rot,
                                  Vec3(s.thickness, s.height + 0.8f, len + 0.3f));
        b->Get<BoxCollider>()->material.friction = 0.1f; // cars slide along walls instead of sticking
    }
    SceneObject* structures = MeshPart(root, "Structures", std::move(meshes.structures), Layers::Default);
    n = 0;
    for (const OrientedBox& o : meshes.obstacles)
        SolidBox(structures, fmt::format("Obstacle{}", n++), o.center, o.rotation, o.size);

    SceneObject* boosts = MeshPart(root, "SpeedBoosts", std::move(meshes.boostPads), Layers::Default, false);
    n = 0;
    for (const TrackPad& p : layout.boostPads)
        SensorBox(boosts, fmt::format("SpeedBoost{}", n++), p.trigger, "SpeedBoost");
    SceneObject* ramps = MeshPart(root, "JumpRamps", std::move(meshes.jumpRamps), Layers::Ground);
    AddMeshCollider(ramps, std::move(meshes.rampCollision));
    n = 0;
    for (const TrackPad& p : layout.jumpRamps)
        SensorBox(ramps, fmt::format("JumpBoost{}", n++), p.trigger, "JumpBoost");
    SceneObject* loops = Child(root, "LoopZones");
    n = 0;
    for (const LoopZone& z : layout.loopZones)
        for (const OrientedBox& b : z.triggers)
            SensorBox(loops, fmt::format("LoopZone{}", n++), b, "LoopZone");

    MeshPart(root, "Trees", std::move(meshes.trees), Layers::Default);
    MeshPart(root, "Rocks", std::move(meshes.rocks), Layers::Default);
    MeshPart(root, "Buildings", std::move(meshes.buildings), Layers::Default);

    SceneObject* cps = Child(root, "Checkpoints");
    for (size_t i = 0; i < layout.Checkpoints.size(); ++i)
        SensorBox(cps, fmt::format("Checkpoint{}", i), layout.Checkpoints[i], "Checkpoint");
    SceneObject* wps = Child(root, "AIWaypoints");
    for (size_t i = 0; i < layout.AIWaypoints.size(); ++i)
        Child(wps, fmt::format("Waypoint{}", i))->transform().SetLocalPosition(layout.AIWaypoints[i]);
    SceneObject* pickups = Child(root, "TimeObject");
    const MeshPtr token = TimePickupMesh();
    for (size_t i = 0; i < layout.timePickups.size(); ++i) {
        SceneObject* p = Child(pickups, fmt::format("TimePickup{}", i));
        p->transform().SetLocalPosition(layout.timePickups[i].position);
        p->Add<MeshRenderer>(token)->castShadows = false;
        auto* trigger = p->Add<BoxCollider>();
        // Across the whole road: a survival race is a race against the clock, not a hunt for pickups.
        const size_t at = layout.NearestSample(layout.timePickups[i].position);
        const TrackSample& sample = layout.samples[at];
        p->transform().SetLocalRotation(LookRotation(sample.tangent, sample.up));
        trigger->size = Vec3(sample.width + 2 * kKerbWidth, 4, 3);
        trigger->isSensor = true;
        p->Add<TimeObject>()->addTime = kPickupSeconds;
    }

    summary.index = index;
    summary.name = data.name;
    summary.group = kGroups[std::clamp(data.group, 0, 2)];
    summary.length = layout.length;
    summary.minWidth = 1e9f;
    summary.maxWidth = 0;
    float lo = 1e9f, hi = -1e9f;
    for (const TrackSample& s : layout.samples) {
        summary.minWidth = std::min(summary.minWidth, s.width);
        summary.maxWidth = std::max(summary.maxWidth, s.width);
        lo = std::min(lo, s.position.y);
        hi = std::max(hi, s.position.y);
    }
    summary.climb = layout.samples.empty() ? 0 : hi - lo;
    summary.checkpoints = static_cast<int>(layout.Checkpoints.size());
    summary.waypoints = static_cast<int>(layout.AIWaypoints.size());
    summary.boosts = static_cast<int>(layout.boostPads.size());
    summary.jumps = static_cast<int>(layout.jumpRamps.size());
    summary.loops = static_cast<int>(layout.loopZones.size());
    summary.pickups = static_cast<int>(layout.timePickups.size());
    summary.triangles = triangles;
    summary.timeTrial = data.listTimeTrial;
    summary.firstTimeSurvival = data.listFirstTimeSurvival;
    summary.extraPositionXStart = data.listExtraPositionXStart;
    summary.buildMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return true;
}

// The floating name plate and rank badges over a car: a world canvas child named "Canvas".

} // namespace qv::game
