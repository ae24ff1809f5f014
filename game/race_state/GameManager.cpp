#include "game/race_state/GameManager.h"

#include "engine/core/Scene.h"
#include "game/foundations/kit/LocalRoster.h"

namespace qv::game {

GameManager* GameManager::Instance = nullptr;

void GameManager::OnCreate() { Instance = this; }

void GameManager::OnRemoved() {
    if (Instance == this)
        Instance = nullptr;
    // Leaving a race scene ends its roster: the next race builds its own.
    if (LocalRoster* roster = LocalRoster::Instance) {
        LocalRoster::Instance = nullptr;
        Remove(&roster->object());
    }
}

} // namespace qv::game
