#pragma once
// Seed inputs of the two fuzz targets: encoded messages of every kind, and a session of peers meeting
// in a room in the room-host target's record format (see RoomHostFuzz.cpp).

#include "engine/net/Protocol.h"

#include <vector>

namespace qv::net::fuzz {

/// Record operations of the room-host target: the low two bits name one of four peers.
enum Op : uint8_t { kPacket = 0 << 2, kConnect = 1 << 2, kDisconnect = 2 << 2, kWait = 3 << 2 };

inline std::vector<Message> SeedMessages() {
    const std::vector<std::pair<std::string, std::string>> mode = {
        {"QuorvelTypeGame0SizeRoom2", "QuorvelTypeGame0SizeRoom2"}};
    return {
        Hello{kProtocolVersion, "1.3", "PLAYER#01234"},
        JoinRandom{2, mode},
        CreateRoom{2, mode},
        JoinOrCreate{2, mode},
        SetOpen{false},
        Leave{},
        Ping{7},
        Welcome{},
        JoinRandomFailed{},
        Joined{"Room1", 1, 0, 1, 2, true, mode, {{1, 0, "A"}}},
        ActorJoined{{2, 1, "B"}},
        ActorLeft{1, 2},
        Pong{7},
        Instantiate{0, 1001, "vehicles/Car0", {1, 2, 3}, Quat{1, 0, 0, 0}, 0},
        Call{0, 1, NetTarget::AllBuffered, 0, "HandleCreateMap", {int32_t(3)}},
        Call{0,
             1001,
             NetTarget::AllBuffered,
             0,
             "SetIDStartPositionAndSkin",
             {int32_t(1001), int32_t(0), std::string("A"), int32_t(2)}},
        Call{0, 1001, NetTarget::Others, 0, "SyncCurrentGasPedalAmount", {int32_t(1001), 0.5f}},
        Call{0, 1001, NetTarget::Actor, 2, "X", {Vec3{1, 2, 3}, Quat{1, 0, 0, 0}}},
        Stream{0, 1001, {Vec3{1, 2, 3}, Quat{1, 0, 0, 0}, Vec3{0, 0, 5}, Vec3{0}}},
    };
}

inline void Record(std::vector<uint8_t>& out, uint8_t op, int peer, const std::vector<uint8_t>& bytes = {}) {
    out.push_back(uint8_t(op | (peer & 3)));
    out.push_back(uint8_t(bytes.size() >> 8));
    out.push_back(uint8_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

/// Two peers meet, make cars, call and stream; a third joins late; the first leaves.
inline std::vector<uint8_t> SeedSession() {
    const std::vector<std::pair<std::string, std::string>> mode = {{"M", "M"}};
    std::vector<uint8_t> s;
    for (int p = 0; p < 3; ++p) {
        Record(s, kConnect, p);
        Record(s, kPacket, p, Encode(Hello{kProtocolVersion, "1.3", "P" + std::to_string(p)}));
    }
    Record(s, kPacket, 0, Encode(CreateRoom{3, mode}));
    Record(s, kPacket, 0, Encode(Call{0, 1, NetTarget::AllBuffered, 0, "HandleCreateMap", {int32_t(3)}}));
    Record(s, kPacket, 0, Encode(Instantiate{0, 1001, "vehicles/Car0", {}, Quat{1, 0, 0, 0}, 0}));
    Record(s, kPacket, 1, Encode(JoinRandom{3, mode}));
    Record(s, kPacket, 1, Encode(Instantiate{0, 2001, "vehicles/Car1", {}, Quat{1, 0, 0, 0}, 0}));
    Record(s, kPacket, 1,
           Encode(Call{0, 2001, NetTarget::AllBuffered, 0, "SetIDStartPositionAndSkin", {int32_t(2001)}}));
    Record(s, kPacket, 0, Encode(Stream{0, 1001, {Vec3{1, 2, 3}}}));
    Record(s, kPacket, 1, Encode(Call{0, 2001, NetTarget::Actor, 1, "SetPosition", {1.0f}}));
    Record(s, kWait, 0, {50});
    Record(s, kPacket, 2, Encode(JoinRandom{3, mode}));
    Record(s, kDisconnect, 0);
    Record(s, kPacket, 1, Encode(Stream{0, 1, {1.0f}}));
    Record(s, kPacket, 2, Encode(SetOpen{false}));
    Record(s, kPacket, 2, Encode(Leave{}));
    return s;
}

} // namespace qv::net::fuzz
