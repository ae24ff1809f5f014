#pragma once
// The race scene's game manager: tells offline from online races (`statusNetwork`), keeps the race's
// coarse state, and owns pause, resume, exit, restart, next level, the fade-in when the scene opens and
// the end sequence that opens the results screen. Online it also runs the waiting room (the search
// timer and line), starts the race once the roster is full, ends it for every peer through the remote
// call "SetEndGameOnline", and charges the rating penalty for quitting a started race.

#include "engine/core/Component.h"
#include "engine/net/client/NetView.h"
#include "game/kit/RaceContext.h"

#include <string>

namespace qv {
class Image;
class Label;
class SceneObject;
} // namespace qv

namespace qv::game {

class RaceCamera;

enum class StatusNetwork { Offline = 0, Online = 1 };
enum class StatusGame { Nothing = 0, SearchingForPlayer = 1, Start = 2, Playing = 3, End = 4 };

class GameManager : public RaceSession, public NetCallReceiver {
    QV_COMPONENT(GameManager)
public:
    static inline Weak<GameManager> Instance;

    bool IsOnline() const override { return statusNetwork == StatusNetwork::Online; }
    RaceCamera* MainCamera() const override;
    static constexpr int kLastCareerLevel = 47;
    /// Rating lost by quitting an online race that has started.
    static constexpr int kQuitPenalty = 15;

    StatusNetwork statusNetwork = StatusNetwork::Offline;
    StatusGame statusGame = StatusGame::Nothing;
    Weak<NetView> netView;          ///< carries "SetEndGameOnline"; taken from the same object
    Weak<SceneObject> endGamePanel; ///< the results screen, shown 2 s after the finish
    Weak<SceneObject> pauseGamePanel;
    Weak<Image> bgTranstation;   ///< black cover faded out when the scene opens
    Weak<RaceCamera> mainCamera; ///< the camera following the local human
    float timeSearching = 0;
    Weak<Label> timeSearchingText;
    Weak<SceneObject> timeSearchingForPlayer;
    Weak<Label> statusNetworkText;
    bool onceTime1 = true;
    bool onceTime2 = true;

    void PauseGame();
    void ResumeGame();
    void ExitGame();
    /// 1: the next career level; anything else: the same race again.
    void RestartOrNextLevelGame(int type);
    /// The end sequence: the results screen 2 s (game time) after the finish.
    void HandleEndGame();
    Sequence TranstationStartScene(float time);
    void ReturnTimeScaleNormal();
    bool paused() const;

    // Online.
    /// Leaves the room and opens a fresh online race (which matches again).
    void RestartGameOnlineMode();
    /// Sends "SetEndGameOnline" to every peer, this one included (it takes effect here at once).
    void SetEndGameOnline_RPC();
    /// Receiver of "SetEndGameOnline": the race is over for this peer.
    void SetEndGameOnline();
    /// This device's own connection ended during the race: the results give it the last place.
    bool lostOwnConnection() const { return _lostOwnConnection; }
    /// " ." 0 to 3 times, cycling three times a second since the scene loaded.
    static std::string GetConnectingDots();
    /// Whole minutes and seconds, each at least two digits: 75.9 s read 01:15.
    static std::string SearchTimeText(float seconds);

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnRemoved() override;
    void OnAppQuit() override;
    bool OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) override;

private:
    void SearchingStep();
    void StartStep();
    void PlayingStep();
    void EndStep();
    Sequence EndSequence();
    void MuteTempAudio(bool mute);
    static void PlayClick();
    static void DisconnectFromRooms();

    bool _endSequenceStarted = false;
    bool _lostOwnConnection = false;
};

} // namespace qv::game
