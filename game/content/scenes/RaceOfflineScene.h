#pragma once
// The offline race scene "RaceOffline": catalogue, game manager, race controller, race cameras and
// the race HUD.

namespace qv::game {

struct RaceSceneOptions {
    bool flyCamera = false;     ///< replace the race cameras with a slow fly-over of the map
    float flyStartDistance = 0; ///< metres along the racing line where the fly-over begins
    bool autopilot = false;     ///< the human's car is driven by the AI's logic through scripted input
    bool report = false;        ///< record laps, respawns and the result
    bool quitOnResults = true;  ///< with report: end the run once the results screen has paid out
};

/// Options the next race scene is built with (set from the command line).
RaceSceneOptions& RaceOptions();

void RegisterRaceOfflineScene();

} // namespace qv::game
