/*
 * Takes packets from connected peers, keeps the rooms those peers sit in and relays what members
 * send each other, without touching a socket. A packet goes through Receive, which charges the
 * peer's rate budget and decodes it, then Handle, which checks that the message fits the peer's
 * state and picks a handler. Peers and rooms refer to each other by id, and Enter and LeaveRoom
 * keep both sides in step. Breach destroys the peer's record, so code that calls it must return
 * without using that peer again. Relays are built in the shared _scratch buffer and time arrives
 * only as an argument.
 */
#include "engine/net/RoomHost.h"

#include "engine/core/Log.h"

#include <algorithm>

namespace qv::net {

// What the host knows of one connection, from connect to disconnect or breach. `room` is an id
// looked up through RoomOf, with 0 for no room; `actor` and `objects` mean something only while it
// is set, and LeaveRoom zeroes all three.
struct RoomHost::Peer {
    PeerId id = 0;
    std::string label;
    double connectedAt = 0;
    bool greeted = false;
    std::string name;
    // Copied to a room at its creation and compared in FindRoom, so peers with different strings
    // here never share a room.
    std::string gameVersion;
    uint64_t room = 0;
    double outsideSince = 0; // when it was last put outside a room (connect, leave)
    int32_t actor = 0;
    int objects = 0;
    // Rate budget: two token buckets, messages and bytes.
    double tokens = 0;
    double byteTokens = 0;
    // Negative until the first packet, which makes TakeBudget start with both buckets full.
    double lastRefill = -1;
    bool over = false;
    // Start of the current run of refusals; lastRefused is its latest one. TakeBudget needs both
    // to tell a lasting flood from separate short bursts.
    double overSince = 0;
    double lastRefused = 0;
    // The two warned flags limit the log to one line per connection. They survive a change of
    // room, since LeaveRoom leaves them alone.
    bool warnedReopen = false;
    bool warnedValue = false;
};

// Lives exactly as long as it has members: OnCreateRoom enters the creator at once, and LeaveRoom
// erases the room with its last seat. Code that reads seats.front() relies on this.
struct RoomHost::Room {
    struct Seat {
        PeerId peer;
        int32_t actor;
        int32_t slot;
        std::string name;
    };
    // What a joiner is sent before any live traffic, in arrival order: instantiations and buffered calls.
    struct Buffered {
        int32_t view;
        // Tells an instantiation from a call, as only calls count towards kMaxBufferedCalls.
        bool instantiate;
        // The relayed form, already stamped with the sender's actor, so Enter can send it to a
        // joiner unchanged.
        std::vector<uint8_t> bytes;
    };
    uint64_t id = 0;
    std::string name;
    std::string gameVersion;
    uint8_t maxPlayers = 2;
    bool open = true;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<Seat> seats; // in join order, so the earliest remaining member is first
    int32_t master = 0;
    // Only ever goes up, so a number is not reused within a room and late messages about a
    // departed actor cannot hit a newcomer. Starting at 1 keeps 0 free to mean no actor, no master
    // or no owner.
    int32_t nextActor = 1;
    // Instantiated views and their owners: at most kMaxRoomPlayers x kMaxObjectsPerPeer, so a flat list.
    std::vector<std::pair<int32_t, int32_t>> views;
    std::vector<Buffered> buffered;
    // Must equal the number of entries in `buffered` that are not instantiations: OnCall adds one,
    // LeaveRoom recounts.
    int bufferedCalls = 0;

    bool Full() const { return seats.size() >= maxPlayers; }
    /// Owner of an instantiated view, or 0 when the view was never issued (or has gone).
    int32_t OwnerOf(int32_t view) const {
        for (auto& [v, owner] : views)
            if (v == view)
                return owner;
        return 0;
    }
    // The lowest slot no seat holds, so gaps are filled first: with slots 0, 1 and 2 taken and 1
    // leaving, the next joiner gets 1. The loop ends because n seats cannot cover all of 0..n, and
    // in a room that is not full the result stays below maxPlayers.
    int32_t FreeSlot() const {
        for (int32_t slot = 0;; ++slot) {
            bool taken =
                std::any_of(seats.begin(), seats.end(), [&](const Seat& s) { return s.slot == slot; });
            if (!taken)
                return slot;
        }
    }
};

RoomHost::RoomHost(RoomHostOutput& output, RoomHostSettings settings)
    : _output(output), _settings(settings) {}

// Defined here, where Peer and Room are complete types, because destroying the unique_ptrs that
// hold them needs their full definitions.
RoomHost::~RoomHost() = default;

void RoomHost::PeerConnected(PeerId peer, std::string label, double now) {
    auto p = std::make_unique<Peer>();
    p->id = peer;
    p->label = std::move(label);
    p->connectedAt = now;
    p->outsideSince = now;
    // The host's clock takes the later value, so an older time passed in here does not turn it
    // back.
    _now = std::max(_now, now);
    _peers[peer] = std::move(p);
    _stats.peers = _peers.size();
}

// An unknown id is ignored: after a Breach the record is already gone when the transport reports
// the disconnect. The room is left before the erase because LeaveRoom works on the record.
void RoomHost::PeerDisconnected(PeerId peer) {
    auto it = _peers.find(peer);
    if (it == _peers.end())
        return;
    LeaveRoom(*it->second);
    _peers.erase(it);
    _stats.peers = _peers.size();
}

void RoomHost::Tick(double now) {
    _now = now;
    // Breach erases from _peers, which would invalidate the loop's iterator, so the peers are
    // collected first and dropped afterwards. The two conditions demand opposite values of
    // `greeted`, so no peer lands in both lists and none is dropped twice.
    std::vector<Peer*> silent, idle;
    for (auto& [id, p] : _peers) {
        if (!p->greeted && now - p->connectedAt > _settings.helloSeconds)
            silent.push_back(p.get());
        else if (p->greeted && p->room == 0 && now - p->outsideSince > _settings.idleOutsideRoomSeconds)
            idle.push_back(p.get());
    }
    for (Peer* p : silent)
        Breach(*p, DisconnectCause::ProtocolViolation,
               fmt::format("no hello within {:.0f} s of connecting", _settings.helloSeconds));
    for (Peer* p : idle)
        Breach(*p, DisconnectCause::DisconnectByServer,
               fmt::format("in no room for {:.0f} s (the slot goes to new players)",
                           _settings.idleOutsideRoomSeconds));
}

// Ends a connection from the server's side. The room and the record are cleaned up before the
// output is told, so the host is consistent by the time Drop runs. On return `peer` refers to a
// destroyed object.
void RoomHost::Breach(Peer& peer, DisconnectCause cause, const std::string& why) {
    // Copied because the id is still needed after the erase has destroyed the peer.
    const PeerId id = peer.id;
    Log::Warning("room server: peer {} ({}) dropped: {}: {}", id, peer.label, DisconnectCauseName(cause),
                 why);
    ++_stats.dropped;
    ++_stats.dropsByCause[size_t(cause)];
    LeaveRoom(peer);
    _peers.erase(id);
    _stats.peers = _peers.size();
    _output.Drop(id, cause);
}

// Returns whether the packet may be processed. Both buckets refill with elapsed time up to their
// burst size: at 20 messages a second and a burst of 40, a bucket holding 5 has 15 half a second
// later. A packet needs one message token and its size in byte tokens; a refused one costs
// nothing. After false the peer may already be gone, since a long run of refusals ends in Breach.
bool RoomHost::TakeBudget(Peer& p, size_t bytes, double now) {
    if (p.lastRefill < 0) {
        p.tokens = _settings.messageBurst;
        p.byteTokens = _settings.byteBurst;
        p.lastRefill = now;
    }
    // A time earlier than the last refill counts as zero, so it cannot take tokens away.
    const double dt = std::max(0.0, now - p.lastRefill);
    p.lastRefill = now;
    p.tokens = std::min(_settings.messageBurst, p.tokens + dt * _settings.messagesPerSecond);
    p.byteTokens = std::min(_settings.byteBurst, p.byteTokens + dt * _settings.bytesPerSecond);
    // A peer counts as over its budget from its first refused packet until a second passes with none
    // refused; the trickle of packets a refilling bucket lets through does not end a flood.
    if (p.tokens >= 1 && p.byteTokens >= double(bytes)) {
        p.tokens -= 1;
        p.byteTokens -= double(bytes);
        if (p.over && now - p.lastRefused > 1.0)
            p.over = false;
        return true;
    }
    // A new run starts only after more than a second without a refusal. Refusals at 10.0, 10.8 and
    // 11.5 s form one run with overSince at 10.0, even if packets got through in between; one at
    // 13.0 starts afresh.
    if (!p.over || now - p.lastRefused > 1.0) {
        p.over = true;
        p.overSince = now;
    }
    p.lastRefused = now;
    if (now - p.overSince >= _settings.overBudgetSeconds)
        Breach(p, DisconnectCause::RateLimited,
               fmt::format("over {:.0f} messages or {:.0f} bytes a second for {:.0f} s",
                           _settings.messagesPerSecond, _settings.bytesPerSecond,
                           _settings.overBudgetSeconds));
    return false;
}

// Entry point for each packet. The budget is charged before decoding, so a flood does not also
// cost decoding time. A packet over budget is discarded without an answer, though messagesIn has
// counted it.
void RoomHost::Receive(PeerId peer, std::span<const uint8_t> bytes, double now) {
    auto it = _peers.find(peer);
    if (it == _peers.end())
        return; // dropped already; the transport may still hold its packets
    Peer& p = *it->second;
    _now = std::max(_now, now);
    ++_stats.messagesIn;
    if (!TakeBudget(p, bytes.size(), now))
        return;
    Message message;
    const DecodeError error = Decode(bytes, message);
    // A wrong version and a bad name get causes of their own, apart from the general protocol
    // violation, so the drop says which it was.
    if (error == DecodeError::BadVersion)
        return Breach(p, DisconnectCause::InvalidVersion, "hello of another protocol version");
    if (error == DecodeError::BadName)
        return Breach(p, DisconnectCause::InvalidName,
                      fmt::format("name is not 1-{} bytes of printable text that shows", kMaxNameBytes));
    if (error != DecodeError::None)
        return Breach(p, DisconnectCause::ProtocolViolation,
                      fmt::format("undecodable packet ({}, {} bytes)", DecodeErrorName(error), bytes.size()));
    Handle(p, message, bytes);
}

// Null when the peer is in no room. The in-room handlers dereference the result unchecked: Handle
// runs them only when p.room is set, and a room is not erased while it has a seat.
RoomHost::Room* RoomHost::RoomOf(const Peer& peer) {
    auto it = _rooms.find(peer.room);
    return it == _rooms.end() ? nullptr : it->second.get();
}

// Checks the message against the peer's state in two passes. The first switch deals with kinds
// that need no room and rejects those a client may not send; the second runs only for members of a
// room. Handlers can therefore assume a greeted peer that is inside or outside a room as they
// need.
void RoomHost::Handle(Peer& p, Message& message, std::span<const uint8_t> bytes) {
    const MessageKind kind = KindOf(message);
    if (!p.greeted && kind != MessageKind::Hello)
        return Breach(p, DisconnectCause::ProtocolViolation,
                      fmt::format("{} before the hello", KindName(kind)));
    const bool inRoom = p.room != 0;
    switch (kind) {
        case MessageKind::Hello:
            return OnHello(p, std::get<Hello>(message));
        case MessageKind::Ping:
            // Answered in or out of a room. It does not touch outsideSince, so pinging alone does
            // not save a peer from the idle limit in Tick.
            return SendTo(p.id, Pong{std::get<Ping>(message).stamp});
        case MessageKind::JoinRandom:
        case MessageKind::CreateRoom:
        case MessageKind::JoinOrCreate:
            if (inRoom)
                return Breach(p, DisconnectCause::ProtocolViolation,
                              fmt::format("{} while in a room (one room per peer)", KindName(kind)));
            if (kind == MessageKind::JoinRandom)
                return OnJoinRandom(p, std::get<JoinRandom>(message));
            if (kind == MessageKind::JoinOrCreate)
                return OnJoinOrCreate(p, std::get<JoinOrCreate>(message));
            return OnCreateRoom(p, std::get<CreateRoom>(message).maxPlayers,
                                std::move(std::get<CreateRoom>(message).properties));
        case MessageKind::SetOpen:
        case MessageKind::Leave:
        case MessageKind::Instantiate:
        case MessageKind::Call:
        case MessageKind::Stream:
            break;
        default:
            return Breach(p, DisconnectCause::ProtocolViolation,
                          fmt::format("{} is a server's message", KindName(kind)));
    }
    if (!inRoom)
        return Breach(p, DisconnectCause::ProtocolViolation,
                      fmt::format("{} outside a room", KindName(kind)));
    switch (kind) {
        case MessageKind::SetOpen: {
            Room& room = *RoomOf(p);
            const bool open = std::get<SetOpen>(message).open;
            // Any member may close its room (a race that starts), but reopening it lets strangers into
            // a race under way: that is the master's call alone.
            if (open && !room.open && p.actor != room.master) {
                if (!p.warnedReopen)
                    Log::Warning(
                        "room server: peer {} ({}) tried to reopen room {} without being its master; "
                        "ignored (once per peer)",
                        p.id, p.label, room.name);
                p.warnedReopen = true;
                return;
            }
            // Nothing is broadcast. The flag is read by FindRoom, so closing stops new joins while
            // the members' traffic goes on as before.
            room.open = open;
            return;
        }
        case MessageKind::Leave:
            return LeaveRoom(p);
        case MessageKind::Instantiate:
            return OnInstantiate(p, std::get<Instantiate>(message));
        case MessageKind::Call:
            return OnCall(p, std::get<Call>(message));
        case MessageKind::Stream:
            return OnStream(p, std::get<Stream>(message), bytes);
        default:
            return;
    }
}

void RoomHost::OnHello(Peer& p, Hello& hello) {
    if (p.greeted)
        return Breach(p, DisconnectCause::ProtocolViolation, "second hello");
    p.greeted = true;
    // The idle time outside a room is counted from the hello, so a slow greeting does not use it
    // up.
    p.outsideSince = _now;
    p.name = std::move(hello.name);
    p.gameVersion = std::move(hello.gameVersion);
    SendTo(p.id, Welcome{});
}

// The first room that is open, has a free seat, matches the peer's game version and holds every
// wanted pair, or null. A maxPlayers of 0 accepts any size, and an empty filter matches any
// properties. The room may hold more than was asked: a filter of {map=a} finds a room with {map=a,
// laps=3}.
RoomHost::Room* RoomHost::FindRoom(const Peer& p, uint8_t maxPlayers,
                                   const std::vector<std::pair<std::string, std::string>>& filter) {
    for (auto& entry : _rooms) {
        Room& room = *entry.second;
        if (!room.open || room.Full() || room.gameVersion != p.gameVersion)
            continue;
        if (maxPlayers != 0 && room.maxPlayers != maxPlayers)
            continue;
        const bool matches = std::all_of(filter.begin(), filter.end(), [&](const auto& want) {
            return std::find(room.properties.begin(), room.properties.end(), want) != room.properties.end();
        });
        if (matches)
            return &room;
    }
    return nullptr;
}

void RoomHost::OnJoinRandom(Peer& p, const JoinRandom& join) {
    if (Room* room = FindRoom(p, join.maxPlayers, join.filter))
        return Enter(p, *room);
    // Finding nothing is an ordinary answer, so the peer stays connected and may ask again or
    // create a room.
    SendTo(p.id, JoinRandomFailed{});
}

// Each refusal here drops the peer instead of sending a failure message. The room limit is clamped
// at 0 before the cast, because a negative setting would turn into a huge size_t and lift the
// limit.
void RoomHost::OnCreateRoom(Peer& p, uint8_t maxPlayers,
                            std::vector<std::pair<std::string, std::string>> properties) {
    if (maxPlayers == 0 || maxPlayers > kMaxRoomPlayers)
        return Breach(p, DisconnectCause::ProtocolViolation,
                      fmt::format("room for {} players (1-{})", maxPlayers, kMaxRoomPlayers));
    // Only creation stops while draining; existing rooms can still be joined through FindRoom.
    if (_draining)
        return Breach(p, DisconnectCause::DisconnectByServer, "the server is draining: no new rooms");
    // Not the peer's fault, but a client cannot wait for a room that will not come: it hears why.
    if (_rooms.size() >= size_t(std::max(0, _settings.maxRooms)))
        return Breach(p, DisconnectCause::ServerFull, fmt::format("all {} rooms in use", _settings.maxRooms));
    auto room = std::make_unique<Room>();
    room->id = _nextRoom++;
    room->name = fmt::format("Room{}", room->id);
    room->gameVersion = p.gameVersion;
    room->maxPlayers = maxPlayers;
    room->properties = std::move(properties);
    // Taken before the unique_ptr moves into the map. The move transfers ownership but not the
    // object, so the reference stays valid for Enter.
    Room& r = *room;
    _rooms.emplace(r.id, std::move(room));
    _stats.rooms = _rooms.size();
    Enter(p, r);
}

// One step, so that of two peers asking at once the second always finds the first one's room.
void RoomHost::OnJoinOrCreate(Peer& p, JoinOrCreate& request) {
    // 0 is refused here although FindRoom would read it as any size, because a room that may have
    // to be created needs a definite one.
    if (request.maxPlayers == 0 || request.maxPlayers > kMaxRoomPlayers)
        return Breach(p, DisconnectCause::ProtocolViolation,
                      fmt::format("room for {} players (1-{})", request.maxPlayers, kMaxRoomPlayers));
    if (Room* room = FindRoom(p, request.maxPlayers, request.properties))
        return Enter(p, *room);
    // The requested pairs become the new room's properties, which is what lets a second peer with
    // the same request and game version match it.
    OnCreateRoom(p, request.maxPlayers, std::move(request.properties));
}

// Seats a peer that is in no room, in a room with a free seat; callers ensure both. The joiner
// gets Joined first and then the buffered messages, so it knows the room and its members before it
// hears of their objects.
void RoomHost::Enter(Peer& p, Room& room) {
    const int32_t actor = room.nextActor++;
    // Must be chosen before the new seat is added, as it looks at the seats already taken.
    const int32_t slot = room.FreeSlot();
    room.seats.push_back({p.id, actor, slot, p.name});
    // True only for the creator, since LeaveRoom hands the role on for as long as anyone remains.
    if (room.master == 0)
        room.master = actor;
    p.room = room.id;
    ++_stats.members;
    p.actor = actor;
    p.objects = 0;

    Joined joined;
    joined.room = room.name;
    joined.actor = actor;
    joined.slot = slot;
    joined.master = room.master;
    joined.maxPlayers = room.maxPlayers;
    joined.open = room.open;
    joined.properties = room.properties;
    // The joiner's own seat is already in the list, so it finds itself among the members.
    for (auto& seat : room.seats)
        joined.members.push_back({seat.actor, seat.slot, seat.name});
    SendTo(p.id, joined);

    const Message entered = ActorJoined{{actor, slot, p.name}};
    for (auto& seat : room.seats)
        if (seat.peer != p.id)
            SendTo(seat.peer, entered);
    // Reliable and ordered: the joiner sees the room as it is before anything live.
    for (auto& b : room.buffered)
        SendBytes(p.id, b.bytes, Channel::Reliable);
    // A room that keeps filling and emptying would run out of actor numbers one day: close it to
    // newcomers instead of handing out ids that could collide.
    if (room.nextActor > kMaxActorNumber)
        room.open = false;
}

// Shared by a Leave message, a disconnect and a breach, and harmless for a peer in no room. The
// leaver is sent nothing; those who stay get ActorLeft.
void RoomHost::LeaveRoom(Peer& p) {
    // Looked up before p.room is cleared, as RoomOf finds the room through that field.
    Room* room = RoomOf(p);
    if (p.room != 0)
        --_stats.members;
    p.room = 0;
    p.outsideSince = _now;
    // Kept because the clean-up of views, buffered messages and the master role still needs the
    // number after the peer's copy is zeroed.
    const int32_t actor = p.actor;
    p.actor = 0;
    p.objects = 0;
    if (!room)
        return;
    // Removed before the broadcast below, so ActorLeft does not go to the leaver, and before the
    // choice of a new master.
    std::erase_if(room->seats, [&](const Room::Seat& s) { return s.peer == p.id; });
    if (room->seats.empty()) {
        // Destroys the room with its views and buffered messages, so `room` must not be used after
        // this.
        _rooms.erase(room->id);
        _stats.rooms = _rooms.size();
        return;
    }
    // The leaver's objects go, and with them every buffered call aimed at them; calls on scene views stay.
    std::erase_if(room->views, [&](const auto& v) { return v.second == actor; });
    // The owner is read from the view id: 3002 / 1000 is 3, so the entry goes when actor 3 leaves,
    // whether it is an instantiation or a call. Scene view 7 is below kFirstObjectView and stays,
    // so later joiners still get its calls.
    std::erase_if(room->buffered, [&](const Room::Buffered& b) {
        return b.view >= kFirstObjectView && b.view / kViewsPerActor == actor;
    });
    // The erase removed a mix of instantiations and calls, so the calls are counted again. This
    // gives the leaver's share of the cap back to the room.
    room->bufferedCalls = int(std::count_if(room->buffered.begin(), room->buffered.end(),
                                            [](const Room::Buffered& b) { return !b.instantiate; }));
    // The role passes to the earliest remaining joiner: with actors 1, 2 and 3 seated and 1
    // leaving, 2 takes over. ActorLeft carries the master even when it has not changed.
    if (room->master == actor)
        room->master = room->seats.front().actor;
    const Message left = ActorLeft{actor, room->master};
    for (auto& seat : room->seats)
        SendTo(seat.peer, left);
}

// Registers a new object, keeps it for later joiners and relays it to the other members. The view
// must be recorded here first, because OnCall and OnStream drop a peer that uses an object view
// without an owner.
void RoomHost::OnInstantiate(Peer& p, Instantiate& inst) {
    Room& room = *RoomOf(p);
    // The client picks the id, but only within its actor's range: actor 3 may use 3001..3999. 3000
    // fails the remainder test and 4001 the division.
    if (inst.view / kViewsPerActor != p.actor || inst.view % kViewsPerActor == 0)
        return Breach(p, DisconnectCause::ProtocolViolation,
                      fmt::format("instantiate with view {} outside actor {}'s ids", inst.view, p.actor));
    if (room.OwnerOf(inst.view) != 0)
        return Breach(p, DisconnectCause::ProtocolViolation,
                      fmt::format("view {} instantiated twice", inst.view));
    // The count does not fall while the peer stays in the room, so the cap covers all it creates
    // during one stay.
    if (p.objects >= kMaxObjectsPerPeer)
        return Breach(p, DisconnectCause::ProtocolViolation,
                      fmt::format("object {} past the cap of {}", p.objects + 1, kMaxObjectsPerPeer));
    room.views.emplace_back(inst.view, p.actor);
    ++p.objects;
    // The sender's own actor field is overwritten, so a client cannot create objects in another
    // member's name.
    inst.actor = p.actor;
    _scratch.clear();
    Encode(inst, _scratch);
    room.buffered.push_back({inst.view, true, _scratch});
    for (auto& seat : room.seats)
        if (seat.peer != p.id)
            SendBytes(seat.peer, _scratch, Channel::Reliable);
}

// A message with a value no game state can hold (a zero rotation, a position far past any map) is not
// relayed: it would reach the other members' physics. The sender stays (a bug, not necessarily an
// attack) and is named once.
bool RoomHost::SaneValues(Peer& p, const std::vector<NetValue>& values, const char* what,
                          std::string_view name) {
    // The first bad value rejects the whole message, so refusedValues counts messages rather than
    // values.
    for (size_t i = 0; i < values.size(); ++i) {
        if (IsSaneValue(values[i]))
            continue;
        ++_stats.refusedValues;
        if (!p.warnedValue)
            Log::Warning(
                "room server: peer {} ({}) sent {} {} with value {} out of range; not relayed (further ones "
                "are only counted)",
                p.id, p.label, what, name, i);
        p.warnedValue = true;
        return false;
    }
    return true;
}

// Checks a call and relays it to one actor or to all other members. Scene views (1..999) accept
// calls from any member, object views only from their owner. The sender gets no copy back,
// whatever the target.
void RoomHost::OnCall(Peer& p, Call& call) {
    Room& room = *RoomOf(p);
    if (!SaneValues(p, call.args, "call", call.method))
        return;
    if (call.view <= 0)
        return Breach(p, DisconnectCause::ProtocolViolation,
                      fmt::format("call {} on view {}", call.method, call.view));
    if (call.view >= kFirstObjectView) {
        const int32_t owner = room.OwnerOf(call.view);
        if (owner == 0)
            return Breach(p, DisconnectCause::ProtocolViolation,
                          fmt::format("call {} on view {}, never issued", call.method, call.view));
        if (owner != p.actor)
            return Breach(p, DisconnectCause::ProtocolViolation,
                          fmt::format("call {} on view {} of actor {}", call.method, call.view, owner));
    }
    call.actor = p.actor;
    _scratch.clear();
    Encode(call, _scratch);
    // Sent to one member at most and not buffered, so later joiners do not hear of it.
    if (call.target == NetTarget::Actor) {
        for (auto& seat : room.seats)
            if (seat.actor == call.targetActor && seat.peer != p.id)
                SendBytes(seat.peer, _scratch, Channel::Reliable);
        return; // a target that has just left is no error
    }
    if (call.target == NetTarget::AllBuffered) {
        if (room.bufferedCalls >= kMaxBufferedCalls)
            return Breach(
                p, DisconnectCause::ProtocolViolation,
                fmt::format("buffered call {} past the room's cap of {}", call.method, kMaxBufferedCalls));
        // Stores a copy, because _scratch is overwritten by the next relay.
        room.buffered.push_back({call.view, false, _scratch});
        ++room.bufferedCalls;
    }
    for (auto& seat : room.seats)
        if (seat.peer != p.id)
            SendBytes(seat.peer, _scratch, Channel::Reliable);
}

void RoomHost::RelayForm(std::span<const uint8_t> bytes, int32_t actor) {
    // Every message has one encoding (the decoder accepts nothing else), and the relayed form differs
    // from the sender's only in the actor field that follows the kind byte: copy and stamp it, rather
    // than encode the whole message again.
    _scratch.assign(bytes.begin(), bytes.end());
    // Little-endian, lowest byte first: actor 300 (0x12C) puts 0x2C, 0x01, 0, 0 in bytes 1 to 4.
    // The packet must be at least five bytes long, which a decoded Stream is.
    for (int i = 0; i < 4; ++i)
        _scratch[1 + i] = uint8_t(uint32_t(actor) >> (8 * i));
}

// Relays a state update after the same value check as a call. Nothing is buffered: a newcomer
// waits for the next update.
void RoomHost::OnStream(Peer& p, const Stream& stream, std::span<const uint8_t> bytes) {
    Room& room = *RoomOf(p);
    if (!SaneValues(p, stream.values, "a stream on view", std::to_string(stream.view)))
        return;
    if (stream.view <= 0)
        return Breach(p, DisconnectCause::ProtocolViolation, fmt::format("stream on view {}", stream.view));
    // Scene views have no owner in `views`, so the master is their one source; otherwise several
    // members could send competing states for the same view.
    if (stream.view < kFirstObjectView) {
        if (room.master != p.actor)
            return Breach(
                p, DisconnectCause::ProtocolViolation,
                fmt::format("stream on scene view {} from actor {}, not the master", stream.view, p.actor));
    } else {
        const int32_t owner = room.OwnerOf(stream.view);
        if (owner == 0)
            return Breach(p, DisconnectCause::ProtocolViolation,
                          fmt::format("stream on view {}, never issued", stream.view));
        if (owner != p.actor)
            return Breach(p, DisconnectCause::ProtocolViolation,
                          fmt::format("stream on view {} of actor {}", stream.view, owner));
    }
    RelayForm(bytes, p.actor);
    for (auto& seat : room.seats)
        if (seat.peer != p.id)
            SendBytes(seat.peer, _scratch, Channel::Sequenced);
}

// Encodes into a buffer of its own, leaving _scratch untouched for relays.
void RoomHost::SendTo(PeerId peer, const Message& message, Channel channel) {
    std::vector<uint8_t> bytes;
    Encode(message, bytes);
    SendBytes(peer, bytes, channel);
}

// All outgoing messages pass through here, so messagesOut counts one per recipient: a relay to
// seven members adds seven.
void RoomHost::SendBytes(PeerId peer, std::span<const uint8_t> bytes, Channel channel) {
    ++_stats.messagesOut;
    _output.Send(peer, bytes, channel);
}

} // namespace qv::net
