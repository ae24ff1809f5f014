/*
 * Runs the game's single connection to a room service and translates between RoomService calls,
 * wire messages and RoomCallbacks. All state sits in one static Client, whose connection state
 * decides which requests and which arriving messages are accepted. Requests are encoded into an
 * outbox that the frame hook flushes at the end of a frame; arriving packets come out of the
 * transport's Pump at the start of input polling and go through OnPacket. Handlers are notified
 * after the state has been updated, so they can query the service or start the next step at once.
 * EndConnection is the shared teardown for failures, Disconnect and Reset.
 */
#include "engine/net/client/RoomService.h"

#include "engine/core/Check.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/net/Protocol.h"
#ifndef QV_NET_EMBEDDED_SERVER
// After this the macro always has a value, so hasServer can use it in an ordinary expression; a
// build that cannot host a server defines it as 0.
#define QV_NET_EMBEDDED_SERVER 1
#endif
#if QV_NET_EMBEDDED_SERVER
#include "engine/net/RoomServer.h"
#endif
#include "engine/net/client/NetView.h"
#include "engine/net/client/RoomTransport.h"

#include <algorithm>

#include <charconv>
#include <optional>
#include <set>

namespace qv {
namespace {

constexpr double kPingInterval = 1.0; // seconds between pings

// Runs the client's per-frame work: deliveries before the dispatch point, outgoing at the frame's end.
class ClientFrameHook : public FrameSystem {
public:
    void PollInput() override;
    void EndOfFrame() override;
};

// The settings and the listeners outlive a connection and are cleared only by Reset; the room
// fields are emptied by ForgetRoom.
struct Client {
    // settings
    RoomServerAddress server;
    LoopbackRooms* loopback = nullptr;
    std::string playerName;
    int sendRate = 30;
    int streamRate = 10;

    // connection
    ConnectionState state = ConnectionState::Disconnected;
    DisconnectCause lastCause = DisconnectCause::None;
    std::unique_ptr<net::RoomTransport> transport;
    uint64_t generation = 0; // events of an older connection are ignored
    std::string gameVersion;
    // Fixed at Connect, so a later SetPlayerName takes effect with the next connection.
    std::string sentName;
    int pingMs = 0;
    // One interval below zero, so the first ping is due even if the transport's clock reads 0.
    double pingClock = -kPingInterval;
    double clockBase = 0; // stamps count milliseconds from here, so they never wrap in a session
    double sendClock = 0;
    double streamClock = 0;
    // Encoded packets in sending order, waiting for Flush.
    std::vector<std::pair<std::vector<uint8_t>, net::Channel>> outbox;

    // room
    std::optional<RoomInfo> room;
    // Kept in the order the server listed or announced the members; RoomService::actors sorts a
    // copy.
    std::vector<RoomActor> actors;
    int localActor = 0;
    int nextObject = 1;

    std::set<std::pair<int, std::string>> unknownCalls; // (sender, method) warned about

    // Not owned: a listener has to be removed before it is destroyed, as Notify calls through
    // these pointers.
    std::vector<RoomCallbacks*> listeners;
    ClientFrameHook hook;
    bool hooked = false;
};

Client& C() {
    static Client client;
    return client;
}

// Calls the scene's RoomCallbacks components first, then the added listeners that are not among
// them, so a component that is also a listener hears an event once.
template <class F> void Notify(F&& f) {
    // Handlers may connect, leave or add listeners: call a snapshot.
    std::vector<RoomCallbacks*> targets = Scene::FindAll<RoomCallbacks>();
    for (RoomCallbacks* l : C().listeners)
        if (std::find(targets.begin(), targets.end(), l) == targets.end())
            targets.push_back(l);
    for (RoomCallbacks* t : targets) {
        auto& ls = C().listeners;
        // A scene component need not be in the listener list, so its absence there does not mean
        // it was removed.
        auto* asComponent = dynamic_cast<Component*>(t);
        // A listener removed by an earlier handler is skipped.
        if (!asComponent && std::find(ls.begin(), ls.end(), t) == ls.end())
            continue;
        f(*t);
    }
}

RoomActor* FindActor(int number) {
    for (auto& a : C().actors)
        if (a.number == number)
            return &a;
    return nullptr;
}

// Encodes at once but sends nothing: the packet leaves with the next Flush, behind everything
// queued earlier.
void Queue(const net::Message& message, net::Channel channel = net::Channel::Reliable) {
    C().outbox.emplace_back(net::Encode(message), channel);
}

void Flush() {
    Client& c = C();
    // Without a transport the outbox is kept, so packets queued while one is still being opened go
    // out with a later Flush.
    if (!c.transport)
        return;
    for (auto& [bytes, channel] : c.outbox)
        c.transport->Send(std::move(bytes), channel);
    c.outbox.clear();
}

// Remote copies go when their owner leaves, or all of them when this client leaves the room.
void RemoveObjectsOf(int actor, bool everyRemote) {
    for (NetView* view : Scene::FindAll<NetView>(true)) {
        // Scene views belong to the scene, id 0 marks an object that is not networked, and this
        // client's own objects are not remote copies; all three stay.
        if (view->isSceneView() || view->viewId() == 0 || view->isMine())
            continue;
        if (everyRemote || view->ownerActor() == actor)
            Remove(&view->object());
    }
}

// Leaves the connection state alone: the callers, EndConnection and LeaveRoom, each set the state
// they move to.
void ForgetRoom() {
    Client& c = C();
    if (c.room)
        RemoveObjectsOf(0, true);
    c.room.reset();
    c.actors.clear();
    c.localActor = 0;
    c.unknownCalls.clear();
}

void EndConnection(DisconnectCause cause, bool notify) {
    Client& c = C();
    // Read before the state is overwritten, because it decides below between OnConnectFailed and
    // OnServerDisconnected. A Disconnect during Connecting therefore reports OnConnectFailed with
    // DisconnectByClient.
    const bool wasConnecting = c.state == ConnectionState::Connecting;
    if (c.transport)
        c.transport->Close();
    c.transport.reset();
    c.outbox.clear();
    ForgetRoom();
    c.state = ConnectionState::Disconnected;
    c.lastCause = cause;
    c.pingMs = 0;
    // The callbacks made by MakeEvents hold the old number, so whatever the closed transport still
    // reports is ignored.
    ++c.generation;
    if (c.hooked) {
        FrameLoop::RemoveSystem(&c.hook);
        c.hooked = false;
    }
    // Notification comes last, when the client is fully Disconnected, so a handler may call
    // Connect right away.
    if (!notify)
        return;
    if (wasConnecting) {
        Log::Warning("room service: could not connect: {}", DisconnectCauseName(cause));
        Notify([&](RoomCallbacks& l) { l.OnConnectFailed(cause); });
    } else {
        Log::Info("room service: disconnected: {}", DisconnectCauseName(cause));
        Notify([&](RoomCallbacks& l) { l.OnServerDisconnected(cause); });
    }
}

void OnJoined(net::Joined& j) {
    Client& c = C();
    RoomInfo info;
    info.name = j.room;
    info.maxPlayers = j.maxPlayers;
    info.isOpen = j.open;
    for (auto& [k, v] : j.properties)
        info.customProperties[k] = v;
    info.playerCount = int(j.members.size());
    c.room = std::move(info);
    c.actors.clear();
    // The master and local flags are not sent per member; they come from comparing each actor
    // number with the two numbers in the message.
    for (auto& m : j.members)
        c.actors.push_back({m.actor, m.slot, m.name, m.actor == j.master, m.actor == j.actor});
    c.localActor = j.actor;
    // View ids are built from the actor number and this count, so the count starts again with the
    // actor number given by each join.
    c.nextObject = 1;
    c.state = ConnectionState::InRoom;
    Log::Info("room service: in room {} as actor {} (slot {}, {} of {} members)", j.room, j.actor, j.slot,
              j.members.size(), int(j.maxPlayers));
    Notify([](RoomCallbacks& l) { l.OnRoomJoined(); });
}

void OnActorLeft(const net::ActorLeft& left) {
    Client& c = C();
    RoomActor* actor = FindActor(left.actor);
    if (!actor)
        return;
    // A copy, because the erase below invalidates the pointer and the handlers still need to be
    // told who left.
    const RoomActor gone = *actor;
    std::erase_if(c.actors, [&](const RoomActor& a) { return a.number == left.actor; });
    RemoveObjectsOf(left.actor, false);
    bool masterChanged = false;
    for (auto& a : c.actors) {
        const bool master = a.number == left.master;
        // Only a member that was not master before counts as a change. With actors 1 (master), 2
        // and 3: if 1 leaves and the message names 2, the flag of 2 turns on and masterChanged is
        // set; if 3 leaves and 1 is named again, nothing changes.
        masterChanged |= master && !a.isMaster;
        a.isMaster = master;
    }
    if (c.room)
        c.room->playerCount = int(c.actors.size());
    Notify([&](RoomCallbacks& l) { l.OnActorLeft(gone); });
    if (masterChanged)
        if (RoomActor* m = FindActor(left.master)) {
            const RoomActor master = *m;
            Notify([&](RoomCallbacks& l) { l.OnMasterChanged(master); });
        }
}

void OnInstantiated(const net::Instantiate& inst) {
    SceneObject* tpl = Templates::Get(inst.resource);
    QV_CHECK(tpl && tpl->Get<NetView>(),
             "room service: actor {} instantiated \"{}\", which is no template with a NetView here",
             inst.actor, inst.resource);
    SceneObject* obj = Spawn(*tpl, inst.position, inst.rotation);
    // The spawned copy carries no id or owner of its own, so it cannot be found for calls or
    // streams until this line. The false marks it as remote: it reads stream updates and does not
    // write them.
    obj->Get<NetView>()->AssignObjectView(inst.view, inst.actor, false);
}

// Handles one packet. A message that does not fit the current state is dropped quietly, since it
// may have been under way when this client left the room; an undecodable one, or one of a kind not
// handled here, ends the connection.
void OnPacket(std::vector<uint8_t>& bytes, double arrival) {
    Client& c = C();
    net::Message message;
    const net::DecodeError error = net::Decode(bytes, message);
    QV_CHECK_ERR_OR(error == net::DecodeError::None, EndConnection(DisconnectCause::ProtocolViolation, true),
                    "room service: the server sent an undecodable packet ({}, {} bytes)",
                    net::DecodeErrorName(error), bytes.size());
    const bool inRoom = c.state == ConnectionState::InRoom;
    switch (net::KindOf(message)) {
        case net::MessageKind::Welcome:
            if (c.state != ConnectionState::Connecting)
                return;
            c.state = ConnectionState::ConnectedToServer;
            Log::Info("room service: connected as \"{}\"", c.sentName);
            return Notify([](RoomCallbacks& l) { l.OnServerConnected(); });
        case net::MessageKind::Pong:
            // Round trip in milliseconds, from the arrival time handed over with the packet, so
            // the time since then does not count. With clockBase 100, stamp 2000 and arrival
            // 102.05, the difference is 0.05 s, shown as 50; the 0.5 rounds to nearest, and a
            // negative result becomes 0.
            c.pingMs = std::max(
                0, int((arrival - c.clockBase - std::get<net::Pong>(message).stamp / 1000.0) * 1000.0 + 0.5));
            return;
        case net::MessageKind::JoinRandomFailed:
            if (c.state != ConnectionState::JoiningRoom)
                return;
            c.state = ConnectionState::ConnectedToServer;
            return Notify([](RoomCallbacks& l) { l.OnRandomJoinFailed(); });
        case net::MessageKind::Joined:
            if (c.state != ConnectionState::JoiningRoom)
                return;
            return OnJoined(std::get<net::Joined>(message));
        case net::MessageKind::ActorJoined: {
            if (!inRoom)
                return;
            auto& m = std::get<net::ActorJoined>(message).member;
            c.actors.push_back({m.actor, m.slot, m.name, false, false});
            c.room->playerCount = int(c.actors.size());
            // Handlers get a copy, since one that leaves the room clears the vector this entry
            // lives in.
            const RoomActor actor = c.actors.back();
            return Notify([&](RoomCallbacks& l) { l.OnActorJoined(actor); });
        }
        case net::MessageKind::ActorLeft:
            if (inRoom)
                OnActorLeft(std::get<net::ActorLeft>(message));
            return;
        case net::MessageKind::Instantiate:
            if (inRoom)
                OnInstantiated(std::get<net::Instantiate>(message));
            return;
        case net::MessageKind::Call: {
            if (!inRoom)
                return;
            auto& call = std::get<net::Call>(message);
            // Find also registers a scene view whose id was set late, so a call can reach it even
            // before its OnStart.
            NetView* view = NetView::Find(call.view);
            QV_CHECK(view, "room service: call \"{}\" from actor {} for view {}, which is not here",
                     call.method, call.actor, call.view);
            return view->RunCall(call.method, NetArgs(std::move(call.args)), {call.actor, false});
        }
        case net::MessageKind::Stream: {
            if (!inRoom)
                return;
            auto& stream = std::get<net::Stream>(message);
            NetView* view = NetView::Find(stream.view);
            // Streams travel apart from calls: one may come before its object, and is simply dropped.
            if (!view || view->isMine())
                return;
            NetStream reader(false, std::move(stream.values));
            view->RunStream(reader);
            return;
        }
        default:
            Log::Error("room service: the server sent a client's message ({})",
                       net::KindName(net::KindOf(message)));
            return EndConnection(DisconnectCause::ProtocolViolation, true);
    }
}

// Has to be called after Connect has raised the generation, because the callbacks capture the
// number as it is now.
net::TransportEvents MakeEvents() {
    const uint64_t gen = C().generation;
    net::TransportEvents events;
    events.connected = [gen] {
        Client& c = C();
        if (c.generation != gen)
            return;
        Queue(net::Hello{net::kProtocolVersion, c.gameVersion, c.sentName});
        // If this event fires while the transport is still being opened, Flush does nothing yet
        // and the hello goes out at the end of the frame.
        Flush();
    };
    events.packet = [gen](std::vector<uint8_t> bytes, double arrival) {
        if (C().generation == gen)
            OnPacket(bytes, arrival);
    };
    events.closed = [gen](DisconnectCause cause) {
        if (C().generation == gen)
            EndConnection(cause, true);
    };
    return events;
}

// Encodes the message and decodes it again, so the checks a receiver makes are applied before
// sending. Callers test this before they change state or use up an id, so a refused message leaves
// nothing half done.
bool Fits(const net::Message& message, std::string_view what) {
    const std::vector<uint8_t> bytes = net::Encode(message);
    net::Message check;
    const net::DecodeError error = net::Decode(bytes, check);
    if (error == net::DecodeError::None)
        return true;
    Log::Error("room service: {} not sent: it breaks the wire limits ({})", what,
               net::DecodeErrorName(error));
    return false;
}

std::vector<std::pair<std::string, std::string>> Pairs(const RoomProperties& properties) {
    return {properties.begin(), properties.end()};
}

void ClientFrameHook::PollInput() {
    if (C().transport)
        C().transport->Pump();
}

void ClientFrameHook::EndOfFrame() {
    Client& c = C();
    if (!c.transport)
        return;
    const double now = c.transport->Clock();
    // No ping goes out before the server's Welcome has ended the Connecting state.
    if (c.state != ConnectionState::Connecting && now - c.pingClock >= kPingInterval) {
        c.pingClock = now;
        // Whole milliseconds since clockBase: with a base of 100 and now at 102.5 the stamp is
        // 2500. OnPacket must subtract the same base when the Pong arrives.
        Queue(net::Ping{uint32_t((now - c.clockBase) * 1000.0)});
    }
    if (c.state == ConnectionState::InRoom) {
        c.streamClock += Time::realFrameDelta;
        const double interval = 1.0 / std::max(1, c.streamRate);
        if (c.streamClock >= interval) {
            // At most one update per frame: a slow frame does not send a burst of stale states.
            c.streamClock = std::min(c.streamClock - interval, interval);
            for (NetView* view : NetView::All()) {
                if (!view->isLive() || !view->isMine())
                    continue;
                NetStream writer(true);
                view->RunStream(writer);
                // An object whose components wrote nothing costs no packet.
                if (writer.values().empty())
                    continue;
                net::Stream stream{0, view->viewId(), writer.values()};
                // An update over the limits is logged and skipped; the other views still send
                // theirs.
                if (Fits(stream, "stream update"))
                    Queue(stream, net::Channel::Sequenced);
            }
        }
    }
    c.sendClock += Time::realFrameDelta;
    // In a room, packets gather until a send interval has passed, about every second frame at 30
    // sends and 60 frames a second. Outside a room every frame flushes, so connecting, joining and
    // leaving do not wait. This runs after the stream step, so fresh updates can leave in the same
    // frame.
    if (c.sendClock >= 1.0 / std::max(1, c.sendRate) || c.state != ConnectionState::InRoom) {
        c.sendClock = 0;
        Flush();
    }
}

std::string RandomPlayerName() {
    // Padded to five digits: 42 becomes PLAYER#00042.
    return fmt::format("PLAYER#{:05d}", Random::Range(0, 100000));
}

} // namespace

const char* ConnectionStateName(ConnectionState state) {
    switch (state) {
        case ConnectionState::Disconnected:
            return "Disconnected";
        case ConnectionState::Connecting:
            return "Connecting";
        case ConnectionState::ConnectedToServer:
            return "ConnectedToServer";
        case ConnectionState::JoiningRoom:
            return "JoiningRoom";
        case ConnectionState::InRoom:
            return "InRoom";
    }
    return "Disconnected";
}

bool ParseRoomServerAddress(std::string_view text, RoomServerAddress& out, std::string& error) {
    const bool webSocket = text.starts_with("ws://");
    if (webSocket)
        text.remove_prefix(5);
    // Splits at the last colon. An IPv6 text such as "::1:7000" leaves "::1" as the host, which
    // the character test below refuses.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        error = fmt::format("\"{}\" is not HOST:PORT", text);
        return false;
    }
    const std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    const bool hostOk = host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char ch) {
                            return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                                   (ch >= '0' && ch <= '9') || ch == '.' || ch == '-';
                        });
    if (!hostOk) {
        error = fmt::format("\"{}\" is not a host name or IPv4 address", host);
        return false;
    }
    unsigned port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that is no digit, so the end test is what refuses
    // "80x". A number like 70000 parses but fails the range test, which also keeps the cast to
    // uint16_t from cutting it.
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port == 0 ||
        port > 65535) {
        error = fmt::format("\"{}\" is not a port (1-65535)", portText);
        return false;
    }
    out.host = std::string(host);
    out.port = uint16_t(port);
    out.embedded = false;
    out.webSocket = webSocket;
    return true;
}

// The first non-empty text wins: command line, then environment, then saved value. If that one
// does not parse, the call fails and the later ones are not tried. With all three empty, `out`
// becomes the default address.
bool ChooseRoomServer(std::string_view cliValue, std::string_view envValue, std::string_view savedValue,
                      RoomServerAddress& out, std::string& error) {
    for (std::string_view text : {cliValue, envValue, savedValue})
        if (!text.empty())
            return ParseRoomServerAddress(text, out, error);
    out = RoomServerAddress{};
    return true;
}

// Like UseLoopback, this is read by Connect, so a change made while connected waits for the next
// connection.
void RoomService::UseServer(const RoomServerAddress& address) {
    C().server = address;
}
void RoomService::UseLoopback(LoopbackRooms* rooms) {
    C().loopback = rooms;
}
const RoomServerAddress& RoomService::server() {
    return C().server;
}

void RoomService::SetPlayerName(const std::string& name) {
    C().playerName = name;
}
const std::string& RoomService::playerName() {
    return C().playerName;
}
void RoomService::SetSendRate(int perSecond) {
    // The lower bound keeps the interval 1 / rate in EndOfFrame finite.
    C().sendRate = std::clamp(perSecond, 1, 1000);
}
void RoomService::SetStreamSendRate(int perSecond) {
    C().streamRate = std::clamp(perSecond, 1, 1000);
}
int RoomService::sendRate() {
    return C().sendRate;
}
int RoomService::streamSendRate() {
    return C().streamRate;
}

// Starts connecting; true means only that the attempt has begun. The outcome comes later through
// OnServerConnected or OnConnectFailed.
bool RoomService::Connect(const std::string& gameVersion) {
    Client& c = C();
    QV_CHECK_OR(c.state == ConnectionState::Disconnected, false,
                "RoomService::Connect: already {}; Disconnect first", ConnectionStateName(c.state));
    c.gameVersion = gameVersion;
    c.sentName = c.playerName.empty() ? RandomPlayerName() : c.playerName;
    // Only a warning: the attempt goes on, and the refusal is left to the server.
    if (!net::IsValidName(c.sentName))
        Log::Warning(
            "RoomService::Connect: the name \"{}\" is not 1-{} bytes of printable text; the server will "
            "refuse it",
            c.sentName, net::kMaxNameBytes);
    c.state = ConnectionState::Connecting;
    c.lastCause = DisconnectCause::None;
    c.pingMs = 0;
    c.pingClock = -kPingInterval;
    c.sendClock = c.streamClock = 0;
    // Raised before MakeEvents runs below, so the new callbacks carry the current number.
    ++c.generation;
    if (!c.hooked) {
        FrameLoop::AddSystem(&c.hook);
        c.hooked = true;
    }
    // A loopback set by a test takes precedence over any server address.
    if (c.loopback) {
        c.transport = net::OpenLoopback(*c.loopback, MakeEvents());
        c.clockBase = c.transport->Clock();
        return true;
    }
    // A copy, so clearing `embedded` below leaves the setting as it was and the next Connect makes
    // sure of the embedded server again.
    RoomServerAddress address = c.server;
    if (address.embedded) {
#if QV_NET_EMBEDDED_SERVER
        EmbeddedRoomServer::Ensure(address.host, address.port);
        address.embedded = false;
#else
        // A build that cannot host a server (the browser) has nowhere to connect until one is set.
        Log::Warning("room service: no room server is set, and this build cannot run one");
        c.transport.reset();
        // Back to Disconnected so that a later Connect is accepted. No callback is sent here: the
        // false result and lastCause tell the caller.
        c.state = ConnectionState::Disconnected;
        c.lastCause = DisconnectCause::InvalidAddress;
        return false;
#endif
    }
    c.transport = address.webSocket ? net::OpenWebSocket(address, MakeEvents())
                                    : net::OpenNetwork(address, MakeEvents());
    c.clockBase = c.transport->Clock();
    return true;
}

bool RoomService::hasServer() {
    return QV_NET_EMBEDDED_SERVER || !C().server.embedded || C().loopback != nullptr;
}

bool RoomService::isConnected() {
    const ConnectionState s = C().state;
    return s != ConnectionState::Disconnected && s != ConnectionState::Connecting;
}
ConnectionState RoomService::state() {
    return C().state;
}

void RoomService::Disconnect() {
    if (C().state == ConnectionState::Disconnected)
        return;
    Flush(); // what the game sent last (an end-of-race call) still goes out before the goodbye
    EndConnection(DisconnectCause::DisconnectByClient, true);
}

int RoomService::ping() {
    return C().pingMs;
}
DisconnectCause RoomService::lastCause() {
    return C().lastCause;
}

void RoomService::JoinRandomRoom(const RoomProperties& filter, uint8_t maxPlayers, MatchmakingMode) {
    Client& c = C();
    QV_CHECK(c.state == ConnectionState::ConnectedToServer,
             "RoomService::JoinRandomRoom: the client is {}, not connected outside a room",
             ConnectionStateName(c.state));
    const net::JoinRandom join{maxPlayers, Pairs(filter)};
    // Checked before the state changes: a refused request leaves the client in ConnectedToServer,
    // free to try another.
    if (!Fits(join, "join random room"))
        return;
    c.state = ConnectionState::JoiningRoom;
    Queue(join);
}

void RoomService::CreateRoom(const RoomOptions& options) {
    Client& c = C();
    QV_CHECK(c.state == ConnectionState::ConnectedToServer,
             "RoomService::CreateRoom: the client is {}, not connected outside a room",
             ConnectionStateName(c.state));
    const net::CreateRoom create{options.maxPlayers, Pairs(options.customProperties)};
    QV_CHECK_ERR(options.maxPlayers != 0 && options.maxPlayers <= net::kMaxRoomPlayers,
                 "RoomService::CreateRoom: a room holds 1 to {} players, not {}", net::kMaxRoomPlayers,
                 int(options.maxPlayers));
    if (!Fits(create, "create room"))
        return;
    // In this state a second join or create request is refused until the server's answer moves the
    // client on.
    c.state = ConnectionState::JoiningRoom;
    Queue(create);
}

void RoomService::JoinOrCreateRoom(const RoomOptions& options) {
    Client& c = C();
    QV_CHECK(c.state == ConnectionState::ConnectedToServer,
             "RoomService::JoinOrCreateRoom: the client is {}, not connected outside a room",
             ConnectionStateName(c.state));
    QV_CHECK_ERR(options.maxPlayers != 0 && options.maxPlayers <= net::kMaxRoomPlayers,
                 "RoomService::JoinOrCreateRoom: a room holds 1 to {} players, not {}", net::kMaxRoomPlayers,
                 int(options.maxPlayers));
    const net::JoinOrCreate request{options.maxPlayers, Pairs(options.customProperties)};
    if (!Fits(request, "join or create room"))
        return;
    c.state = ConnectionState::JoiningRoom;
    Queue(request);
}

// Does not wait for an answer and sends no callback. Calls queued earlier still go out ahead of
// the Leave, and packets of the old room that arrive afterwards are dropped by the room check in
// OnPacket.
void RoomService::LeaveRoom() {
    Client& c = C();
    if (c.state != ConnectionState::InRoom)
        return;
    Queue(net::Leave{});
    ForgetRoom();
    c.state = ConnectionState::ConnectedToServer;
}

bool RoomService::inRoom() {
    return C().state == ConnectionState::InRoom;
}

bool RoomService::isMasterClient() {
    RoomActor* me = inRoom() ? FindActor(C().localActor) : nullptr;
    return me && me->isMaster;
}

const RoomInfo* RoomService::currentRoom() {
    // The pointer is good only until the room is left or the connection ends, so callers should
    // not keep it.
    return C().room ? &*C().room : nullptr;
}

void RoomService::SetRoomOpen(bool open) {
    Client& c = C();
    QV_CHECK(inRoom(), "RoomService::SetRoomOpen: not in a room");
    // The local copy changes at once, without waiting for the server.
    c.room->isOpen = open;
    Queue(net::SetOpen{open});
}

std::vector<RoomActor> RoomService::actors() {
    std::vector<RoomActor> out = C().actors;
    std::sort(out.begin(), out.end(),
              [](const RoomActor& a, const RoomActor& b) { return a.number < b.number; });
    return out;
}

RoomActor RoomService::localActor() {
    // Outside a room there is no matching entry, and a default RoomActor is returned.
    RoomActor* me = FindActor(C().localActor);
    return me ? *me : RoomActor{};
}

RoomActor RoomService::masterClient() {
    for (auto& a : C().actors)
        if (a.isMaster)
            return a;
    return {};
}

SceneObject* RoomService::Instantiate(const std::string& resourcePath, Vec3 position, Quat rotation,
                                      int group) {
    Client& c = C();
    QV_CHECK_ERR_OR(inRoom(), nullptr, "RoomService::Instantiate(\"{}\"): not in a room", resourcePath);
    SceneObject* tpl = Templates::Get(resourcePath);
    QV_CHECK_ERR_OR(tpl && tpl->Get<NetView>(), nullptr,
                    "RoomService::Instantiate(\"{}\"): no template with a NetView at that path",
                    resourcePath);
    // Counts the objects made since joining, not those still alive: removing one does not give its
    // number back.
    QV_CHECK_ERR_OR(c.nextObject <= net::kMaxObjectsPerPeer, nullptr,
                    "RoomService::Instantiate(\"{}\"): a member makes at most {} objects", resourcePath,
                    net::kMaxObjectsPerPeer);
    // The id is the start of this actor's block plus the running count: the third object of actor
    // 2 gets 2 * kViewsPerActor + 3. Each member can thus pick ids alone without meeting
    // another's.
    const net::Instantiate inst{
        0, c.localActor * net::kViewsPerActor + c.nextObject, resourcePath, position, rotation, group};
    if (!Fits(inst, "instantiate"))
        return nullptr;
    // Raised before Spawn, so a component that instantiates something while it is being created
    // gets the next id and not this one.
    ++c.nextObject;
    // Queued before Spawn, so whatever the new object's components send during creation follows
    // its Instantiate on the wire.
    Queue(inst);
    SceneObject* obj = Spawn(*tpl, position, rotation);
    obj->Get<NetView>()->AssignObjectView(inst.view, c.localActor, true);
    return obj;
}

void RoomService::AddListener(RoomCallbacks* listener) {
    auto& ls = C().listeners;
    if (listener && std::find(ls.begin(), ls.end(), listener) == ls.end())
        ls.push_back(listener);
}

void RoomService::RemoveListener(RoomCallbacks* listener) {
    std::erase(C().listeners, listener);
}

// Does not check for a room itself; NetView's Call and CallActor do that before they come here.
void RoomService::SendCall(int viewId, std::string_view method, NetTarget target, int targetActor,
                           const NetArgs& args) {
    const net::Call call{0, viewId, target, targetActor, std::string(method), args.values};
    if (Fits(call, fmt::format("call \"{}\"", method)))
        Queue(call);
}

bool RoomService::FirstUnknownCall(int sender, std::string_view method) {
    // The insert succeeds only for a pair not seen before. ForgetRoom clears the set, so the same
    // call is reported again in the next room.
    return C().unknownCalls.emplace(sender, std::string(method)).second;
}

void RoomService::Reset() {
    Client& c = C();
    // Ends the connection without callbacks, so the listeners cleared next hear nothing of it.
    EndConnection(DisconnectCause::None, false);
    c.listeners.clear();
    c.server = RoomServerAddress{};
    c.loopback = nullptr;
    c.playerName.clear();
    c.sendRate = 30;
    c.streamRate = 10;
    c.lastCause = DisconnectCause::None;
}

} // namespace qv
