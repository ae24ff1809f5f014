/*
 * Keeps one SQLite connection and one prepared upsert for the object's life. Open must succeed
 * before Upsert, which reuses that statement; with no explicit transaction, each upsert commits by
 * itself.
 */
#include "engine/prefs/SqliteBaseline.h"

#include <sqlite3.h>

namespace qv {

struct SqliteBaseline::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    // The statement goes first: sqlite3_close refuses a connection with unfinalized statements.
    // Both calls accept null, so a failed Open needs no extra cleanup.
    ~Impl() {
        sqlite3_finalize(upsert);
        sqlite3_close(db);
    }
    bool Exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

SqliteBaseline::SqliteBaseline() : _impl(std::make_unique<Impl>()) {}
SqliteBaseline::~SqliteBaseline() = default;

bool SqliteBaseline::Open(const std::string& path) {
    Impl& s = *_impl;
    // The chain stops at the first failure. CREATE TABLE lacks IF NOT EXISTS, so a file already
    // holding prefs is refused.
    return sqlite3_open_v2(path.c_str(), &s.db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr) == SQLITE_OK &&
           s.Exec("PRAGMA journal_mode = WAL") && s.Exec("PRAGMA synchronous = FULL") &&
           s.Exec("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)") &&
           sqlite3_prepare_v2(s.db,
                              "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
                              "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value",
                              -1, &s.upsert, nullptr) == SQLITE_OK;
}

bool SqliteBaseline::Upsert(std::string_view key, int value) {
    Impl& s = *_impl;
    sqlite3_bind_text(s.upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(s.upsert, 2, 0);
    sqlite3_bind_int(s.upsert, 3, value);
    const bool ok = sqlite3_step(s.upsert) == SQLITE_DONE;
    // Ends the run, so the next call can bind again.
    sqlite3_reset(s.upsert);
    return ok;
}

std::string SqliteBaseline::error() const {
    return _impl->db ? sqlite3_errmsg(_impl->db) : "not open";
}

} // namespace qv
