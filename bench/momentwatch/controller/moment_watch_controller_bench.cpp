// The Moment Watch controller's load and first evaluation of 50 saved
// watches, against the query engine's own first page and exact summary of
// the same watches called directly, in the same run.
//
// Corpus: the engine benchmark's full-text corpus (1,000 transcripts of 100
// segments, 100k segments, in 100 folders; TOVRIN_BENCH_LARGE=1 adds the 1M
// corpus). 50 watches over all folders, each for another word of the
// vocabulary, saved in a real "moment-watches.sqlite". The controller runs
// over its production engine bindings and store access on a Qt event loop;
// the baseline reads the same records and calls evaluatePage (50 files) and
// exactSummary (pages of 100 files) for each watch in turn on one thread.
// "ratio" is the controller's time over that baseline's. The controller
// evaluates each watch's page and summary side by side, so a second
// baseline does the same on two plain threads: "paired_ratio" over it is
// what the controller itself costs (store actor, replies posted to the
// main thread, live-state bookkeeping).
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"
#include "Tovrin/momentwatch/store/moment_watch_store.h"
#include "Tovrin/transcripts/transcripts.h"

#include "bench/momentwatch/full_text_watch_corpus.h"
#include "bench/support/generated_sentences.h"
#include "bench/support/generated_transcript_corpus.h"
#include "bench/support/qt_benchmark_main.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWatches = 50;

struct Corpus : bench::GeneratedTranscriptCorpus {
    fs::path watchesFile = folder / MomentWatchStore::kDatabaseFileName;
    std::vector<MomentWatchDefinition> watches;
};

// The engine benchmark's corpus (same seed, sizes and folders), with 50 saved watches.
Corpus& corpus(std::int64_t segments) {
    Corpus& c = bench::fullTextWatchCorpus<Corpus>(segments);
    if (!c.watches.empty()) return c;
    auto store = MomentWatchStore::open(c.watchesFile);
    // From the engine benchmark's word (about one segment in 300) to rarer ones.
    for (int i = 0; i < kWatches; ++i) {
        c.watches.push_back(
            bench::watchOver(c.folders, bench::generatedWord(300 + i * 10), "Bench " + std::to_string(i)));
        store->create(c.watches.back());
    }
    return c;
}

// Runs the event loop until done holds; false after a minute.
bool runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(60'000);
    while (!done() && bound.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

void BM_ControllerLoadAndFirstEvaluation(benchmark::State& state) {
    Corpus& c = corpus(state.range(0));
    const std::set<std::string> enabled(c.folders.begin(), c.folders.end());
    for (auto _ : state) {
        // Controller and baseline alternate, so a change in the machine's load touches both; best of three each.
        double controllerMs = 1e300;
        double baseMs = 1e300;
        double pairedMs = 1e300;
        std::int64_t controllerMoments = 0;
        std::int64_t baseMoments = 0;
        std::int64_t pairedMoments = 0;
        int current = 0;
        for (int repeat = 0; repeat < 3; ++repeat) {
            {
                auto access = std::make_shared<MomentWatchStoreAccess>(
                    [file = c.watchesFile] { return MomentWatchStore::open(file); });
                auto transcripts = c.store;
                MomentWatchController controller(MomentWatchController::engineOperations(
                    [transcripts] { return transcripts; }, [enabled] { return enabled; }, nullptr, nullptr, access));
                bool loaded = false;
                const auto start = Clock::now();
                controller.load([&] { loaded = true; });
                if (!runUntil([&] { return loaded; })) {
                    state.SkipWithError("the load did not finish");
                    return;
                }
                controllerMs =
                    std::min(controllerMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                controllerMoments = 0;
                current = 0;
                for (const auto& [id, live] : controller.states()) {
                    if (live.summary) controllerMoments += live.summary->momentCount;
                    current += live.freshness.kind == MomentWatchFreshness::Kind::current ? 1 : 0;
                }
            }
            const auto start = Clock::now();
            auto store = MomentWatchStore::open(c.watchesFile);
            std::vector<MomentWatchStoredRecord> records;
            store->writer()->read([&](Connection& db) { records = MomentWatchStore::loadRecords(db); });
            baseMoments = 0;
            for (const auto& record : records) {
                const MomentWatchDefinition* watch = record.definition.valid();
                if (!watch) continue;
                const MomentWatchQueryEngine engine(c.store, nullptr, MomentWatchQueryEngine::defaultScanDirectory,
                                                    MomentWatchQueryEngine::defaultMediaDuration);
                const MomentPage page =
                    engine.evaluatePage(*watch, enabled, {MomentWatchController::kPageSize, std::nullopt});
                benchmark::DoNotOptimize(page);
                baseMoments += engine.exactSummary(*watch, enabled, MomentWatchController::kSummaryPageSize).momentCount;
            }
            baseMs = std::min(baseMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());

            // The same two calls per watch on two threads, as the controller runs them.
            const auto pairedStart = Clock::now();
            auto pairedStore = MomentWatchStore::open(c.watchesFile);
            pairedStore->writer()->read([&](Connection& db) { records = MomentWatchStore::loadRecords(db); });
            pairedMoments = 0;
            for (const auto& record : records) {
                const MomentWatchDefinition* watch = record.definition.valid();
                if (!watch) continue;
                const MomentWatchQueryEngine engine(c.store, nullptr, MomentWatchQueryEngine::defaultScanDirectory,
                                                    MomentWatchQueryEngine::defaultMediaDuration);
                std::thread pageThread([&] {
                    benchmark::DoNotOptimize(
                        engine.evaluatePage(*watch, enabled, {MomentWatchController::kPageSize, std::nullopt}));
                });
                pairedMoments +=
                    engine.exactSummary(*watch, enabled, MomentWatchController::kSummaryPageSize).momentCount;
                pageThread.join();
            }
            pairedMs = std::min(pairedMs, std::chrono::duration<double, std::milli>(Clock::now() - pairedStart).count());
        }

        state.SetIterationTime(controllerMs / 1000);
        state.counters["controller_ms"] = controllerMs;
        state.counters["base_ms"] = baseMs;
        state.counters["paired_ms"] = pairedMs;
        state.counters["ratio"] = controllerMs / std::max(1e-6, baseMs);
        state.counters["paired_ratio"] = controllerMs / std::max(1e-6, pairedMs);
        state.counters["watches"] = double(kWatches);
        state.counters["current"] = double(current);
        state.counters["moments"] = double(controllerMoments);
        if (current != kWatches || controllerMoments != baseMoments || pairedMoments != baseMoments)
            state.SkipWithError("the controller's results differ from the engine's");
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100'000);
    if (std::getenv("TOVRIN_BENCH_LARGE")) b->Arg(1'000'000);
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ControllerLoadAndFirstEvaluation)->Apply(sizes);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
