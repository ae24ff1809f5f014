#include "game/online/RoomNetworkManager.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/prefs/PrefStore.h"
#include "game/kit/RaceCamera.h"
#include "game/online/RaceOnline.h"
#include "game/online/ReceivedValues.h"
#include "game/progress/ListMapAndCar.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"
#include "game/race/RaceRecorder.h"

#include <fmt/format.h>

namespace qv::game {

void RoomNetworkManager::OnCreate() {
    Instance = this;
    ReceivedValues::Reset(); // a new race: a new map, and every peer gets its one warning again
    netView = Get<NetView>();
    // Before matchmaking reads it: every room is made and sought for two racers.
    PrefStore::Main().SetInt(PrefKeys::SizeRoom, kRoomSize);
}

void RoomNetworkManager::OnRemoved() {
    if (Instance.get() == this)
        Instance.reset();
    // However the online race scene is left (the back buttons load the menu directly), this client
    // leaves the room with it, so the other racer's device drops its car at once.
    RoomService::Disconnect();
}

void RoomNetworkManager::OnStart() {
    const ListMapAndCar* catalogue = listMapAndCar.get();
    QV_CHECK_ERR(catalogue && !catalogue->listCar.empty(),
                 "RoomNetworkManager has no catalogue of cars; no car can be raced online");
    int car = PrefStore::Main().GetInt(PrefKeys::MainIDSkin);
    if (car < 0 || static_cast<size_t>(car) >= catalogue->listCar.size()) {
        Log::Warning("Saved car {} is outside 0..{}; using 0", car, catalogue->listCar.size() - 1);
        car = 0;
    }
    Player = catalogue->listCar[static_cast<size_t>(car)];
}

void RoomNetworkManager::OnRoomJoined() {
    currentID = RoomService::localActor().slot;
    StartSequence(JoinedRoomEvent());
}

void RoomNetworkManager::OnActorLeft(const RoomActor&) {
    // Only a live connection hears of a departure; a lost one forgets the room without a word.
    if (!_connectionLost)
        _opponentLeftRoom = true;
}

void RoomNetworkManager::OnServerDisconnected(DisconnectCause cause) {
    if (cause != DisconnectCause::DisconnectByClient)
        _connectionLost = true;
}

Sequence RoomNetworkManager::JoinedRoomEvent() {
    // Meanwhile the room hands over its buffered calls: the map, and the cars already in it.
    co_await WaitSeconds(0.5);
    SetActivePositionPlayer_RPC();
    co_await WaitSeconds(0.04);
    onceTime = true;
}

void RoomNetworkManager::SetActivePositionPlayer_RPC() {
    if (NetView* view = netView.get())
        view->Call("SetActivePositionPlayer", NetTarget::AllBuffered);
}

void RoomNetworkManager::SetActivePositionPlayer() {
    // Deciding the slot here (the first empty entry) let two clients that joined together take the
    // same one; the server's member slot is kept instead.
}

bool RoomNetworkManager::OnNetCall(std::string_view method, const NetArgs&, const NetCallInfo&) {
    if (method != "SetActivePositionPlayer")
        return false;
    SetActivePositionPlayer();
    return true;
}

bool RoomNetworkManager::TakeSlot(int slot, game::Player& racer, const NetCallInfo& info) {
    QV_CHECK_OR(!(slot < 0 || static_cast<size_t>(slot) >= listPlayer.size()), false,
                "Start slot {} of {} is outside the roster of {}; ignored", slot, racer.object().name,
                listPlayer.size());
    // Every device knows each member's server slot, so a slot is never taken on a peer's word alone:
    // a crafted client could otherwise sit on another racer's slot or race two cars.
    const NetView* view = racer.netView.get();
    const int owner = view ? view->ownerActor() : 0;
    if (owner != 0 && RoomService::inRoom()) {
        const int sender = info.isLocal ? RoomService::localActor().number : info.senderActor;
        const auto refuse = [&](const std::string& why) {
            if (ReceivedValues::FirstReport(sender, "start slot"))
                Log::Warning("Actor {} announced start slot {} for view {}: {}; ignored (further such "
                             "announcements from it are ignored silently)",
                             sender, slot, view->viewId(), why);
            return false;
        };
        if (sender != owner)
            return refuse(fmt::format("the car belongs to actor {}", owner));
        int serverSlot = -1;
        for (const RoomActor& a : RoomService::actors())
            if (a.number == owner)
                serverSlot = a.slot;
        if (serverSlot < 0)
            return refuse("its owner is not in the room");
        if (serverSlot != slot)
            return refuse(fmt::format("the server gave its owner slot {}", serverSlot));
        for (const auto& entry : listPlayer) {
            const game::Player* other = entry.get();
            const NetView* otherView = other ? other->netView.get() : nullptr;
            if (other && other != &racer && otherView && otherView->ownerActor() == owner)
                return refuse("its owner races another car already");
        }
    }
    listPlayer[static_cast<size_t>(slot)] = &racer;
    return true;
}

int RoomNetworkManager::CountRacers() const {
    int n = 0;
    for (const auto& p : listPlayer)
        if (p.exists())
            ++n;
    return n;
}

void RoomNetworkManager::OnFrame() {
    GameManager* gm = GameManager::Instance.get();
    RaceManager* rm = RaceManager::Instance.get();
    if (rm)
        rm->ForgetDepartedRacers();
    // The own car waits for the announced map: its grid and checkpoints come with it.
    if (onceTime && rm && rm->map.exists()) {
        onceTime = false;
        // The race's send rates, set once here for every car of the room.
        RoomService::SetSendRate(kRaceSendRate);
        RoomService::SetStreamSendRate(kRaceStreamRate);
        if (RaceOnline* online = RaceOnline::Instance.get())
            online->Start(currentID);
        if (RaceRecorder* recorder = RaceRecorder::Instance.get())
            recorder->slot = currentID;
        if (gm)
            if (RaceCamera* cam = gm->mainCamera.get())
                cam->object().SetActive(true);
    }
    if (!gm || gm->statusGame != StatusGame::SearchingForPlayer)
        return;
    countPlayer = CountRacers();
    if (countPlayer != PrefStore::Main().GetInt(PrefKeys::SizeRoom))
        return;
    gm->statusGame = StatusGame::Start;
    // Packed: exactly the racers present, in slot order.
    while (static_cast<int>(listPlayer.size()) != countPlayer) {
        for (auto it = listPlayer.begin(); it != listPlayer.end(); ++it)
            if (!it->exists()) {
                listPlayer.erase(it);
                break;
            }
    }
}

} // namespace qv::game
