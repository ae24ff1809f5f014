#include "game/content/Catalogue.h"

#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/Environment.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRect.h"
#include "game/content/car/CarBody.h"
#include "game/content/car/CarData.h"
#include "game/content/track/TrackData.h"
#include "game/content/track/TrackLayout.h"
#include "game/content/track/TrackMeshes.h"
#include "game/foundations/ListMapAndCar.h"
#include "game/foundations/SubSkin.h"
#include "game/foundations/kit/VehicleInfo.h"
#include "game/race/Player.h"
#include "game/race/TimeObject.h"
#include "game/race/VehicleAI.h"
#include "game/vehicle/CarController.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qv::game {

namespace {


const char* const kGroups[] = {"beginner", "normal", "expert"};

struct ContentState {
    bool attempted = false;
    bool ok = false;
    std::vector<MapSummary> maps;
    std::vector<CarSummary> cars;
    std::vector<std::string> mapPaths;
    std::vector<std::string> carPaths;
    StartGrid grid;
};

ContentState& State() {
    static ContentState s;
    return s;
}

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
            const uint32_t i = m->AddVertex(a, n, gold), j = m->AddVertex(b, n, gold), k = m->AddVertex(c, n, gold);
            m->AddTriangle(i, j, k);
        };
        const int sides = 10;
        for (float capY : {2.6f, 0.6f}) {
            const Vec3 capCentre(0, capY, 0);
            const Vec3 inside(0, (capY + centre.y) * 0.5f, 0);
            for (int i = 0; i < sides; ++i) {
                const float a0 = glm::two_pi<float>() * i / sides, a1 = glm::two_pi<float>() * (i + 1) / sides;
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

SceneObject* Child(SceneObject* parent, const std::string& name, int layer = Layers::Default) {
    SceneObject* o = Scene::Create(name, &parent->transform());
    o->layer = layer;
    return o;
}

// A visual mesh as a child, optionally with the same triangles (or its own) for collisions.
SceneObject* MeshPart(SceneObject* parent, const std::string& name, Mesh&& mesh, int layer, bool shadows = true) {
    SceneObject* o = Child(parent, name, layer);
    auto* r = o->Add<MeshRenderer>(std::make_shared<Mesh>(std::move(mesh)));
    r->castShadows = shadows;
    return o;
}

void AddMeshCollider(SceneObject* o, CollisionMesh&& m, float friction = 0.9f) {
    if (m.indices.empty())
        return;
    auto* c = o->Add<MeshCollider>();
    c->vertices = std::move(m.positions);
    c->indices = std::move(m.indices);
    c->material.friction = friction;
}

// A trigger box placed and turned as `box`, tagged for the racers that drive through it.
SceneObject* SensorBox(SceneObject* parent, const std::string& name, const OrientedBox& box, const std::string& tag) {
    SceneObject* o = Child(parent, name);
    o->tag = tag;
    o->transform().SetLocalPosition(box.center);
    o->transform().SetLocalRotation(box.rotation);
    auto* c = o->Add<BoxCollider>();
    c->size = box.size;
    c->isSensor = true;
    return o;
}

SceneObject* SolidBox(SceneObject* parent, const std::string& name, Vec3 center, Quat rotation, Vec3 size) {
    SceneObject* o = Child(parent, name);
    o->transform().SetLocalPosition(center);
    o->transform().SetLocalRotation(rotation);
    o->Add<BoxCollider>()->size = size;
    return o;
}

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
        SceneObject* b = SolidBox(barriers, fmt::format("Barrier{}", n++), (s.start + s.end) * 0.5f + kUp * (s.height * 0.5f),
                                  rot, Vec3(s.thickness, s.height + 0.8f, len + 0.3f));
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
void BuildCarCanvas(SceneObject* car, float height) {
    SceneObject* canvas = Child(car, "Canvas", 5);
    auto* c = canvas->Add<Canvas>();
    c->mode = CanvasMode::World;
    c->worldOffset = Vec3(0, height + 1.2f, 0);
    c->referenceDistance = 12;
    c->maxScale = 1.2f;
    canvas->Add<UiRect>()->SetSize(360, 120);

    SceneObject* plate = Child(canvas, "Nameplayer", 5);
    auto* r = plate->Add<UiRect>();
    r->SetAnchor({0.5f, 1});
    r->SetSize(360, 52);
    auto* bg = plate->Add<Image>();
    bg->sprite = Sprites::RoundedRect(20);
    bg->color = Vec4(0.05f, 0.07f, 0.12f, 0.6f);
    SceneObject* text = Child(plate, "Text", 5);
    text->Add<UiRect>()->Stretch();
    auto* l = text->Add<Label>();
    l->fontSize = 30;
    l->bold = true;

    SceneObject* position = Child(canvas, "Position", 5);
    auto* pr = position->Add<UiRect>();
    pr->SetAnchor({0.5f, 0});
    pr->SetSize(64, 64);
    const Vec4 badge[] = {{1.0f, 0.8f, 0.15f, 1}, {0.8f, 0.82f, 0.86f, 1}, {0.8f, 0.5f, 0.25f, 1}};
    for (int i = 0; i < 3; ++i) {
        SceneObject* b = Child(position, fmt::format("Rank{}", i + 1), 5);
        b->Add<UiRect>()->Stretch();
        auto* img = b->Add<Image>();
        img->sprite = Sprites::Circle(96);
        img->color = badge[i];
        SceneObject* num = Child(b, "Text", 5);
        num->Add<UiRect>()->Stretch();
        auto* nl = num->Add<Label>();
        nl->text = std::to_string(i + 1);
        nl->fontSize = 38;
        nl->bold = true;
        nl->color = Vec4(0.1f, 0.1f, 0.12f, 1);
        b->SetActive(false);
    }
}

bool BuildCarTemplate(int index, const CarData& data, CarSummary& summary, std::string& path) {
    CarBody body = BuildCarBody(data.body);
    path = "vehicles/" + data.objectName;
    SceneObject* car = Templates::Create(path);
    car->layer = Layers::Actors;
    car->tag = "Player";

    auto* rb = car->Add<PhysicsBody>();
    rb->mass = data.drive.mass;
    rb->neverSleep = true;
    rb->angularDrag = 2;
    rb->centerOfMass = Vec3(0, 0.35f, 0);
    auto* box = car->Add<BoxCollider>();
    box->center = body.colliderCenter;
    box->size = body.colliderSize;
    box->material.friction = data.drive.grip;

    auto* controller = car->Add<CarController>();
    controller->MaximumVelocity = data.drive.MaximumVelocity;
    controller->Acceleration = data.drive.Acceleration;
    controller->BrakeForce = data.drive.BrakeForce;
    controller->OffroadFactor = data.drive.OffroadFactor;
    controller->SteeringSpeed = data.drive.SteeringSpeed;
    controller->BoostForce = data.drive.BoostForce;
    controller->RigidBodyDragInLoop = data.drive.RigidBodyDragInLoop;
    controller->grip = data.drive.grip;
    car->Add<VehicleAI>();
    car->Add<Player>();
    car->Add<VehicleInfo>()->LobbyName = data.displayName;
    auto* skin = car->Add<SubSkin>();
    for (Mesh& m : body.listSkin)
        skin->listSkin.push_back(std::make_shared<Mesh>(std::move(m)));

    SceneObject* bodyPart = Child(car, "Body", Layers::Actors);
    bodyPart->Add<MeshRenderer>(skin->listSkin.empty() ? std::make_shared<Mesh>() : skin->listSkin[0]);
    const char* wheelNames[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (size_t i = 0; i < body.wheels.size(); ++i) {
        SceneObject* w = Child(car, wheelNames[i], Layers::Actors);
        w->transform().SetLocalPosition(body.wheels[i].localPosition);
        w->Add<MeshRenderer>(std::make_shared<Mesh>(std::move(body.wheels[i].mesh)));
    }
    BuildCarCanvas(car, body.colliderCenter.y + body.colliderSize.y * 0.5f);

    summary.index = index;
    summary.objectName = data.objectName;
    summary.displayName = data.displayName;
    summary.price = data.price;
    summary.subSkins = static_cast<int>(skin->listSkin.size());
    summary.maxSpeed = data.drive.MaximumVelocity;
    summary.motorForce = data.drive.Acceleration;
    summary.steeringAngle = data.drive.SteeringSpeed;
    summary.grip = data.drive.grip;
    summary.mass = data.drive.mass;
    return true;
}

} // namespace

bool Content::EnsureTemplates() {
    ContentState& s = State();
    if (s.attempted)
        return s.ok;
    s.attempted = true;
    std::string error;
    if (!LoadStartGrid(StartGridPath(), s.grid, error)) {
        Log::Error("{}", error);
        return false;
    }
    std::vector<CarData> cars;
    if (!LoadCarList(CarListPath(), cars, error)) {
        Log::Error("{}", error);
        return false;
    }
    for (int i = 0; i < kMapCount; ++i) {
        MapSummary m;
        std::string path;
        if (!BuildMapTemplate(i, s.grid, m, path))
            return false;
        s.maps.push_back(m);
        s.mapPaths.push_back(path);
    }
    for (size_t i = 0; i < cars.size(); ++i) {
        CarSummary c;
        std::string path;
        BuildCarTemplate(static_cast<int>(i), cars[i], c, path);
        s.cars.push_back(c);
        s.carPaths.push_back(path);
    }
    s.ok = true;
    return true;
}

const std::vector<MapSummary>& Content::Maps() { return State().maps; }
const std::vector<CarSummary>& Content::Cars() { return State().cars; }
const std::vector<Vec3>& Content::StartPositions() { return State().grid.StartPositions; }
int Content::StartAngleDegree() { return State().grid.StartAngleDegree; }

void Content::FillCatalogue(ListMapAndCar& catalogue) {
    ContentState& s = State();
    catalogue.listMap.clear();
    catalogue.listCar.clear();
    catalogue.listTimeTrial.clear();
    catalogue.listFirstTimeSurvival.clear();
    catalogue.listExtraPositionXStart.clear();
    for (size_t i = 0; i < s.maps.size(); ++i) {
        catalogue.listMap.emplace_back(Templates::Get(s.mapPaths[i]));
        catalogue.listTimeTrial.push_back(s.maps[i].timeTrial);
        catalogue.listFirstTimeSurvival.push_back(s.maps[i].firstTimeSurvival);
        catalogue.listExtraPositionXStart.push_back(s.maps[i].extraPositionXStart);
    }
    for (const std::string& p : s.carPaths)
        catalogue.listCar.emplace_back(Templates::Get(p));
}

} // namespace qv::game
