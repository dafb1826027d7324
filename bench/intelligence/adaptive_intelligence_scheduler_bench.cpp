// leaseWork over 1k, 10k and 100k queued rows of three capabilities, against
// one plain indexed page read of the same queue on the same file ("ratio");
// the runnable case also against that read plus one single-row write
// transaction, since a claim commits the start of its item.
//   case a: the first item is runnable (one claim, then released and requeued)
//   case b: every item is deferred by low power mode, a deferral of the whole
//           priority band, so the own scan passes over the band at once.
//   case c: every item is deferred for want of free space on the media's
//           volume, a fact of the folder the files are in rather than of
//           the device: the folder's first item defers it, and the rest of
//           the folder's items are left unread.
//   case d: the same for transcript embedding, whose outputs go to the
//           support folder, so its free space holds for every file and the
//           band is passed over at once.
//   case e: visual search's items are all in a folder that is not there
//           (its volume unavailable) and queued first; transcription's own
//           are runnable in another folder: the queue-order scan passes
//           over the missing folder's items unread and claims the first
//           own item.
// "ratioTo1k" is the claim against the same case at 1k rows in the same run;
// "itemsEvaluated" the target lookups per claim. "firstLeaseMs" is the run's
// first claim alone, which also pays for each connection reading the schema
// the setup changed and preparing its statements; "laterLeaseMs" and
// "laterRatioToPagePlusWrite" the claims after it.
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/library/library.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

struct BenchFolder {
    BenchFolder() {
        char pattern[] = "/tmp/tovrin-sched-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        path = pattern;
    }
    ~BenchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// count rows round-robin over the three capabilities (transcription first),
// each on its own asset with an available location, queued one millisecond
// apart; split, transcription's files in media/ok and queued a day later,
// visual search's in media/gone, and transcript embedding (which reads no
// media file) only planned.
void seedQueue(const LibraryStore& store, std::int64_t count, const std::string& media, bool split) {
    store.write([&](Connection& db) {
        db.execute("INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability,"
                   " schema_version) VALUES ('d1', '" + media + "', '2026-01-01 00:00:00.000', 'available', 1)");
        auto run = [&](const std::string& sql) {
            Statement s = db.prepare("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) " + sql);
            s.bind(1, count);
            s.step();
        };
        run("INSERT INTO assets (asset_id, first_observed_at, last_observed_at, created_at)"
            " SELECT printf('asset-%08d', i), '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000' FROM n");
        run("INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value)"
            " SELECT printf('rev-%08d', i), printf('asset-%08d', i), '2026-01-01 00:00:00.000', 'size', X'01' FROM n");
        db.execute("UPDATE assets SET current_revision_id = 'rev-' || substr(asset_id, 7)");
        run("INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at, last_seen_at,"
            " availability) SELECT printf('loc-%08d', i), printf('asset-%08d', i), 'd1', printf('%s%s/%08d.mov', '" + media +
            "', " + std::string(split ? "CASE i % 3 WHEN 1 THEN '/ok' ELSE '/gone' END" : "''") +
            ", i), '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 'available' FROM n");
        run("INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state, priority,"
            " work_scale, attempt_count, queued_at, generation)"
            " SELECT printf('asset-%08d', i), CASE i % 3 WHEN 1 THEN 'transcription' WHEN 2 THEN 'transcript-embedding'"
            " ELSE 'visual-search' END, 'recipe', printf('rev-%08d', i), " +
            std::string(split ? "CASE i % 3 WHEN 2 THEN 'planned' ELSE 'queued' END" : "'queued'") + ", 'nearline', 'small', 0,"
            " strftime('%Y-%m-%d %H:%M:%f', '2026-01-01', '+' || (i / 1000.0) || ' seconds', " +
            std::string(split ? "CASE i % 3 WHEN 1 THEN '+1 day' ELSE '+0 days' END" : "'+0 days'") + "), 0 FROM n");
    });
}

enum class Case { runnable = 1, deviceDeferred, folderDeferred, supportFolderFull, othersFolderDeferred };

DeviceEnvironmentSnapshot snapshot(Case c) {
    DeviceEnvironmentSnapshot s;
    s.powerSource = DevicePowerSource::external;
    s.volumeAvailable = true;
    s.lowPowerMode = c == Case::deviceDeferred;
    s.availableDiskBytes = c == Case::folderDeferred || c == Case::supportFolderFull ? 0 : INT64_MAX;
    s.activeProcessorCount = 16;
    return s;
}

// One single-row write transaction at the store's durability level: what a
// claim's start costs at least. Timed once after every claim, so both see
// the same state of a disk other work shares.
class WriteYardstick {
public:
    WriteYardstick(const LibraryStore& store, const std::filesystem::path& file) : m_db(Connection::open(file)) {
        int level = 2;
        // The table is made on the store's own writer: made on this connection,
        // it would change the schema under the store and the next claim would reload it.
        store.write([&](Connection& db) {
            Statement s = db.prepare("PRAGMA synchronous");
            if (s.step()) level = static_cast<int>(s.columnInt64(0));
            s.finalize();
            db.execute("CREATE TABLE IF NOT EXISTS bench_yardstick (id INTEGER PRIMARY KEY, value INTEGER)");
            db.execute("INSERT OR IGNORE INTO bench_yardstick VALUES (1, 0)");
        });
        m_db.execute("PRAGMA synchronous=" + std::to_string(level));
    }
    void measureOnce() {
        const auto start = Clock::now();
        m_db.execute("BEGIN IMMEDIATE");
        m_db.execute("UPDATE bench_yardstick SET value = value + 1 WHERE id = 1");
        m_db.execute("COMMIT");
        m_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++m_count;
    }
    double seconds() const { return m_count ? m_seconds / static_cast<double>(m_count) : 0; }

private:
    Connection m_db;
    double m_seconds = 0;
    std::int64_t m_count = 0;
};

double baselineSeconds(const std::filesystem::path& file, int repeats) {
    Connection db = Connection::open(file);
    Statement page = db.prepare(
        "SELECT asset_id, capability_id, queued_at FROM intelligence_state WHERE state = 'queued'"
        " ORDER BY priority, queued_at LIMIT 32");
    const auto start = Clock::now();
    for (int i = 0; i < repeats; ++i) {
        page.reset();
        while (page.step()) benchmark::DoNotOptimize(page.columnText(0));
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / repeats;
}

void runCase(benchmark::State& state, Case which) {
    const std::int64_t rows = state.range(0);
    BenchFolder folder;
    const auto file = folder.path / "library.sqlite";
    auto store = std::make_shared<const LibraryStore>(LibraryStore::open(file));
    const bool split = which == Case::othersFolderDeferred;
    seedQueue(*store, rows, (folder.path / "media").string(), split);
    std::filesystem::create_directories(folder.path / "media");
    // media/gone is never made: its volume counts as unavailable.
    if (split) std::filesystem::create_directories(folder.path / "media" / "ok");
    // The plain baseline gets the index its ORDER BY needs.
    store->write([](Connection& db) {
        db.execute("CREATE INDEX IF NOT EXISTS bench_queue_order ON intelligence_state(state, priority, queued_at)");
    });

    AdaptiveIntelligenceScheduler::Configuration c =
        AdaptiveIntelligenceScheduler::forApplication(folder.path.string(), IntelligenceCapabilityManifest::declarations());
    c.snapshotProvider = [which](const std::string&) { return snapshot(which); };
    c.isPlaceholder = [](const std::filesystem::path&) { return false; };
    auto lookups = std::make_shared<std::atomic<std::int64_t>>(0);
    c.targetLookup = [lookups](const LibraryStore& s, const LibraryIntelligenceWork& w) {
        lookups->fetch_add(1, std::memory_order_relaxed);
        return s.intelligenceTargetForWork(w);
    };
    AdaptiveIntelligenceScheduler scheduler(std::move(c));
    const std::string capability = which == Case::supportFolderFull ? "transcript-embedding" : "transcription";
    auto profile = IntelligenceCapabilityManifest::declarations().at(capability).resources;
    profile.defersInLowPowerMode = true;

    WriteYardstick yardstick(*store, file);
    double leaseSeconds = 0;
    double firstLeaseSeconds = 0;
    std::int64_t claims = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result = scheduler.leaseWork(store, capability, profile, capability + "-driver", std::chrono::system_clock::now()).get();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (claims == 0) firstLeaseSeconds = seconds;
        leaseSeconds += seconds;
        ++claims;
        state.PauseTiming();
        yardstick.measureOnce();
        if (auto claim = result.claim()) {
            scheduler.releaseLease(claim->leaseID).get();
            store->write([&](Connection& db) {
                Statement s = db.prepare("UPDATE intelligence_state SET state = 'queued', started_at = NULL WHERE asset_id = ?1");
                s.bind(1, claim->work.assetID);
                s.step();
            });
        }
        state.ResumeTiming();
        const bool expected =
            which == Case::runnable || which == Case::othersFolderDeferred
                                            ? result.kind() == ScheduledIntelligenceClaimResult::Kind::claimed
            : which == Case::deviceDeferred ? result.reason() == IntelligenceDeferralReason::lowPowerMode
                                            : result.reason() == IntelligenceDeferralReason::insufficientDisk;
        if (!expected) std::fprintf(stderr, "claim result: %d\n", static_cast<int>(result.kind()));
        if (!expected) {
            state.SkipWithError("unexpected claim result");
            break;
        }
    }
    const double perLease = leaseSeconds / static_cast<double>(claims);
    const double baseline = baselineSeconds(file, 200);
    const std::int64_t own = rows / 3;
    state.counters["leaseMs"] = perLease * 1e3;
    state.counters["baselineMs"] = baseline * 1e3;
    state.counters["ratio"] = perLease / baseline;
    // A deferred claim writes nothing, so this yardstick is generous to it.
    const double write = yardstick.seconds();
    state.counters["writeBaselineMs"] = write * 1e3;
    state.counters["ratioToPagePlusWrite"] = perLease / (baseline + write);
    state.counters["firstLeaseMs"] = firstLeaseSeconds * 1e3;
    if (claims > 1) {
        const double later = (leaseSeconds - firstLeaseSeconds) / static_cast<double>(claims - 1);
        state.counters["laterLeaseMs"] = later * 1e3;
        state.counters["laterRatioToPagePlusWrite"] = later / (baseline + write);
    }
    state.counters["itemsEvaluated"] = static_cast<double>(lookups->load()) / static_cast<double>(claims);
    state.counters["ownQueue"] = static_cast<double>(own);
    static std::map<Case, double> atOneThousand;
    if (rows == 1000) atOneThousand[which] = perLease;
    if (const auto it = atOneThousand.find(which); it != atOneThousand.end())
        state.counters["ratioTo1k"] = perLease / it->second;
}

void BM_LeaseFirstItemRunnable(benchmark::State& state) { runCase(state, Case::runnable); }
void BM_LeaseEveryItemDeferred(benchmark::State& state) { runCase(state, Case::deviceDeferred); }
void BM_LeaseEveryItemDeferredByItsFolder(benchmark::State& state) { runCase(state, Case::folderDeferred); }
void BM_LeaseEveryItemDeferredBySupportFolder(benchmark::State& state) { runCase(state, Case::supportFolderFull); }
void BM_LeaseOwnItemAfterOthersDeferredByTheirFolder(benchmark::State& state) { runCase(state, Case::othersFolderDeferred); }

BENCHMARK(BM_LeaseFirstItemRunnable)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMillisecond);
// A deferral writes nothing, so the same claim can be repeated.
BENCHMARK(BM_LeaseEveryItemDeferred)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeaseEveryItemDeferredBySupportFolder)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeaseEveryItemDeferredByItsFolder)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeaseOwnItemAfterOthersDeferredByTheirFolder)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

BENCHMARK_MAIN();
