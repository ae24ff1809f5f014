#pragma once
// The yardstick the store is measured against: a bare SQLite table of single-row durable upserts (WAL,
// synchronous=FULL), nothing cached and nothing checked beyond SQLite's own results. Benchmarks only.

#include <memory>
#include <string>
#include <string_view>

namespace qv {

class SqliteBaseline {
public:
    SqliteBaseline();
    ~SqliteBaseline();
    SqliteBaseline(const SqliteBaseline&) = delete;
    SqliteBaseline& operator=(const SqliteBaseline&) = delete;

    /// Creates the table in a new file; false (see error()) when SQLite refuses.
    bool Open(const std::string& path);
    /// One durable upsert of an int row; false when it failed.
    bool Upsert(std::string_view key, int value);
    std::string error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace qv
