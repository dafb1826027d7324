// The agent's status request (the controller's snapshot of a running
// runtime) with 10,000 queued rows, as a ratio to the same request over an
// empty queue in the same run: the count reads one page of 32, so the ratio
// grows only by decoding those 32 rows, and "ratioTo1k" (against 1,000
// queued rows) should stay near 1 however long the queue grows.
#include "Tovrin/database/database.h"
#include "Tovrin/embeddings/table_embedding_provider.h"
#include "Tovrin/intelligenceruntime/intelligence_agent_runtime_controller.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "bench/support/qt_benchmark_main.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

// Fills the runtime's transcription slot without doing any work. Queueing and status requests need
// no transcript, so a call to transcribePlain means the setup is wrong, and it throws instead of
// adding to the timings.
class IdleEngine final : public Transcribing {
public:
    double nominalRealtimeSpeed() const override { return 1.0; }
    TranscriptDocument transcribePlain(const std::filesystem::path&, std::stop_token) override {
        throw std::runtime_error("not in this benchmark");
    }
};

// One activated runtime over a library in its own temporary folder, so rigs with different queue
// lengths can run side by side without sharing rows.
struct Rig {
    std::filesystem::path folder;
    std::unique_ptr<IntelligenceAgentRuntimeController> controller;

    explicit Rig(int queued) {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/tovrin-runtime-bench-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        folder = pattern;
        const auto support = folder / "Support";
        std::filesystem::create_directories(support);
        // Called for its effect on disk, with the result dropped: seed opens a bare connection and
        // inserts straight into the library's tables, so they must exist by then.
        LibraryStore::open(support / LibraryStore::kFileName);
        if (queued > 0) seed(support / LibraryStore::kFileName, queued);
        IntelligenceAgentRuntimeController::Hooks hooks;
        // Captures support by value because the hook moves into the controller and outlives this
        // constructor's locals.
        hooks.makeRuntime = [support] {
            TovrinIntelligenceRuntime::Dependencies d;
            d.transcriptionEngine = std::make_shared<IdleEngine>();
            d.textEmbeddingProvider = std::make_shared<TableEmbeddingProvider>(
                "table-recipe-v1", std::map<std::string, std::vector<float>>{}, std::vector<float>{1, 0, 0});
            d.deviceEnvironmentMonitor = std::make_shared<SilentDeviceEnvironmentMonitor>();
            d.report = [](const TovrinFailure&) {};
            d.thermalStateIsCritical = [] { return false; };
            return std::make_unique<TovrinIntelligenceRuntime>(support, IntelligenceProcessOwner::agent, std::move(d));
        };
        controller = std::make_unique<IntelligenceAgentRuntimeController>(std::move(hooks));
        // Activation ends before the constructor returns, so the first timed request doesn't
        // include it.
        wait(controller->activate());
    }
    ~Rig() {
        // Order matters: the runtime is quiesced, then the controller destroyed, and the folder
        // holding its database goes last.
        wait(controller->quiesce(std::chrono::hours(1), std::chrono::hours(1)));
        controller.reset();
        std::filesystem::remove_all(folder);
    }

    // Polls while running this thread's events, since a blocking wait would stall a future whose
    // completion is delivered through this event loop. result() also rethrows an exception stored
    // in the future.
    template <typename T>
    static T wait(QFuture<T> future) {
        while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return future.result();
    }
    static void seed(const std::filesystem::path& file, int count) {
        DatabaseOptions options;
        Connection db = Connection::open(file, options);
        // Numbers 1 to count. The first SELECT is unconditional, so a count of 0 would still give
        // one row, which is why the constructor seeds only when queued is above 0.
        const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) + ") ";
        db.execute("BEGIN");
        // Row 42 becomes asset-00000042 with revision rev-00000042. The two inserts below copy
        // their keys from assets, so this one has to run first.
        db.execute(n + "INSERT INTO assets (asset_id, first_observed_at, last_observed_at, current_revision_id, created_at)"
                       " SELECT printf('asset-%08d', i), '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000',"
                       " printf('rev-%08d', i), '2026-01-01 00:00:00.000' FROM n");
        db.execute("INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value)"
                   " SELECT current_revision_id, asset_id, '2026-01-01 00:00:00.000', 'size', X'01' FROM assets");
        // One queued row per asset, so the queue is exactly count rows long.
        db.execute("INSERT INTO intelligence_state (asset_id, capability_id, recipe_identifier, revision_id, state,"
                   " priority, attempt_count, queued_at, generation)"
                   " SELECT asset_id, 'benchmark-capability', 'recipe', current_revision_id, 'queued', 'maintenance', 0,"
                   " '2026-01-01 00:00:00.000', 1 FROM assets");
        db.execute("COMMIT");
    }

    // Seconds per status request, over rounds requests.
    double statusSeconds(int rounds) {
        // Requests run one after another, and the mean includes the polling in wait, which is the
        // same for every rig.
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            const auto status = wait(controller->snapshot());
            if (status.queuedWorkCount < 0) std::abort();
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
    }
};

void BM_StatusWith10kQueuedRows(benchmark::State& state) {
    Rig empty(0);
    Rig thousand(1000);
    Rig full(10000);
    // Checks the setup before timing: if the seeded rows were not seen, or had already been worked
    // off, the count would differ and the ratios would compare the wrong queues.
    if (Rig::wait(full.controller->snapshot()).queuedWorkCount != 32) std::abort();
    double emptySeconds = 0;
    double thousandSeconds = 0;
    double fullSeconds = 0;
    // The three rigs take turns within each iteration, so a change in machine load falls on all of
    // them and largely cancels in the ratios.
    for (auto _ : state) {
        emptySeconds += empty.statusSeconds(20);
        thousandSeconds += thousand.statusSeconds(20);
        fullSeconds += full.statusSeconds(20);
    }
    state.counters["ratioTo0"] = fullSeconds / emptySeconds;
    state.counters["ratioTo1k"] = fullSeconds / thousandSeconds;
    // Each iteration added a mean per request, so dividing by the iterations gives the overall
    // mean: a sum of 0.004 s over 20 iterations is 200 microseconds.
    state.counters["statusMicroseconds"] = fullSeconds / double(state.iterations()) * 1e6;
}
// 20 iterations of 20 requests make 400 per rig. The reported time covers all three rigs together,
// so the counters are the figures to read.
BENCHMARK(BM_StatusWith10kQueuedRows)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tovrin

TOVRIN_QT_BENCHMARK_MAIN()
