// The wire format: every kind survives a round trip, and the decoder refuses each way a packet can be
// broken or oversized, naming the reason.

#include "engine/net/Protocol.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::net {
namespace {

// Builds one set of sample messages and sends it through Encode and Decode in three ways: whole,
// compared byte by byte with pinned hex, and cut at each possible length. Further tables damage
// single bytes or exceed a limit by one and expect a specific DecodeError, and the last tests
// apply the name rule directly. The order of this list matters, since the pinned rows are matched
// to it by index, so a new entry needs its row at the same place. Call appears twice so that its
// arguments cover integers, strings, floats, vectors and quaternions.
std::vector<Message> OneOfEachKind() {
    return {
        Hello{kProtocolVersion, "1.3", "Zoë"},
        JoinRandom{2, {{"QuorvelTypeGame0SizeRoom2", "QuorvelTypeGame0SizeRoom2"}}},
        CreateRoom{2, {{"a", "b"}, {"c", ""}}},
        JoinOrCreate{2, {{"QuorvelTypeGame0SizeRoom2", "QuorvelTypeGame0SizeRoom2"}}},
        SetOpen{false},
        Leave{},
        Ping{123456789},
        Welcome{},
        JoinRandomFailed{},
        Joined{"Room7", 2, 1, 1, 2, true, {{"k", "v"}}, {{1, 0, "A"}, {2, 1, "PLAYER#01234"}}},
        ActorJoined{{3, 1, "B"}},
        ActorLeft{1, 2},
        Pong{42},
        Instantiate{2, 2001, "vehicles/Car3", {1.5f, -2, 3}, Quat{0.5f, 0.5f, 0.5f, 0.5f}, 0},
        Call{2,
             2001,
             NetTarget::AllBuffered,
             0,
             "SetIDStartPositionAndSkin",
             {int32_t(2001), int32_t(1), std::string("Ann"), int32_t(-4)}},
        Call{1, 5, NetTarget::Actor, 2, "Ping", {1.25f, Vec3{1, 2, 3}, Quat{1, 0, 0, 0}}},
        Stream{2, 2001, {Vec3{1, 2, 3}, Quat{0, 0, 1, 0}, Vec3{0}, Vec3{0, 1, 0}}},
    };
}

TEST(Protocol, EveryKindSurvivesARoundTrip) {
    for (const Message& m : OneOfEachKind()) {
        SCOPED_TRACE(KindName(KindOf(m)));
        const std::vector<uint8_t> bytes = Encode(m);
        Message back;
        ASSERT_EQ(Decode(bytes, back), DecodeError::None);
        // Exact comparison works for the floats because their bits travel unchanged; a NaN in a
        // sample would fail here, as it never equals itself.
        EXPECT_EQ(back, m);
    }
}

// The bytes each kind puts on the wire, pinned: peers of other builds (a browser's, a server's) must
// read them alike, so a change to a message's declaration that moves a byte shows here.
TEST(Protocol, EachKindKeepsItsWireBytes) {
    // Long messages are split over lines.
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    const std::vector<std::string> expected = {
        "01020003312e33045a6fc3ab",
        "0202011951756f7276656c5479706547616d653053697a65526f6f6d321951756f7276656c5479706547616d653053697a65"
        "526f6f6d32",
        "03020201610162016300",
        "07020119"
        "51756f7276656c5479706547616d653053697a65526f6f6d32"
        "19"
        "51756f7276656c5479706547616d653053697a65526f6f6d32",
        "0400",
        "05",
        "0615cd5b07",
        "14",
        "15",
        "1705526f6f6d37020000000100000001000000020101016b0176020100000000000000014102000000010000000c504c4159"
        "4552233031323334",
        "1803000000010000000142",
        "190100000002000000",
        "1a2a000000",
        "2802000000d10700000d76656869636c65732f436172330000c03f000000c0000040400000003f0000003f0000003f000000"
        "3f00000000",
        "2902000000d107000003000000001953657449445374617274506f736974696f6e416e64536b696e0401d107000001010000"
        "000303416e6e01fcffffff",
        "29010000000500000002020000000450696e6703020000a03f040000803f0000004000004040050000000000000000000000"
        "000000803f",
        "2a02000000d107000004040000803f000000400000404005000000000000803f000000000000000004000000000000000000"
        "00000004000000000000803f00000000",
    };
    // NOLINTEND(bugprone-suspicious-missing-comma)
    const std::vector<Message> messages = OneOfEachKind();
    // Stops here on a mismatch, because the loop indexes expected by the position of the message.
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(KindName(KindOf(messages[i])));
        std::string hex;
        // Two digits per byte, kind first, then the fields with numbers in little-endian order.
        // Ping is 06 15cd5b07, and 0x075bcd15 is 123456789. A string is one length byte and its
        // UTF-8 text, so "1.3" is 03 312e33. A call argument or stream value has a type tag before
        // it: 01 d1070000 is the integer 2001. Quaternions put their first constructor argument
        // last, so Quat{1, 0, 0, 0} ends in 0000803f.
        for (uint8_t b : Encode(messages[i]))
            hex += fmt::format("{:02x}", b);
        EXPECT_EQ(hex, expected[i]);
    }
}

TEST(Protocol, EveryCutShortPacketIsRefused) {
    for (const Message& m : OneOfEachKind()) {
        const std::vector<uint8_t> bytes = Encode(m);
        // Stops before the full size, so each length tried lacks at least one byte. A cut must be
        // reported as Truncated wherever it falls, also inside a string or a list, and only the
        // packet with no bytes at all counts as Empty.
        for (size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE(std::string(KindName(KindOf(m))) + " cut at " + std::to_string(n));
            Message out;
            const DecodeError e = Decode(std::span(bytes.data(), n), out);
            EXPECT_EQ(e, n == 0 ? DecodeError::Empty : DecodeError::Truncated);
        }
    }
}

// The tables below count on Encode writing values that break the limits just as they are given, so
// that it is Decode that refuses them.
std::vector<uint8_t> Bytes(const Message& m) {
    return Encode(m);
}

// Carries the text as a call argument, which puts it under the general string rule (up to 64
// bytes, no control characters) and not under the stricter one for player names.
std::vector<uint8_t> CallWithString(std::string s) {
    return Bytes(Call{0, 1001, NetTarget::All, 0, "M", {std::move(s)}});
}

TEST(Protocol, BrokenPacketsAreRefusedWithTheirReason) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> stringPastEnd = Bytes(Hello{kProtocolVersion, "1.3", "Ann"});
    // Byte 0 is the kind and bytes 1 and 2 the version, so byte 3 is the length of "1.3". Only 7
    // bytes follow it, and 40 is below the 64-byte limit, so the fault is the missing data and not
    // the length itself.
    stringPastEnd[3] = 40; // the version string claims 40 bytes
    std::vector<uint8_t> oversized = Bytes(Stream{0, 1001, {}});
    // One byte over the limit. The zeros also trail an empty stream, so the expected TooLarge
    // shows that the size is judged before the contents.
    oversized.resize(kMaxPacketBytes + 1, 0);
    std::vector<uint8_t> trailing = Bytes(Leave{});
    // Leave is its kind byte alone, so a single extra byte is already too much.
    trailing.push_back(0);
    std::vector<uint8_t> badBool = Bytes(SetOpen{true});
    // The byte after the kind holds the bool, and only 0 and 1 are valid.
    badBool[1] = 2;
    std::vector<uint8_t> badTag = Bytes(Stream{0, 1001, {int32_t(1)}});
    // One kind byte, two 4-byte integers and the value count come first, which puts the first tag
    // at index 10. A field added before the values moves it.
    badTag[10] = 9; // the value's type tag
    std::vector<uint8_t> badTarget = Bytes(Call{0, 1001, NetTarget::All, 0, "M", {}});
    // The target follows the kind byte and two 4-byte integers, hence index 9.
    badTarget[9] = 7;
    // One more than a call may carry; the next line does the same for the 16 values of a stream.
    std::vector<NetValue> nine(9, int32_t(0));
    std::vector<NetValue> seventeen(17, 0.0f);

    const struct {
        const char* name;
        // Strings with a NUL inside are built with an explicit length, because a plain literal
        // would end at the NUL and the case would test a shorter, valid string.
        std::vector<uint8_t> bytes;
        DecodeError expected;
    } cases[] = {
        {"empty", {}, DecodeError::Empty},
        {"unknown kind", {99, 0, 0}, DecodeError::UnknownKind},
        {"kind 0", {0}, DecodeError::UnknownKind},
        {"string length past the end", stringPastEnd, DecodeError::Truncated},
        {"1,201 bytes", oversized, DecodeError::TooLarge},
        {"trailing byte", trailing, DecodeError::TrailingBytes},
        {"9 call arguments", Bytes(Call{0, 1001, NetTarget::All, 0, "M", nine}), DecodeError::TooManyValues},
        {"17 stream values", Bytes(Stream{0, 1001, seventeen}), DecodeError::TooManyValues},
        {"5 room properties", Bytes(CreateRoom{2, {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}}}),
         DecodeError::TooManyValues},
        {"64-byte string", CallWithString(std::string(64, 'x')), DecodeError::None},
        {"65-byte string", CallWithString(std::string(65, 'x')), DecodeError::BadString},
        {"65-byte method", Bytes(Call{0, 1001, NetTarget::All, 0, std::string(65, 'm'), {}}),
         DecodeError::BadString},
        {"lone continuation byte", CallWithString("a\x80"), DecodeError::BadString},
        {"cut multibyte character", CallWithString("\xC3"), DecodeError::BadString},
        {"overlong slash", CallWithString("\xC0\xAF"), DecodeError::BadString},
        {"surrogate", CallWithString("\xED\xA0\x80"), DecodeError::BadString},
        {"past U+10FFFF", CallWithString("\xF4\x90\x80\x80"), DecodeError::BadString},
        {"newline", CallWithString("a\nb"), DecodeError::BadString},
        {"NUL", CallWithString(std::string("a\0b", 3)), DecodeError::BadString},
        {"DEL", CallWithString("\x7F"), DecodeError::BadString},
        {"C1 control", CallWithString("\xC2\x85"), DecodeError::BadString},
        {"accents and emoji", CallWithString("Zoë \xF0\x9F\x8F\x8E"), DecodeError::None},
        {"NaN argument", Bytes(Call{0, 1001, NetTarget::All, 0, "M", {nan}}), DecodeError::NotFinite},
        {"infinite stream vector", Bytes(Stream{0, 1001, {Vec3{0, inf, 0}}}), DecodeError::NotFinite},
        {"NaN spawn rotation", Bytes(Instantiate{0, 1001, "r", {0, 0, 0}, Quat{nan, 0, 0, 0}, 0}),
         DecodeError::NotFinite},
        {"old protocol version", Bytes(Hello{uint16_t(kProtocolVersion - 1), "1.3", "Ann"}),
         DecodeError::BadVersion},
        {"empty name", Bytes(Hello{kProtocolVersion, "1.3", ""}), DecodeError::BadName},
        {"49-byte name", Bytes(Hello{kProtocolVersion, "1.3", std::string(49, 'n')}), DecodeError::BadName},
        {"name with a tab", Bytes(Hello{kProtocolVersion, "1.3", "a\tb"}), DecodeError::BadName},
        {"bool of 2", badBool, DecodeError::BadValueType},
        {"value type 9", badTag, DecodeError::BadValueType},
        {"target 7", badTarget, DecodeError::BadTarget},
        {"9 members", Bytes(Joined{"R", 1, 0, 1, 2, true, {}, std::vector<Member>(9, Member{1, 0, "A"})}),
         DecodeError::TooManyValues},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Message out;
        // Compares the names of the errors, so that a failure prints the reasons in words.
        EXPECT_STREQ(DecodeErrorName(Decode(c.bytes, out)), DecodeErrorName(c.expected));
    }
}

TEST(Protocol, NamesAreOneToFortyEightPrintableBytes) {
    EXPECT_TRUE(IsValidName("PLAYER#01234"));
    // 48 is the last length allowed and 49 the first refused, counted in bytes and not in letters.
    EXPECT_TRUE(IsValidName(std::string(48, 'n')));
    EXPECT_FALSE(IsValidName(""));
    EXPECT_FALSE(IsValidName(std::string(49, 'n')));
    EXPECT_FALSE(IsValidName("tab\there"));
    // Twelve two-byte letters are 24 bytes: a name the name field allows fits.
    EXPECT_TRUE(IsValidName("ÀÁÂÃÄÅÆÇÈÉÊË"));
}

// A name must show: none made only of blanks or invisible marks, none that turns the text around
// it (bidi controls), and no stacks of combining marks that spill over the lines above and below.
TEST(Protocol, NamesThatDoNotShowOrThatBendTheTextAroundThemAreRefused) {
    const struct {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"spaces only", "   ", false},
        {"zero-width space only", "\u200B", false},
        {"zero-width joiners and no-break spaces", "\u200D\u00A0\u2060\u3000", false},
        {"Hangul filler only", "\u3164\u3164", false},
        {"a letter between invisibles", "\u200Bx\u200B", true},
        {"a spaced name", "Ann Lee", true},
        {"right-to-left override", "Ann\u202Eeil", false},
        {"left-to-right embedding", "\u202AAnn", false},
        {"pop directional isolate", "Ann\u2069", false},
        {"first strong isolate", "\u2068Ann", false},
        {"two combining marks", "e\u0301\u0302", true},
        {"three combining marks", "e\u0301\u0302\u0303", false},
        {"marks in runs of two", "e\u0301\u0302a\u0301\u0302", true},
        {"a run of marks from another block", "a\u20D0\u20D1\u1DC0", false},
        {"Arabic letters", "\u0633\u0627\u0631\u0627", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidName(c.text), c.valid);
    }
}

} // namespace
} // namespace qv::net
