/*
 * Checks the address, binds, listens and reads back the port; the caller owns the returned
 * descriptor.
 */
#include "engine/net/TcpListener.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::net {

int ListenTcp(const std::string& host, uint16_t port, int backlog, const char* what, uint16_t& boundPort,
              std::string& error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // No lookup happens: even "localhost" fails here, before a socket exists.
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = fmt::format("\"{}\" is not a numeric address", host);
        return -1;
    }
    // WebSocketDoor::Accept calls accept4 until it fails, so a blocking socket would hang it once
    // the queue is empty.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        // Lets a restarted server bind while old connections linger in TIME_WAIT.
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, backlog) != 0) {
        if (fd >= 0)
            close(fd);
        error = fmt::format("cannot bind {}:{} for {} (in use, or not an address of this machine)", host,
                            port, what);
        return -1;
    }
    // For port 0 the kernel chose the number, so it is read from the socket.
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    return fd;
}

} // namespace qv::net
