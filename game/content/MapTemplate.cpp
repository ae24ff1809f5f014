// A map template: road, kerbs, run-off and terrain with their colliders, barriers, boost pads, jump
// ramps, loop zones, scenery, sky and sun, and the children the race reads ("Checkpoints",
// "AIWaypoints", "TimeObject" with its pickups).

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Environment.h"
#include "engine/render/MeshGroup.h"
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
#include <iterator>
#include <memory>
#include <vector>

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
                const Vec3 p0(Cos(a0) * 0.7f, capY, Sin(a0) * 0.7f);
                const Vec3 p1(Cos(a1) * 0.7f, capY, Sin(a1) * 0.7f);
                face(centre, p0, p1, inside);
                face(capCentre, p0, p1, inside);
            }
        }
        return m;
    }();
    return mesh;
}

double MillisecondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The visual meshes of one map, made together the first time any of them is needed: the renderer's
// first draw of the map, or the content listing. A headless race never draws them and a race draws
// only its own map, so most runs never pay for them. Once uploaded they live on the GPU alone; the
// layout they come from is kept to make them again for a renderer without a copy (MeshGroup).
class MapVisuals {
public:
    MapVisuals(TrackLayout layout, TrackData data) {
        _group = MeshGroup::Create([layout = std::move(layout), data = std::move(data), stats = _stats] {
            const auto t0 = std::chrono::steady_clock::now();
            TrackMeshes meshes = BuildTrackMeshes(layout, data);
            if (!stats->made) { // the first build is the one the listing reports
                stats->made = true;
                stats->triangles = meshes.TriangleCount();
                stats->milliseconds = MillisecondsSince(t0);
            }
            std::vector<Mesh> parts;
            for (Mesh TrackMeshes::*member : kParts)
                parts.push_back(std::move(meshes.*member));
            return parts;
        });
    }

    /// The deferred mesh that receives `member` of the build.
    MeshPtr Part(Mesh TrackMeshes::*member) {
        const auto* it = std::find(std::begin(kParts), std::end(kParts), member);
        QV_CHECK_ERR_OR(it != std::end(kParts), std::make_shared<Mesh>(),
                        "Map: a visual part without a slot");
        return _group->Part(static_cast<size_t>(it - std::begin(kParts)));
    }
    /// Builds every part once; later calls do nothing.
    void Build() { _group->Make(); }
    size_t triangles() const { return _stats->triangles; }
    double milliseconds() const { return _stats->milliseconds; }

private:
    static constexpr Mesh TrackMeshes::*kParts[] = {
        &TrackMeshes::road,     &TrackMeshes::kerbs,      &TrackMeshes::offRoad,   &TrackMeshes::terrain,
        &TrackMeshes::barriers, &TrackMeshes::structures, &TrackMeshes::boostPads, &TrackMeshes::jumpRamps,
        &TrackMeshes::trees,    &TrackMeshes::rocks,      &TrackMeshes::buildings};
    struct Stats {
        bool made = false;
        size_t triangles = 0;
        double milliseconds = 0;
    };
    std::shared_ptr<Stats> _stats = std::make_shared<Stats>();
    std::shared_ptr<MeshGroup> _group;
};

// A visual part of the map whose mesh `visuals` makes when it is first needed.
SceneObject* DeferredMeshPart(SceneObject* parent, const std::string& name, MapVisuals& visuals,
                              Mesh TrackMeshes::*part, int layer, bool shadows = true) {
    SceneObject* o = MeshPart(parent, name, Mesh(), layer, shadows);
    o->Get<MeshRenderer>()->mesh = visuals.Part(part);
    return o;
}
} // namespace

namespace {
// What a map's deferred template needs to build itself, and what the build found out.
struct MapBuild {
    int index = 0;
    TrackData data;
    StartGrid grid;
    MapSummary summary;
    std::shared_ptr<MapVisuals> visuals;
};

// The map's content under its template root: everything but the visual meshes, which stay deferred.
void FillMapTemplate(SceneObject* root, MapBuild& build) {
    const auto t0 = std::chrono::steady_clock::now();
    const TrackData& data = build.data;
    const TrackLayout layout = BuildTrackLayout(data, build.grid);
    TrackMeshes meshes = BuildTrackColliders(layout, data);
    build.visuals = std::make_shared<MapVisuals>(layout, data);
    MapSummary& summary = build.summary;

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

    MapVisuals& look = *build.visuals;
    SceneObject* road = DeferredMeshPart(root, "Road", look, &TrackMeshes::road, Layers::Ground);
    AddMeshCollider(road, std::move(meshes.roadCollision));
    SceneObject* kerbs = DeferredMeshPart(root, "Kerbs", look, &TrackMeshes::kerbs, Layers::Ground);
    AddMeshCollider(kerbs, std::move(meshes.kerbCollision));
    SceneObject* offRoad =
        DeferredMeshPart(root, "OffRoad", look, &TrackMeshes::offRoad, Layers::Ground, false);
    offRoad->tag = "OffRoad";
    AddMeshCollider(offRoad, std::move(meshes.offRoadCollision), 0.7f);
    DeferredMeshPart(root, "Terrain", look, &TrackMeshes::terrain, Layers::Ground, false);

    SceneObject* barriers = DeferredMeshPart(root, "Barriers", look, &TrackMeshes::barriers, Layers::Default);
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
    SceneObject* structures =
        DeferredMeshPart(root, "Structures", look, &TrackMeshes::structures, Layers::Default);
    n = 0;
    for (const OrientedBox& o : meshes.obstacles)
        SolidBox(structures, fmt::format("Obstacle{}", n++), o.center, o.rotation, o.size);

    SceneObject* boosts =
        DeferredMeshPart(root, "SpeedBoosts", look, &TrackMeshes::boostPads, Layers::Default, false);
    n = 0;
    for (const TrackPad& p : layout.boostPads)
        SensorBox(boosts, fmt::format("SpeedBoost{}", n++), p.trigger, "SpeedBoost");
    SceneObject* ramps = DeferredMeshPart(root, "JumpRamps", look, &TrackMeshes::jumpRamps, Layers::Ground);
    AddMeshCollider(ramps, std::move(meshes.rampCollision));
    n = 0;
    for (const TrackPad& p : layout.jumpRamps)
        SensorBox(ramps, fmt::format("JumpBoost{}", n++), p.trigger, "JumpBoost");
    SceneObject* loops = Child(root, "LoopZones");
    n = 0;
    for (const LoopZone& z : layout.loopZones)
        for (const OrientedBox& b : z.triggers)
            SensorBox(loops, fmt::format("LoopZone{}", n++), b, "LoopZone");

    DeferredMeshPart(root, "Trees", look, &TrackMeshes::trees, Layers::Default);
    DeferredMeshPart(root, "Rocks", look, &TrackMeshes::rocks, Layers::Default);
    DeferredMeshPart(root, "Buildings", look, &TrackMeshes::buildings, Layers::Default);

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
        // The token spins to be seen; the trigger on the pickup itself stays across the road.
        Child(p, "Token")->Add<MeshRenderer>(token)->castShadows = false;
        auto* trigger = p->Add<BoxCollider>();
        // Across the whole road: a survival race is a race against the clock, not a hunt for pickups.
        const size_t at = layout.NearestSample(layout.timePickups[i].position);
        const TrackSample& sample = layout.samples[at];
        p->transform().SetLocalRotation(LookRotation(sample.tangent, sample.up));
        trigger->size = Vec3(sample.width + 2 * kKerbWidth, 4, 3);
        trigger->isSensor = true;
        p->Add<TimeObject>()->addTime = kPickupSeconds;
    }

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
    summary.buildMilliseconds += MillisecondsSince(t0);
}
} // namespace

bool BuildMapTemplate(int index, const StartGrid& grid, MapSummary& summary, std::string& path,
                      std::function<void(MapSummary&)>* complete, std::string* why) {
    const auto t0 = std::chrono::steady_clock::now();
    auto build = std::make_shared<MapBuild>();
    build->index = index;
    build->grid = grid;
    std::string error;
    if (!LoadTrackData(TrackDataPath(index), build->data, error)) {
        Log::Error("Map {}: {}", index, error);
        if (why)
            *why = fmt::format("map {}: {}", index, error);
        return false;
    }
    const TrackData& data = build->data;
    summary.index = index;
    summary.name = data.name;
    summary.group = kGroups[std::clamp(data.group, 0, 2)];
    summary.timeTrial = data.listTimeTrial;
    summary.firstTimeSurvival = data.listFirstTimeSurvival;
    summary.extraPositionXStart = data.listExtraPositionXStart;
    summary.botPace = data.botPace;
    summary.buildMilliseconds = MillisecondsSince(t0);
    build->summary = summary;

    path = fmt::format("maps/map{:02}", index);
    SceneObject* root =
        Templates::CreateDeferred(path, [build](SceneObject& r) { FillMapTemplate(&r, *build); });
    root->name = fmt::format("Map{:02}", index);
    if (complete)
        *complete = [build, path](MapSummary& s) {
            Templates::Get(path); // makes the template if no race has used it yet
            if (!build->visuals)
                return;
            build->visuals->Build();
            s = build->summary;
            s.triangles = build->visuals->triangles();
            s.buildMilliseconds += build->visuals->milliseconds();
        };
    return true;
}

// The floating name plate and rank badges over a car: a world canvas child named "Canvas".

} // namespace qv::game
