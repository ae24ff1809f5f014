// The client's connection over WebSocket, natively: one thread owns the socket, sends what the game
// queued, reads frames and posts every event to the Dispatch queue for the game thread, as the UDP
// transport does. The wire rules are those of WebSocketFrames.h; a browser build swaps this file for
// one on the browser's WebSocket, behind the same OpenWebSocket.

#include "engine/core/Check.h"
#include "engine/core/Dispatch.h"
#include "engine/core/Log.h"
#include "engine/net/WebSocketFrames.h"
#include "engine/net/client/RoomService.h"
#include "engine/net/client/RoomTransport.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <thread>

namespace qv::net {
namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class WebSocketTransport : public RoomTransport {
public:
    WebSocketTransport(const RoomServerAddress& address, TransportEvents events)
        : _events(std::move(events)), _address(address) {
        // The name lookup and the upgrade happen on the connection's thread: a frame never waits.
        _thread = std::thread([this] { Run(); });
    }
    ~WebSocketTransport() override { Close(); }

    void Send(std::vector<uint8_t> bytes, Channel) override {
        std::lock_guard lock(_mutex);
        _outbox.push_back(std::move(bytes));
    }
    void Close() override {
        _closing = true;
        if (_thread.joinable())
            _thread.join();
    }
    double Clock() const override { return SteadySeconds(); }

private:
    void Post(DisconnectCause cause) {
        Dispatch::Post([f = _events.closed, cause] { f(cause); });
    }

    void SendQueued() {
        std::vector<std::vector<uint8_t>> batch;
        {
            std::lock_guard lock(_mutex);
            batch.swap(_outbox);
        }
        for (auto& bytes : batch)
            _socket.SendMessage(bytes);
    }

    void Run() {
        DisconnectCause cause = DisconnectCause::None;
        std::string error;
        QV_CHECK_OR(_socket.Open(_address.host, _address.port, int(kPeerTimeoutMs), cause, error),
                    Post(cause), "room service: {}", error);
        Dispatch::Post([f = _events.connected] { f(); });
        double heard = SteadySeconds();
        std::vector<WebSocketClientSocket::Incoming> incoming;
        while (!_closing.load()) {
            SendQueued();
            pollfd p{_socket.fd(), short(POLLIN | (_socket.wantsWrite() ? POLLOUT : 0)), 0};
            poll(&p, 1, 1);
            if (p.revents & POLLOUT)
                _socket.Flush();
            if (!(p.revents & (POLLIN | POLLERR | POLLHUP))) {
                // The server answers a ping every second: this much silence means it is gone.
                if (SteadySeconds() - heard > kPeerTimeoutMs / 1000.0) {
                    _socket.Drop();
                    return Post(DisconnectCause::ServerTimeout);
                }
                continue;
            }
            incoming.clear();
            _socket.Read(incoming);
            for (auto& in : incoming) {
                if (in.type == WebSocketClientSocket::Incoming::Closed)
                    return Post(in.cause);
                heard = SteadySeconds();
                Dispatch::Post([f = _events.packet, b = std::move(in.bytes), t = heard]() mutable {
                    f(std::move(b), t);
                });
            }
        }
        // Closing: what is queued goes, then a goodbye.
        SendQueued();
        _socket.Close(1000);
    }

    TransportEvents _events;
    RoomServerAddress _address;
    WebSocketClientSocket _socket;
    std::thread _thread;
    std::atomic<bool> _closing{false};
    std::mutex _mutex;
    std::vector<std::vector<uint8_t>> _outbox;
};

} // namespace

std::unique_ptr<RoomTransport> OpenWebSocket(const RoomServerAddress& address, TransportEvents events) {
    return std::make_unique<WebSocketTransport>(address, std::move(events));
}

} // namespace qv::net
