// LibraryStoreOpen: opening a fresh library file, reopening an up-to-date one,
// and upgrading a file through the protected boundary migration with large
// tables, against the yardstick of reading the eight protected tables once
// with one plain SELECT * each and hashing every value with SHA-256. The
// upgrade reads everything twice (a snapshot before and after its body), so
// it should stay near twice the yardstick.
#include "Tovrin/library/library.h"

#include "bench/support/library_file_fixture.h"
#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace tovrin;
using bench::buildSevenMigrationFile;
namespace fs = std::filesystem;

namespace {

using ScratchFolder = test::TempFolder;

const char* const kProtectedTables[] = {"monitored_directories", "directory_capabilities", "assets", "asset_locations",
                                        "asset_revisions", "intelligence_state", "intelligence_events",
                                        "library_forget_intents"};

void LibraryStoreOpenFresh(benchmark::State& state) {
    ScratchFolder folder;
    int n = 0;
    for (auto _ : state) {
        const fs::path file = folder.path() / ("fresh-" + std::to_string(n++) + ".sqlite");
        LibraryStore store = LibraryStore::open(file);
        benchmark::DoNotOptimize(store.appliedMigrations().size());
    }
}
BENCHMARK(LibraryStoreOpenFresh)->Unit(benchmark::kMillisecond);

void LibraryStoreReopenUpToDate(benchmark::State& state) {
    ScratchFolder folder;
    const fs::path file = folder.path() / "library.sqlite";
    LibraryStore::open(file);
    for (auto _ : state) {
        LibraryStore store = LibraryStore::open(file);
        benchmark::DoNotOptimize(store.appliedMigrations().size());
    }
}
BENCHMARK(LibraryStoreReopenUpToDate)->Unit(benchmark::kMillisecond);

void LibraryStoreUpgradeThroughBoundary(benchmark::State& state) {
    ScratchFolder folder;
    const fs::path original = folder.path() / "v7.sqlite";
    const fs::path file = folder.path() / "library.sqlite";
    buildSevenMigrationFile(original, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file);
        fs::copy_file(original, file);
        state.ResumeTiming();
        LibraryStore store = LibraryStore::open(file);
        if (store.appliedMigrations().size() != 1) state.SkipWithError("the upgrade did not run migration 8 alone");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LibraryStoreUpgradeThroughBoundary)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The yardstick: every row of the eight tables read once and hashed.
void LibraryStoreProtectedTablesHashedOnce(benchmark::State& state) {
    ScratchFolder folder;
    const fs::path file = folder.path() / "library.sqlite";
    buildSevenMigrationFile(file, state.range(0));
    Connection db = Connection::open(file);
    for (auto _ : state) {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        db.transaction([&] {
            for (const char* table : kProtectedTables) {
                Statement s = db.prepare(std::string("SELECT * FROM ") + table);
                while (s.step()) {
                    for (int c = 0; c < s.columnCount(); ++c) {
                        const void* bytes = sqlite3_column_blob(s.handle(), c);
                        const int size = sqlite3_column_bytes(s.handle(), c);
                        if (bytes) EVP_DigestUpdate(context, bytes, static_cast<std::size_t>(size));
                    }
                }
            }
        });
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        EVP_MD_CTX_free(context);
        benchmark::DoNotOptimize(digest);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LibraryStoreProtectedTablesHashedOnce)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
