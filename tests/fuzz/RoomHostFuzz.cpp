// Fuzz target: the room logic fed a session of four peers. The input is records of
//   [op | peer] [length high] [length low] [bytes...]
// (ops in FuzzSeeds.h: a packet from the peer, its connect, its disconnect, a wait of `length` ms).
// Whatever the peers send, the host must not fault, and everything it sends must be a packet that the
// decoder accepts and that fits the size limit.

#include "FuzzSeeds.h"

#include "engine/core/Log.h"
#include "engine/net/RoomHost.h"

#include <cstdlib>
#include <set>

namespace {

using namespace qv::net;

struct CheckingOutput : RoomHostOutput {
    std::set<PeerId> dropped;
    void Send(PeerId, std::span<const uint8_t> bytes, Channel) override {
        Message m;
        if (bytes.size() > kMaxPacketBytes || Decode(bytes, m) != DecodeError::None)
            std::abort();
    }
    void Drop(PeerId peer, qv::DisconnectCause) override { dropped.insert(peer); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        qv::Log::SetLevel(qv::LogLevel::Off);
        return true;
    }();
    (void)quiet;
    CheckingOutput output;
    RoomHostSettings settings;
    settings.maxRooms = 3;
    RoomHost host(output, settings);
    bool connected[4] = {};
    // Peer ids move on after a reconnect, as a transport's do.
    PeerId ids[4] = {1, 2, 3, 4};
    PeerId next = 5;
    double now = 0;
    size_t i = 0;
    while (i + 3 <= size) {
        const uint8_t op = data[i] & 0xFC;
        const int peer = data[i] & 3;
        const size_t len = std::min<size_t>((size_t(data[i + 1]) << 8) | data[i + 2], size - i - 3);
        const std::span<const uint8_t> bytes(data + i + 3, len);
        i += 3 + len;
        switch (op) {
            case fuzz::kConnect:
                if (connected[peer])
                    host.PeerDisconnected(ids[peer]);
                ids[peer] = next++;
                host.PeerConnected(ids[peer], "fuzz", now);
                connected[peer] = true;
                break;
            case fuzz::kDisconnect:
                host.PeerDisconnected(ids[peer]);
                connected[peer] = false;
                break;
            case fuzz::kWait:
                now += double(len ? bytes[0] : 1) * 0.1;
                host.Tick(now);
                break;
            default:
                if (connected[peer])
                    host.Receive(ids[peer], bytes, now);
                now += 0.0005;
                break;
        }
    }
    return 0;
}
