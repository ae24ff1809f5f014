#pragma once
// `quorvel content [--json]`: the maps and cars the game ships, as built from data/.

#include <iosfwd>

namespace CLI {
class App;
}

namespace qv::game {

struct ContentCommand {
    bool json = false;
};

CLI::App* AddContentCommand(CLI::App& app, ContentCommand& cmd);
/// Builds the content and prints the tables (or one JSON object). 1 when the data does not load.
int RunContentCommand(const ContentCommand& cmd, std::ostream& out, std::ostream& err);

} // namespace qv::game
