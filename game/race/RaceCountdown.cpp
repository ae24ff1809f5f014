/*
 * Drives the race start as a small state machine: waiting, showing the go text for a second, then
 * off. `Start` arms it, and `Step` calls back into the race to hand over control and change the
 * text.
 */
#include "game/race/RaceCountdown.h"

#include "engine/core/SceneObject.h"
#include "game/race/GameManager.h"
#include "game/race/RaceManager.h"

namespace qv::game {

void RaceCountdown::Start(const RaceManager& race) {
    // A race scene without its end panel (a bare test scene) starts at the first step.
    _remaining = race.hud.EndGamePanel ? static_cast<float>(race.StartGameCountDownTime) : 0.0f;
    _goShown = 0;
    _phase = Phase::Ready;
}

void RaceCountdown::Step(RaceManager& race, float dt) {
    switch (_phase) {
        case Phase::Off:
            return;
        case Phase::Ready:
            if (_remaining > 1) {
                _remaining -= dt;
                race.UpdateCountdownText("READY");
                // The step that brings the time down to 1 goes on to start the race itself: from 3
                // with steps of 0.5, that is the fourth step.
                if (_remaining > 1)
                    return;
            }
            race.Go();
            race.UpdateCountdownText("GO !");
            _phase = Phase::Go;
            return;
        case Phase::Go:
            _goShown += dt;
            if (_goShown < 1)
                return;
            _phase = Phase::Off;
            race.UpdateCountdownText("");
            if (SceneObject* bg = race.hud.backgroundCountdownText.get())
                bg->SetActive(false);
            // Online, the manager's status turns to Playing here, about a second after `Go` was
            // called.
            if (GameManager* gm = race.gameManager.get(); gm && gm->statusNetwork == StatusNetwork::Online)
                gm->statusGame = StatusGame::Playing;
            return;
    }
}

} // namespace qv::game
