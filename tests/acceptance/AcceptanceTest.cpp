// The quorvel program as a player (or a script) runs it: autopilot races on every map, the same race
// twice from one seed, and a career run through the results screens from a fresh store.

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exitCode = -1;
    std::vector<nlohmann::json> lines; // every JSON line printed on stdout
};

fs::path FreshStore(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("quorvel-acceptance-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path p = dir / (name + ".db");
    fs::remove(p);
    return p;
}

ProgramRun Quorvel(const std::string& args) {
    const std::string cmd =
        std::string(QUORVEL_BINARY) + " " + args + " --headless --log-level error 2>/dev/null";
    ProgramRun run;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe)
        return run;
    std::string out;
    std::array<char, 4096> buf{};
    while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe))
        out.append(buf.data(), n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        const std::string line =
            out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.front() == '{')
            run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return run;
}

class EveryMap : public ::testing::TestWithParam<int> {};

TEST_P(EveryMap, AutopilotRaceRunsToTheResultsWithEveryCarOnTheTrack) {
    const int map = GetParam();
    const ProgramRun run =
        Quorvel("race --quick " + std::to_string(map) + " 0 --autopilot --report --seed 11 --prefs " +
                FreshStore("map" + std::to_string(map)).string());
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const nlohmann::json& r = run.lines[0];
    ASSERT_TRUE(r.contains("result")) << r.dump();
    ASSERT_EQ(r["cars"].size(), 4u);
    int humanPlace = r["result"]["ResultPosition"];
    EXPECT_GE(humanPlace, 1);
    EXPECT_LE(humanPlace, 4);
    for (const auto& car : r["cars"]) {
        SCOPED_TRACE(car.dump());
        // The race ends when the player finishes: the player and everyone ahead drove all three laps.
        if (!car["bot"].get<bool>()) {
            EXPECT_EQ(car["laps"], 3);
            // Laps are timed from GO on the race's steps, as the race time is, and the rule ends the
            // race in the step the finish is seen: they add up to it (to the report's milliseconds).
            double total = 0;
            for (double lap : car["lapTimes"])
                total += lap;
            EXPECT_NEAR(total, r["result"]["ResultTime"].get<double>(), 0.002);
        }
        EXPECT_GE(car["laps"].get<int>(), 2) << "nobody is left a lap behind on the way";
        EXPECT_LE(car["respawns"].get<int>(), 4) << "a car that keeps leaving the track";
        for (double lap : car["lapTimes"])
            EXPECT_LT(lap, 240.0);
    }
    EXPECT_EQ(r["ranking"].size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Maps, EveryMap, ::testing::Range(0, 12));

const char* const kModeNames[] = {"normal", "time trial", "elimination", "survival"};

// A quick race of `mode` on `map` in car `car`, driven by the autopilot, seed 7: its one report line.
nlohmann::json BalanceRace(int map, int mode, int car) {
    const fs::path store = FreshStore("balance");
    if (car > 0)
        EXPECT_EQ(
            Quorvel("prefs set MainIDSkin " + std::to_string(car) + " --prefs " + store.string()).exitCode,
            0);
    const ProgramRun run = Quorvel("race --quick " + std::to_string(map) + " " + std::to_string(mode) +
                                   " --autopilot --report --seed 7 --prefs " + store.string());
    EXPECT_EQ(run.exitCode, 0);
    if (run.lines.size() != 1 || !run.lines[0].contains("result")) {
        ADD_FAILURE() << "no result reported";
        return {};
    }
    return run.lines[0];
}

// The first career group is winnable in the starter car: the autopilot (the bots' own driving) ends
// within 3 s of the winner in normal and survival races, beats the clock in the time trial, and
// outlasts the first elimination. The gap of every race is printed, a table the balance of the
// beginner maps is read from.
TEST(Balance, TheStarterCarCanWinOnTheBeginnerMaps) {
    for (const int mode : {0, 1, 2, 3}) {
        for (int map = 0; map < 4; ++map) {
            SCOPED_TRACE(std::string(kModeNames[mode]) + " on map " + std::to_string(map));
            const nlohmann::json r = BalanceRace(map, mode, 0);
            ASSERT_TRUE(r.contains("result"));
            if (mode == 1) {
                const double spare = r["result"]["ResultExtraTime"];
                std::printf("balance: %-11s map %d: %s, %.1f s to spare\n", kModeNames[mode], map,
                            r["result"]["ResultGame"].get<std::string>().c_str(), spare);
                EXPECT_EQ(r["result"]["ResultGame"], "WIN!");
                continue;
            }
            const int place = r["result"]["ResultPosition"];
            const double raceTime = r["result"]["ResultTime"];
            // The winner's time: the fastest of the cars that drove every lap.
            double winner = 1e9;
            for (const auto& car : r["cars"]) {
                if (car["laps"].get<int>() < 3)
                    continue;
                double total = 0;
                for (double lap : car["lapTimes"])
                    total += lap;
                winner = std::min(winner, total);
            }
            if (mode == 2) {
                std::printf("balance: %-11s map %d: place %d, out at %.1f s\n", kModeNames[mode], map, place,
                            raceTime);
                EXPECT_LE(place, 3) << "not the first one out";
                EXPECT_GT(raceTime, 26.0) << "still racing after the first elimination";
                continue;
            }
            if (winner > 1e8) {
                // A survival clock can run out before anyone has driven every lap: the places are the
                // race's order at that moment.
                std::printf("balance: %-11s map %d: place %d when the clock ran out, nobody finished\n",
                            kModeNames[mode], map, place);
                EXPECT_LE(place, 3);
                continue;
            }
            const double gap = raceTime - winner;
            std::printf("balance: %-11s map %d: place %d, %.2f s behind the winner\n", kModeNames[mode], map,
                        place, std::max(0.0, gap));
            EXPECT_LE(place, 3);
            EXPECT_LE(gap, 3.0);
        }
    }
}

// Later career groups need better cars: their time trials run out on the starter car, and a car of
// the kind the bots there drive beats the clock (car 8 on maps 4-7, car 11 on maps 8-11).
TEST(Balance, LaterTimeTrialsNeedABetterCarThanTheStarter) {
    for (int map = 4; map < 12; ++map) {
        const int better = map < 8 ? 8 : 11;
        for (const int car : {0, better}) {
            SCOPED_TRACE("time trial on map " + std::to_string(map) + " in car " + std::to_string(car));
            const nlohmann::json r = BalanceRace(map, 1, car);
            ASSERT_TRUE(r.contains("result"));
            const std::string game = r["result"]["ResultGame"];
            std::printf("balance: time trial  map %d, car %2d: %s, %.1f s to spare\n", map, car, game.c_str(),
                        r["result"]["ResultExtraTime"].get<double>());
            EXPECT_EQ(game, car == 0 ? "LOSE!" : "WIN!");
        }
    }
}

// The race runs on fixed steps, whatever the frame rate: a seeded race reports the same places, race
// time and laps (to the millisecond) at 20 fps, where a frame holds two or three steps, as at 240 fps,
// where most frames hold none. Races with contacts in the pack and every mode's own rule.
TEST(FrameRate, ASeededRaceReportsTheSameAtEveryFrameRateFrom20To240) {
    const struct { int map, mode; } races[] = {{0, 0}, {2, 0}, {2, 2}, {1, 3}, {5, 0}};
    const int rates[] = {20, 25, 30, 90, 120, 240};
    for (const auto& race : races) {
        const std::string quick = "race --quick " + std::to_string(race.map) + " " +
                                  std::to_string(race.mode) + " --autopilot --report --seed 11 --prefs ";
        const auto report = [&](int fps) {
            const ProgramRun run =
                Quorvel(quick + FreshStore("rates").string() + " --dt " + std::to_string(1.0 / fps));
            EXPECT_EQ(run.exitCode, 0);
            return run.lines.size() == 1 ? run.lines[0] : nlohmann::json();
        };
        const nlohmann::json at60 = report(60);
        SCOPED_TRACE(std::string(kModeNames[race.mode]) + " on map " + std::to_string(race.map) +
                     " at 60 fps: " + at60.dump());
        ASSERT_TRUE(at60.contains("result"));
        for (const int fps : rates) {
            const nlohmann::json r = report(fps);
            EXPECT_EQ(r["result"], at60["result"]) << fps << " fps";
            EXPECT_EQ(r["ranking"], at60["ranking"]) << fps << " fps";
            EXPECT_EQ(r["cars"], at60["cars"]) << fps << " fps: every car's laps and respawns";
        }
    }
}

// Command lines that cannot give what they ask for say so and fail, instead of running for ever or
// exiting 0 with nothing done.
TEST(CommandLine, RunsThatCannotEndOrCannotWriteAreRefused) {
    const struct {
        const char* args;
        int exitCode;
    } cases[] = {
        {"--dt nan --frames 3", 2},
        {"--dt inf --frames 3", 2},
        {"--dt 0.5 --frames 3", 2},
        {"--dt 0.05 --frames 3", 0},
        {"--frames 5 race --quick 0 0 --report", 1}, // the race did not end: no result to report
    };
    for (const auto& c : cases) {
        const ProgramRun run = Quorvel(std::string(c.args) + " --prefs " + FreshStore("cli").string());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args;
    }
    // Screenshots need a window and a last frame: refused before any window opens.
    for (const char* args : {"--screenshot /tmp/qv-never.png", "--frames 0 --screenshot /tmp/qv-never.png",
                             "--headless --frames 3 --screenshot /tmp/qv-never.png"}) {
        const std::string cmd = std::string(QUORVEL_BINARY) + " " + args + " --prefs " +
                                FreshStore("cli-shot").string() + " 2>&1";
        FILE* pipe = ::popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        std::array<char, 512> buf{};
        while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe))
            out.append(buf.data(), n);
        const int status = ::pclose(pipe);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << args;
        EXPECT_NE(out.find("--screenshot needs"), std::string::npos) << args << ": " << out;
    }
}

TEST(Determinism, TheSameSeedGivesTheSameRace) {
    const std::string args = "race --quick 5 2 --autopilot --report --seed 99 --prefs ";
    const ProgramRun a = Quorvel(args + FreshStore("det-a").string());
    const ProgramRun b = Quorvel(args + FreshStore("det-b").string());
    ASSERT_EQ(a.exitCode, 0);
    ASSERT_EQ(a.lines.size(), 1u);
    ASSERT_EQ(b.lines.size(), 1u);
    EXPECT_EQ(a.lines[0].dump(), b.lines[0].dump());
}

// Plays levels 0-7 on `store` and checks the books: coins, stars and race count as the races reported.
void CheckCareer(const fs::path& store, int carIndex) {
    if (carIndex > 0) {
        ASSERT_EQ(Quorvel("prefs set MainIDSkin " + std::to_string(carIndex) + " --prefs " + store.string())
                      .exitCode,
                  0);
    }
    const ProgramRun run =
        Quorvel("career --levels 0-7 --autopilot --report --seed 5 --prefs " + store.string());
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.lines.empty());
    int coins = 0;
    std::map<int, int> best; // level -> stars
    int lastLevel = -1, lossesInARow = 0;
    for (const auto& line : run.lines) {
        ASSERT_TRUE(line.contains("result")) << line.dump();
        const auto& r = line["result"];
        const int level = r["level"];
        coins += r["ResultCoin"].get<int>();
        best[level] = std::max(best[level], r["stars"].get<int>());
        const bool won = r["ResultGame"] == "WIN!";
        // After a win the next level comes; after a loss the same level, at most three more times.
        if (lastLevel >= 0) {
            EXPECT_TRUE(level == lastLevel + 1 || level == lastLevel) << level;
        }
        lossesInARow = won ? 0 : lossesInARow + 1;
        EXPECT_LE(lossesInARow, 4);
        lastLevel = level;
        EXPECT_EQ(r["stars"].get<int>() >= 0 && r["stars"].get<int>() <= 3, true);
    }
    // The store agrees with what the races reported.
    const std::string prefs = std::string(QUORVEL_BINARY) + " prefs list --prefs " + store.string();
    FILE* pipe = ::popen(prefs.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::string> stored;
    char key[128], type[16], value[256];
    while (std::fscanf(pipe, "%127s %15s %255[^\n]", key, type, value) == 3)
        stored[key] = value;
    ::pclose(pipe);
    EXPECT_EQ(stored["CountRateGame"], std::to_string(run.lines.size()));
    EXPECT_EQ(lastLevel, 7) << "the first two maps are won in the starter car and in a faster one";
    EXPECT_EQ(stored["Coin"], std::to_string(coins)) << "every race's coins paid once";
    for (const auto& [level, stars] : best) {
        const std::string k = "StarOfLevel" + std::to_string(level);
        if (stars > 0)
            EXPECT_EQ(stored[k], std::to_string(stars)) << k;
        else
            EXPECT_EQ(stored.count(k), 0u) << k << " is never written for a race without stars";
    }
}

TEST(Career, EightLevelsFromAFreshStoreKeepTheBooks) {
    CheckCareer(FreshStore("career"), 0);
}

TEST(Career, AFasterCarWinsThroughTheFirstTwoMaps) {
    CheckCareer(FreshStore("career-fast"), 6);
}

} // namespace
