/*
 * Puts a layer between SQLite and its default file system that passes file operations on but can
 * spoil writes. Install registers it as the default, so a database opened afterwards reaches Open,
 * which gives the file a table of forwarding functions. Those functions and the public calls share
 * one process-wide State, so a fault set later also affects files already open through the layer.
 */
#include "engine/prefs/FaultyDisk.h"

#include <sqlite3.h>

#include <unistd.h>

namespace qv {
namespace {

struct File {
    sqlite3_file base; // first: SQLite sees a File as a sqlite3_file
    sqlite3_file* real;
};
struct State {
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
    int at = INT_MAX;
    int writes = 0;
    int syncs = 0;
    bool refuse = false;
    FaultyDisk::Fault fault = FaultyDisk::Fault::Exit;
};
State& state() {
    static State s;
    return s;
}
sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    State& s = state();
    File* file = reinterpret_cast<File*>(f);
    // SQLite allocates szOsFile bytes per file, and Install enlarges that size to cover both
    // parts.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1); // the real layer's file lives just after
    const int rc = s.real->xOpen(s.real, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK || file->real->pMethods == nullptr) {
        // Null methods tell SQLite that there is nothing to close.
        f->pMethods = nullptr;
        return rc;
    }
    // The copy also carries iVersion, by which SQLite knows whether the shared-memory and mapping
    // entries may be called.
    s.methods = *file->real->pMethods; // the real layer's operations, each forwarded below
    s.methods.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
    s.methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
        return Real(f)->pMethods->xRead(Real(f), b, n, o);
    };
    s.methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
        State& s = state();
        // Tested before the count, so a refused write does not use up a place before the chosen
        // one.
        if (s.refuse)
            return SQLITE_IOERR_WRITE;
        // With `at` = 3, two writes are forwarded and the third stops here, before touching the
        // file. After DiskFull the count has passed `at`, so a fourth write goes through again.
        if (++s.writes == s.at) {
            // _exit runs no destructors or exit handlers, so nothing gets to commit or close the
            // database on the way out.
            if (s.fault == FaultyDisk::Fault::Exit)
                _exit(FaultyDisk::kKilledExit);
            return SQLITE_FULL;
        }
        return Real(f)->pMethods->xWrite(Real(f), b, n, o);
    };
    s.methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
        return Real(f)->pMethods->xTruncate(Real(f), n);
    };
    s.methods.xSync = [](sqlite3_file* f, int flags) {
        ++state().syncs;
        return Real(f)->pMethods->xSync(Real(f), flags);
    };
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
    // The log's shared index and memory mapping, as the real layer keeps them.
    s.methods.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
    };
    s.methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
        return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    };
    s.methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
    s.methods.xShmUnmap = [](sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); };
    s.methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
        return Real(f)->pMethods->xFetch(Real(f), o, n, out);
    };
    s.methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
        return Real(f)->pMethods->xUnfetch(Real(f), o, p);
    };
    f->pMethods = &s.methods;
    return SQLITE_OK;
}

} // namespace

void FaultyDisk::Install() {
    State& s = state();
    // Once registered, this layer is what sqlite3_vfs_find(nullptr) returns; a second pass would
    // make it its own real layer, and Open would call itself without end.
    if (s.real != nullptr)
        return;
    s.real = sqlite3_vfs_find(nullptr);
    s.vfs = *s.real;
    s.vfs.zName = "qv-faulty-disk";
    s.vfs.szOsFile = static_cast<int>(sizeof(File)) + s.real->szOsFile;
    s.vfs.xOpen = &Open;
    sqlite3_vfs_register(&s.vfs, 1);
}

void FaultyDisk::FaultAt(int at, Fault fault) {
    Install();
    State& s = state();
    s.at = at;
    s.fault = fault;
    // Starting from zero makes `at` = 1 hit the very next write.
    s.writes = 0;
}

void FaultyDisk::RefuseWrites(bool on) {
    Install();
    state().refuse = on;
}

int FaultyDisk::Writes() {
    // Includes a write failed as DiskFull: with `at` = 3 this gives 3 after the fault, though two
    // reached the file.
    return state().writes;
}

int FaultyDisk::Syncs() {
    return state().syncs;
}

} // namespace qv
