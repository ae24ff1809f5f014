#pragma once
// A disk that misbehaves on cue, for tests of saved progress. A file layer sits over the store's default
// one: it forwards every operation, counts the writes (each one pwrite) and syncs that reach a file, and
// can end the process before a chosen write (as a kill between two writes would), fail it as a full disk
// does, or refuse every write for a while. Installed as the default layer, so the store's own opening
// goes through it. Nothing in the game calls it.

#include <climits>

namespace qv {

class FaultyDisk {
public:
    enum class Fault { Exit, DiskFull };
    /// What a process ended by `Fault::Exit` exits with.
    static constexpr int kKilledExit = 77;

    /// Files the store opens from now on go through this layer (once per process; later calls do
    /// nothing).
    static void Install();
    /// Counts writes afresh; the `at`-th (1-based) from now gets `fault`. INT_MAX: none does.
    static void FaultAt(int at, Fault fault);
    /// While on, every write fails as an I/O error (and is not counted).
    static void RefuseWrites(bool on);
    /// Writes counted since the last `FaultAt`.
    static int Writes();
    /// Syncs since the layer was installed.
    static int Syncs();
};

} // namespace qv
