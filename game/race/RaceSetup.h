#pragma once
// The set-up of a race before its start: the map (which one, from the saved choice or the room's
// announcement, copied into the scene with its checkpoints and waypoints), the start grid (shifted per
// map) and the opponents (three catalogue cars after the map's index, with random sub-skins), then the
// cars spawned on the grid.

#include <cstddef>
#include <string_view>

namespace qv::game {

class RaceManager;

class RaceSetup {
public:
    /// Offline: reads the career level or quick race the menu handed over, shifts the grid, builds the
    /// map, picks the human's car and sets up the mode's rule.
    static void SetUpOffline(RaceManager& race);
    /// Copies map `index` of the catalogue into the scene and takes its checkpoints and waypoints.
    static void BuildMap(RaceManager& race, int index);
    /// Moves the start grid from map `fromMap`'s shift to map `toMap`'s (-1: no map yet).
    static void ShiftGrid(RaceManager& race, int fromMap, int toMap);
    /// The three opponents of the map: catalogue cars idMap+3 down to idMap+1, each with a random skin.
    static void ChooseBots(RaceManager& race);
    /// Fills the empty local roster from the race's test humans and bots.
    static void FillTestRoster(RaceManager& race);
    /// Spawns one car per roster entry on the grid and sets up the cameras.
    static void SpawnGrid(RaceManager& race);
    /// The bots' pace on the race's map (1 when the catalogue gives none).
    static float BotPace(const RaceManager& race);

    /// A saved index inside a list of `count`, else 0 (with a warning naming `what`).
    static int CheckedIndex(int value, size_t count, std::string_view what);
};

} // namespace qv::game
