// room_load: load on a room server. R rooms of two clients; each client streams `--rate` updates a second
// (about 60 bytes: a sequence number, a send stamp, a position and a rotation) through the server to
// its partner. Reports loss, relay latency (send to partner's receipt) p50 / p99 / p99.9 and the
// server's CPU use.
//
//   room_load --spawn build/release/server/quorvel-rooms [--server-cpu 2] [--cpu 3,4] (starts and pins it)
//   room_load --server HOST:PORT [--server-pid PID]                                  (one already running)
//   options: --rooms 250,500,1000 (a sweep)  --rate 20  --seconds 10  --warmup 2
//            --realtime (both pinned threads at round-robin real-time priority, where allowed)
//            --door udp|ws (the clients connect over UDP, or over WebSocket to --listen-ws)
//            --buffered N (each room's creator first leaves N buffered calls of 8 full strings: the
//            room's memory at its cap with N = 128)
//            --server-arg ARG (repeatable: more arguments for the spawned server)
//
// The generator runs one thread per core listed in --cpu, each pinned to its core with its own share of
// the rooms and its own client socket; each sleeps on its sockets between sends, so what it reads is the
// server's relay time and not a busy loop's turn. With --spawn the server is pinned to --server-cpu.

#include "engine/net/Protocol.h"
#include "engine/net/WireClients.h"
#include "engine/net/client/RoomService.h"

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <queue>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace qv;
using namespace qv::net;
using Clock = std::chrono::steady_clock;

// Drives pairs of simulated clients through a room server and prints one row of figures per room
// count. main settles the options and the server's address, starting the server with Spawn if
// asked, then calls RunOnce for each entry of the sweep. RunOnce sets up the rooms by reacting to
// events, streams updates on a fixed schedule and gathers loss, latency and CPU time. Both ends of
// a pair live in this process and share this steady clock, so a receiver can subtract its
// partner's stamp directly.
int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Round-robin real-time priority: on a machine busy with other work, the two pinned cores then run
// the server and the generator first, so the figures measure them and not the neighbours.
bool RealTime(pid_t pid) {
    sched_param param{};
    param.sched_priority = 10;
    // Pid 0, which both callers pass, means the calling thread. On refusal errno stays set for the
    // callers, which print it and carry on at normal priority.
    return sched_setscheduler(pid, SCHED_RR, &param) == 0;
}

bool Pin(pid_t pid, int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(pid, sizeof set, &set) == 0;
}

// utime + stime of a process, in seconds.
double ProcessCpu(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), {});
    // The second field is the command name in parentheses and may itself hold spaces or
    // parentheses, so counting starts after the last ')'. Skipping two characters lands on field
    // 3, which is why the loop begins at 3 and finds utime at 14 and stime at 15, both in clock
    // ticks.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Options {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    pid_t serverPid = 0;
    std::string spawn;
    int serverCpu = 2;
    std::vector<int> cpus = {3}; // one generator thread per entry
    std::vector<int> rooms = {250, 500, 1000, 1500, 2000};
    int rate = 20;
    bool realtime = false;
    double seconds = 10;
    double warmup = 2;
    bool ws = false;
    int buffered = 0;
    std::vector<std::string> serverArgs;
};

struct Member {
    int connection = -1;
    int partner = -1; // index of the other member
    int room = 0;     // the room's number across all generators
    int actor = 0;
    int view = 0;
    bool creator = false;
    bool welcomed = false;
    bool joinSent = false;
    bool inRoom = false;
    bool ready = false; // has its object and knows the partner's
    bool partnerReady = false;
    int32_t sequence = 0;
    int64_t sentInWindow = 0;
    int64_t receivedInWindow = 0; // of the partner's updates
    int32_t firstWindowSeq = -1;  // the partner's first sequence sent inside the window
};

struct Result {
    int rooms = 0;
    int64_t sent = 0, received = 0;
    double p50 = 0, p99 = 0, p999 = 0, max = 0;
    double serverCpu = 0;    // share of one core
    double generatorCpu = 0; // the busiest generator thread's share of its core
    double serverRssMb = 0;
    bool ok = false;
};

// Resident memory of a process, in MB.
double ProcessRssMb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Takes the element at rank q * size, capped at the last, and turns microseconds into
// milliseconds: 1,000 samples with q = 0.5 give index 500. nth_element puts just that element in
// its sorted place, cheaper than a full sort, but it reorders the caller's vector. An empty vector
// gives 0.
double Percentile(std::vector<int32_t>& v, double q) {
    if (v.empty())
        return 0;
    const size_t k = std::min(v.size() - 1, size_t(q * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k] / 1000.0;
}

// What the generator threads of one run share: the moment streaming starts (0 until every thread's
// rooms are set up) and whether any of them has failed.
struct RunClock {
    std::atomic<bool> failed{false};
    std::atomic<int> setUp{0};
    std::atomic<int64_t> start{0};
};

// One generator thread's share of the rooms, on its own client host (its own socket), so the
// generator's work spreads over as many cores as it is given. Between its sends it sleeps on its
// sockets: a received update is stamped when it lands, not when a spinning loop comes round to it.
class Generator {
public:
    Generator(const Options& o, RunClock& clock, std::vector<int> roomNumbers)
        : _o(o), _clock(clock), _clients(roomNumbers.size() * 2 + 8), _members(roomNumbers.size() * 2) {
        for (size_t r = 0; r < roomNumbers.size(); ++r) {
            Member& a = _members[2 * r];
            Member& b = _members[2 * r + 1];
            a.partner = int(2 * r + 1);
            b.partner = int(2 * r);
            a.creator = true;
            a.room = b.room = roomNumbers[r];
        }
        _byConnection.assign(_members.size() + 8, -1);
    }

    void Run(int cpu) {
        if (!Pin(0, cpu))
            std::fprintf(stderr, "room_load: could not pin a generator thread to cpu %d\n", cpu);
        if (_o.realtime && !RealTime(0))
            std::fprintf(stderr, "room_load: no real-time priority for a generator thread (%s)\n",
                         std::strerror(errno));
        const bool setUp = SetUp();
        if (setUp)
            ++_clock.setUp;
        else
            _clock.failed = true;
        while (setUp && _clock.start.load() == 0 && !_clock.failed)
            _clients.Service(2, [this](WireClients::Event& e) { OnEvent(e); });
        if (setUp && !_clock.failed)
            Stream(_clock.start.load());
        for (auto& m : _members)
            _clients.Disconnect(m.connection);
        const auto byeUntil = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < byeUntil)
            _clients.Service(5, [](WireClients::Event&) {});
    }

    std::vector<int32_t> latencies;
    int64_t sent = 0, received = 0;
    double cpuInWindow = 0;

private:
    static std::vector<std::pair<std::string, std::string>> Prop(int room) {
        return {{"load", std::to_string(room)}};
    }

    // The partner asks for the room once both it is greeted and the room exists.
    void JoinPartner(Member& creator) {
        Member& p = _members[creator.partner];
        if (creator.inRoom && p.welcomed && !p.joinSent) {
            p.joinSent = true;
            _clients.Send(p.connection, JoinRandom{2, Prop(p.room)});
        }
    }

    void OnEvent(WireClients::Event& e) {
        const int i = e.connection < int(_byConnection.size()) ? _byConnection[e.connection] : -1;
        if (i < 0)
            return;
        Member& m = _members[i];
        if (e.type == WireClients::Event::Connected) {
            std::string name = "L";
            name += std::to_string(2 * m.room + i % 2);
            _clients.Send(m.connection, Hello{kProtocolVersion, "load", std::move(name)});
            if (m.creator)
                _clients.Send(m.connection, CreateRoom{2, Prop(m.room)});
            return;
        }
        if (e.type == WireClients::Event::Disconnected) {
            std::fprintf(stderr, "room_load: client %d dropped while %s: %s\n", 2 * m.room + i % 2,
                         _streaming ? "streaming" : (m.welcomed ? "setting up its room" : "connecting"),
                         DisconnectCauseName(e.cause));
            _clock.failed = true;
            return;
        }
        Message msg;
        if (Decode(e.bytes, msg) != DecodeError::None)
            return;
        if (std::holds_alternative<Welcome>(msg)) {
            m.welcomed = true;
            if (!m.creator)
                JoinPartner(_members[m.partner]);
        }
        if (auto* joined = std::get_if<Joined>(&msg)) {
            m.inRoom = true;
            m.actor = joined->actor;
            m.view = m.actor * kViewsPerActor + 1;
            _clients.Send(m.connection, Instantiate{0, m.view, "load", {}, Quat{1, 0, 0, 0}, 0});
            if (m.creator)
                for (int b = 0; b < _o.buffered; ++b) {
                    std::vector<NetValue> args(kMaxCallArgs, NetValue(std::string(kMaxStringBytes, 'b')));
                    _clients.Send(m.connection,
                                  Call{0, 1, NetTarget::AllBuffered, 0, "Buffered", std::move(args)});
                }
            m.ready = true;
            if (m.creator)
                JoinPartner(m);
        } else if (std::holds_alternative<Instantiate>(msg)) {
            m.partnerReady = true;
        } else if (auto* s = std::get_if<net::Stream>(&msg)) {
            if (s->values.size() < 2 || !std::holds_alternative<int32_t>(s->values[0]))
                return;
            const int32_t seq = std::get<int32_t>(s->values[0]);
            const int32_t stamp = std::get<int32_t>(s->values[1]);
            if (!_measuring)
                return;
            Member& p = _members[m.partner];
            if (p.firstWindowSeq < 0 || seq < p.firstWindowSeq)
                return; // sent before the window opened
            ++m.receivedInWindow;
            latencies.push_back(int32_t(uint32_t(NowUs()) - uint32_t(stamp)));
        }
    }

    bool SetUp() {
        auto onEvent = [this](WireClients::Event& e) { OnEvent(e); };
        // Connect a few at a time, with at most kInFlight handshakes and hellos unanswered: a burst of
        // thousands overflows a socket's buffer, and the handshakes that lose packets then carry
        // inflated round-trip times into the streaming (which can time them out).
        constexpr int kInFlight = 128;
        size_t started = 0;
        const auto connectUntil = Clock::now() + std::chrono::seconds(20);
        while (started < _members.size() && !_clock.failed) {
            int welcomed = 0;
            for (size_t i = 0; i < started; ++i)
                welcomed += _members[i].welcomed;
            for (int batch = 0;
                 batch < 32 && started < _members.size() && int(started) - welcomed < kInFlight;
                 ++batch, ++started) {
                Member& m = _members[started];
                m.connection =
                    _o.ws ? _clients.ConnectWebSocket(_o.host, _o.port) : _clients.Connect(_o.host, _o.port);
                if (m.connection < 0) {
                    std::fprintf(stderr, "room_load: no connection slot for client %d\n",
                                 2 * m.room + int(started % 2));
                    return false;
                }
                _byConnection[m.connection] = int(started);
            }
            if (Clock::now() > connectUntil) {
                std::fprintf(stderr,
                             "room_load: %zu of %zu clients of a generator thread connected in 20 s\n",
                             started, _members.size());
                return false;
            }
            _clients.Service(1, onEvent);
        }
        const auto setupUntil = Clock::now() + std::chrono::seconds(20);
        auto allReady = [&] {
            return std::all_of(_members.begin(), _members.end(),
                               [](const Member& m) { return m.ready && m.partnerReady; });
        };
        while (!allReady() && !_clock.failed) {
            if (Clock::now() > setupUntil) {
                int welcomed = 0, inRoom = 0, ready = 0, partner = 0;
                for (auto& m : _members) {
                    welcomed += m.welcomed;
                    inRoom += m.inRoom;
                    ready += m.ready;
                    partner += m.partnerReady;
                }
                std::fprintf(stderr,
                             "room_load: rooms not set up within 20 s (of %zu clients of a generator thread: "
                             "%d greeted, %d in a room, %d with an object, %d seeing the partner's)\n",
                             _members.size(), welcomed, inRoom, ready, partner);
                return false;
            }
            _clients.Service(2, onEvent);
        }
        return !_clock.failed;
    }

    // Streaming: a due-time queue of members, each phase-shifted at random within its period.
    void Stream(int64_t start) {
        auto onEvent = [this](WireClients::Event& e) { OnEvent(e); };
        _streaming = true;
        const int64_t period = 1'000'000 / _o.rate;
        using Due = std::pair<int64_t, int>;
        std::priority_queue<Due, std::vector<Due>, std::greater<>> due, pings;
        uint64_t lcg = 12345 + uint64_t(_members.empty() ? 0 : _members[0].room);
        auto random = [&lcg](int64_t below) {
            lcg = lcg * 6364136223846793005ull + 1442695040888963407ull;
            return int64_t((lcg >> 33) % uint64_t(below));
        };
        // Each client also sends the game's reliable ping once a second, at a phase of its own. The
        // game does; and without it every connection's keepalive would fall due in the same instant
        // (they were all set up together), a burst no set of players who joined at different times
        // would make.
        constexpr int64_t kPingPeriod = 1'000'000;
        for (size_t i = 0; i < _members.size(); ++i) {
            due.push({start + random(period), int(i)});
            pings.push({start + random(kPingPeriod), int(i)});
        }
        latencies.reserve(size_t(double(_members.size()) * _o.rate * _o.seconds * 1.1));
        const int64_t windowStart = start + int64_t(_o.warmup * 1e6);
        const int64_t windowEnd = windowStart + int64_t(_o.seconds * 1e6);
        double cpuStart = 0;
        std::vector<uint8_t> bytes;
        while (!_clock.failed) {
            const int64_t now = NowUs();
            if (!_measuring && now >= windowStart) {
                _measuring = true;
                cpuStart = ThreadCpu();
                for (auto& m : _members)
                    _members[m.partner].firstWindowSeq = _members[m.partner].sequence;
            }
            if (now >= windowEnd)
                break;
            bool sentAny = false;
            while (!due.empty() && due.top().first <= now) {
                auto [when, i] = due.top();
                due.pop();
                Member& m = _members[i];
                const int32_t seq = m.sequence++;
                if (_measuring)
                    ++m.sentInWindow;
                net::Stream s{0,
                              m.view,
                              {seq, int32_t(uint32_t(NowUs())), Vec3{float(seq), 1, 2}, Quat{1, 0, 0, 0},
                               0.5f, int32_t(i)}};
                bytes.clear();
                Encode(s, bytes);
                _clients.SendBytes(m.connection, bytes, Channel::Sequenced);
                sentAny = true;
                due.push({when + period, i});
            }
            while (!pings.empty() && pings.top().first <= now) {
                auto [when, i] = pings.top();
                pings.pop();
                _clients.Send(_members[i].connection, Ping{uint32_t(now / 1000)});
                sentAny = true;
                pings.push({when + kPingPeriod, i});
            }
            if (sentAny)
                _clients.Flush();
            const int64_t wake =
                std::min({due.top().first, pings.top().first, _measuring ? windowEnd : windowStart});
            _clients.ServiceUntil(double(wake) * 1e-6, onEvent);
        }
        cpuInWindow = ThreadCpu() - cpuStart;
        // Drain what is in flight (sends have stopped).
        const double drainUntil = double(NowUs()) * 1e-6 + 0.3;
        _clients.ServiceUntil(drainUntil, onEvent);
        for (auto& m : _members) {
            sent += m.sentInWindow;
            received += _members[m.partner].receivedInWindow;
        }
    }

    const Options& _o;
    RunClock& _clock;
    WireClients _clients;
    std::vector<Member> _members;
    std::vector<int> _byConnection;
    bool _measuring = false;
    bool _streaming = false;
};

void SleepUntilUs(int64_t when) {
    const int64_t left = when - NowUs();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(left));
}

Result RunOnce(const Options& o, int roomCount) {
    Result res;
    res.rooms = roomCount;
    const size_t threads = std::min(o.cpus.size(), size_t(roomCount));
    RunClock clock;
    std::vector<std::unique_ptr<Generator>> generators;
    for (size_t t = 0; t < threads; ++t) {
        std::vector<int> mine;
        for (int r = int(t); r < roomCount; r += int(threads))
            mine.push_back(r);
        generators.push_back(std::make_unique<Generator>(o, clock, std::move(mine)));
    }
    std::vector<std::thread> running;
    for (size_t t = 0; t < threads; ++t)
        running.emplace_back([&, t] { generators[t]->Run(o.cpus[t]); });

    // Streaming starts on every thread at once, when all rooms are set up.
    const auto setupUntil = Clock::now() + std::chrono::seconds(25);
    while (clock.setUp.load() < int(threads) && !clock.failed && Clock::now() < setupUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (clock.setUp.load() < int(threads))
        clock.failed = true;
    const int64_t start = NowUs() + 10'000;
    clock.start = start;
    if (!clock.failed) {
        const int64_t windowStart = start + int64_t(o.warmup * 1e6);
        SleepUntilUs(windowStart);
        const double cpuStart = o.serverPid ? ProcessCpu(o.serverPid) : 0;
        SleepUntilUs(windowStart + int64_t(o.seconds * 1e6));
        const double cpuEnd = o.serverPid ? ProcessCpu(o.serverPid) : 0;
        res.serverCpu = o.serverPid ? (cpuEnd - cpuStart) / o.seconds : -1;
        res.serverRssMb = o.serverPid ? ProcessRssMb(o.serverPid) : 0;
    }
    for (auto& t : running)
        t.join();
    res.ok = !clock.failed;
    if (!res.ok)
        return res;

    std::vector<int32_t> latencies;
    for (auto& g : generators) {
        res.sent += g->sent;
        res.received += g->received;
        res.generatorCpu = std::max(res.generatorCpu, g->cpuInWindow / o.seconds);
        latencies.insert(latencies.end(), g->latencies.begin(), g->latencies.end());
    }
    res.p50 = Percentile(latencies, 0.50);
    res.p99 = Percentile(latencies, 0.99);
    res.p999 = Percentile(latencies, 0.999);
    res.max = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end()) / 1000.0;
    return res;
}

pid_t Spawn(const Options& o, uint16_t& port) {
    int out[2];
    if (pipe(out) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        Pin(0, o.serverCpu);
        if (o.realtime && !RealTime(0))
            std::fprintf(stderr, "room_load: no real-time priority for the server (%s)\n",
                         std::strerror(errno));
        const std::string listen = o.host + ":0";
        // Every client of the generator comes from this machine: lift the per-address limit for it
        // (a --server-arg may set it again, to measure its cost).
        std::vector<std::string> args = {o.spawn,       "--listen", listen, "--exempt-loopback",
                                         "--log-level", "warning"};
        if (o.ws)
            args.insert(args.end(), {"--listen-ws", listen});
        args.insert(args.end(), o.serverArgs.begin(), o.serverArgs.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(o.spawn.c_str(), argv.data());
        std::perror("room_load: exec");
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n')
        line += ch;
    if (o.ws) { // the WebSocket line follows the UDP one
        line.clear();
        while (read(out[0], &ch, 1) == 1 && ch != '\n')
            line += ch;
    }
    close(out[0]);
    const size_t colon = line.rfind(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "room_load: the server said \"%s\"\n", line.c_str());
        return 0;
    }
    port = uint16_t(std::stoi(line.substr(colon + 1)));
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string server;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "room_load: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (a == "--server")
                server = value();
            else if (a == "--server-pid")
                o.serverPid = pid_t(std::stoi(value()));
            else if (a == "--spawn")
                o.spawn = value();
            else if (a == "--server-cpu")
                o.serverCpu = std::stoi(value());
            else if (a == "--cpu") {
                o.cpus.clear();
                std::stringstream list(value());
                for (std::string c; std::getline(list, c, ',');)
                    o.cpus.push_back(std::stoi(c));
                if (o.cpus.empty())
                    throw std::invalid_argument("no cpu");
            } else if (a == "--realtime")
                o.realtime = true;
            else if (a == "--door")
                o.ws = value() == "ws";
            else if (a == "--buffered")
                o.buffered = std::clamp(std::stoi(value()), 0, kMaxBufferedCalls);
            else if (a == "--server-arg")
                o.serverArgs.push_back(value());
            else if (a == "--rate")
                o.rate = std::clamp(std::stoi(value()), 1, 1000);
            else if (a == "--seconds")
                o.seconds = std::stod(value());
            else if (a == "--warmup")
                o.warmup = std::stod(value());
            else if (a == "--rooms") {
                o.rooms.clear();
                std::stringstream list(value());
                for (std::string r; std::getline(list, r, ',');)
                    o.rooms.push_back(std::clamp(std::stoi(r), 1, 2000));
            } else {
                std::fprintf(stderr, "room_load: unknown option %s (see the top of bench/net/RoomLoad.cpp)\n",
                             a.c_str());
                return 2;
            }
        } catch (const std::exception&) {
            std::fprintf(stderr, "room_load: bad value for %s\n", a.c_str());
            return 2;
        }
    }
    if (!server.empty()) {
        RoomServerAddress address;
        std::string error;
        if (!ParseRoomServerAddress(server, address, error)) {
            std::fprintf(stderr, "room_load: --server: %s\n", error.c_str());
            return 2;
        }
        o.host = address.host;
        o.port = address.port;
        o.ws = o.ws || address.webSocket;
    } else if (!o.spawn.empty()) {
        o.serverPid = Spawn(o, o.port);
        if (!o.serverPid)
            return 1;
    } else {
        std::fprintf(stderr, "room_load: give --server HOST:PORT or --spawn PATH\n");
        return 2;
    }
    // This thread only starts the generator threads and reads the server's figures.
    if (!Pin(0, o.cpus.front()))
        std::fprintf(stderr, "room_load: could not pin to cpu %d\n", o.cpus.front());
    std::printf("room_load: %d updates/s per client, %.0f s measured after %.0f s warm-up; server %s:%u%s\n",
                o.rate, o.seconds, o.warmup, o.host.c_str(), unsigned(o.port),
                o.spawn.empty() ? "" : (" (spawned, cpu " + std::to_string(o.serverCpu) + ")").c_str());
    std::printf("door: %s%s\n", o.ws ? "WebSocket" : "UDP",
                o.buffered ? (", " + std::to_string(o.buffered) + " buffered calls per room").c_str() : "");
    std::string cpuList;
    for (int c : o.cpus) {
        if (!cpuList.empty())
            cpuList += ',';
        cpuList += std::to_string(c);
    }
    std::printf("generator: %zu thread%s on cpu %s (genCPU%%: the busiest thread's share of its core)\n",
                o.cpus.size(), o.cpus.size() == 1 ? "" : "s", cpuList.c_str());
    std::printf("%6s %7s %10s %10s %8s %8s %8s %8s %8s %10s %7s %9s\n", "rooms", "clients", "sent",
                "received", "loss%", "p50ms", "p99ms", "p99.9ms", "maxms", "serverCPU%", "genCPU%",
                "serverMB");
    int passes5ms = 0;
    int code = 0;
    for (int rooms : o.rooms) {
        const Result r = RunOnce(o, rooms);
        if (!r.ok) {
            std::printf("%6d  run failed\n", rooms);
            code = 1;
            continue;
        }
        const double loss = r.sent ? 100.0 * double(r.sent - r.received) / double(r.sent) : 0;
        std::printf("%6d %7d %10lld %10lld %8.3f %8.2f %8.2f %8.2f %8.1f %10.1f %7.1f %9.1f\n", rooms,
                    rooms * 2, (long long)r.sent, (long long)r.received, loss, r.p50, r.p99, r.p999, r.max,
                    r.serverCpu < 0 ? NAN : r.serverCpu * 100, r.generatorCpu * 100, r.serverRssMb);
        std::fflush(stdout);
        if (r.p99 > 5 && !passes5ms)
            passes5ms = rooms;
    }
    if (passes5ms)
        std::printf("p99 passes 5 ms at %d rooms\n", passes5ms);
    else
        std::printf("p99 stays at or below 5 ms up to %d rooms\n", o.rooms.empty() ? 0 : o.rooms.back());
    if (!o.spawn.empty() && o.serverPid) {
        kill(o.serverPid, SIGTERM);
        waitpid(o.serverPid, nullptr, 0);
    }
    return code;
}
