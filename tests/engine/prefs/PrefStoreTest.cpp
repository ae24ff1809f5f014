/*
 * Runs the preference store against real files in a temporary folder: one store object writes, and
 * a second one opened on the same path reads back, so the values compared have been through the
 * file. Other cases kill a writing process, damage the file, refuse single writes, or let two
 * processes compete for one path. Forked children report through pipes and exit codes, since a
 * gtest failure recorded in a child would not reach the parent. Stores are closed, or their
 * process is gone, before the same path is opened again for writing, because a path accepts one
 * writer at a time.
 */
#include "engine/prefs/PrefStore.h"

#include "support/KillAtEveryWrite.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <climits>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

// A folder per test lets the cases count everything the store leaves beside its file, such as
// copies set aside, and remove it all in one go.
class PrefStoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so it needs a writable string; afterwards pattern
        // holds the name of the created folder.
        std::string pattern = (fs::temp_directory_path() / "qv-prefs-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "prefs.db").string();
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Matches by prefix only, because the rest of the name is chosen by the store. The order is
    // that of the directory, so check the count before indexing.
    std::vector<fs::path> CorruptCopies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().starts_with("prefs.db.corrupt-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    fs::path dir;
    std::string path;
};

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One key with the value expected for it. Only the field that matches type counts; ExpectReads
// ignores the other two.
struct Stored {
    std::string key;
    PrefType type;
    int i = 0;
    float f = 0.0f;
    std::string s;
};

// Reads the key with all three getters: the stored kind gives the value, the others their absent value.
void ExpectReads(const PrefStore& store, const Stored& c) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(store.GetInt(c.key), c.type == PrefType::Int ? c.i : 0);
    EXPECT_EQ(store.GetFloat(c.key), c.type == PrefType::Float ? c.f : 0.0f);
    EXPECT_EQ(store.GetString(c.key), c.type == PrefType::String ? c.s : "");
}

TEST_F(PrefStoreFile, ValuesKeepTheirKindAcrossReopen) {
    const std::vector<Stored> cases = {
        {"IntMin", PrefType::Int, INT_MIN, 0, ""},
        {"IntMax", PrefType::Int, INT_MAX, 0, ""},
        {"MinusOne", PrefType::Int, -1, 0, ""},
        {"Tenth", PrefType::Float, 0, 0.1f, ""},
        {"Smallest", PrefType::Float, 0, FLT_TRUE_MIN, ""},
        {"Largest", PrefType::Float, 0, -FLT_MAX, ""},
        {"Title", PrefType::String, 0, 0, "WIN!"},
        {"Cleared", PrefType::String, 0, 0, ""},
        {"Unicode", PrefType::String, 0, 0, "Pilote \xc3\xbc \xf0\x9f\x9a\x97"},
        {"WithNul", PrefType::String, 0, 0, std::string("a\0b", 3)},
        // Overwritten with another kind: only the last kind reads back.
        {"Changed", PrefType::String, 0, 0, "now text"},
    };
    // Kind Int with value 0 makes ExpectReads demand the absent value from all three getters,
    // which is what an unwritten key must give.
    const Stored never{"NeverWritten", PrefType::Int, 0, 0, ""};
    {
        // This block ends the first store's life before the second one opens the same path.
        PrefStore store;
        ASSERT_TRUE(store.Open(path));
        // Written as an integer first, so the SetString in the loop has to replace both the value
        // and the kind.
        store.SetInt("Changed", 42);
        for (const Stored& c : cases) {
            switch (c.type) {
                case PrefType::Int:
                    store.SetInt(c.key, c.i);
                    break;
                case PrefType::Float:
                    store.SetFloat(c.key, c.f);
                    break;
                case PrefType::String:
                    store.SetString(c.key, c.s);
                    break;
            }
        }
        EXPECT_TRUE(store.IsDurable());
        // Checked before closing too, so that a failure here points at the live store and one
        // further down points at the file.
        for (const Stored& c : cases) {
            ExpectReads(store, c);
        }
        ExpectReads(store, never);
    }
    PrefStore reopened;
    ASSERT_TRUE(reopened.Open(path));
    for (const Stored& c : cases) {
        ExpectReads(reopened, c);
    }
    ExpectReads(reopened, never);

    const std::vector<PrefEntry> all = reopened.ListAll();
    // Equal counts show two things: "Changed" has one entry although it was set twice, and asking
    // for "NeverWritten" did not create an entry.
    ASSERT_EQ(all.size(), cases.size());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.key < b.key; }));
    auto entry = [&](std::string_view key) {
        // The result of the search is dereferenced directly, so ask only for keys that are in the
        // list.
        return *std::find_if(all.begin(), all.end(), [&](auto& e) { return e.key == key; });
    };
    // The float nearest to 0.1 is listed in its short form, not as 0.100000001.
    EXPECT_EQ(entry("Tenth").value, "0.1");
    EXPECT_EQ(entry("Tenth").type, PrefType::Float);
    EXPECT_EQ(entry("IntMin").value, "-2147483648");
    EXPECT_EQ(entry("Changed").type, PrefType::String);
}

// Each text serves as a key and as the start of its own value, so both go through the store's
// statements. A quote or wildcard that was interpreted would change a value, merge two keys or
// lose the table.
TEST_F(PrefStoreFile, KeysAndValuesThatLookLikeSqlAreStoredVerbatim) {
    const std::vector<std::string> texts = {
        "Robert'); DROP TABLE prefs;--",
        "it's",
        "\"quoted\"",
        "a%b_c*",
        "?1 :key @v $x",
        "key with spaces",
        "",
    };
    {
        PrefStore store;
        ASSERT_TRUE(store.Open(path));
        for (const std::string& text : texts) {
            store.SetString(text, text + "|value");
        }
    }
    PrefStore reopened;
    ASSERT_TRUE(reopened.Open(path));
    for (const std::string& text : texts) {
        EXPECT_EQ(reopened.GetString(text), text + "|value") << text;
    }
    // One entry per text: no key was taken for another, and reading by key added nothing.
    EXPECT_EQ(reopened.ListAll().size(), texts.size());
}

// The child acknowledges each set through a pipe only after the set returned; whatever it acknowledged before
// the SIGKILL must be in the file, and the file must open cleanly.
TEST_F(PrefStoreFile, EveryAcknowledgedSetSurvivesSigkill) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit or the signal, which keeps it from running the parent's
    // test code and exit handlers. Codes 3, 4 and 5 tell a failed open, a store that is not
    // durable and a failed pipe write apart; the WIFSIGNALED check prints them.
    if (child == 0) {
        close(fds[0]);
        PrefStore store;
        if (!store.Open(path)) {
            _exit(3);
        }
        for (int i = 0;; ++i) {
            store.SetInt(fmt::format("Key{}", i), i);
            // Set after Key{i} and before the acknowledgement, so an acknowledged i vouches for
            // both keys.
            store.SetInt("Last", i);
            if (!store.IsDurable()) {
                _exit(4);
            }
            if (write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) {
                _exit(5);
            }
        }
    }
    // The parent must give up its copy of the write end. While it held one, the reads below would
    // never see end of file after the child's death and would block.
    close(fds[1]);
    constexpr int kAcksBeforeKill = 120;
    int acked = -1;
    int value = 0;
    // Stops once 120 has been read, which is the 121st acknowledgement as the child counts from 0,
    // or earlier if the child ends and the pipe runs dry.
    while (acked < kAcksBeforeKill &&
           read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
        acked = value;
    }
    kill(child, SIGKILL);
    // The child kept going until the signal took effect, so more acknowledgements may wait in the
    // pipe. They are promises too: if 123 is the last one read, Key0 to Key123 must all be in the
    // file.
    while (read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
        acked = value;
    }
    close(fds[0]);
    int status = 0;
    // Waiting here makes sure the writer is gone before this process opens the same file.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer exited early with code " << WEXITSTATUS(status);
    ASSERT_GE(acked, kAcksBeforeKill);

    // Starts just before the open, so the error count covers the recovery of the file and nothing
    // earlier.
    LogCapture capture;
    PrefStore store;
    ASSERT_TRUE(store.Open(path));
    EXPECT_EQ(capture.Count(LogLevel::Error), 0);
    EXPECT_TRUE(CorruptCopies().empty());
    for (int i = 0; i <= acked; ++i) {
        ASSERT_EQ(store.GetInt(fmt::format("Key{}", i)), i) << "acknowledged set " << i << " was lost";
    }
    // The set after the last acknowledged one may or may not have landed.
    EXPECT_GE(store.GetInt("Last"), acked);
}

TEST_F(PrefStoreFile, UnreadableFileIsMovedAsideAndAFreshStoreStarts) {
    struct Damage {
        // The lambdas below capture nothing, which lets them convert to this plain function
        // pointer.
        const char* name;
        void (*apply)(const std::string& path);
    };
    const Damage damages[] = {
        {"garbage text",
         [](const std::string& file) {
             std::ofstream(file, std::ios::binary) << std::string(10000, 'x') << " not a database";
         }},
        {"damaged pages",
         [](const std::string& file) {
             {
                 // 300 values of 100 bytes make 30,000 bytes of data, enough to need many pages of
                 // 4096 bytes. The block closes the store before its file is overwritten.
                 PrefStore store;
                 ASSERT_TRUE(store.Open(file));
                 for (int i = 0; i < 300; ++i) {
                     store.SetString(fmt::format("Key{}", i), std::string(100, 'v'));
                 }
             }
             // The header page stays: the file still claims to be a database, but the next page of its
             // tree is overwritten whole.
             std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
             // Bytes 4096 to 8191 are replaced. The stream was opened for both reading and writing
             // because opening for writing alone would empty the file first.
             f.seekp(4096);
             f << std::string(4096, '\xAB');
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        damage.apply(path);
        // Taken after the damage and before the open, since opening moves the file away and puts a
        // new one in its place.
        const std::string original = ReadFile(path);

        LogCapture capture;
        PrefStore store;
        ASSERT_TRUE(store.Open(path));
        EXPECT_TRUE(capture.Contains("could not be read", LogLevel::Error));
        const std::vector<fs::path> copies = CorruptCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(ReadFile(copies[0]), original) << "the damaged file must be kept as it was";
        EXPECT_TRUE(store.ListAll().empty());

        store.SetInt("Coin", 2000);
        // Closing and opening again shows that the replacement is a sound file: no error is logged
        // this time and the new value is there.
        store.Close();
        LogCapture second;
        ASSERT_TRUE(store.Open(path));
        EXPECT_EQ(second.Count(LogLevel::Error), 0);
        EXPECT_EQ(store.GetInt("Coin"), 2000);
        store.Close();
        // The next kind of damage needs an empty folder, or the copy set aside in this pass would
        // make its count two.
        for (const auto& entry : fs::directory_iterator(dir)) {
            fs::remove_all(entry.path());
        }
    }
}

TEST_F(PrefStoreFile, WithoutAWritableFileTheStoreKeepsWorkingInMemory) {
    // A regular file stands where the path needs a folder, so the open fails whatever rights the
    // user running the tests has.
    const fs::path blocker = dir / "not-a-folder";
    std::ofstream(blocker) << "file";
    LogCapture capture;
    PrefStore store;
    EXPECT_FALSE(store.Open((blocker / "prefs.db").string()));
    EXPECT_TRUE(capture.Contains("will not be saved", LogLevel::Error));
    EXPECT_FALSE(store.IsDurable());
    store.SetFloat("ResultTime", 61.5f);
    EXPECT_EQ(store.GetFloat("ResultTime"), 61.5f);
    EXPECT_EQ(ReadFile(blocker), "file");
}

TEST_F(PrefStoreFile, MainStoreIsInMemoryUntilOpened) {
    // The main store is shared by the whole process. Closing it first drops whatever earlier code
    // may have left in it.
    PrefStore::CloseMain();
    PrefStore::Main().SetInt("Coin", 5);
    EXPECT_EQ(PrefStore::Main().GetInt("Coin"), 5);
    EXPECT_FALSE(PrefStore::Main().IsDurable());

    ASSERT_TRUE(PrefStore::OpenMain(path));
    EXPECT_EQ(PrefStore::Main().GetInt("Coin"), 0) << "opening replaces the in-memory values";
    PrefStore::Main().SetInt("Coin", 7);
    EXPECT_TRUE(PrefStore::Main().IsDurable());
    PrefStore::CloseMain();
    // After closing, Main() is an empty in-memory store again. The 7 is not lost: it is read from
    // the file below.
    EXPECT_EQ(PrefStore::Main().GetInt("Coin"), 0);
    EXPECT_TRUE(PrefStore::Main().Path().empty());

    PrefStore reopened;
    ASSERT_TRUE(reopened.Open(path));
    EXPECT_EQ(reopened.GetInt("Coin"), 7);
}

// Sets or unsets an environment variable and puts the earlier state back on destruction. An empty
// optional means unset, which differs from being set to an empty text.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : _name(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string because the pointer from getenv may stop being valid once
            // setenv or unsetenv changes the variable.
            _old = old;
        }
        Apply(value);
    }
    ~ScopedEnv() { Apply(_old); }

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(_name, value->c_str(), 1);
        } else {
            unsetenv(_name);
        }
    }
    // Only the pointer is kept, so the name must outlive this object; the callers pass literals.
    const char* _name;
    std::optional<std::string> _old;
};

TEST_F(PrefStoreFile, DefaultPathFollowsTheEnvironment) {
    const std::string home = (dir / "home").string();
    const std::string data = (dir / "data").string();
    const std::string forced = (dir / "forced" / "mine.db").string();
    struct Case {
        std::optional<std::string> prefs, xdg;
        std::string expected;
    };
    // The rows show the precedence: QUORVEL_PREFS is the whole file path, then an absolute
    // XDG_DATA_HOME is used as the base folder, then HOME. A relative XDG_DATA_HOME is passed
    // over, as the last row shows.
    const Case cases[] = {
        {forced, data, forced},
        {std::nullopt, data, data + "/quorvel/prefs.db"},
        {"", data, data + "/quorvel/prefs.db"},
        {std::nullopt, std::nullopt, home + "/.local/share/quorvel/prefs.db"},
        {std::nullopt, "relative/dir", home + "/.local/share/quorvel/prefs.db"},
    };
    ScopedEnv homeEnv("HOME", home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Built anew in each pass and undone at its end, so no row sees the variables of the row
        // before.
        ScopedEnv prefsEnv("QUORVEL_PREFS", c.prefs);
        ScopedEnv xdgEnv("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(PrefStore::DefaultPath(), c.expected);
        EXPECT_FALSE(fs::exists(fs::path(c.expected).parent_path())) << "finding the path creates nothing";
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Two keys set in one group, with the disk refusing each write of the commit in turn: the file holds both
// or neither, and the store says progress is not being saved.
TEST_F(PrefStoreFile, AGroupOfSetsLandsWholeOrNotAtAll) {
    // Files opened from now on count their writes (nothing is refused until a run says so).
    FaultyDisk::FaultAt(INT_MAX, FaultyDisk::Fault::DiskFull);
    // Counts the passes in which the refusal hit the commit. It must be above zero at the end, or
    // the test would have passed without a single fault.
    int failedRuns = 0;
    // The write to refuse moves on by one each pass, until the commit finishes before reaching it.
    // If a commit took 3 writes, passes 1 to 3 would fail and pass 4 would succeed and leave the
    // loop.
    for (int at = 1; at < 100; ++at) {
        SCOPED_TRACE("write " + std::to_string(at) + " refused");
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            PrefStore store;
            ASSERT_TRUE(store.Open(path));
            store.SetInt("Coin", 2000);
            // Armed only after the 2000 is stored, so the fault can hit the group but not the
            // state it must fall back to.
            FaultyDisk::FaultAt(at, FaultyDisk::Fault::DiskFull);
            {
                // The group ends with this block, so the checks after it see the outcome of the
                // commit.
                PrefStore::Transaction purchase(store);
                store.SetInt("Coin", 1500);
                store.SetString("Skin1", "OK");
            }
            EXPECT_EQ(store.GetInt("Coin"), 1500) << "the game goes on with what it set";
            // Read before the fault is lifted. Lifting it at once also keeps the refusal away from
            // the writes made when the store closes.
            const bool refused = FaultyDisk::Writes() >= at;
            FaultyDisk::FaultAt(INT_MAX, FaultyDisk::Fault::DiskFull);
            if (!refused) {
                EXPECT_EQ(store.Health(), PrefHealth::Saved);
                ASSERT_GT(failedRuns, 0);
                break;
            }
            ++failedRuns;
            EXPECT_EQ(store.Health(), PrefHealth::NotSaved);
            EXPECT_FALSE(store.IsDurable());
        }
        PrefStore reopened;
        ASSERT_TRUE(reopened.Open(path));
        // The skin tells which state the file is in: with it the coins must be 1500, without it
        // 2000. A skin with 2000 coins, or 1500 coins without the skin, is half a purchase and
        // fails.
        const bool owned = reopened.GetString("Skin1") == "OK";
        EXPECT_EQ(reopened.GetInt("Coin"), owned ? 1500 : 2000);
    }
}

// One process writes a store at a time; other processes may read what it has committed.
TEST_F(PrefStoreFile, ASecondWriterIsRefusedAndReadersSeeTheWritersCommits) {
    // Two pipes keep the processes in step: the child sends a byte after each set and then waits
    // for one. Its store therefore stays open, with a known value, while the parent looks at the
    // file.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PrefStore store;
        if (!store.Open(path)) {
            _exit(3);
        }
        char c = 0;
        for (int coins : {10, 20}) {
            store.SetInt("Coin", coins);
            if (write(toParent[1], "k", 1) != 1 || read(toChild[0], &c, 1) != 1) {
                _exit(4);
            }
        }
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    {
        PrefStore second;
        EXPECT_FALSE(second.Open(path));
        EXPECT_EQ(second.Health(), PrefHealth::InUse);
        EXPECT_NE(second.Problem().find("in use by another running quorvel"), std::string::npos);
        EXPECT_EQ(second.GetInt("Coin"), 10) << "the game still shows the progress saved so far";
        // This value stays in the refused store's memory: the reader opened below still gets 10
        // from the file.
        second.SetInt("Coin", 99);
        EXPECT_FALSE(second.IsDurable());
        PrefStore tool;
        EXPECT_FALSE(tool.Open(path, PrefAccess::Edit));
        EXPECT_EQ(tool.Health(), PrefHealth::InUse);
        PrefStore reader;
        ASSERT_TRUE(reader.Open(path, PrefAccess::Read));
        EXPECT_EQ(reader.GetInt("Coin"), 10);
    }
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    // This byte comes only after the child has set 20, so the next reader has a definite value to
    // expect.
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    {
        PrefStore reader;
        ASSERT_TRUE(reader.Open(path, PrefAccess::Read));
        EXPECT_EQ(reader.GetInt("Coin"), 20) << "a reader sees the writer's latest commit";
    }
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    int status = 0;
    // The child ends by _exit, which skips the destructor of its store. Opening for writing after
    // this wait thus depends on the end of the process alone, not on an orderly close.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    PrefStore after;
    ASSERT_TRUE(after.Open(path)) << "the writer's lock ends with it";
    EXPECT_EQ(after.GetInt("Coin"), 20);
    EXPECT_EQ(after.Health(), PrefHealth::Saved);
}

// Maps each path below the folder to its content. Comparing two listings reveals files that were
// created, removed, renamed or rewritten, but not changed timestamps.
std::map<std::string, std::string> Listing(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        files[entry.path().string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
    }
    return files;
}

// Reading tools create, move and change nothing, whatever the path holds; editing tools refuse a file that
// is not a store instead of moving it aside.
TEST_F(PrefStoreFile, ReadingAndEditingToolsLeaveFilesAsTheyAre) {
    {
        // Closed at the end of the block, so the listings compare a file that no writer has open.
        PrefStore game;
        ASSERT_TRUE(game.Open(path));
        game.SetInt("Coin", 1234);
    }
    const fs::path notes = dir / "notes.txt";
    std::ofstream(notes) << "my notes, not a store";
    fs::create_directories(dir / "folder");
    // Opening the stream is enough to create the file, which stays at zero bytes.
    std::ofstream(dir / "empty.db").flush();
    const struct {
        std::string file;
        bool readable;
        const char* problem;
    } cases[] = {
        {path, true, ""},
        {(dir / "empty.db").string(), true, ""},
        {notes.string(), false, "not a saved-progress file"},
        {(dir / "missing.db").string(), true, ""},
        {(dir / "folder").string(), false, "not a regular file"},
    };
    // A missing file opens for reading like a store without values, and the listing afterwards
    // proves that it was not created. Text files and folders are refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto before = Listing(dir);
        PrefStore reader;
        EXPECT_EQ(reader.Open(c.file, PrefAccess::Read), c.readable);
        EXPECT_NE(reader.Problem().find(c.problem), std::string::npos) << reader.Problem();
        if (c.file == path) {
            EXPECT_EQ(reader.GetInt("Coin"), 1234);
        }
        // Closed before the comparison, so that anything left behind by closing would show up as
        // well.
        reader.Close();
        EXPECT_EQ(Listing(dir), before);
    }
    const auto before = Listing(dir);
    PrefStore editor;
    EXPECT_FALSE(editor.Open(notes.string(), PrefAccess::Edit));
    EXPECT_EQ(Listing(dir), before) << "a file that is not a store is never moved by a tool";
}

TEST_F(PrefStoreFile, AStoreThatCannotBeWrittenSaysSo) {
    // The game's own way: a damaged file is set aside, and the store says progress was reset.
    std::ofstream(path) << "garbage";
    {
        PrefStore store;
        ASSERT_TRUE(store.Open(path));
        EXPECT_EQ(store.Health(), PrefHealth::Reset);
        EXPECT_NE(store.Problem().find("moved to"), std::string::npos) << store.Problem();
    }
    // A folder where the file should be.
    PrefStore store;
    // The path is the test folder itself. Unlike the garbage file above, it must not be moved
    // aside, so it has to be a folder still afterwards.
    EXPECT_FALSE(store.Open(dir.string()));
    EXPECT_EQ(store.Health(), PrefHealth::NotSaved);
    EXPECT_TRUE(fs::is_directory(dir));
    // A store on which Open was never called reports InMemory, which keeps it distinct from one
    // whose open failed.
    PrefStore never;
    EXPECT_EQ(never.Health(), PrefHealth::InMemory);
}

} // namespace
} // namespace qv
