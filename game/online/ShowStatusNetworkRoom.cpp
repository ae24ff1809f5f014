/*
 * Each frame builds one line from the room client's state, the cause if the connection ended
 * unasked, and the dots, then writes it to the game manager's label and its own. Once in a room it
 * switches itself off and sets SearchingForPlayer, the state in which RoomNetworkManager counts
 * racers.
 */
#include "game/online/ShowStatusNetworkRoom.h"

#include "engine/net/client/RoomService.h"
#include "engine/ui/Label.h"
#include "game/race/GameManager.h"

namespace qv::game {

std::string ShowStatusNetworkRoom::SpacedName(std::string_view stateName) {
    std::string out;
    for (char c : stateName) {
        if (c >= 'A' && c <= 'Z')
            out += ' ';
        out += c;
    }
    return out;
}

std::string ShowStatusNetworkRoom::GetConnectingDots() {
    return GameManager::GetConnectingDots();
}

void ShowStatusNetworkRoom::OnFrame() {
    std::string line = SpacedName(ConnectionStateName(RoomService::state()));
    // A connection that failed or was lost says why: nothing retries it.
    if (RoomService::state() == ConnectionState::Disconnected &&
        RoomService::lastCause() != DisconnectCause::None &&
        RoomService::lastCause() != DisconnectCause::DisconnectByClient)
        line += ":" + SpacedName(DisconnectCauseName(RoomService::lastCause()));
    line += GetConnectingDots();
    GameManager* gm = GameManager::Instance.get();
    if (gm)
        if (Label* l = gm->statusNetworkText.get())
            l->text = line;
    if (Label* l = statusNetworkText.get())
        l->text = line;
    if (!RoomService::inRoom())
        return;
    // Switched off so that the hand-over happens once: a later frame would put the status back to
    // SearchingForPlayer after the race had moved to Start.
    SetEnabled(false);
    if (!gm)
        return;
    if (SceneObject* panel = gm->timeSearchingForPlayer.get())
        panel->SetActive(true);
    gm->statusGame = StatusGame::SearchingForPlayer;
}

} // namespace qv::game
