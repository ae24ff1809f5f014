#pragma once
// The online half of the race controller, a component beside it on the same object: it hands itself to
// the race as its link. The master client announces the map with the remote call "HandleCreateMap"
// (buffered for late joiners), every peer builds it (adopting its index and start grid) and fades in, the
// local car is spawned over the network on its start slot, and the racers are the online roster's, given
// or denied control.

#include "engine/core/Component.h"
#include "engine/net/client/NetView.h"
#include "engine/net/client/RoomService.h"
#include "game/race/RaceLink.h"

namespace qv::game {

class RaceManager;

class RaceOnline : public Component, public RaceLink, public NetCallReceiver, public RoomCallbacks {
    QV_COMPONENT(RaceOnline)
public:
    static inline Weak<RaceOnline> Instance;

    void OnCreate() override;
    void OnRemoved() override;

    bool Online() const override { return true; }
    /// Draws a map of its own; the master client's is the one announced and built.
    void SetUp() override;
    /// Nothing: the car is spawned once the announced map is built (Start).
    void Begin() override {}
    std::vector<BaseController*> Racers() override;
    /// Hands control to this device's own car.
    void EnableControls() override;
    void DisableControls() override;

    /// Online start of the local racer on its start slot: spawn it, then the collision rule.
    void Start(int slot);
    /// Sends "HandleCreateMap" with the map (and the laps to drive) to every peer, kept for late joiners.
    void HandleCreateMap_RPC(int idMap);
    /// Builds the announced map and adopts its index and grid; `laps` 0 keeps the scene's laps.
    void HandleCreateMap(int idMap, int laps = 0);
    bool OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) override;
    void OnRoomJoined() override;

private:
    /// Spawns the local car over the network on `slot`, announces its slot, name and sub-skin, and sets
    /// up the cameras.
    void SpawnOwnCar(int slot);

    Weak<NetView> _netView;
    Weak<RaceManager> _race;
    bool _mapAnnounced = false; // the announced map was built: later announcements are ignored
};

} // namespace qv::game
