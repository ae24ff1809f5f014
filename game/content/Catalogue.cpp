/*
 * Loads the start grid, maps and cars once per process and serves their summaries and templates.
 * EnsureTemplates has to run first: it fills the one shared ContentState that the other functions
 * read. Maps() then finishes postponed map work, while FillCatalogue hands a race the templates
 * without forcing that work.
 */
#include "game/content/Catalogue.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "game/content/TemplateBuilders.h"
#include "game/content/car/CarData.h"
#include "game/content/car/CarEffects.h"
#include "game/content/track/TrackData.h"
#include "game/progress/ListMapAndCar.h"

#include <fmt/format.h>

namespace qv::game {

namespace {

// maps, mapPaths and completeMaps share one index, as do cars and carPaths, so entries must be
// added together and in the same order.
struct ContentState {
    bool attempted = false;
    bool ok = false;
    std::vector<MapSummary> maps;
    std::vector<CarSummary> cars;
    std::vector<std::string> mapPaths;
    std::vector<std::string> carPaths;
    std::vector<std::function<void(MapSummary&)>> completeMaps; // per map, until Maps() runs them
    StartGrid grid;
    std::string error; // why the content did not load
};

ContentState& State() {
    static ContentState s;
    return s;
}

} // namespace

bool Content::EnsureTemplates() {
    ContentState& s = State();
    if (s.attempted)
        return s.ok;
    // Set before loading starts, so a failed load is not repeated: later calls return false at
    // once and LoadError keeps the first reason.
    s.attempted = true;
    // A reference into the state, so whatever a loader writes here is what LoadError returns.
    std::string& error = s.error;
    // The grid comes before the maps because BuildMapTemplate takes it as input.
    QV_CHECK_ERR_OR(LoadStartGrid(StartGridPath(), s.grid, error), false, "{}", error);
    std::vector<CarData> cars;
    QV_CHECK_ERR_OR(LoadCarList(CarListPath(), cars, error), false, "{}", error);
    for (int i = 0; i < kMapCount; ++i) {
        MapSummary m;
        std::string path;
        std::function<void(MapSummary&)> complete;
        if (!BuildMapTemplate(i, s.grid, m, path, &complete, &error))
            return false;
        s.maps.push_back(m);
        s.mapPaths.push_back(path);
        s.completeMaps.push_back(std::move(complete));
    }
    CarEffectLooks looks;
    QV_CHECK_ERR_OR(LoadCarEffectLooks(CarEffectsPath(), looks, error), false, "{}", error);
    // Each deferred car template captures its CarData and the looks by value, so these locals may
    // end with this function.
    for (size_t i = 0; i < cars.size(); ++i) {
        CarSummary c;
        std::string path;
        BuildCarTemplate(static_cast<int>(i), cars[i], looks, c, path);
        s.cars.push_back(c);
        s.carPaths.push_back(path);
    }
    // Reached only when every step succeeded. After a failure the lists may hold the maps built so
    // far, so go by the result and not by their sizes.
    s.ok = true;
    return true;
}

const std::string& Content::LoadError() {
    return State().error;
}

const std::vector<MapSummary>& Content::Maps() {
    ContentState& s = State();
    // The summaries describe the built maps, down to their visual triangles: make what no race has.
    for (size_t i = 0; i < s.completeMaps.size(); ++i)
        if (s.completeMaps[i])
            s.completeMaps[i](s.maps[i]);
    // Each completion runs once: with the list empty, later calls skip the loop and return the
    // finished summaries.
    s.completeMaps.clear();
    return s.maps;
}
const std::vector<CarSummary>& Content::Cars() {
    return State().cars;
}
const std::vector<Vec3>& Content::StartPositions() {
    return State().grid.StartPositions;
}
int Content::StartAngleDegree() {
    return State().grid.StartAngleDegree;
}

// Clearing first lets the same catalogue be filled again without duplicates. The five map lists
// stay parallel: index i means the same map in each.
void Content::FillCatalogue(ListMapAndCar& catalogue) {
    ContentState& s = State();
    catalogue.listMap.clear();
    catalogue.listCar.clear();
    catalogue.listTimeTrial.clear();
    catalogue.listFirstTimeSurvival.clear();
    catalogue.listExtraPositionXStart.clear();
    catalogue.listBotPace.clear();
    for (size_t i = 0; i < s.maps.size(); ++i) {
        catalogue.listMap.emplace_back(Templates::Find(s.mapPaths[i])); // built when a race spawns it
        catalogue.listTimeTrial.push_back(s.maps[i].timeTrial);
        catalogue.listFirstTimeSurvival.push_back(s.maps[i].firstTimeSurvival);
        catalogue.listExtraPositionXStart.push_back(s.maps[i].extraPositionXStart);
        catalogue.listBotPace.push_back(s.maps[i].botPace);
    }
    for (const std::string& p : s.carPaths)
        catalogue.listCar.emplace_back(Templates::Find(p)); // made when something looks inside it
}

} // namespace qv::game
