// The online states of the game manager: the waiting room's timer and search line, the start once the
// roster is full, dropping racers who left, the end of the race for every peer, and the rating penalty
// for quitting a race that has started.

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/net/client/NetView.h"
#include "engine/net/client/RoomService.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Label.h"
#include "game/online/RoomNetworkManager.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

#include <fmt/format.h>

#include <cmath>

namespace qv::game {

std::string GameManager::GetConnectingDots() {
    const int n = static_cast<int>(std::floor(std::fmod(Time::sinceSceneLoad * 3.0, 4.0)));
    std::string dots;
    for (int i = 0; i < n; ++i)
        dots += " .";
    return dots;
}

std::string GameManager::SearchTimeText(float seconds) {
    const int whole = static_cast<int>(seconds);
    return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
}

void GameManager::DisconnectFromRooms() {
    RoomService::Disconnect();
}

namespace {
// The live scoreboard ranks racers; while the search goes on there is no one to rank, and the
// search line runs across where it stands.
void ShowScoreboard(bool shown) {
    const RaceManager* rm = RaceManager::Instance.get();
    const Label* first = rm ? rm->hud.ScoreText1.get() : nullptr;
    if (Transform* board = first ? first->transform().parent() : nullptr)
        if (board->object().activeSelf() != shown)
            board->object().SetActive(shown);
}
} // namespace

void GameManager::SearchingStep() {
    ShowScoreboard(false);
    timeSearching += Time::frameDelta;
    if (Label* t = timeSearchingText.get())
        t->text = SearchTimeText(timeSearching);
    if (Label* status = statusNetworkText.get()) {
        if (!RoomService::hasServer()) {
            status->text = "NO ROOM SERVER IS SET";
            return;
        }
        const RoomNetworkManager* roster = RoomNetworkManager::Instance.get();
        status->text = fmt::format("SEARCHING FOR PLAYER [{}/{}]{}", roster ? roster->countPlayer : 0,
                                   PrefStore::Main().GetInt(PrefKeys::SizeRoom), GetConnectingDots());
    }
}

void GameManager::StartStep() {
    if (!onceTime1)
        return;
    onceTime1 = false;
    if (paused())
        ResumeGame();
    if (SceneObject* panel = timeSearchingForPlayer.get())
        panel->SetActive(false);
    if (Label* status = statusNetworkText.get()) {
        status->fontSize = 200;
        // The search line is over; the big line is left empty rather than showing a stale count.
        status->text.clear();
    }
    statusGame = StatusGame::Playing;
    ShowScoreboard(true);
    Log::Info("The race is on: the room is full");
    if (RaceManager* rm = RaceManager::Instance.get())
        rm->StartCountdown();
    RoomService::SetRoomOpen(false);
}

void GameManager::PlayingStep() {
    RoomNetworkManager* roster = RoomNetworkManager::Instance.get();
    if (!roster)
        return;
    if (roster->connectionLost()) {
        // The lost connection took the other car with it, but that is no departure of the opponent:
        // this device ends its race as a loss, whether its own link or the server failed.
        _lostOwnConnection = true;
        Log::Warning("The connection to the room server was lost during the race; it counts as a loss");
        SetEndGameOnline();
        return;
    }
    auto& list = roster->listPlayer;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!it->exists()) {
            // Its owner left: the service removed the car.
            list.erase(it);
            break;
        }
    }
    // The last racer wins only when the server said the other one left the room.
    if (list.size() == 1 && roster->opponentLeftRoom()) {
        SetEndGameOnline_RPC();
        PrefStore::Main().SetInt(PrefKeys::ResultPosition, 1);
    }
}

void GameManager::EndStep() {
    if (!onceTime2)
        return;
    onceTime2 = false;
    RaceManager* rm = RaceManager::Instance.get();
    if (!rm)
        return;
    // A race that ends during the countdown must not hand out control afterwards.
    rm->StopCountdown();
    rm->HandleEndGame();
}

void GameManager::SetEndGameOnline_RPC() {
    if (NetView* view = netView.get())
        view->Call("SetEndGameOnline", NetTarget::All);
    else
        SetEndGameOnline(); // no network identity: the call to all would still reach this peer
}

void GameManager::SetEndGameOnline() {
    statusGame = StatusGame::End;
}

bool GameManager::OnNetCall(std::string_view method, const NetArgs&, const NetCallInfo& info) {
    if (method != "SetEndGameOnline")
        return false;
    // Only a race under way ends: an end told while searching or before the start (a crafted client
    // could end the race before anyone drives) is ignored. The room service relays calls only among
    // the room's members, so the sender is one of them.
    if (statusGame == StatusGame::Playing)
        SetEndGameOnline();
    else if (statusGame != StatusGame::End)
        Log::Warning("Actor {} told the race's end before it started: ignored", info.senderActor);
    return true;
}

void GameManager::OnAppQuit() {
    if (statusNetwork != StatusNetwork::Online)
        return;
    if (statusGame == StatusGame::Start || statusGame == StatusGame::Playing) {
        PrefKeys::AddInt(PrefStore::Main(), PrefKeys::Elo, -kQuitPenalty);
        Log::Info("Quit during an online race: rating {} lost", kQuitPenalty);
    }
    DisconnectFromRooms();
}

} // namespace qv::game
