// The menu's notice about saved progress, as the player reads it: silent while progress is saved; "reset"
// for a while after a damaged store was set aside; "will not be saved" while no file takes the progress.

#include "MenuFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::game::test {
namespace {

namespace fs = std::filesystem;

class ProgressNoticeTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        std::string pattern = (fs::temp_directory_path() / "qv-notice-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        PrefStore::CloseMain();
        MenuFixture::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static std::string Notice() { return Find("ProgressNotice")->Get<Label>()->text; }
    fs::path dir;
};

TEST_F(ProgressNoticeTest, TellsThePlayerWhatBecameOfTheirProgress) {
    const std::string store = (dir / "prefs.db").string();
    // Saved: nothing to say.
    ASSERT_TRUE(PrefStore::OpenMain(store));
    OpenMenu();
    EXPECT_EQ(Notice(), "");
    PrefStore::CloseMain();

    // A folder where the file should be.
    EXPECT_FALSE(PrefStore::OpenMain(dir.string()));
    OpenMenu();
    EXPECT_EQ(Notice(), "Progress will not be saved: the save file cannot be written");
    PrefStore::CloseMain();

    // Another game holds the store.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        PrefStore mine;
        char c = 0;
        _exit(mine.Open(store) && write(ready[1], "r", 1) == 1 && read(done[0], &c, 1) == 1 ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_FALSE(PrefStore::OpenMain(store));
    OpenMenu();
    EXPECT_EQ(Notice(), "Progress will not be saved: another Quorvel Racer is using the save file");
    PrefStore::CloseMain();
    ASSERT_EQ(write(done[1], "d", 1), 1);
    int status = 0;
    waitpid(other, &status, 0);

    // A damaged store, set aside: said for a while, then the notice goes.
    std::ofstream(store, std::ios::trunc) << "not a store";
    ASSERT_TRUE(PrefStore::OpenMain(store));
    ASSERT_EQ(PrefStore::Main().Health(), PrefHealth::Reset);
    OpenMenu();
    EXPECT_EQ(Notice(), "Saved progress could not be read: it was set aside and progress starts afresh");
    Frames(60 * 16);
    EXPECT_EQ(Notice(), "");
}

} // namespace
} // namespace qv::game::test
