#pragma once
// The racers of the next offline race: who drives (human or bot), under which name, in which car. One
// instance lives across scene loads; the race controller fills it when it finds it empty, and the game
// manager removes it whenever a race scene is left, so every race builds its own.

#include "engine/core/Component.h"

#include <string>
#include <utility>
#include <vector>

namespace qv {
class SceneObject;
}

namespace qv::game {

struct RosterEntry {
    int Position = 0;
    std::string Name;
    std::string VehicleName;       ///< template object name, loaded from "vehicles/" + name
    int VehicleSelectedIndex = -1; ///< index into the roster's vehicle list; -1: load by name
    bool IsBot = false;
};

class LocalRoster : public Component {
    QV_COMPONENT(LocalRoster)
public:
    /// Entries by position, in insertion order.
    const std::vector<std::pair<int, RosterEntry>>& Players() const { return _players; }
    /// Adds an entry; an entry for a position already taken replaces it (with a warning).
    void AddPlayer(const RosterEntry& entry);
    /// The entry at `position`, or nullptr.
    const RosterEntry* GetPlayer(int position) const;
    /// Car templates that entries with a selected index refer to.
    std::vector<Weak<SceneObject>> AvailableVehicles;
    /// Scene the roster returns to (the menu).
    std::string LobbyScene = "Menu";
    void ReturnToLobby();

    void OnCreate() override;
    void OnRemoved() override;

    /// The roster of the running game, or nullptr.
    static inline Weak<LocalRoster> Instance;
    /// The roster, made (and kept across loads) when there is none.
    static LocalRoster& GetOrCreate();

private:
    std::vector<std::pair<int, RosterEntry>> _players;
};

} // namespace qv::game
