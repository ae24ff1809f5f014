#pragma once
// The room service's wire format, shared by the server and the client. A packet is one message: a kind
// byte, then the kind's fields, little-endian. The decoder turns bytes into a message or into the
// reason it refuses them; it checks every length, count and value, so whatever it returns is within
// the limits below. It knows no socket and no room.

#include "engine/net/NetTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qv::net {

/// 2: JoinOrCreate.
inline constexpr uint16_t kProtocolVersion = 2;
inline constexpr size_t kMaxPacketBytes = 1200; ///< one message, whole, fits one datagram
inline constexpr size_t kMaxStringBytes = 64;   ///< printable UTF-8
inline constexpr size_t kMaxNameBytes = 48;     ///< a player name: 1..48 bytes
inline constexpr size_t kMaxCallArgs = 8;
inline constexpr size_t kMaxStreamValues = 16;
inline constexpr size_t kMaxRoomProperties = 4;
inline constexpr uint8_t kMaxRoomPlayers = 8; ///< keeps a full room's Joined inside one packet
inline constexpr int kMaxObjectsPerPeer = 4;
inline constexpr int kMaxBufferedCalls = 128;    ///< per room
inline constexpr uint32_t kPeerTimeoutMs = 5000; ///< a connection silent this long is gone, both ways
/// Scene views have ids 1..kFirstObjectView-1; an actor's objects get actor × 1000 + 1, + 2, ...
inline constexpr int32_t kFirstObjectView = 1000;
inline constexpr int32_t kViewsPerActor = 1000;
/// Highest actor number a room hands out (keeps actor × 1000 + n inside int32).
inline constexpr int32_t kMaxActorNumber = 2'000'000;

/// ENet-free names of the two channels a transport offers.
enum class Channel : uint8_t {
    Reliable = 0,  ///< reliable and ordered: everything but streams
    Sequenced = 1, ///< unreliable, newest wins: streams
};

enum class MessageKind : uint8_t {
    // client to server
    Hello = 1,
    JoinRandom = 2,
    CreateRoom = 3,
    SetOpen = 4,
    Leave = 5,
    Ping = 6,
    JoinOrCreate = 7,
    // server to client
    Welcome = 20,
    JoinRandomFailed = 21,
    Joined = 23,
    ActorJoined = 24,
    ActorLeft = 25,
    Pong = 26,
    // both ways: the client sends them with actor 0, the server relays them with the sender's actor
    Instantiate = 40,
    Call = 41,
    Stream = 42,
};

// The messages. Each one declares its kind, its name and its fields once, in wire order, with the
// limit each field is held to: `Fields(wire, message)` is run by the encoder (a const message) and by
// the decoder (a message to fill) alike, so the two cannot drift apart. The field words:
//   U8 U32 I32 Bool   fixed-size values, little-endian (Bool is one byte, 0 or 1)
//   Version           the protocol version (the decoder refuses any other: BadVersion)
//   Text              a string of printable UTF-8, at most kMaxStringBytes
//   Name              a player name (IsValidName; BadName otherwise)
//   Vector Rotation   three or four finite floats (a rotation travels x, y, z, w)
//   Target            a NetTarget
//   List(v, cap)      a count byte, then each element (pairs of Text, NetValues, or Members); more
//                     than `cap` is TooManyValues
//   each message's own `Fields` for a nested one (a Member).

struct Hello {
    static constexpr MessageKind kKind = MessageKind::Hello;
    static constexpr const char* kName = "Hello";
    uint16_t version = kProtocolVersion;
    std::string gameVersion;
    std::string name;
    template <class W, class M> static void Fields(W& w, M& m) {
        w.Version(m.version);
        w.Text(m.gameVersion);
        w.Name(m.name);
    }
    bool operator==(const Hello&) const = default;
};
struct JoinRandom {
    static constexpr MessageKind kKind = MessageKind::JoinRandom;
    static constexpr const char* kName = "JoinRandom";
    uint8_t maxPlayers = 0; ///< 0: any
    std::vector<std::pair<std::string, std::string>> filter;
    template <class W, class M> static void Fields(W& w, M& m) {
        w.U8(m.maxPlayers);
        w.List(m.filter, kMaxRoomProperties);
    }
    bool operator==(const JoinRandom&) const = default;
};
struct CreateRoom {
    static constexpr MessageKind kKind = MessageKind::CreateRoom;
    static constexpr const char* kName = "CreateRoom";
    uint8_t maxPlayers = 2;
    std::vector<std::pair<std::string, std::string>> properties;
    template <class W, class M> static void Fields(W& w, M& m) {
        w.U8(m.maxPlayers);
        w.List(m.properties, kMaxRoomProperties);
    }
    bool operator==(const CreateRoom&) const = default;
};
/// Joins the oldest open room of `maxPlayers` whose properties hold every pair of `properties`, or,
/// when there is none, creates one with them, in one step on the server: two players asking at the
/// same moment always meet. The answer is Joined.
struct JoinOrCreate {
    static constexpr MessageKind kKind = MessageKind::JoinOrCreate;
    static constexpr const char* kName = "JoinOrCreate";
    uint8_t maxPlayers = 2; ///< 1..kMaxRoomPlayers
    std::vector<std::pair<std::string, std::string>> properties;
    template <class W, class M> static void Fields(W& w, M& m) {
        w.U8(m.maxPlayers);
        w.List(m.properties, kMaxRoomProperties);
    }
    bool operator==(const JoinOrCreate&) const = default;
};
struct SetOpen {
    static constexpr MessageKind kKind = MessageKind::SetOpen;
    static constexpr const char* kName = "SetOpen";
    bool open = true;
    template <class W, class M> static void Fields(W& w, M& m) { w.Bool(m.open); }
    bool operator==(const SetOpen&) const = default;
};
struct Leave {
    static constexpr MessageKind kKind = MessageKind::Leave;
    static constexpr const char* kName = "Leave";
    template <class W, class M> static void Fields(W&, M&) {}
    bool operator==(const Leave&) const = default;
};
struct Ping {
    static constexpr MessageKind kKind = MessageKind::Ping;
    static constexpr const char* kName = "Ping";
    uint32_t stamp = 0; ///< the client's clock, echoed back
    template <class W, class M> static void Fields(W& w, M& m) { w.U32(m.stamp); }
    bool operator==(const Ping&) const = default;
};
struct Welcome {
    static constexpr MessageKind kKind = MessageKind::Welcome;
    static constexpr const char* kName = "Welcome";
    template <class W, class M> static void Fields(W&, M&) {}
    bool operator==(const Welcome&) const = default;
};
struct JoinRandomFailed {
    static constexpr MessageKind kKind = MessageKind::JoinRandomFailed;
    static constexpr const char* kName = "JoinRandomFailed";
    template <class W, class M> static void Fields(W&, M&) {}
    bool operator==(const JoinRandomFailed&) const = default;
};
struct Member {
    int32_t actor = 0;
    int32_t slot = 0;
    std::string name;
    template <class W, class M> static void Fields(W& w, M& m) {
        w.I32(m.actor);
        w.I32(m.slot);
        w.Text(m.name);
    }
    bool operator==(const Member&) const = default;
};
struct Joined {
    static constexpr MessageKind kKind = MessageKind::Joined;
    static constexpr const char* kName = "Joined";
    std::string room;
    int32_t actor = 0; ///< the joiner's own
    int32_t slot = 0;  ///< the joiner's own
    int32_t master = 0;
    uint8_t maxPlayers = 0;
    bool open = true;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<Member> members; ///< everyone in the room, the joiner included
    template <class W, class M> static void Fields(W& w, M& m) {
        w.Text(m.room);
        w.I32(m.actor);
        w.I32(m.slot);
        w.I32(m.master);
        w.U8(m.maxPlayers);
        w.Bool(m.open);
        w.List(m.properties, kMaxRoomProperties);
        w.List(m.members, kMaxRoomPlayers);
    }
    bool operator==(const Joined&) const = default;
};
struct ActorJoined {
    static constexpr MessageKind kKind = MessageKind::ActorJoined;
    static constexpr const char* kName = "ActorJoined";
    Member member;
    template <class W, class M> static void Fields(W& w, M& m) { Member::Fields(w, m.member); }
    bool operator==(const ActorJoined&) const = default;
};
struct ActorLeft {
    static constexpr MessageKind kKind = MessageKind::ActorLeft;
    static constexpr const char* kName = "ActorLeft";
    int32_t actor = 0;
    int32_t master = 0; ///< master after the leave
    template <class W, class M> static void Fields(W& w, M& m) {
        w.I32(m.actor);
        w.I32(m.master);
    }
    bool operator==(const ActorLeft&) const = default;
};
struct Pong {
    static constexpr MessageKind kKind = MessageKind::Pong;
    static constexpr const char* kName = "Pong";
    uint32_t stamp = 0;
    template <class W, class M> static void Fields(W& w, M& m) { w.U32(m.stamp); }
    bool operator==(const Pong&) const = default;
};
struct Instantiate {
    static constexpr MessageKind kKind = MessageKind::Instantiate;
    static constexpr const char* kName = "Instantiate";
    int32_t actor = 0; ///< owner
    int32_t view = 0;
    std::string resource;
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    int32_t group = 0;
    template <class W, class M> static void Fields(W& w, M& m) {
        w.I32(m.actor);
        w.I32(m.view);
        w.Text(m.resource);
        w.Vector(m.position);
        w.Rotation(m.rotation);
        w.I32(m.group);
    }
    bool operator==(const Instantiate&) const = default;
};
struct Call {
    static constexpr MessageKind kKind = MessageKind::Call;
    static constexpr const char* kName = "Call";
    int32_t actor = 0; ///< sender (relayed form)
    int32_t view = 0;
    NetTarget target = NetTarget::All;
    int32_t targetActor = 0; ///< with NetTarget::Actor
    std::string method;
    std::vector<NetValue> args;
    template <class W, class M> static void Fields(W& w, M& m) {
        w.I32(m.actor);
        w.I32(m.view);
        w.Target(m.target);
        w.I32(m.targetActor);
        w.Text(m.method);
        w.List(m.args, kMaxCallArgs);
    }
    bool operator==(const Call&) const = default;
};
struct Stream {
    static constexpr MessageKind kKind = MessageKind::Stream;
    static constexpr const char* kName = "Stream";
    int32_t actor = 0; ///< sender (relayed form)
    int32_t view = 0;
    std::vector<NetValue> values;
    template <class W, class M> static void Fields(W& w, M& m) {
        w.I32(m.actor);
        w.I32(m.view);
        w.List(m.values, kMaxStreamValues);
    }
    bool operator==(const Stream&) const = default;
};

using Message =
    std::variant<Hello, JoinRandom, CreateRoom, JoinOrCreate, SetOpen, Leave, Ping, Welcome, JoinRandomFailed,
                 Joined, ActorJoined, ActorLeft, Pong, Instantiate, Call, Stream>;

MessageKind KindOf(const Message& message);
const char* KindName(MessageKind kind);

/// Why the decoder refused a packet.
enum class DecodeError : uint8_t {
    None,
    Empty,
    TooLarge, ///< more than kMaxPacketBytes
    UnknownKind,
    Truncated,     ///< a field runs past the end
    TrailingBytes, ///< bytes left after the last field
    BadString,     ///< too long, not UTF-8, or with control characters
    TooManyValues, ///< call arguments, stream values, properties or members past their cap
    BadValueType,
    NotFinite, ///< NaN or infinity
    BadTarget,
    BadVersion, ///< a hello of another protocol version
    BadName,    ///< a hello whose name is not 1..kMaxNameBytes bytes of printable UTF-8
};
const char* DecodeErrorName(DecodeError error);

/// Appends the encoding of `message` to `out`. Encoding does not check limits: decode what you must
/// trust, and use EncodedFits before sending what a game builds.
void Encode(const Message& message, std::vector<uint8_t>& out);
std::vector<uint8_t> Encode(const Message& message);

/// The message in `bytes`, or the reason it is refused (out is then unspecified).
DecodeError Decode(std::span<const uint8_t> bytes, Message& out);

/// Limits of what a call argument or a stream value may say, beyond the wire's (floats are finite):
/// no vector component past kMaxNetMagnitude (metres, or metres a second: far past any map and any
/// car), and a rotation of length kMinRotationLength..kMaxRotationLength (a zero or huge quaternion
/// is no rotation; the receiver normalises what passes). The server drops a message holding a value
/// past them; a receiver applies its own, tighter ones (the map's bounds, kMaxNetSpeed).
inline constexpr float kMaxNetMagnitude = 1.0e5f;
inline constexpr float kMinRotationLength = 0.5f;
inline constexpr float kMaxRotationLength = 1.5f;
/// Metres a second no car of the game reaches: a receiving car refuses a streamed velocity above it.
inline constexpr float kMaxNetSpeed = 200.0f;
/// Whether `value` is within the limits above (integers and strings always are).
bool IsSaneValue(const NetValue& value);

/// True when `text` is at most `maxBytes` bytes of valid UTF-8 with no control characters.
bool IsPrintableUtf8(std::string_view text, size_t maxBytes = kMaxStringBytes);
/// A player name the server accepts: 1..kMaxNameBytes bytes of printable UTF-8 that passes the name
/// rule of PlayerName.h (something visible, no direction controls, at most 2 marks in a run), the
/// same rule the game's name entry applies.
bool IsValidName(std::string_view name);

} // namespace qv::net
