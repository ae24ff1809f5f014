#pragma once
// Many raw connections to a room server, on one UDP host (and WebSocket sockets) serviced by the
// caller's thread: each speaks the wire protocol directly, with nothing of RoomService's checks or its
// game-thread delivery. For server tests (which must also send what a real client never would) and load
// generators.

#include "engine/net/Protocol.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::net {

class WireClients {
public:
    struct Event {
        enum Type { Connected, Received, Disconnected } type = Received;
        int connection = 0;
        std::vector<uint8_t> bytes;                    ///< Received
        DisconnectCause cause = DisconnectCause::None; ///< Disconnected
        double time = 0;                               ///< steady seconds at servicing
    };

    explicit WireClients(size_t maxConnections = 64);
    ~WireClients();
    WireClients(const WireClients&) = delete;
    WireClients& operator=(const WireClients&) = delete;

    /// Starts a connection to `host:port`; its events name the returned number. -1 when none is free.
    int Connect(const std::string& host, uint16_t port);
    /// The same over WebSocket (to a server's --listen-ws port): connects and upgrades at once (-1 when
    /// that fails); its Connected event comes with the next Service. Channels mean nothing here.
    /// `origin`, when given, is sent as a web page's Origin header.
    int ConnectWebSocket(const std::string& host, uint16_t port, const std::string& origin = {});
    void Send(int connection, const Message& message, Channel channel = Channel::Reliable);
    void SendBytes(int connection, std::span<const uint8_t> bytes, Channel channel = Channel::Reliable);
    /// Goodbye, as a client closing (the server hears at once).
    void Disconnect(int connection);
    /// Silent end, as a device that lost power (the server notices only by its timeout).
    void Vanish(int connection);
    /// Sends what is queued and handles events for up to `timeoutMs`, calling `onEvent` for each.
    void Service(int timeoutMs, const std::function<void(Event&)>& onEvent);
    /// The same until the steady clock (in seconds, as Event::time) reaches `until`: for callers that
    /// wait for a moment finer than a millisecond. It sleeps on the sockets meanwhile.
    void ServiceUntil(double until, const std::function<void(Event&)>& onEvent);
    /// Sends what is queued now.
    void Flush();

private:
    void ServiceUdp(const std::function<void(Event&)>& onEvent);
    void ServiceWebSockets(const std::function<void(Event&)>& onEvent);
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// The first datagram of a UDP connect with `connectId`, as a client sends it to open a handshake: for
/// tests that send it and never complete the handshake (a half-open flood).
std::vector<uint8_t> HalfOpenConnectDatagram(uint32_t connectId);

} // namespace qv::net
