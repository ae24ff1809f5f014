// How long a race waits for its map: parse the map file, lay out the circuit and build every mesh and
// collider, one map per run on one thread. Counters give the size of what was built.

#include "game/content/car/CarBody.h"
#include "game/content/car/CarData.h"
#include "game/content/track/DataFileReader.h"
#include "game/content/track/TrackLayout.h"
#include "game/content/track/TrackMeshes.h"

#include <benchmark/benchmark.h>

namespace qv::game {
namespace {

// Times the conversion of content data into geometry, for tracks and for cars. Files are read
// ahead of the timed loops, so disk speed stays out of the figures, while the track text is parsed
// afresh in each iteration. Track data flows from parser to layout to meshes, and the sizes of the
// last result become the counters. A load or parse failure marks the run as skipped with its
// message and returns.
void BuildMap(benchmark::State& state) {
    const int map = static_cast<int>(state.range(0));
    std::string text, gridText, error;
    if (!ReadDataFile(TrackDataPath(map), text, error) || !ReadDataFile(StartGridPath(), gridText, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    StartGrid grid;
    if (!ParseStartGrid(gridText, "grid.json", grid, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t triangles = 0, colliders = 0;
    float length = 0;
    // What the loop body declares is also destroyed there, so the time includes freeing the layout
    // and the meshes.
    for (auto _ : state) {
        TrackData data;
        if (!ParseTrackData(text, "map", data, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const TrackLayout layout = BuildTrackLayout(data, grid);
        const TrackMeshes meshes = BuildTrackMeshes(layout, data);
        triangles = meshes.TriangleCount();
        colliders = meshes.roadCollision.triangleCount() + meshes.kerbCollision.triangleCount() +
                    meshes.offRoadCollision.triangleCount() + meshes.rampCollision.triangleCount();
        length = layout.length;
        benchmark::DoNotOptimize(meshes.road.positions.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["colliderTris"] = static_cast<double>(colliders);
    state.counters["length_m"] = length;
}
// DenseRange includes both ends, so maps 0 to kMapCount - 1 each get a run of their own.
BENCHMARK(BuildMap)->DenseRange(0, kMapCount - 1)->Unit(benchmark::kMillisecond);

void BuildAllCars(benchmark::State& state) {
    std::vector<CarData> cars;
    std::string error;
    if (!LoadCarList(CarListPath(), cars, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t triangles = 0;
    for (auto _ : state) {
        // Restarting from zero keeps the counter at one pass over the list: cars totalling 5,000
        // triangles report 5,000 however many iterations run.
        triangles = 0;
        for (const CarData& c : cars) {
            const CarBody body = BuildCarBody(c.body);
            for (const Mesh& m : body.listSkin)
                triangles += m.triangleCount();
            for (const CarWheel& w : body.wheels)
                triangles += w.mesh.triangleCount();
        }
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BuildAllCars)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qv::game

BENCHMARK_MAIN();
