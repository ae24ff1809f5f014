// Ray casts against the road of a real map (0 beginner, 5 normal, 11 expert), built as a race builds
// it, with the cars parked on the grid. Three kinds, as a race casts them:
//   Spring: 1.5 m down a car's up axis (tilted up to 10 degrees) from 0.3-1.2 m over the road, at
//           the Ground layer: what each hover or solid car's four springs cast every physics step.
//   Fall:   50 m straight down from up to 20 m over the road: the fall watch and the ground probe.
//   Long:   300 m in any direction from over the map, at every layer: cameras, tools, tests.
// Counters: per_ray (seconds) and hit_share. Under callgrind, PhysicsWorld::CastRay's inclusive cost over
// its call count gives instructions per ray.

#include "engine/core/FrameLoop.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/progress/PrefKeys.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace qv::game {
namespace {

struct Ray {
    Vec3 origin, dir;
    float length;
    LayerBits layers;
};

enum class Kind { Spring, Fall, Long };

// Loads map `map` once per kind and returns the rays to cast, drawn from points on its road.
std::vector<Ray> LoadMapAndMakeRays(int map, Kind kind) {
    Log::SetLevel(LogLevel::Warning);
    Content::EnsureTemplates();
    RegisterGameScenes();
    PrefStore::Main().SetInt(PrefKeys::BigModeGame, 1);
    PrefStore::Main().SetInt(PrefKeys::Map, map);
    PrefStore::Main().SetInt(PrefKeys::QuickRaceMode, 0);
    RaceOptions().autopilot = true;
    RaceOptions().quitOnResults = false;
    Scene::Clear();
    Physics::Reset();
    Time::Reset();
    FrameLoop::ResetAccumulator();
    Scenes::LoadNow("RaceOffline");
    // The colliders join the world on the first frame; a few more settle the cars on the grid.
    for (int i = 0; i < 10; ++i)
        FrameLoop::Step(1.0f / 60);

    std::vector<Vec3> road;
    for (MeshCollider* m : Scene::FindAll<MeshCollider>())
        if (m->object().name == "Road")
            for (const Vec3& v : m->vertices)
                road.push_back(m->object().transform().TransformPoint(v));
    std::vector<Ray> rays;
    if (road.empty())
        return rays;
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> pick(0, road.size() - 1);
    std::uniform_real_distribution<float> unit(-1, 1), share(0, 1);
    const LayerBits ground = Layers::Bits({"Ground"});
    for (int i = 0; i < 4096; ++i) {
        // Up to 2 m from one of the road's vertices: on the road, its kerbs or the run-off.
        const Vec3 p = road[pick(rng)] + Vec3(unit(rng), 0, unit(rng)) * 2.0f;
        switch (kind) {
            case Kind::Spring: {
                const Vec3 up = glm::normalize(Vec3(unit(rng) * 0.18f, 1, unit(rng) * 0.18f));
                rays.push_back({p + up * (0.3f + 0.9f * share(rng)), -up, 1.5f, ground});
                break;
            }
            case Kind::Fall:
                rays.push_back({p + Vec3(0, 20 * share(rng), 0), {0, -1, 0}, 50, ground});
                break;
            case Kind::Long: {
                Vec3 d(unit(rng), unit(rng) - 0.3f, unit(rng));
                if (glm::length(d) < 0.1f)
                    d = {1, -1, 0};
                rays.push_back({p + Vec3(0, 3 + 30 * share(rng), 0), glm::normalize(d), 300, Layers::kAll});
                break;
            }
        }
    }
    return rays;
}

void BM_Rays(benchmark::State& state, Kind kind) {
    const std::vector<Ray> rays = LoadMapAndMakeRays(int(state.range(0)), kind);
    if (rays.empty()) {
        state.SkipWithError("the map has no road");
        return;
    }
    int64_t hits = 0, cast = 0;
    for (auto _ : state)
        for (const Ray& r : rays) {
            const auto hit = Physics::CastRay(r.origin, r.dir, r.length, r.layers);
            hits += hit.has_value();
            ++cast;
            benchmark::DoNotOptimize(hit);
        }
    state.counters["per_ray"] =
        benchmark::Counter(double(cast), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["hit_share"] = double(hits) / double(std::max<int64_t>(cast, 1));
    Scene::Clear();
    Physics::Reset();
}

BENCHMARK_CAPTURE(BM_Rays, Spring, Kind::Spring)->Arg(0)->Arg(5)->Arg(11)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Rays, Fall, Kind::Fall)->Arg(0)->Arg(5)->Arg(11)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Rays, Long, Kind::Long)->Arg(0)->Arg(5)->Arg(11)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qv::game

BENCHMARK_MAIN();
