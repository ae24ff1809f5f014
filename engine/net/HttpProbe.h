#pragma once
// A very small HTTP/1.1 listener for a fleet manager's probes and scrapes: GET requests only, one
// request per connection, answered from a handler and closed. It runs on the room server's thread
// (polled beside the game sockets), reads at most 4 KiB of request, holds at most 32 connections
// and gives each 2 s: it is for a manager on a private network, not for players.

#include <functional>
#include <poll.h>
#include <string>
#include <vector>

namespace qv::net {

class HttpProbe {
public:
    struct Response {
        int status = 200;
        std::string contentType = "text/plain; charset=utf-8";
        std::string body;
    };
    using Handler = std::function<Response(const std::string& path)>;

    explicit HttpProbe(Handler handler) : _handler(std::move(handler)) {}
    ~HttpProbe();
    HttpProbe(const HttpProbe&) = delete;
    HttpProbe& operator=(const HttpProbe&) = delete;

    /// Listens on `host` (numeric) : `port` (0: any free port). False with a message otherwise.
    bool Listen(const std::string& host, uint16_t port, std::string& error);
    uint16_t port() const { return _port; }

    void AppendPollFds(std::vector<pollfd>& fds) const;
    /// Services the sockets polled (their revents set); closes connections past their 2 s.
    void Service(const std::vector<pollfd>& fds, double now);

private:
    struct Connection {
        int fd;
        double opened;
        std::string in;
        std::string out;
        size_t sent = 0;
    };
    void Accept(double now);
    void Answer(Connection& c);

    Handler _handler;
    int _listenFd = -1;
    uint16_t _port = 0;
    std::vector<Connection> _connections;
};

} // namespace qv::net
