/*
 * Marks the next race as online and ends a run that cannot reach its start. Each frame the watch
 * checks the game's status against a timeout, while connection callbacks can end the wait sooner.
 * Both routes meet in GiveUp, which keeps the first cause, sets the exit code and quits.
 */
#include "game/cli/OnlineRace.h"

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/prefs/PrefStore.h"
#include "game/cli/RaceCommand.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"

#include <ostream>

namespace qv::game {

int PrepareOnlineRace(const RaceCommand&, PrefStore& store, std::ostream&) {
    store.SetInt(PrefKeys::BigModeGame, 2);
    return 0;
}

bool OnlineRunWatch::RaceStarted() const {
    const GameManager* gm = GameManager::Instance.get();
    return gm && (gm->statusGame == StatusGame::Start || gm->statusGame == StatusGame::Playing ||
                  gm->statusGame == StatusGame::End);
}

void OnlineRunWatch::GiveUp(const std::string& cause) {
    if (!_error.empty())
        return;
    _error = cause;
    Log::Error("The online race could not start: {}", cause);
    App::SetExitCode(kOnlineRunFailed);
    App::Quit();
}

void OnlineRunWatch::OnFrame() {
    // The negative start value means unset: the timeout counts from the first frame.
    if (_startedAt < 0)
        _startedAt = Time::real;
    if (RaceStarted()) {
        SetEnabled(false); // from here a lost opponent or server ends the race instead
        return;
    }
    if (Time::real - _startedAt >= searchTimeout)
        GiveUp("SearchTimeout");
}

void OnlineRunWatch::OnConnectFailed(DisconnectCause cause) {
    GiveUp(DisconnectCauseName(cause));
}

void OnlineRunWatch::OnServerDisconnected(DisconnectCause cause) {
    // Once racing, a disconnect is no failure to start, so no cause is recorded.
    if (!RaceStarted())
        GiveUp(DisconnectCauseName(cause));
}

} // namespace qv::game
