// The Moment Watch query engine's entry points at a large user's size, each
// against a plain baseline measured in the same run.
//
// Full text: 10,000 transcripts of 100 segments (1M segments) in 100 folders,
// one watch over all of them (the default run: 1,000 transcripts, 100k
// segments; TOVRIN_BENCH_LARGE=1 adds the 1M corpus), for a rare, a
// mid-frequency and a common word (vocabulary ranks 3000, 300 and 5). The
// first page (50 files) and the exact summary (pages of 100 files) against
// the same FTS5 MATCH counted through one plain prepared statement (base),
// and against the one counting query of the watch's raw summary (count: the
// matches in the watch's folders and their files); the peaks are the
// resident memory each call added.
// Tag-aware: 5,000 tagged files in 10 folders, a watch of tags alone: the
// exact summary asked for pages of 5,000 down to 100 files (a page that
// prepared afresh and visited the candidates from the start each cost about
// what one of every file costs) against one evaluateTaggedPage of every
// candidate.
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcripts.h"

#include "bench/momentwatch/full_text_watch_corpus.h"
#include "bench/support/generated_sentences.h"
#include "bench/support/generated_transcript_corpus.h"
#include "bench/support/peak_resident.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& body, int repeats = 3) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        body();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

void BM_FullTextWatch(benchmark::State& state) {
    bench::GeneratedTranscriptCorpus& corpus = bench::fullTextWatchCorpus(state.range(0));
    const std::string word = bench::generatedWord(int(state.range(1)));
    const auto watch = bench::watchOver(corpus.folders, word);
    const std::set<std::string> enabled(corpus.folders.begin(), corpus.folders.end());
    const MomentWatchQueryEngine engine(corpus.store, nullptr, nullptr, nullptr);
    const std::string expression = MomentWatchQueryEngine::prepareTranscriptQuery(watch, enabled).expression;
    for (auto _ : state) {
        MomentPage page;
        MomentWatchExactSummary summary;
        MomentWatchRawSummary counted;
        std::int64_t matched = 0;
        const double pageMs = millisecondsOf([&] { page = engine.evaluatePage(watch, enabled, {50, std::nullopt}); });
        double exactMs = 0;
        const double exactPeak = bench::peakResidentMiBOf(
            [&] { exactMs = millisecondsOf([&] { summary = engine.exactSummary(watch, enabled, 100); }, 1); });
        const double baseMs = millisecondsOf([&] {
            corpus.store->writer()->read([&](Connection& db) {
                Statement count = db.prepare("SELECT count(*) FROM segments_fts WHERE segments_fts MATCH ?");
                count.bind(1, expression);
                count.step();
                matched = count.columnInt64(0);
            });
        });
        double countMs = 0;
        const double countPeak = bench::peakResidentMiBOf(
            [&] { countMs = millisecondsOf([&] { counted = engine.rawSummary(watch, enabled); }); });
        state.SetIterationTime(exactMs / 1000);
        state.counters["page_ms"] = pageMs;
        state.counters["exact_ms"] = exactMs;
        state.counters["base_ms"] = baseMs;
        state.counters["count_ms"] = countMs;
        state.counters["page_ratio"] = pageMs / std::max(1e-6, baseMs);
        state.counters["exact_ratio"] = exactMs / std::max(1e-6, baseMs);
        state.counters["exact_vs_count"] = exactMs / std::max(1e-6, countMs);
        state.counters["exact_peak_MiB"] = exactPeak;
        state.counters["count_peak_MiB"] = countPeak;
        state.counters["segments"] = double(summary.rawSegmentCount);
        state.counters["base_segments"] = double(matched);
        state.counters["files"] = double(summary.fileCount);
        state.counters["moments"] = double(summary.momentCount);
        state.counters["page_moments"] = double(page.matches.size());
        if (summary.rawSegmentCount != counted.segmentCount || summary.fileCount != counted.fileCount)
            state.SkipWithError("the exact and raw counts differ");
    }
}

void fullTextSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"segments", "rank"});
    std::vector<std::int64_t> sizes = {100'000};
    if (std::getenv("TOVRIN_BENCH_LARGE")) sizes.push_back(1'000'000);
    for (const std::int64_t size : sizes)
        for (const std::int64_t rank : {3000, 300, 5}) b->Args({size, rank});
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_FullTextWatch)->Apply(fullTextSizes);

constexpr int kTaggedFiles = 5000;
constexpr int kTaggedFolders = 10;

struct TaggedCorpus {
    fs::path folder = bench::makeBenchTempFolder();
    std::vector<std::string> folders;
    std::shared_ptr<UserTagStore> tags;
    std::shared_ptr<TranscriptStore> transcripts;
    ~TaggedCorpus() {
        tags.reset();
        transcripts.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

TaggedCorpus& taggedCorpus() {
    static const std::unique_ptr<TaggedCorpus> corpus = [] {
        auto c = std::make_unique<TaggedCorpus>();
        const std::string root = fs::canonical(c->folder).string();
        // Scratch folders have no volume UUID; the tag identities need one.
        VolumeFacts facts;
        facts.mountPoint = root;
        facts.uuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
        facts.supportsPersistentIDs = true;
        const auto volumes = std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{facts});
        c->tags = std::make_shared<UserTagStore>(UserTagStore::openWriter(c->folder / "user-tags.sqlite"), volumes);
        c->transcripts = std::make_shared<TranscriptStore>(c->folder / "transcripts.sqlite");
        std::vector<UserTagSource> observed;
        for (int f = 0; f < kTaggedFolders; ++f) {
            c->folders.push_back(root + "/folder" + std::to_string(f));
            fs::create_directories(c->folders.back());
        }
        for (int i = 0; i < kTaggedFiles; ++i) {
            const std::string path = c->folders[i % kTaggedFolders] + "/clip" + std::to_string(i) + ".mov";
            std::ofstream(path, std::ios::binary) << "clip " << i;
            observed.push_back(UserTagSource::observe(path, Uuid::random(), false, *volumes));
        }
        const auto sources = c->tags->resolveSources(observed);
        std::vector<UserTagTarget> targets;
        for (const auto& source : sources) targets.push_back({source.id, UserTagExtent::range(MomentInterval(5, 15))});
        c->tags->assignTags({"Highlight"}, targets, sources);
        return c;
    }();
    return *corpus;
}

void BM_TaggedExactSummaryByPages(benchmark::State& state) {
    TaggedCorpus& corpus = taggedCorpus();
    const auto watch = bench::watchOver(corpus.folders, "tag:highlight");
    const std::set<std::string> enabled(corpus.folders.begin(), corpus.folders.end());
    const MomentWatchQueryEngine engine(corpus.transcripts, corpus.tags, nullptr,
                                        [](const std::string&) { return std::optional<double>(60); });
    const std::int64_t pageSize = state.range(0);
    for (auto _ : state) {
        MomentWatchExactSummary summary;
        MomentPage all;
        double exactMs = 0;
        const double exactPeak = bench::peakResidentMiBOf(
            [&] { exactMs = millisecondsOf([&] { summary = engine.exactSummary(watch, enabled, pageSize); }, 1); });
        const double oneMs = millisecondsOf(
            [&] { all = engine.evaluateTaggedPage(watch, enabled, {MomentWatchQueryEngine::kEveryFile, std::nullopt}, false); },
            1);
        const double pages = double((kTaggedFiles + pageSize - 1) / pageSize);
        state.SetIterationTime(exactMs / 1000);
        state.counters["pages"] = pages;
        state.counters["exact_ms"] = exactMs;
        state.counters["one_page_ms"] = oneMs;
        state.counters["ratio"] = exactMs / std::max(1e-6, oneMs);
        state.counters["ms_per_page"] = exactMs / pages;
        state.counters["exact_peak_MiB"] = exactPeak;
        state.counters["moments"] = double(summary.momentCount);
        if (summary.momentCount != kTaggedFiles || all.matches.size() != std::size_t(kTaggedFiles))
            state.SkipWithError("wrong Moment count");
    }
}
BENCHMARK(BM_TaggedExactSummaryByPages)
    ->Arg(5000)
    ->Arg(1000)
    ->Arg(250)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
