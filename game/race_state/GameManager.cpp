#include "game/race_state/GameManager.h"

namespace qv::game {

GameManager* GameManager::Instance = nullptr;

void GameManager::OnCreate() { Instance = this; }

void GameManager::OnRemoved() {
    if (Instance == this)
        Instance = nullptr;
}

} // namespace qv::game
