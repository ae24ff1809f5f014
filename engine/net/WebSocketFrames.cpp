#include "engine/net/WebSocketFrames.h"

#include "engine/net/Protocol.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <libwebsockets.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::net {

DisconnectCause CauseOfCloseCode(uint16_t code) {
    if (code > kCloseCauseBase && code <= kCloseCauseBase + uint16_t(DisconnectCause::ServerUnreachable))
        return DisconnectCause(code - kCloseCauseBase);
    return DisconnectCause::ServerTimeout;
}

std::string WebSocketAccept(const std::string& key) {
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[20];
    lws_SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    char out[64];
    const int n = lws_b64_encode_string(reinterpret_cast<const char*>(digest), 20, out, sizeof out);
    return n > 0 ? std::string(out, size_t(n)) : std::string();
}

void AppendFrame(std::vector<uint8_t>& out, WsOpcode opcode, std::span<const uint8_t> payload, bool mask,
                 uint32_t maskKey) {
    out.push_back(uint8_t(0x80 | uint8_t(opcode)));
    const uint8_t maskBit = mask ? 0x80 : 0;
    const size_t n = payload.size();
    if (n < 126) {
        out.push_back(uint8_t(maskBit | n));
    } else if (n <= 0xFFFF) {
        out.push_back(uint8_t(maskBit | 126));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(n));
    } else {
        out.push_back(uint8_t(maskBit | 127));
        for (int i = 7; i >= 0; --i)
            out.push_back(uint8_t(uint64_t(n) >> (8 * i)));
    }
    uint8_t key[4] = {uint8_t(maskKey >> 24), uint8_t(maskKey >> 16), uint8_t(maskKey >> 8),
                      uint8_t(maskKey)};
    if (mask)
        out.insert(out.end(), key, key + 4);
    for (size_t i = 0; i < n; ++i)
        out.push_back(mask ? uint8_t(payload[i] ^ key[i % 4]) : payload[i]);
}

FrameReader::Result FrameReader::Next(WsOpcode& opcode, bool& final, std::vector<uint8_t>& payload) {
    if (_buffer.size() < 2)
        return Result::NeedMore;
    const uint8_t b0 = _buffer[0], b1 = _buffer[1];
    if (b0 & 0x70)
        return Result::Bad; // no extension was agreed
    size_t pos = 2;
    uint64_t n = b1 & 0x7F;
    if (n == 126) {
        if (_buffer.size() < 4)
            return Result::NeedMore;
        n = (uint64_t(_buffer[2]) << 8) | _buffer[3];
        pos = 4;
    } else if (n == 127) {
        if (_buffer.size() < 10)
            return Result::NeedMore;
        n = 0;
        for (int i = 0; i < 8; ++i)
            n = (n << 8) | _buffer[2 + i];
        pos = 10;
    }
    if (n > _maxPayload)
        return Result::TooLarge;
    const bool masked = b1 & 0x80;
    uint8_t key[4] = {};
    if (masked) {
        if (_buffer.size() < pos + 4)
            return Result::NeedMore;
        std::memcpy(key, _buffer.data() + pos, 4);
        pos += 4;
    }
    if (_buffer.size() < pos + n)
        return Result::NeedMore;
    opcode = WsOpcode(b0 & 0x0F);
    final = b0 & 0x80;
    payload.assign(_buffer.begin() + long(pos), _buffer.begin() + long(pos + n));
    if (masked)
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] ^= key[i % 4];
    _buffer.erase(_buffer.begin(), _buffer.begin() + long(pos + n));
    return Result::Frame;
}

namespace {

uint32_t RandomWord() {
    static thread_local std::mt19937 rng{std::random_device{}()};
    return uint32_t(rng());
}

bool WaitFd(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & (events | POLLERR | POLLHUP));
}

} // namespace

WebSocketClientSocket::~WebSocketClientSocket() {
    Drop();
}

bool WebSocketClientSocket::Open(const std::string& host, uint16_t port, int timeoutMs,
                                 DisconnectCause& cause, std::string& error, const std::string& origin) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
        return int(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         deadline - std::chrono::steady_clock::now())
                                         .count()));
    };
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        cause = DisconnectCause::InvalidAddress;
        error = fmt::format("unknown host \"{}\"", host);
        return false;
    }
    _fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int r = connect(_fd, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    int soError = 0;
    socklen_t len = sizeof soError;
    if ((r != 0 && errno != EINPROGRESS) || !WaitFd(_fd, POLLOUT, left()) ||
        getsockopt(_fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
        Drop();
        cause = DisconnectCause::ServerUnreachable;
        error = fmt::format("nothing answered at {}:{}", host, port);
        return false;
    }
    // The upgrade: a random key, and the server must answer with its digest.
    uint8_t nonce[16];
    for (int i = 0; i < 16; i += 4) {
        const uint32_t w = RandomWord();
        std::memcpy(nonce + i, &w, 4);
    }
    char key[32];
    lws_b64_encode_string(reinterpret_cast<const char*>(nonce), 16, key, sizeof key);
    const std::string originLine = origin.empty() ? std::string() : fmt::format("Origin: {}\r\n", origin);
    const std::string request = fmt::format("GET / HTTP/1.1\r\nHost: {}:{}\r\nUpgrade: websocket\r\n"
                                            "Connection: Upgrade\r\nSec-WebSocket-Key: {}\r\n"
                                            "Sec-WebSocket-Version: 13\r\n{}\r\n",
                                            host, port, key, originLine);
    _out.assign(request.begin(), request.end());
    while (!_out.empty()) {
        if (!Flush() || (!_out.empty() && !WaitFd(_fd, POLLOUT, left()))) {
            Drop();
            cause = DisconnectCause::ServerUnreachable;
            error = "the upgrade request was not taken";
            return false;
        }
    }
    std::string answer;
    while (answer.find("\r\n\r\n") == std::string::npos) {
        if (!WaitFd(_fd, POLLIN, left())) {
            Drop();
            cause = DisconnectCause::ServerUnreachable;
            error = "no WebSocket upgrade answer";
            return false;
        }
        char buf[512];
        // One byte at a time past the header would be slow; read what is there, keep the rest.
        const ssize_t n = recv(_fd, buf, sizeof buf, 0);
        if (n <= 0 || answer.size() > 8192) {
            Drop();
            cause = DisconnectCause::ServerUnreachable;
            error = "the WebSocket upgrade was refused";
            return false;
        }
        answer.append(buf, size_t(n));
    }
    const size_t end = answer.find("\r\n\r\n") + 4;
    std::string head = answer.substr(0, end);
    for (char& ch : head)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    std::string expect = WebSocketAccept(key);
    for (char& ch : expect)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (head.rfind("http/1.1 101", 0) != 0 ||
        head.find("sec-websocket-accept: " + expect) == std::string::npos) {
        Drop();
        cause = DisconnectCause::ServerUnreachable;
        error = "the WebSocket upgrade was refused";
        return false;
    }
    // Frames that came with the answer.
    _reader.Feed({reinterpret_cast<const uint8_t*>(answer.data()) + end, answer.size() - end});
    return true;
}

void WebSocketClientSocket::SendMessage(std::span<const uint8_t> bytes) {
    if (_fd < 0)
        return;
    AppendFrame(_out, WsOpcode::Binary, bytes, true, RandomWord());
    Flush();
}

bool WebSocketClientSocket::Flush() {
    if (_fd < 0)
        return false;
    while (!_out.empty()) {
        const ssize_t n = send(_fd, _out.data(), _out.size(), MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        _out.erase(_out.begin(), _out.begin() + n);
    }
    return true;
}

void WebSocketClientSocket::Close(uint16_t code) {
    if (_fd < 0)
        return;
    const uint8_t payload[2] = {uint8_t(code >> 8), uint8_t(code)};
    AppendFrame(_out, WsOpcode::Close, payload, true, RandomWord());
    Flush();
    shutdown(_fd, SHUT_WR);
    Drop();
}

void WebSocketClientSocket::Drop() {
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    _out.clear();
}

void WebSocketClientSocket::Read(std::vector<Incoming>& out) {
    if (_fd < 0)
        return;
    bool ended = false;
    for (;;) {
        uint8_t buf[4096];
        const ssize_t n = recv(_fd, buf, sizeof buf, 0);
        if (n > 0) {
            _reader.Feed({buf, size_t(n)});
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            ended = true;
        break;
    }
    WsOpcode opcode;
    bool final;
    std::vector<uint8_t> payload;
    for (;;) {
        const FrameReader::Result r = _reader.Next(opcode, final, payload);
        if (r == FrameReader::Result::NeedMore)
            break;
        if (r != FrameReader::Result::Frame) {
            Drop();
            out.push_back({Incoming::Closed, {}, DisconnectCause::ProtocolViolation});
            return;
        }
        switch (opcode) {
            case WsOpcode::Binary:
            case WsOpcode::Continuation:
            case WsOpcode::Text:
                _partial.insert(_partial.end(), payload.begin(), payload.end());
                if (final) {
                    out.push_back({Incoming::Message, std::move(_partial), DisconnectCause::None});
                    _partial.clear();
                }
                break;
            case WsOpcode::Ping:
                AppendFrame(_out, WsOpcode::Pong, payload, true, RandomWord());
                Flush();
                break;
            case WsOpcode::Pong:
                break;
            case WsOpcode::Close: {
                const uint16_t code = payload.size() >= 2 ? uint16_t((payload[0] << 8) | payload[1]) : 1005;
                Close(code);
                out.push_back({Incoming::Closed, {}, CauseOfCloseCode(code)});
                return;
            }
            default:
                break;
        }
    }
    if (ended) {
        Drop();
        out.push_back({Incoming::Closed, {}, DisconnectCause::ServerTimeout});
    }
}

} // namespace qv::net
