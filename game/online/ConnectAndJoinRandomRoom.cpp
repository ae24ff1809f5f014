/*
 * Drives matchmaking through service callbacks. OnStart prepares the mode string, OnFrame connects
 * once, and the connected callback asks for a room. A failed join leads first to a delayed retry
 * and then to creating a room, both using the same mode string and size.
 */
#include "game/online/ConnectAndJoinRandomRoom.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/prefs/PrefStore.h"
#include "game/progress/PrefKeys.h"

namespace qv::game {

std::string ConnectAndJoinRandomRoom::RoomModeString(int typeGame, int size) {
    return "QuorvelTypeGame" + std::to_string(typeGame) + "SizeRoom" + std::to_string(size);
}

// With Version 1 and build index 2 this gives "1.2".
std::string ConnectAndJoinRandomRoom::GameVersion() const {
    return std::to_string(Version) + "." + std::to_string(sceneBuildIndex);
}

// Must run before the connection is made, since the join and create requests both use the size and
// mode string set here.
void ConnectAndJoinRandomRoom::OnStart() {
    PrefStore& prefs = PrefStore::Main();
    sizeRoom = prefs.GetInt(PrefKeys::SizeRoom);
    _modeGame = RoomModeString(prefs.GetInt(PrefKeys::TypeGame), sizeRoom);
    prefs.SetString(PrefKeys::ModeGame, _modeGame);
}

void ConnectAndJoinRandomRoom::OnFrame() {
    if (!ConnectInUpdate || !AutoConnect || RoomService::isConnected())
        return;
    Log::Info("Online race scene loaded: connecting to the room service");
    // Cleared before connecting, so later frames don't start a second attempt while this one is
    // pending.
    ConnectInUpdate = false;
    RoomService::SetPlayerName(PrefStore::Main().GetString(PrefKeys::NamePlayer));
    RoomService::Connect(GameVersion());
}

void ConnectAndJoinRandomRoom::OnServerConnected() {
    Log::Info("Connected to the room service: joining or creating a {} room", _modeGame);
    JoinRandom();
}

void ConnectAndJoinRandomRoom::JoinRandom() {
    RoomService::JoinOrCreateRoom({static_cast<uint8_t>(sizeRoom), {{_modeGame, _modeGame}}});
}

Sequence ConnectAndJoinRandomRoom::RetryJoin(float seconds) {
    co_await WaitRealSeconds(seconds);
    // The state may have changed during the pause: a lost connection or a room already joined
    // makes the retry pointless.
    if (RoomService::isConnected() && !RoomService::inRoom())
        JoinRandom();
}

void ConnectAndJoinRandomRoom::OnConnectFailed(DisconnectCause cause) {
    Log::Error("Cause: {}", DisconnectCauseName(cause));
}

void ConnectAndJoinRandomRoom::OnRandomJoinFailed() {
    // The count is never reset, so the first failure waits and every later one goes straight to
    // creating a room.
    if (++_failedJoins == 1) {
        const float pause = Random::Range(retryMin, retryMax);
        Log::Info("No random room was available: trying again in {:.1f} s", pause);
        StartSequence(RetryJoin(pause));
        return;
    }
    Log::Info("No random room was available: creating one");
    RoomOptions options;
    options.maxPlayers = static_cast<uint8_t>(sizeRoom);
    options.customProperties = {{_modeGame, _modeGame}};
    RoomService::CreateRoom(options);
}

void ConnectAndJoinRandomRoom::OnRoomJoined() {
    Log::Info("In room {}", RoomService::currentRoom() ? RoomService::currentRoom()->name : std::string());
}

} // namespace qv::game
