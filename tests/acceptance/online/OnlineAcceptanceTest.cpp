// Online races between real processes on this machine: a quorvel-rooms server on a free loopback port
// (or the server the first game embeds), and two `quorvel race --online --headless --autopilot
// --report` runs that find each other and race one lap. Also: a racer killed mid-race, the server
// killed mid-race and started again, and a third racer who comes after the start.

#include "support/RoomsProgram.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

fs::path WorkDir() {
    const fs::path dir = fs::temp_directory_path() / ("quorvel-online-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A program started with its output in files; killed when the test lets go of it.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::string& name) {
        const fs::path dir = WorkDir();
        out = dir / (name + ".out");
        err = dir / (name + ".err");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (running())
            Kill(SIGKILL);
    }

    bool running() {
        Reap(false);
        return _pid > 0 && !_exit;
    }
    void Kill(int signal) {
        if (_pid > 0 && !_exit) {
            ::kill(_pid, signal);
            Reap(true);
        }
    }
    /// Exit code once it ended within `limit` (nothing when it still runs; -1 for a signal).
    std::optional<int> Wait(std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (!running())
                return _exit;
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }
    /// Waits until its stderr holds `text` (true), or `limit` passes.
    bool WaitForLog(const std::string& text, std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            if (ReadFile(err).find(text) != std::string::npos ||
                ReadFile(out).find(text) != std::string::npos)
                return true;
            if (!running())
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    /// The first JSON line it printed (null when none).
    nlohmann::json Json() const {
        std::istringstream lines(ReadFile(out));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.front() == '{')
                return nlohmann::json::parse(line, nullptr, false);
        return nullptr;
    }
    std::string Log() const { return ReadFile(err); }

    fs::path out, err;

private:
    void Reap(bool block) {
        if (_pid <= 0 || _exit)
            return;
        int status = 0;
        if (::waitpid(_pid, &status, block ? 0 : WNOHANG) == _pid)
            _exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t _pid = -1;
    std::optional<int> _exit;
};

/// quorvel-rooms on a free loopback port (or on `port` when given), with its WebSocket door on another
/// free port when `webSocket` is set; its log goes to the test's output.
struct RoomServer {
    explicit RoomServer(int port = 0, bool webSocket = false) : program(Args(port, webSocket)) {
        if (program.port)
            address = "127.0.0.1:" + std::to_string(program.port);
        if (program.wsPort)
            webSocketAddress = "127.0.0.1:" + std::to_string(program.wsPort);
    }
    /// Everything it printed before serving, for a failure's message.
    std::string Lines() const {
        std::string all;
        for (const std::string& line : program.lines)
            all += line + "\n";
        return all;
    }
    qv::test::RoomsProgram program;
    std::string address;          ///< HOST:PORT of UDP, "" when it did not start
    std::string webSocketAddress; ///< HOST:PORT of the WebSocket door, "" when none

private:
    static std::vector<std::string> Args(int port, bool webSocket) {
        std::vector<std::string> args = {"--listen", "127.0.0.1:" + std::to_string(port), "--log-level",
                                         "info"};
        if (webSocket)
            args.insert(args.end(), {"--listen-ws", "127.0.0.1:0"});
        return args;
    }
};

// Whether a UDP port on loopback can be bound (the embedded server's default is fixed).
bool PortFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

fs::path FreshStore(const std::string& name) {
    const fs::path p = WorkDir() / (name + ".db");
    fs::remove(p);
    return p;
}

std::unique_ptr<Process> Racer(const std::string& name, const std::string& server, int seed,
                               const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {
        QUORVEL_BINARY, "race", "--online", "--headless",         "--autopilot", "--report",
        "--laps",       "1",    "--seed",   std::to_string(seed), "--prefs",     FreshStore(name).string(),
        "--log-level",  "info"};
    if (!server.empty()) {
        args.push_back("--server");
        args.push_back(server);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Process>(args, name);
}

int StoredInt(const std::string& name, const std::string& key) {
    const fs::path out = WorkDir() / (name + ".prefs");
    const std::string cmd = std::string(QUORVEL_BINARY) + " prefs get " + key + " --prefs " +
                            (WorkDir() / (name + ".db")).string() + " > " + out.string() + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return 0;
    return std::atoi(ReadFile(out).c_str());
}

std::vector<std::string> CarNames(const nlohmann::json& report) {
    std::vector<std::string> names;
    for (const auto& c : report["cars"])
        names.push_back(c["name"]);
    std::sort(names.begin(), names.end());
    return names;
}

// Both raced the same map with both cars, each from its own slot, and each store took one result.
void ExpectOneRaceBetween(Process& a, const std::string& aName, Process& b, const std::string& bName) {
    const nlohmann::json ra = a.Json(), rb = b.Json();
    ASSERT_TRUE(ra.contains("result")) << ra.dump() << "\n" << a.Log();
    ASSERT_TRUE(rb.contains("result")) << rb.dump() << "\n" << b.Log();
    EXPECT_EQ(ra["map"], rb["map"]);
    EXPECT_EQ(ra["cars"].size(), 2u);
    EXPECT_EQ(CarNames(ra), CarNames(rb));
    EXPECT_NE(ra["slot"], rb["slot"]);
    std::vector<int> places = {ra["result"]["ResultPosition"], rb["result"]["ResultPosition"]};
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<int>{1, 2}));
    for (const std::string& name : {aName, bName}) {
        EXPECT_EQ(StoredInt(name, "CountRateGame"), 1) << name;
        EXPECT_EQ(StoredInt(name, "BigModeGame"), 2) << name;
    }
    EXPECT_EQ(ra["result"]["ResultGame"], "FINISH!");
    // Both devices saw the same race: at most one car (the winner) finished, the same one on both, and
    // a car that did not finish was paid no lap after the clock stopped.
    std::vector<std::string> finishers;
    for (const nlohmann::json* r : {&ra, &rb})
        for (const auto& c : (*r)["cars"])
            if (c["finished"].get<bool>() &&
                std::find(finishers.begin(), finishers.end(), c["name"]) == finishers.end())
                finishers.push_back(c["name"]);
    EXPECT_LE(finishers.size(), 1u) << ra.dump() << "\n" << rb.dump();
}

TEST(OnlineAcceptance, TwoRacersMeetOnARoomServerAndAThirdAfterTheStartMakesANewRoom) {
    RoomServer server;
    ASSERT_FALSE(server.address.empty()) << server.Lines();
    auto a = Racer("pairA", server.address, 1);
    std::this_thread::sleep_for(1s); // two devices started in the same instant race for the first room
    auto b = Racer("pairB", server.address, 2);
    // Once both race, a third device finds no open room and waits in one of its own.
    ASSERT_TRUE(a->WaitForLog("The race is on", 60s)) << a->Log();
    auto c = Racer("third", server.address, 3, {"--search-timeout", "4"});
    EXPECT_EQ(c->Wait(60s), 3);
    EXPECT_EQ(c->Json(), (nlohmann::json{{"error", "SearchTimeout"}}));
    // The third waited in a room of its own, not in the pair's.
    auto roomOf = [](const std::string& log) {
        const size_t at = log.find("In room ");
        return at == std::string::npos ? std::string() : log.substr(at + 8, log.find('\n', at) - at - 8);
    };
    EXPECT_NE(roomOf(c->Log()), "") << c->Log();
    EXPECT_NE(roomOf(c->Log()), roomOf(a->Log())) << c->Log();
    ASSERT_EQ(a->Wait(150s), 0) << a->Log();
    ASSERT_EQ(b->Wait(30s), 0) << b->Log();
    ExpectOneRaceBetween(*a, "pairA", *b, "pairB");
}

// One server, two doors: a racer over UDP and one over WebSocket meet in one room and agree on the
// race; then two racers both over WebSocket do the same.
TEST(OnlineAcceptance, AnEnetAndAWebSocketRacerFinishOneRaceOnOneServerAndSoDoTwoOverWebSocket) {
    RoomServer server(0, true);
    ASSERT_FALSE(server.address.empty()) << server.Lines();
    ASSERT_FALSE(server.webSocketAddress.empty()) << server.Lines();
    const std::string ws = "ws://" + server.webSocketAddress;
    {
        auto a = Racer("mixEnet", server.address, 12);
        std::this_thread::sleep_for(1s); // two devices started in the same instant race for the first room
        auto b = Racer("mixWs", ws, 13);
        ASSERT_EQ(a->Wait(150s), 0) << a->Log();
        ASSERT_EQ(b->Wait(30s), 0) << b->Log();
        ExpectOneRaceBetween(*a, "mixEnet", *b, "mixWs");
    }
    auto c = Racer("wsA", ws, 14);
    std::this_thread::sleep_for(1s);
    auto d = Racer("wsB", ws, 15);
    ASSERT_EQ(c->Wait(150s), 0) << c->Log();
    ASSERT_EQ(d->Wait(30s), 0) << d->Log();
    ExpectOneRaceBetween(*c, "wsA", *d, "wsB");
}

TEST(OnlineAcceptance, WithNoServerConfiguredTheFirstRacerServesAndTheSecondMayComeLate) {
    if (!PortFree(47650))
        GTEST_SKIP() << "127.0.0.1:47650, the embedded server's port, is held by another program";
    auto a = Racer("embA", "", 4);
    std::this_thread::sleep_for(5s);
    auto b = Racer("embB", "", 5);
    ASSERT_EQ(a->Wait(150s), 0) << a->Log();
    ASSERT_EQ(b->Wait(30s), 0) << b->Log();
    EXPECT_NE(a->Log().find("in this process"), std::string::npos) << a->Log();
    ExpectOneRaceBetween(*a, "embA", *b, "embB");
}

TEST(OnlineAcceptance, ARacerKilledMidRaceLeavesTheOtherToFinishFirst) {
    RoomServer server;
    ASSERT_FALSE(server.address.empty());
    auto a = Racer("killA", server.address, 6);
    std::this_thread::sleep_for(1s); // two devices started in the same instant race for the first room
    auto b = Racer("killB", server.address, 7);
    ASSERT_TRUE(b->WaitForLog("The race is on", 60s)) << b->Log();
    // The countdown takes 3 s: the kill comes about 2 s after "GO !", in the race and not in the countdown.
    std::this_thread::sleep_for(5s);
    a->Kill(SIGKILL);
    ASSERT_EQ(b->Wait(20s), 0) << b->Log();
    const nlohmann::json r = b->Json();
    ASSERT_TRUE(r.contains("result")) << r.dump();
    EXPECT_EQ(r["result"]["ResultPosition"], 1);
    // The race clock starts at "GO !": a race that ended in its countdown would read 0 here.
    EXPECT_GT(r["result"]["ResultTime"].get<double>(), 1.0) << "the race had begun: " << r.dump();
    // The server notices the lost peer within its 5 s timeout, and the race ends on that news.
    EXPECT_LT(r["result"]["ResultTime"].get<double>(), 2 + 5 + 2.5) << r.dump();
    EXPECT_EQ(StoredInt("killB", "CountRateGame"), 1);
}

TEST(OnlineAcceptance, TheServerKilledMidRaceEndsBothRacesAndARestartedOneServesANewPair) {
    int port = 0;
    {
        RoomServer server;
        ASSERT_FALSE(server.address.empty());
        port = std::stoi(server.address.substr(server.address.rfind(':') + 1));
        auto a = Racer("downA", server.address, 8);
        std::this_thread::sleep_for(1s); // two devices started in the same instant race for the first room
        auto b = Racer("downB", server.address, 9);
        ASSERT_TRUE(a->WaitForLog("The race is on", 60s)) << a->Log();
        ASSERT_TRUE(b->WaitForLog("The race is on", 10s)) << b->Log();
        server.program.Signal(SIGKILL);
        server.program.Wait(5);
        for (Process* p : {a.get(), b.get()}) {
            ASSERT_EQ(p->Wait(30s), 0) << p->Log();
            EXPECT_NE(p->Log().find("disconnected: ServerTimeout"), std::string::npos) << p->Log();
            // Neither device can tell the server dying from its own link failing: both lose.
            EXPECT_EQ(p->Json()["result"]["ResultPosition"], 2) << "a lost connection is no win";
        }
    }
    RoomServer again(port);
    ASSERT_FALSE(again.address.empty()) << again.Lines();
    auto c = Racer("againA", again.address, 10);
    std::this_thread::sleep_for(1s);
    std::this_thread::sleep_for(1s); // two devices started in the same instant race for the first room
    auto d = Racer("againB", again.address, 11);
    ASSERT_EQ(c->Wait(150s), 0) << c->Log();
    ASSERT_EQ(d->Wait(30s), 0) << d->Log();
    ExpectOneRaceBetween(*c, "againA", *d, "againB");
}

} // namespace
