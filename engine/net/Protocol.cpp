/*
 * Converts messages to packets and back. A packet is one kind byte followed by the fields, with
 * numbers in little-endian order. Each message type declares its fields once, in Fields, and
 * Writer or Reader runs that declaration, so both must offer the same field words with matching
 * layouts. Encode visits the message held in the variant; Decode picks a decoder by the kind byte,
 * and Reader keeps the first fault it meets. The checks on text, names and value ranges stand at
 * the end, the first two called by Reader.
 */
#include "engine/net/Protocol.h"

#include "engine/net/PlayerName.h"

#include <algorithm>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace qv {

// Returns string literals, so the caller frees nothing; a value outside the enumeration gives
// "Unknown".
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

// These numbers travel in packets, so changing one breaks exchange with peers that use the old
// number. They do not depend on the order of types in NetValue, and 0 is no tag, so a zero byte is
// refused.
enum ValueTag : uint8_t { kInt = 1, kFloat = 2, kString = 3, kVector = 4, kRotation = 5 };

// Runs a message's Fields declaration forwards: each field word appends its bytes.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : _out(out) {}
    void U8(uint8_t v) { _out.push_back(v); }
    // Low byte first: 0x1234 goes out as 34 12.
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    // Shifting instead of copying memory gives the same bytes on any host: 0x0A0B0C0D becomes 0D
    // 0C 0B 0A.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    // Sends the exact bit pattern: 1.0f is 0x3F800000, written as 00 00 80 3F.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    // Same bytes as U16, as Name has the same bytes as Text. The separate words exist for Reader,
    // which applies stricter checks under these names.
    void Version(uint16_t v) { U16(v); }
    // The length prefix counts bytes, not characters: a two-byte letter adds 2.
    void Text(const std::string& s) {
        // Lengths past a byte are cut here; the decoder refuses anything past kMaxStringBytes anyway.
        const size_t n = std::min<size_t>(s.size(), 255);
        U8(uint8_t(n));
        _out.insert(_out.end(), s.begin(), s.begin() + n);
    }
    void Name(const std::string& s) { Text(s); }
    void Vector(Vec3 v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Rotation(Quat q) {
        F32(q.x);
        F32(q.y);
        F32(q.z);
        F32(q.w);
    }
    void Target(NetTarget t) { U8(uint8_t(t)); }
    // The count takes one byte and `cap` is not applied here, so callers must keep lists within
    // the cap that Reader enforces.
    template <class T> void List(const std::vector<T>& items, size_t /*cap: the decoder's*/) {
        U8(uint8_t(items.size()));
        for (auto& item : items)
            Element(item);
    }

private:
    void Element(const std::pair<std::string, std::string>& pair) {
        Text(pair.first);
        Text(pair.second);
    }
    void Element(const Member& m) { Member::Fields(*this, m); }
    // Each value carries its own tag, so a list can mix types: the integer 7 becomes 01 07 00 00
    // 00. The last branch takes the one type left, Quat; a new alternative needs a branch above
    // it, a tag, and a case in Reader.
    void Element(const NetValue& value) {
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
                    Text(v);
                } else if constexpr (std::is_same_v<T, Vec3>) {
                    U8(kVector);
                    Vector(v);
                } else {
                    U8(kRotation);
                    Rotation(v);
                }
            },
            value);
    }

    // Borrowed, so it must outlive the Writer; bytes go after whatever it already holds.
    std::vector<uint8_t>& _out;
};

// Runs the same declaration backwards: each field word reads its bytes and holds them to the
// field's limit. The first fault is kept and stops everything after it.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : _b(bytes) {}
    DecodeError error = DecodeError::None;
    bool ok() const { return error == DecodeError::None; }
    bool done() const { return _pos == _b.size(); }

    // Reads after a fault also report Truncated; keeping the first error stops them from hiding
    // the real cause, such as BadVersion.
    void Fail(DecodeError e) {
        if (ok())
            error = e;
    }
    void U8(uint8_t& v) { v = Byte(); }
    void U32(uint32_t& v) {
        // The subtraction cannot wrap, because _pos never passes the end. On failure nothing is
        // consumed and `v` becomes 0, so the conversions built on this never use an unset value.
        if (!ok() || _b.size() - _pos < 4) {
            Fail(DecodeError::Truncated);
            v = 0;
            return;
        }
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(_b[_pos++]) << (8 * i);
    }
    void I32(int32_t& v) {
        uint32_t u;
        U32(u);
        v = int32_t(u);
    }
    void F32(float& f) {
        uint32_t u;
        U32(u);
        f = std::bit_cast<float>(u);
        // Refuses infinities and NaN, such as the bits 0x7F800000. Size limits are left to
        // IsSaneValue.
        if (ok() && !std::isfinite(f))
            Fail(DecodeError::NotFinite);
    }
    void Bool(bool& v) {
        const uint8_t b = Byte();
        // Accepting only 0 and 1 leaves each bool a single encoding.
        if (b > 1)
            Fail(DecodeError::BadValueType);
        v = b == 1;
    }
    void Version(uint16_t& v) {
        // Read in its own statement: the operands of | have no fixed order of evaluation, so two
        // Byte() calls in one expression could swap the bytes.
        const uint16_t lo = Byte();
        v = uint16_t(lo | (uint16_t(Byte()) << 8));
        if (ok() && v != kProtocolVersion)
            Fail(DecodeError::BadVersion);
    }
    void Text(std::string& s) {
        s = RawText();
        if (ok() && !IsPrintableUtf8(s))
            Fail(DecodeError::BadString);
    }
    void Name(std::string& s) {
        // Checked by the name rule instead of the general text rule, so an empty string passes
        // Text but fails here.
        s = RawText();
        if (ok() && !IsValidName(s))
            Fail(DecodeError::BadName);
    }
    void Vector(Vec3& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Rotation(Quat& q) {
        F32(q.x);
        F32(q.y);
        F32(q.z);
        F32(q.w);
    }
    void Target(NetTarget& t) {
        const uint8_t v = Byte();
        // Relies on AllBuffered being the last enumerator; a target added after it must take its
        // place here.
        if (v > uint8_t(NetTarget::AllBuffered))
            Fail(DecodeError::BadTarget);
        t = NetTarget(v);
    }
    template <class T> void List(std::vector<T>& items, size_t cap) {
        items.clear();
        const size_t n = Byte();
        // Failing here also keeps the loop from starting: a count of 200 against a cap of 8
        // creates no elements. The loop stops at the first bad element as well.
        if (n > cap)
            Fail(DecodeError::TooManyValues);
        for (size_t i = 0; i < n && ok(); ++i)
            Element(items.emplace_back());
    }

private:
    // The single-byte read under the other words. After any fault it returns 0 without moving, so
    // a Fields declaration can run to its end without checks between fields.
    uint8_t Byte() {
        if (!ok() || _pos >= _b.size()) {
            Fail(DecodeError::Truncated);
            return 0;
        }
        return _b[_pos++];
    }
    // A length-prefixed string taken as it is; the caller checks it.
    std::string RawText() {
        const size_t n = Byte();
        if (!ok())
            return {};
        // The whole string must be present before any of it is copied: a prefix of 10 with 4 bytes
        // left fails.
        if (_b.size() - _pos < n) {
            Fail(DecodeError::Truncated);
            return {};
        }
        std::string s(reinterpret_cast<const char*>(_b.data() + _pos), n);
        _pos += n;
        return s;
    }
    void Element(std::pair<std::string, std::string>& pair) {
        Text(pair.first);
        Text(pair.second);
    }
    void Element(Member& m) { Member::Fields(*this, m); }
    void Element(NetValue& value) {
        switch (Byte()) {
            case kInt:
                // emplace switches the variant to the tagged type and returns a reference, which
                // the field word then fills in place.
                I32(value.emplace<int32_t>());
                return;
            case kFloat:
                F32(value.emplace<float>());
                return;
            case kString:
                Text(value.emplace<std::string>());
                return;
            case kVector:
                Vector(value.emplace<Vec3>());
                return;
            case kRotation:
                Rotation(value.emplace<Quat>());
                return;
            default:
                Fail(DecodeError::BadValueType);
                return;
        }
    }

    // A view of the caller's packet without its kind byte. Strings are copied out, so a decoded
    // message does not depend on it.
    std::span<const uint8_t> _b;
    size_t _pos = 0;
};

template <class T> DecodeError DecodeAs(Reader& r, Message& out) {
    // Decoded into a local first, so `out` changes only when every field was valid and the packet
    // was used up exactly.
    T m;
    T::Fields(r, m);
    if (!r.ok())
        return r.error;
    if (!r.done())
        return DecodeError::TrailingBytes;
    out = std::move(m);
    return DecodeError::None;
}

// The decoder of each kind byte, made from the list of messages in Message.
using DecodeFn = DecodeError (*)(Reader&, Message&);
// Expands to one assignment per message type, indexed by its kKind. Kinds must be unique, or the
// later type would replace the earlier one. Kinds no message uses stay null, and with 256 entries
// a byte can index the table without a range check.
template <size_t... I> constexpr std::array<DecodeFn, 256> MakeDecoders(std::index_sequence<I...>) {
    std::array<DecodeFn, 256> table{};
    ((table[size_t(std::variant_alternative_t<I, Message>::kKind)] =
          &DecodeAs<std::variant_alternative_t<I, Message>>),
     ...);
    return table;
}
constexpr std::array<DecodeFn, 256> kDecoders =
    MakeDecoders(std::make_index_sequence<std::variant_size_v<Message>>());

// Same scheme as MakeDecoders, so a type added to Message gets its log name and its decoder
// together.
template <size_t... I> constexpr std::array<const char*, 256> MakeNames(std::index_sequence<I...>) {
    std::array<const char*, 256> table{};
    ((table[size_t(std::variant_alternative_t<I, Message>::kKind)] =
          std::variant_alternative_t<I, Message>::kName),
     ...);
    return table;
}
constexpr std::array<const char*, 256> kKindNames =
    MakeNames(std::make_index_sequence<std::variant_size_v<Message>>());

} // namespace

MessageKind KindOf(const Message& message) {
    return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::kKind; }, message);
}

const char* KindName(MessageKind kind) {
    const char* name = kKindNames[size_t(kind)];
    // A null entry means that no message type has this kind.
    return name ? name : "Unknown";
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

// Appends without clearing `out`, so a caller that reuses a buffer must empty it first. The packet
// size is not checked here; Decode is what refuses more than kMaxPacketBytes.
void Encode(const Message& message, std::vector<uint8_t>& out) {
    Writer w(out);
    w.U8(uint8_t(KindOf(message)));
    std::visit([&w](const auto& m) { std::decay_t<decltype(m)>::Fields(w, m); }, message);
}

std::vector<uint8_t> Encode(const Message& message) {
    std::vector<uint8_t> out;
    Encode(message, out);
    return out;
}

DecodeError Decode(std::span<const uint8_t> bytes, Message& out) {
    // Must come before bytes[0] is read. The size limit below counts the kind byte too.
    if (bytes.empty())
        return DecodeError::Empty;
    if (bytes.size() > kMaxPacketBytes)
        return DecodeError::TooLarge;
    // A packet of only a kind byte leaves an empty span, which is valid for a message without
    // fields.
    Reader r(bytes.subspan(1));
    const DecodeFn decode = kDecoders[bytes[0]];
    return decode ? decode(r, out) : DecodeError::UnknownKind;
}

// Not part of Decode, so code that needs these limits has to call it. A NaN fails too, since
// comparisons with it are false; integers and strings pass.
bool IsSaneValue(const NetValue& value) {
    if (const Vec3* v = std::get_if<Vec3>(&value))
        return std::abs(v->x) <= kMaxNetMagnitude && std::abs(v->y) <= kMaxNetMagnitude &&
               std::abs(v->z) <= kMaxNetMagnitude;
    if (const Quat* q = std::get_if<Quat>(&value)) {
        // Computed in double because squares of large floats overflow float: 1e30 squared is 1e60,
        // which double still holds.
        const double length =
            std::sqrt(double(q->w) * q->w + double(q->x) * q->x + double(q->y) * q->y + double(q->z) * q->z);
        return length >= kMinRotationLength && length <= kMaxRotationLength;
    }
    if (const float* f = std::get_if<float>(&value))
        return std::abs(*f) <= kMaxNetMagnitude;
    return true;
}

bool IsPrintableUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() > maxBytes)
        return false;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = s[i];
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                return false;
            // Plain ASCII takes one byte and skips the multi-byte checks below.
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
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
        // `i` is below `n`, so the subtraction cannot wrap; a three-byte lead with two bytes left
        // fails here.
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Indexed by sequence length; entries 0 and 1 are never used. C0 AF decodes to 0x2F, below
        // the 0x80 of length 2, and is refused as overlong.
        static constexpr uint32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false; // overlong, out of range, or a surrogate
        // C2 85 is well-formed but decodes to 0x85, a control character the ASCII test above
        // cannot see.
        if (cp >= 0x80 && cp <= 0x9F)
            return false; // C1 control characters
        if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF)
            return false; // line breaks and the invisible byte-order mark
        i += len;
    }
    return true;
}

// The order matters: the byte limit comes first, so CheckPlayerName decodes at most kMaxNameBytes.
// It is called without character bounds, so only its content rules apply.
bool IsValidName(std::string_view name) {
    // The wire's bounds, then the one name rule the game's name entry applies too.
    return !name.empty() && IsPrintableUtf8(name, kMaxNameBytes) &&
           CheckPlayerName(name) == NameProblem::None;
}

} // namespace net
} // namespace qv
