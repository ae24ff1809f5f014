/*
 * Turns room-service messages into packet bytes and back. Encode writes the kind byte and then
 * visits the Fields overload that takes a Writer; Decode checks the packet's size, picks the
 * message type from the first byte and lets DecodeAs run the matching Fields overload with a
 * Reader. The bytes carry no field names, so the two overloads of a kind must handle the same
 * fields in the same order. The Reader keeps its first error and then yields zeros and empty
 * strings, so field code runs straight through and the result is judged once at the end.
 */
#include "engine/net/Protocol.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace qv {

// A value outside the listed causes leaves the switch and gets "Unknown". The results are string
// literals, so callers may keep them and never free them.
const char* DisconnectCauseName(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None:
            return "None";
        case DisconnectCause::DisconnectByClient:
            return "DisconnectByClient";
        case DisconnectCause::ServerTimeout:
            return "ServerTimeout";
        case DisconnectCause::DisconnectByServer:
            return "DisconnectByServer";
        case DisconnectCause::ProtocolViolation:
            return "ProtocolViolation";
        case DisconnectCause::RateLimited:
            return "RateLimited";
        case DisconnectCause::ServerFull:
            return "ServerFull";
        case DisconnectCause::InvalidVersion:
            return "InvalidVersion";
        case DisconnectCause::InvalidName:
            return "InvalidName";
        case DisconnectCause::InvalidAddress:
            return "InvalidAddress";
        case DisconnectCause::ServerUnreachable:
            return "ServerUnreachable";
    }
    return "Unknown";
}

namespace net {
namespace {

// The byte in front of each NetValue on the wire. Both ends must agree on these numbers, so
// changing one is a protocol change. Zero is no tag, and Reader::Value refuses it.
enum ValueTag : uint8_t { kInt = 1, kFloat = 2, kString = 3, kVector = 4, kRotation = 5 };

// Appends to a vector it only refers to, which must outlive it. It has no failure state: limits
// are enforced on the reading side.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : _out(out) {}
    void U8(uint8_t v) { _out.push_back(v); }
    // Low byte first: 0x1234 goes out as 34 12. The narrowing cast drops the upper bits.
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    // Shifting, rather than copying memory, gives the same byte order on every host.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    // Sends the bit pattern, so the value arrives exactly. NaN and infinity are written too; it is
    // Reader::F32 that refuses them.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void Str(const std::string& s) {
        // Lengths past a byte are cut here; the decoder refuses anything past kMaxStringBytes anyway.
        const size_t n = std::min<size_t>(s.size(), 255);
        U8(uint8_t(n));
        _out.insert(_out.end(), s.begin(), s.begin() + n);
    }
    void V3(Vec3 v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    // The wire order is x, y, z, w, although Quat is constructed with w first; Reader::Q has to
    // match this.
    void Q(Quat q) {
        F32(q.x);
        F32(q.y);
        F32(q.z);
        F32(q.w);
    }
    // One count byte, then key and value alternating. The vector's order is kept and duplicate
    // keys are not merged.
    void Pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
        U8(uint8_t(pairs.size()));
        for (auto& [k, v] : pairs) {
            Str(k);
            Str(v);
        }
    }
    // Writes a tag, then the payload. The last branch takes whatever alternative the others leave
    // and passes it to Q, so a type added to NetValue needs its own branch, its own tag and a case
    // in Reader::Value.
    void Value(const NetValue& value) {
        std::visit(
            [this](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, int32_t>) {
                    U8(kInt);
                    I32(v);
                } else if constexpr (std::is_same_v<T, float>) {
                    U8(kFloat);
                    F32(v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    U8(kString);
                    Str(v);
                } else if constexpr (std::is_same_v<T, Vec3>) {
                    U8(kVector);
                    V3(v);
                } else {
                    U8(kRotation);
                    Q(v);
                }
            },
            value);
    }
    void Values(const std::vector<NetValue>& values) {
        U8(uint8_t(values.size()));
        for (auto& v : values)
            Value(v);
    }

private:
    std::vector<uint8_t>& _out;
};

// Walks a span it does not own, so the packet bytes must outlive it. Once an error is set no read
// advances, which is why callers need not test after every field.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : _b(bytes) {}
    DecodeError error = DecodeError::None;
    bool ok() const { return error == DecodeError::None; }
    bool done() const { return _pos == _b.size(); }

    // Only the first error sticks. A BadVersion, for example, is not replaced by the Truncated
    // that every later read would report.
    void Fail(DecodeError e) {
        if (ok())
            error = e;
    }
    uint8_t U8() {
        // After an earlier error this branch is taken even with bytes left; Fail then changes
        // nothing and the caller gets 0.
        if (!ok() || _pos >= _b.size()) {
            Fail(DecodeError::Truncated);
            return 0;
        }
        return _b[_pos++];
    }
    uint16_t U16() {
        // The low byte is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated.
        uint16_t lo = U8();
        return uint16_t(lo | (uint16_t(U8()) << 8));
    }
    uint32_t U32() {
        // _pos never passes the end, so the subtraction cannot wrap. With fewer than four bytes
        // left nothing is consumed.
        if (!ok() || _b.size() - _pos < 4) {
            Fail(DecodeError::Truncated);
            return 0;
        }
        uint32_t v = 0;
        // The cast comes before the shift: a plain byte would promote to signed int, and shifting
        // it by 24 could reach the sign bit.
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(_b[_pos++]) << (8 * i);
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() {
        const float f = std::bit_cast<float>(U32());
        // Refusing NaN and infinity here covers positions, rotations and float values alike, since
        // they are all read through F32.
        if (ok() && !std::isfinite(f))
            Fail(DecodeError::NotFinite);
        return f;
    }
    // Accepts exactly 0 and 1, so each bool has a single encoding; 2 is refused rather than taken
    // as true.
    bool Bool() {
        const uint8_t v = U8();
        if (v > 1)
            Fail(DecodeError::BadValueType);
        return v == 1;
    }
    // A length-prefixed string taken as it is; the caller checks it.
    std::string RawStr() {
        const size_t n = U8();
        if (!ok())
            return {};
        // The length comes from the packet, so it is compared with what is left before any byte is
        // copied.
        if (_b.size() - _pos < n) {
            Fail(DecodeError::Truncated);
            return {};
        }
        std::string s(reinterpret_cast<const char*>(_b.data() + _pos), n);
        _pos += n;
        return s;
    }
    // Uses the default limit of IsPrintableUtf8: a 65-byte string passes RawStr but is refused
    // here as BadString.
    std::string Str() {
        std::string s = RawStr();
        if (ok() && !IsPrintableUtf8(s))
            Fail(DecodeError::BadString);
        return s;
    }
    Vec3 V3() {
        // Declarators in one statement are initialised left to right, so the reads follow the wire
        // order.
        const float x = F32(), y = F32(), z = F32();
        return {x, y, z};
    }
    Quat Q() {
        const float x = F32(), y = F32(), z = F32(), w = F32();
        return Quat{w, x, y, z};
    }
    std::vector<std::pair<std::string, std::string>> Pairs() {
        std::vector<std::pair<std::string, std::string>> out;
        const size_t n = U8();
        // A count past the cap sets the error, and the loop condition then stops before the first
        // pair is read: 5 pairs give TooManyValues and an empty result.
        if (n > kMaxRoomProperties)
            Fail(DecodeError::TooManyValues);
        for (size_t i = 0; i < n && ok(); ++i) {
            std::string k = Str();
            std::string v = Str();
            out.emplace_back(std::move(k), std::move(v));
        }
        return out;
    }
    // After an earlier failure U8 returns 0, which lands in the default case; Fail keeps the
    // earlier error and the placeholder value is dropped with the whole message.
    NetValue Value() {
        switch (U8()) {
            case kInt:
                return I32();
            case kFloat:
                return F32();
            case kString:
                return Str();
            case kVector:
                return V3();
            case kRotation:
                return Q();
            default:
                Fail(DecodeError::BadValueType);
                return int32_t(0);
        }
    }
    // The caller gives the cap because it differs by message: kMaxCallArgs for a call,
    // kMaxStreamValues for a stream.
    std::vector<NetValue> Values(size_t cap) {
        std::vector<NetValue> out;
        const size_t n = U8();
        if (n > cap)
            Fail(DecodeError::TooManyValues);
        for (size_t i = 0; i < n && ok(); ++i)
            out.push_back(Value());
        return out;
    }

private:
    std::span<const uint8_t> _b;
    size_t _pos = 0;
};

// The primary value is only a fallback. Every type in Message has its own specialization below;
// one added without it would be sent with the Hello kind byte.
template <class T> constexpr MessageKind kKindOf = MessageKind::Hello;
template <> constexpr MessageKind kKindOf<Hello> = MessageKind::Hello;
template <> constexpr MessageKind kKindOf<JoinRandom> = MessageKind::JoinRandom;
template <> constexpr MessageKind kKindOf<CreateRoom> = MessageKind::CreateRoom;
template <> constexpr MessageKind kKindOf<SetOpen> = MessageKind::SetOpen;
template <> constexpr MessageKind kKindOf<Leave> = MessageKind::Leave;
template <> constexpr MessageKind kKindOf<Ping> = MessageKind::Ping;
template <> constexpr MessageKind kKindOf<Welcome> = MessageKind::Welcome;
template <> constexpr MessageKind kKindOf<JoinRandomFailed> = MessageKind::JoinRandomFailed;
template <> constexpr MessageKind kKindOf<Joined> = MessageKind::Joined;
template <> constexpr MessageKind kKindOf<ActorJoined> = MessageKind::ActorJoined;
template <> constexpr MessageKind kKindOf<ActorLeft> = MessageKind::ActorLeft;
template <> constexpr MessageKind kKindOf<Pong> = MessageKind::Pong;
template <> constexpr MessageKind kKindOf<Instantiate> = MessageKind::Instantiate;
template <> constexpr MessageKind kKindOf<Call> = MessageKind::Call;
template <> constexpr MessageKind kKindOf<Stream> = MessageKind::Stream;

// Each kind's fields, written and read in the same order.
void Fields(Writer& w, const Hello& m) {
    w.U16(m.version);
    w.Str(m.gameVersion);
    w.Str(m.name);
}
void Fields(Reader& r, Hello& m) {
    m.version = r.U16();
    // The version is judged before the other fields, so a peer with another version gets
    // BadVersion and not an error about fields it may lay out differently.
    if (r.ok() && m.version != kProtocolVersion)
        r.Fail(DecodeError::BadVersion);
    m.gameVersion = r.Str();
    // Read raw so that a bad name is reported as BadName; Str would report BadString first and
    // would apply the longer limit.
    m.name = r.RawStr();
    if (r.ok() && !IsValidName(m.name))
        r.Fail(DecodeError::BadName);
}
void Fields(Writer& w, const JoinRandom& m) {
    w.U8(m.maxPlayers);
    w.Pairs(m.filter);
}
void Fields(Reader& r, JoinRandom& m) {
    m.maxPlayers = r.U8();
    m.filter = r.Pairs();
}
void Fields(Writer& w, const CreateRoom& m) {
    w.U8(m.maxPlayers);
    w.Pairs(m.properties);
}
void Fields(Reader& r, CreateRoom& m) {
    m.maxPlayers = r.U8();
    m.properties = r.Pairs();
}
void Fields(Writer& w, const SetOpen& m) {
    w.U8(m.open ? 1 : 0);
}
void Fields(Reader& r, SetOpen& m) {
    m.open = r.Bool();
}
void Fields(Writer& w, const Ping& m) {
    w.U32(m.stamp);
}
void Fields(Reader& r, Ping& m) {
    m.stamp = r.U32();
}
void Fields(Writer& w, const Pong& m) {
    w.U32(m.stamp);
}
void Fields(Reader& r, Pong& m) {
    m.stamp = r.U32();
}
// Serves the messages without fields: Leave, Welcome and JoinRandomFailed. Ordinary overloads win
// over these templates, so a new message with fields needs both of its own; without them it would
// compile and send only its kind byte.
template <class Empty> void Fields(Writer&, const Empty&) {}
template <class Empty> void Fields(Reader&, Empty&) {}
void WriteMember(Writer& w, const Member& m) {
    w.I32(m.actor);
    w.I32(m.slot);
    w.Str(m.name);
}
Member ReadMember(Reader& r) {
    Member m;
    m.actor = r.I32();
    m.slot = r.I32();
    m.name = r.Str();
    return m;
}
void Fields(Writer& w, const Joined& m) {
    w.Str(m.room);
    w.I32(m.actor);
    w.I32(m.slot);
    w.I32(m.master);
    w.U8(m.maxPlayers);
    w.U8(m.open ? 1 : 0);
    w.Pairs(m.properties);
    w.U8(uint8_t(m.members.size()));
    for (auto& member : m.members)
        WriteMember(w, member);
}
void Fields(Reader& r, Joined& m) {
    m.room = r.Str();
    m.actor = r.I32();
    m.slot = r.I32();
    m.master = r.I32();
    m.maxPlayers = r.U8();
    m.open = r.Bool();
    m.properties = r.Pairs();
    const size_t n = r.U8();
    // As in Reader::Pairs, the error stops the loop before the first member is read.
    if (n > kMaxRoomPlayers)
        r.Fail(DecodeError::TooManyValues);
    for (size_t i = 0; i < n && r.ok(); ++i)
        m.members.push_back(ReadMember(r));
}
void Fields(Writer& w, const ActorJoined& m) {
    WriteMember(w, m.member);
}
void Fields(Reader& r, ActorJoined& m) {
    m.member = ReadMember(r);
}
void Fields(Writer& w, const ActorLeft& m) {
    w.I32(m.actor);
    w.I32(m.master);
}
void Fields(Reader& r, ActorLeft& m) {
    m.actor = r.I32();
    m.master = r.I32();
}
void Fields(Writer& w, const Instantiate& m) {
    w.I32(m.actor);
    w.I32(m.view);
    w.Str(m.resource);
    w.V3(m.position);
    w.Q(m.rotation);
    w.I32(m.group);
}
void Fields(Reader& r, Instantiate& m) {
    m.actor = r.I32();
    m.view = r.I32();
    m.resource = r.Str();
    m.position = r.V3();
    m.rotation = r.Q();
    m.group = r.I32();
}
void Fields(Writer& w, const Call& m) {
    w.I32(m.actor);
    w.I32(m.view);
    w.U8(uint8_t(m.target));
    w.I32(m.targetActor);
    w.Str(m.method);
    w.Values(m.args);
}
void Fields(Reader& r, Call& m) {
    m.actor = r.I32();
    m.view = r.I32();
    const uint8_t target = r.U8();
    // The raw byte is checked before it becomes an enum value, with AllBuffered taken as the
    // highest accepted target. The cast below still runs after a refusal, but DecodeAs then
    // discards the message.
    if (target > uint8_t(NetTarget::AllBuffered))
        r.Fail(DecodeError::BadTarget);
    m.target = NetTarget(target);
    m.targetActor = r.I32();
    m.method = r.Str();
    m.args = r.Values(kMaxCallArgs);
}
void Fields(Writer& w, const Stream& m) {
    w.I32(m.actor);
    w.I32(m.view);
    w.Values(m.values);
}
void Fields(Reader& r, Stream& m) {
    m.actor = r.I32();
    m.view = r.I32();
    m.values = r.Values(kMaxStreamValues);
}

// Decodes into a local and moves it to `out` only on full success. The reader's error is tested
// first, because a failed read usually leaves bytes behind and would otherwise be reported as
// TrailingBytes. A SetOpen packet of kind, 1 and one extra byte reads well but is refused for that
// extra byte.
template <class T> DecodeError DecodeAs(Reader& r, Message& out) {
    T m;
    Fields(r, m);
    if (!r.ok())
        return r.error;
    if (!r.done())
        return DecodeError::TrailingBytes;
    out = std::move(m);
    return DecodeError::None;
}

} // namespace

// The kind follows from the variant's active type, so a message cannot disagree with its own kind
// byte.
MessageKind KindOf(const Message& message) {
    return std::visit([](const auto& m) { return kKindOf<std::decay_t<decltype(m)>>; }, message);
}

const char* KindName(MessageKind kind) {
    switch (kind) {
        case MessageKind::Hello:
            return "Hello";
        case MessageKind::JoinRandom:
            return "JoinRandom";
        case MessageKind::CreateRoom:
            return "CreateRoom";
        case MessageKind::SetOpen:
            return "SetOpen";
        case MessageKind::Leave:
            return "Leave";
        case MessageKind::Ping:
            return "Ping";
        case MessageKind::Welcome:
            return "Welcome";
        case MessageKind::JoinRandomFailed:
            return "JoinRandomFailed";
        case MessageKind::Joined:
            return "Joined";
        case MessageKind::ActorJoined:
            return "ActorJoined";
        case MessageKind::ActorLeft:
            return "ActorLeft";
        case MessageKind::Pong:
            return "Pong";
        case MessageKind::Instantiate:
            return "Instantiate";
        case MessageKind::Call:
            return "Call";
        case MessageKind::Stream:
            return "Stream";
    }
    return "Unknown";
}

const char* DecodeErrorName(DecodeError error) {
    switch (error) {
        case DecodeError::None:
            return "None";
        case DecodeError::Empty:
            return "Empty";
        case DecodeError::TooLarge:
            return "TooLarge";
        case DecodeError::UnknownKind:
            return "UnknownKind";
        case DecodeError::Truncated:
            return "Truncated";
        case DecodeError::TrailingBytes:
            return "TrailingBytes";
        case DecodeError::BadString:
            return "BadString";
        case DecodeError::TooManyValues:
            return "TooManyValues";
        case DecodeError::BadValueType:
            return "BadValueType";
        case DecodeError::NotFinite:
            return "NotFinite";
        case DecodeError::BadTarget:
            return "BadTarget";
        case DecodeError::BadVersion:
            return "BadVersion";
        case DecodeError::BadName:
            return "BadName";
    }
    return "Unknown";
}

// Appends without clearing, so a caller that reuses a buffer must empty it first. A Ping with
// stamp 258 adds the five bytes 6, 2, 1, 0, 0.
void Encode(const Message& message, std::vector<uint8_t>& out) {
    Writer w(out);
    w.U8(uint8_t(KindOf(message)));
    std::visit([&w](const auto& m) { Fields(w, m); }, message);
}

std::vector<uint8_t> Encode(const Message& message) {
    std::vector<uint8_t> out;
    Encode(message, out);
    return out;
}

DecodeError Decode(std::span<const uint8_t> bytes, Message& out) {
    // Has to come first: both bytes[0] and subspan(1) below need at least one byte.
    if (bytes.empty())
        return DecodeError::Empty;
    if (bytes.size() > kMaxPacketBytes)
        return DecodeError::TooLarge;
    Reader r(bytes.subspan(1));
    // Any byte may be cast here; one that names no kind, such as 22, matches no case and ends as
    // UnknownKind.
    switch (MessageKind(bytes[0])) {
        case MessageKind::Hello:
            return DecodeAs<Hello>(r, out);
        case MessageKind::JoinRandom:
            return DecodeAs<JoinRandom>(r, out);
        case MessageKind::CreateRoom:
            return DecodeAs<CreateRoom>(r, out);
        case MessageKind::SetOpen:
            return DecodeAs<SetOpen>(r, out);
        case MessageKind::Leave:
            return DecodeAs<Leave>(r, out);
        case MessageKind::Ping:
            return DecodeAs<Ping>(r, out);
        case MessageKind::Welcome:
            return DecodeAs<Welcome>(r, out);
        case MessageKind::JoinRandomFailed:
            return DecodeAs<JoinRandomFailed>(r, out);
        case MessageKind::Joined:
            return DecodeAs<Joined>(r, out);
        case MessageKind::ActorJoined:
            return DecodeAs<ActorJoined>(r, out);
        case MessageKind::ActorLeft:
            return DecodeAs<ActorLeft>(r, out);
        case MessageKind::Pong:
            return DecodeAs<Pong>(r, out);
        case MessageKind::Instantiate:
            return DecodeAs<Instantiate>(r, out);
        case MessageKind::Call:
            return DecodeAs<Call>(r, out);
        case MessageKind::Stream:
            return DecodeAs<Stream>(r, out);
    }
    return DecodeError::UnknownKind;
}

// Decodes one code point per round and refuses the text at the first bad one. Empty text passes,
// so callers that need content must check for it themselves.
bool IsPrintableUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() > maxBytes)
        return false;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = s[i];
        if (c < 0x80) {
            // Control characters include tab and newline, so accepted text is a single line.
            if (c < 0x20 || c == 0x7F)
                return false;
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // The lead byte's top bits give the sequence length and its low bits start the code point.
        // A continuation byte in this place (0x80 to 0xBF) fits no pattern and is refused.
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Keeps the loop below from reading past the end when the text stops in the middle of a
        // sequence.
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 << 6 | 0x29 gives
            // 0xE9.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
        // decodes to 0, below the 0x80 for two bytes, so a zero cannot slip past the control check
        // in a longer form.
        static constexpr uint32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false; // overlong, out of range, or a surrogate
        if (cp >= 0x80 && cp <= 0x9F)
            return false; // C1 control characters
        if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF)
            return false; // line breaks and the invisible byte-order mark
        i += len;
    }
    return true;
}

// The empty test is needed because IsPrintableUtf8 accepts empty text. The limit counts bytes, not
// characters, so 24 two-byte letters already fill the 48.
bool IsValidName(std::string_view name) {
    return !name.empty() && IsPrintableUtf8(name, kMaxNameBytes);
}

} // namespace net
} // namespace qv
