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

inline constexpr uint16_t kProtocolVersion = 1;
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

struct Hello {
    uint16_t version = kProtocolVersion;
    std::string gameVersion;
    std::string name;
    bool operator==(const Hello&) const = default;
};
struct JoinRandom {
    uint8_t maxPlayers = 0; ///< 0: any
    std::vector<std::pair<std::string, std::string>> filter;
    bool operator==(const JoinRandom&) const = default;
};
struct CreateRoom {
    uint8_t maxPlayers = 2;
    std::vector<std::pair<std::string, std::string>> properties;
    bool operator==(const CreateRoom&) const = default;
};
struct SetOpen {
    bool open = true;
    bool operator==(const SetOpen&) const = default;
};
struct Leave {
    bool operator==(const Leave&) const = default;
};
struct Ping {
    uint32_t stamp = 0; ///< the client's clock, echoed back
    bool operator==(const Ping&) const = default;
};
struct Welcome {
    bool operator==(const Welcome&) const = default;
};
struct JoinRandomFailed {
    bool operator==(const JoinRandomFailed&) const = default;
};
struct Member {
    int32_t actor = 0;
    int32_t slot = 0;
    std::string name;
    bool operator==(const Member&) const = default;
};
struct Joined {
    std::string room;
    int32_t actor = 0; ///< the joiner's own
    int32_t slot = 0;  ///< the joiner's own
    int32_t master = 0;
    uint8_t maxPlayers = 0;
    bool open = true;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<Member> members; ///< everyone in the room, the joiner included
    bool operator==(const Joined&) const = default;
};
struct ActorJoined {
    Member member;
    bool operator==(const ActorJoined&) const = default;
};
struct ActorLeft {
    int32_t actor = 0;
    int32_t master = 0; ///< master after the leave
    bool operator==(const ActorLeft&) const = default;
};
struct Pong {
    uint32_t stamp = 0;
    bool operator==(const Pong&) const = default;
};
struct Instantiate {
    int32_t actor = 0; ///< owner
    int32_t view = 0;
    std::string resource;
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    int32_t group = 0;
    bool operator==(const Instantiate&) const = default;
};
struct Call {
    int32_t actor = 0; ///< sender (relayed form)
    int32_t view = 0;
    NetTarget target = NetTarget::All;
    int32_t targetActor = 0; ///< with NetTarget::Actor
    std::string method;
    std::vector<NetValue> args;
    bool operator==(const Call&) const = default;
};
struct Stream {
    int32_t actor = 0; ///< sender (relayed form)
    int32_t view = 0;
    std::vector<NetValue> values;
    bool operator==(const Stream&) const = default;
};

using Message = std::variant<Hello, JoinRandom, CreateRoom, SetOpen, Leave, Ping, Welcome, JoinRandomFailed,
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

/// True when `text` is at most `maxBytes` bytes of valid UTF-8 with no control characters.
bool IsPrintableUtf8(std::string_view text, size_t maxBytes = kMaxStringBytes);
/// A player name the server accepts: 1..kMaxNameBytes bytes of printable UTF-8.
bool IsValidName(std::string_view name);

} // namespace qv::net
