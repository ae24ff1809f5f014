#pragma once
// The race scene's game manager: tells offline from online races (`statusNetwork`), holds the race
// state, and owns the camera that follows the local human. The state machine comes with the racing
// rules.

#include "engine/core/Component.h"

namespace qv::game {

class RaceCamera;

enum class StatusNetwork { Offline = 0, Online = 1 };
enum class StatusGame { Nothing, SearchingForPlayer, Start, Playing, End };

class GameManager : public Component {
    QV_COMPONENT(GameManager)
public:
    StatusNetwork statusNetwork = StatusNetwork::Offline;
    StatusGame statusGame = StatusGame::Nothing;
    Weak<RaceCamera> mainCamera; ///< the camera following the local human

    void OnCreate() override;
    void OnRemoved() override;

    static GameManager* Instance;
};

} // namespace qv::game
