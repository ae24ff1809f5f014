#pragma once
// The offline race scene "RaceOffline": catalogue, game manager, race controller, race cameras and
// the race HUD.

namespace qv {
class SceneObject;
}

namespace qv::game {

class GameManager;
class ListMapAndCar;
class RaceManager;
enum class StatusNetwork;

struct RaceSceneOptions {
    bool flyCamera = false;     ///< replace the race cameras with a slow fly-over of the map
    float flyStartDistance = 0; ///< metres along the racing line where the fly-over begins
    bool autopilot = false;     ///< the human's car is driven by the AI's logic through scripted input
    bool report = false;        ///< record laps, respawns and the result
    bool quitOnResults = true;  ///< with report: end the run once the results screen has paid out
    int laps = 0;               ///< online: laps to drive (0: the scene's); the master announces them
};

/// Options the next race scene is built with (set from the command line).
RaceSceneOptions& RaceOptions();

/// What a race scene is built of, for the builder of a scene that adds to it.
struct RaceSceneParts {
    GameManager* gameManager = nullptr; ///< nullptr when the content did not load
    RaceManager* raceManager = nullptr;
    ListMapAndCar* catalogue = nullptr;
    SceneObject* hud = nullptr;     ///< canvas of the race HUD
    SceneObject* overlay = nullptr; ///< canvas of the results, the pause panel and the fade cover
    /// Inside the overlay, over the fade cover and under the results and the pause panel: lines that
    /// must show on a black screen but never over a card (the online status line and search timer).
    SceneObject* statusLayer = nullptr;
};

/// The race scene both race scenes share: catalogue, game manager, race controller, cameras, HUD,
/// results screen, pause panel and fade cover, built with the current RaceOptions().
RaceSceneParts BuildRaceScene(StatusNetwork status);

void RegisterRaceOfflineScene();

} // namespace qv::game
