/*
 * Turns the saved menu choice into a map in the scene and a grid of cars. The offline set-up
 * settles map and mode, fills the race's human template and runs the mode's rule; the test roster
 * is then built from the race's human and bot templates, and the grid is spawned from that roster,
 * so the steps must run in this order. Nothing is kept here: results go into the RaceManager
 * passed in and the shared LocalRoster.
 */
#include "game/race/RaceSetup.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefStore.h"
#include "game/car/SubSkin.h"
#include "game/kit/BaseController.h"
#include "game/kit/LocalRoster.h"
#include "game/kit/VehicleAI.h"
#include "game/kit/VehicleInfo.h"
#include "game/progress/ListMapAndCar.h"
#include "game/progress/PrefKeys.h"
#include "game/race/RaceManager.h"
#include "game/race/RaceRules.h"

#include <algorithm>

namespace qv::game {

// A saved index must fall inside its list, or the race would be built from nothing: an index past
// the end (an edited or outdated store) is read as 0.
int RaceSetup::CheckedIndex(int value, size_t count, std::string_view what) {
    // With a count of 8, 7 passes while 8 and -1 both become 0. An empty list yields 0 as well, so
    // a caller must still test for emptiness before indexing.
    if (value >= 0 && static_cast<size_t>(value) < count)
        return value;
    Log::Warning("Saved {} {} is outside 0..{}; using 0", what, value, count == 0 ? 0 : count - 1);
    return 0;
}

void RaceSetup::SetUpOffline(RaceManager& race) {
    ListMapAndCar& catalogue = *race.listMapAndCar;
    PrefStore& prefs = PrefStore::Main();
    const size_t maps = catalogue.listMap.size();
    const int kind = prefs.GetInt(PrefKeys::BigModeGame);
    if (kind == 0) {
        // Each map holds four career levels, one per mode: level 6 is map 1 in mode 2. Any kind
        // other than 0 or 1 leaves the race's own map and mode in place.
        const int level = CheckedIndex(prefs.GetInt(PrefKeys::CurrentIDLevel), maps * 4, "career level");
        race.currentLevel = level;
        race.idMap = level / 4;
        race.modeGame = level % 4;
        prefs.SetInt(PrefKeys::ResultModeGame, race.modeGame);
    } else if (kind == 1) {
        race.idMap = CheckedIndex(prefs.GetInt(PrefKeys::Map), maps, "quick-race map");
        race.modeGame = CheckedIndex(prefs.GetInt(PrefKeys::QuickRaceMode), 4, "quick-race mode");
        prefs.SetInt(PrefKeys::ResultModeGame, race.modeGame);
    }
    // A catalogue without enough opponents for this map cannot field three bots: fall back to map 0.
    if (catalogue.listCar.size() < static_cast<size_t>(race.idMap) + 4) {
        // Bots take the cars up to idMap + 3, so that index must exist: with 8 cars map 4 still
        // passes and map 5 does not. Only the map changes here; the mode stays as chosen.
        Log::Warning("The catalogue has {} cars, too few for map {}; using map 0", catalogue.listCar.size(),
                     race.idMap);
        race.idMap = 0;
    }

    // Comes after the fallback above, so the grid shift and the map built belong to the same
    // index.
    ShiftGrid(race, -1, race.idMap);
    BuildMap(race, race.idMap);

    const int car = CheckedIndex(prefs.GetInt(PrefKeys::MainIDSkin), catalogue.listCar.size(), "car");
    race.TestHumanPlayers.assign(1, catalogue.listCar.empty() ? Weak<SceneObject>()
                                                              : catalogue.listCar[static_cast<size_t>(car)]);

    race.SetClockPanelShown(race.modeGame != 0);
    // SetUp reads the race's map index, so the map must be final by now. It runs before the move,
    // which leaves this pointer empty.
    std::shared_ptr<RaceRule> rule = RaceRule::ForMode(race.modeGame);
    rule->SetUp(race);
    race.UseRule(std::move(rule));
    // Only survival has time pickups.
    if (race.modeGame != 3 && race.map)
        if (SceneObject* pickups = race.map->FindChild("TimeObject"))
            pickups->SetActive(false);
}

void RaceSetup::BuildMap(RaceManager& race, int index) {
    ListMapAndCar& catalogue = *race.listMapAndCar;
    // A bad index or an empty catalogue slot returns before anything is touched: the race keeps
    // its previous map, checkpoints and waypoints.
    if (index < 0 || static_cast<size_t>(index) >= catalogue.listMap.size() ||
        !catalogue.listMap[static_cast<size_t>(index)]) {
        Log::Error("There is no map {} in the catalogue", index);
        return;
    }
    SceneObject* copy = Spawn(*catalogue.listMap[static_cast<size_t>(index)]);
    race.map = copy;
    SceneObject* cps = copy->FindChild("Checkpoints");
    race.parentCheckpoints = cps;
    // Cleared even when the new map has no "Checkpoints" child, so none of an earlier map's
    // remain. The list follows the order of the children.
    race.Checkpoints.clear();
    if (cps)
        for (Transform* t : cps->transform().children())
            race.Checkpoints.emplace_back(&t->object());
    race.AIWaypoints = copy->FindChild("AIWaypoints");
}

void RaceSetup::ShiftGrid(RaceManager& race, int fromMap, int toMap) {
    const ListMapAndCar* catalogue = race.listMapAndCar.get();
    if (!catalogue)
        return;
    const auto extra = [&](int m) {
        return m >= 0 && static_cast<size_t>(m) < catalogue->listExtraPositionXStart.size()
                   ? catalogue->listExtraPositionXStart[static_cast<size_t>(m)]
                   : 0.0f;
    };
    // Applying only the difference lets the grid be moved again without adding up: with shifts of
    // 2 and 5 for maps 0 and 1, going -1 to 0 adds 2 and 0 to 1 adds 3, which ends at 5.
    const float dx = extra(toMap) - extra(fromMap);
    for (Vec3& p : race.StartPositions)
        p.x += dx;
}

void RaceSetup::ChooseBots(RaceManager& race) {
    ListMapAndCar& catalogue = *race.listMapAndCar;
    race.TestBotPlayers.clear();
    // Map 2 gives cars 5, 4 and 3 in that order. A missing car is skipped, so fewer than three
    // opponents can result.
    for (int k = 3; k >= 1; --k) {
        const size_t i = static_cast<size_t>(race.idMap + k);
        if (i >= catalogue.listCar.size() || !catalogue.listCar[i])
            continue;
        SceneObject* car = catalogue.listCar[i].get();
        // The skin goes on the catalogue's template itself, so the bot spawned from it shows it.
        if (SubSkin* skin = car->Get<SubSkin>(); skin && !skin->listSkin.empty())
            skin->Apply(Random::Range(0, static_cast<int>(skin->listSkin.size())));
        race.TestBotPlayers.emplace_back(car);
    }
}

float RaceSetup::BotPace(const RaceManager& race) {
    const ListMapAndCar* catalogue = race.listMapAndCar.get();
    // A negative map index wraps to a huge size_t, fails the bounds test and gets the default pace
    // too.
    const size_t m = static_cast<size_t>(race.idMap);
    return catalogue && m < catalogue->listBotPace.size() ? catalogue->listBotPace[m] : 1.0f;
}

void RaceSetup::FillTestRoster(RaceManager& race) {
    race._testMode = true;
    LocalRoster& roster = LocalRoster::GetOrCreate();
    // Shared by both loops, so roster positions run on without gaps: one human and three bots get
    // 0 and 1 to 3. A rejected template uses up no number.
    int count = 0;
    for (auto& t : race.TestHumanPlayers) {
        SceneObject* tmpl = t.get();
        if (!tmpl || !tmpl->Get<BaseController>()) {
            Log::Warning(
                "{} cannot be used for test mode: test mode needs a template with a racer controller",
                tmpl ? tmpl->name : std::string("(missing)"));
            continue;
        }
        const VehicleInfo* info = tmpl->Get<VehicleInfo>();
        // The -1 tells SpawnGrid to find the template by its name instead of by an index into
        // AvailableVehicles.
        roster.AddPlayer({count++, info ? info->LobbyName : tmpl->name, tmpl->name, -1, false});
    }
    for (auto& t : race.TestBotPlayers) {
        SceneObject* tmpl = t.get();
        if (!tmpl || !tmpl->Get<BaseController>() || !tmpl->Get<VehicleAI>()) {
            Log::Warning(
                "{} cannot be used for test mode: AI test mode needs a template with a racer controller "
                "and an AI driver",
                tmpl ? tmpl->name : std::string("(missing)"));
            continue;
        }
        roster.AddPlayer(
            {count++, "PLAYER#" + std::to_string(Random::Range(0, 100000)), tmpl->name, -1, true});
    }
}

void RaceSetup::SpawnGrid(RaceManager& race) {
    LocalRoster& roster = LocalRoster::GetOrCreate();
    std::vector<RosterEntry> entries;
    for (auto& [pos, e] : roster.Players())
        entries.push_back(e);
    // Sorts the local copy, not the roster. Being stable, it turns human, bot A, bot B into bot A,
    // bot B, human, keeping the order within each group.
    if (race.BotsFirstInStartingLine)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const RosterEntry& a, const RosterEntry& b) { return a.IsBot && !b.IsBot; });

    std::vector<SceneObject*> humans, bots;
    // With too few start positions no car is spawned at all, rather than a partial grid; the
    // cameras are then set up with empty lists.
    if (entries.size() > race.StartPositions.size()) {
        Log::Warning(
            "You only have {} start positions in your scene but have {} players ready to start. Either "
            "remove players or add more Start positions in your scene.",
            race.StartPositions.size(), entries.size());
    } else {
        const Quat heading = EulerDegrees(0, static_cast<float>(race.StartAngleDegree), 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            const RosterEntry& e = entries[i];
            SceneObject* tmpl = nullptr;
            if (e.VehicleSelectedIndex < 0)
                tmpl = Templates::Get("vehicles/" + e.VehicleName);
            else if (static_cast<size_t>(e.VehicleSelectedIndex) < roster.AvailableVehicles.size())
                tmpl = roster.AvailableVehicles[static_cast<size_t>(e.VehicleSelectedIndex)].get();
            // Also reached when a selected index lies past the end of AvailableVehicles. The
            // entry's grid slot stays empty, as the next car uses its own i.
            if (!tmpl) {
                Log::Error("There is no car template \"vehicles/{}\"", e.VehicleName);
                continue;
            }
            SceneObject* car = Spawn(*tmpl, race.StartPositions[i], heading);
            car->name = e.Name;
            auto* controller = car->Get<BaseController>();
            // Keyed by roster position, which differs from the grid slot i once bots are sorted
            // first. The controller may be null here.
            race.Players[e.Position] = controller;
            race._playerOrder.push_back(e.Position);
            if (auto* ai = car->Get<VehicleAI>()) {
                // A human's car can carry an AI driver as well, so it is switched off explicitly.
                ai->Active = e.IsBot;
                if (e.IsBot)
                    ai->Pace = BotPace(race);
            }
            (e.IsBot ? bots : humans).push_back(car);
            // Announced after the name and AI settings are in place, because a listener such as
            // RaceRecorder reads the car's name at once.
            if (controller)
                race.AnnounceRacer(*controller, e.IsBot);
        }
    }
    race.SetUpCameras(humans, bots);
}

} // namespace qv::game
