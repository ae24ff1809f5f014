#pragma once
// A non-blocking TCP listening socket on a numeric IPv4 address, shared by the server's HTTP and
// WebSocket doors (the UDP door belongs to ENet).

#include <cstdint>
#include <string>

namespace qv::net {

/// Binds and listens on `host`:`port` (port 0: any free port) with `backlog` pending connections.
/// Returns the socket and sets `boundPort`; on failure returns -1 and says why in `error`, naming the
/// door as `what` ("metrics", "WebSocket").
int ListenTcp(const std::string& host, uint16_t port, int backlog, const char* what, uint16_t& boundPort,
              std::string& error);

} // namespace qv::net
