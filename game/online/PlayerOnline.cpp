// The racer companion's remote calls: who owns the car, its start slot, name and sub-skin announced
// to every peer, respawn moves made on every peer, and the owner's pedal and steering written into the
// car base of its copies.

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/net/client/NetView.h"
#include "engine/ui/Label.h"
#include "game/car/SubSkin.h"
#include "game/kit/BaseController.h"
#include "game/kit/RaceCamera.h"
#include "game/online/NetworkRigidbody.h"
#include "game/online/NetworkSmoothing.h"
#include "game/online/ReceivedValues.h"
#include "game/online/RoomNetworkManager.h"
#include "game/race/GameManager.h"
#include "game/race/Player.h"
#include "game/race/RaceManager.h"

#include <algorithm>

#include <cmath>
#include <optional>

namespace qv::game {

namespace {
bool Online() {
    const GameManager* gm = GameManager::Instance.get();
    return gm && gm->statusNetwork == StatusNetwork::Online;
}

// Another peer's pedal or steering: a finite value within the car base's range.
float DriverInput(float v) {
    return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}
} // namespace

bool Player::IsMine() const {
    // A car with no network identity (none, or a view the room service has not registered) exists on
    // this device alone, so this device drives it.
    const NetView* view = netView.get();
    return !Online() || !view || view->viewId() == 0 || view->isMine();
}

int Player::ViewId() const {
    const NetView* view = netView.get();
    return view ? view->viewId() : 0;
}

void Player::CreateOnline() {
    isMainPlayer = IsMine();
    // Every drive model reports changes of the owner's pedal and steering through this seam.
    if (BaseController* car = baseController.get()) {
        Weak<Player> self = this;
        car->sendCall = [self](std::string_view call, float value) {
            Player* p = self.get();
            if (!p)
                return;
            if (call == "SyncCurrentGasPedalAmount")
                p->SyncCurrentGasPedalAmount_RPC(value);
            else if (call == "SyncCurrentSteeringAmount")
                p->SyncCurrentSteeringAmount_RPC(value);
        };
    }
}

void Player::RemoveOnlineComponents() {
    if (auto* c = Get<NetworkSmoothing>())
        Remove(c);
    if (auto* c = Get<NetworkRigidbody>())
        Remove(c);
    if (auto* c = netView.get())
        Remove(c);
    netView.reset();
}

// --- senders ---------------------------------------------------------------------------------------

void Player::SetIDStartPositionAndSkin_RPC(int idStart, const std::string& namePlayer, int subIDSkin) {
    if (NetView* view = netView.get())
        view->Call("SetIDStartPositionAndSkin", NetTarget::AllBuffered,
                   {ViewId(), idStart, namePlayer, subIDSkin});
}

void Player::SetPosition_RPC(float x, float y, float z) {
    if (NetView* view = netView.get(); view && view->isMine())
        view->Call("SetPosition", NetTarget::All, {ViewId(), x, y, z});
}

void Player::SetRotation_RPC(float x, float y, float z, float w) {
    if (NetView* view = netView.get(); view && view->isMine())
        view->Call("SetRotation", NetTarget::All, {ViewId(), x, y, z, w});
}

void Player::SyncCurrentGasPedalAmount_RPC(float currentGasPedalAmount) {
    if (NetView* view = netView.get())
        view->Call("SyncCurrentGasPedalAmount", NetTarget::Others, {ViewId(), currentGasPedalAmount});
}

void Player::SyncCurrentSteeringAmount_RPC(float currentSteeringAmount) {
    if (NetView* view = netView.get())
        view->Call("SyncCurrentSteeringAmount", NetTarget::Others, {ViewId(), currentSteeringAmount});
}

void Player::SendRespawnMove(Vec3 position, Quat rotation) {
    if (!Online()) {
        transform().SetPositionAndRotation(position, rotation);
        return;
    }
    if (!IsMine())
        return;
    // The calls to all move the car here too, at once.
    SetPosition_RPC(position.x, position.y, position.z);
    SetRotation_RPC(rotation.x, rotation.y, rotation.z, rotation.w);
    // The owner's car is back on the track: its listeners (the driver aiming anew) hear of it as offline.
    if (BaseController* car = baseController.get())
        car->onRespawn.Raise();
    if (const GameManager* gm = GameManager::Instance.get())
        if (RaceCamera* cam = gm->mainCamera.get())
            cam->transform().SetPosition(position);
}

// --- receivers -------------------------------------------------------------------------------------

void Player::SetIDStartPositionAndSkin(int idView, int idStart, const std::string& namePlayer, int subIDSkin,
                                       const NetCallInfo& info) {
    if (idView != ViewId())
        return;
    if (RoomNetworkManager* roster = RoomNetworkManager::Instance.get())
        if (!roster->TakeSlot(idStart, *this, info))
            return;
    if (Label* plate = namePlayerText.get()) {
        plate->text = namePlayer;
        if (Transform* holder = plate->transform().parent())
            holder->object().SetActive(!namePlayer.empty());
    }
    object().name = namePlayer;
    if (const SubSkin* skin = Get<SubSkin>())
        skin->Apply(subIDSkin); // an index outside the list leaves the mesh as it is
    if (_announced)
        return;
    _announced = true;
    if (RaceManager* rm = RaceManager::Instance.get())
        if (BaseController* car = baseController.get())
            rm->AnnounceRacer(*car, false);
}

void Player::SetPosition(int idView, float x, float y, float z) {
    if (idView != ViewId())
        return;
    transform().SetPosition(Vec3(x, y, z));
}

void Player::SetRotation(int idView, float x, float y, float z, float w) {
    if (idView != ViewId())
        return;
    if (const std::optional<Quat> q = ReceivedValues::Rotation(Quat(w, x, y, z)))
        transform().SetRotation(*q);
}

void Player::SyncCurrentGasPedalAmount(int idView, float currentGasPedalAmount) {
    if (idView != ViewId())
        return;
    if (BaseController* car = baseController.get())
        car->SetCurrentGasPedalAmount(DriverInput(currentGasPedalAmount));
}

void Player::SyncCurrentSteeringAmount(int idView, float currentSteeringAmount) {
    if (idView != ViewId())
        return;
    if (BaseController* car = baseController.get())
        car->CurrentSteeringAmount = DriverInput(currentSteeringAmount);
}

bool Player::OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) {
    int idView = 0;
    if (!args.Get(0, idView)) {
        Log::Warning("{}: \"{}\" without a view id; ignored", object().name, method);
        return method == "SetIDStartPositionAndSkin" || method == "SetPosition" || method == "SetRotation" ||
               method == "SyncCurrentGasPedalAmount" || method == "SyncCurrentSteeringAmount";
    }
    float a = 0, b = 0, c = 0, d = 0;
    if (method == "SetIDStartPositionAndSkin") {
        int idStart = 0, subIDSkin = 0;
        std::string name;
        if (args.Get(1, idStart) && args.Get(2, name) && args.Get(3, subIDSkin))
            SetIDStartPositionAndSkin(idView, idStart, name, subIDSkin, info);
        else
            Log::Warning("{}: \"SetIDStartPositionAndSkin\" with wrong arguments; ignored", object().name);
        return true;
    }
    // What a peer says of its car is checked before it moves anything here; a bad value is dropped.
    const int sender = info.senderActor;
    if (method == "SetPosition") {
        if (args.Get(1, a) && args.Get(2, b) && args.Get(3, c)) {
            if (info.isLocal || ReceivedValues::Position(Vec3(a, b, c)))
                SetPosition(idView, a, b, c);
            else
                ReceivedValues::Reject(sender, "respawn position");
        }
        return true;
    }
    if (method == "SetRotation") {
        if (args.Get(1, a) && args.Get(2, b) && args.Get(3, c) && args.Get(4, d)) {
            if (ReceivedValues::Rotation(Quat(d, a, b, c)))
                SetRotation(idView, a, b, c, d);
            else
                ReceivedValues::Reject(sender, "respawn rotation");
        }
        return true;
    }
    if (method == "SyncCurrentGasPedalAmount" || method == "SyncCurrentSteeringAmount") {
        if (!args.Get(1, a))
            return true;
        if (!ReceivedValues::DriverInput(a)) {
            ReceivedValues::Reject(sender, method == "SyncCurrentGasPedalAmount" ? "pedal amount"
                                                                                 : "steering amount");
            return true;
        }
        if (method == "SyncCurrentGasPedalAmount")
            SyncCurrentGasPedalAmount(idView, a);
        else
            SyncCurrentSteeringAmount(idView, a);
        return true;
    }
    return false;
}

} // namespace qv::game
