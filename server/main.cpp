// quorvel-rooms: hosts online rooms for Quorvel Racer. One thread, one UDP host, many rooms.
//   quorvel-rooms [--listen HOST:PORT] [--listen-ws HOST:PORT] [--ws-allow-origin LIST] [--max-rooms N]
//                 [--max-per-address N]
//                 [--exempt-loopback] [--metrics HOST:PORT] [--drain-timeout S] [--log-level L]
// Runs until SIGINT (or a second SIGTERM), then tells every connected player the server is going. A
// first SIGTERM drains: no new rooms; it stops once the last room ends or --drain-timeout passes.

#include "engine/core/Log.h"
#include "engine/net/RoomServer.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {
std::atomic<bool> gStop{false};
std::atomic<bool> gDrain{false};
// SIGINT stops at once. The first SIGTERM drains (a fleet manager's way to retire a server: running
// races finish, no new room starts); a second one stops at once.
void OnInterrupt(int) {
    gStop = true;
}
void OnTerminate(int) {
    if (gDrain.exchange(true))
        gStop = true;
}
} // namespace

int main(int argc, char** argv) {
    CLI::App app{"quorvel-rooms: the room server of Quorvel Racer"};
    std::string listen = "127.0.0.1:47650";
    int maxRooms = 10'000;
    std::string logLevel = "info";
    std::string listenWs;
    std::vector<std::string> allowOrigins;
    size_t maxPerAddress = 8;
    std::string metrics;
    double drainTimeout = 300;
    bool exemptLoopback = false;
    app.add_option("--listen", listen, "address to serve, HOST:PORT (port 0: any free port)");
    app.add_option("--listen-ws", listenWs,
                   "also serve WebSocket clients on HOST:PORT (port 0: any free port)");
    app.add_option("--ws-allow-origin", allowOrigins,
                   "web pages that may open a WebSocket, by origin (https://play.example.com), comma "
                   "separated; default any. Clients without an Origin header (native ones) always may")
        ->delimiter(',');
    app.add_option("--max-per-address", maxPerAddress,
                   "connections one source address may hold on each door (0: no limit)");
    app.add_flag("--exempt-loopback", exemptLoopback,
                 "no per-address limit for 127.0.0.0/8 (tests and benchmarks on one machine only)");
    app.add_option("--metrics", metrics,
                   "serve /metrics, /healthz and /readyz over HTTP on HOST:PORT (port 0: any)");
    app.add_option("--drain-timeout", drainTimeout,
                   "seconds running rooms get after a SIGTERM before the server stops")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--max-rooms", maxRooms, "rooms served at once")->check(CLI::Range(1, 1'000'000));
    app.add_option("--log-level", logLevel, "debug, info, warning, error or off");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    qv::LogLevel level;
    if (!qv::Log::ParseLevel(logLevel, level)) {
        std::fprintf(stderr, "quorvel-rooms: unknown log level \"%s\"\n", logLevel.c_str());
        return 2;
    }
    qv::Log::SetLevel(level);

    qv::RoomServerSettings settings;
    qv::ListenAddress address;
    std::string error;
    if (!qv::ParseListenAddress(listen, address, error)) {
        std::fprintf(stderr, "quorvel-rooms: --listen: %s\n", error.c_str());
        return 2;
    }
    settings.host = address.host;
    settings.port = address.port;
    if (!listenWs.empty()) {
        qv::ListenAddress ws;
        if (!qv::ParseListenAddress(listenWs, ws, error)) {
            std::fprintf(stderr, "quorvel-rooms: --listen-ws: %s\n", error.c_str());
            return 2;
        }
        settings.webSocket = true;
        settings.wsHost = ws.host;
        settings.wsPort = ws.port;
    }
    for (const std::string& origin : allowOrigins) {
        if (!qv::IsOrigin(origin)) {
            std::fprintf(stderr,
                         "quorvel-rooms: --ws-allow-origin: \"%s\" is not an origin (scheme://host or "
                         "scheme://host:port, as a browser sends it)\n",
                         origin.c_str());
            return 2;
        }
    }
    if (!allowOrigins.empty() && !settings.webSocket) {
        std::fprintf(stderr, "quorvel-rooms: --ws-allow-origin needs --listen-ws\n");
        return 2;
    }
    settings.wsAllowedOrigins = allowOrigins;
    settings.rooms.maxRooms = maxRooms;
    settings.maxPerAddress = maxPerAddress;
    settings.drainTimeoutSeconds = drainTimeout;
    if (!metrics.empty()) {
        qv::ListenAddress at;
        if (!qv::ParseListenAddress(metrics, at, error)) {
            std::fprintf(stderr, "quorvel-rooms: --metrics: %s\n", error.c_str());
            return 2;
        }
        settings.metrics = true;
        settings.metricsHost = at.host;
        settings.metricsPort = at.port;
    }
    settings.exemptLoopback = exemptLoopback;

    qv::RoomServer server;
    if (!server.Bind(settings, error)) {
        std::fprintf(stderr, "quorvel-rooms: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnTerminate);
    // The one line a script waits for: the address actually bound (with the port chosen for port 0).
    std::printf("quorvel-rooms listening on %s:%u\n", settings.host.c_str(), unsigned(server.port()));
    if (settings.webSocket)
        std::printf("quorvel-rooms websocket on %s:%u\n", settings.wsHost.c_str(),
                    unsigned(server.webSocketPort()));
    if (settings.metrics)
        std::printf("quorvel-rooms metrics on %s:%u\n", settings.metricsHost.c_str(),
                    unsigned(server.metricsPort()));
    std::fflush(stdout);
    qv::Log::Info("quorvel-rooms: serving up to {} rooms on {}:{}", maxRooms, settings.host, server.port());
    server.Run(gStop, &gDrain);
    qv::Log::Info("quorvel-rooms: stopped");
    return 0;
}
