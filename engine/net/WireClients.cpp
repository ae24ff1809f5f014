#include "engine/net/WireClients.h"

#include "engine/net/EnetGlobal.h"
#include "engine/net/WebSocketFrames.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>
#include <utility>

namespace qv::net {
namespace {
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

struct WireClients::Impl {
    ENetHost* host = nullptr;
    std::vector<ENetPeer*> peers; // by connection number; nullptr once ended (or a WebSocket one)
    // WebSocket connections by number (nullptr for UDP ones or once ended); a vanished one stays
    // open but is never read or written again, as a device that lost power.
    std::vector<std::unique_ptr<WebSocketClientSocket>> ws;
    std::vector<bool> vanished;
    std::vector<int> justConnected;
    size_t wsCount = 0;
    size_t udpCount = 0; // UDP connections ever started: without one the host is never serviced
    int epollFd = -1;    // the WebSocket sockets
    // WebSocket connections with bytes their socket did not take yet, each listed once.
    std::vector<int> backlog;
    std::vector<bool> inBacklog;
    void Backlogged(int c, const WebSocketClientSocket& w) {
        if (size_t(c) >= inBacklog.size())
            inBacklog.resize(size_t(c) + 1, false);
        const bool waits = w.open() && w.wantsWrite();
        if (waits && !inBacklog[c])
            backlog.push_back(c);
        inBacklog[c] = waits;
    }
    WebSocketClientSocket* Ws(int c) {
        return c >= 0 && size_t(c) < ws.size() && !vanished[c] ? ws[c].get() : nullptr;
    }
    int Add(ENetPeer* peer, std::unique_ptr<WebSocketClientSocket> socket) {
        peers.push_back(peer);
        ws.push_back(std::move(socket));
        vanished.push_back(false);
        return int(peers.size()) - 1;
    }
    ~Impl() {
        if (host)
            enet_host_destroy(host);
        if (epollFd >= 0)
            close(epollFd);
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
    enet_peer_timeout(peer, 0, 5000, 5000);
    ++_impl->udpCount;
    const int id = _impl->Add(peer, nullptr);
    peer->data = reinterpret_cast<void*>(intptr_t(id + 1));
    return id;
}

int WireClients::ConnectWebSocket(const std::string& host, uint16_t port, const std::string& origin) {
    if (!_impl->host)
        return -1;
    auto socket = std::make_unique<WebSocketClientSocket>();
    DisconnectCause cause;
    std::string error;
    if (!socket->Open(host, port, 3000, cause, error, origin))
        return -1;
    if (_impl->epollFd < 0) {
        _impl->epollFd = epoll_create1(EPOLL_CLOEXEC);
    }
    const int fd = socket->fd();
    const int id = _impl->Add(nullptr, std::move(socket));
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = uint32_t(id);
    epoll_ctl(_impl->epollFd, EPOLL_CTL_ADD, fd, &ev);
    ++_impl->wsCount;
    _impl->justConnected.push_back(id);
    return id;
}

void WireClients::Send(int connection, const Message& message, Channel channel) {
    const std::vector<uint8_t> bytes = Encode(message);
    SendBytes(connection, bytes, channel);
}

void WireClients::SendBytes(int connection, std::span<const uint8_t> bytes, Channel channel) {
    if (WebSocketClientSocket* w = _impl->Ws(connection)) {
        w->SendMessage(bytes);
        _impl->Backlogged(connection, *w);
        return;
    }
    if (connection < 0 || size_t(connection) >= _impl->peers.size() || !_impl->peers[connection])
        return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                            channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(_impl->peers[connection], uint8_t(channel), packet) != 0)
        enet_packet_destroy(packet);
}

void WireClients::Disconnect(int connection) {
    if (WebSocketClientSocket* w = _impl->Ws(connection)) {
        w->Close(1000);
        _impl->ws[connection].reset();
        return;
    }
    if (connection < 0 || size_t(connection) >= _impl->peers.size() || !_impl->peers[connection])
        return;
    enet_peer_disconnect_later(_impl->peers[connection], uint32_t(DisconnectCause::DisconnectByClient));
}

void WireClients::Vanish(int connection) {
    if (WebSocketClientSocket* w = _impl->Ws(connection)) {
        epoll_ctl(_impl->epollFd, EPOLL_CTL_DEL, w->fd(), nullptr); // never read again
        _impl->vanished[connection] = true;
        return;
    }
    if (connection < 0 || size_t(connection) >= _impl->peers.size() || !_impl->peers[connection])
        return;
    enet_peer_reset(_impl->peers[connection]);
    _impl->peers[connection] = nullptr;
}

void WireClients::Flush() {
    if (_impl->host)
        enet_host_flush(_impl->host);
}

void WireClients::Service(int timeoutMs, const std::function<void(Event&)>& onEvent) {
    ServiceUntil(SteadySeconds() + timeoutMs / 1000.0, onEvent);
}

// Handles what has arrived, then sleeps on the sockets (the UDP one and the WebSocket set) until
// something arrives or `until` comes, and so on until then: a caller that waits pays nothing for the
// time it waits, and a datagram is handled as soon as it lands.
void WireClients::ServiceUntil(double until, const std::function<void(Event&)>& onEvent) {
    if (!_impl->host)
        return;
    for (;;) {
        if (_impl->wsCount > 0)
            ServiceWebSockets(onEvent);
        if (_impl->udpCount > 0)
            ServiceUdp(onEvent);
        const double left = until - SteadySeconds();
        if (left <= 0)
            return;
        pollfd fds[2];
        nfds_t count = 0;
        if (_impl->udpCount > 0)
            fds[count++] = {_impl->host->socket, POLLIN, 0};
        if (_impl->epollFd >= 0)
            fds[count++] = {_impl->epollFd, POLLIN, 0};
        timespec wait{};
        wait.tv_sec = time_t(left);
        wait.tv_nsec = long((left - double(wait.tv_sec)) * 1e9);
        ppoll(fds, count, &wait, nullptr);
    }
}

void WireClients::ServiceUdp(const std::function<void(Event&)>& onEvent) {
    ENetEvent ev;
    int r = enet_host_service(_impl->host, &ev, 0);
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
        r = enet_host_check_events(_impl->host, &ev);
    }
}

void WireClients::ServiceWebSockets(const std::function<void(Event&)>& onEvent) {
    for (int c : std::exchange(_impl->justConnected, {})) {
        Event e;
        e.type = Event::Connected;
        e.connection = c;
        e.time = SteadySeconds();
        onEvent(e);
    }
    // What a send could not hand over at once goes first.
    for (int c : std::exchange(_impl->backlog, {}))
        if (WebSocketClientSocket* w = _impl->Ws(c)) {
            w->Flush();
            _impl->Backlogged(c, *w);
        } else if (size_t(c) < _impl->inBacklog.size()) {
            _impl->inBacklog[c] = false;
        }
    epoll_event ready[256];
    const int n = epoll_wait(_impl->epollFd, ready, 256, 0);
    std::vector<WebSocketClientSocket::Incoming> incoming;
    for (int i = 0; i < n; ++i) {
        const int c = int(ready[i].data.u32);
        WebSocketClientSocket* w = _impl->Ws(c);
        if (!w || !w->open())
            continue;
        incoming.clear();
        w->Read(incoming);
        _impl->Backlogged(c, *w); // a ping's answer may wait too
        for (auto& in : incoming) {
            Event e;
            e.connection = c;
            e.time = SteadySeconds();
            if (in.type == WebSocketClientSocket::Incoming::Closed) {
                e.type = Event::Disconnected;
                e.cause = in.cause;
                onEvent(e);
                _impl->ws[c].reset();
                break;
            }
            e.type = Event::Received;
            e.bytes = std::move(in.bytes);
            onEvent(e);
        }
    }
}

std::vector<uint8_t> HalfOpenConnectDatagram(uint32_t connectId) {
    struct {
        ENetProtocolHeader header;
        ENetProtocolConnect connect;
    } __attribute__((packed)) d{};
    // ENet's header flags and command flags are enums of their own, combined as the wire wants.
    // NOLINTBEGIN(bugprone-suspicious-enum-usage)
    d.header.peerID = htons(ENET_PROTOCOL_MAXIMUM_PEER_ID | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME);
    d.header.sentTime = htons(1);
    d.connect.header.command = ENET_PROTOCOL_COMMAND_CONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
    // NOLINTEND(bugprone-suspicious-enum-usage)
    d.connect.header.channelID = 0xFF;
    d.connect.header.reliableSequenceNumber = htons(1);
    d.connect.outgoingPeerID = htons(uint16_t(connectId & 0x7FF));
    d.connect.incomingSessionID = d.connect.outgoingSessionID = 0xFF;
    d.connect.mtu = htonl(1392);
    d.connect.windowSize = htonl(32768);
    d.connect.channelCount = htonl(2);
    d.connect.packetThrottleInterval = htonl(5000);
    d.connect.packetThrottleAcceleration = htonl(2);
    d.connect.packetThrottleDeceleration = htonl(2);
    d.connect.connectID = connectId;
    std::vector<uint8_t> bytes(sizeof d);
    std::memcpy(bytes.data(), &d, sizeof d);
    return bytes;
}

} // namespace qv::net
