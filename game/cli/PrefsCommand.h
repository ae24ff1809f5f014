#pragma once
// `quorvel prefs list | get KEY | set KEY VALUE [--type int|float|string] | reset`: reading and editing saved
// progress from the command line. Keys the game uses take their kind from PrefKeys; any other key needs
// --type. Bad input is refused with a message and exit code 2 before anything is written, so a typo can
// never leave a value the game would misread.

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace qv {
class PrefStore;
}

namespace qv::game {

/// What the command line asked for; filled while `app` parses.
struct PrefsCommand {
    std::string action; ///< "list", "get", "set", "reset"; empty when `prefs` was not given
    std::string key;
    std::string value;
    std::string type; ///< "int", "float", "string" or empty
};

/// Adds the `prefs` subcommand and its actions to `app`; `cmd` must outlive the parse.
CLI::App* AddPrefsCommand(CLI::App& app, PrefsCommand& cmd);

/// Runs the parsed command against `store`. Returns the exit code: 0 done, 2 refused input, 1 the store
/// could not save.
int RunPrefsCommand(const PrefsCommand& cmd, PrefStore& store, std::ostream& out, std::ostream& err);

} // namespace qv::game
