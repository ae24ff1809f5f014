#include "engine/net/RoomServer.h"

#include "engine/core/Log.h"
#include "engine/net/EnetGlobal.h"
#include "engine/net/HttpProbe.h"
#include "engine/net/WebSocketDoor.h"

#include <algorithm>
#include <enet/enet.h>
#include <enet/protocol.h>
#include <enet/time.h>

#include <arpa/inet.h>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace qv {
namespace {

constexpr size_t kFullReplySlots = 8;
// A connect handshake that has not finished this long after it began is given up: half-open
// connections must not hold slots for ENet's own 30 s.
constexpr double kHalfOpenSeconds = 2.0;

bool IsLoopback(uint32_t hostNetworkOrder) {
    return (ntohl(hostNetworkOrder) >> 24) == 127;
}

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool ParseListenAddress(std::string_view text, ListenAddress& out, std::string& error) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        error = fmt::format("\"{}\" is not HOST:PORT", text);
        return false;
    }
    std::string host(text.substr(0, colon));
    const std::string_view portText = text.substr(colon + 1);
    if (host == "localhost")
        host = "127.0.0.1";
    in_addr numeric{};
    if (inet_pton(AF_INET, host.c_str(), &numeric) != 1) {
        error = fmt::format("\"{}\" is not a numeric IPv4 address or localhost", host);
        return false;
    }
    unsigned port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port > 65535) {
        error = fmt::format("\"{}\" is not a port (0-65535)", portText);
        return false;
    }
    out.host = std::move(host);
    out.port = uint16_t(port);
    return true;
}

bool IsOrigin(std::string_view text) {
    std::string_view rest;
    for (std::string_view scheme : {"http://", "https://"})
        if (text.size() > scheme.size() && text.substr(0, scheme.size()) == scheme)
            rest = text.substr(scheme.size());
    if (rest.empty())
        return false;
    const size_t bracket = rest.front() == '[' ? rest.find(']') : 0; // an IPv6 literal
    if (bracket == std::string_view::npos)
        return false;
    const size_t colon = rest.find(':', bracket);
    const std::string_view host = colon == std::string_view::npos ? rest : rest.substr(0, colon);
    if (host.empty() || host.find_first_of("/?#@ \t") != std::string_view::npos)
        return false;
    if (colon != std::string_view::npos) {
        const std::string_view port = rest.substr(colon + 1);
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 ||
            value > 65535)
            return false;
    }
    for (char c : host)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

struct RoomServer::Impl : net::RoomHostOutput {
    ENetHost* host = nullptr;
    std::unique_ptr<net::RoomHost> rooms;
    std::unordered_map<net::PeerId, ENetPeer*> peers;
    std::unique_ptr<net::WebSocketDoor> door;
    std::unique_ptr<net::HttpProbe> probe;
    double lastDoorTimers = 0;
    std::vector<pollfd> pollScratch;
    RoomServerSettings settings;
    std::atomic<bool> draining{false};
    // Relay latency: each packet's arrival, observed when what it caused has been flushed.
    std::vector<double> arrivals;
    static constexpr double kLatencyBounds[] = {25e-6, 50e-6,  100e-6, 250e-6, 500e-6,
                                                1e-3,  2.5e-3, 5e-3,   10e-3,  25e-3};
    uint64_t latencyBuckets[std::size(kLatencyBounds)] = {};
    uint64_t latencyCount = 0;
    double latencySum = 0;
    std::unordered_map<net::PeerId, double> wsPeers; // last time each was heard from
    // Each service of the UDP host walks all its 4,095 peer slots, open or not. Beside other doors it
    // is serviced when a datagram waits, or for its own timers (resends, pings) at least every 5 ms,
    // and flushed when something was queued for a UDP peer.
    bool udpQueued = false;
    double lastUdpService = 0;
    net::PeerId nextPeer = 1;
    std::thread thread;
    std::atomic<bool> stop{false};
    mutable std::mutex statsMutex;
    net::RoomHostStats stats;
    std::atomic<clockid_t> cpuClock{0};
    std::atomic<bool> hasCpuClock{false};
    size_t maxPeers = 0;
    size_t maxPerAddress = 8;
    bool exemptLoopback = false;
    // Half-open UDP peers by slot index, with the time each was first seen half-open.
    std::unordered_map<size_t, double> halfOpen;
    // Refused attempts and noise since the last summary line, and the addresses already named.
    uint64_t refusedSinceLog = 0, noiseSinceLog = 0, originsSinceLog = 0;
    std::string lastRefusedOrigin;
    double lastGuardLog = 0;
    std::unordered_map<uint32_t, bool> noisyAddresses;
    std::unordered_map<uint32_t, size_t> wsPerAddress; // open WebSocket sockets by source address
    std::unordered_map<net::PeerId, uint32_t> wsAddressOf;

    ~Impl() override {
        if (host)
            enet_host_destroy(host);
    }

    size_t PeerCount() const { return peers.size() + wsPeers.size(); }

    bool Limited(uint32_t address) const {
        return maxPerAddress != 0 && !(exemptLoopback && IsLoopback(address));
    }

    size_t UdpPeersFrom(uint32_t address) const {
        size_t n = 0;
        for (size_t i = 0; i < host->peerCount; ++i) {
            const ENetPeer& p = host->peers[i];
            if (p.state != ENET_PEER_STATE_DISCONNECTED && p.state != ENET_PEER_STATE_ZOMBIE &&
                p.address.host == address)
                ++n;
        }
        return n;
    }

    // Every datagram passes here before ENet reads it: connects past the per-address limit and
    // datagrams that belong to no connection are stopped and counted instead of vanishing unseen.
    // ENet's hosts carry no user pointer: the servicing thread names the server it runs.
    static inline thread_local Impl* tServing = nullptr;
    static int Intercept(ENetHost* h, ENetEvent*) {
        Impl* self = tServing;
        return self && self->host == h ? self->Screen() : 0;
    }
    int Screen() {
        const uint32_t from = host->receivedAddress.host;
        if (host->receivedDataLength < 2) {
            Noise(from, "a datagram too short for a header");
            return 1;
        }
        const uint16_t word = uint16_t((host->receivedData[0] << 8) | host->receivedData[1]);
        const uint16_t peerId =
            word & ~uint16_t(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
        if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
            // A connect attempt (or its resend).
            if (Limited(from) && UdpPeersFrom(from) >= maxPerAddress) {
                ++refusedSinceLog;
                ++rooms->mutableStats().refusedConnections;
                return 1;
            }
            return 0;
        }
        // A late datagram for a slot this address held a moment ago is no noise (ENet ignores it).
        if (peerId >= host->peerCount || host->peers[peerId].address.host != from) {
            Noise(from, "a datagram for no connection of this address");
            return 1;
        }
        return 0;
    }
    void Noise(uint32_t from, const char* what) {
        ++rooms->mutableStats().noise;
        ++noiseSinceLog;
        // Each source named once (the list forgets when it grows large), the rest in the summary.
        if (noisyAddresses.size() > 4096)
            noisyAddresses.clear();
        if (!noisyAddresses.emplace(from, true).second)
            return;
        ENetAddress a{};
        a.host = from;
        a.port = host->receivedAddress.port;
        Log::Warning("room server: {} sent {}: ignored (further noise from it is only counted)", Label(a),
                     what);
    }

    // Once a second at most: what the guards refused since the last line.
    void LogGuards(double now) {
        if (now - lastGuardLog < 1.0 || (refusedSinceLog == 0 && noiseSinceLog == 0 && originsSinceLog == 0))
            return;
        lastGuardLog = now;
        if (refusedSinceLog)
            Log::Warning(
                "room server: refused {} connection attempts past the limit of {} per address in the last "
                "second ({} refused in all)",
                refusedSinceLog, maxPerAddress, rooms->stats().refusedConnections);
        if (noiseSinceLog > 1)
            Log::Info("room server: ignored {} datagrams or frames of noise in the last second",
                      noiseSinceLog);
        if (originsSinceLog)
            Log::Warning(
                "room server: refused {} WebSocket upgrades from origins not allowed in the last second "
                "(the last from \"{}\"; {} refused in all)",
                originsSinceLog, lastRefusedOrigin, rooms->stats().refusedOrigins);
        refusedSinceLog = noiseSinceLog = originsSinceLog = 0;
    }

    // What a client sent, fit for one log line: printable ASCII only, and not too long.
    static std::string Printable(const std::string& text) {
        std::string out;
        for (char c : text.substr(0, 120))
            out += (c >= 0x20 && c < 0x7F) ? c : '?';
        return text.size() > 120 ? out + "..." : out;
    }

    // Handshakes that do not finish in time are reset, so a flood of half-open connects frees its
    // slots within seconds.
    void ResetHalfOpen(double now) {
        for (size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer& p = host->peers[i];
            const bool pending = p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                                 p.state == ENET_PEER_STATE_CONNECTION_PENDING ||
                                 p.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
            if (!pending) {
                halfOpen.erase(i);
                continue;
            }
            auto [it, fresh] = halfOpen.emplace(i, now);
            if (!fresh && now - it->second > kHalfOpenSeconds) {
                enet_peer_reset(&p);
                halfOpen.erase(it);
                ++rooms->mutableStats().dropsByCause[size_t(DisconnectCause::ServerTimeout)];
            }
        }
    }

    void Send(net::PeerId peer, std::span<const uint8_t> bytes, net::Channel channel) override {
        auto it = peers.find(peer);
        if (it == peers.end()) {
            if (door && wsPeers.contains(peer))
                door->Send(peer, bytes);
            return;
        }
        const bool reliable = channel == net::Channel::Reliable;
        udpQueued = true;
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (enet_peer_send(it->second, uint8_t(channel), packet) != 0)
            enet_packet_destroy(packet);
    }

    void Drop(net::PeerId peer, DisconnectCause cause) override {
        auto it = peers.find(peer);
        if (it == peers.end()) {
            if (door && ForgetWs(peer))
                door->Drop(peer, cause);
            return;
        }
        ENetPeer* p = it->second;
        p->data = nullptr; // its late packets and its disconnect event are ignored
        peers.erase(it);
        udpQueued = true;
        // The cause travels in the disconnect itself, so it arrives even with packets still queued.
        enet_peer_disconnect(p, uint32_t(cause));
    }

    // A peer heard nothing from for 5 s is gone. ENet's own timeout counts from the first
    // unanswered reliable packet, which can be half a second later than the last one heard; players
    // stream many times a second, so silence is the sharper and earlier sign.
    void DropSilentPeers() {
        std::vector<net::PeerId> silent;
        for (auto& [id, peer] : peers)
            if (peer->state == ENET_PEER_STATE_CONNECTED &&
                ENET_TIME_DIFFERENCE(host->serviceTime, peer->lastReceiveTime) > net::kPeerTimeoutMs)
                silent.push_back(id);
        for (net::PeerId id : silent) {
            ENetPeer* peer = peers[id];
            Log::Info("room server: peer {} ({}) dropped: ServerTimeout: silent for {} s", id,
                      Label(peer->address), net::kPeerTimeoutMs / 1000);
            peers.erase(id);
            peer->data = nullptr;
            enet_peer_disconnect_now(peer, uint32_t(DisconnectCause::ServerTimeout));
            rooms->CountDrop(DisconnectCause::ServerTimeout);
            rooms->PeerDisconnected(id);
        }
        const double now = SteadySeconds();
        // WebSocket peers: the door's keepalive hangs up a silent socket after the same 5 s (the
        // silent event); this is the backstop for one that answers pings but sends nothing at all (a game
        // client pings every second) for three times as long.
        std::vector<net::PeerId> silentWs;
        for (auto& [id, heard] : wsPeers)
            if (now - heard > 3 * net::kPeerTimeoutMs / 1000.0)
                silentWs.push_back(id);
        for (net::PeerId id : silentWs) {
            Log::Info("room server: websocket peer {} dropped: ServerTimeout: no message for {} s", id,
                      3 * net::kPeerTimeoutMs / 1000);
            ForgetWs(id);
            door->Drop(id, DisconnectCause::ServerTimeout);
            rooms->CountDrop(DisconnectCause::ServerTimeout);
            rooms->PeerDisconnected(id);
        }
    }

    bool ForgetWs(net::PeerId peer) { return wsPeers.erase(peer) > 0; }

    void OpenDoor() {
        net::WebSocketDoor::Events events;
        events.accepting = [this](uint32_t address) {
            if (Limited(address) && wsPerAddress[address] >= maxPerAddress) {
                ++refusedSinceLog;
                ++rooms->mutableStats().refusedConnections;
                return false;
            }
            ++wsPerAddress[address];
            return true;
        };
        events.released = [this](uint32_t address) {
            auto it = wsPerAddress.find(address);
            if (it != wsPerAddress.end() && --it->second == 0)
                wsPerAddress.erase(it);
        };
        events.refusedFrame = [this](const std::string&) { ++rooms->mutableStats().noise; };
        events.refusedOrigin = [this](const std::string& origin) {
            ++rooms->mutableStats().refusedOrigins;
            ++originsSinceLog;
            lastRefusedOrigin = Printable(origin);
        };
        events.connected = [this](const std::string& address, DisconnectCause& refused) -> uint32_t {
            if (PeerCount() >= maxPeers) {
                Log::Warning("room server: ws {} refused: ServerFull: all {} player slots in use", address,
                             maxPeers);
                refused = DisconnectCause::ServerFull;
                return 0;
            }
            const net::PeerId id = nextPeer++;
            wsPeers[id] = SteadySeconds();
            rooms->PeerConnected(id, "ws " + address, SteadySeconds());
            return id;
        };
        events.packet = [this](uint32_t peer, std::span<const uint8_t> bytes) {
            auto it = wsPeers.find(peer);
            if (it == wsPeers.end())
                return;
            it->second = SteadySeconds();
            arrivals.push_back(it->second);
            rooms->Receive(peer, bytes, it->second);
        };
        events.silent = [this](uint32_t peer) {
            if (ForgetWs(peer)) {
                Log::Info("room server: websocket peer {} dropped: ServerTimeout: silent for {} s", peer,
                          net::kPeerTimeoutMs / 1000);
                rooms->CountDrop(DisconnectCause::ServerTimeout);
                rooms->PeerDisconnected(peer);
            }
        };
        events.closed = [this](uint32_t peer) {
            if (ForgetWs(peer)) {
                // A goodbye, or a broken socket.
                Log::Info(
                    "room server: websocket peer {} closed (a goodbye, or its socket ended or went silent)",
                    peer);
                rooms->PeerDisconnected(peer);
            }
        };
        door = std::make_unique<net::WebSocketDoor>(std::move(events));
    }

    void ObserveLatencies(double flushed) {
        for (double t : arrivals) {
            const double d = flushed - t;
            for (size_t b = 0; b < std::size(kLatencyBounds); ++b)
                if (d <= kLatencyBounds[b])
                    ++latencyBuckets[b];
            ++latencyCount;
            latencySum += d;
        }
        arrivals.clear();
    }

    // With a WebSocket listener or a metrics endpoint, one poll waits on the UDP socket and every
    // other socket at once. True when the UDP socket has datagrams waiting.
    bool WaitAll(int timeoutMs) {
        std::vector<pollfd>& fds = pollScratch;
        fds.clear();
        fds.push_back({host->socket, POLLIN, 0});
        if (door)
            fds.push_back({door->pollFd(), POLLIN, 0});
        const size_t probeFrom = fds.size();
        if (probe)
            probe->AppendPollFds(fds);
        const int n = poll(fds.data(), fds.size(), timeoutMs);
        if (n > 0 && door && fds[1].revents)
            door->Service();
        // The library's own pass over its sockets (handshake and close timeouts, anything the polled
        // events did not finish) runs every 20 ms, not at every wake-up: it walks every socket.
        const double now = SteadySeconds();
        if (door && now - lastDoorTimers > 0.02) {
            lastDoorTimers = now;
            door->ServiceTimers();
        }
        if (probe)
            probe->Service({fds.begin() + long(probeFrom), fds.end()}, now);
        return n > 0 && (fds[0].revents & POLLIN);
    }

    bool Ready() const {
        return !draining && rooms->stats().rooms < size_t(settings.rooms.maxRooms) && PeerCount() < maxPeers;
    }

    net::HttpProbe::Response Answer(const std::string& path) {
        if (path == "/healthz")
            return {200, "text/plain; charset=utf-8", "ok\n"};
        if (path == "/readyz") {
            if (draining)
                return {503, "text/plain; charset=utf-8", "draining\n"};
            if (!Ready())
                return {503, "text/plain; charset=utf-8", "full\n"};
            return {200, "text/plain; charset=utf-8", "ready\n"};
        }
        if (path == "/metrics")
            return {200, "text/plain; version=0.0.4; charset=utf-8", MetricsText()};
        return {404, "text/plain; charset=utf-8", "not found\n"};
    }

    std::string MetricsText() const {
        const net::RoomHostStats& st = rooms->stats();
        std::string out;
        auto metric = [&](const char* name, const char* type, const char* help, auto value) {
            out += fmt::format("# HELP {} {}\n# TYPE {} {}\n{} {}\n", name, help, name, type, name, value);
        };
        metric("quorvel_rooms", "gauge", "Rooms open now.", st.rooms);
        metric("quorvel_members", "gauge", "Players in a room now.", st.members);
        metric("quorvel_peers", "gauge", "Connected players (UDP and WebSocket).", PeerCount());
        metric("quorvel_peers_websocket", "gauge", "Connected WebSocket players.", wsPeers.size());
        metric("quorvel_messages_in_total", "counter", "Messages received.", st.messagesIn);
        metric("quorvel_messages_out_total", "counter", "Messages sent (relays and answers).",
               st.messagesOut);
        metric("quorvel_refused_connections_total", "counter",
               "Connection attempts refused (per-address limit).", st.refusedConnections);
        metric("quorvel_refused_values_total", "counter",
               "Calls and streams not relayed for a value out of range.", st.refusedValues);
        metric("quorvel_refused_origins_total", "counter",
               "WebSocket upgrades refused for a web page's origin (--ws-allow-origin).", st.refusedOrigins);
        metric("quorvel_noise_total", "counter",
               "Datagrams or frames that belong to no connection or break the framing.", st.noise);
        out += "# HELP quorvel_drops_total Players dropped, by cause.\n# TYPE quorvel_drops_total counter\n";
        for (size_t c = 1; c < std::size(st.dropsByCause); ++c)
            out += fmt::format("quorvel_drops_total{{cause=\"{}\"}} {}\n",
                               DisconnectCauseName(DisconnectCause(c)), st.dropsByCause[c]);
        out +=
            "# HELP quorvel_relay_latency_seconds From a packet's arrival to the flush of what it caused.\n"
            "# TYPE quorvel_relay_latency_seconds histogram\n";
        for (size_t b = 0; b < std::size(kLatencyBounds); ++b)
            out += fmt::format("quorvel_relay_latency_seconds_bucket{{le=\"{}\"}} {}\n", kLatencyBounds[b],
                               latencyBuckets[b]);
        out += fmt::format("quorvel_relay_latency_seconds_bucket{{le=\"+Inf\"}} {}\n", latencyCount);
        out += fmt::format("quorvel_relay_latency_seconds_sum {}\nquorvel_relay_latency_seconds_count {}\n",
                           latencySum, latencyCount);
        metric("quorvel_draining", "gauge", "1 while the server drains.", draining ? 1 : 0);
        metric("process_resident_memory_bytes", "gauge", "Resident memory of the process.", ResidentBytes());
        return out;
    }

    static uint64_t ResidentBytes() {
        FILE* f = std::fopen("/proc/self/statm", "r");
        unsigned long size = 0, resident = 0;
        if (f) {
            if (std::fscanf(f, "%lu %lu", &size, &resident) != 2)
                resident = 0;
            std::fclose(f);
        }
        return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
    }

    static std::string Label(const ENetAddress& a) {
        char ip[64] = "?";
        enet_address_get_host_ip(&a, ip, sizeof ip);
        return fmt::format("{}:{}", ip, a.port);
    }

    void HandleEvent(ENetEvent& ev) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                if (PeerCount() >= maxPeers) {
                    Log::Warning("room server: {} refused: ServerFull: all {} player slots in use",
                                 Label(ev.peer->address), maxPeers);
                    ev.peer->data = nullptr;
                    enet_peer_disconnect(ev.peer, uint32_t(DisconnectCause::ServerFull));
                    udpQueued = true;
                    break;
                }
                const net::PeerId id = nextPeer++;
                ev.peer->data = reinterpret_cast<void*>(uintptr_t(id));
                peers[id] = ev.peer;
                // A peer silent for 5 s is gone, whatever its round-trip time was.
                enet_peer_timeout(ev.peer, 0, net::kPeerTimeoutMs, net::kPeerTimeoutMs);
                // Streams are small and frequent: never thin them out when round trips wobble.
                enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
                rooms->PeerConnected(id, Label(ev.peer->address), SteadySeconds());
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const auto id = net::PeerId(reinterpret_cast<uintptr_t>(ev.peer->data));
                if (id != 0) {
                    const double now = SteadySeconds();
                    arrivals.push_back(now);
                    rooms->Receive(id, {ev.packet->data, ev.packet->dataLength}, now);
                }
                enet_packet_destroy(ev.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const auto id = net::PeerId(reinterpret_cast<uintptr_t>(ev.peer->data));
                ev.peer->data = nullptr;
                if (id != 0) {
                    // A goodbye carries the client's cause; none means ENet gave up on a silent link.
                    if (ev.data == 0) {
                        Log::Info("room server: peer {} ({}) dropped: ServerTimeout: its link went silent",
                                  id, Label(ev.peer->address));
                        rooms->CountDrop(DisconnectCause::ServerTimeout);
                    } else {
                        Log::Debug("room server: peer {} ({}) left", id, Label(ev.peer->address));
                    }
                    peers.erase(id);
                    rooms->PeerDisconnected(id);
                }
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
};

RoomServer::RoomServer() : _impl(std::make_unique<Impl>()) {}

RoomServer::~RoomServer() {
    Stop();
}

bool RoomServer::Bind(const RoomServerSettings& settings, std::string& error) {
    if (!net::EnetGlobal::Init()) {
        error = "the network layer did not start";
        return false;
    }
    ListenAddress listen;
    if (!ParseListenAddress(fmt::format("{}:{}", settings.host, settings.port), listen, error))
        return false;
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, listen.host.c_str()) != 0) {
        error = fmt::format("\"{}\" is not a numeric address", settings.host);
        return false;
    }
    address.port = listen.port;
    ENetHost* host = enet_host_create(
        &address, std::clamp<size_t>(settings.maxPeers + kFullReplySlots, 1, ENET_PROTOCOL_MAXIMUM_PEER_ID),
        2, 0, 0);
    if (!host) {
        error = fmt::format("cannot bind {}:{} (in use, or not an address of this machine)", settings.host,
                            settings.port);
        return false;
    }
    // Nothing legitimate is larger than one message; refuse bigger packets before they are reassembled.
    host->maximumPacketSize = net::kMaxPacketBytes;
    host->maximumWaitingData = 256 * 1024;
    // Room for bursts (thousands of connects at once); the kernel caps these at its own limits.
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    _impl->host = host;
    _impl->maxPeers =
        std::min(settings.maxPeers, host->peerCount - std::min(host->peerCount - 1, kFullReplySlots));
    _impl->rooms = std::make_unique<net::RoomHost>(*_impl, settings.rooms);
    _impl->settings = settings;
    _impl->maxPerAddress = settings.maxPerAddress;
    _impl->exemptLoopback = settings.exemptLoopback;
    host->intercept = &Impl::Intercept;
    if (settings.webSocket) {
        ListenAddress ws;
        if (!ParseListenAddress(fmt::format("{}:{}", settings.wsHost, settings.wsPort), ws, error))
            return false;
        _impl->OpenDoor();
        _impl->door->AllowOrigins(settings.wsAllowedOrigins);
        if (!_impl->door->Listen(ws.host, ws.port, error))
            return false;
    }
    if (settings.metrics) {
        ListenAddress at;
        if (!ParseListenAddress(fmt::format("{}:{}", settings.metricsHost, settings.metricsPort), at, error))
            return false;
        _impl->probe = std::make_unique<net::HttpProbe>(
            [impl = _impl.get()](const std::string& path) { return impl->Answer(path); });
        if (!_impl->probe->Listen(at.host, at.port, error))
            return false;
    }
    return true;
}

uint16_t RoomServer::metricsPort() const {
    return _impl->probe ? _impl->probe->port() : 0;
}

uint16_t RoomServer::webSocketPort() const {
    return _impl->door ? _impl->door->port() : 0;
}

uint16_t RoomServer::port() const {
    if (!_impl->host)
        return 0;
    ENetAddress bound{};
    // enet keeps the requested address; with port 0 ask the socket for the one it got.
    if (enet_socket_get_address(_impl->host->socket, &bound) == 0)
        return bound.port;
    return _impl->host->address.port;
}

void RoomServer::Run(const std::atomic<bool>& stop, const std::atomic<bool>* drain) {
    Impl& s = *_impl;
    if (!s.host)
        return;
    Impl::tServing = &s;
    clockid_t cpu;
    if (pthread_getcpuclockid(pthread_self(), &cpu) == 0) {
        s.cpuClock = cpu;
        s.hasCpuClock = true;
    }
    double lastStats = 0;
    double lastTick = 0;
    double drainUntil = 0;
    double lastSilenceCheck = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        const double cycleStart = SteadySeconds();
        ENetEvent ev;
        int r = 0;
        if (s.door || s.probe) {
            const bool datagrams = s.WaitAll(5);
            if (datagrams || cycleStart - s.lastUdpService >= 0.005) {
                s.lastUdpService = cycleStart;
                r = enet_host_service(s.host, &ev, 0);
            }
        } else {
            r = enet_host_service(s.host, &ev, 5);
        }
        while (r > 0) {
            s.HandleEvent(ev);
            r = enet_host_check_events(s.host, &ev);
        }
        // Replies and relays leave now, not at the next wake-up.
        if (s.door)
            s.door->FlushPending();
        if (s.udpQueued || !(s.door || s.probe)) {
            s.udpQueued = false;
            enet_host_flush(s.host);
        }
        const double now = SteadySeconds();
        const size_t handled = s.arrivals.size(); // packets of this cycle, through either door
        s.ObserveLatencies(now);
        if (drain && drain->load(std::memory_order_relaxed) && !s.draining) {
            s.draining = true;
            s.rooms->SetDraining(true);
            drainUntil = now + s.settings.drainTimeoutSeconds;
            Log::Info("room server: draining: no new rooms; {} rooms may run for up to {:.0f} s",
                      s.rooms->stats().rooms, s.settings.drainTimeoutSeconds);
        }
        if (s.draining && (s.rooms->stats().rooms == 0 || now >= drainUntil)) {
            Log::Info("room server: drained ({})",
                      s.rooms->stats().rooms == 0 ? "no room left" : "the drain timeout has passed");
            break;
        }
        if (now - lastTick > 1.0) {
            lastTick = now;
            s.rooms->Tick(now);
        }
        if (now - lastSilenceCheck > 0.1) {
            lastSilenceCheck = now;
            s.DropSilentPeers();
            s.ResetHalfOpen(now);
            s.LogGuards(now);
        }
        if (now - lastStats > 0.005) {
            lastStats = now;
            std::lock_guard lock(s.statsMutex);
            s.stats = s.rooms->stats();
        }
        // Each service and flush walks every peer slot of the host, and every wake-up costs a poll,
        // so a server that woke for every packet would spend its time walking and waking. After a
        // cycle that had work it lets a short while pass instead (0.3 ms), whichever doors it
        // serves: each walk then serves many packets, and a packet waits at most that long. (At
        // 2,000 UDP rooms: 0.5 ms gave p99 0.9-1.0 ms, 0.3 ms 0.7 ms for about a tenth more CPU;
        // with no pause, as this loop once ran beside the metrics endpoint, the core was full.)
        // With a backlog (a full batch came in) it goes on at once, so no socket's buffer fills.
        if (handled > 0 && handled < 64) {
            constexpr double cycle = 0.3e-3;
            const double wait = cycleStart + cycle - now;
            if (wait > 20e-6)
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    // Going away: say so to everyone, and give the goodbyes a moment to leave.
    for (auto& [id, peer] : s.peers) {
        peer->data = nullptr;
        enet_peer_disconnect(peer, uint32_t(DisconnectCause::DisconnectByServer));
    }
    s.peers.clear();
    if (s.door) {
        s.wsPeers.clear();
        s.door->CloseAll(DisconnectCause::DisconnectByServer, 0.2);
    }
    const double until = SteadySeconds() + 0.2;
    ENetEvent ev;
    while (SteadySeconds() < until && enet_host_service(s.host, &ev, 10) >= 0)
        if (ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
    s.hasCpuClock = false;
    Impl::tServing = nullptr;
}

void RoomServer::Start() {
    if (_impl->thread.joinable() || !_impl->host)
        return;
    _impl->stop = false;
    _impl->thread = std::thread([this] { Run(_impl->stop); });
}

void RoomServer::Stop() {
    _impl->stop = true;
    if (_impl->thread.joinable())
        _impl->thread.join();
}

net::RoomHostStats RoomServer::stats() const {
    std::lock_guard lock(_impl->statsMutex);
    return _impl->stats;
}

double RoomServer::threadCpuSeconds() const {
    if (!_impl->hasCpuClock)
        return 0;
    timespec ts{};
    if (clock_gettime(_impl->cpuClock, &ts) != 0)
        return 0;
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

namespace {
std::mutex gEmbeddedMutex;
std::unique_ptr<RoomServer> gEmbedded;
} // namespace

bool EmbeddedRoomServer::Ensure(const std::string& host, uint16_t port) {
    std::lock_guard lock(gEmbeddedMutex);
    if (gEmbedded)
        return true;
    auto server = std::make_unique<RoomServer>();
    RoomServerSettings settings;
    settings.host = host;
    settings.port = port;
    std::string error;
    if (!server->Bind(settings, error)) {
        Log::Info("room service: {}:{} is taken; joining the room server that holds it", host, port);
        return false;
    }
    server->Start();
    Log::Info("room service: serving rooms on {}:{} in this process", host, port);
    gEmbedded = std::move(server);
    // Stopped with the process: the statics' destructor joins the thread.
    return true;
}

bool EmbeddedRoomServer::running() {
    std::lock_guard lock(gEmbeddedMutex);
    return gEmbedded != nullptr;
}

} // namespace qv
