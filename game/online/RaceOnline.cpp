/*
 * Runs the online part of a race for the RaceManager on the same object, to which OnCreate links
 * it. The master client announces its map and laps once it has joined; OnNetCall checks the
 * sender, and HandleCreateMap makes each peer adopt and build that map, once only. Start then
 * spawns the local car on its slot and announces it to the others. The racer list and the control
 * switches read the roster of RoomNetworkManager, so they cover just the cars registered there.
 */
#include "game/online/RaceOnline.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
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
#include "game/race/RaceSetup.h"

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
    // Say actor 1 announces the map and leaves, and actor 2 becomes master: a newcomer gets the
    // buffered call from 1, finds 1 neither master nor present, and accepts it. The same call from
    // a present actor 3 is refused.
    for (const RoomActor& a : RoomService::actors())
        if (a.number == info.senderActor)
            return false;
    return true;
}
} // namespace

void RaceOnline::OnCreate() {
    Instance = this;
    _netView = Get<NetView>();
    _race = Get<RaceManager>();
    if (RaceManager* race = _race.get())
        race->SetLink(this);
    else
        Log::Error("RaceOnline belongs beside a race controller; the race stays offline");
}

void RaceOnline::OnRemoved() {
    if (RaceManager* race = _race.get())
        race->SetLink(nullptr);
    // Another instance may have taken over the pointer by now; that one must stay.
    if (Instance.get() == this)
        Instance = nullptr;
}

void RaceOnline::SetUp() {
    RaceManager& race = *_race;
    race.idMap = Random::Range(0, static_cast<int>(race.listMapAndCar->listMap.size()));
    // The grid has not been shifted for a map yet, hence -1, which is no catalogue index. Needs
    // both the race controller and its catalogue, as neither is checked here.
    RaceSetup::ShiftGrid(race, -1, race.idMap);
}

void RaceOnline::OnRoomJoined() {
    // Each peer may have drawn a different map in SetUp, so only the master's pick is sent. The
    // call reaches the master too, which builds its map through HandleCreateMap like the rest.
    if (_netView && _race && RoomService::isMasterClient())
        HandleCreateMap_RPC(_race->idMap);
}

void RaceOnline::HandleCreateMap_RPC(int id) {
    if (NetView* view = _netView.get(); view && _race)
        view->Call("HandleCreateMap", NetTarget::AllBuffered, {id, _race->Laps});
}

void RaceOnline::HandleCreateMap(int id, int laps) {
    if (!_race)
        return;
    RaceManager& race = *_race;
    const ListMapAndCar* catalogue = race.listMapAndCar.get();
    QV_CHECK(!(!catalogue || id < 0 || static_cast<size_t>(id) >= catalogue->listMap.size()),
             "Map {} announced for the online race is not in the catalogue; ignored", id);
    QV_CHECK(!_mapAnnounced, "A second map announcement ({}) ignored: map {} is built", id, race.idMap);
    // Set before any change to the race: a second pass would shift the grid and build a map again.
    _mapAnnounced = true;
    // Every peer races the announced map: its index (coins are paid by it) and its grid shift.
    RaceSetup::ShiftGrid(race, race.idMap, id);
    // Must follow the shift, which needs the index the grid was last shifted for.
    race.idMap = id;
    // A count of 3 is adopted; 0 or 100 leaves the race with its own Laps.
    if (laps >= 1 && laps <= kMaxAnnouncedLaps)
        race.Laps = laps;
    RaceSetup::BuildMap(race, id);
    if (race.Checkpoints.empty())
        Log::Warning("No checkpoints: map {} was built without any", id);
    if (race.map)
        if (SceneObject* pickups = race.map->FindChild("TimeObject"))
            pickups->SetActive(false);
    GameManager* gm = race.gameManager.get();
    if (gm && gm->statusNetwork == StatusNetwork::Online)
        gm->StartSequence(gm->TranstationStartScene(1));
}

bool RaceOnline::OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) {
    if (method != "HandleCreateMap")
        return false;
    // The laps are optional: when they are missing, the 0 set here falls outside the accepted
    // range and the map is still built.
    int id = 0, laps = 0;
    QV_CHECK_OR(args.Get(0, id), true, "\"HandleCreateMap\" without a map index; ignored");
    args.Get(1, laps);
    QV_CHECK_OR(FromMaster(info), true,
                "\"HandleCreateMap\" from actor {}, who is not the master client; ignored", info.senderActor);
    HandleCreateMap(id, laps);
    return true;
}

void RaceOnline::Start(int slot) {
    if (!_race)
        return;
    SpawnOwnCar(slot);
    // Comes after the spawn so that the new car already exists; it also runs when no car was
    // spawned.
    _race->UpdateNoPlayersCollisions();
}

void RaceOnline::SpawnOwnCar(int slot) {
    RaceManager& race = *_race;
    const RoomNetworkManager* roster = RoomNetworkManager::Instance.get();
    const SceneObject* chosen = roster ? roster->Player.get() : nullptr;
    QV_CHECK_ERR(chosen, "No car is chosen for the online race; nothing is spawned");
    // With 4 start positions, slots 0 to 3 pass. The sign is tested before the cast, which would
    // turn a negative slot into a huge index.
    QV_CHECK_ERR(!(slot < 0 || static_cast<size_t>(slot) >= race.StartPositions.size()),
                 "Start slot {} is outside the {} start positions; nothing is spawned", slot,
                 race.StartPositions.size());
    const Quat heading = EulerDegrees(0, static_cast<float>(race.StartAngleDegree), 0);
    SceneObject* car = RoomService::Instantiate("vehicles/" + chosen->name,
                                                race.StartPositions[static_cast<size_t>(slot)], heading, 0);
    if (!car)
        return; // the service said why
    // The local player drives this car, so the AI must not steer it as well.
    if (auto* ai = car->Get<VehicleAI>())
        ai->Active = false;
    PrefStore& prefs = PrefStore::Main();
    // A player who never chose a name races under the one the room knows it by.
    std::string name = prefs.GetString(PrefKeys::NamePlayer);
    if (name.empty())
        name = RoomService::localActor().name;
    // Sent from here because only this peer knows the chosen name and sub-skin; on receipt each
    // peer claims the slot in its roster and labels its copy.
    if (Player* p = car->Get<Player>())
        p->SetIDStartPositionAndSkin_RPC(slot, name, prefs.GetInt(PrefKeys::SubIDSkin));
    race.SetUpCameras({car}, {});
}

// Follows the roster's order and skips entries whose player is gone or has no controller. The
// pointers own nothing, so fetch the list anew instead of keeping it.
std::vector<BaseController*> RaceOnline::Racers() {
    std::vector<BaseController*> out;
    if (const RoomNetworkManager* roster = RoomNetworkManager::Instance.get())
        for (const auto& entry : roster->listPlayer)
            if (const Player* p = entry.get())
                if (BaseController* c = p->baseController.get())
                    out.push_back(c);
    return out;
}

void RaceOnline::EnableControls() {
    if (const RoomNetworkManager* roster = RoomNetworkManager::Instance.get())
        for (const auto& entry : roster->listPlayer)
            if (const Player* p = entry.get(); p && p->isMainPlayer)
                if (BaseController* c = p->baseController.get())
                    c->EnableControls(0);
}

// Unlike EnableControls this has no isMainPlayer test, so the copies of other peers' cars are
// stopped from taking control too.
void RaceOnline::DisableControls() {
    if (const RoomNetworkManager* roster = RoomNetworkManager::Instance.get())
        for (const auto& entry : roster->listPlayer)
            if (const Player* p = entry.get())
                if (BaseController* c = p->baseController.get())
                    c->DisableControls();
}

} // namespace qv::game
