#pragma once
// The room service over WebSocket (RFC 6455), as both ends speak it:
//   - one protocol message per binary frame, the bytes exactly as on UDP (no channel byte: a
//     WebSocket is one reliable ordered stream, so streams and calls share it);
//   - a frame above kMaxPacketBytes, a text frame or a fragmented message closes the socket;
//   - the server ends a connection with close code 4000 + DisconnectCause and the cause's name as
//     the reason, so a client hears why as it would over UDP (any other code: ServerTimeout).
// This file holds the client's half of the wire (the upgrade request, frames out and in) on plain
// POSIX sockets, for the game's native transport and the test clients; a browser build has its own
// WebSocket and needs only the rules above.

#include "engine/net/NetTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::net {

/// First close code that carries a DisconnectCause (4000 + cause).
inline constexpr uint16_t kCloseCauseBase = 4000;
/// The cause a close code stands for.
DisconnectCause CauseOfCloseCode(uint16_t code);

enum class WsOpcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

/// The Sec-WebSocket-Accept value a server answers to `key`.
std::string WebSocketAccept(const std::string& key);

/// Appends one whole frame; a client masks with `maskKey` (a server sends unmasked: mask false).
void AppendFrame(std::vector<uint8_t>& out, WsOpcode opcode, std::span<const uint8_t> payload, bool mask,
                 uint32_t maskKey);

/// Reads frames out of a byte stream (a server's: unmasked frames are expected, masked ones read too).
class FrameReader {
public:
    enum class Result { NeedMore, Frame, TooLarge, Bad };
    explicit FrameReader(size_t maxPayload) : _maxPayload(maxPayload) {}
    void Feed(std::span<const uint8_t> bytes) { _buffer.insert(_buffer.end(), bytes.begin(), bytes.end()); }
    /// The next whole frame in `opcode` and `payload`, or why there is none.
    Result Next(WsOpcode& opcode, bool& final, std::vector<uint8_t>& payload);

private:
    size_t _maxPayload;
    std::vector<uint8_t> _buffer;
};

/// A client's WebSocket connection on a POSIX socket: Open connects and upgrades (blocking, up to
/// `timeoutMs`), then the socket is non-blocking and Read/Write move frames.
class WebSocketClientSocket {
public:
    WebSocketClientSocket() = default;
    ~WebSocketClientSocket();
    WebSocketClientSocket(const WebSocketClientSocket&) = delete;
    WebSocketClientSocket& operator=(const WebSocketClientSocket&) = delete;

    /// Connects to `host:port` (a name is looked up) and upgrades to a WebSocket at "/". False with
    /// the cause (ServerUnreachable, InvalidAddress) and a message otherwise. A native client sends
    /// no Origin header; `origin` sends one, as a web page's socket would.
    bool Open(const std::string& host, uint16_t port, int timeoutMs, DisconnectCause& cause,
              std::string& error, const std::string& origin = {});
    int fd() const { return _fd; }
    bool open() const { return _fd >= 0; }
    /// Queues a binary message and sends what the socket takes now.
    void SendMessage(std::span<const uint8_t> bytes);
    /// Sends a close frame with `code` (best effort) and closes the socket.
    void Close(uint16_t code = 1000);
    /// Ends at once, as a lost device would (no close frame).
    void Drop();
    /// Sends what is queued; false once the socket has failed.
    bool Flush();
    /// Whether queued bytes wait for the socket.
    bool wantsWrite() const { return !_out.empty(); }

    struct Incoming {
        enum Type { Message, Closed } type = Message;
        std::vector<uint8_t> bytes;
        DisconnectCause cause = DisconnectCause::None; ///< Closed
    };
    /// Reads what has arrived (call when the socket is readable) and appends whole messages, or a
    /// Closed entry when the connection has ended (then the socket is closed).
    void Read(std::vector<Incoming>& out);

private:
    int _fd = -1;
    std::vector<uint8_t> _out;
    FrameReader _reader{kMaxFramePayload};
    std::vector<uint8_t> _partial;
    static constexpr size_t kMaxFramePayload = 64 * 1024;
};

} // namespace qv::net
