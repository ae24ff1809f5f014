// Durable sets of PrefStore against the floor any durable store has to pay: a bare SQLite loop of
// single-row upserts with the same journal mode, sync level, schema and disk. Run with
// --benchmark_enable_random_interleaving=true to even out disk noise between the two. The files live in
// $QV_BENCH_DIR, else /var/tmp (a real disk on most systems; /tmp is often memory, where fsync is free).

#include "engine/prefs/PrefStore.h"
#include "engine/prefs/SqliteBaseline.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kKeyCount = 40; // about as many keys as the game keeps

const std::array<std::string, kKeyCount>& Keys() {
    static const auto keys = [] {
        std::array<std::string, kKeyCount> k;
        for (int i = 0; i < kKeyCount; ++i) {
            k[i] = fmt::format("BenchKey{}", i);
        }
        return k;
    }();
    return keys;
}

std::string FreshFile(const char* name) {
    static const fs::path dir = [] {
        const char* base = std::getenv("QV_BENCH_DIR");
        std::string pattern = std::string(base != nullptr ? base : "/var/tmp") + "/qv-bench-prefs-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return fs::path(pattern);
    }();
    const fs::path file = dir / name;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(file.string() + suffix);
    }
    return file.string();
}

void BM_PrefStoreDurableSet(benchmark::State& state) {
    qv::PrefStore store;
    if (!store.Open(FreshFile("store.db"))) {
        state.SkipWithError("cannot open the store");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        store.SetInt(Keys()[i % kKeyCount], i);
        ++i;
    }
    if (!store.IsDurable()) {
        state.SkipWithError("a set failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BareSqliteDurableUpsert(benchmark::State& state) {
    qv::SqliteBaseline bare;
    if (!bare.Open(FreshFile("bare.db"))) {
        state.SkipWithError(bare.error().c_str());
        return;
    }
    int i = 0;
    bool ok = true;
    for (auto _ : state) {
        ok = bare.Upsert(Keys()[i % kKeyCount], i) && ok;
        ++i;
    }
    if (!ok) {
        state.SkipWithError("an upsert failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PrefStoreGet(benchmark::State& state) {
    qv::PrefStore store;
    if (!store.Open(FreshFile("get.db"))) {
        state.SkipWithError("cannot open the store");
        return;
    }
    for (int i = 0; i < kKeyCount; ++i) {
        store.SetInt(Keys()[i], i);
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.GetInt(Keys()[i % kKeyCount]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// Wall time: a durable set mostly waits for the disk, which costs no CPU time.
BENCHMARK(BM_BareSqliteDurableUpsert)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PrefStoreDurableSet)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PrefStoreGet);

} // namespace

BENCHMARK_MAIN();
