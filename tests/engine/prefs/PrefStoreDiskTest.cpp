// What the store asks of the disk, seen through a SQLite file layer of the test's own that sits over
// the system's: every commit of a set is synced (full synchronous mode: a set that returned survives a
// power cut), and a write the disk refuses leaves the store saying it is no longer durable.

#include "engine/prefs/PrefStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;

// A file layer that forwards to the default one, counts syncs and can refuse writes.
struct Disk {
    static inline sqlite3_vfs* base = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_io_methods methods{};
    static inline int syncs = 0;
    static inline bool refuseWrites = false;

    struct File {
        sqlite3_file header; // first: SQLite sees a File as a sqlite3_file
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        file->real = static_cast<sqlite3_file*>(std::calloc(1, static_cast<size_t>(base->szOsFile)));
        file->header.pMethods = nullptr;
        const int rc = base->xOpen(base, name, file->real, flags, outFlags);
        if (rc != SQLITE_OK || !file->real->pMethods) {
            std::free(file->real);
            return rc;
        }
        if (methods.iVersion == 0) {
            methods = *file->real->pMethods; // the real layer's operations, some of them wrapped below
            methods.xClose = [](sqlite3_file* f) {
                sqlite3_file* real = Real(f);
                const int rc = real->pMethods->xClose(real);
                std::free(real);
                return rc;
            };
            methods.xRead = [](sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
                return Real(f)->pMethods->xRead(Real(f), buf, n, at);
            };
            methods.xWrite = [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
                if (refuseWrites)
                    return SQLITE_IOERR_WRITE;
                return Real(f)->pMethods->xWrite(Real(f), buf, n, at);
            };
            methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                return Real(f)->pMethods->xTruncate(Real(f), size);
            };
            methods.xSync = [](sqlite3_file* f, int flags) {
                ++syncs;
                return Real(f)->pMethods->xSync(Real(f), flags);
            };
            methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                return Real(f)->pMethods->xFileSize(Real(f), size);
            };
            methods.xLock = [](sqlite3_file* f, int level) {
                return Real(f)->pMethods->xLock(Real(f), level);
            };
            methods.xUnlock = [](sqlite3_file* f, int level) {
                return Real(f)->pMethods->xUnlock(Real(f), level);
            };
            methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
            };
            methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return Real(f)->pMethods->xFileControl(Real(f), op, arg);
            };
            methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
            methods.xDeviceCharacteristics = [](sqlite3_file* f) {
                return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
            };
            // The log's shared index and memory mapping, as the real layer keeps them.
            methods.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
            };
            methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
            };
            methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
            methods.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
                return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
            };
            methods.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
                return Real(f)->pMethods->xFetch(Real(f), at, n, out);
            };
            methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
                return Real(f)->pMethods->xUnfetch(Real(f), at, p);
            };
        }
        file->header.pMethods = &methods;
        return SQLITE_OK;
    }

    // Made the default layer, so the store's own opening goes through it.
    static void Install() {
        if (base)
            return;
        base = sqlite3_vfs_find(nullptr);
        vfs = *base;
        vfs.iVersion = 1;
        vfs.zName = "qv-test-disk";
        vfs.szOsFile = static_cast<int>(sizeof(File));
        vfs.xOpen = Open;
        vfs.pAppData = nullptr;
        ASSERT_EQ(sqlite3_vfs_register(&vfs, 1), SQLITE_OK);
    }
};

class PrefStoreDisk : public ::testing::Test {
protected:
    void SetUp() override {
        Disk::Install();
        Disk::syncs = 0;
        Disk::refuseWrites = false;
        std::string pattern = (fs::temp_directory_path() / "qv-prefs-disk-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "prefs.db").string();
    }
    void TearDown() override {
        Disk::refuseWrites = false;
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
        const int before = Disk::syncs;
        store.SetInt("Coin", i * 10);
        // In the log's normal mode a commit waits for the next checkpoint to reach the disk: nothing
        // would be synced here.
        EXPECT_GE(Disk::syncs, before + 1) << "set " << i << " returned before its commit was synced";
    }
}

TEST_F(PrefStoreDisk, AWriteTheDiskRefusesLeavesTheStoreNotDurableUntilOneLands) {
    PrefStore store;
    ASSERT_TRUE(store.Open(path));
    store.SetInt("Coin", 10);
    ASSERT_TRUE(store.IsDurable());

    Disk::refuseWrites = true;
    store.SetInt("Coin", 20);
    EXPECT_FALSE(store.IsDurable()) << "a set that never reached the file";
    EXPECT_EQ(store.GetInt("Coin"), 20) << "the game goes on with the value in memory";

    Disk::refuseWrites = false;
    store.SetInt("Coin", 30);
    EXPECT_TRUE(store.IsDurable());
    store.Close();
    PrefStore again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.GetInt("Coin"), 30);
}

} // namespace
} // namespace qv
