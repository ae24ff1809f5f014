#pragma once
// The race controller of both race scenes. On creation it reads what the menu handed over (career
// level or quick race), picks map and mode, shifts the start grid, builds the map from the
// catalogue, picks three opponents with random sub-skins and prepares the mode clock. Reached through
// `Instance`. Spawning, the countdown, the rules and the race end come with later steps; their
// fields and hooks are here so those steps slot in.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/net/client/NetView.h"
#include "engine/net/client/RoomService.h"
#include "game/kit/RaceContext.h"

#include <functional>
#include <map>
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

class RaceManager : public RaceCourse, public NetCallReceiver, public RoomCallbacks {
    QV_COMPONENT(RaceManager)
public:
    static RaceManager* Instance;

    const std::vector<Weak<SceneObject>>& CourseCheckpoints() const override { return Checkpoints; }
    SceneObject* CourseWaypoints() const override { return AIWaypoints.get(); }
    int LapsToFinish() const override { return ClosedLoopTrack ? Laps : 1; }

    // Scene values.
    Weak<GameManager> gameManager;
    Weak<ListMapAndCar> listMapAndCar;
    Weak<Label> timeText; ///< the mode clock; its parent panel shows only in timed modes
    Weak<Label> addTime;  ///< short notices
    std::vector<Vec3> StartPositions;
    int StartAngleDegree = 0;
    bool BotsFirstInStartingLine = true;
    bool DynamicCameras = false;
    std::vector<Weak<RaceCamera>> CameraControllers;
    Weak<SceneObject> backgroundCountdownText;
    Weak<Label> StartGameCountdown;
    Weak<SceneObject> EndGamePanel;
    Weak<Label> EndGameRanking;
    Weak<Button> BackButton;
    Weak<Button> BackToMenuButton;
    Weak<Button> CameraChangeButton;
    Weak<Button> RespawnButton;
    Weak<Label> ScoreText1, ScoreText2, ScoreText3;
    bool ClosedLoopTrack = true;
    bool FirstFinisherEndsRace = true;
    int Laps = 3;
    int StartGameCountDownTime = 3;
    bool NoCollisions = false;

    // Working state set up on creation.
    int idMap = 0;
    int modeGame = 0;
    float timeHandle = 0;
    float timeActiveAddTime = 0;
    int currentLevel = 0;
    bool onceTime = true;
    Weak<NetView> netView; ///< the race controller's network identity: sends the map to every peer
    Weak<SceneObject> map; ///< the built copy of the map template
    Weak<SceneObject> parentCheckpoints;
    std::vector<Weak<SceneObject>> Checkpoints;
    Weak<SceneObject> AIWaypoints;
    std::vector<Weak<SceneObject>> TestHumanPlayers;
    std::vector<Weak<SceneObject>> TestBotPlayers;
    std::map<int, Weak<BaseController>> Players; ///< spawned racers by roster position
    std::vector<BaseController*> playersRank;

    // Hooks bound on the first frame by statusNetwork.
    std::function<void()> OnDisableControlForPlayers;
    std::function<void(BaseController*)> OnDisableControlForPlayer;
    std::function<void()> OnEnableControlForPlayers;
    std::function<void(const std::string&)> OnUpdateCountdownText;
    std::function<void(const std::string&)> OnShowEndGameScreen;
    std::function<std::vector<BaseController*>()> OnUpdatePlayersList;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnRemoved() override;

    /// Activates available camera `index` and deactivates the others (all of them when out of range).
    void ChangeActiveCameraController(int index);
    /// The camera button: the next camera, wrapping after the last.
    void OnCameraChange();
    const std::vector<Weak<RaceCamera>>& availableCameras() const { return _cameraControllersAvailable; }
    int currentCamera() const { return _currentCamera; }

    /// Copies map `index` of the catalogue into the scene and takes its checkpoints and waypoints.
    void BuildMap(int index);
    /// Offline start: spawn the racers, apply the collision rule, take control away, start the race.
    void ManagerStart();
    /// Fills the empty local roster from TestHumanPlayers and TestBotPlayers.
    void InitTestMode();
    /// Spawns one car per roster entry on the grid and sets up the cameras.
    void InitPlayers();
    void InitRespawnButton(BaseController* vehicle);
    /// Leaves the race for the roster's lobby (refused in test mode, where the game manager's exit is
    /// the way out).
    void ReturnToMenu();

    // Control operations (targets of the hooks offline).
    std::vector<BaseController*> UpdatePlayersList();
    void EnableControlForPlayers();
    void DisableControlForPlayers();
    void DisableControlForPlayer(BaseController* controller);
    void UpdateCountdownText(const std::string& text);
    void ShowEndGameScreen(const std::string& text);
    bool isPlaying() const { return _isPlaying; }
    bool testMode() const { return _testMode; }
    /// The start countdown: "READY", then "GO !" hands control to the racers.
    Sequence StartGameCountdownCoroutine();
    /// Ends the race once: control away, the clock stopped, the final ranking written.
    void EndRace();
    /// The final ranking: result keys, coins, stars, then the game manager's end sequence.
    void ShowFinalRanking(const std::vector<BaseController*>& ranking);
    void HandleEndGameOffline();
    void HandleEndGame();
    /// Seconds since "GO !".
    float currentGameTime() const { return _currentGameTime; }
    bool raceEnded() const { return _raceEnded; }
    /// Coins of the tiers A to D on map `m`.
    static int CoinsForTier(int tier, int m);

    /// Shows `text` on the notice label and restarts its timer; does nothing once the race has ended.
    void ShowNotice(const std::string& text);

    // Online.
    /// Online start of the local racer on its start slot: spawn it, then the collision rule.
    void ManagerStartOnlineMode(int idStartPosition);
    /// Spawns the local car over the network on slot `_currentStartPosition`, announces its slot, name
    /// and sub-skin, and sets up the cameras.
    void InitPlayerOnline(int _currentStartPosition);
    /// Sends "HandleCreateMap" with the map (and the laps to drive) to every peer, kept for late joiners.
    void HandleCreateMap_RPC(int idMap);
    /// Builds the announced map and adopts its index and grid; `laps` 0 keeps the scene's laps.
    void HandleCreateMap(int idMap, int laps = 0);
    std::vector<BaseController*> UpdatePlayersListOnline();
    void EnableControlForPlayersOnline();
    void DisableControlForPlayersOnline();
    /// Drops from playersRank the racers whose cars are gone (their owner left, or the car was
    /// removed), also after the end, when the ranking is no longer rebuilt.
    void ForgetDepartedRacers();
    /// Offline: drops from the ranking every racer whose car is no longer among Players.
    void ForgetRemovedRacers();
    bool OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) override;
    void OnRoomJoined() override;

    /// Called for every car spawned, after it is placed (the autopilot and the report hook in here).
    std::vector<std::function<void(BaseController&, bool isBot)>> onRacerSpawned;
    /// The physics rule between racers: with NoCollisions, "Actors" pass through each other.
    void UpdateNoPlayersCollisions();

private:
    void FirstFrame();
    void SetUpCameras(const std::vector<SceneObject*>& humans, const std::vector<SceneObject*>& bots);
    void RaceStep();
    void ApplyModeRule();
    /// Ranks `list` (this frame's racers) into playersRank and finishes whoever has just finished.
    void RankAndDetectFinish(std::vector<BaseController*> list);
    /// Drops from playersRank every racer not in `present`.
    void ForgetRacersNotIn(const std::vector<BaseController*>& present);
    void NoticeTimer(float limit);
    bool HumanIsLatestFinisher() const;
    void ShowClockPanel(bool shown) { SetClockPanelShown(shown); }
    void SetUpOffline();
    void BindHooks(bool online);
    void ShiftGrid(int fromMap, int toMap);
    void ChooseBots();
    void ShowClock();
    /// The bots' pace on this map (1 when the catalogue gives none).
    float BotPace() const;
    void SetClockPanelShown(bool shown);

    bool _isPlaying = false;
    bool _isNetworkMode = false;
    bool _testMode = false;
    int _currentFinisherRank = 1;
    // What the scoreboard labels show now (racer, lap shown, name), so they are rebuilt only on a change.
    struct ScoreLine {
        const BaseController* racer;
        int lap;
        std::string name;
    };
    std::vector<ScoreLine> _scoreboard;
    float _currentGameTime = 0;
    int _currentCamera = 0;
    std::vector<Weak<RaceCamera>> _cameraControllersAvailable;
    std::vector<int> _playerOrder; // roster positions in the order their cars were stored
    bool _firstFrameDone = false;
    bool _raceEnded = false;
    bool _mapAnnounced = false; // the announced map was built: later announcements are ignored
    uint64_t _endedOnFrame = 0;
    bool _actorsRuleChanged = false;   ///< NoCollisions changed the layer table; restored on removal
    bool _actorsCollidedBefore = true; ///< what the table said before
};

} // namespace qv::game
