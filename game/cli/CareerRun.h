#pragma once
// `quorvel career --levels A-B [--autopilot] [--report]`: plays career levels A to B in one process the
// way a player would, through the results screen's own buttons pressed with the scripted pointer: next
// level after a win, restart after a loss (at most three times in a row, then the run stops). With
// --report each race prints one JSON line.

#include "engine/core/Component.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace qv {
class PrefStore;
class ScriptedInput;
} // namespace qv

namespace qv::game {

class RaceRecorder;

struct CareerCommand {
    std::string levels; ///< "A-B"
    bool autopilot = false;
    bool report = false;
    int first = 0, last = 0;
};

CLI::App* AddCareerCommand(CLI::App& app, CareerCommand& cmd);
/// Checks the level range and writes the hand-over keys for level A. 0, or 2 with a message.
int PrepareCareer(CareerCommand& cmd, PrefStore& store, std::ostream& err);

/// Kept across the race scenes of a career run: presses on after each results screen.
class CareerRunner : public Component {
    QV_COMPONENT(CareerRunner)
public:
    CareerRunner();
    CareerRunner(const CareerRunner& other);
    ~CareerRunner() override;

    int lastLevel = 47;
    int maxRestarts = 3;
    bool report = false;
    std::ostream* out = nullptr;

    int racesRun() const { return _races; }
    void OnFrame() override;

private:
    bool PressButton(const std::string& name);
    Weak<RaceRecorder> _handled; // the race whose result was taken
    int _races = 0;
    int _restartsInARow = 0;
    bool _waitingToPress = false;
    bool _won = false;
    std::unique_ptr<ScriptedInput> _pointer;
    int _pressFrames = 0;
};

} // namespace qv::game
