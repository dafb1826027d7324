// Census application, directory census and identity-candidate lookup, each
// beside a plain yardstick measured in the same run:
// - applyDirectoryCensus of N observations into a fresh folder and again
//   unchanged, against one prepared INSERT loop of N asset_locations rows in
//   one transaction; "statements/obs" counts every statement the application
//   runs (sqlite3_trace_v2) divided by N.
// - a census of a folder of N files against a plain readdir + lstat loop.
// - the candidate lookup of 1,000 observations against 1M stored locations,
//   against 1,000 single-key indexed SELECTs.
#include "Tovrin/library/library.h"
#include "Tovrin/volumes/volumes.h"

#include "tests/support/temp_folder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// The volume is identified by the 36 text characters of the UUID, not its 16 binary bytes. Stored
// rows and observations share this constant, so they match on it.
const LibraryBytes kVolume = [] {
    const std::string uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    return LibraryBytes(uuid.begin(), uuid.end());
}();

// Copies the number in the machine's own byte order. Stored and looked-up values both come from
// here, and they are only compared for equality, so the order doesn't matter.
LibraryBytes inodeBytes(std::uint64_t inode) {
    LibraryBytes out(8);
    std::memcpy(out.data(), &inode, 8);
    return out;
}

// Builds a census without touching the disk. Paths and file identifiers are all distinct, and the
// result depends only on count, so applying it twice presents unchanged files. Observation 42 is
// f0000042.jpg with size 1042 and identifier 10042.
DirectoryReconciliation syntheticCensus(std::int64_t count) {
    DirectoryReconciliation census{"/bench/A", 1, {}, {}};
    char name[32];
    for (std::int64_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "f%07lld.jpg", static_cast<long long>(i));
        FilesystemAssetObservation o;
        o.canonicalPath = census.rootPath + "/" + name;
        o.fileSize = 1000 + i;
        o.modifiedAt = 1700000000.25;
        o.changedAt = 1700000000.25;
        o.volumeIdentifier = kVolume;
        o.fileResourceIdentifier = inodeBytes(static_cast<std::uint64_t>(10'000 + i));
        o.volumeRelativePath = "A/" + std::string(name);
        census.observations.push_back(std::move(o));
    }
    return census;
}

// A fixed clock: registration happens at second 0, the untimed first census at 1 and the timed one
// at 2, so each step is later than the one before.
SystemTime at(int second) { return SystemTime(std::chrono::seconds(1'750'000'000 + second)); }

// Context for SQLite's trace hook, which passes the pointer given at registration back as the
// second argument. The callback is static because a C interface can't call a member function.
struct StatementCounter {
    std::int64_t count = 0;
    static int callback(unsigned, void* self, void*, void*) {
        ++static_cast<StatementCounter*>(self)->count;
        return 0;
    }
};

// Times one census application per iteration against a store that is new each time, so no rows
// carry over from the previous iteration.
void applyCensus(benchmark::State& state, bool unchanged) {
    const auto census = syntheticCensus(state.range(0));
    std::int64_t statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::TempFolder dir;
        auto store = std::make_unique<LibraryStore>(LibraryStore::open(dir / "library.sqlite"));
        const std::string folder = store->registerMonitoredDirectory("/bench/A", {}, at(0));
        // Stores the same census beforehand with the clock stopped, so the timed application finds
        // every file already known.
        if (unchanged) store->applyDirectoryCensus(folder, census, std::nullopt, std::nullopt, 0, false, at(1));
        state.ResumeTiming();
        StatementCounter counter;
        store->write([&](Connection& db) {
            // Tracing belongs to one connection, so the census runs through the overload that
            // takes this same db.
            sqlite3_trace_v2(db.nativeHandle(), SQLITE_TRACE_STMT, &StatementCounter::callback, &counter);
            LibraryStore::applyDirectoryCensus(db, folder, census, std::nullopt, std::nullopt, 0, false, at(2),
                                               Uuid::random, {});
            // The counter is a local of this iteration while the connection lives on after the
            // write, so the hook is removed before the pointer goes stale.
            sqlite3_trace_v2(db.nativeHandle(), 0, nullptr, nullptr);
        });
        // Keeps the last iteration's count, not a sum, as each iteration repeats the same work.
        // With N = 10,000, a count of 30,000 would report 3 statements per observation.
        statements = counter.count;
        state.PauseTiming();
        // Closes the database with the clock stopped, and before dir leaves scope.
        store.reset();
        state.ResumeTiming();
    }
    state.counters["statements/obs"] = static_cast<double>(statements) / static_cast<double>(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ApplyCensusFresh(benchmark::State& state) { applyCensus(state, false); }
void BM_ApplyCensusUnchanged(benchmark::State& state) { applyCensus(state, true); }

// Yardstick: N prepared INSERTs of asset_locations rows in one transaction.
void BM_PlainLocationInserts(benchmark::State& state) {
    const auto census = syntheticCensus(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        test::TempFolder dir;
        auto store = std::make_unique<LibraryStore>(LibraryStore::open(dir / "library.sqlite"));
        const std::string folder = store->registerMonitoredDirectory("/bench/A", {}, at(0));
        // All the location rows below refer to this single asset 'a', so it is added before the
        // clock starts.
        store->write([](Connection& db) {
            db.execute("INSERT INTO assets VALUES ('a', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', NULL,"
                       " '2025-01-01 00:00:00.000')");
        });
        state.ResumeTiming();
        store->write([&](Connection& db) {
            // The census writes with the queue's source-folder triggers off; so does its yardstick.
            sqlite3_db_config(db.nativeHandle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
            // ?7 appears twice, so one bind sets both the first and the last seen time.
            Statement insert = db.prepare(
                "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, bookmark,"
                " volume_identifier, file_resource_identifier, volume_relative_path, first_seen_at, last_seen_at,"
                " availability) VALUES (?1, 'a', ?2, ?3, NULL, ?4, ?5, ?6, ?7, ?7, 'available')");
            for (const auto& o : census.observations) {
                insert.bind(1, Uuid::random().lowercase())
                    .bind(2, folder)
                    .bind(3, o.canonicalPath)
                    .bind(4, *o.volumeIdentifier)
                    .bind(5, *o.fileResourceIdentifier)
                    .bind(6, *o.volumeRelativePath)
                    .bind(7, "2025-01-01 00:00:00.000");
                insert.step();
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so the next row depends on this.
                insert.reset();
            }
            insert.finalize();
            // The trigger switch is a setting of the connection and not of the transaction, so it
            // would stay off after the commit unless turned back on here.
            sqlite3_db_config(db.nativeHandle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
        });
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One folder of N small files for the census benchmarks, made once per size.
const fs::path& folderOf(std::int64_t count) {
    // Static because the library may call a benchmark function several times while it settles on
    // an iteration count, and both census benchmarks use the same sizes. Creating 100,000 files
    // happens once per process.
    static std::map<std::int64_t, std::unique_ptr<test::TempFolder>> folders;
    auto& folder = folders[count];
    if (!folder) {
        folder = std::make_unique<test::TempFolder>();
        // The stream is a temporary that closes at the end of each statement, so only one file is
        // open at a time.
        for (std::int64_t i = 0; i < count; ++i) std::ofstream(*folder / ("f" + std::to_string(i) + ".jpg")) << "x";
    }
    return folder->path();
}

void BM_DirectoryCensus(benchmark::State& state) {
    const fs::path& folder = folderOf(state.range(0));
    VolumeFacts facts;
    // Declares the folder itself to be the mount point, in canonical form, so the volume facts are
    // the same whatever is mounted on the machine.
    facts.mountPoint = fs::canonical(folder).string();
    facts.uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    const DirectoryCensusService service(std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{facts}));
    for (auto _ : state) benchmark::DoNotOptimize(service.census(folder));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Yardstick: readdir and one lstat per entry.
void BM_PlainReaddirLstat(benchmark::State& state) {
    const fs::path& folder = folderOf(state.range(0));
    for (auto _ : state) {
        DIR* dir = ::opendir(folder.c_str());
        std::int64_t total = 0;
        // The listing includes "." and "..", so a folder of N files costs N + 2 lstat calls.
        // Building each full path is part of the measured time too.
        while (const dirent* entry = ::readdir(dir)) {
            struct stat info {};
            if (::lstat((folder / entry->d_name).c_str(), &info) == 0) total += info.st_size;
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The stored count must be a multiple of the looked-up count, as their quotient is the step
// between looked-up rows.
constexpr std::int64_t kStoredLocations = 1'000'000;
constexpr std::int64_t kLookedUp = 1'000;

// A library of 1M locations (made once) and the observations to look up.
LibraryStore& millionLocationStore() {
    // Declared before store so that it is destroyed after it: statics go in reverse order, and the
    // database closes while its folder still exists.
    static test::TempFolder dir;
    static LibraryStore store = [] {
        LibraryStore s = LibraryStore::open(dir / "library.sqlite");
        const std::string folder = s.registerMonitoredDirectory("/bench/A", {}, at(0));
        s.write([&](Connection& db) {
            db.execute("INSERT INTO assets VALUES ('a', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', NULL,"
                       " '2025-01-01 00:00:00.000')");
            Statement insert = db.prepare(
                "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, volume_identifier,"
                " file_resource_identifier, volume_relative_path, first_seen_at, last_seen_at, availability)"
                " VALUES (?1, 'a', ?2, ?3, ?4, ?5, ?6, '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', 'available')");
            // Row 5000 gets location l5000, the path /bench/A/f5000.jpg and identifier 5000. All
            // the rows go through a single write call.
            for (std::int64_t i = 0; i < kStoredLocations; ++i) {
                const std::string name = "f" + std::to_string(i) + ".jpg";
                insert.bind(1, "l" + std::to_string(i))
                    .bind(2, folder)
                    .bind(3, "/bench/A/" + name)
                    .bind(4, kVolume)
                    .bind(5, inodeBytes(static_cast<std::uint64_t>(i)))
                    .bind(6, "A/" + name);
                insert.step();
                insert.reset();
            }
        });
        return s;
    }();
    return store;
}

// Steps through the stored identifiers by 1,000,000 / 1,000 = 1,000, giving 0, 1000 and so on up
// to 999000. Each one exists exactly once, so every lookup is a hit, and the hits spread over the
// whole index. Only the two identity fields are filled in.
std::vector<FilesystemAssetObservation> spreadObservations() {
    std::vector<FilesystemAssetObservation> out;
    for (std::int64_t i = 0; i < kLookedUp; ++i) {
        FilesystemAssetObservation o;
        o.volumeIdentifier = kVolume;
        o.fileResourceIdentifier = inodeBytes(static_cast<std::uint64_t>(i * (kStoredLocations / kLookedUp)));
        out.push_back(std::move(o));
    }
    return out;
}

void BM_IdentityCandidateLookup(benchmark::State& state) {
    // The first benchmark to get here builds the million rows, outside its timed loop, and the
    // other reuses them.
    LibraryStore& store = millionLocationStore();
    const auto observations = spreadObservations();
    for (auto _ : state)
        store.read([&](Connection& db) {
            benchmark::DoNotOptimize(LibraryStore::identityCandidateLocations(db, observations));
        });
    state.SetItemsProcessed(state.iterations() * kLookedUp);
}

// Yardstick: one indexed single-key SELECT per observation.
void BM_SingleKeySelects(benchmark::State& state) {
    LibraryStore& store = millionLocationStore();
    const auto observations = spreadObservations();
    for (auto _ : state)
        store.read([&](Connection& db) {
            // Prepared once per iteration inside the timed part, so the cost of parsing is spread
            // over 1,000 lookups.
            Statement select = db.prepare(
                "SELECT * FROM asset_locations WHERE volume_identifier = ?1 AND file_resource_identifier = ?2");
            std::int64_t found = 0;
            for (const auto& o : observations) {
                // Both optionals can be dereferenced without a check because spreadObservations
                // always sets them.
                select.bind(1, *o.volumeIdentifier).bind(2, *o.fileResourceIdentifier);
                while (select.step()) ++found;
                select.reset();
            }
            // Using the count keeps the row loop from being discarded; with one stored row per
            // identifier it comes to 1,000.
            benchmark::DoNotOptimize(found);
        });
    state.SetItemsProcessed(state.iterations() * kLookedUp);
}

}  // namespace

// Growing N by tens shows whether the cost per observation stays flat: time should rise about
// tenfold per step if the work is linear. The plain inserts use the same sizes, so each pair can
// be compared directly.
BENCHMARK(BM_ApplyCensusFresh)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyCensusUnchanged)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLocationInserts)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryCensus)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReaddirLstat)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentityCandidateLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleKeySelects)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
