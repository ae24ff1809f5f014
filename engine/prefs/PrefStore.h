#pragma once
// The player's saved progress and settings: typed keys (32-bit int, 32-bit float, text) that outlive the
// installation's every run. Gets are answered from memory; every set is written through to an SQLite file
// in WAL mode with full syncs, so a set that has returned survives the process being killed right after.
// Sets made inside a `Transaction` land in one commit: after a kill the file holds all of them or none.
//
// Gets come from memory, so one process at a time may write a store: a writer holds an exclusive lock on
// the file for as long as it is open, and a second writer is refused (`Health() == PrefHealth::InUse`).
// Readers (`PrefAccess::Read`) never lock a writer out for longer than their read and see what it has
// committed.
//
// The game opens with `PrefAccess::Game`: a store that cannot be read is moved aside and replaced by a
// fresh one, so saved progress never stops the game from starting. The store never reports errors to the
// game's calls; failures become error log lines, and `Health` says what the player should be told.
//
// Use it from the game thread only. SQLite lives in PrefStore.cpp alone.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// The kind of value a key holds.
enum class PrefType { Int, Float, String };

/// "int", "float" or "string".
std::string_view PrefTypeName(PrefType type);

/// One stored key as the tools show it.
struct PrefEntry {
    std::string key;
    PrefType type = PrefType::Int;
    std::string value; ///< decimal int, shortest round-trip float, or the string as stored
};

/// How a store is opened.
enum class PrefAccess {
    Game, ///< read and write; a file that is not a readable store is moved aside and a fresh one started
    Edit, ///< read and write, for tools: a file that is not a readable store is refused and left alone
    Read, ///< read only, for tools: no file is created, moved or changed; a missing file reads as empty
};

/// What the player should know about the store.
enum class PrefHealth {
    InMemory, ///< never opened: kept in memory by design (tests, tools)
    Saved,    ///< backed by the file and the last write reached the disk
    Reset,    ///< the file could not be read: it was moved aside and progress started afresh
    NotSaved, ///< no usable file (a read-only place, a folder, a full disk): progress stays in memory
    InUse,    ///< another running process writes this store: this one keeps its progress in memory
};

class PrefStore {
public:
    /// An empty store kept in memory only, until `Open` succeeds.
    PrefStore();
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    /// Opens (or creates) the store file at `path`, creating its folder, and loads every key into memory.
    /// A file that is not a readable, intact database is renamed to `path` + ".corrupt-<UTC time>" and a
    /// fresh store is started in its place. Returns false, logging an error, when not even a fresh file can
    /// be made; the store then keeps working in memory (sets are not saved).
    /// With `PrefAccess::Edit` a damaged file is refused instead, and with `PrefAccess::Read` the file is
    /// only read (see PrefAccess). `Problem` then says why an open failed.
    bool Open(const std::string& path, PrefAccess access = PrefAccess::Game);
    /// Closes the file and empties the store (it goes back to memory only).
    void Close();
    /// True when the store is backed by a file and its last write reached the disk.
    bool IsDurable() const;
    /// The file in use; empty when the store lives in memory only.
    const std::string& Path() const;
    /// What became of the last `Open` and of the last write since.
    PrefHealth Health() const;
    /// Why the last `Open` failed or started afresh, or why the last write failed; empty when all is well.
    const std::string& Problem() const;

    /// Groups the sets made while it lives into one durable commit (nested scopes join the outer one).
    /// The values read back at once either way; if the commit fails, none of them reaches the file.
    class Transaction {
    public:
        explicit Transaction(PrefStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        /// Ends the group now instead of at the end of the scope (later sets are written one by one).
        void Commit();

    private:
        PrefStore& _store;
        bool _open = true;
    };

    /// Stored value, or 0 / 0.0f / "" when the key is absent or holds another kind.
    int GetInt(std::string_view key) const;
    float GetFloat(std::string_view key) const;
    std::string GetString(std::string_view key) const;

    /// Stores the value (replacing the key's value and kind); durable when the call returns.
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    /// Every stored key, sorted by key (for the command line tools).
    std::vector<PrefEntry> ListAll() const;
    /// Deletes every key (for the command line tools; the game itself never deletes).
    void Reset();

    /// `$QUORVEL_PREFS`, else `$XDG_DATA_HOME/quorvel/prefs.db`, else `~/.local/share/quorvel/prefs.db`.
    /// Creates nothing: opening a store to write creates its folder, and reading tools create no file.
    static std::string DefaultPath();

    /// The process-wide store of the game: the one opened by `OpenMain`, or an in-memory store.
    static PrefStore& Main();
    static bool OpenMain(const std::string& path);
    /// Closes the process-wide store; `Main` is then an empty in-memory store again.
    static void CloseMain();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace qv
