// The quorvel-rooms program as an operator and a fleet manager run it: its command line, the address
// lines it prints, its metrics and probes, the drain on SIGTERM and a clean stop that tells connected
// players why.

#include "support/RoomsProgram.h"

#include "engine/net/WireClients.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qv::test::HttpGet;
using qv::test::RoomsProgram;
using namespace qv::net;
using qv::DisconnectCause;
using qv::NetTarget;

// Drives the server binary as a separate process in two ways. RunToEnd goes through a shell and
// blocks until exit, which suits command lines that are refused. The serving test forks and execs
// directly, so it holds the pid to signal, and it must read the port from a pipe before a client
// can connect.
struct Run {
    int code = -1;
    std::string out;
};

// Runs the program to its end with `args` and returns its exit code and first stdout line. One that
// starts serving when it should have refused is stopped after 10 s (exit 124).
Run RunToEnd(const std::string& args) {
    Run r;
    FILE* p =
        popen(("timeout 10 " + std::string(QV_ROOMS_PROGRAM) + " " + args + " 2>/dev/null").c_str(), "r");
    char line[256] = {};
    if (p && std::fgets(line, sizeof line, p))
        r.out = line;
    const int status = p ? pclose(p) : -1;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(RoomsProgram, BadCommandLinesExitWithTwo) {
    // A listen address is numeric or localhost: a bad literal or a host name is refused as it is,
    // never looked up.
    for (const char* args :
         {"--listen nonsense", "--listen 127.0.0.1:70000", "--listen 256.1.1.1:1",
          "--listen rooms.example:47650", "--listen :1", "--listen-ws example.org:80", "--metrics 1.2.3:9",
          "--drain-timeout -1", "--max-rooms 0", "--log-level loud", "--no-such-option",
          // An allowed origin is scheme://host[:port], as browsers send it; and it needs the door.
          "--listen-ws 127.0.0.1:0 --ws-allow-origin play.example.com",
          "--listen-ws 127.0.0.1:0 --ws-allow-origin https://play.example.com/game",
          "--listen-ws 127.0.0.1:0 --ws-allow-origin https://play.example.com:0",
          "--ws-allow-origin https://play.example.com"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunToEnd(args).code, 2);
    }
}

// One connection that says hello and then notes how it ended.
struct Player {
    WireClients client;
    int c = -1;
    bool welcomed = false;
    std::optional<Joined> joined;
    DisconnectCause cause = DisconnectCause::None;

    Player(uint16_t port, bool webSocket = false) {
        c = webSocket ? client.ConnectWebSocket("127.0.0.1", port) : client.Connect("127.0.0.1", port);
        for (int i = 0; i < 60 && !welcomed; ++i)
            Pump(50);
    }
    void Pump(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until && cause == DisconnectCause::None)
            client.Service(5, [&](WireClients::Event& e) {
                if (e.type == WireClients::Event::Connected)
                    client.Send(c, Hello{kProtocolVersion, "1.0", "Op"});
                Message m;
                if (e.type == WireClients::Event::Received && Decode(e.bytes, m) == DecodeError::None) {
                    welcomed |= std::holds_alternative<Welcome>(m);
                    if (auto* j = std::get_if<Joined>(&m))
                        joined = *j;
                }
                if (e.type == WireClients::Event::Disconnected)
                    cause = e.cause;
            });
    }
};

TEST(RoomsProgram, PrintsItsAddressesServesBothDoorsAndStopsCleanlyOnSigterm) {
    RoomsProgram rooms({"--listen", "127.0.0.1:0", "--listen-ws", "127.0.0.1:0"});
    ASSERT_NE(rooms.port, 0) << (rooms.lines.empty() ? "" : rooms.lines[0]);
    ASSERT_NE(rooms.wsPort, 0);
    EXPECT_EQ(rooms.lines[0].rfind("quorvel-rooms listening on 127.0.0.1:", 0), 0u) << rooms.lines[0];

    // A second server on the same port is refused (exit 1), the first keeps serving.
    EXPECT_EQ(RunToEnd("--listen 127.0.0.1:" + std::to_string(rooms.port)).code, 1);

    Player udp(rooms.port), ws(rooms.wsPort, true);
    ASSERT_TRUE(udp.welcomed);
    ASSERT_TRUE(ws.welcomed);
    rooms.Signal(SIGTERM); // no room runs: the drain ends at once
    udp.Pump(3000);
    ws.Pump(1000);
    EXPECT_EQ(udp.cause, DisconnectCause::DisconnectByServer);
    EXPECT_EQ(ws.cause, DisconnectCause::DisconnectByServer);
    EXPECT_EQ(rooms.Wait(5), 0);
}

TEST(RoomsProgram, MetricsHealthAndReadinessAnswerOverHttp) {
    RoomsProgram rooms({"--listen", "127.0.0.1:0", "--metrics", "127.0.0.1:0", "--max-rooms", "1"});
    ASSERT_NE(rooms.metricsPort, 0);
    std::string body;
    EXPECT_EQ(HttpGet(rooms.metricsPort, "/healthz", &body), 200);
    EXPECT_EQ(HttpGet(rooms.metricsPort, "/readyz", &body), 200);
    EXPECT_EQ(HttpGet(rooms.metricsPort, "/nothing"), 404);

    Player a(rooms.port);
    ASSERT_TRUE(a.welcomed);
    a.client.Send(a.c, CreateRoom{2, {{"m", "m"}}});
    for (int i = 0; i < 40 && !a.joined; ++i)
        a.Pump(25);
    ASSERT_TRUE(a.joined);
    // The one room the server may hold is taken: not ready for more.
    EXPECT_EQ(HttpGet(rooms.metricsPort, "/readyz", &body), 503);
    EXPECT_EQ(body, "full\n");
    ASSERT_EQ(HttpGet(rooms.metricsPort, "/metrics", &body), 200);
    for (const char* line : {"quorvel_rooms 1\n", "quorvel_members 1\n", "quorvel_peers 1\n",
                             "# TYPE quorvel_relay_latency_seconds histogram\n",
                             "quorvel_relay_latency_seconds_bucket{le=\"+Inf\"} ",
                             "quorvel_drops_total{cause=\"RateLimited\"} 0\n",
                             "quorvel_messages_in_total 2\n", "process_resident_memory_bytes "}) {
        EXPECT_NE(body.find(line), std::string::npos) << "no \"" << line << "\" in\n" << body;
    }
}

// The allow-list reaches the door from the command line, and its refusals reach the metrics.
TEST(RoomsProgram, AWebSocketFromAnOriginNotAllowedIsRefusedAndCounted) {
    RoomsProgram rooms({"--listen", "127.0.0.1:0", "--listen-ws", "127.0.0.1:0", "--metrics", "127.0.0.1:0",
                        "--ws-allow-origin", "https://a.example,https://b.example:8443"});
    ASSERT_NE(rooms.wsPort, 0);
    WireClients page;
    EXPECT_LT(page.ConnectWebSocket("127.0.0.1", rooms.wsPort, "https://c.example"), 0);
    EXPECT_GE(page.ConnectWebSocket("127.0.0.1", rooms.wsPort, "https://b.example:8443"), 0);
    Player native(rooms.wsPort, true);
    EXPECT_TRUE(native.welcomed);
    std::string body;
    ASSERT_EQ(HttpGet(rooms.metricsPort, "/metrics", &body), 200);
    EXPECT_NE(body.find("quorvel_refused_origins_total 1\n"), std::string::npos) << body;
}

// SIGTERM as a fleet manager sends it: the race under way goes on, no new room starts, and the
// server stops once the last room has ended; a second SIGTERM stops it at once.
TEST(RoomsProgram, SigtermDrainsRunningRoomsAndASecondOneStopsAtOnce) {
    RoomsProgram rooms({"--listen", "127.0.0.1:0", "--metrics", "127.0.0.1:0"});
    Player a(rooms.port), b(rooms.port);
    ASSERT_TRUE(a.welcomed && b.welcomed);
    a.client.Send(a.c, CreateRoom{2, {{"m", "m"}}});
    for (int i = 0; i < 40 && !a.joined; ++i)
        a.Pump(25);
    ASSERT_TRUE(a.joined);

    rooms.Signal(SIGTERM);
    b.Pump(300);
    EXPECT_EQ(HttpGet(rooms.metricsPort, "/readyz"), 503) << "a draining server takes no new players";
    EXPECT_EQ(HttpGet(rooms.metricsPort, "/healthz"), 200);
    b.client.Send(b.c, CreateRoom{2, {{"other", "x"}}});
    b.Pump(1000);
    EXPECT_EQ(b.cause, DisconnectCause::DisconnectByServer) << "no new room while draining";
    EXPECT_TRUE(rooms.running()) << "the running room holds the server up";
    a.client.Send(a.c, Call{0, 1, NetTarget::Others, 0, "StillRacing", {}});
    a.Pump(200);
    EXPECT_EQ(a.cause, DisconnectCause::None);

    // The room ends (its last member leaves): the drain is done.
    a.client.Send(a.c, Leave{});
    a.Pump(1000);
    EXPECT_EQ(rooms.Wait(5), 0);

    // A second SIGTERM does not wait for the rooms.
    RoomsProgram again({"--listen", "127.0.0.1:0"});
    Player c(again.port);
    c.client.Send(c.c, CreateRoom{2, {}});
    for (int i = 0; i < 40 && !c.joined; ++i)
        c.Pump(25);
    ASSERT_TRUE(c.joined);
    again.Signal(SIGTERM);
    c.Pump(300);
    EXPECT_TRUE(again.running());
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(3), 0);
    c.Pump(500);
    EXPECT_EQ(c.cause, DisconnectCause::DisconnectByServer);
}

TEST(RoomsProgram, TheDrainTimeoutEndsRoomsThatRunTooLong) {
    RoomsProgram rooms({"--listen", "127.0.0.1:0", "--drain-timeout", "1"});
    Player a(rooms.port);
    a.client.Send(a.c, CreateRoom{2, {}});
    for (int i = 0; i < 40 && !a.joined; ++i)
        a.Pump(25);
    ASSERT_TRUE(a.joined);
    const auto start = std::chrono::steady_clock::now();
    rooms.Signal(SIGTERM);
    a.Pump(3000);
    EXPECT_EQ(a.cause, DisconnectCause::DisconnectByServer);
    EXPECT_EQ(rooms.Wait(3), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

} // namespace
