/*
 * Runs prefs command lines inside the test process against a store file in a temporary directory,
 * and checks the exit code, the printed text and what reached the disk. Run parses an argument
 * list and hands the command to RunPrefsCommand together with the fixture's store. That store
 * stays open for the whole test, so a later run sees what earlier ones wrote, while OnDisk reads
 * the same file through a second store. One test walks through set, get, list and reset; the other
 * feeds in lines that must be refused and checks that the values stay put.
 */
#include "game/cli/PrefsCommand.h"

#include "engine/prefs/PrefStore.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace qv::game {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = 0;
    std::string out, err;
};

// Parses and runs as the quorvel program does: a command line the parser refuses is exit code 2.
class PrefsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place with a unique ending, so the pattern must be a
        // writable string, and the directory's real name is known only after the call.
        std::string pattern = (fs::temp_directory_path() / "qv-prefs-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "prefs.db").string();
        ASSERT_TRUE(store.Open(path));
    }
    void TearDown() override {
        // The store is closed before its directory goes. The error_code form of remove_all reports
        // failure without throwing out of TearDown.
        store.Close();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    Outcome Run(std::vector<std::string> args) {
        // The program name goes in before any pointer is taken, because an insert may move the
        // strings. argv points into args, which therefore stays unchanged until parsing is over.
        args.insert(args.begin(), "quorvel");
        std::vector<char*> argv;
        argv.reserve(args.size());
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        // A new parser and a new command for each run keep an option such as --type from carrying
        // over into the next one.
        CLI::App app{"test"};
        PrefsCommand cmd;
        AddPrefsCommand(app, cmd);
        std::ostringstream out, err;
        Outcome outcome;
        try {
            app.parse(static_cast<int>(argv.size()), argv.data());
            // A parse error throws before this call, so a line the parser refuses never reaches
            // the store. Refusals by the command itself come back as its return value.
            outcome.code = RunPrefsCommand(cmd, store, out, err);
        } catch (const CLI::ParseError& e) {
            // CLI11 also reports a help request as a ParseError, with code 0. That stays 0, and
            // its other codes are folded into 2.
            app.exit(e, out, err);
            outcome.code = e.get_exit_code() == 0 ? 0 : 2;
        }
        outcome.out = out.str();
        outcome.err = err.str();
        return outcome;
    }

    // What another run of the program would find in the file.
    std::vector<std::pair<std::string, std::string>> OnDisk() {
        // The fixture's store is still open here, so this one finds a value only if the command
        // has already written it to the file.
        PrefStore other;
        EXPECT_TRUE(other.Open(path));
        std::vector<std::pair<std::string, std::string>> lines;
        for (const PrefEntry& e : other.ListAll()) {
            lines.emplace_back(e.key, std::string(PrefTypeName(e.type)) + " " + e.value);
        }
        return lines;
    }

    fs::path dir;
    std::string path;
    PrefStore store;
};

TEST_F(PrefsCommandTest, SetGetListResetRoundTrip) {
    // Keys the game knows bring their own kind; Skin2 and Tuning name theirs with --type. "-7" and
    // "-1" must be taken as values rather than options, and the empty text for RateGame is a value
    // too.
    const std::vector<std::vector<std::string>> sets = {
        {"prefs", "set", "Coin", "2500"},
        {"prefs", "set", "Elo", "-7"},
        {"prefs", "set", "TimeIDTry3", "-1"},
        {"prefs", "set", "ResultTime", "0.1"},
        {"prefs", "set", "NamePlayer", "Pilot One"},
        {"prefs", "set", "RateGame", ""},
        {"prefs", "set", "Skin2", "OK", "--type", "string"},
        {"prefs", "set", "Tuning", "1.5", "--type", "float"},
    };
    for (const auto& args : sets) {
        const Outcome o = Run(args);
        EXPECT_EQ(o.code, 0) << args[2] << ": " << o.err;
    }
    EXPECT_EQ(store.GetFloat("ResultTime"), 0.1f);

    const std::pair<std::string, std::string> gets[] = {
        {"Coin", "2500\n"},
        {"Elo", "-7\n"},
        {"TimeIDTry3", "-1\n"},
        {"ResultTime", "0.1\n"},
        {"NamePlayer", "Pilot One\n"},
        {"RateGame", "\n"},
        {"Tuning", "1.5\n"},
        // Keys never written read as the game would see them.
        {"ResultExtraTime", "0\n"},
        {"StarOfLevel5", "0\n"},
        {"ModeGame", "\n"},
    };
    for (const auto& [key, printed] : gets) {
        const Outcome o = Run({"prefs", "get", key});
        EXPECT_EQ(o.code, 0) << key << ": " << o.err;
        EXPECT_EQ(o.out, printed) << key;
    }
    // Nothing is stored under Other and the game doesn't list it, so --type supplies the kind and
    // with it the default, 0 for int.
    EXPECT_EQ(Run({"prefs", "get", "Other", "--type", "int"}).out, "0\n");

    // The lines come in key order, not in the order of writing, and RateGame keeps the space
    // before its empty value. ResultExtraTime, StarOfLevel5 and ModeGame are absent, which shows
    // that reading a key doesn't create it.
    const std::string listing = "Coin int 2500\n"
                                "Elo int -7\n"
                                "NamePlayer string Pilot One\n"
                                "RateGame string \n"
                                "ResultTime float 0.1\n"
                                "Skin2 string OK\n"
                                "TimeIDTry3 int -1\n"
                                "Tuning float 1.5\n";
    EXPECT_EQ(Run({"prefs", "list"}).out, listing);
    EXPECT_EQ(OnDisk().size(), 8u);

    EXPECT_EQ(Run({"prefs", "reset"}).code, 0);
    EXPECT_EQ(Run({"prefs", "list"}).out, "");
    EXPECT_TRUE(OnDisk().empty());
}

TEST_F(PrefsCommandTest, RefusedInputExitsWithTwoAndChangesNothing) {
    ASSERT_EQ(Run({"prefs", "set", "Coin", "2000"}).code, 0);
    ASSERT_EQ(Run({"prefs", "set", "ResultTime", "12.5"}).code, 0);
    ASSERT_EQ(Run({"prefs", "set", "Custom", "x", "--type", "string"}).code, 0);
    // Taken from the file, so the comparison after the loop covers the disk, while the checks
    // inside the loop cover the open store.
    const auto before = OnDisk();

    const std::vector<std::vector<std::string>> refused = {
        {"prefs", "set", "Mystery", "5"},                     // unknown key, no --type
        {"prefs", "set", "Mystery", "5", "--type", "double"}, // no such type
        {"prefs", "set", "Coin", "5", "--type", "float"},     // contradicts the key's kind
        {"prefs", "set", "Skin0", "OK", "--type", "int"},     // contradicts a composite key's kind
        {"prefs", "set", "Coin", "2147483648"},               // outside 32 bits
        {"prefs", "set", "Coin", "-2147483649"},
        {"prefs", "set", "Coin", "99999999999999999999999"},
        {"prefs", "set", "Coin", "12abc"}, // trailing garbage
        {"prefs", "set", "Coin", " 12"},
        {"prefs", "set", "Coin", "1.5"},
        {"prefs", "set", "Coin", ""},
        {"prefs", "set", "ResultTime", "fast"},
        {"prefs", "set", "ResultTime", "1.5s"},
        {"prefs", "set", "ResultTime", ""},
        {"prefs", "set", "ResultTime", "nan"},
        {"prefs", "set", "ResultTime", "inf"},
        {"prefs", "set", "ResultTime", "1e39"},     // outside float range
        {"prefs", "set", "", "5", "--type", "int"}, // empty key
        {"prefs", "set", "Coin"},                   // missing value
        {"prefs", "set"},                           // missing key
        {"prefs", "get"},
        {"prefs", "get", "Mystery"}, // unknown, not stored, no --type
        {"prefs", "get", "Coin", "--type", "string"},
        {"prefs"}, // no action
        {"prefs", "frobnicate"},
        {"prefs", "list", "extra"},
    };
    for (const auto& args : refused) {
        std::string shown;
        for (const std::string& a : args) {
            // The brackets make blanks visible in a failure message: " 12" shows as [ 12] and an
            // empty argument as [].
            shown += "[" + a + "] ";
        }
        const Outcome o = Run(args);
        EXPECT_EQ(o.code, 2) << shown;
        EXPECT_FALSE(o.err.empty()) << shown;
        EXPECT_EQ(store.GetInt("Coin"), 2000) << shown;
        EXPECT_EQ(store.GetFloat("ResultTime"), 12.5f) << shown;
    }
    EXPECT_EQ(OnDisk(), before);
    // A key outside the game's list that is stored can be read back without naming its kind.
    EXPECT_EQ(Run({"prefs", "get", "Custom"}).out, "x\n");
}

} // namespace
} // namespace qv::game
