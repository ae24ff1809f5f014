#pragma once
// Saved progress cut short at every write. A wrapper round SQLite's default file layer counts the writes
// that reach a file (each one pwrite) and, at the chosen one, either ends the process before the write is
// made (as a kill between two writes would) or fails it as a full disk does. `KillAtEveryWrite` runs an
// operation in a child process once per write, killed at that write, and hands the store that is left to
// a check, as the next start of the game would find it.

#include "engine/prefs/PrefStore.h"

#include <climits>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

class FaultVfs {
public:
    enum class Fault { Exit, DiskFull };
    /// What a process ended by the fault exits with.
    static constexpr int kKilledExit = 77;

    /// Makes every file SQLite opens from now on count its writes; the `at`-th (1-based) gets `fault`.
    static void Install(int at, Fault fault) {
        State& s = state();
        s.at = at;
        s.fault = fault;
        s.writes = 0;
        if (s.real == nullptr) {
            s.real = sqlite3_vfs_find(nullptr);
            s.vfs = *s.real;
            s.vfs.zName = "qv-fault";
            s.vfs.szOsFile = static_cast<int>(sizeof(File)) + s.real->szOsFile;
            s.vfs.xOpen = &Open;
            sqlite3_vfs_register(&s.vfs, 1);
        }
    }
    /// Writes counted since `Install`.
    static int Writes() { return state().writes; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    struct State {
        sqlite3_vfs* real = nullptr;
        sqlite3_vfs vfs{};
        sqlite3_io_methods methods{};
        int at = INT_MAX;
        int writes = 0;
        Fault fault = Fault::Exit;
    };
    static State& state() {
        static State s;
        return s;
    }
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        State& s = state();
        File* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        const int rc = s.real->xOpen(s.real, name, file->real, flags, outFlags);
        if (rc != SQLITE_OK || file->real->pMethods == nullptr) {
            f->pMethods = nullptr;
            return rc;
        }
        s.methods = *file->real->pMethods;
        s.methods.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
        s.methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return Real(f)->pMethods->xRead(Real(f), b, n, o);
        };
        s.methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            State& s = state();
            if (++s.writes == s.at) {
                if (s.fault == Fault::Exit)
                    _exit(kKilledExit);
                return SQLITE_FULL;
            }
            return Real(f)->pMethods->xWrite(Real(f), b, n, o);
        };
        s.methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
            return Real(f)->pMethods->xTruncate(Real(f), n);
        };
        s.methods.xSync = [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); };
        s.methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
            return Real(f)->pMethods->xFileSize(Real(f), n);
        };
        s.methods.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
        s.methods.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
        s.methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
        };
        s.methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return Real(f)->pMethods->xFileControl(Real(f), op, arg);
        };
        s.methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
        s.methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
        };
        s.methods.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
        };
        s.methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
        };
        s.methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
        s.methods.xShmUnmap = [](sqlite3_file* f, int del) {
            return Real(f)->pMethods->xShmUnmap(Real(f), del);
        };
        s.methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
            return Real(f)->pMethods->xFetch(Real(f), o, n, out);
        };
        s.methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
            return Real(f)->pMethods->xUnfetch(Real(f), o, p);
        };
        f->pMethods = &s.methods;
        return SQLITE_OK;
    }
};

/// Runs `op` on the process-wide store opened at `path`, in a child process, once killed at each of its
/// writes in turn and once to the end. Before each run the store file is put back as `path` holds it now
/// (closed); after each, `check` gets the store as the game reopens it, and whether the run was cut short.
/// Returns the number of write points tried.
inline int KillAtEveryWrite(const std::string& path, const std::function<void()>& op,
                            const std::function<void(const PrefStore&, bool killed)>& check) {
    namespace fs = std::filesystem;
    const std::string pristine = path + ".pristine";
    fs::copy_file(path, pristine, fs::copy_options::overwrite_existing);
    constexpr int kMostWrites = 400;
    for (int at = 1; at <= kMostWrites; ++at) {
        SCOPED_TRACE("killed at write " + std::to_string(at));
        for (const char* side : {"-wal", "-shm", "-journal"})
            fs::remove(path + side);
        fs::copy_file(pristine, path, fs::copy_options::overwrite_existing);
        const pid_t child = fork();
        if (child == 0) {
            FaultVfs::Install(at, FaultVfs::Fault::Exit);
            PrefStore::OpenMain(path);
            op();
            PrefStore::CloseMain();
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code != 0 && code != FaultVfs::kKilledExit) {
            ADD_FAILURE() << "the run ended with status " << status;
            return at;
        }
        PrefStore reopened;
        EXPECT_TRUE(reopened.Open(path));
        EXPECT_EQ(reopened.Health(), PrefHealth::Saved) << "the store was damaged: " << reopened.Problem();
        check(reopened, code != 0);
        if (code == 0)
            return at;
        if (::testing::Test::HasFailure())
            return at;
    }
    ADD_FAILURE() << "the operation made more than " << kMostWrites << " writes";
    return kMostWrites;
}

} // namespace qv::test
