#pragma once
// The race scene's game manager: tells offline from online races (`statusNetwork`), keeps the race's
// coarse state, and owns pause, resume, exit, restart, next level, the fade-in when the scene opens and
// the end sequence that opens the results screen.

#include "engine/core/Component.h"

namespace qv {
class Image;
class Label;
class SceneObject;
} // namespace qv

namespace qv::game {

class RaceCamera;

enum class StatusNetwork { Offline = 0, Online = 1 };
enum class StatusGame { Nothing = 0, SearchingForPlayer = 1, Start = 2, Playing = 3, End = 4 };

class GameManager : public Component {
    QV_COMPONENT(GameManager)
public:
    static GameManager* Instance;
    static constexpr int kLastCareerLevel = 47;

    StatusNetwork statusNetwork = StatusNetwork::Offline;
    StatusGame statusGame = StatusGame::Nothing;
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

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnRemoved() override;

private:
    Sequence EndSequence();
    void MuteTempAudio(bool mute);
    static void PlayClick();
    static void DisconnectFromRooms();
};

} // namespace qv::game
