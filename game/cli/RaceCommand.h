#pragma once
// `quorvel race --quick MAP MODE | --level L [--camera chase|fly]`: writes the hand-over keys the menu
// would write (a quick race on MAP in MODE, or career level L) and opens the offline race.

#include <climits>

#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace qv {
class PrefStore;
}

namespace qv::game {

struct RaceCommand {
    std::vector<int> quick; ///< MAP MODE
    int level = INT_MIN;    ///< INT_MIN: not given
    std::string camera = "chase";
    float flyFrom = 0;                          ///< metres along the racing line where the fly-over starts
    const CLI::Option* flyFromOption = nullptr; ///< set by AddRaceCommand: tells whether --fly-from was given
    bool autopilot = false;
    bool report = false;
    // Online.
    bool online = false;
    float searchTimeout = 120; ///< with report: seconds to find an opponent before giving up
    int laps = 0;              ///< 0: the race's own; the master client announces them to the other
};

/// The largest --fly-from, metres (far beyond the longest racing line).
constexpr float kLongestFlyFrom = 100000;

/// Adds the `race` subcommand to `app`; `cmd` must outlive the parse.
CLI::App* AddRaceCommand(CLI::App& app, RaceCommand& cmd);

/// Checks the parsed values and writes the hand-over keys. Returns 0, or 2 (with a message on err) for
/// a map outside 0-11, a mode outside 0-3, a level outside 0-47, none of --quick, --level and --online, or
/// --fly-from without --camera fly.
int PrepareRace(const RaceCommand& cmd, PrefStore& store, std::ostream& err);

} // namespace qv::game
