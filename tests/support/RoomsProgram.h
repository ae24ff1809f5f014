#pragma once
// quorvel-rooms started by a test as a child process, as an operator or a fleet manager runs it:
// its command line, the address lines it prints before serving, signals, and its exit code. One
// start-up for every test that needs the real program (not the in-process RoomServer).

#include <algorithm>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::test {

class RoomsProgram {
public:
    /// Starts QV_ROOMS_PROGRAM with `args` (and "--log-level off" unless given) and waits for the
    /// lines it prints: the UDP address, and the WebSocket and metrics ones when asked for.
    explicit RoomsProgram(std::vector<std::string> args) {
        if (std::find(args.begin(), args.end(), "--log-level") == args.end())
            args.insert(args.end(), {"--log-level", "off"});
        const bool ws = std::find(args.begin(), args.end(), "--listen-ws") != args.end();
        const bool metrics = std::find(args.begin(), args.end(), "--metrics") != args.end();
        int out[2];
        if (pipe(out) != 0)
            return;
        _pid = fork();
        if (_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            std::vector<char*> argv{const_cast<char*>(QV_ROOMS_PROGRAM)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(QV_ROOMS_PROGRAM, argv.data());
            ::_exit(127);
        }
        close(out[1]);
        const int expected = 1 + int(ws) + int(metrics);
        for (int i = 0; i < expected; ++i) {
            std::string line;
            char ch;
            while (read(out[0], &ch, 1) == 1 && ch != '\n')
                line += ch;
            lines.push_back(line);
            const uint16_t p = PortOf(line);
            if (line.find("listening on") != std::string::npos)
                port = p;
            else if (line.find("websocket on") != std::string::npos)
                wsPort = p;
            else if (line.find("metrics on") != std::string::npos)
                metricsPort = p;
        }
        close(out[0]);
    }
    ~RoomsProgram() {
        if (running()) {
            Signal(SIGKILL);
            Wait(5);
        }
    }
    RoomsProgram(const RoomsProgram&) = delete;
    RoomsProgram& operator=(const RoomsProgram&) = delete;

    bool running() {
        Reap(false);
        return _pid > 0 && !_exit;
    }
    void Signal(int signal) {
        if (_pid > 0 && !_exit)
            ::kill(_pid, signal);
    }
    /// The exit code once it has ended within `seconds` (-1 for a signal); nothing while it runs.
    std::optional<int> Wait(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return _exit;
    }

    uint16_t port = 0, wsPort = 0, metricsPort = 0;
    std::vector<std::string> lines; ///< what it printed before serving

private:
    static uint16_t PortOf(const std::string& line) {
        const size_t colon = line.rfind(':');
        return colon == std::string::npos ? 0 : uint16_t(std::atoi(line.c_str() + colon + 1));
    }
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

/// One GET to 127.0.0.1:`port`: the status code (0 when nothing answered) and the body.
inline int HttpGet(uint16_t port, const std::string& path, std::string* body = nullptr) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return 0;
    }
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        close(fd);
        return 0;
    }
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
        answer.append(buf, size_t(n));
    close(fd);
    if (answer.rfind("HTTP/1.1 ", 0) != 0)
        return 0;
    if (body) {
        const size_t at = answer.find("\r\n\r\n");
        *body = at == std::string::npos ? std::string() : answer.substr(at + 4);
    }
    return std::atoi(answer.c_str() + 9);
}

} // namespace qv::test
