/*
 * Declares the race options and turns the parsed result into what the race reads at its start. The
 * parser settles number formats and which options may be combined; PrepareRace, called after it,
 * checks the values against the maps, modes and levels that exist. It then writes the hand-over
 * keys to the store, or leaves an online race to PrepareOnlineRace. The shared RaceOptions are
 * filled last, so a refusal returns before they are assigned here.
 */
#include "game/cli/RaceCommand.h"

#include "engine/prefs/PrefStore.h"
#include "game/cli/OnlineRace.h"
#include "game/cli/OptionChecks.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/progress/PrefKeys.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace qv::game {

namespace {
constexpr int kMaps = 12;
constexpr int kModes = 4;
// 12 maps times 4 modes gives 48 levels, numbered 0 to 47.
constexpr int kLevels = kMaps * kModes;
} // namespace

CLI::App* AddRaceCommand(CLI::App& app, RaceCommand& cmd) {
    CLI::App* race =
        app.add_subcommand("race", "Race: offline a quick race or a career level, or online another player");
    race->fallthrough();
    // The check only ensures that each number fits an int. `--quick 12 0` therefore parses, and
    // PrepareRace refuses it with a message that names the valid maps.
    auto* quick = race->add_option("--quick", cmd.quick,
                                   "Quick race on MAP (0-11) in MODE (0 normal, 1 time trial, "
                                   "2 elimination, 3 survival)")
                      ->expected(2)
                      ->type_name("MAP MODE")
                      ->check(WholeNumber(INT_MIN, INT_MAX));
    auto* level =
        race->add_option("--level", cmd.level, "Career level (0-47)")->check(WholeNumber(INT_MIN, INT_MAX));
    // Exclusion works in both directions in CLI11. With the online exclusions below, at most one
    // way of choosing a race gets through the parser.
    quick->excludes(level);
    auto* online = race->add_flag("--online", cmd.online, "Race another player online (room size 2)");
    online->excludes(quick)->excludes(level);
    race->add_option("--search-timeout", cmd.searchTimeout,
                     "With --online --report: seconds to find an opponent (default 120)")
        ->check(FiniteNumber(1, 86400, "seconds"))
        ->needs(online);
    race->add_option("--laps", cmd.laps, "With --online: laps to race (1-99), told to the other racer")
        ->check(WholeNumber(1, 99))
        ->needs(online);
    race->add_option("--camera", cmd.camera, "chase, or fly for a slow fly-over of the map")
        ->check(CLI::IsMember({"chase", "fly"}));
    // Past the longest racing line a start distance means nothing: the fly-over would only wrap round it.
    cmd.flyFromOption = race->add_option("--fly-from", cmd.flyFrom,
                                         "With --camera fly: metres along the racing line to start at")
                            ->check(FiniteNumber(0, kLongestFlyFrom, "metres"));
    race->add_flag("--autopilot", cmd.autopilot,
                   "The AI's driving logic drives your car (through scripted input)");
    race->add_flag("--report", cmd.report, "Print one JSON object with every car's laps when the race ends");
    return race;
}

int PrepareRace(const RaceCommand& cmd, PrefStore& store, std::ostream& err) {
    // The option's count is needed because 0 is both the default and a valid distance. The option
    // belongs to the app, which must therefore still exist when this runs.
    if (cmd.flyFromOption && cmd.flyFromOption->count() > 0 && cmd.camera != "fly") {
        err << "quorvel race: --fly-from is where the fly-over starts: it needs --camera fly\n";
        return 2;
    }
    // INT_MIN marks a level that was not given; -1 is not treated that way and gets the "does not
    // exist" message below.
    if (cmd.quick.empty() && cmd.level == INT_MIN && !cmd.online) {
        err << "quorvel race: say which race: --quick MAP MODE, --level L or --online\n";
        return 2;
    }
    if (cmd.online) {
        if (const int code = PrepareOnlineRace(cmd, store, err); code != 0)
            return code;
    } else if (!cmd.quick.empty()) {
        // Both elements exist because the option expects exactly two values; a cmd filled by other
        // means must keep to that.
        const int map = cmd.quick[0], mode = cmd.quick[1];
        if (map < 0 || map >= kMaps) {
            err << "quorvel race: map " << map << " does not exist; maps are 0 to " << kMaps - 1 << "\n";
            return 2;
        }
        if (mode < 0 || mode >= kModes) {
            err << "quorvel race: mode " << mode << " does not exist; modes are 0 normal, 1 time trial, "
                << "2 elimination, 3 survival\n";
            return 2;
        }
        PrefStore::Transaction handOver(store); // the next race is named whole, never half
        // 1 selects the quick race, described by map and mode; the career branch writes 0 and a
        // level instead.
        store.SetInt(PrefKeys::BigModeGame, 1);
        store.SetInt(PrefKeys::Map, map);
        store.SetInt(PrefKeys::QuickRaceMode, mode);
    } else {
        if (cmd.level < 0 || cmd.level >= kLevels) {
            err << "quorvel race: level " << cmd.level << " does not exist; levels are 0 to " << kLevels - 1
                << "\n";
            return 2;
        }
        // Opened only after the range check, so a refused level writes nothing.
        PrefStore::Transaction handOver(store);
        store.SetInt(PrefKeys::BigModeGame, 0);
        store.SetInt(PrefKeys::CurrentIDLevel, cmd.level);
    }
    // All five fields are assigned on each successful call, so no setting lingers from an earlier
    // one. Offline, laps stays 0 when parsed, since --laps needs --online.
    RaceSceneOptions& options = RaceOptions();
    options.flyCamera = cmd.camera == "fly";
    options.flyStartDistance = cmd.flyFrom;
    options.autopilot = cmd.autopilot;
    options.report = cmd.report;
    options.laps = cmd.laps;
    return 0;
}

} // namespace qv::game
