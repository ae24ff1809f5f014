// The online operations of the race controller: the master client announces the map, every peer
// builds it (adopting its index and start grid) and fades in, the local car is spawned over the network
// on its start slot, and the racers of the online roster are ranked and given or denied control.

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefStore.h"
#include "game/kit/BaseController.h"
#include "game/kit/VehicleAI.h"
#include "game/online/RoomNetworkManager.h"
#include "game/progress/ListMapAndCar.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

#include <algorithm>

namespace qv::game {

namespace {
// Laps a master may announce: a shortened test race up to a long one.
constexpr int kMaxAnnouncedLaps = 99;

// The announcement counts only from the master client. A buffered one whose sender has left was sent
// while it was the master (only the master sends it, at once on joining), so it counts too.
bool FromMaster(const NetCallInfo& info) {
    if (info.isLocal)
        return RoomService::isMasterClient() || !RoomService::inRoom();
    if (info.senderActor == RoomService::masterClient().number)
        return true;
    for (const RoomActor& a : RoomService::actors())
        if (a.number == info.senderActor)
            return false;
    return true;
}
} // namespace

void RaceManager::ShiftGrid(int fromMap, int toMap) {
    const ListMapAndCar* catalogue = listMapAndCar.get();
    if (!catalogue)
        return;
    const auto extra = [&](int m) {
        return m >= 0 && static_cast<size_t>(m) < catalogue->listExtraPositionXStart.size()
                   ? catalogue->listExtraPositionXStart[static_cast<size_t>(m)]
                   : 0.0f;
    };
    const float dx = extra(toMap) - extra(fromMap);
    for (Vec3& p : StartPositions)
        p.x += dx;
}

void RaceManager::OnRoomJoined() {
    if (netView && RoomService::isMasterClient())
        HandleCreateMap_RPC(idMap);
}

void RaceManager::HandleCreateMap_RPC(int id) {
    if (NetView* view = netView.get())
        view->Call("HandleCreateMap", NetTarget::AllBuffered, {id, Laps});
}

void RaceManager::HandleCreateMap(int id, int laps) {
    const ListMapAndCar* catalogue = listMapAndCar.get();
    if (!catalogue || id < 0 || static_cast<size_t>(id) >= catalogue->listMap.size()) {
        Log::Warning("Map {} announced for the online race is not in the catalogue; ignored", id);
        return;
    }
    if (_mapAnnounced) {
        Log::Warning("A second map announcement ({}) ignored: map {} is built", id, idMap);
        return;
    }
    _mapAnnounced = true;
    // Every peer races the announced map: its index (coins are paid by it) and its grid shift.
    ShiftGrid(idMap, id);
    idMap = id;
    if (laps >= 1 && laps <= kMaxAnnouncedLaps)
        Laps = laps;
    BuildMap(id);
    if (map)
        if (SceneObject* pickups = map->FindChild("TimeObject"))
            pickups->SetActive(false);
    GameManager* gm = gameManager.get();
    if (gm && gm->statusNetwork == StatusNetwork::Online)
        gm->StartSequence(gm->TranstationStartScene(1));
}

bool RaceManager::OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) {
    if (method != "HandleCreateMap")
        return false;
    int id = 0, laps = 0;
    if (!args.Get(0, id)) {
        Log::Warning("\"HandleCreateMap\" without a map index; ignored");
        return true;
    }
    args.Get(1, laps);
    if (!FromMaster(info)) {
        Log::Warning("\"HandleCreateMap\" from actor {}, who is not the master client; ignored",
                     info.senderActor);
        return true;
    }
    HandleCreateMap(id, laps);
    return true;
}

void RaceManager::ManagerStartOnlineMode(int idStartPosition) {
    InitPlayerOnline(idStartPosition);
    UpdateNoPlayersCollisions();
}

void RaceManager::InitPlayerOnline(int slot) {
    const RoomNetworkManager* roster = RoomNetworkManager::Instance.get();
    const SceneObject* chosen = roster ? roster->Player.get() : nullptr;
    if (!chosen) {
        Log::Error("No car is chosen for the online race; nothing is spawned");
        return;
    }
    if (slot < 0 || static_cast<size_t>(slot) >= StartPositions.size()) {
        Log::Error("Start slot {} is outside the {} start positions; nothing is spawned", slot,
                   StartPositions.size());
        return;
    }
    const Quat heading = EulerDegrees(0, static_cast<float>(StartAngleDegree), 0);
    SceneObject* car = RoomService::Instantiate("vehicles/" + chosen->name,
                                                StartPositions[static_cast<size_t>(slot)], heading, 0);
    if (!car)
        return; // the service said why
    if (auto* ai = car->Get<VehicleAI>())
        ai->Active = false;
    PrefStore& prefs = PrefStore::Main();
    // A player who never chose a name races under the one the room knows it by.
    std::string name = prefs.GetString(PrefKeys::NamePlayer);
    if (name.empty())
        name = RoomService::localActor().name;
    if (Player* p = car->Get<Player>())
        p->SetIDStartPositionAndSkin_RPC(slot, name, prefs.GetInt(PrefKeys::SubIDSkin));
    SetUpCameras({car}, {});
}

std::vector<BaseController*> RaceManager::UpdatePlayersListOnline() {
    std::vector<BaseController*> out;
    if (const RoomNetworkManager* roster = RoomNetworkManager::Instance.get())
        for (const auto& entry : roster->listPlayer)
            if (const Player* p = entry.get())
                if (BaseController* c = p->baseController.get())
                    out.push_back(c);
    return out;
}

void RaceManager::ForgetDepartedRacers() {
    if (playersRank.empty())
        return;
    ForgetRacersNotIn(OnUpdatePlayersList ? OnUpdatePlayersList() : UpdatePlayersListOnline());
}

void RaceManager::ForgetRacersNotIn(const std::vector<BaseController*>& present) {
    std::erase_if(playersRank, [&](const BaseController* c) {
        return std::find(present.begin(), present.end(), c) == present.end();
    });
}

void RaceManager::EnableControlForPlayersOnline() {
    if (const RoomNetworkManager* roster = RoomNetworkManager::Instance.get())
        for (const auto& entry : roster->listPlayer)
            if (const Player* p = entry.get(); p && p->isMainPlayer)
                if (BaseController* c = p->baseController.get())
                    c->EnableControls(0);
}

void RaceManager::DisableControlForPlayersOnline() {
    if (const RoomNetworkManager* roster = RoomNetworkManager::Instance.get())
        for (const auto& entry : roster->listPlayer)
            if (const Player* p = entry.get())
                if (BaseController* c = p->baseController.get())
                    c->DisableControls();
}

} // namespace qv::game
