/*
 * Plays a range of career levels unattended by reading each race's result and clicking through the
 * results screen. PrepareCareer checks the range, stores the first level and sets the race
 * options, which has to happen before the first race is set up. CareerRunner then polls the
 * recorder every frame: it takes a result once, decides whether to stop, and otherwise keeps
 * trying the results button until the press succeeds.
 */
#include "game/cli/CareerRun.h"

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/ScriptedInput.h"
#include "engine/prefs/PrefStore.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/progress/PrefKeys.h"
#include "game/race/GameManager.h"
#include "game/race/RaceRecorder.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <ostream>

namespace qv::game {

CLI::App* AddCareerCommand(CLI::App& app, CareerCommand& cmd) {
    CLI::App* c =
        app.add_subcommand("career", "Play career levels A to B in a row, through the results screens");
    // Options this subcommand doesn't know are passed up to the parent command.
    c->fallthrough();
    c->add_option("--levels", cmd.levels, "Levels to play, A-B (0-47)")->required();
    c->add_flag("--autopilot", cmd.autopilot, "The AI's driving logic drives your car");
    c->add_flag("--report", cmd.report, "Print one JSON line per race");
    return c;
}

// The whole text must be one number: "7x", an empty string and a value too large for int all fail.
static bool ParseInt(std::string_view s, int& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

int PrepareCareer(CareerCommand& cmd, PrefStore& store, std::ostream& err) {
    const auto dash = cmd.levels.find('-');
    int a = 0, b = 0;
    // A lone number is a range of one level, so "5" plays 5 to 5. "-3" has its dash at 0, which
    // leaves the first number empty and is refused.
    const bool single = dash == std::string::npos && ParseInt(cmd.levels, a);
    if (single)
        b = a;
    else if (dash == std::string::npos || !ParseInt(std::string_view(cmd.levels).substr(0, dash), a) ||
             !ParseInt(std::string_view(cmd.levels).substr(dash + 1), b)) {
        err << "quorvel career: --levels takes A-B, two level numbers such as 0-7\n";
        return 2;
    }
    // Together these bound both ends, since a <= b. "3--1" parses as 3 and -1 and is caught here
    // by a > b.
    if (a < 0 || b > 47 || a > b) {
        err << "quorvel career: levels " << cmd.levels << " are not a range within 0 to 47\n";
        return 2;
    }
    cmd.first = a;
    cmd.last = b;
    {
        PrefStore::Transaction handOver(store); // the next race is named whole, never half
        store.SetInt(PrefKeys::BigModeGame, 0);
        store.SetInt(PrefKeys::CurrentIDLevel, a);
    }
    RaceSceneOptions& options = RaceOptions();
    options.autopilot = cmd.autopilot;
    options.report = true; // the runner reads each race's result from the recorder
    // The results screen has to stay open, because the runner moves on by pressing its button.
    options.quitOnResults = false;
    return 0;
}

// Only settings are copied; the race counts, the handled recorder and the pointer start fresh in
// the copy.
CareerRunner::CareerRunner(const CareerRunner& other)
    : Component(other), lastLevel(other.lastLevel), maxRestarts(other.maxRestarts), report(other.report),
      out(other.out) {}

CareerRunner::CareerRunner() = default;
CareerRunner::~CareerRunner() = default;

// False means the button is missing or not shown yet, and OnFrame tries again next frame.
bool CareerRunner::PressButton(const std::string& name) {
    Ui::Layout(); // the rects as they stand this frame
    SceneObject* b = Scene::FindObject(name);
    const UiRect* rect = b ? b->Get<UiRect>() : nullptr;
    if (!rect || !rect->shown())
        return false;
    // A device of its own for the press: the newest scripted device is the one in use.
    _pointer = std::make_unique<ScriptedInput>();
    _pointer->Click(rect->rect().center());
    return true;
}

void CareerRunner::OnFrame() {
    // The scripted device outlives its click by three frames and is dropped on the fourth.
    if (_pointer && ++_pressFrames > 3) {
        _pointer.reset();
        _pressFrames = 0;
    }
    RaceRecorder* rec = RaceRecorder::Instance.get();
    if (!rec)
        return;
    if (rec->timedOut()) {
        App::SetExitCode(1);
        App::Quit();
        return;
    }
    if (!rec->hasResult())
        return;
    if (!_waitingToPress) {
        // After the press the old recorder still reports its result, so it is remembered to keep
        // one race from counting twice.
        if (_handled.get() == rec) // this race's result is taken; its scene is on its way out
            return;
        _handled = rec;
        ++_races;
        _waitingToPress = true;
        _won = rec->resultGame() == "WIN!";
        if (report && out)
            *out << rec->ReportJson() << std::endl;
        const int level = PrefStore::Main().GetInt(PrefKeys::CurrentIDLevel);
        if (_won) {
            _restartsInARow = 0;
            if (level >= lastLevel) {
                App::Quit();
                return;
            }
        } else if (++_restartsInARow > maxRestarts) {
            // With maxRestarts 2, two losses in a row are replayed and the third ends the run; a
            // win resets the count.
            Log::Info("Level {} lost {} times in a row; the career run stops", level, _restartsInARow);
            App::Quit();
            return;
        }
    }
    // The results screen is laid out a frame after it opens: press once its button is on screen.
    if (PressButton(_won ? "RestartOrNextLevelGame1" : "RestartOrNextLevelGame0"))
        _waitingToPress = false;
}

} // namespace qv::game
