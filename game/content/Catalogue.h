#pragma once
// The game's content as templates: every map ("maps/mapNN") and every car ("vehicles/" + object
// name) built once per process from data/, and the catalogue lists a race scene needs. A map's data
// file is read at once, but its template is made when first used (a race spawns it) and its visual
// meshes when first drawn; Maps() makes whatever is still missing.

#include "engine/core/Math.h"

#include <string>
#include <vector>

namespace qv::game {

class ListMapAndCar;

struct MapSummary {
    int index = 0;
    std::string name;
    std::string group; ///< "beginner", "normal", "expert"
    float length = 0;  ///< centre line, metres
    float minWidth = 0, maxWidth = 0;
    float climb = 0; ///< highest minus lowest point of the road, metres
    int checkpoints = 0, waypoints = 0, boosts = 0, jumps = 0, loops = 0, pickups = 0;
    size_t triangles = 0; ///< of the visual meshes
    float timeTrial = 0, firstTimeSurvival = 0, extraPositionXStart = 0;
    float botPace = 1;            ///< share of their top speed the bots drive at
    double buildMilliseconds = 0; ///< template and visual meshes together
};

struct CarSummary {
    int index = 0;
    std::string objectName;
    std::string displayName;
    std::string model; ///< drive model: "wheeled", "hover" or "solid"
    int price = 0;
    int subSkins = 0;
    float maxSpeed = 0, motorForce = 0, steeringAngle = 0, grip = 0, mass = 0;
};

namespace Content {
/// Reads every map and builds every car template once; later calls return at once. False when data/
/// is unusable (the reason is logged).
bool EnsureTemplates();
/// Why EnsureTemplates failed (the file and what is wrong in it); empty while it has not.
const std::string& LoadError();
/// Every map's summary; first makes the maps and visual meshes no race has made yet.
const std::vector<MapSummary>& Maps();
const std::vector<CarSummary>& Cars();
/// Fills a race scene's catalogue from the templates.
void FillCatalogue(ListMapAndCar& catalogue);
/// The start grid shared by every map (before its per-map shift) and the heading of every car on it.
const std::vector<Vec3>& StartPositions();
int StartAngleDegree();
} // namespace Content

} // namespace qv::game
