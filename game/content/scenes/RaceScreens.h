#pragma once
// The screens of a race scene, laid out on the 1920x1080 reference canvas: the HUD (clock,
// scoreboard, countdown, end banner, camera, respawn and pause buttons), the on-screen driving
// controls for touch screens, the pause panel and the results card. Every button's object is named
// after the operation it runs ("PauseGame", "ExitGame", "RestartOrNextLevelGame1"), so scripts,
// tests and bug reports can name it.

namespace qv {
class SceneObject;
}

namespace qv::game {

class GameManager;
class InputRouter;
class RaceManager;

struct RaceScreenOptions {
    bool online = false; ///< offline the race's back buttons cannot act, so they stay hidden
};

/// The HUD canvas ("HUD"), bound to the race controller's fields.
SceneObject* BuildRaceHud(RaceManager& rm, GameManager& gm, const RaceScreenOptions& options);
/// Pedal, brake and steering buttons on `hud`, bound to the input router's touch path.
void BuildTouchControls(SceneObject* hud, InputRouter& router);
/// The results card on `canvas`; `hud` is hidden while the card shows.
void BuildResults(SceneObject* canvas, GameManager& gm, SceneObject* hud);
/// The pause panel on `canvas` (above the results: the back key pauses there too).
void BuildPause(SceneObject* canvas, GameManager& gm);

} // namespace qv::game
