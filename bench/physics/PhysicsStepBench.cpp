// Cost of one fixed physics step of 0.02 s.
//
// BM_RaceStep is what a race does: a quick race on a real map (argument: map 0 beginner, 5 normal,
// 11 expert) with its four cars on their springs, the player's driven by the autopilot, past the
// countdown and up to speed, for a minute of race. Each iteration is one frame of exactly one fixed step, so
// its time is the race's whole step (the cars' spring rays, drive models and AI, Bullet, sensors); physics_us
// is the world's step alone, bracketed by two frame systems.
//
// BM_PhysicsStep is a synthetic ring: a track mesh of 20,000 triangles (road on "Ground", barrier
// walls beside it), 40 sensor volumes across the road and four box bodies sliding round with a
// downward ground probe each step; the third argument adds that many loose dynamic bodies lying at
// the inner edge. Race cars no longer slide on the road, but their boxes still meet barriers and each
// other through the same box-against-mesh contacts, and it is the one place the world's tuning
// switches are compared. The second argument picks a dense road surface or a coarse one (see
// BuildTrack); the first picks the tuning:
//   0  every static bound recomputed every step, ground probes through the broadphase
//   1  the defaults: resting statics asleep, ground probes cast straight at the road mesh
//   2  the defaults with continuous collision on the cars
//   3  the first with continuous collision on the cars

#include "engine/core/FrameLoop.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/prefs/PrefStore.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/progress/PrefKeys.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

// Brackets the world's step: one system joins the frame loop before the world, one after it.
struct StepClock : FrameSystem {
    Clock::time_point* start = nullptr;
    double* seconds = nullptr; // null for the opening bracket
    void PhysicsStep(float) override {
        if (seconds)
            *seconds += std::chrono::duration<double>(Clock::now() - *start).count();
        else
            *start = Clock::now();
    }
};

void BM_RaceStep(benchmark::State& state) {
    using namespace game;
    Content::EnsureTemplates();
    RegisterGameScenes();
    PrefStore::Main().Reset();
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    PrefStore::Main().SetInt(PrefKeys::Map, int(state.range(0)));
    PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
    RaceOptions().autopilot = true;
    Scene::Clear();
    Physics::Reset();
    Time::Reset();
    FrameLoop::ResetAccumulator();
    Clock::time_point start;
    double seconds = 0;
    StepClock open, close;
    open.start = close.start = &start;
    close.seconds = &seconds;
    FrameLoop::AddSystem(&open);
    Scenes::LoadNow("RaceOffline");
    FrameLoop::Step(1.0f / 60); // the world joins the loop when the scene's colliders first start
    FrameLoop::AddSystem(&close);
    // Past the countdown, with every car rolling.
    for (int i = 0; i < 60 * 8; ++i)
        FrameLoop::Step(1.0f / 60);
    seconds = 0;
    for (auto _ : state)
        FrameLoop::Step(Time::physicsStep); // exactly one fixed step per frame
    state.counters["physics_us"] = seconds / double(state.iterations()) * 1e6;
    state.counters["bodies"] = Physics::bodyCount();
    state.SetLabel("map " + std::to_string(state.range(0)));
    FrameLoop::RemoveSystem(&close);
    FrameLoop::RemoveSystem(&open);
    Scene::Clear();
    Physics::Reset();
    RaceOptions().autopilot = false;
}
// A minute of racing: well inside the three laps, so every step is one of cars on the move.
BENCHMARK(BM_RaceStep)->Arg(0)->Arg(5)->Arg(11)->Iterations(3000)->Unit(benchmark::kMicrosecond);

constexpr float kRadius = 150; // centre line of the road
constexpr float kWidth = 12;
constexpr int kSegments = 1000; // around the ring (barriers and dense road)
constexpr int kAcross = 8;      // quads across the dense road
constexpr float kPi = 3.14159265f;

// Drives a car round the ring as the drive model does: turns its heading along the road each
// step, leaning back towards its own lane when it drifts, tops its speed up to 20 units/s, and
// probes the ground below it.
class RingDriver : public Component {
    QV_COMPONENT(RingDriver)
public:
    float lane = 0; // distance from the centre line, outwards
    int rays = 1;
    int hits = 0;
    void OnPhysicsStep() override {
        auto* body = Get<PhysicsBody>();
        const Vec3 p = transform().position();
        const Vec3 radial = glm::normalize(Vec3(p.x, 0, p.z));
        const Vec3 tangent = glm::cross(radial, kUp);
        const float drift = glm::length(Vec3(p.x, 0, p.z)) - (kRadius + lane);
        transform().SetRotation(LookRotation(glm::normalize(tangent - radial * (0.2f * drift))));
        const Vec3 v = body->velocity();
        if (glm::length(v) < 20)
            body->SetVelocity(v + tangent * (40 * Time::physicsStep));
        for (int i = 0; i < rays; ++i)
            if (Physics::CastRay(p + Vec3(0, 0.5f, 0), -kUp, 50, Layers::Bit(Layers::Ground)))
                ++hits;
    }
};

Vec3 Ring(float angle, float radius, float y = 0) {
    return {std::cos(angle) * radius, y, std::sin(angle) * radius};
}

// Adds a triangle wound so that its normal leans towards `facing`.
void AddTriangle(MeshCollider& m, uint32_t a, uint32_t b, uint32_t c, Vec3 facing) {
    const Vec3 n = glm::cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
    if (glm::dot(n, facing) < 0)
        std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// A flat ring of `segments` x `across` quads between two radii.
void AddRing(MeshCollider& mesh, float inner, float outer, int segments, int across) {
    const uint32_t base = uint32_t(mesh.vertices.size());
    for (int s = 0; s < segments; ++s)
        for (int j = 0; j <= across; ++j)
            mesh.vertices.push_back(Ring(2 * kPi * float(s) / float(segments),
                                         inner + (outer - inner) * float(j) / float(across)));
    const uint32_t row = uint32_t(across) + 1;
    for (int s = 0; s < segments; ++s) {
        const uint32_t a0 = base + uint32_t(s) * row, b0 = base + uint32_t((s + 1) % segments) * row;
        for (uint32_t j = 0; j < uint32_t(across); ++j) {
            AddTriangle(mesh, a0 + j, a0 + j + 1, b0 + j, kUp);
            AddTriangle(mesh, a0 + j + 1, b0 + j + 1, b0 + j, kUp);
        }
    }
}

// Track 0: the road itself is the dense part (16,000 triangles of about 0.7 square units).
// Track 1: about as many triangles (21,000), but the road's collision surface is coarse (1,000
// triangles of about 11 square units) and the density sits in terrain beyond the barriers.
void BuildTrack(int track) {
    SceneObject* road = Scene::Create("Road");
    road->layer = Layers::Ground;
    auto* mesh = road->Add<MeshCollider>();
    if (track == 0) {
        AddRing(*mesh, kRadius - kWidth / 2, kRadius + kWidth / 2, kSegments, kAcross);
    } else {
        AddRing(*mesh, kRadius - kWidth / 2, kRadius + kWidth / 2, kSegments / 4, 2);
        SceneObject* terrain = Scene::Create("Terrain");
        terrain->layer = Layers::Ground;
        AddRing(*terrain->Add<MeshCollider>(), kRadius + kWidth / 2 + 1, kRadius + kWidth / 2 + 41, kSegments,
                kAcross);
    }

    SceneObject* barriers = Scene::Create("Barriers");
    auto* walls = barriers->Add<MeshCollider>();
    for (int side = 0; side < 2; ++side) {
        const float r = side == 0 ? kRadius - kWidth / 2 : kRadius + kWidth / 2;
        const uint32_t base = uint32_t(walls->vertices.size());
        for (int s = 0; s < kSegments; ++s) {
            const float a = 2 * kPi * float(s) / kSegments;
            walls->vertices.push_back(Ring(a, r, 0));
            walls->vertices.push_back(Ring(a, r, 1.5f));
        }
        for (int s = 0; s < kSegments; ++s) {
            const uint32_t a = base + uint32_t(s) * 2, b = base + uint32_t((s + 1) % kSegments) * 2;
            const float angle = 2 * kPi * (float(s) + 0.5f) / kSegments;
            const Vec3 facing = Ring(angle, side == 0 ? 1.0f : -1.0f); // towards the road
            AddTriangle(*walls, a, a + 1, b, facing);
            AddTriangle(*walls, a + 1, b + 1, b, facing);
        }
    }

    for (int i = 0; i < 40; ++i) {
        const float a = 2 * kPi * float(i) / 40;
        SceneObject* zone = Scene::Create("Checkpoint");
        zone->transform().SetPositionAndRotation(Ring(a, kRadius, 2),
                                                 LookRotation(glm::cross(Ring(a, 1), kUp)));
        auto* box = zone->Add<BoxCollider>();
        box->size = {kWidth + 2, 4, 1};
        box->isSensor = true;
    }
}

std::vector<RingDriver*> BuildScene(int config, int track, int loose) {
    Scene::Clear();
    Physics::Reset();
    Time::Reset();
    FrameLoop::ResetAccumulator();
    PhysicsTuning tuning;
    tuning.updateStaticBounds = config == 0 || config == 3;
    tuning.directRays = !tuning.updateStaticBounds;
    Physics::SetTuning(tuning);
    Physics::SetGravity({0, -30, 0});
    BuildTrack(track);
    for (int i = 0; i < loose; ++i) {
        const float a = 2 * kPi * float(i) / float(loose);
        SceneObject* o = Scene::Create("Loose");
        o->transform().SetPosition(Ring(a, kRadius - kWidth / 2 + 1.5f, 1));
        if (i % 2)
            o->Add<BoxCollider>()->size = {0.8f, 0.8f, 0.8f};
        else
            o->Add<SphereCollider>()->radius = 0.4f;
        o->Add<PhysicsBody>()->mass = 10;
    }
    std::vector<RingDriver*> drivers;
    for (int i = 0; i < 4; ++i) {
        const float a = 2 * kPi * float(i) / 4;
        SceneObject* car = Scene::Create("Car");
        car->layer = Layers::Actors;
        car->transform().SetPosition(Ring(a, kRadius + 3, 0.5f));
        auto* box = car->Add<BoxCollider>();
        box->size = {2, 1, 4};
        box->material = PhysicsMaterial::CarGrip();
        auto* body = car->Add<PhysicsBody>();
        body->mass = 1000;
        body->neverSleep = true;
        body->centerOfMass = {0, -1, 0};
        body->continuousCollision = config >= 2;
        auto* driver = car->Add<RingDriver>();
        driver->lane = 3;
        drivers.push_back(driver);
    }
    // Let the loose bodies land and fall asleep, and the cars get up to speed.
    for (int i = 0; i < 300; ++i)
        FrameLoop::Step(Time::physicsStep);
    return drivers;
}

// The timed steps, on their own so that an instruction count can be taken of them alone
// (valgrind --tool=callgrind --toggle-collect='*TimedSteps*').
[[gnu::noinline]] void TimedSteps(benchmark::State& state) {
    for (auto _ : state)
        FrameLoop::Step(Time::physicsStep); // exactly one fixed step per frame
}

void BM_PhysicsStep(benchmark::State& state) {
    const auto drivers = BuildScene(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    for (RingDriver* d : drivers)
        d->hits = 0;
    TimedSteps(state);
    int hits = 0;
    for (RingDriver* d : drivers)
        hits += d->hits;
    state.counters["probeHitRate"] = double(hits) / double(4 * state.iterations());
    state.counters["bodies"] = Physics::bodyCount();
    int asleep = 0;
    for (PhysicsBody* b : Scene::FindAll<PhysicsBody>())
        asleep += b->isSleeping() ? 1 : 0;
    state.counters["asleep"] = asleep;
    static const char* names[] = {"all bounds, broadphase rays", "defaults (static asleep, direct rays)",
                                  "defaults + car CCD", "all bounds, broadphase rays + car CCD"};
    state.SetLabel(std::string(names[state.range(0)]) + (state.range(1) ? ", coarse road" : ", dense road") +
                   (state.range(2) ? ", 100 loose bodies" : ""));
    Scene::Clear();
    Physics::Reset();
}
BENCHMARK(BM_PhysicsStep)->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 100}})->Unit(benchmark::kMicrosecond);

void BM_GroundProbe(benchmark::State& state) {
    BuildScene(state.range(0) ? 1 : 0, 0, 0);
    const Vec3 origin = Ring(0.3f, kRadius, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Physics::CastRay(origin, -kUp, 50, Layers::Bit(Layers::Ground)));
    state.SetLabel(state.range(0) ? "straight at the road mesh" : "through the broadphase");
    Scene::Clear();
    Physics::Reset();
}
BENCHMARK(BM_GroundProbe)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

} // namespace
} // namespace qv

BENCHMARK_MAIN();
