#pragma once
// The room server's WebSocket listener (libwebsockets, kept inside the .cpp): browsers and other
// WebSocket clients reach the same RoomHost as UDP players, with the framing of WebSocketFrames.h.
// It runs on the server's thread: the server polls the door's one descriptor beside the UDP socket
// and lets it service what is ready. A frame above the packet limit, a text frame or a fragmented message
// closes the socket with one logged cause.

#include "engine/net/NetTypes.h"
#include "engine/net/Protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <poll.h>
#include <span>
#include <string>
#include <vector>

namespace qv::net {

class WebSocketDoor {
public:
    struct Events {
        /// A socket from `address` (IPv4, network order) was accepted: false closes it at once.
        std::function<bool(uint32_t address)> accepting;
        /// That socket has gone (every accepted one is released once).
        std::function<void(uint32_t address)> released;
        /// A socket finished its upgrade; returns the peer id it is known by (0 refuses it, with
        /// the cause in `refused`).
        std::function<uint32_t(const std::string& address, DisconnectCause& refused)> connected;
        std::function<void(uint32_t peer, std::span<const uint8_t> bytes)> packet;
        /// The socket ended by itself (the client closed, or the link failed).
        std::function<void(uint32_t peer)> closed;
        /// Nothing came from the peer (no message, no answer to the keepalive's pings) for the peer
        /// timeout: its socket is being closed with ServerTimeout, and no closed event follows.
        std::function<void(uint32_t peer)> silent;
        /// A socket closed for breaking the framing (counted by the caller); `why` is logged already.
        std::function<void(const std::string& cause)> refusedFrame;
        /// An upgrade refused for its Origin header (not allowed by AllowOrigins); `origin` is the
        /// header as sent, not yet cleaned for a log.
        std::function<void(const std::string& origin)> refusedOrigin;
    };

    explicit WebSocketDoor(Events events);
    ~WebSocketDoor();
    WebSocketDoor(const WebSocketDoor&) = delete;
    WebSocketDoor& operator=(const WebSocketDoor&) = delete;

    /// Web pages whose sockets are accepted: serialized origins ("https://play.example.com", compared
    /// without regard to case). Empty, the default: any. An upgrade without an Origin header (a native
    /// client: only browsers send one) is always accepted; the check keeps other sites' pages from
    /// using the server through their visitors' browsers, it is no proof of who a client is.
    void AllowOrigins(std::vector<std::string> origins);
    /// Listens on `host` (numeric) : `port` (0: any free port). False with a message otherwise.
    bool Listen(const std::string& host, uint16_t port, std::string& error);
    uint16_t port() const;

    /// Queues one message for a peer.
    void Send(uint32_t peer, std::span<const uint8_t> bytes);
    /// Closes a peer's socket with the cause's close code (4000 + cause). No closed event follows.
    void Drop(uint32_t peer, DisconnectCause cause);
    /// Peers with an open socket.
    size_t peerCount() const;

    /// One descriptor that turns readable whenever a socket of the door has work (an epoll set, so
    /// a wake-up costs what is ready, not what is open): poll it beside the UDP socket.
    int pollFd() const;
    /// Services the sockets that are ready (call when pollFd is readable; harmless otherwise).
    void Service();
    /// Writes what Send and Drop queued since the last call. Call once per service cycle, before the
    /// server waits again.
    void FlushPending();
    /// Runs timers (handshake and close timeouts) and the keepalive: a peer quiet for a second is
    /// pinged, once a second, and one silent for kPeerTimeoutMs is hung up (the silent event). Call
    /// every few tens of milliseconds.
    void ServiceTimers();
    /// Closes every socket with `cause` and services until they are gone or `seconds` pass.
    void CloseAll(DisconnectCause cause, double seconds);

    struct Impl;

private:
    void Accept();
    std::unique_ptr<Impl> _impl;
};

} // namespace qv::net
