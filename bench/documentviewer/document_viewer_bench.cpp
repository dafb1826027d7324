// BM_WordCount: the viewer's word count (Unicode word boundaries that begin
// a word) over an 8 MiB UTF-8 prose file decoded once, beside `wc -w` on the
// same file started in each iteration; counters: ours and wc's milliseconds,
// ours / wc, and both counts (wc counts white-space runs, so it is only a
// rough check).
// BM_StampRoundTrip: the change watch's revision stamp read on a worker and
// its result posted back to the main thread's event loop, beside a plain
// stat of the same file; counters: microseconds of each and the ratio.
//
//   tovrin_documentviewer_bench
#include "Tovrin/documentrendering/document_content_revision.h"
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/documentviewer/document_word_count.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "bench/support/qt_benchmark_main.h"
#include "tests/support/temp_folder.h"

#include <QMetaObject>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Under TMPDIR, removed with its file at exit.
struct Scratch {
    tovrin::test::TempFolder folder;
    fs::path prose;
    Scratch() {
        prose = folder / "prose.txt";
        const std::string line =
            "The caf\xC3\xA9 on the corner opens at seven; na\xC3\xAFve questions \xE2\x80\x94 and 42 answers \xE2\x80\x94 welcome.\n";
        std::string bytes;
        while (bytes.size() + line.size() <= std::size_t(tovrin::kTextDocumentSizeLimit)) bytes += line;
        std::ofstream(prose, std::ios::binary) << bytes;
    }
};

const Scratch& scratch() {
    static const Scratch s;
    return s;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// `wc -w FILE`: its count, and its wall time in total.
long wcWords(const fs::path& file, Clock::duration& total) {
    const auto began = Clock::now();
    FILE* pipe = ::popen(("wc -w < '" + file.string() + "'").c_str(), "r");
    long words = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%ld", &words) != 1) words = -1;
        ::pclose(pipe);
    }
    total += Clock::now() - began;
    return words;
}

void BM_WordCount(benchmark::State& state) {
    const auto load = tovrin::LoadedTextDocument::read(scratch().prose, tovrin::DocumentRenderer::nativeText);
    if (!load) {
        state.SkipWithError("the prose file did not load");
        return;
    }
    const QString text = load.document().text();
    Clock::duration ours{}, theirs{};
    std::int64_t words = 0;
    long wc = 0;
    for (auto _ : state) {
        const auto began = Clock::now();
        words = tovrin::countDocumentWords(text);
        ours += Clock::now() - began;
        benchmark::DoNotOptimize(words);
        state.PauseTiming();
        wc = wcWords(scratch().prose, theirs);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = milliseconds(ours) / n;
    state.counters["wc_ms"] = milliseconds(theirs) / n;
    state.counters["ours_per_wc"] = milliseconds(ours) / std::max(milliseconds(theirs), 1e-9);
    state.counters["words"] = double(words);
    state.counters["wc_words"] = double(wc);
}
BENCHMARK(BM_WordCount)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StampRoundTrip(benchmark::State& state) {
    tovrin::TaskLauncher launcher(1);
    const fs::path file = scratch().prose;
    Clock::duration roundTrips{}, plain{};
    constexpr int kReads = 200;
    for (auto _ : state) {
        auto began = Clock::now();
        for (int i = 0; i < kReads; ++i) {
            std::atomic<bool> back{false};
            launcher.launch("stamp", [&](std::stop_token) {
                auto revision = tovrin::DocumentContentRevision::current(file);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [&, revision] {
                        benchmark::DoNotOptimize(revision);
                        back = true;
                    },
                    Qt::QueuedConnection);
            });
            while (!back) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        roundTrips += Clock::now() - began;
        began = Clock::now();
        for (int i = 0; i < kReads; ++i) {
            struct stat status {};
            benchmark::DoNotOptimize(::stat(file.c_str(), &status));
        }
        plain += Clock::now() - began;
    }
    const double n = double(state.iterations()) * kReads;
    const double ours = std::chrono::duration<double, std::micro>(roundTrips).count() / n;
    const double stat = std::chrono::duration<double, std::micro>(plain).count() / n;
    state.counters["round_trip_us"] = ours;
    state.counters["stat_us"] = stat;
    state.counters["round_trip_per_stat"] = ours / std::max(stat, 1e-9);
}
BENCHMARK(BM_StampRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

TOVRIN_QT_BENCHMARK_MAIN()
