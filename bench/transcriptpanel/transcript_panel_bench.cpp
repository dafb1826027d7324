// A transcript panel's load of 10k and 50k segments: the "Transcript load"
// and "Row tokenization" intervals from the model's own signposts, and the
// main thread's share of a same-file reload (the event-loop turn that
// applies it, the presentation build included), each as a ratio to one
// plain std::string scan of the same texts for a word, in the same run; and
// a find rebuild against a normalising scan; and row tokenization of 1k,
// 10k and 50k segments against SQLite FTS5's unicode61 tokenizer indexing
// the same texts in an in-memory table.
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"
#include "bench/support/qt_benchmark_main.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tovrin;

namespace {

std::vector<TranscriptSegment> corpus(std::int64_t count) {
    const char* words[] = {"budget", "meeting", "travel", "river", "camera", "family", "numbers", "later",
                           "morning", "report", "the", "and", "a", "we", "said"};
    std::mt19937 random(11);
    std::vector<TranscriptSegment> segments;
    for (std::int64_t i = 0; i < count; ++i) {
        std::string text;
        for (int w = 0; w < 12; ++w) text += std::string(words[random() % 15]) + " ";
        segments.push_back({i, double(i) * 3, 2.5, std::nullopt, text});
    }
    return segments;
}

double plainScanSeconds(const std::vector<TranscriptSegment>& segments) {
    const auto t0 = std::chrono::steady_clock::now();
    std::size_t hits = 0;
    for (const TranscriptSegment& s : segments) hits += s.text.find("river") != std::string::npos;
    benchmark::DoNotOptimize(hits);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double intervalSeconds(const std::vector<TraceEvent>& events, const std::string& name) {
    std::uint64_t begin = 0;
    double total = 0;
    for (const TraceEvent& e : events) {
        if (e.name != name) continue;
        if (e.phase == 'b') begin = e.timestampUs;
        if (e.phase == 'e') total += double(e.timestampUs - begin) / 1e6;
    }
    return total;
}

// The turn of the event loop that applied the load.
double awaitApplied(TranscriptSidebarModel& model, std::uint64_t before) {
    while (true) {
        const auto t0 = std::chrono::steady_clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double turn = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (model.appliedLoadCount() != before) return turn;
        std::this_thread::sleep_for(std::chrono::microseconds(100));  // untimed: the worker's share
    }
}

void BM_LoadAndReloadAgainstPlainScan(benchmark::State& state) {
    const std::vector<TranscriptSegment> segments = corpus(state.range(0));
    double load = 0, tokenize = 0, reloadTurn = 0, plain = 0;
    for (auto _ : state) {
        auto sink = std::make_shared<MemoryTraceSink>();
        TranscriptPanelInteraction interaction;
        TranscriptSidebarModel model(interaction, [&](const std::string&) {
            return QtFuture::makeReadyFuture(segments);
        });
        model.setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", sink));
        model.setMediaURL(std::filesystem::path("/bench/talk.mov"));
        awaitApplied(model, 0);
        model.reload();
        reloadTurn += awaitApplied(model, 1);
        const auto events = sink->events();
        load += intervalSeconds(events, "Transcript load") / 2;
        tokenize += intervalSeconds(events, "Row tokenization") / 2;
        plain += plainScanSeconds(segments);
    }
    const double n = double(state.iterations());
    state.counters["load_ms"] = 1000 * load / n;
    state.counters["tokenize_ms"] = 1000 * tokenize / n;
    state.counters["reload_main_thread_ms"] = 1000 * reloadTurn / n;
    state.counters["plain_scan_ms"] = 1000 * plain / n;
    state.counters["load_per_plain"] = load / plain;
    state.counters["tokenize_per_plain"] = tokenize / plain;
    state.counters["reload_main_thread_per_plain"] = reloadTurn / plain;
}
// One playback tick on the GUI thread: the current row's search and the
// follow decision (its visibility check), against a linear scan of the
// start times for the same row, in the same run.
void BM_PlaybackTickAgainstLinearScan(benchmark::State& state) {
    const auto segments = corpus(state.range(0));
    TranscriptPanelInteraction interaction;
    TranscriptSidebarModel model(interaction, [](const std::string&) {
        return QtFuture::makeReadyFuture(std::vector<TranscriptSegment>{});
    });
    model.showSegments(segments);
    model.updateVisibleRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const TranscriptPresentation& presentation = model.presentation();
    const double end = segments.back().startSeconds;
    constexpr int kTicks = 2'000;
    double tickSeconds = 0, scanSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::int64_t sum = 0;
        for (int i = 0; i < kTicks; ++i) {
            const double t = end * i / kTicks;
            const std::optional<std::int64_t> current = presentation.segmentIndex(t);
            benchmark::DoNotOptimize(model.revealFollowedRow(current, true));
            sum += current.value_or(-1);
        }
        tickSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t0 = std::chrono::steady_clock::now();
        std::int64_t scanned = 0;
        for (int i = 0; i < kTicks; ++i) {
            const double t = end * i / kTicks;
            std::int64_t row = -1;
            for (std::size_t k = 0; k < presentation.startTimes.size() && presentation.startTimes[k] <= t; ++k)
                row = std::int64_t(k);
            scanned += row;
        }
        scanSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (sum != scanned) state.SkipWithError("the search and the scan disagree");
    }
    state.counters["tick_us"] = tickSeconds / double(state.iterations()) / kTicks * 1e6;
    state.counters["scan_us"] = scanSeconds / double(state.iterations()) / kTicks * 1e6;
    state.counters["tick_to_scan"] = tickSeconds / scanSeconds;
}

// A find rebuild of 10k and 50k segments for a two-term query: the "Presentation
// build" interval (off the main thread, on the rows' documents prepared once
// per load) against a linear scan of the same texts that normalises each row
// with the search normaliser and tests both terms as token prefixes, in the
// same run; both must find the same rows.
void BM_PresentationBuildAgainstNormalizedScan(benchmark::State& state) {
    const std::vector<TranscriptSegment> segments = corpus(state.range(0));
    TranscriptPanelInteraction interaction;
    TranscriptSidebarModel model(interaction, nullptr);
    auto sink = std::make_shared<MemoryTraceSink>();
    model.setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", sink));
    model.showSegments(segments);
    // Two spellings of the same two terms, so that each iteration changes the text.
    const char* queries[] = {"budget rive", "budget  rive"};
    double build = 0, scan = 0;
    int turn = 0;
    for (auto _ : state) {
        sink->clear();
        model.setSearchText(queries[turn++ % 2]);
        model.submitFind(false);  // applied now, not after the pause
        while (model.isRebuildPending()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        build += intervalSeconds(sink->events(), "Presentation build");
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t hits = 0;
        for (const TranscriptSegment& segment : segments) {
            bool budget = false, river = false;
            for (const SearchTextToken& token : SearchTextNormalizer::tokens(segment.text)) {
                budget = budget || token.normalized.rfind("budget", 0) == 0;
                river = river || token.normalized.rfind("rive", 0) == 0;
            }
            hits += budget && river;
        }
        scan += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (hits != model.presentation().matchIDs.size()) state.SkipWithError("the build and the scan disagree");
    }
    const double n = double(state.iterations());
    state.counters["build_ms"] = 1000 * build / n;
    state.counters["normalized_scan_ms"] = 1000 * scan / n;
    state.counters["build_per_scan"] = build / scan;
}

// The texts inserted into an FTS5 table with the unicode61 tokenizer, in one
// transaction; the table is created outside the timing.
double fts5InsertSeconds(const std::vector<TranscriptSegment>& segments, benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_exec(db, "CREATE VIRTUAL TABLE rows USING fts5(text, tokenize='unicode61')", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        state.SkipWithError(db ? sqlite3_errmsg(db) : "no in-memory database");
        sqlite3_close(db);
        return 0;
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO rows(text) VALUES (?)", -1, &insert, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const TranscriptSegment& segment : segments) {
        sqlite3_bind_text(insert, 1, segment.text.c_str(), int(segment.text.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return seconds;
}

// The "Row tokenization" interval of the panel's own tokenizer against FTS5
// tokenising and indexing the same texts, in the same run.
void BM_RowTokenizationAgainstFts5(benchmark::State& state) {
    const std::vector<TranscriptSegment> segments = corpus(state.range(0));
    auto sink = std::make_shared<MemoryTraceSink>();
    const Signposter signposter("com.tovrin.mac", "TranscriptPerformance", sink);
    double rows = 0, fts = 0;
    for (auto _ : state) {
        sink->clear();
        const std::vector<CanonicalSearchPreparedFields> documents = tokenizeRows(segments, signposter);
        if (documents.size() != segments.size()) state.SkipWithError("a document per row");
        rows += intervalSeconds(sink->events(), "Row tokenization");
        fts += fts5InsertSeconds(segments, state);
    }
    const double n = double(state.iterations());
    state.counters["tokenize_ms"] = 1000 * rows / n;
    state.counters["fts5_ms"] = 1000 * fts / n;
    state.counters["tokenize_per_fts5"] = fts > 0 ? rows / fts : 0;
}

BENCHMARK(BM_RowTokenizationAgainstFts5)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlaybackTickAgainstLinearScan)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadAndReloadAgainstPlainScan)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PresentationBuildAgainstNormalizedScan)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
