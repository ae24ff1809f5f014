#pragma once
// The room logic of the room service, without sockets: the network server and the in-process service
// feed it each peer's connect, packets and disconnect, and it answers through a RoomHostOutput. It
// matches peers into rooms, hands out actor numbers, member slots and view ids, relays calls and
// streams, keeps each room's buffered calls and live objects for late joiners, and closes empty rooms.
//
// It trusts no peer: every packet is decoded and checked against the sender's state (a hello first,
// one room, its own views only, streams on scene views from the master only, caps on objects and
// buffered calls, a per-peer rate budget). A breach drops that peer with one log line naming the peer
// and the reason; everyone else carries on. It knows nothing of any game.

#include "engine/net/NetTypes.h"
#include "engine/net/Protocol.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::net {

using PeerId = uint32_t;

/// Where RoomHost's answers go.
class RoomHostOutput {
public:
    virtual ~RoomHostOutput() = default;
    virtual void Send(PeerId peer, std::span<const uint8_t> bytes, Channel channel) = 0;
    /// Ends the peer's connection, telling it why. RoomHost has forgotten the peer already.
    virtual void Drop(PeerId peer, DisconnectCause cause) = 0;
};

struct RoomHostSettings {
    int maxRooms = 10'000;
    double messagesPerSecond = 400; ///< per peer
    double messageBurst = 800;
    double bytesPerSecond = 64 * 1024;
    double byteBurst = 128 * 1024;
    double overBudgetSeconds = 2; ///< a peer over its budget this long is dropped
    double helloSeconds = 5;      ///< a connection has this long to say hello
    /// A greeted peer that has been in no room this long is dropped (DisconnectByServer), so that
    /// connections that only hold a slot leave it to new players.
    double idleOutsideRoomSeconds = 10;
};

struct RoomHostStats {
    size_t peers = 0;
    size_t rooms = 0;
    size_t members = 0; ///< peers in a room
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;
    uint64_t dropped = 0; ///< peers the host dropped (breaches, idling, and ServerFull)
    /// Peers dropped, by cause (the host's own and the transports': timeouts, refusals).
    uint64_t dropsByCause[size_t(DisconnectCause::ServerUnreachable) + 1] = {};
    uint64_t refusedConnections = 0; ///< connection attempts past the per-address limit or the cap
    uint64_t noise = 0;          ///< datagrams or frames that belong to no connection or break the framing
    uint64_t refusedValues = 0;  ///< calls and streams not relayed for a value past IsSaneValue
    uint64_t refusedOrigins = 0; ///< WebSocket upgrades from a web page whose origin is not allowed
};

class RoomHost {
public:
    RoomHost(RoomHostOutput& output, RoomHostSettings settings = {});
    ~RoomHost();
    RoomHost(const RoomHost&) = delete;
    RoomHost& operator=(const RoomHost&) = delete;

    /// A transport accepted a connection at `now`. `label` names the peer in log lines (its address).
    void PeerConnected(PeerId peer, std::string label, double now);
    /// The connection ended (timeout, goodbye): the peer leaves its room.
    void PeerDisconnected(PeerId peer);
    /// One packet from a peer; `now` is seconds on a steady clock.
    void Receive(PeerId peer, std::span<const uint8_t> bytes, double now);
    /// Drops the peers that connected more than helloSeconds ago and have not said hello, and those
    /// that have been in no room for idleOutsideRoomSeconds (a connection that only holds a slot would
    /// hold it for ever). Call it now and then (every second is plenty).
    void Tick(double now);
    /// While draining, no room is created (a create is refused with DisconnectByServer); rooms that
    /// exist go on, and their waiting seats may still fill.
    void SetDraining(bool draining) { _draining = draining; }
    bool draining() const { return _draining; }
    /// A transport ended a peer for `cause` on its own (a timeout): counted with the host's drops.
    void CountDrop(DisconnectCause cause) { ++_stats.dropsByCause[size_t(cause)]; }

    const RoomHostStats& stats() const { return _stats; }
    RoomHostStats& mutableStats() { return _stats; }
    const RoomHostSettings& settings() const { return _settings; }

private:
    struct Peer;
    struct Room;

    void Breach(Peer& peer, DisconnectCause cause, const std::string& why);
    bool TakeBudget(Peer& peer, size_t bytes, double now);
    void Handle(Peer& peer, Message& message, std::span<const uint8_t> bytes);
    void OnHello(Peer& peer, Hello& hello);
    Room* FindRoom(const Peer& peer, uint8_t maxPlayers,
                   const std::vector<std::pair<std::string, std::string>>& filter);
    void OnJoinRandom(Peer& peer, const JoinRandom& join);
    void OnCreateRoom(Peer& peer, uint8_t maxPlayers,
                      std::vector<std::pair<std::string, std::string>> properties);
    void OnJoinOrCreate(Peer& peer, JoinOrCreate& request);
    void OnInstantiate(Peer& peer, Instantiate& inst);
    void OnCall(Peer& peer, Call& call);
    void OnStream(Peer& peer, const Stream& stream, std::span<const uint8_t> bytes);
    void RelayForm(std::span<const uint8_t> bytes, int32_t actor);
    bool SaneValues(Peer& peer, const std::vector<NetValue>& values, const char* what, std::string_view name);
    void Enter(Peer& peer, Room& room);
    void LeaveRoom(Peer& peer);
    void SendTo(PeerId peer, const Message& message, Channel channel = Channel::Reliable);
    void SendBytes(PeerId peer, std::span<const uint8_t> bytes, Channel channel);
    Room* RoomOf(const Peer& peer);

    RoomHostOutput& _output;
    RoomHostSettings _settings;
    RoomHostStats _stats;
    std::unordered_map<PeerId, std::unique_ptr<Peer>> _peers;
    // Rooms by creation order: the oldest match first.
    std::map<uint64_t, std::unique_ptr<Room>> _rooms;
    uint64_t _nextRoom = 1;
    double _now = 0; // the latest time a caller gave
    bool _draining = false;
    std::vector<uint8_t> _scratch;
};

} // namespace qv::net
