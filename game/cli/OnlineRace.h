#pragma once
// `quorvel race --online [--search-timeout S] [--laps N]` (the room server is the run option
// --server): the hand-over key of an online race, and, for a report run, the watch that gives up when
// no opponent turns up in time or the connection is lost before the race starts (exit code 3 with the
// cause).

#include "engine/core/Component.h"
#include "engine/net/client/RoomService.h"

#include <iosfwd>
#include <string>

namespace qv {
class PrefStore;
}

namespace qv::game {

struct RaceCommand;

/// Exit code of an online run that never got to race.
inline constexpr int kOnlineRunFailed = 3;

/// Writes the hand-over key of an online race ("BigModeGame" 2). 0.
int PrepareOnlineRace(const RaceCommand& cmd, PrefStore& store, std::ostream& err);

/// Watches an online report run until its race starts.
class OnlineRunWatch : public Component, public RoomCallbacks {
    QV_COMPONENT(OnlineRunWatch)
public:
    double searchTimeout = 120; ///< seconds of wall clock from launch to the start of the race

    /// Why the run gave up ("" while it has not): a disconnect cause, or "SearchTimeout".
    const std::string& error() const { return _error; }

    void OnFrame() override;
    void OnConnectFailed(DisconnectCause cause) override;
    void OnServerDisconnected(DisconnectCause cause) override;

private:
    bool RaceStarted() const;
    void GiveUp(const std::string& cause);
    std::string _error;
    double _startedAt = -1;
};

} // namespace qv::game
