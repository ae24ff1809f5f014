#pragma once
// An in-process room service for tests: the same RoomHost the server runs, reached without sockets.
// RoomService::UseLoopback(&rooms) routes the game's client here; LoopbackPeer stands for another
// device, speaking the wire protocol directly, so a test can play the other racer of a room.
//
// Packets take `latency` seconds each way on the clock `Time::real` (the frame loop's, so a headless
// test stays deterministic); `streamLoss` drops that share of stream packets (reliable packets are
// never lost, as on the network, where their loss shows only as delay). Packets move when Deliver runs:
// the game's client calls it once per frame; tests may call it too.

#include "engine/net/Protocol.h"
#include "engine/net/RoomHost.h"
#include "engine/net/client/RoomService.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class LoopbackRooms;

/// Another device in a loopback room. Its sends go through the loopback network like the client's.
class LoopbackPeer {
public:
    /// Connects and says hello (as a device with this name and game version).
    void Hello(const std::string& name, const std::string& gameVersion);
    void JoinRandom(const RoomProperties& filter, uint8_t maxPlayers);
    void CreateRoom(uint8_t maxPlayers, const RoomProperties& properties);
    void SetOpen(bool open);
    void Leave();
    /// Instantiates an object with the next view id of this peer's block; returns the id.
    int Instantiate(const std::string& resource, Vec3 position, Quat rotation = Quat{1, 0, 0, 0});
    void Call(int view, std::string_view method, NetTarget target, NetArgs args = {}, int targetActor = 0);
    void Stream(int view, std::vector<NetValue> values);
    /// Any message, as it is (tests of the checks).
    void Send(const net::Message& message, net::Channel channel = net::Channel::Reliable);
    void SendBytes(std::vector<uint8_t> bytes, net::Channel channel = net::Channel::Reliable);
    /// Ends the connection as a lost device would (the host hears of it after the latency).
    void Disconnect();

    /// Messages received since the last Take, in arrival order.
    std::vector<net::Message> Take();
    /// Calls received so far (kept: Take does not clear them), in arrival order.
    const std::vector<net::Call>& calls() const { return _calls; }

    bool connected() const { return _connected; }
    /// Cause the host gave when it dropped this peer (None while connected).
    DisconnectCause cause() const { return _cause; }
    int actor() const { return _actor; }
    int slot() const { return _slot; }
    bool inRoom() const { return _actor != 0; }
    net::PeerId id() const { return _id; }

private:
    friend class LoopbackRooms;
    LoopbackPeer(LoopbackRooms& rooms, net::PeerId id) : _rooms(rooms), _id(id) {}
    void Receive(std::vector<uint8_t> bytes);

    LoopbackRooms& _rooms;
    net::PeerId _id;
    bool _connected = false;
    DisconnectCause _cause = DisconnectCause::None;
    int _actor = 0;
    int _slot = 0;
    int _nextObject = 1;
    std::vector<net::Message> _inbox;
    std::vector<net::Call> _calls;
};

class LoopbackRooms : public net::RoomHostOutput {
public:
    explicit LoopbackRooms(net::RoomHostSettings settings = {});
    ~LoopbackRooms() override;
    LoopbackRooms(const LoopbackRooms&) = delete;
    LoopbackRooms& operator=(const LoopbackRooms&) = delete;

    float latency = 0;    ///< one-way seconds
    float streamLoss = 0; ///< share of stream packets lost, 0..1

    /// A new device (not yet connected: call Hello).
    LoopbackPeer& AddPeer();
    /// Moves every packet that is due by now; safe to call any time on the game thread.
    void Deliver();
    net::RoomHost& host() { return *_host; }

    // --- used by the client's loopback connection (not for tests) ---
    struct Endpoint {
        std::function<void(std::vector<uint8_t>)> receive;
        std::function<void(DisconnectCause)> dropped;
    };
    net::PeerId Open(Endpoint endpoint);
    void SendToHost(net::PeerId from, std::vector<uint8_t> bytes, net::Channel channel);
    void Close(net::PeerId peer);

private:
    friend class LoopbackPeer;
    struct Packet {
        double due;
        net::PeerId from; // 0: from the host
        net::PeerId to;   // 0: to the host
        std::vector<uint8_t> bytes;
        bool close = false; // a disconnect (a cause travels with a host-side drop)
        DisconnectCause cause = DisconnectCause::None;
    };
    void Send(net::PeerId peer, std::span<const uint8_t> bytes, net::Channel channel) override;
    void Drop(net::PeerId peer, DisconnectCause cause) override;
    void Queue(Packet packet, net::Channel channel);
    double Now() const;
    bool Lose();

    std::unique_ptr<net::RoomHost> _host;
    std::deque<Packet> _queue;
    std::vector<std::unique_ptr<LoopbackPeer>> _peers;
    std::map<net::PeerId, Endpoint> _endpoints;
    net::PeerId _nextId = 1;
    uint64_t _lossState = 0x9E3779B97F4A7C15ull;
    bool _delivering = false;
};

} // namespace qv
