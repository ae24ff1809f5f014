#pragma once
// The room server on the network: one UDP host (ENet, kept inside the .cpp) and, when asked, a
// WebSocket listener, with the RoomHost room logic behind both, serviced by one thread. `quorvel-rooms` runs
// it on its main thread; the game runs one on a thread of its own when no server is configured
// (EmbeddedRoomServer).

#include "engine/net/RoomHost.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// An address a server listens on: a numeric IPv4 address or `localhost`, never a host name to look
/// up (a typo must not turn into a lookup, or into another machine's address).
struct ListenAddress {
    std::string host = "127.0.0.1"; ///< dotted IPv4 (`localhost` reads as 127.0.0.1)
    uint16_t port = 47650;          ///< 0: any free port
};
/// Reads "HOST:PORT" as a ListenAddress (port 0..65535). False with a message in `error` otherwise.
bool ParseListenAddress(std::string_view text, ListenAddress& out, std::string& error);

/// Whether `text` is a serialized web origin as a browser sends it: http(s)://host[:port], with no
/// path, query, user or blank.
bool IsOrigin(std::string_view text);

struct RoomServerSettings {
    std::string host = "127.0.0.1";
    uint16_t port = 47650; ///< 0: any free port (see RoomServer::port)
    /// Players served at once. One ENet host has 4,095 slots; 8 of them are kept free to tell the
    /// players past the cap ServerFull instead of leaving their connects unanswered.
    size_t maxPeers = 4087;
    /// Connections (open or half-open, UDP and WebSocket counted apart) one source address may hold;
    /// attempts past it are refused, counted and logged (at most a line a second). 0: no limit.
    size_t maxPerAddress = 8;
    /// Loopback sources (127.0.0.0/8) skip the per-address limit: for tests and benchmarks that run
    /// many clients on one machine, never for a server players reach.
    bool exemptLoopback = false;
    /// A WebSocket listener beside the UDP one (same thread, same rooms), on wsHost:wsPort (0: any).
    bool webSocket = false;
    std::string wsHost = "127.0.0.1";
    uint16_t wsPort = 0;
    /// Origins ("https://play.example.com") whose web pages may open a WebSocket; empty: any. A
    /// client that sends no Origin header (a native one) is always let in. Refusals are counted and
    /// summed up in at most one log line a second.
    std::vector<std::string> wsAllowedOrigins;
    /// An HTTP endpoint for a fleet manager on metricsHost:metricsPort (0: any): /metrics in the
    /// Prometheus text format, /healthz and /readyz.
    bool metrics = false;
    std::string metricsHost = "127.0.0.1";
    uint16_t metricsPort = 0;
    /// After a drain begins, rooms under way have this long to end before the server stops.
    double drainTimeoutSeconds = 300;
    net::RoomHostSettings rooms;
};

class RoomServer {
public:
    RoomServer();
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    /// Binds the address. False with a message in `error` when it cannot (in use, not local, bad host).
    bool Bind(const RoomServerSettings& settings, std::string& error);
    /// The bound port.
    uint16_t port() const;
    /// The bound WebSocket port (0 without one).
    uint16_t webSocketPort() const;
    /// The bound metrics port (0 without one).
    uint16_t metricsPort() const;
    /// Services the host on this thread until `stop` turns true (checked at least every 5 ms), then
    /// tells every peer the server is going (DisconnectByServer). When `drain` turns true, the server
    /// drains: no new rooms, /readyz answers 503, and it stops once no room is left or
    /// drainTimeoutSeconds have passed.
    void Run(const std::atomic<bool>& stop, const std::atomic<bool>* drain = nullptr);
    /// Runs on a thread of its own until Stop (or destruction).
    void Start();
    void Stop();
    /// Counters of the room logic (read from another thread: a snapshot taken at most 5 ms ago).
    net::RoomHostStats stats() const;
    /// CPU seconds the servicing thread has used (user + system), for benchmarks.
    double threadCpuSeconds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// The server a game with no configured server uses: bound once per process on first use, serviced
/// on its own thread until the process ends.
namespace EmbeddedRoomServer {
/// Binds `host:port` and starts the server unless this process runs one already. False when the port
/// is taken (then another process, another game or a quorvel-rooms, holds it: connect to that one).
bool Ensure(const std::string& host, uint16_t port);
bool running();
} // namespace EmbeddedRoomServer

} // namespace qv
