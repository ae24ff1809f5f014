/*
 * Runs a race on local cars only, working through the race controller's player map and the local
 * roster. `Begin` makes sure the roster has been filled before it starts the controller; the
 * control switches then walk roster positions, which double as keys into the player map.
 */
#include "game/race/OfflineRace.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "game/kit/BaseController.h"
#include "game/kit/LocalRoster.h"
#include "game/race/RaceManager.h"
#include "game/race/RaceSetup.h"

namespace qv::game {

void OfflineRace::SetUp() {
    RaceSetup::SetUpOffline(*_race);
}

void OfflineRace::Begin() {
    if (LocalRoster::GetOrCreate().Players().empty())
        RaceSetup::FillTestRoster(*_race);
    _race->ManagerStart();
    if (_race->availableCameras().size() <= 1)
        if (Button* b = _race->hud.CameraChangeButton.get())
            b->object().SetActive(false);
}

std::vector<BaseController*> OfflineRace::Racers() {
    std::vector<BaseController*> out;
    out.reserve(_race->_playerOrder.size());
    // Positions with no car, or whose car is gone, are skipped, so the list can be shorter than
    // `_playerOrder` and holds no null.
    for (int pos : _race->_playerOrder)
        if (auto it = _race->Players.find(pos); it != _race->Players.end() && it->second)
            out.push_back(it->second.get());
    return out;
}

void OfflineRace::EnableControls() {
    const LocalRoster* roster = LocalRoster::Instance.get();
    const int count = roster ? static_cast<int>(roster->Players().size()) : 0;
    for (int p = 0; p < count; ++p) {
        auto it = _race->Players.find(p);
        if (it == _race->Players.end() || !it->second)
            continue;
        const RosterEntry* e = roster->GetPlayer(p);
        // A bot gets -1 in place of an input number, a human its own position: a human at 0 and a
        // bot at 1 give 0 and -1.
        it->second->EnableControls(e && e->IsBot ? -1 : p);
    }
}

void OfflineRace::DisableControls() {
    const LocalRoster* roster = LocalRoster::Instance.get();
    const int count = roster ? static_cast<int>(roster->Players().size()) : 0;
    for (int p = 0; p < count; ++p)
        if (auto it = _race->Players.find(p); it != _race->Players.end() && it->second)
            it->second->DisableControls();
}

} // namespace qv::game
