#pragma once
// The online race scene "RaceOnline": the shared race scene built as an online race, with the room's
// parts on top: matchmaking, the roster of the room, the status and ping labels, the search panel, and
// network identities on the game manager, the race controller and the roster (scene views, the same
// ids on every peer).

namespace qv::game {

/// Scene view ids of the online race scene.
inline constexpr int kGameManagerView = 1;
inline constexpr int kRaceManagerView = 2;
inline constexpr int kRoomNetworkManagerView = 3;

void RegisterRaceOnlineScene();

} // namespace qv::game
