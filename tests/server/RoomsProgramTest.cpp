// The quorvel-rooms program as an operator runs it: its command line, the address line it prints, and
// a clean stop on SIGTERM that tells connected players why.

#include "engine/net/WireClients.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run {
    int code = -1;
    std::string out;
};

// Runs the program to its end with `args` and returns its exit code and first stdout line.
Run RunToEnd(const std::string& args) {
    Run r;
    FILE* p = popen((std::string(QV_ROOMS_PROGRAM) + " " + args + " 2>/dev/null").c_str(), "r");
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
    for (const char* args : {"--listen nonsense", "--listen 127.0.0.1:70000", "--listen 256.1.1.1:1",
                             "--listen rooms.example:47650", "--listen :1", "--max-rooms 0",
                             "--log-level loud", "--no-such-option"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunToEnd(args).code, 2);
    }
}

TEST(RoomsProgram, PrintsItsAddressServesAndStopsCleanlyOnSigterm) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(QV_ROOMS_PROGRAM, QV_ROOMS_PROGRAM, "--listen", "127.0.0.1:0", "--log-level", "off", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n')
        line += ch;
    const size_t colon = line.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;
    EXPECT_EQ(line.rfind("quorvel-rooms listening on 127.0.0.1:", 0), 0u) << line;
    const uint16_t port = uint16_t(std::stoi(line.substr(colon + 1)));

    // A second server on the same port is refused (exit 1), the first keeps serving.
    EXPECT_EQ(RunToEnd("--listen 127.0.0.1:" + std::to_string(port)).code, 1);

    qv::net::WireClients client;
    const int c = client.Connect("127.0.0.1", port);
    bool welcomed = false;
    qv::DisconnectCause cause = qv::DisconnectCause::None;
    auto pump = [&](int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until && cause == qv::DisconnectCause::None)
            client.Service(5, [&](qv::net::WireClients::Event& e) {
                using E = qv::net::WireClients::Event;
                if (e.type == E::Connected)
                    client.Send(c, qv::net::Hello{qv::net::kProtocolVersion, "1.0", "Op"});
                if (e.type == E::Received && e.bytes.size() == 1 &&
                    e.bytes[0] == uint8_t(qv::net::MessageKind::Welcome))
                    welcomed = true;
                if (e.type == E::Disconnected)
                    cause = e.cause;
            });
    };
    for (int i = 0; i < 60 && !welcomed; ++i)
        pump(50);
    ASSERT_TRUE(welcomed);
    kill(pid, SIGTERM);
    pump(3000);
    EXPECT_EQ(cause, qv::DisconnectCause::DisconnectByServer);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(out[0]);
}

} // namespace
