/*
 * Runs many client connections through one ENet host and turns what ENet reports into Event values
 * for a callback. Connect hands out a number that indexes the peer table and also travels in the
 * peer's data pointer, so Service can name the connection an event belongs to. Packets are only
 * queued by Send and SendBytes; they leave at the next Service or Flush. Without a host, Connect
 * returns -1 and the other calls do nothing.
 */
#include "engine/net/WireClients.h"

#include "engine/net/EnetGlobal.h"

#include <enet/enet.h>

#include <chrono>

namespace qv::net {
namespace {
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

struct WireClients::Impl {
    ENetHost* host = nullptr;
    // Grows with each successful Connect and never shrinks, so numbers are not reused. ENet does
    // reuse its peers, so an ended one must be cleared here or its old number would reach another
    // connection.
    std::vector<ENetPeer*> peers; // by connection number; nullptr once ended
    ~Impl() {
        if (host)
            enet_host_destroy(host);
    }
};

WireClients::WireClients(size_t maxConnections) : _impl(std::make_unique<Impl>()) {
    if (!EnetGlobal::Init())
        return;
    _impl->host = enet_host_create(nullptr, maxConnections, 2, 0, 0);
    if (_impl->host) {
        enet_socket_set_option(_impl->host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
        enet_socket_set_option(_impl->host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    }
}

WireClients::~WireClients() = default;

int WireClients::Connect(const std::string& host, uint16_t port) {
    if (!_impl->host)
        return -1;
    ENetAddress a{};
    if (enet_address_set_host(&a, host.c_str()) != 0)
        return -1;
    a.port = port;
    ENetPeer* peer = enet_host_connect(_impl->host, &a, 2, 0);
    if (!peer)
        return -1;
    // Zero keeps ENet's default retry limit. With minimum and maximum both 5000 ms, a peer is
    // given up once a reliable packet has gone unacknowledged for about five seconds.
    enet_peer_timeout(peer, 0, 5000, 5000);
    const int id = int(_impl->peers.size());
    // Stored one higher so that null data means no number: connection 0 is kept as 1, and Service
    // subtracts the 1 again.
    peer->data = reinterpret_cast<void*>(intptr_t(id + 1));
    _impl->peers.push_back(peer);
    return id;
}

void WireClients::Send(int connection, const Message& message, Channel channel) {
    const std::vector<uint8_t> bytes = Encode(message);
    SendBytes(connection, bytes, channel);
}

void WireClients::SendBytes(int connection, std::span<const uint8_t> bytes, Channel channel) {
    if (connection < 0 || size_t(connection) >= _impl->peers.size() || !_impl->peers[connection])
        return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                            channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet owns the packet once it is queued; when queuing fails it is still ours to free.
    if (enet_peer_send(_impl->peers[connection], uint8_t(channel), packet) != 0)
        enet_packet_destroy(packet);
}

void WireClients::Disconnect(int connection) {
    if (connection < 0 || size_t(connection) >= _impl->peers.size() || !_impl->peers[connection])
        return;
    // Packets already queued go out before the goodbye. The slot stays filled until Service sees
    // the disconnect event.
    enet_peer_disconnect_later(_impl->peers[connection], uint32_t(DisconnectCause::DisconnectByClient));
}

void WireClients::Vanish(int connection) {
    if (connection < 0 || size_t(connection) >= _impl->peers.size() || !_impl->peers[connection])
        return;
    // A reset tells the server nothing and raises no event here, so Service would never clear the
    // slot.
    enet_peer_reset(_impl->peers[connection]);
    _impl->peers[connection] = nullptr;
}

void WireClients::Flush() {
    if (_impl->host)
        enet_host_flush(_impl->host);
}

void WireClients::Service(int timeoutMs, const std::function<void(Event&)>& onEvent) {
    if (!_impl->host)
        return;
    const double until = SteadySeconds() + timeoutMs / 1000.0;
    ENetEvent ev;
    for (;;) {
        const double left = until - SteadySeconds();
        // Past the deadline the wait is 0, which still polls once; a timeoutMs of 0 therefore
        // handles what is ready.
        int r = enet_host_service(_impl->host, &ev, left > 0 ? uint32_t(left * 1000.0) : 0);
        if (r <= 0)
            return;
        while (r > 0) {
            Event out;
            out.connection = int(reinterpret_cast<intptr_t>(ev.peer->data)) - 1;
            out.time = SteadySeconds();
            switch (ev.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    out.type = Event::Connected;
                    // Streams are never thinned out when round trips wobble (set once connected:
                    // configuring a peer mid-handshake breaks it).
                    enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
                    break;
                case ENET_EVENT_TYPE_RECEIVE:
                    out.type = Event::Received;
                    out.bytes.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                    enet_packet_destroy(ev.packet);
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    out.type = Event::Disconnected;
                    out.cause = ev.data ? DisconnectCause(ev.data) : DisconnectCause::ServerTimeout;
                    if (out.connection >= 0 && size_t(out.connection) < _impl->peers.size())
                        _impl->peers[out.connection] = nullptr;
                    break;
                case ENET_EVENT_TYPE_NONE:
                    out.connection = -1;
                    break;
            }
            if (out.connection >= 0)
                onEvent(out);
            // Drains events ENet already holds before the deadline is looked at again, so a busy
            // call can run past timeoutMs.
            r = enet_host_check_events(_impl->host, &ev);
        }
        if (SteadySeconds() >= until)
            return;
    }
}

} // namespace qv::net
