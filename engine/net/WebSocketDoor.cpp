#include "engine/net/WebSocketDoor.h"

#include "engine/core/Log.h"
#include "engine/net/TcpListener.h"
#include "engine/net/WebSocketFrames.h"

#include <algorithm>

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

namespace qv::net {

namespace {
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

// The door accepts on a socket of its own and hands each accepted one to libwebsockets, so it knows
// every socket it must poll (the library's own poll loop would need a thread of its own) and sees a
// connection's address before any work is spent on it.
struct WebSocketDoor::Impl {
    struct Session {
        uint32_t peer = 0;
        int fd = -1;
        uint32_t from = 0; // network order
        std::string address;
        std::deque<std::vector<uint8_t>> out; // each with LWS_PRE bytes of headroom
        bool closing = false;
        bool wantsOut = false; // EPOLLOUT is in its interest set
        bool pending = false;  // listed in Impl::pending
        DisconnectCause cause = DisconnectCause::None;
        std::vector<uint8_t> partial;
        double heard = 0;     // the last frame or pong from the peer (steady seconds)
        double pinged = 0;    // the last keepalive ping sent
        bool pingDue = false; // a ping waits for the next write
    };
    int epollFd = -1;
    double lastKeepalive = 0;
    // Sessions with output queued since the last FlushPending.
    std::vector<lws*> pending;
    void MarkPending(lws* wsi, Session& s) {
        if (!s.pending) {
            s.pending = true;
            pending.push_back(wsi);
        }
        lws_callback_on_writable(wsi);
    }

    // Writable events only while something waits to go out: a socket is nearly always writable.
    void UpdateInterest(Session& s) {
        const bool want = !s.out.empty() || s.closing;
        if (want == s.wantsOut || epollFd < 0)
            return;
        s.wantsOut = want;
        epoll_event ev{};
        ev.events = EPOLLIN | (want ? uint32_t(EPOLLOUT) : 0u);
        ev.data.fd = s.fd;
        epoll_ctl(epollFd, EPOLL_CTL_MOD, s.fd, &ev);
    }

    Events events;
    std::vector<std::string> allowedOrigins; // lower case, no trailing slash; empty: any
    bool OriginAllowed(lws* wsi, std::string& origin) const {
        const int n = lws_hdr_total_length(wsi, WSI_TOKEN_ORIGIN);
        if (allowedOrigins.empty() || n <= 0)
            return true;
        origin.assign(size_t(n) + 1, '\0');
        if (lws_hdr_copy(wsi, origin.data(), n + 1, WSI_TOKEN_ORIGIN) < 0)
            return false;
        origin.resize(size_t(n));
        std::string key = origin;
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return std::find(allowedOrigins.begin(), allowedOrigins.end(), key) != allowedOrigins.end();
    }
    lws_context* context = nullptr;
    lws_vhost* vhost = nullptr;
    int listenFd = -1;
    uint16_t boundPort = 0;
    std::unordered_map<lws*, std::unique_ptr<Session>> sessions;
    std::unordered_map<uint32_t, lws*> byPeer;
    std::unordered_map<int, lws*> byFd;

    static int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);
    int Handle(lws* wsi, lws_callback_reasons reason, void* in, size_t len);

    Session* Of(lws* wsi) {
        auto it = sessions.find(wsi);
        return it == sessions.end() ? nullptr : it->second.get();
    }
    void CloseWith(lws* wsi, Session& s, uint16_t code, const std::string& why) {
        s.closing = true;
        UpdateInterest(s);
        lws_close_reason(wsi, lws_close_status(code),
                         reinterpret_cast<unsigned char*>(const_cast<char*>(why.data())), why.size());
    }
    void Refuse(lws* wsi, Session& s, uint16_t code, const std::string& why) {
        Log::Warning("room server: websocket peer {} ({}) closed: {}", s.peer, s.address, why);
        if (events.refusedFrame)
            events.refusedFrame(why);
        const uint32_t peer = s.peer;
        s.peer = 0;
        byPeer.erase(peer);
        CloseWith(wsi, s, code, why);
        if (peer != 0 && events.closed)
            events.closed(peer);
    }
};

int WebSocketDoor::Impl::Callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
    lws_context* context = lws_get_context(wsi);
    auto* impl = context ? static_cast<Impl*>(lws_context_user(context)) : nullptr;
    if (!impl)
        return 0;
    return impl->Handle(wsi, reason, in, len);
}

int WebSocketDoor::Impl::Handle(lws* wsi, lws_callback_reasons reason, void* in, size_t len) {
    switch (reason) {
        case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: {
            // The upgrade request is read and not yet answered: a page from another site stops here.
            std::string origin;
            if (OriginAllowed(wsi, origin))
                return 0;
            if (events.refusedOrigin)
                events.refusedOrigin(origin);
            return -1;
        }
        case LWS_CALLBACK_ESTABLISHED: {
            Session* s = Of(wsi);
            if (!s)
                return -1;
            DisconnectCause refused = DisconnectCause::None;
            s->peer = events.connected ? events.connected(s->address, refused) : 0;
            if (s->peer == 0) {
                const std::string why = DisconnectCauseName(refused);
                CloseWith(wsi, *s, uint16_t(kCloseCauseBase + uint16_t(refused)), why);
                return -1;
            }
            byPeer[s->peer] = wsi;
            s->heard = SteadySeconds();
            return 0;
        }
        case LWS_CALLBACK_RECEIVE_PONG: {
            if (Session* s = Of(wsi))
                s->heard = SteadySeconds();
            return 0;
        }
        case LWS_CALLBACK_RECEIVE: {
            Session* s = Of(wsi);
            if (!s || s->closing || s->peer == 0)
                return 0; // a dropped peer's late frames are ignored until the close goes out
            s->heard = SteadySeconds();
            if (!lws_frame_is_binary(wsi)) {
                Refuse(wsi, *s, 1003, "a text frame (binary frames only)");
                return -1;
            }
            const size_t total = s->partial.size() + len + lws_remaining_packet_payload(wsi);
            if (total > kMaxPacketBytes) {
                Refuse(
                    wsi, *s, 1009,
                    fmt::format("a frame of {} bytes, above the packet limit of {}", total, kMaxPacketBytes));
                return -1;
            }
            const auto* bytes = static_cast<const uint8_t*>(in);
            const bool whole = lws_is_final_fragment(wsi) && lws_remaining_packet_payload(wsi) == 0;
            if (whole && s->partial.empty()) {
                events.packet(s->peer, {bytes, len});
                return 0;
            }
            s->partial.insert(s->partial.end(), bytes, bytes + len);
            if (whole) {
                std::vector<uint8_t> message = std::move(s->partial);
                s->partial.clear();
                events.packet(s->peer, message);
            }
            return 0;
        }
        case LWS_CALLBACK_SERVER_WRITEABLE: {
            Session* s = Of(wsi);
            if (!s)
                return -1;
            if (s->pingDue && !s->closing) {
                s->pingDue = false;
                // One byte of payload: the library reports only a pong that carries some.
                uint8_t ping[LWS_PRE + 1] = {};
                ping[LWS_PRE] = 'k';
                if (lws_write(wsi, ping + LWS_PRE, 1, LWS_WRITE_PING) < 0)
                    return -1;
                if (!s->out.empty())
                    lws_callback_on_writable(wsi);
                return 0;
            }
            if (!s->out.empty()) {
                std::vector<uint8_t>& m = s->out.front();
                const size_t n = m.size() - LWS_PRE;
                if (lws_write(wsi, m.data() + LWS_PRE, n, LWS_WRITE_BINARY) < int(n))
                    return -1;
                s->out.pop_front();
            }
            if (!s->out.empty()) {
                lws_callback_on_writable(wsi);
                return 0;
            }
            UpdateInterest(*s);
            if (s->closing) {
                const std::string why = DisconnectCauseName(s->cause);
                lws_close_reason(wsi, lws_close_status(kCloseCauseBase + uint16_t(s->cause)),
                                 reinterpret_cast<unsigned char*>(const_cast<char*>(why.data())), why.size());
                return -1;
            }
            return 0;
        }
        case LWS_CALLBACK_WSI_DESTROY: {
            auto it = sessions.find(wsi);
            if (it == sessions.end())
                return 0;
            const uint32_t peer = it->second->peer;
            byFd.erase(it->second->fd);
            if (epollFd >= 0)
                epoll_ctl(epollFd, EPOLL_CTL_DEL, it->second->fd, nullptr);
            if (events.released)
                events.released(it->second->from);
            sessions.erase(it);
            if (peer != 0) {
                byPeer.erase(peer);
                if (events.closed)
                    events.closed(peer);
            }
            return 0;
        }
        default:
            return lws_callback_http_dummy(wsi, reason, nullptr, in, len);
    }
}

WebSocketDoor::WebSocketDoor(Events events) : _impl(std::make_unique<Impl>()) {
    _impl->events = std::move(events);
}

WebSocketDoor::~WebSocketDoor() {
    if (_impl->context)
        lws_context_destroy(_impl->context);
    if (_impl->epollFd >= 0)
        close(_impl->epollFd);
    if (_impl->listenFd >= 0)
        close(_impl->listenFd);
}

void WebSocketDoor::AllowOrigins(std::vector<std::string> origins) {
    for (std::string& o : origins) {
        for (char& c : o)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        while (!o.empty() && o.back() == '/')
            o.pop_back();
    }
    _impl->allowedOrigins = std::move(origins);
}

bool WebSocketDoor::Listen(const std::string& host, uint16_t port, std::string& error) {
    uint16_t bound = 0;
    const int fd = ListenTcp(host, port, 512, "WebSocket", bound, error);
    if (fd < 0)
        return false;
    _impl->listenFd = fd;
    _impl->boundPort = bound;
    _impl->epollFd = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(_impl->epollFd, EPOLL_CTL_ADD, fd, &ev);

    static const lws_protocols protocols[] = {
        {"quorvel-rooms", &Impl::Callback, 0, kMaxPacketBytes, 0, nullptr, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
    info.protocols = protocols;
    info.user = _impl.get();
    info.gid = -1;
    info.uid = -1;
    info.timeout_secs = 5; // an upgrade that does not finish within this is dropped
    // The keepalive is the door's own (ServiceTimers), not the library's: the library re-files a
    // socket's timer in one sorted list at every frame it receives, a walk over every socket per
    // message, and sockets set up together all fall due in the same instant, which stalled the
    // server for milliseconds at a time.
    info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
    _impl->context = lws_create_context(&info);
    if (_impl->context)
        _impl->vhost = lws_create_vhost(_impl->context, &info);
    if (!_impl->context || !_impl->vhost) {
        error = "the WebSocket layer did not start";
        return false;
    }
    return true;
}

uint16_t WebSocketDoor::port() const {
    return _impl->boundPort;
}

void WebSocketDoor::Send(uint32_t peer, std::span<const uint8_t> bytes) {
    auto it = _impl->byPeer.find(peer);
    if (it == _impl->byPeer.end())
        return;
    Impl::Session* s = _impl->Of(it->second);
    if (!s || s->closing)
        return;
    std::vector<uint8_t> m(LWS_PRE + bytes.size());
    std::copy(bytes.begin(), bytes.end(), m.begin() + LWS_PRE);
    s->out.push_back(std::move(m));
    _impl->MarkPending(it->second, *s);
}

void WebSocketDoor::Drop(uint32_t peer, DisconnectCause cause) {
    auto it = _impl->byPeer.find(peer);
    if (it == _impl->byPeer.end())
        return;
    lws* wsi = it->second;
    _impl->byPeer.erase(it);
    if (Impl::Session* s = _impl->Of(wsi)) {
        s->peer = 0; // no closed event: the caller has forgotten the peer
        s->closing = true;
        s->cause = cause;
        _impl->MarkPending(wsi, *s);
    }
}

size_t WebSocketDoor::peerCount() const {
    return _impl->byPeer.size();
}

// Writes what was queued at once, as if each socket had polled writable (a socket nearly always is):
// no wait for a poll round and no change of the epoll set per message. A socket that does not take
// it all waits for a real writable event.
void WebSocketDoor::FlushPending() {
    std::vector<lws*> batch;
    batch.swap(_impl->pending);
    for (lws* wsi : batch) {
        for (int round = 0; round < 64; ++round) {
            Impl::Session* s = _impl->Of(wsi);
            if (!s)
                break; // closed and gone
            s->pending = false;
            if (s->out.empty() && !s->closing && !s->pingDue)
                break;
            const size_t before = s->out.size() + (s->pingDue ? 1 : 0);
            lws_pollfd p{};
            p.fd = s->fd;
            p.events = POLLIN | POLLOUT;
            p.revents = POLLOUT;
            lws_service_fd(_impl->context, &p);
            Impl::Session* after = _impl->Of(wsi);
            if (!after)
                break;
            if (after->out.size() + (after->pingDue ? 1 : 0) >= before) {
                _impl->UpdateInterest(*after); // blocked: let epoll say when it drains
                break;
            }
        }
    }
}

int WebSocketDoor::pollFd() const {
    return _impl->epollFd;
}

void WebSocketDoor::Service() {
    epoll_event ready[256];
    const int n = epoll_wait(_impl->epollFd, ready, 256, 0);
    for (int i = 0; i < n; ++i) {
        const int fd = ready[i].data.fd;
        if (fd == _impl->listenFd) {
            Accept();
            continue;
        }
        auto it = _impl->byFd.find(fd);
        if (it == _impl->byFd.end())
            continue;
        lws_pollfd p{};
        p.fd = fd;
        p.events = POLLIN | POLLOUT;
        p.revents = short(
            ((ready[i].events & EPOLLIN) ? POLLIN : 0) | ((ready[i].events & EPOLLOUT) ? POLLOUT : 0) |
            ((ready[i].events & EPOLLERR) ? POLLERR : 0) | ((ready[i].events & EPOLLHUP) ? POLLHUP : 0));
        lws_service_fd(_impl->context, &p);
    }
}

void WebSocketDoor::Accept() {
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const int c =
            accept4(_impl->listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c < 0)
            break;
        if (_impl->events.accepting && !_impl->events.accepting(from.sin_addr.s_addr)) {
            close(c);
            continue;
        }
        int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char ip[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        auto session = std::make_unique<Impl::Session>();
        session->fd = c;
        session->from = from.sin_addr.s_addr;
        session->address = fmt::format("{}:{}", ip, ntohs(from.sin_port));
        lws_sock_file_fd_type desc{};
        desc.sockfd = c;
        lws* wsi = lws_adopt_descriptor_vhost(
            _impl->vhost, lws_adoption_type(LWS_ADOPT_SOCKET | LWS_ADOPT_HTTP), desc, nullptr, nullptr);
        if (!wsi) {
            close(c);
            if (_impl->events.released)
                _impl->events.released(from.sin_addr.s_addr);
            continue;
        }
        _impl->sessions[wsi] = std::move(session);
        _impl->byFd[c] = wsi;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = c;
        epoll_ctl(_impl->epollFd, EPOLL_CTL_ADD, c, &ev);
    }
}

void WebSocketDoor::ServiceTimers() {
    if (_impl->context)
        lws_service(_impl->context, -1);
    // A WebSocket has no keepalive of its own (UDP's protocol has): a peer quiet for a second is
    // pinged, so a player that only listens stays, and one that answers nothing for the peer timeout
    // is gone.
    const double now = SteadySeconds();
    if (now - _impl->lastKeepalive < 0.1)
        return;
    _impl->lastKeepalive = now;
    std::vector<std::pair<lws*, uint32_t>> silent;
    for (auto& [wsi, s] : _impl->sessions) {
        if (s->peer == 0 || s->closing)
            continue;
        if (now - s->heard > kPeerTimeoutMs / 1000.0) {
            silent.emplace_back(wsi, s->peer);
        } else if (now - s->heard > 1.0 && now - s->pinged > 1.0) {
            s->pinged = now;
            s->pingDue = true;
            _impl->MarkPending(wsi, *s);
        }
    }
    for (auto [wsi, peer] : silent) {
        Drop(peer, DisconnectCause::ServerTimeout);
        // A vanished peer may never read the close: the socket goes in a second whatever happens.
        lws_set_timeout(wsi, PENDING_TIMEOUT_CLOSE_SEND, 1);
        if (_impl->events.silent)
            _impl->events.silent(peer);
    }
}

void WebSocketDoor::CloseAll(DisconnectCause cause, double seconds) {
    std::vector<uint32_t> peers;
    for (auto& [peer, wsi] : _impl->byPeer)
        peers.push_back(peer);
    for (uint32_t peer : peers)
        Drop(peer, cause);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!_impl->sessions.empty() && std::chrono::steady_clock::now() < until) {
        FlushPending();
        pollfd p{_impl->epollFd, POLLIN, 0};
        poll(&p, 1, 5);
        Service();
        ServiceTimers();
    }
}

} // namespace qv::net
