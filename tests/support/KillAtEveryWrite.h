#pragma once
// Saved progress cut short at every write. `KillAtEveryWrite` runs an operation in a child process once
// per write it makes, ended by the faulty disk just before that write, and hands the store that is left
// to a check, as the next start of the game would find it.

#include "engine/prefs/FaultyDisk.h"
#include "engine/prefs/PrefStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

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
            FaultyDisk::FaultAt(at, FaultyDisk::Fault::Exit);
            PrefStore::OpenMain(path);
            op();
            PrefStore::CloseMain();
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code != 0 && code != FaultyDisk::kKilledExit) {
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
