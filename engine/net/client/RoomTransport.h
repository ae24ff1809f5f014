#pragma once
// The client's connection to a room server, as RoomService sees it: packets out on two channels,
// and three kinds of event back. A transport hands its events to the engine's Dispatch queue, so they
// run on the game thread at the frame's dispatch point, never inside Send or Pump.

#include "engine/net/NetTypes.h"
#include "engine/net/Protocol.h"

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class LoopbackRooms;
struct RoomServerAddress;

namespace net {

struct TransportEvents {
    std::function<void()> connected;
    std::function<void(std::vector<uint8_t> bytes, double arrival)> packet; ///< arrival: Clock() seconds
    std::function<void(DisconnectCause cause)> closed;                      ///< never after Close()
};

class RoomTransport {
public:
    virtual ~RoomTransport() = default;
    virtual void Send(std::vector<uint8_t> bytes, Channel channel) = 0;
    /// Says goodbye and stops; no event follows.
    virtual void Close() = 0;
    /// Game thread, once a frame before the dispatch point.
    virtual void Pump() {}
    /// Seconds on the clock that stamps arrivals (for the ping).
    virtual double Clock() const = 0;
};

std::unique_ptr<RoomTransport> OpenLoopback(LoopbackRooms& rooms, TransportEvents events);
/// Connects over UDP to `address` (not embedded: the caller has started an embedded server).
std::unique_ptr<RoomTransport> OpenNetwork(const RoomServerAddress& address, TransportEvents events);
/// Connects over WebSocket to `address` (one message per binary frame; see WebSocketFrames.h).
std::unique_ptr<RoomTransport> OpenWebSocket(const RoomServerAddress& address, TransportEvents events);

} // namespace net
} // namespace qv
