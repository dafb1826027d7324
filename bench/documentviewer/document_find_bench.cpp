// BM_BooleanFind: one native find of a three-clause query over an 8 MiB
// text, paragraph by paragraph, beside a plain QString::indexOf scan of the
// same text for the query's first term (the floor: no tokens, no paragraphs);
// counters: milliseconds of each, find / scan, paragraphs matched (ranges).
// BM_TypingSession: a find session typing a 24-letter query one key every
// 30 ms over the same text, then the debounce passing; counters: keys typed
// and evaluations run (one per burst, never one per key) and the burst's
// milliseconds from the last key to the result.
//
//   tovrin_document_find_bench
#include "Tovrin/documentrendering/document_search_evaluation.h"
#include "Tovrin/documentviewer/document_find_session.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_delay_timer.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// About 8 MiB of UTF-16 prose: every fifth line holds the three terms.
const QString& prose() {
    static const QString text = [] {
        const QString lines[] = {
            QStringLiteral("The river ran past the old mill and the village green."),
            QStringLiteral("A caf\u00e9 by the bridge served tea to walkers in the rain."),
            QStringLiteral("On the bank the river widened, and no flood came that year; a heron stood still."),
            QStringLiteral("Nobody remembered when the mill wheel had last turned.\r"),
            QStringLiteral("Children counted boats from the quay until the light went."),
        };
        QString out;
        out.reserve(qsizetype(tovrin::kTextDocumentSizeLimit / 2));
        for (int i = 0; out.size() * 2 < tovrin::kTextDocumentSizeLimit - 200; ++i)
            out += lines[i % 5] + QChar('\n');
        return out;
    }();
    return text;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_BooleanFind(benchmark::State& state) {
    const QString& text = prose();
    Clock::duration find{}, scan{};
    std::size_t ranges = 0;
    qsizetype hits = 0;
    for (auto _ : state) {
        auto began = Clock::now();
        const auto result = tovrin::DocumentSearchEvaluation::evaluate("river AND bank AND NOT drought", text,
                                                                       tovrin::DocumentRenderer::nativeText);
        find += Clock::now() - began;
        ranges = result.ranges.size();
        benchmark::DoNotOptimize(result);
        began = Clock::now();
        hits = 0;
        for (qsizetype at = text.indexOf(u"river", 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(u"river", at + 5, Qt::CaseInsensitive))
            ++hits;
        scan += Clock::now() - began;
        benchmark::DoNotOptimize(hits);
    }
    const double n = double(state.iterations());
    state.counters["find_ms"] = milliseconds(find) / n;
    state.counters["scan_ms"] = milliseconds(scan) / n;
    state.counters["find_per_scan"] = milliseconds(find) / std::max(milliseconds(scan), 1e-9);
    state.counters["ranges"] = double(ranges);
    state.counters["scan_hits"] = double(hits);
}
BENCHMARK(BM_BooleanFind)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TypingSession(benchmark::State& state) {
    const std::string query = "river AND bank NOT flood";
    std::int64_t evaluations = 0, keys = 0;
    Clock::duration burst{};
    for (auto _ : state) {
        auto timers = std::make_shared<tovrin::test::FakeDelayTimer>();
        tovrin::DocumentFindSession session({timers, nullptr, nullptr, nullptr});
        session.setDocument("/bench/prose.txt", tovrin::DocumentRenderer::nativeText);
        const auto document = tovrin::LoadedTextDocument::plain(prose());
        session.updateNativeText(&document);
        for (std::size_t i = 1; i <= query.size(); ++i) {
            session.setQuery(query.substr(0, i));
            timers->advance(30ms);
            ++keys;
        }
        const auto began = Clock::now();
        timers->advance(tovrin::DocumentFindSession::kDebounce);
        tovrin::test::runEventsUntil([&] { return !session.isSearching(); }, 60000);
        burst += Clock::now() - began;
        evaluations += session.evaluationCount();
    }
    const double n = double(state.iterations());
    state.counters["keys"] = double(keys) / n;
    state.counters["evaluations"] = double(evaluations) / n;
    state.counters["burst_ms"] = milliseconds(burst) / n;
}
BENCHMARK(BM_TypingSession)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
