// The quorvel program's command line as a caller meets it: values that say nothing or too much are refused
// with a message and exit code 2, a race whose data is damaged fails at once with the cause, tools that
// only read leave every file as it was, and a second game on one saved-progress file is refused.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every test here starts the real quorvel program as a child process and judges it by its exit
// code and by what it prints. The fixture gives each test a temporary folder of its own, where the
// store, damaged data copies and stray files live until the folder is deleted. Quorvel() runs one
// command to its end through the shell, and Listing() snapshots the folder so that two states can
// be compared. The last test also forks a game that keeps running, so that further commands meet a
// store already in use.
struct ProgramRun {
    // Stays -1 when the pipe cannot be opened or the shell dies from a signal, which matches none
    // of the codes the tests expect.
    int code = -1;
    std::string out; // stdout and stderr together
};

// Runs quorvel with `args` (shell words), at most `seconds` long.
ProgramRun Quorvel(const std::string& args, const std::string& env = "", int seconds = 60) {
    // The shell reads `env` as NAME=value assignments for this one command. `args` is pasted in
    // unquoted, so the caller does the quoting: `--prefs ''` reaches the program as an empty
    // argument. When the time is up, timeout itself exits with 124, which no test expects, so a
    // hang shows as a failure.
    const std::string cmd =
        env + " timeout " + std::to_string(seconds) + " " + QUORVEL_BINARY + " " + args + " 2>&1";
    ProgramRun run;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buf{};
    // Read to the end of the output before pclose, so that a long report is neither cut short nor
    // stopped by a closed pipe.
    while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe))
        run.out.append(buf.data(), n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a
        // modifiable string, and afterwards it holds the real path.
        std::string pattern = (fs::temp_directory_path() / "qv-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Only a path so far: the file does not exist until a quorvel run saves to it.
        store = (dir / "prefs.db").string();
    }
    void TearDown() override {
        // With an error code remove_all does not throw on a file system error, so a leftover
        // folder cannot fail a test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Path to content for everything under the folder. Comparing two listings shows a file that
    // was created, removed, renamed or rewritten; a changed timestamp alone does not count.
    std::map<std::string, std::string> Listing() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().string()] =
                e.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "<folder>";
        }
        return files;
    }
    fs::path dir;
    std::string store;
};

TEST_F(CommandLine, EmptyAndOutOfRangeValuesAreRefused) {
    // Several rows sit right at a limit: 18446744073709551616 is 2^64, one more than the largest
    // 64-bit seed, which the second loop below expects to be accepted.
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"--prefs ''", "--prefs: must not be empty"},
        {"--input-script ''", "--input-script: must not be empty"},
        {"--input-script /", "is not a file"},
        {"--frames ''", "--frames: must be a whole number"},
        {"--frames 99999999999999999999", "--frames: must be a whole number"},
        {"--frames 5x", "--frames: must be a whole number"},
        {"--seed -1", "--seed: must be a whole number from 0"},
        {"--seed ''", "--seed: must be a whole number from 0"},
        {"--seed 18446744073709551616", "--seed: must be a whole number from 0"},
        {"--dt 0.01x", "--dt: must be a number of seconds"},
        {"--clock ''", "--clock: must not be empty"},
        {"--server ''", "--server: must not be empty"},
        {"--ads ''", "--ads: must not be empty"},
        {"--scene ''", "--scene: must not be empty"},
        {"race --quick '' ''", "--quick: must be a whole number"},
        {"race --quick 0 x", "--quick: must be a whole number"},
        {"race --level ''", "--level: must be a whole number"},
        {"race --quick 0 0 --fly-from 5", "--fly-from is where the fly-over starts: it needs --camera fly"},
        {"race --quick 0 0 --camera fly --fly-from nan", "--fly-from: must be a number of metres"},
        {"race --quick 0 0 --camera fly --fly-from 1e30", "--fly-from: must be a number of metres"},
        {"race --quick 0 0 --camera fly --fly-from -1", "--fly-from: must be a number of metres"},
        {"race --online --search-timeout nan", "--search-timeout: must be a number of seconds"},
        {"race --online --search-timeout inf", "--search-timeout: must be a number of seconds"},
        {"race --online --laps ''", "--laps: must be a whole number from 1 to 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The row comes first and valid options follow, so `--prefs ''` must be refused although a
        // good --prefs comes later. Should a bad value be accepted, --frames 2 is there to end the
        // run soon.
        const ProgramRun run = Quorvel(std::string(c.args) + " --headless --frames 2 --prefs " + store);
        EXPECT_EQ(run.code, 2) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
    // The same options with values that mean something run.
    for (const char* args : {"--seed 18446744073709551615 --frames 2",
                             "race --quick 0 0 --camera fly --fly-from 5 --frames 2"}) {
        SCOPED_TRACE(args);
        // These rows bring their own --frames 2, so they end by themselves with code 0.
        const ProgramRun run = Quorvel(std::string(args) + " --headless --prefs " + store);
        EXPECT_EQ(run.code, 0) << run.out;
    }
}

TEST_F(CommandLine, ARaceWhoseDataIsDamagedFailsAtOnceWithTheCause) {
    const fs::path data = dir / "data";
    using Damage = std::function<void(const fs::path&)>;
    // The temporary stream closes at the end of the statement, so the whole text is in the file
    // before the program reads it.
    auto write = [](const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    };
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Replaces the map's control points with `points` (JSON text).
    auto points = [&](const std::string& replacement) {
        // `replacement` is captured by copy because the returned function runs long after points()
        // has ended; `read` and `write` are locals of the test and can be held by reference.
        return [&, replacement](const fs::path& d) {
            const fs::path map = d / "tracks" / "map00.json";
            std::string text = read(map);
            const size_t at = text.find("\"points\"");
            // A failed assertion leaves only this lambda: the program still runs, on undamaged
            // data, but the test is already marked as failed.
            ASSERT_NE(at, std::string::npos);
            const size_t open = text.find('[', at);
            // Finds the bracket that closes the array. For [[0,0],[1,1]] the depth goes 1, 2, 1,
            // 2, 1, 0 and the loop stops at the last one. The scan starts on the opening bracket,
            // so the unsigned depth is raised before anything is taken off.
            size_t depth = 0, close = open;
            for (; close < text.size(); ++close) {
                depth += text[close] == '[';
                depth -= text[close] == ']';
                if (depth == 0)
                    break;
            }
            write(map, text.substr(0, open) + replacement + text.substr(close + 1));
        };
    };
    // NaN is no JSON, so the parser has to refuse it, while 1e300 is valid JSON and must be caught
    // by the range check; hence the different messages.
    const struct {
        const char* what;
        Damage damage;
        const char* says;
    } cases[] = {
        {"truncated cars.json",
         [&](const fs::path& d) { write(d / "cars.json", read(d / "cars.json").substr(0, 300)); },
         "cars.json: not valid JSON"},
        {"a track of no points", points("[]"), "needs at least 4 control points, got 0"},
        {"a track of one point", points("[[0,0,0,12,0]]"), "needs at least 4 control points, got 1"},
        {"NaN in a track", points("[[NaN,0,0,12,0],[0,0,50,12,0],[50,0,50,12,0],[50,0,0,12,0]]"),
         "map00.json: not valid JSON"},
        {"1e300 in a track", points("[[1e300,0,0,12,0],[0,0,50,12,0],[50,0,50,12,0],[50,0,0,12,0]]"),
         "points[0][0]: out of range"},
        {"a missing map file", [](const fs::path& d) { fs::remove(d / "tracks" / "map05.json"); },
         "map05.json: cannot open the file"},
        {"garbage grid.json", [&](const fs::path& d) { write(d / "tracks" / "grid.json", "garbage"); },
         "grid.json: not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a fresh copy, otherwise the damage of the row before would still be
        // there and could be reported first. On the first row there is nothing to remove, which is
        // no error.
        fs::remove_all(data);
        fs::copy(QV_DATA_DIR, data, fs::copy_options::recursive);
        c.damage(data);
        for (const char* command :
             {"race --quick 0 0 --autopilot --report", "career --levels 0-1 --report"}) {
            SCOPED_TRACE(command);
            // The cause has to be printed even with logging off. The limit of 30 seconds turns a
            // program that hangs on bad data into a wrong exit code.
            const ProgramRun run =
                Quorvel(std::string(command) + " --headless --log-level off --prefs " + store,
                        "QUORVEL_DATA_DIR=" + data.string(), 30);
            EXPECT_EQ(run.code, 1) << run.out;
            EXPECT_NE(run.out.find("the race cannot be built"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        }
    }
}

TEST_F(CommandLine, ReadingToolsLeaveAFileThatIsNoStoreAsItIs) {
    const fs::path notes = dir / "notes.txt";
    // Written and closed in one statement, so the snapshot on the next line sees the full text.
    std::ofstream(notes) << "my notes";
    const auto before = Listing();
    for (const char* args : {"prefs get Coin", "prefs list", "prefs set Coin 5", "prefs reset"}) {
        SCOPED_TRACE(args);
        const ProgramRun run = Quorvel(std::string(args) + " --prefs " + notes.string());
        EXPECT_EQ(run.code, 1) << run.out;
        EXPECT_NE(run.out.find("not a database"), std::string::npos) << run.out;
        // The whole folder is compared, not just the notes, so a side file or a backup left next
        // to them fails the test too.
        EXPECT_EQ(Listing(), before) << "nothing moved, renamed or created";
    }
    // Nothing saved yet: every key reads as unset, and no store is made for it.
    const ProgramRun missing = Quorvel("prefs get Coin --prefs " + (dir / "none.db").string());
    EXPECT_EQ(missing.code, 0) << missing.out;
    EXPECT_EQ(missing.out, "0\n");
    EXPECT_EQ(Listing(), before);
}

// A second game on a store the first one is using: commands that would write are refused with exit code
// 2, a reading tool sees what the first game saved.
TEST_F(CommandLine, ASecondGameOnOneStoreIsRefused) {
    ASSERT_EQ(Quorvel("prefs set Coin 1234 --prefs " + store).code, 0);
    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        // execl returns only when it fails. The program's path is given twice, as the file to run
        // and as its argument 0, and the list must end in a null of pointer type.
        execl(QUORVEL_BINARY, QUORVEL_BINARY, "--headless", "--scene", "Menu", "--prefs", store.c_str(),
              "--log-level", "off", static_cast<char*>(nullptr));
        // _exit rather than exit: the child is a copy of the test process and must not run its
        // exit handlers or flush its buffered output a second time.
        _exit(127);
    }
    // Whatever the test finds, the game it started ends with it.
    struct Reaper {
        explicit Reaper(pid_t p) : pid(p) {}
        // A copy would signal the same pid again after it was waited for, when the system may have
        // given it to another process.
        Reaper(const Reaper&) = delete;
        Reaper& operator=(const Reaper&) = delete;
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            int status = 0;
            // Returns once the game is really gone, so whatever lock it held has ended before the
            // next command starts. It also collects the process, which would stay a zombie
            // otherwise.
            waitpid(pid, &status, 0);
        }
    };
    // Optional, so that the game can be ended in the middle of the test with reset(), while a
    // failed assertion still ends it through the destructor.
    std::optional<Reaper> reaper;
    reaper.emplace(game);
    // The game holds the store once it has written its first-run seeding... or failed to start.
    bool running = false;
    // Waits up to 200 times 50 ms, 10 seconds, for the -wal file beside the store. This relies on
    // the `prefs set` above leaving no such file behind, or the wait would end before the game is
    // up.
    for (int i = 0; i < 200 && !running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        running = fs::exists(store + "-wal");
    }
    ASSERT_TRUE(running);
    const struct {
        const char* args;
        int code;
        const char* says;
    } cases[] = {
        {"prefs set Coin 5", 2, "in use by another running quorvel"},
        {"prefs reset", 2, "in use by another running quorvel"},
        {"race --quick 0 0 --frames 5 --headless", 2, "in use by another running quorvel"},
        {"career --levels 0-0 --frames 5 --headless", 2, "in use by another running quorvel"},
        // The game's first-run seeding replaced the 1234: a reader sees what the game has saved.
        {"prefs get Coin", 0, "2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun run = Quorvel(std::string(c.args) + " --prefs " + store);
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
    // Kills the game and waits for it, with no chance to tidy up, so the next command shows that a
    // dead game does not block the store.
    reaper.reset();
    const ProgramRun after = Quorvel("prefs set Coin 5 --prefs " + store);
    EXPECT_EQ(after.code, 0) << "the lock ends with the game: " << after.out;
}

} // namespace
