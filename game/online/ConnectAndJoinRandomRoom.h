#pragma once
// Matchmaking of the online race scene: once the scene runs it connects to the room service, then
// joins a random open room made for the same mode and size ("ModeGame", e.g. QuorvelTypeGame0SizeRoom2),
// or creates such a room when none is open. What happens inside the room belongs to the roster, the
// race controller and the game manager, which hear the same joined-room callback. A failed connection
// is logged with its cause and not retried.
//
// Two devices that start together would both find no room and each create one, then wait alone for
// ever; so the first failed join is tried once more after a random pause, and only the second failure
// creates the room.

#include "engine/core/Component.h"
#include "engine/net/client/RoomService.h"

#include <cstdint>
#include <string>

namespace qv::game {

class ConnectAndJoinRandomRoom : public Component, public RoomCallbacks {
    QV_COMPONENT(ConnectAndJoinRandomRoom)
public:
    bool AutoConnect = true;
    uint8_t Version = 1;         ///< major part of the game version string
    bool ConnectInUpdate = true; ///< one-shot latch of the connection attempt
    int sizeRoom = 2;            ///< racers per room, from the saved "SizeRoom"
    /// Build index of the online race scene: the minor part of the game version string.
    int sceneBuildIndex = 2;
    /// Random pause before the second join, seconds.
    float retryMin = 0.2f, retryMax = 1.5f;

    /// "QuorvelTypeGame" + type + "SizeRoom" + size.
    static std::string RoomModeString(int typeGame, int sizeRoom);
    /// Version "." scene build index: clients of different versions never meet.
    std::string GameVersion() const;

    void OnStart() override;
    void OnFrame() override;
    void OnServerConnected() override;
    void OnConnectFailed(DisconnectCause cause) override;
    void OnRandomJoinFailed() override;
    void OnRoomJoined() override;

private:
    void JoinRandom();
    Sequence RetryJoin(float seconds);
    std::string _modeGame;
    int _failedJoins = 0;
};

} // namespace qv::game
