#pragma once
// The offline race scene "RaceOffline": catalogue, game manager, race controller, race cameras and
// the race HUD.

namespace qv::game {

struct RaceSceneOptions {
    bool flyCamera = false;   ///< replace the race cameras with a slow fly-over of the map
    float flyStartDistance = 0; ///< metres along the racing line where the fly-over begins
};

/// Options the next race scene is built with (set from the command line).
RaceSceneOptions& RaceOptions();

void RegisterRaceOfflineScene();

} // namespace qv::game
