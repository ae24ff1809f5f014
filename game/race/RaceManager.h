#pragma once
// The race controller of both race scenes. It keeps the race's scene values and its state, and hands
// the work to parts of one concept each: the set-up (RaceSetup: map, grid, opponents), the countdown
// (RaceCountdown), the rule of the mode (RaceRule), the live ranking (LiveRanking) and the end with its
// rewards (RaceEnd). What differs between an offline and an online race goes through one RaceLink:
// offline by default, the online half (game/online) when it hands itself over. Reached through
// `Instance`.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "game/kit/RaceContext.h"
#include "game/race/LiveRanking.h"
#include "game/race/OfflineRace.h"
#include "game/race/RaceCountdown.h"
#include "game/race/RaceRules.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {
class SceneObject;
class Transform;
class Label;
class Button;
} // namespace qv

namespace qv::game {

class BaseController;
class GameManager;
class ListMapAndCar;
class RaceCamera;

/// The race's screen: the labels and buttons the race scene builds and the race controller drives.
struct RaceHud {
    Weak<Label> timeText; ///< the mode clock; its parent panel shows only in timed modes
    Weak<Label> addTime;  ///< short notices
    Weak<SceneObject> backgroundCountdownText;
    Weak<Label> StartGameCountdown;
    Weak<SceneObject> EndGamePanel;
    Weak<Label> EndGameRanking;
    Weak<Button> BackButton;
    Weak<Button> BackToMenuButton;
    Weak<Button> CameraChangeButton;
    Weak<Button> RespawnButton;
    Weak<Label> ScoreText1, ScoreText2, ScoreText3; ///< the scoreboard: places, names, laps
};

class RaceManager : public RaceCourse {
    QV_COMPONENT(RaceManager)
public:
    static inline Weak<RaceManager> Instance;

    const std::vector<Weak<SceneObject>>& CourseCheckpoints() const override { return Checkpoints; }
    SceneObject* CourseWaypoints() const override { return AIWaypoints.get(); }
    int LapsToFinish() const override { return ClosedLoopTrack ? Laps : 1; }

    // Scene values.
    Weak<GameManager> gameManager;
    Weak<ListMapAndCar> listMapAndCar;
    RaceHud hud;
    std::vector<Vec3> StartPositions; ///< the grid, metres; shifted along x per map
    int StartAngleDegree = 0;         ///< heading of the grid, degrees about y
    bool BotsFirstInStartingLine = true;
    bool DynamicCameras = false;
    std::vector<Weak<RaceCamera>> CameraControllers;
    bool ClosedLoopTrack = true;
    bool FirstFinisherEndsRace = true;
    int Laps = 3;
    int StartGameCountDownTime = 3; ///< seconds of "READY"
    bool NoCollisions = false;

    // What the set-up chose and built.
    int idMap = 0;
    int modeGame = 0;
    int currentLevel = 0;
    Weak<SceneObject> map; ///< the built copy of the map template
    Weak<SceneObject> parentCheckpoints;
    std::vector<Weak<SceneObject>> Checkpoints;
    Weak<SceneObject> AIWaypoints;
    std::vector<Weak<SceneObject>> TestHumanPlayers;
    std::vector<Weak<SceneObject>> TestBotPlayers;
    std::map<int, Weak<BaseController>> Players; ///< spawned racers by roster position (offline)

    // The running race.
    float timeHandle = 0;        ///< the mode clock, seconds left
    bool onceTime = true;        ///< the mode clock restarts from the mode's value on the next step
    float timeActiveAddTime = 0; ///< seconds the notice has shown
    LiveRanking ranking;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    /// The running race, once per fixed step: the countdown, the race clock, the mode's rule, the
    /// ranking and the finish. Stepped with the cars, never per frame, so a seeded race runs through
    /// the same states at every frame rate.
    void OnPhysicsStep() override;
    void OnRemoved() override;
    /// Before the cars' drivers and drive models in every step: the rule and the ranking see the
    /// outcome of the last step, and a race that ended there hands out no more control.
    static constexpr int kExecutionOrder = -60;
    int ExecutionOrder() const override { return kExecutionOrder; }

    /// The offline or online half of the race; `link` nullptr goes back to offline. The online half
    /// hands itself over when it is added, before the scene starts.
    void SetLink(RaceLink* link) { _link = link; }
    RaceLink& link() { return _link ? *_link : _offline; }

    /// Activates available camera `index` and deactivates the others (all of them when out of range).
    void ChangeActiveCameraController(int index);
    /// The camera button: the next camera, wrapping after the last.
    void OnCameraChange();
    const std::vector<Weak<RaceCamera>>& availableCameras() const { return _cameraControllersAvailable; }
    int currentCamera() const { return _currentCamera; }
    /// Gives the cameras the racers to follow, keeps those that serve this many humans, and with one
    /// human sets up the respawn button.
    void SetUpCameras(const std::vector<SceneObject*>& humans, const std::vector<SceneObject*>& bots);

    /// Copies map `index` of the catalogue into the scene and takes its checkpoints and waypoints.
    void BuildMap(int index);
    /// Offline start: spawn the racers, apply the collision rule, take control away, start the race.
    void ManagerStart();
    /// Fills the empty local roster from TestHumanPlayers and TestBotPlayers.
    void InitTestMode();
    /// Spawns one car per roster entry on the grid and sets up the cameras.
    void InitPlayers();
    /// The three opponents of the map, with random sub-skins.
    void ChooseBots();
    void InitRespawnButton(BaseController* vehicle);
    /// Leaves the race for the roster's lobby (refused in test mode, where the game manager's exit is
    /// the way out).
    void ReturnToMenu();
    /// Tells the racer-spawned listeners (the autopilot, the report) of a car placed on the grid.
    void AnnounceRacer(BaseController& car, bool isBot);

    // Control, through the link.
    /// The racers now, in the order they were spawned.
    std::vector<BaseController*> UpdatePlayersList();
    void EnableControlForPlayers();
    void DisableControlForPlayers();
    void DisableControlForPlayer(BaseController* controller);
    void UpdateCountdownText(const std::string& text);
    void ShowEndGameScreen(const std::string& text);
    bool isPlaying() const { return _isPlaying; }
    bool testMode() const { return _testMode; }
    /// The start countdown: "READY", then "GO !" hands control to the racers.
    void StartCountdown() { _countdown.Start(*this); }
    /// Stops the countdown (a race ended before "GO !").
    void StopCountdown() { _countdown.Stop(); }
    /// "GO !": the race is on, the cameras follow, the racers get control, the clock starts from 0.
    void Go();
    /// Ends the race once: control away, the clock stopped, the final ranking written.
    void EndRace();
    /// The final ranking: result keys, coins, stars, then the game manager's end sequence.
    void ShowFinalRanking(const std::vector<BaseController*>& ranking);
    void HandleEndGameOffline();
    void HandleEndGame();
    /// Seconds of race since "GO !", in whole fixed steps: read in a step, the time driven up to the
    /// end of the step before (a lap completed there took this long).
    float currentGameTime() const { return _currentGameTime; }
    bool raceEnded() const { return _raceEnded; }
    /// Coins of the tiers A to D on map `m`.
    static int CoinsForTier(int tier, int m);

    /// Shows `text` on the notice label and restarts its timer; does nothing once the race has ended.
    void ShowNotice(const std::string& text);
    /// Hides the notice once it has shown `limit` seconds.
    void NoticeTimer(float limit);
    /// Writes the mode clock on its label.
    void ShowClock();
    void SetClockPanelShown(bool shown);
    /// The rule of the mode, run every step of an offline race.
    void UseRule(std::shared_ptr<RaceRule> rule) { _rule = std::move(rule); }

    /// Drops from the ranking the racers whose cars are gone (their owner left, or the car was
    /// removed), also after the end, when the ranking is no longer rebuilt.
    void ForgetDepartedRacers();

    /// Called for every car spawned, after it is placed (the autopilot and the report hook in here).
    std::vector<std::function<void(BaseController&, bool isBot)>> onRacerSpawned;
    /// The physics rule between racers: with NoCollisions, "Actors" pass through each other.
    void UpdateNoPlayersCollisions();

private:
    friend class RaceSetup;
    friend class OfflineRace;

    void FirstFrame();
    void RaceStep();
    /// Ranks `list` (this step's racers), shows the board and ends the race when its finish rule says.
    void RankAndDetectFinish(std::vector<BaseController*> list);

    OfflineRace _offline{this};
    RaceCountdown _countdown;
    RaceLink* _link = nullptr; // the online half, a component of the same object; nullptr offline
    std::shared_ptr<RaceRule> _rule;
    bool _isPlaying = false;
    bool _testMode = false;
    float _currentGameTime = 0;
    int _currentCamera = 0;
    std::vector<Weak<RaceCamera>> _cameraControllersAvailable;
    std::vector<int> _playerOrder; // roster positions in the order their cars were stored
    bool _firstFrameDone = false;
    bool _raceEnded = false;
    uint64_t _endedOnFrame = 0;
    bool _actorsRuleChanged = false;   ///< NoCollisions changed the layer table; restored on removal
    bool _actorsCollidedBefore = true; ///< what the table said before
};

} // namespace qv::game
