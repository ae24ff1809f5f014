/*
 * Keeps the next race's racers in a flat list searched by position, on an object that outlives
 * scene loads.
 */
#include "game/kit/LocalRoster.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace qv::game {

void LocalRoster::OnCreate() {
    Instance = this;
}

void LocalRoster::OnRemoved() {
    // A newer roster may already have taken Instance; removing the older one must not clear it.
    if (Instance == this)
        Instance = nullptr;
}

void LocalRoster::AddPlayer(const RosterEntry& entry) {
    for (auto& [pos, e] : _players) {
        if (pos == entry.Position) {
            Log::Warning("Roster position {} was taken by \"{}\"; \"{}\" replaces it", pos, e.Name,
                         entry.Name);
            // Overwritten in place, so the newcomer keeps the old entry's spot in the order.
            e = entry;
            return;
        }
    }
    _players.emplace_back(entry.Position, entry);
}

// The result points into the list, so it holds only until the next AddPlayer, which may move the
// entries.
const RosterEntry* LocalRoster::GetPlayer(int position) const {
    for (auto& [pos, e] : _players)
        if (pos == position)
            return &e;
    return nullptr;
}

void LocalRoster::ReturnToLobby() {
    Scenes::Load(LobbyScene);
}

LocalRoster& LocalRoster::GetOrCreate() {
    if (Instance)
        return *Instance;
    SceneObject* o = Scene::Create("LocalRoster");
    KeepAcrossScenes(o);
    return *o->Add<LocalRoster>();
}

} // namespace qv::game
