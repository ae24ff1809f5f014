#include "engine/prefs/PrefStore.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <variant>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

// On a disk, WAL with full syncs makes every returned set survive a power cut. In the browser the file
// lives in memory, where a commit cannot be cut short, and reaches IndexedDB as a whole copy of the
// folder after each commit: there the journal stays in memory too, so the folder holds the one file,
// complete after every commit, and no side file comes and goes while a copy is under way.
#ifdef __EMSCRIPTEN__
#define QV_PREFS_JOURNAL_MODE "MEMORY"
constexpr const char* kJournalModeName = "memory";
#else
#define QV_PREFS_JOURNAL_MODE "WAL"
constexpr const char* kJournalModeName = "wal";
#endif

namespace qv {

namespace fs = std::filesystem;

namespace {

// Alternative index matches PrefType, which is also the number kept in the file's type column.
using Value = std::variant<int, float, std::string>;

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS prefs ("
                                     "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";
constexpr const char* kUpsert =
    "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kDeleteAll = "DELETE FROM prefs";
constexpr const char* kSelectAll = "SELECT key, type, value FROM prefs";

// Another process (the game and a `prefs` command side by side) may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 5000;
// A reader holds its shared lock for the few milliseconds of one read; a writer waits that long for it.
constexpr auto kLockWait = std::chrono::milliseconds(500);

std::string ValueText(const Value& value) {
    switch (value.index()) {
        case 0:
            return fmt::format("{}", std::get<int>(value));
        // fmt prints the shortest text that reads back as the same float.
        case 1:
            return fmt::format("{}", std::get<float>(value));
        default:
            return std::get<std::string>(value);
    }
}

// What went wrong while opening, which decides whether the file is set aside.
enum class OpenStatus {
    Ok,
    Unreadable,  // not a database, damaged, or not openable: move aside and start fresh
    Unavailable, // locked, out of space, no permission to create...: leave the file alone
    InUse,       // another process writes this store
};

struct OpenResult {
    OpenStatus status = OpenStatus::Ok;
    std::string reason;
};

struct QueryResult {
    int rc = SQLITE_OK;
    std::string firstRow; // first column of the first row, when there was one
    std::string error;
};

// Runs one statement to completion (for pragmas and set-up; the hot paths keep prepared statements).
QueryResult Query(sqlite3* db, const char* sql) {
    QueryResult result;
    sqlite3_stmt* stmt = nullptr;
    result.rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (result.rc != SQLITE_OK) {
        result.error = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        return result;
    }
    bool haveRow = false;
    while ((result.rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (haveRow) {
            continue;
        }
        haveRow = true;
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        result.firstRow = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    if (result.rc == SQLITE_DONE) {
        result.rc = SQLITE_OK;
    } else {
        result.error = sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    return result;
}

bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Renames the damaged file (and its write-ahead log, which belongs to it) out of the way. The shared-memory
// index is only a cache of the log and is deleted: left behind, it would describe a file that is gone.
bool MoveAside(const std::string& path, std::string& aside) {
    const std::string base = path + ".corrupt-" + UtcStamp();
    aside = base;
    for (int n = 2; Exists(aside); ++n) {
        aside = fmt::format("{}-{}", base, n);
    }
    std::error_code ec;
    fs::rename(path, aside, ec);
    QV_CHECK_ERR_OR(!ec, false, "Could not move the unreadable saved-progress file {} aside: {}", path,
                    ec.message());
    for (const char* suffix : {"-wal", "-journal"}) {
        if (Exists(path + suffix)) {
            fs::rename(path + suffix, aside + suffix, ec);
            QV_CHECK_ERR_OR(!ec, false, "Could not move {}{} aside: {}", path, suffix, ec.message());
        }
    }
    fs::remove(path + "-shm", ec);
    return true;
}

fs::path HomeDir() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return fs::current_path();
}

void CreateParentFolder(const fs::path& file) {
    if (!file.has_parent_path()) {
        return;
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        Log::Warning("Could not create the saved-progress folder {}: {}", file.parent_path().string(),
                     ec.message());
    }
}

// The lock that keeps a second process from writing a store whose values this one serves from memory.
// flock() locks are separate from the record locks SQLite takes on the same file. Two stores of one
// process on one file (the tools and their tests do that) share the lock: it is held per file, counted.
struct HeldLock {
    int fd = -1;
    int users = 0;
    bool exclusive = false;
};
// Never destroyed: the process-wide store lets go of its lock while statics are being torn down.
std::map<std::pair<dev_t, ino_t>, HeldLock>& HeldLocks() {
    static auto* locks = new std::map<std::pair<dev_t, ino_t>, HeldLock>;
    return *locks;
}

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { Release(); }

    enum class Result { Locked, Busy, Failed };

    /// Locks the file at `path` (which must exist): exclusively for a writer, shared for a reader. A
    /// writer waits a moment for readers to finish; a reader never waits.
    Result Acquire(const std::string& path, bool exclusive, std::string& problem) {
        Release();
        const int fd = ::open(path.c_str(), (exclusive ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            problem = std::strerror(errno);
            return Result::Failed;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            problem = std::strerror(errno);
            ::close(fd);
            return Result::Failed;
        }
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (auto it = HeldLocks().find(id); it != HeldLocks().end()) {
            ::close(fd);
            if (exclusive && !it->second.exclusive) {
                problem = "this process reads the store already";
                return Result::Busy;
            }
            ++it->second.users;
            _id = id;
            _held = true;
            return Result::Locked;
        }
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                problem = std::strerror(errno);
                ::close(fd);
                return Result::Failed;
            }
            if (!exclusive || std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                problem = "another running quorvel is using it";
                return Result::Busy;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        HeldLocks()[id] = HeldLock{fd, 1, exclusive};
        _id = id;
        _held = true;
        return Result::Locked;
    }

    void Release() {
        if (!_held) {
            return;
        }
        _held = false;
        auto it = HeldLocks().find(_id);
        if (it != HeldLocks().end() && --it->second.users == 0) {
            // Closing the descriptor drops the lock.
            ::close(it->second.fd);
            HeldLocks().erase(it);
        }
    }

private:
    std::pair<dev_t, ino_t> _id{};
    bool _held = false;
};

// True when the file starts as an SQLite database does (or is empty, which SQLite reads as an empty
// database). Checked before SQLite is let near a file a tool only reads.
bool LooksLikeDatabase(const std::string& path, std::string& problem) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        problem = fs::exists(path, ec) ? "it is not a regular file" : "there is no such file";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    char head[16] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n == 0) {
        return true;
    }
    if (n != static_cast<ssize_t>(sizeof head) || std::memcmp(head, "SQLite format 3", 16) != 0) {
        problem = "it is not a saved-progress file (not a database)";
        return false;
    }
    return true;
}

// A file name as an SQLite URI path: every byte outside the unreserved set is percent-encoded.
std::string UriPath(const std::string& path) {
    const std::string absolute = fs::absolute(path).string();
    std::string out = "file:";
    for (const unsigned char c : absolute) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

} // namespace

std::string_view PrefTypeName(PrefType type) {
    switch (type) {
        case PrefType::Int:
            return "int";
        case PrefType::Float:
            return "float";
        case PrefType::String:
            return "string";
    }
    return "?";
}

struct PrefStore::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* deleteAll = nullptr;
    std::map<std::string, Value, std::less<>> values;
    std::string path;
    FileLock lock;
    bool lastWriteOk = true;
    bool opened = false; // an Open was asked for (a store never opened lives in memory by design)
    PrefHealth health = PrefHealth::InMemory;
    std::string problem;
    int txDepth = 0;
    bool inTx = false;     // the outermost Transaction began a commit on the file
    bool txFailed = false; // a write of the open commit failed: it is rolled back

    OpenResult TryOpen(const std::string& file, PrefAccess access);
    int LoadRows(sqlite3_stmt* select);
    void CloseDb();
    void Write(std::string_view key, Value value);
    bool CanWrite() const { return db != nullptr && upsert != nullptr && (txDepth == 0 || inTx); }
    void NoteWrite(bool ok, std::string_view what);
    void Begin();
    void End();

    template <class T> T Read(std::string_view key) const {
        const auto it = values.find(key);
        if (it == values.end()) {
            return T{};
        }
        const T* stored = std::get_if<T>(&it->second);
        return stored != nullptr ? *stored : T{};
    }
};

OpenResult PrefStore::Impl::TryOpen(const std::string& file, PrefAccess access) {
    const bool existed = Exists(file);
    auto fail = [&](int code, std::string reason) {
        CloseDb();
        OpenStatus status = OpenStatus::Unavailable;
        std::error_code ec;
        // A file we cannot open at all counts as unreadable, but only a regular file is ever moved: never a
        // folder or a device someone pointed the store at.
        if (IsDamage(code) ||
            ((code & 0xff) == SQLITE_CANTOPEN && existed && fs::is_regular_file(file, ec))) {
            status = OpenStatus::Unreadable;
        }
        return OpenResult{status, std::move(reason)};
    };
    int flags = SQLITE_OPEN_NOMUTEX;
    std::string name = file;
    if (access == PrefAccess::Read) {
        if (!existed) {
            // Nothing saved there yet: every key reads as unset, as it would in a fresh store.
            path = file;
            return {};
        }
        std::string problem;
        if (!LooksLikeDatabase(file, problem)) {
            return {existed ? OpenStatus::Unreadable : OpenStatus::Unavailable, problem};
        }
        // With no writer about and no log left by one, the file alone holds everything and is read as
        // it stands: SQLite then makes none of its side files. A writer's log is read through, as usual.
        const FileLock::Result locked = lock.Acquire(file, false, problem);
        if (locked == FileLock::Result::Failed) {
            return {OpenStatus::Unavailable, problem};
        }
        flags |= SQLITE_OPEN_READONLY;
        if (locked == FileLock::Result::Locked && !Exists(file + "-wal")) {
            flags |= SQLITE_OPEN_URI;
            name = UriPath(file) + "?immutable=1";
        }
    } else {
        // The lock comes first, so a second writer never gets as far as touching the file.
        if (!existed) {
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
            if (fd < 0) {
                return {OpenStatus::Unavailable, std::strerror(errno)};
            }
            ::close(fd);
        }
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) {
            return {OpenStatus::Unavailable, "it is not a regular file"};
        }
        std::string problem;
        switch (lock.Acquire(file, true, problem)) {
            case FileLock::Result::Locked:
                break;
            case FileLock::Result::Busy:
                return {OpenStatus::InUse, problem};
            case FileLock::Result::Failed:
                return fail(SQLITE_CANTOPEN, problem);
        }
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // Reading the whole file here is cheap (a few dozen keys) and is the only way to notice damage before the
    // game relies on what it reads.
    QueryResult check = Query(db, "PRAGMA integrity_check");
    if (check.rc != SQLITE_OK) {
        return fail(check.rc, check.error);
    }
    if (check.firstRow != "ok") {
        return fail(SQLITE_CORRUPT, "integrity check: " + check.firstRow);
    }
    if (access == PrefAccess::Read) {
        QueryResult tables = Query(db, "SELECT count(*) FROM sqlite_schema");
        if (tables.rc != SQLITE_OK) {
            return fail(tables.rc, tables.error);
        }
        if (tables.firstRow == "0") {
            // An empty database: a store nothing was saved to yet.
            CloseDb();
            lock.Release();
            path = file;
            return {};
        }
    } else {
        QueryResult journal = Query(db, "PRAGMA journal_mode = " QV_PREFS_JOURNAL_MODE);
        if (journal.rc != SQLITE_OK) {
            return fail(journal.rc, journal.error);
        }
        if (journal.firstRow != kJournalModeName) {
            // Still durable with full syncs, only slower; worth knowing about but not worth refusing the
            // file.
            Log::Warning("Saved progress at {} runs in journal mode {} instead of {}", file, journal.firstRow,
                         kJournalModeName);
        }
        // FULL also syncs the log on every commit, which is what makes a returned set survive a power cut.
        for (const char* sql : {"PRAGMA synchronous = FULL", kCreateTable}) {
            QueryResult setup = Query(db, sql);
            if (setup.rc != SQLITE_OK) {
                return fail(setup.rc, setup.error);
            }
        }
    }
    sqlite3_stmt* select = nullptr;
    std::vector<std::pair<const char*, sqlite3_stmt**>> statements = {{kSelectAll, &select}};
    if (access != PrefAccess::Read) {
        statements.push_back({kUpsert, &upsert});
        statements.push_back({kDeleteAll, &deleteAll});
    }
    for (auto [sql, stmt] : statements) {
        rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
        if (rc != SQLITE_OK) {
            // The table exists but with other columns: this is not a store of ours.
            std::string reason = sqlite3_errmsg(db);
            sqlite3_finalize(select);
            return fail((rc & 0xff) == SQLITE_ERROR ? SQLITE_CORRUPT : rc, reason);
        }
    }
    rc = LoadRows(select);
    std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) {
        values.clear();
        return fail(rc, error);
    }
    if (access == PrefAccess::Read) {
        // A reader keeps what it read and lets go of the file at once, so it never holds a writer up.
        CloseDb();
        lock.Release();
    }
    path = file;
    return {};
}

namespace {
// In the browser the store's folder is a copy in memory of what the page keeps in IndexedDB: every
// write that reached the file starts the copy back at once, before the game goes on. The copy runs on
// its own (nothing on the frame waits for it); the page shows a notice if the browser refuses it.
void CopyToDevice() {
#ifdef __EMSCRIPTEN__
    EM_ASM({
        if (Module.quorvelFlushSaves)
            Module.quorvelFlushSaves();
    });
#endif
}
} // namespace

void PrefStore::Impl::NoteWrite(bool ok, std::string_view what) {
    if (txDepth > 0) {
        txFailed = txFailed || !ok;
    } else {
        lastWriteOk = ok;
        if (ok)
            CopyToDevice();
    }
    if (!ok) {
        problem = sqlite3_errmsg(db);
        Log::Error("Could not save {} to {}: {}", what, path, problem);
    }
}

void PrefStore::Impl::Begin() {
    if (txDepth++ > 0 || db == nullptr || upsert == nullptr) {
        return;
    }
    char* error = nullptr;
    inTx = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, &error) == SQLITE_OK;
    if (!inTx) {
        // Nothing of this group goes to the file then: written one by one, it could land in halves.
        problem = error != nullptr ? error : "could not begin a commit";
        Log::Error("Could not begin saving to {}: {}", path, problem);
        lastWriteOk = false;
    }
    sqlite3_free(error);
}

void PrefStore::Impl::End() {
    // A store closed inside a group has ended it already.
    if (txDepth == 0 || --txDepth > 0) {
        return;
    }
    const bool failed = txFailed;
    txFailed = false;
    if (!inTx) {
        return;
    }
    inTx = false;
    char* error = nullptr;
    if (!failed && sqlite3_exec(db, "COMMIT", nullptr, nullptr, &error) == SQLITE_OK) {
        lastWriteOk = true;
        CopyToDevice();
        return;
    }
    if (error != nullptr) {
        problem = error;
        Log::Error("Could not save to {}: {}", path, problem);
        sqlite3_free(error);
    }
    // A failed commit may leave the transaction open; rolling back makes the file hold none of it.
    if (!sqlite3_get_autocommit(db)) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    lastWriteOk = false;
}

int PrefStore::Impl::LoadRows(sqlite3_stmt* select) {
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        std::string key(keyText != nullptr ? keyText : "", sqlite3_column_bytes(select, 0));
        const sqlite3_int64 type = sqlite3_column_int64(select, 1);
        const int storage = sqlite3_column_type(select, 2);
        const sqlite3_int64 whole = sqlite3_column_int64(select, 2);
        // Rows the game could not have written (edited by hand, or by a newer version) read as absent.
        if (type == static_cast<int>(PrefType::Int) && storage == SQLITE_INTEGER && whole >= INT32_MIN &&
            whole <= INT32_MAX) {
            values.insert_or_assign(std::move(key), Value{static_cast<int>(whole)});
        } else if (type == static_cast<int>(PrefType::Float) &&
                   (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)) {
            values.insert_or_assign(std::move(key),
                                    Value{static_cast<float>(sqlite3_column_double(select, 2))});
        } else if (type == static_cast<int>(PrefType::String) && storage == SQLITE_TEXT) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
            values.insert_or_assign(std::move(key), Value{std::string(text != nullptr ? text : "",
                                                                      sqlite3_column_bytes(select, 2))});
        } else {
            Log::Warning("Saved key \"{}\" has a value the game cannot read; it reads as unset", key);
        }
    }
    return rc;
}

void PrefStore::Impl::CloseDb() {
    if (txDepth > 0 && inTx && db != nullptr) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    inTx = false;
    sqlite3_finalize(upsert);
    sqlite3_finalize(deleteAll);
    upsert = nullptr;
    deleteAll = nullptr;
    if (db != nullptr) {
        // Every statement is finalized above, so close cannot be refused as busy.
        sqlite3_close(db);
        db = nullptr;
    }
    // After SQLite let go of the file: closing the lock's descriptor first would drop SQLite's own locks.
    lock.Release();
    path.clear();
}

void PrefStore::Impl::Write(std::string_view key, Value value) {
    if (CanWrite()) {
        // Text is bound with its length: keys and values may hold quotes, SQL or even NUL bytes.
        int rc = sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK) {
            rc = sqlite3_bind_int(upsert, 2, static_cast<int>(value.index()));
        }
        if (rc == SQLITE_OK) {
            switch (value.index()) {
                case 0:
                    rc = sqlite3_bind_int(upsert, 3, std::get<int>(value));
                    break;
                case 1:
                    rc = sqlite3_bind_double(upsert, 3, std::get<float>(value));
                    break;
                default: {
                    const std::string& text = std::get<std::string>(value);
                    rc = sqlite3_bind_text(upsert, 3, text.data(), static_cast<int>(text.size()),
                                           SQLITE_STATIC);
                }
            }
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(upsert);
        }
        NoteWrite(rc == SQLITE_DONE, fmt::format("key \"{}\"", key));
        sqlite3_reset(upsert);
        sqlite3_clear_bindings(upsert);
    } else if (opened) {
        lastWriteOk = false;
    }
    // The game goes on with the value even when the disk refused it.
    if (auto it = values.find(key); it != values.end()) {
        it->second = std::move(value);
    } else {
        values.emplace(std::string(key), std::move(value));
    }
}

PrefStore::PrefStore() : _impl(std::make_unique<Impl>()) {}

PrefStore::~PrefStore() {
    while (_impl->txDepth > 0) {
        _impl->End();
    }
    _impl->CloseDb();
}

bool PrefStore::Open(const std::string& path, PrefAccess access) {
    Close();
    Impl& s = *_impl;
    s.opened = true;
    if (access != PrefAccess::Read) {
        CreateParentFolder(path);
    }
    OpenResult result = s.TryOpen(path, access);
    if (result.status == OpenStatus::Ok) {
        Log::Debug("Saved progress: {} ({} keys)", path, s.values.size());
        s.health = PrefHealth::Saved;
        return true;
    }
    s.problem = result.reason;
    if (result.status == OpenStatus::InUse) {
        s.health = PrefHealth::InUse;
        s.problem = fmt::format("{} is in use by another running quorvel", path);
        Log::Error("Saved progress {}; progress of this run will not be saved", s.problem);
        // The game still shows the player's progress as the other process has saved it.
        Impl reader;
        if (access == PrefAccess::Game && reader.TryOpen(path, PrefAccess::Read).status == OpenStatus::Ok) {
            s.values = std::move(reader.values);
        }
        return false;
    }
    if (result.status == OpenStatus::Unreadable && access == PrefAccess::Game) {
        std::string aside;
        if (MoveAside(path, aside)) {
            Log::Error("Saved progress {} could not be read ({}); moved it to {} and started afresh", path,
                       result.reason, aside);
            s.problem =
                fmt::format("{} could not be read ({}) and was moved to {}", path, result.reason, aside);
            result = s.TryOpen(path, access);
            if (result.status == OpenStatus::Ok) {
                s.health = PrefHealth::Reset;
                return true;
            }
            s.problem = result.reason;
            if (result.status == OpenStatus::InUse) {
                s.health = PrefHealth::InUse;
                return false;
            }
        }
    }
    s.health = PrefHealth::NotSaved;
    if (access == PrefAccess::Game) {
        Log::Error("Could not open saved progress {} ({}); progress of this run will not be saved", path,
                   result.reason);
    }
    return false;
}

void PrefStore::Close() {
    while (_impl->txDepth > 0) {
        _impl->End();
    }
    _impl->CloseDb();
    _impl->values.clear();
    _impl->lastWriteOk = true;
    _impl->opened = false;
    _impl->health = PrefHealth::InMemory;
    _impl->problem.clear();
}

bool PrefStore::IsDurable() const {
    return _impl->db != nullptr && _impl->upsert != nullptr && _impl->lastWriteOk;
}

const std::string& PrefStore::Path() const {
    return _impl->path;
}

PrefHealth PrefStore::Health() const {
    const Impl& s = *_impl;
    if (s.health == PrefHealth::Saved || s.health == PrefHealth::Reset) {
        // A read-only store has let go of its file and saves nothing, by design.
        if (s.db != nullptr && !s.lastWriteOk) {
            return PrefHealth::NotSaved;
        }
    }
    return s.health;
}

const std::string& PrefStore::Problem() const {
    return _impl->problem;
}

PrefStore::Transaction::Transaction(PrefStore& store) : _store(store) {
    _store._impl->Begin();
}

PrefStore::Transaction::~Transaction() {
    Commit();
}

void PrefStore::Transaction::Commit() {
    if (_open) {
        _open = false;
        _store._impl->End();
    }
}

int PrefStore::GetInt(std::string_view key) const {
    return _impl->Read<int>(key);
}
float PrefStore::GetFloat(std::string_view key) const {
    return _impl->Read<float>(key);
}
std::string PrefStore::GetString(std::string_view key) const {
    return _impl->Read<std::string>(key);
}

void PrefStore::SetInt(std::string_view key, int value) {
    _impl->Write(key, Value{value});
}
void PrefStore::SetFloat(std::string_view key, float value) {
    _impl->Write(key, Value{value});
}
void PrefStore::SetString(std::string_view key, std::string_view value) {
    _impl->Write(key, Value{std::string(value)});
}

std::vector<PrefEntry> PrefStore::ListAll() const {
    std::vector<PrefEntry> entries;
    entries.reserve(_impl->values.size());
    for (const auto& [key, value] : _impl->values) {
        entries.push_back({key, static_cast<PrefType>(value.index()), ValueText(value)});
    }
    return entries;
}

void PrefStore::Reset() {
    Impl& s = *_impl;
    if (s.CanWrite()) {
        const int rc = sqlite3_step(s.deleteAll);
        s.NoteWrite(rc == SQLITE_DONE, "the cleared progress");
        sqlite3_reset(s.deleteAll);
    } else if (s.opened) {
        s.lastWriteOk = false;
    }
    s.values.clear();
}

std::string PrefStore::DefaultPath() {
    fs::path file;
    if (const char* forced = std::getenv("QUORVEL_PREFS"); forced != nullptr && *forced != '\0') {
        file = forced;
    } else if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        // A relative XDG_DATA_HOME is invalid by its own convention and is ignored.
        file = fs::path(data) / "quorvel" / "prefs.db";
    } else {
        file = HomeDir() / ".local" / "share" / "quorvel" / "prefs.db";
    }
    return file.string();
}

PrefStore& PrefStore::Main() {
    static PrefStore store;
    return store;
}

bool PrefStore::OpenMain(const std::string& path) {
    return Main().Open(path);
}

void PrefStore::CloseMain() {
    Main().Close();
}

} // namespace qv
