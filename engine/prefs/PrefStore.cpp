#include "engine/prefs/PrefStore.h"

#include "engine/core/Log.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <variant>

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
    if (ec) {
        Log::Error("Could not move the unreadable saved-progress file {} aside: {}", path, ec.message());
        return false;
    }
    for (const char* suffix : {"-wal", "-journal"}) {
        if (Exists(path + suffix)) {
            fs::rename(path + suffix, aside + suffix, ec);
            if (ec) {
                Log::Error("Could not move {}{} aside: {}", path, suffix, ec.message());
                return false;
            }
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
    bool lastWriteOk = true;

    OpenResult TryOpen(const std::string& file);
    int LoadRows(sqlite3_stmt* select);
    void CloseDb();
    void Write(std::string_view key, Value value);

    template <class T> T Read(std::string_view key) const {
        const auto it = values.find(key);
        if (it == values.end()) {
            return T{};
        }
        const T* stored = std::get_if<T>(&it->second);
        return stored != nullptr ? *stored : T{};
    }
};

OpenResult PrefStore::Impl::TryOpen(const std::string& file) {
    const bool existed = Exists(file);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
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
    QueryResult journal = Query(db, "PRAGMA journal_mode = WAL");
    if (journal.rc != SQLITE_OK) {
        return fail(journal.rc, journal.error);
    }
    if (journal.firstRow != "wal") {
        // Still durable with full syncs, only slower; worth knowing about but not worth refusing the file.
        Log::Warning("Saved progress at {} runs in journal mode {} instead of wal", file, journal.firstRow);
    }
    // FULL also syncs the log on every commit, which is what makes a returned set survive a power cut.
    for (const char* sql : {"PRAGMA synchronous = FULL", kCreateTable}) {
        QueryResult setup = Query(db, sql);
        if (setup.rc != SQLITE_OK) {
            return fail(setup.rc, setup.error);
        }
    }
    sqlite3_stmt* select = nullptr;
    for (auto [sql, stmt] : {std::pair{kUpsert, &upsert}, {kDeleteAll, &deleteAll}, {kSelectAll, &select}}) {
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
    path = file;
    return {};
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
    sqlite3_finalize(upsert);
    sqlite3_finalize(deleteAll);
    upsert = nullptr;
    deleteAll = nullptr;
    if (db != nullptr) {
        // Every statement is finalized above, so close cannot be refused as busy.
        sqlite3_close(db);
        db = nullptr;
    }
    path.clear();
}

void PrefStore::Impl::Write(std::string_view key, Value value) {
    if (db != nullptr) {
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
        lastWriteOk = rc == SQLITE_DONE;
        if (!lastWriteOk) {
            Log::Error("Could not save key \"{}\" to {}: {}", key, path, sqlite3_errmsg(db));
        }
        sqlite3_reset(upsert);
        sqlite3_clear_bindings(upsert);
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
    _impl->CloseDb();
}

bool PrefStore::Open(const std::string& path) {
    Close();
    CreateParentFolder(path);
    OpenResult result = _impl->TryOpen(path);
    if (result.status == OpenStatus::Ok) {
        Log::Debug("Saved progress: {} ({} keys)", path, _impl->values.size());
        return true;
    }
    if (result.status == OpenStatus::Unreadable) {
        std::string aside;
        if (MoveAside(path, aside)) {
            Log::Error("Saved progress {} could not be read ({}); moved it to {} and started afresh", path,
                       result.reason, aside);
            result = _impl->TryOpen(path);
            if (result.status == OpenStatus::Ok) {
                return true;
            }
        }
    }
    Log::Error("Could not open saved progress {} ({}); progress of this run will not be saved", path,
               result.reason);
    return false;
}

void PrefStore::Close() {
    _impl->CloseDb();
    _impl->values.clear();
    _impl->lastWriteOk = true;
}

bool PrefStore::IsDurable() const {
    return _impl->db != nullptr && _impl->lastWriteOk;
}

const std::string& PrefStore::Path() const {
    return _impl->path;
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
    if (_impl->db != nullptr) {
        const int rc = sqlite3_step(_impl->deleteAll);
        _impl->lastWriteOk = rc == SQLITE_DONE;
        if (!_impl->lastWriteOk) {
            Log::Error("Could not clear saved progress {}: {}", _impl->path, sqlite3_errmsg(_impl->db));
        }
        sqlite3_reset(_impl->deleteAll);
    }
    _impl->values.clear();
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
    CreateParentFolder(file);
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
