// quorvel: the game, and the command-line tools around it. Run options are global and accepted
// before or after a subcommand (`quorvel prefs list --prefs p.db` and `quorvel --prefs p.db prefs list`
// mean the same). Bad command-line input gets a message and exit code 2.

#include "engine/ads/SimulatedRewardedVideo.h"
#include "engine/app/App.h"
#include "engine/audio/Audio.h"
#include "engine/core/DeviceClock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/net/client/RoomService.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Graphics.h"
#include "engine/ui/Ui.h"
#include "game/ads/AdManager.h"
#include "game/cli/CareerRun.h"
#include "game/cli/ContentCommand.h"
#include "game/cli/InputScript.h"
#include "game/cli/OnlineRace.h"
#include "game/cli/OptionChecks.h"
#include "game/cli/PrefsCommand.h"
#include "game/cli/RaceCommand.h"
#include "game/content/Catalogue.h"
#include "game/content/GameScenes.h"
#include "game/content/scenes/RaceOfflineScene.h"
#include "game/progress/PrefKeys.h"
#include "game/race/RaceManager.h"
#include "game/race/RaceRecorder.h"

#include <CLI/CLI.hpp>
#include <climits>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

struct RunOptions {
    qv::AppOptions app;
    std::string scene = qv::game::kStartScene;
    std::string prefsPath;
    std::string logLevel = "info";
    uint64_t seed = 0;
    bool seedGiven = false;
    std::string ads;
    bool noAds = false;
    std::string clock;
    std::string server;
    std::string inputScript;
    std::string windowSize;
    bool touch = false;
    bool autopilot = false;
    int quality = -1; ///< -1: the saved level
};

} // namespace

int main(int argc, char** argv) {
    using namespace qv;
    RunOptions run;
    CLI::App cli{"Quorvel Racer: a 3D arcade racing game", "quorvel"};
    cli.fallthrough(); // run options may follow a subcommand
    cli.set_version_flag("--version", std::string("quorvel ") + QV_VERSION);
    cli.add_flag("--headless", run.app.headless, "Run without a window, sound or GPU, as fast as possible");
    // Past 1/20 s a frame needs more physics steps than one frame may run, and the race slows down.
    auto* dtOpt =
        cli.add_option(
               "--dt", run.app.dt,
               "Fixed frame delta in seconds (at most 0.05): headless, or with a window drawn unpaced")
            ->check(game::FiniteNumber(0.0001, 0.05, "seconds"));
    cli.add_option("--frames", run.app.frames, "Stop after this many frames")
        ->check(game::WholeNumber(0, LONG_MAX));
    cli.add_option("--scene", run.scene, "Scene to open")->check(game::NotEmpty());
    cli.add_option("--prefs", run.prefsPath,
                   "Saved-progress file (default: $QUORVEL_PREFS or the user's data folder)")
        ->check(game::NotEmpty());
    auto* seedOpt = cli.add_option("--seed", run.seed, "Seed of the random source (default: from the clock)")
                        ->check(game::UnsignedNumber());
    cli.add_option("--quality", run.quality,
                   "Graphics quality level of this run and after, saved as the settings screen saves it")
        ->check(CLI::Validator(
            [](std::string& v) {
                const int count = Graphics::qualityCount();
                int q = -1;
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), q);
                return ec == std::errc{} && end == v.data() + v.size() && q >= 0 && q < count
                           ? std::string()
                           : fmt::format("must be a level from 0 to {}", count - 1);
            },
            "LEVEL"));
    cli.add_option("--screenshot", run.app.screenshot,
                   "Write a PNG of the last frame (with --frames), then quit")
        ->check(game::NotEmpty());
    cli.add_flag("--no-audio", run.app.noAudio, "Use the silent audio device");
    cli.add_option("--ads", run.ads,
                   "Simulated rewarded videos: fill=F,fail=TEXT,delay=S,length=S,close=S,reward=before|after")
        ->check(game::NotEmpty());
    cli.add_flag("--no-ads", run.noAds, "No rewarded videos: every video button stays off");
    cli.add_option("--clock", run.clock,
                   "The device clock starts at this local time, YYYY-MM-DDTHH:MM:SS, and runs with the game")
        ->check(game::NotEmpty());
    cli.add_option("--server", run.server,
                   "Room server of online races, HOST:PORT (default: $QUORVEL_SERVER, the saved RoomServer, "
                   "else one in this process on 127.0.0.1:47650)")
        ->check(game::NotEmpty());
    cli.add_option("--window-size", run.windowSize, "Window size WxH in pixels (default 1280x720)")
        ->check(CLI::Validator(
            [](std::string& v) {
                int w = 0, h = 0;
                char x = 0, extra = 0;
                const int n = std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra);
                return n == 3 && x == 'x' && w >= 160 && h >= 120 && w <= 16384 && h <= 16384
                           ? std::string()
                           : std::string("must be WxH, such as 1280x720 (160x120 to 16384x16384)");
            },
            "WxH"));
    cli.add_option("--input-script", run.inputScript, "Play the timed inputs of this file (see README)")
        ->check(game::NotEmpty());
    cli.add_flag("--touch", run.touch, "Count the device as a touch screen: on-screen driving controls");
    cli.add_flag("--autopilot", run.autopilot, "The AI's driving logic drives your car in every race");
    cli.add_option("--log-level", run.logLevel, "debug, info, warning, error or off")
        ->check(CLI::IsMember({"debug", "info", "warning", "error", "off"}));

    game::PrefsCommand prefsCmd;
    CLI::App* prefsSub = game::AddPrefsCommand(cli, prefsCmd);
    game::RaceCommand raceCmd;
    CLI::App* raceSub = game::AddRaceCommand(cli, raceCmd);
    game::CareerCommand careerCmd;
    CLI::App* careerSub = game::AddCareerCommand(cli, careerCmd);
    game::ContentCommand contentCmd;
    CLI::App* contentSub = game::AddContentCommand(cli, contentCmd);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = cli.exit(e);
        return code == 0 ? 0 : 2;
    }

    if (!run.app.screenshot.empty()) {
        // A screenshot is the last frame of a bounded run in a window; say so rather than run for ever,
        // write nothing or blame the file.
        const char* problem =
            run.app.headless      ? "--screenshot needs a window: leave out --headless"
            : run.app.frames < 0  ? "--screenshot needs --frames N (N of 1 or more) to know the last frame"
            : run.app.frames == 0 ? "--screenshot needs at least one frame: --frames 0 draws none"
                                  : nullptr;
        if (problem) {
            std::cerr << "quorvel: " << problem << "\n";
            return 2;
        }
    }

    LogLevel level = LogLevel::Info;
    Log::ParseLevel(run.logLevel, level);
    Log::SetLevel(level);
    run.seedGiven = seedOpt->count() > 0;
    if (!run.windowSize.empty())
        std::sscanf(run.windowSize.c_str(), "%dx%d", &run.app.width, &run.app.height);
    // A window given a frame delta runs scripted time, as fast as it draws.
    run.app.fixedDelta = dtOpt->count() > 0 && !run.app.headless;
    if (!run.seedGiven)
        run.seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    Random::Seed(run.seed);

    // Rewarded videos: the shipped settings, then the command line's; their fill has its own stream.
    SimulatedAdSettings ads;
    std::string adsError;
    if (!ads.ApplyFile(QV_DATA_DIR "/ads.json", adsError))
        Log::Warning("Rewarded videos keep their default settings: {}", adsError);
    if (!run.ads.empty() && !ads.ApplyOptions(run.ads, adsError)) {
        std::cerr << "quorvel: --ads: " << adsError << "\n";
        return 2;
    }
    SimulatedRewardedVideo::Configure(ads);
    SimulatedRewardedVideo::Seed(run.seed);
    game::AdManager::videosEnabled = !run.noAds;
    if (!run.clock.empty()) {
        std::string clockError;
        if (!DeviceClock::SetLocalTime(run.clock, clockError)) {
            std::cerr << "quorvel: --clock: " << clockError << "\n";
            return 2;
        }
    }

    const std::string prefsPath = run.prefsPath.empty() ? PrefStore::DefaultPath() : run.prefsPath;
    if (prefsSub->parsed()) {
        // Reading tools read only: they create, move and change no file, whatever they find.
        const bool reads = prefsCmd.action == "get" || prefsCmd.action == "list";
        PrefStore store;
        if (!store.Open(prefsPath, reads ? PrefAccess::Read : PrefAccess::Edit)) {
            if (store.Health() == PrefHealth::InUse) {
                std::cerr << "quorvel prefs: the saved progress " << store.Problem()
                          << "; close it first, as it would overwrite this change\n";
                return 2;
            }
            std::cerr << "quorvel prefs: cannot " << (reads ? "read" : "open") << " the saved-progress file "
                      << prefsPath << ": " << store.Problem() << "\n";
            return 1;
        }
        return game::RunPrefsCommand(prefsCmd, store, std::cout, std::cerr);
    }

    if (contentSub->parsed())
        return game::RunContentCommand(contentCmd, std::cout, std::cerr);

    PrefStore::OpenMain(prefsPath);
    // One game writes a store at a time. A window tells its player on screen; a command says so and stops.
    if (PrefStore::Main().Health() == PrefHealth::InUse && (raceSub->parsed() || careerSub->parsed())) {
        std::cerr << "quorvel: the saved progress " << PrefStore::Main().Problem()
                  << "; give this run its own file with --prefs PATH\n";
        return 2;
    }
    if (run.quality >= 0) {
        // As the settings screen would: the level is the player's choice from now on.
        PrefStore::Transaction choice(PrefStore::Main());
        PrefStore::Main().SetInt(game::PrefKeys::QualityGraphic, run.quality);
        PrefStore::Main().SetString(game::PrefKeys::FirstQualityGraphic, game::PrefKeys::kFlagOk);
    }
    {
        // A bad --server or QUORVEL_SERVER is the caller's error; a bad saved one must not keep the
        // game from starting, so it only falls back to the embedded server.
        RoomServerAddress server;
        std::string error;
        const char* env = std::getenv("QUORVEL_SERVER");
        if (!ChooseRoomServer(run.server, env ? env : "", "", server, error)) {
            std::cerr << "quorvel: " << (run.server.empty() ? "QUORVEL_SERVER" : "--server") << ": " << error
                      << "\n";
            return 2;
        }
        const std::string saved = PrefStore::Main().GetString(game::PrefKeys::RoomServer);
        if (server.embedded && !saved.empty() && !ParseRoomServerAddress(saved, server, error))
            Log::Warning("The saved RoomServer is not used: {}", error);
        RoomService::UseServer(server);
    }
    game::RegisterGameScenes();
    const bool online = raceSub->parsed() && raceCmd.online;
    game::OnlineRunWatch* onlineWatch = nullptr;
    if (raceSub->parsed()) {
        if (const int code = game::PrepareRace(raceCmd, PrefStore::Main(), std::cerr); code != 0)
            return code;
        run.scene = online ? "RaceOnline" : "RaceOffline";
    }
    if (online) {
        // The other racer's device and the room server keep real time: so does this run.
        run.app.wallClock = true;
        if (raceCmd.report) {
            SceneObject* watch = Scene::Create("OnlineRunWatch");
            KeepAcrossScenes(watch);
            onlineWatch = watch->Add<game::OnlineRunWatch>();
            onlineWatch->searchTimeout = raceCmd.searchTimeout;
        }
    }
    if (careerSub->parsed()) {
        if (const int code = game::PrepareCareer(careerCmd, PrefStore::Main(), std::cerr); code != 0)
            return code;
        run.scene = "RaceOffline";
        SceneObject* runner = Scene::Create("CareerRunner");
        KeepAcrossScenes(runner);
        auto* c = runner->Add<game::CareerRunner>();
        c->lastLevel = careerCmd.last;
        c->report = careerCmd.report;
        c->out = &std::cout;
    }
    // A race that cannot be built says why and fails at once, rather than idling in an empty scene.
    if ((raceSub->parsed() || careerSub->parsed()) && !game::Content::EnsureTemplates()) {
        std::cerr << "quorvel " << (raceSub->parsed() ? "race" : "career")
                  << ": the race cannot be built: " << game::Content::LoadError() << "\n";
        Scene::Clear();
        PrefStore::CloseMain();
        return 1;
    }
    if (run.autopilot)
        game::RaceOptions().autopilot = true;
    Input::ForceTouch(run.touch);
    if (!run.inputScript.empty())
        if (const int code = game::StartInputScript(run.inputScript, run.touch, std::cerr); code != 0)
            return code;
    if (!Scenes::Has(run.scene)) {
        std::cerr << "quorvel: there is no scene named \"" << run.scene << "\"; scenes:";
        for (const auto& n : Scenes::Names())
            std::cerr << ' ' << n;
        std::cerr << "\n";
        return 2;
    }
    Log::Info("Quorvel Racer {} (seed {})", QV_VERSION, run.seed);
    // Headless runs are silent and lay the interface out for the default window size.
    Audio::Init(!run.app.noAudio && !run.app.headless);
    if (run.app.headless)
        Ui::SetScreenSize(run.app.width, run.app.height);
    Scenes::LoadNow(run.scene);
    if ((raceSub->parsed() || careerSub->parsed()) && !game::RaceManager::Instance.get()) {
        std::cerr << "quorvel: the race cannot be built (see the log above)\n";
        Scene::Clear();
        Audio::Shutdown();
        PrefStore::CloseMain();
        return 1;
    }
    // What follows the last frame gets only values: where the host drives the frames, Run has left
    // this function before the loop ends.
    const bool reportRace = raceSub->parsed() && raceCmd.report;
    return App::Run(run.app, [onlineWatch, reportRace](int code) {
        if (onlineWatch && !onlineWatch->error().empty()) {
            std::cout << nlohmann::json{{"error", onlineWatch->error()}}.dump() << std::endl;
            code = game::kOnlineRunFailed;
        } else if (reportRace) {
            const game::RaceRecorder* rec = game::RaceRecorder::Instance.get();
            if (rec)
                std::cout << rec->ReportJson() << std::endl;
            // A report without a result is a run that failed: say so in the exit code too.
            if (!rec || !rec->hasResult()) {
                std::cerr << "quorvel race: the race did not end, so there is no result to report\n";
                if (code == 0)
                    code = 1;
            }
        }
        Scene::Clear();
        Audio::Shutdown();
        PrefStore::CloseMain();
        return code;
    });
}
