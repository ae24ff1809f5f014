// What the store asks of the disk, seen through the tests' faulty disk: every commit of a set is synced
// (full synchronous mode: a set that returned survives a power cut), and a write the disk refuses leaves
// the store saying it is no longer durable.

#include "engine/prefs/FaultyDisk.h"
#include "engine/prefs/PrefStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;

class PrefStoreDisk : public ::testing::Test {
protected:
    void SetUp() override {
        FaultyDisk::RefuseWrites(false);
        std::string pattern = (fs::temp_directory_path() / "qv-prefs-disk-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "prefs.db").string();
    }
    void TearDown() override {
        FaultyDisk::RefuseWrites(false);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::string path;
};

TEST_F(PrefStoreDisk, EverySetIsSyncedToTheDiskBeforeItReturns) {
    PrefStore store;
    ASSERT_TRUE(store.Open(path));
    ASSERT_TRUE(store.IsDurable());
    for (int i = 1; i <= 5; ++i) {
        const int before = FaultyDisk::Syncs();
        store.SetInt("Coin", i * 10);
        // In the log's normal mode a commit waits for the next checkpoint to reach the disk: nothing
        // would be synced here.
        EXPECT_GE(FaultyDisk::Syncs(), before + 1) << "set " << i << " returned before its commit was synced";
    }
}

TEST_F(PrefStoreDisk, AWriteTheDiskRefusesLeavesTheStoreNotDurableUntilOneLands) {
    PrefStore store;
    ASSERT_TRUE(store.Open(path));
    store.SetInt("Coin", 10);
    ASSERT_TRUE(store.IsDurable());

    FaultyDisk::RefuseWrites(true);
    store.SetInt("Coin", 20);
    EXPECT_FALSE(store.IsDurable()) << "a set that never reached the file";
    EXPECT_EQ(store.GetInt("Coin"), 20) << "the game goes on with the value in memory";

    FaultyDisk::RefuseWrites(false);
    store.SetInt("Coin", 30);
    EXPECT_TRUE(store.IsDurable());
    store.Close();
    PrefStore again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.GetInt("Coin"), 30);
}

} // namespace
} // namespace qv
