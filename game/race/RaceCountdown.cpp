#include "game/race/RaceCountdown.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "game/race/GameManager.h"
#include "game/race/RaceManager.h"

namespace qv::game {

Sequence RaceCountdown(RaceManager& race) {
    // A race scene without its end panel (a bare test scene) starts at once.
    float remaining = race.hud.EndGamePanel ? static_cast<float>(race.StartGameCountDownTime) : 0.0f;
    while (remaining > 1) {
        co_await NextFrame();
        remaining -= Time::frameDelta;
        race.UpdateCountdownText("READY");
    }
    race.Go();
    race.UpdateCountdownText("GO !");
    co_await WaitSeconds(1);
    race.UpdateCountdownText("");
    if (SceneObject* bg = race.hud.backgroundCountdownText.get())
        bg->SetActive(false);
    if (GameManager* gm = race.gameManager.get(); gm && gm->statusNetwork == StatusNetwork::Online)
        gm->statusGame = StatusGame::Playing;
}

} // namespace qv::game
