// The client's connection over UDP. One thread owns the ENet host: it sends what the game queued,
// receives, keeps the connection alive (pings, resends, the 5 s timeout) even while the game thread is
// busy loading a scene, and posts every event to the Dispatch queue for the game thread.

#include "engine/core/Dispatch.h"
#include "engine/core/Log.h"
#include "engine/net/EnetGlobal.h"
#include "engine/net/client/RoomService.h"
#include "engine/net/client/RoomTransport.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace qv::net {
namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

constexpr uint32_t kTimeoutMs = kPeerTimeoutMs;

class EnetTransport : public RoomTransport {
public:
    EnetTransport(const RoomServerAddress& address, TransportEvents events)
        : _events(std::move(events)), _address(address) {
        // Even the name lookup happens on the connection's thread: a slow resolver never stalls a frame.
        _thread = std::thread([this] {
            if (Open())
                Run();
        });
    }

    ~EnetTransport() override { Close(); }

    void Send(std::vector<uint8_t> bytes, Channel channel) override {
        std::lock_guard lock(_mutex);
        _outbox.emplace_back(std::move(bytes), channel);
    }

    void Close() override {
        _closing = true;
        if (_thread.joinable())
            _thread.join();
        if (_host) {
            enet_host_destroy(_host);
            _host = nullptr;
        }
    }

    double Clock() const override { return SteadySeconds(); }

private:
    bool Open() {
        if (!EnetGlobal::Init()) {
            Fail(DisconnectCause::ServerUnreachable, "the network layer did not start");
            return false;
        }
        ENetAddress a{};
        if (enet_address_set_host(&a, _address.host.c_str()) != 0) {
            Fail(DisconnectCause::InvalidAddress, fmt::format("unknown host \"{}\"", _address.host));
            return false;
        }
        a.port = _address.port;
        _host = enet_host_create(nullptr, 1, 2, 0, 0);
        if (!_host) {
            Fail(DisconnectCause::ServerUnreachable, "no UDP socket");
            return false;
        }
        _host->maximumPacketSize = kMaxPacketBytes;
        _peer = enet_host_connect(_host, &a, 2, 0);
        if (!_peer) {
            Fail(DisconnectCause::ServerUnreachable, "no connection slot");
            return false;
        }
        enet_peer_timeout(_peer, 0, kTimeoutMs, kTimeoutMs);
        return true;
    }

    void Fail(DisconnectCause cause, const std::string& why) {
        Log::Warning("room service: {}", why);
        Dispatch::Post([closed = _events.closed, cause] { closed(cause); });
    }

    void SendQueued() {
        std::vector<std::pair<std::vector<uint8_t>, Channel>> batch;
        {
            std::lock_guard lock(_mutex);
            batch.swap(_outbox);
        }
        for (auto& [bytes, channel] : batch) {
            const bool reliable = channel == Channel::Reliable;
            ENetPacket* packet =
                enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            if (enet_peer_send(_peer, uint8_t(channel), packet) != 0)
                enet_packet_destroy(packet);
        }
        if (!batch.empty())
            enet_host_flush(_host);
    }

    void Run() {
        bool connected = false;
        while (!_closing.load()) {
            if (connected)
                SendQueued();
            ENetEvent ev;
            int r = enet_host_service(_host, &ev, 1);
            while (r > 0) {
                switch (ev.type) {
                    case ENET_EVENT_TYPE_CONNECT:
                        connected = true;
                        _connectedAt = _host->serviceTime;
                        // Streams are small and frequent: never thin them out when round trips wobble
                        // (set once connected: configuring a peer mid-handshake breaks it).
                        enet_peer_throttle_configure(_peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
                        Dispatch::Post([f = _events.connected] { f(); });
                        break;
                    case ENET_EVENT_TYPE_RECEIVE: {
                        std::vector<uint8_t> bytes(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                        enet_packet_destroy(ev.packet);
                        Dispatch::Post([f = _events.packet, b = std::move(bytes),
                                        t = SteadySeconds()]() mutable { f(std::move(b), t); });
                        break;
                    }
                    case ENET_EVENT_TYPE_DISCONNECT: {
                        // The server puts its cause in the disconnect; none means the link went silent.
                        DisconnectCause cause = DisconnectCause::ServerUnreachable;
                        if (connected)
                            cause = ev.data != 0 && ev.data <= uint32_t(DisconnectCause::ServerUnreachable)
                                        ? DisconnectCause(ev.data)
                                        : DisconnectCause::ServerTimeout;
                        _peer = nullptr;
                        Dispatch::Post([f = _events.closed, cause] { f(cause); });
                        return;
                    }
                    case ENET_EVENT_TYPE_NONE:
                        break;
                }
                r = enet_host_check_events(_host, &ev);
            }
            // The server answers a ping every second: silence as long as the timeout means it is gone
            // (ENet alone would notice up to half a second later).
            // ENet sets the last-receive time only once something is acknowledged: count from the
            // connect until then.
            enet_uint32 heard = _peer ? _peer->lastReceiveTime : 0;
            if (ENET_TIME_LESS(heard, _connectedAt))
                heard = _connectedAt;
            if (connected && _peer && ENET_TIME_DIFFERENCE(_host->serviceTime, heard) > kPeerTimeoutMs) {
                enet_peer_reset(_peer);
                _peer = nullptr;
                Dispatch::Post([f = _events.closed] { f(DisconnectCause::ServerTimeout); });
                return;
            }
        }
        if (!_peer)
            return;
        // Closing: send what is queued, then a goodbye, and wait briefly for it to be acknowledged.
        if (connected) {
            SendQueued();
            enet_peer_disconnect_later(_peer, uint32_t(DisconnectCause::DisconnectByClient));
            const double until = SteadySeconds() + 0.3;
            ENetEvent ev;
            while (SteadySeconds() < until) {
                const int r = enet_host_service(_host, &ev, 5);
                if (r < 0 || (r > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT))
                    return;
                if (r > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(ev.packet);
            }
        }
        enet_peer_reset(_peer);
    }

    TransportEvents _events;
    RoomServerAddress _address;
    ENetHost* _host = nullptr;
    ENetPeer* _peer = nullptr;
    enet_uint32 _connectedAt = 0;
    std::thread _thread;
    std::atomic<bool> _closing{false};
    std::mutex _mutex;
    std::vector<std::pair<std::vector<uint8_t>, Channel>> _outbox;
};

} // namespace

std::unique_ptr<RoomTransport> OpenNetwork(const RoomServerAddress& address, TransportEvents events) {
    return std::make_unique<EnetTransport>(address, std::move(events));
}

} // namespace qv::net
