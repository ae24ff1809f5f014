// The client's connection in the browser: the browser's own WebSocket (Emscripten's WebSocket API),
// one room-protocol message per binary message, as the native WebSocket transport sends them. The
// browser calls back between frames on the page's one thread; every event still goes through the
// Dispatch queue, so the game sees it at the frame's dispatch point as on the desktop. The browser
// has no UDP: OpenNetwork answers with a transport that reports the server unreachable.

#include "engine/core/Dispatch.h"
#include "engine/core/Log.h"
#include "engine/net/client/RoomService.h"
#include "engine/net/client/RoomTransport.h"

#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>
#include <string>

namespace qv::net {
namespace {

double NowSeconds() {
    return emscripten_get_now() / 1000.0;
}

class BrowserWebSocketTransport final : public RoomTransport {
public:
    BrowserWebSocketTransport(const RoomServerAddress& address, TransportEvents events)
        : _events(std::move(events)) {
        if (!emscripten_websocket_is_supported()) {
            Fail(DisconnectCause::ServerUnreachable, "this browser has no WebSocket");
            return;
        }
        const std::string url = "ws://" + address.host + ":" + std::to_string(address.port);
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = url.c_str();
        attributes.protocols = nullptr;
        attributes.createOnMainThread = EM_TRUE;
        _socket = emscripten_websocket_new(&attributes);
        if (_socket <= 0) {
            _socket = 0;
            Fail(DisconnectCause::InvalidAddress, "the browser refused the address " + url);
            return;
        }
        emscripten_websocket_set_onopen_callback(_socket, this, OnOpen);
        emscripten_websocket_set_onmessage_callback(_socket, this, OnMessage);
        emscripten_websocket_set_onerror_callback(_socket, this, OnError);
        emscripten_websocket_set_onclose_callback(_socket, this, OnClose);
        _heard = NowSeconds();
    }
    ~BrowserWebSocketTransport() override { Close(); }

    void Send(std::vector<uint8_t> bytes, Channel) override {
        if (!_socket || !_open || bytes.empty())
            return;
        emscripten_websocket_send_binary(_socket, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    void Close() override {
        _closed = true;
        if (_socket) {
            // No callback may reach this object once it is gone.
            emscripten_websocket_set_onopen_callback(_socket, nullptr, nullptr);
            emscripten_websocket_set_onmessage_callback(_socket, nullptr, nullptr);
            emscripten_websocket_set_onerror_callback(_socket, nullptr, nullptr);
            emscripten_websocket_set_onclose_callback(_socket, nullptr, nullptr);
            emscripten_websocket_close(_socket, 1000, "goodbye");
            emscripten_websocket_delete(_socket);
            _socket = 0;
        }
    }

    void Pump() override {
        // The server answers a ping every second: this much silence means it is gone (or, before the
        // connection opened, that nothing answers at the address).
        if (_closed || !_socket)
            return;
        if (NowSeconds() - _heard > kPeerTimeoutMs / 1000.0)
            Fail(_open ? DisconnectCause::ServerTimeout : DisconnectCause::ServerUnreachable,
                 "the room server stopped answering");
    }

    double Clock() const override { return NowSeconds(); }

private:
    void Fail(DisconnectCause cause, const std::string& why) {
        if (_closed)
            return;
        Log::Warning("room service: {}", why);
        Close();
        Dispatch::Post([f = _events.closed, cause] { f(cause); });
    }

    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* self) {
        auto* t = static_cast<BrowserWebSocketTransport*>(self);
        t->_open = true;
        t->_heard = NowSeconds();
        Dispatch::Post([f = t->_events.connected] { f(); });
        return EM_TRUE;
    }

    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
        auto* t = static_cast<BrowserWebSocketTransport*>(self);
        if (e->isText) {
            t->Fail(DisconnectCause::ProtocolViolation,
                    "the room server sent text instead of a binary message");
            return EM_TRUE;
        }
        t->_heard = NowSeconds();
        std::vector<uint8_t> bytes(e->data, e->data + e->numBytes);
        Dispatch::Post(
            [f = t->_events.packet, b = std::move(bytes), at = t->_heard]() mutable { f(std::move(b), at); });
        return EM_TRUE;
    }

    static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* self) {
        auto* t = static_cast<BrowserWebSocketTransport*>(self);
        t->Fail(t->_open ? DisconnectCause::DisconnectByServer : DisconnectCause::ServerUnreachable,
                "the WebSocket connection failed");
        return EM_TRUE;
    }

    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* self) {
        auto* t = static_cast<BrowserWebSocketTransport*>(self);
        t->Fail(t->_open ? DisconnectCause::DisconnectByServer : DisconnectCause::ServerUnreachable,
                "the room server closed the connection (code " + std::to_string(e->code) + ")");
        return EM_TRUE;
    }

    TransportEvents _events;
    EMSCRIPTEN_WEBSOCKET_T _socket = 0;
    bool _open = false;
    bool _closed = false;
    double _heard = 0;
};

/// What the browser answers for UDP: nothing to connect to.
class NoUdpTransport final : public RoomTransport {
public:
    explicit NoUdpTransport(TransportEvents events) {
        Log::Warning("room service: the browser has no UDP; set the room server as ws://HOST:PORT");
        Dispatch::Post([f = events.closed] { f(DisconnectCause::InvalidAddress); });
    }
    void Send(std::vector<uint8_t>, Channel) override {}
    void Close() override {}
    double Clock() const override { return NowSeconds(); }
};

} // namespace

std::unique_ptr<RoomTransport> OpenWebSocket(const RoomServerAddress& address, TransportEvents events) {
    return std::make_unique<BrowserWebSocketTransport>(address, std::move(events));
}

std::unique_ptr<RoomTransport> OpenNetwork(const RoomServerAddress&, TransportEvents events) {
    return std::make_unique<NoUdpTransport>(std::move(events));
}

} // namespace qv::net
