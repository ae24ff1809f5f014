#pragma once
// The online race scene's roster: the racers in the room by start slot (`listPlayer`). Once this
// client is in a room it takes its start slot, has the race controller spawn its own car there, counts
// the racers while the room fills and moves the game manager to Start when the room holds the expected
// number. There is no authority: every client keeps its own roster and reaches the same picture through
// the buffered "SetIDStartPositionAndSkin" calls of the cars.
//
// The start slot is the member slot the room server handed out at join (the lowest free one, joins
// taken one at a time), so two clients joining at the same moment never share a slot.

#include "engine/core/Component.h"
#include "engine/net/client/NetView.h"
#include "engine/net/client/RoomService.h"

#include <vector>

namespace qv {
class SceneObject;
}

namespace qv::game {

class Player;
class ListMapAndCar;

class RoomNetworkManager : public Component, public NetCallReceiver, public RoomCallbacks {
    QV_COMPONENT(RoomNetworkManager)
public:
    /// The live roster of the online race scene; empty elsewhere (other screens ask whether one exists).
    static inline Weak<RoomNetworkManager> Instance;
    // Before the race controller, the companions and the recorder: a car removed at the end of the last
    // frame leaves the ranking before anyone reads it this frame.
    int ExecutionOrder() const override { return -20; }
    /// Racers a room is made and sought for, whatever size the menu picked.
    static constexpr int kRoomSize = 2;
    /// Send rates of a race, per second: remote calls, and the cars' streamed poses.
    static constexpr int kRaceSendRate = 150, kRaceStreamRate = 75;

    Weak<ListMapAndCar> listMapAndCar; ///< scene: the catalogue the selected car comes from
    /// The catalogue car at the saved "MainIDSkin": its object name names the networked car resource.
    Weak<SceneObject> Player;
    /// Entry i: the racer on start slot i, or empty. Scene setup gives the length (at least the size).
    std::vector<Weak<game::Player>> listPlayer;
    int currentID = 0; ///< this client's start slot
    Weak<NetView> netView;
    bool onceTime = false; ///< set when the slot is chosen: the next frame spawns the own car
    int countPlayer = 0;   ///< racers present, recounted every frame while searching

    /// 0.5 s after joining: announce, then spawn the own car on the next frame.
    Sequence JoinedRoomEvent();
    void SetActivePositionPlayer_RPC();
    /// Receiver of "SetActivePositionPlayer". The slot comes from the server, so nothing is recomputed.
    void SetActivePositionPlayer();
    /// Puts `racer` on `slot` of the roster, as announced by the call `info` describes. False (with a
    /// warning) for a slot outside the roster, and, for a car of a room's member, unless the sender
    /// owns the car, `slot` is the member slot the server gave its owner, and the owner has no other
    /// car in the roster (those warnings once per sender).
    bool TakeSlot(int slot, game::Player& racer, const NetCallInfo& info);
    /// Occupied entries (a racer whose car is gone counts as empty).
    int CountRacers() const;

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnRemoved() override;
    bool OnNetCall(std::string_view method, const NetArgs& args, const NetCallInfo& info) override;
    void OnRoomJoined() override;
    void OnActorLeft(const RoomActor& actor) override;
    void OnServerDisconnected(DisconnectCause cause) override;

    /// The server said another member left the room while this client stayed connected: the only
    /// departure that lets the last racer win.
    bool opponentLeftRoom() const { return _opponentLeftRoom; }
    /// This client's own connection ended without it asking (its link or the server failed; it cannot
    /// tell which). The race is then lost, never won: cutting the network gains nothing.
    bool connectionLost() const { return _connectionLost; }

private:
    bool _opponentLeftRoom = false;
    bool _connectionLost = false;
};

} // namespace qv::game
