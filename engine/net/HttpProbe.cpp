/*
 * Serves small HTTP requests without blocking, driven by the caller's poll loop: AppendPollFds
 * lists the sockets, the caller polls them, and Service accepts, reads, answers and closes. A
 * connection has two phases, told apart by its `out` buffer: empty means the request is still
 * being read, filled means the answer is being sent. Service must also run when nothing was polled
 * ready, because only its final sweep enforces the time limit.
 */
#include "engine/net/HttpProbe.h"

#include "engine/net/TcpListener.h"

#include <algorithm>
#include <fmt/format.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::net {
namespace {

constexpr size_t kMaxRequestBytes = 4096;
constexpr size_t kMaxConnections = 32;
constexpr double kConnectionSeconds = 2.0;

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 503:
            return "Service Unavailable";
        default:
            // Answer's 400 lands here; a handler's new status needs its own case to get its own
            // phrase.
            return "Bad Request";
    }
}

} // namespace

HttpProbe::~HttpProbe() {
    for (auto& c : _connections)
        close(c.fd);
    if (_listenFd >= 0)
        close(_listenFd);
}

bool HttpProbe::Listen(const std::string& host, uint16_t port, std::string& error) {
    uint16_t bound = 0;
    const int fd = ListenTcp(host, port, 64, "metrics", bound, error);
    if (fd < 0)
        return false;
    _listenFd = fd;
    // The port really bound, which differs from `port` when that was 0.
    _port = bound;
    return true;
}

void HttpProbe::AppendPollFds(std::vector<pollfd>& fds) const {
    if (_listenFd < 0)
        return;
    fds.push_back({_listenFd, POLLIN, 0});
    for (auto& c : _connections)
        fds.push_back({c.fd, short(c.out.empty() ? POLLIN : POLLOUT), 0});
}

void HttpProbe::Accept(double now) {
    // Ends at the first accept4 failure, so the listening socket must be non-blocking or this
    // would wait on an empty queue.
    for (;;) {
        const int fd = accept4(_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Accepting and closing at once takes the surplus peer off the queue, which would
        // otherwise keep the listener readable.
        if (_connections.size() >= kMaxConnections) {
            close(fd);
            continue;
        }
        _connections.push_back({fd, now, {}, {}, 0});
    }
}

void HttpProbe::Answer(Connection& c) {
    Response r;
    const size_t lineEnd = c.in.find("\r\n");
    const std::string line = c.in.substr(0, lineEnd);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) {
        r.status = 400;
        r.body = "bad request\n";
    } else if (line.substr(0, sp1) != "GET") {
        r.status = 405;
        r.body = "GET only\n";
    } else {
        std::string path = line.substr(sp1 + 1, sp2 - sp1 - 1);
        // "GET /x?y=1 HTTP/1.1" yields "/x?y=1", then "/x": the handler never sees the query.
        path = path.substr(0, path.find('?'));
        r = _handler(path);
    }
    c.out =
        fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                    r.status, Reason(r.status), r.contentType, r.body.size(), r.body);
}

void HttpProbe::Service(const std::vector<pollfd>& fds, double now) {
    for (const pollfd& p : fds) {
        if (!p.revents)
            continue;
        if (p.fd == _listenFd) {
            Accept(now);
            continue;
        }
        // `fds` may hold sockets of other owners, so entries are matched by descriptor, not
        // position.
        auto it = std::find_if(_connections.begin(), _connections.end(),
                               [&](const Connection& c) { return c.fd == p.fd; });
        if (it == _connections.end())
            continue;
        Connection& c = *it;
        if (c.out.empty()) {
            char buf[1024];
            const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                // An orderly close or a real error ends the connection; "no data yet" leaves it
                // waiting.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                    c.opened = -1e9; // gone: closed below
                continue;
            }
            c.in.append(buf, size_t(n));
            if (c.in.find("\r\n\r\n") != std::string::npos || c.in.size() > kMaxRequestBytes)
                Answer(c);
        }
        // Tried in the same pass as the answer; what the socket does not take waits for POLLOUT,
        // with `sent` as the resume point.
        if (!c.out.empty()) {
            // Without MSG_NOSIGNAL, a peer that has closed could raise SIGPIPE, which ends the
            // process by default.
            const ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n > 0)
                c.sent += size_t(n);
            if (c.sent >= c.out.size() || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                c.opened = -1e9;
        }
    }
    // Finished, failed and late connections all leave here: opened at 10.0, one is kept at 12.0
    // and closed at 12.1, while -1e9 makes the age exceed the limit at once.
    std::erase_if(_connections, [&](const Connection& c) {
        if (now - c.opened <= kConnectionSeconds)
            return false;
        close(c.fd);
        return true;
    });
}

} // namespace qv::net
