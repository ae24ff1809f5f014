#include "engine/net/client/LoopbackRooms.h"

#include "engine/core/Dispatch.h"
#include "engine/core/Time.h"
#include "engine/net/client/RoomTransport.h"

#include <algorithm>
#include <fmt/format.h>

namespace qv {

// --- LoopbackPeer ---

void LoopbackPeer::Hello(const std::string& name, const std::string& gameVersion) {
    _connected = true;
    _cause = DisconnectCause::None;
    Send(net::Hello{net::kProtocolVersion, gameVersion, name});
}

void LoopbackPeer::JoinRandom(const RoomProperties& filter, uint8_t maxPlayers) {
    Send(net::JoinRandom{maxPlayers, {filter.begin(), filter.end()}});
}

void LoopbackPeer::CreateRoom(uint8_t maxPlayers, const RoomProperties& properties) {
    Send(net::CreateRoom{maxPlayers, {properties.begin(), properties.end()}});
}

void LoopbackPeer::SetOpen(bool open) {
    Send(net::SetOpen{open});
}

void LoopbackPeer::Leave() {
    Send(net::Leave{});
    _actor = 0;
}

int LoopbackPeer::Instantiate(const std::string& resource, Vec3 position, Quat rotation) {
    const int view = _actor * net::kViewsPerActor + _nextObject++;
    Send(net::Instantiate{0, view, resource, position, rotation, 0});
    return view;
}

void LoopbackPeer::Call(int view, std::string_view method, NetTarget target, NetArgs args, int targetActor) {
    Send(net::Call{0, view, target, targetActor, std::string(method), std::move(args.values)});
}

void LoopbackPeer::Stream(int view, std::vector<NetValue> values) {
    Send(net::Stream{0, view, std::move(values)}, net::Channel::Sequenced);
}

void LoopbackPeer::Send(const net::Message& message, net::Channel channel) {
    SendBytes(net::Encode(message), channel);
}

void LoopbackPeer::SendBytes(std::vector<uint8_t> bytes, net::Channel channel) {
    if (!_connected)
        return;
    _rooms.SendToHost(_id, std::move(bytes), channel);
}

void LoopbackPeer::Disconnect() {
    if (!_connected)
        return;
    _rooms.Close(_id);
    _connected = false;
    _actor = 0;
}

std::vector<net::Message> LoopbackPeer::Take() {
    std::vector<net::Message> out;
    out.swap(_inbox);
    return out;
}

void LoopbackPeer::Receive(std::vector<uint8_t> bytes) {
    net::Message m;
    if (net::Decode(bytes, m) != net::DecodeError::None)
        return;
    if (auto* joined = std::get_if<net::Joined>(&m)) {
        _actor = joined->actor;
        _slot = joined->slot;
        _nextObject = 1;
    }
    if (auto* call = std::get_if<net::Call>(&m))
        _calls.push_back(*call);
    _inbox.push_back(std::move(m));
}

// --- LoopbackRooms ---

LoopbackRooms::LoopbackRooms(net::RoomHostSettings settings)
    : _host(std::make_unique<net::RoomHost>(*this, settings)) {}

LoopbackRooms::~LoopbackRooms() = default;

double LoopbackRooms::Now() const {
    return Time::real;
}

bool LoopbackRooms::Lose() {
    if (streamLoss <= 0)
        return false;
    // A fixed xorshift sequence: a lossy test loses the same packets every run.
    _lossState ^= _lossState << 13;
    _lossState ^= _lossState >> 7;
    _lossState ^= _lossState << 17;
    return double(_lossState >> 11) / double(1ull << 53) < streamLoss;
}

LoopbackPeer& LoopbackRooms::AddPeer() {
    const net::PeerId id = _nextId++;
    _peers.push_back(std::unique_ptr<LoopbackPeer>(new LoopbackPeer(*this, id)));
    LoopbackPeer* peer = _peers.back().get();
    _endpoints[id] = Endpoint{[peer](std::vector<uint8_t> b) { peer->Receive(std::move(b)); },
                              [peer](DisconnectCause cause) {
                                  peer->_connected = false;
                                  peer->_cause = cause;
                                  peer->_actor = 0;
                              }};
    _host->PeerConnected(id, fmt::format("loopback peer {}", id), Now());
    return *peer;
}

net::PeerId LoopbackRooms::Open(Endpoint endpoint) {
    const net::PeerId id = _nextId++;
    _endpoints[id] = std::move(endpoint);
    _host->PeerConnected(id, fmt::format("loopback client {}", id), Now());
    return id;
}

void LoopbackRooms::Queue(Packet packet, net::Channel channel) {
    if (channel == net::Channel::Sequenced && Lose())
        return;
    _queue.push_back(std::move(packet));
}

void LoopbackRooms::SendToHost(net::PeerId from, std::vector<uint8_t> bytes, net::Channel channel) {
    Queue({Now() + latency, from, 0, std::move(bytes)}, channel);
}

void LoopbackRooms::Close(net::PeerId peer) {
    _endpoints.erase(peer);
    _queue.push_back({Now() + latency, peer, 0, {}, true});
}

void LoopbackRooms::Send(net::PeerId peer, std::span<const uint8_t> bytes, net::Channel channel) {
    Queue({Now() + latency, 0, peer, {bytes.begin(), bytes.end()}}, channel);
}

void LoopbackRooms::Drop(net::PeerId peer, DisconnectCause cause) {
    _queue.push_back({Now() + latency, 0, peer, {}, true, cause});
}

void LoopbackRooms::Deliver() {
    if (_delivering)
        return; // a delivery that sends more is picked up by the same loop
    _delivering = true;
    const double now = Now();
    _host->Tick(now);
    // Every packet has the same latency, so the queue is in due order; newer sends join its end.
    while (!_queue.empty() && _queue.front().due <= now + 1e-9) {
        Packet p = std::move(_queue.front());
        _queue.pop_front();
        if (p.to == 0) {
            if (p.close)
                _host->PeerDisconnected(p.from);
            else
                _host->Receive(p.from, p.bytes, now);
            continue;
        }
        auto it = _endpoints.find(p.to);
        if (it == _endpoints.end())
            continue;
        if (p.close) {
            Endpoint e = std::move(it->second);
            _endpoints.erase(it);
            e.dropped(p.cause);
        } else {
            it->second.receive(std::move(p.bytes));
        }
    }
    _delivering = false;
}

namespace net {
namespace {

class LoopbackTransport : public RoomTransport {
public:
    LoopbackTransport(LoopbackRooms& rooms, TransportEvents events) : _rooms(rooms) {
        auto alive = _alive;
        _id = rooms.Open({[alive, f = events.packet](std::vector<uint8_t> b) {
                              Dispatch::Post([alive, f, b = std::move(b)]() mutable {
                                  if (*alive)
                                      f(std::move(b), Time::real);
                              });
                          },
                          [alive, f = events.closed](DisconnectCause cause) {
                              Dispatch::Post([alive, f, cause] {
                                  if (*alive)
                                      f(cause);
                              });
                          }});
        // The loopback connection is up at once; the hello goes at the next dispatch point.
        Dispatch::Post([alive, f = events.connected] {
            if (*alive)
                f();
        });
    }
    ~LoopbackTransport() override { Close(); }

    void Send(std::vector<uint8_t> bytes, Channel channel) override {
        if (*_alive)
            _rooms.SendToHost(_id, std::move(bytes), channel);
    }
    void Close() override {
        if (!*_alive)
            return;
        *_alive = false;
        _rooms.Close(_id);
    }
    void Pump() override { _rooms.Deliver(); }
    double Clock() const override { return Time::real; }

private:
    LoopbackRooms& _rooms;
    PeerId _id = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<RoomTransport> OpenLoopback(LoopbackRooms& rooms, TransportEvents events) {
    return std::make_unique<LoopbackTransport>(rooms, std::move(events));
}

} // namespace net
} // namespace qv
