// The folder search index against making every document afresh, over
// generated file names: a re-query with the index warm (no name tokenised
// again) against the first query that tokenises them all, both timed in the
// same run and reported as "cold_per_warm" ("documents_cold_per_warm" for
// making the documents alone, without the evaluation); at 10,000 items with one item in
// a hundred renamed between the queries (its tokens made again), and at
// 50,000 with none renamed.
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/folder_search_index.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tovrin;
using Clock = std::chrono::steady_clock;

// Each iteration of run puts two queries to one FolderSearchIndex, a cold one and a warm one, and
// takes a clock reading between making the documents and matching them. Names may be changed
// between the queries and are changed back afterwards, so every iteration starts from the same
// list. The counters come from these clock readings, whereas the harness's own time covers the
// whole loop body, renaming included.
struct Item {
    std::filesystem::path id;
    std::string displayName;
    std::filesystem::path url;
};

std::vector<Item> items(std::size_t count) {
    static const char* const words[] = {"Beach", "interview", "Harbour", "walk", "Café", "room tone", "take",
                                        "Opening", "budget review", "Überblick", "drone", "B-roll"};
    // The fixed seed yields the same names in every run, so results can be compared.
    std::mt19937 random(7);
    std::vector<Item> made;
    made.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The number keeps names unique when the same words are drawn again. The leading
        // std::string is needed because two character pointers cannot be added.
        std::string name = std::string(words[random() % std::size(words)]) + " " +
                           words[random() % std::size(words)] + " " + std::to_string(i) + ".mov";
        const std::filesystem::path url = "/home/guest/Videos/Trip/" + name;
        made.push_back({url, name, url});
    }
    return made;
}

std::size_t matches(const CanonicalSearchQuery& query, const std::vector<CanonicalSearchPreparedFields>& documents) {
    const auto& defaults = CanonicalSearchCapabilities::folderItems().defaultFields;
    std::size_t found = 0;
    // Tests every document without stopping early, so the cold and the warm query do the same
    // amount of evaluation.
    for (const auto& document : documents) found += matchesPrepared(query.expression, defaults, document) ? 1 : 0;
    return found;
}

void run(benchmark::State& state, std::size_t count, std::size_t renamedEvery) {
    std::vector<Item> listed = items(count);
    // Parsed once, ahead of the loop, so parsing is in neither timing.
    const CanonicalSearchQuery query = *CanonicalSearchQueryParser::parse("beach interview").query;
    double coldSeconds = 0, warmSeconds = 0, coldDocumentSeconds = 0, warmDocumentSeconds = 0;
    std::int64_t warmTokenizations = 0;
    for (auto _ : state) {
        // The index must be new in each iteration; one kept from the last pass would already hold
        // tokens, and the first query would not be cold.
        FolderSearchIndex index;
        index.reset("/home/guest/Videos/Trip");
        const auto coldStart = Clock::now();
        // The documents stay alive until the end of the loop body, so freeing them falls outside
        // the timed spans.
        const auto coldDocuments = index.documents(listed, false);
        const auto coldMade = Clock::now();
        benchmark::DoNotOptimize(matches(query, coldDocuments));
        const auto coldEnd = Clock::now();
        // Zero means no renames, and the test also keeps the loop from stepping by 0 forever. With
        // 10,000 items and a step of 100, items 0, 100 and so on to 9,900 change, 100 in all. Only
        // the display name changes; id and url stay as they were.
        if (renamedEvery)
            for (std::size_t i = 0; i < listed.size(); i += renamedEvery) listed[i].displayName += " (2)";
        // The index's counter already includes the cold query, so the warm share is the difference
        // from this value.
        const std::int64_t before = index.tokenizations;
        const auto warmStart = Clock::now();
        const auto warmDocuments = index.documents(listed, false);
        const auto warmMade = Clock::now();
        benchmark::DoNotOptimize(matches(query, warmDocuments));
        const auto warmEnd = Clock::now();
        coldDocumentSeconds += std::chrono::duration<double>(coldMade - coldStart).count();
        warmDocumentSeconds += std::chrono::duration<double>(warmMade - warmStart).count();
        warmTokenizations += index.tokenizations - before;
        coldSeconds += std::chrono::duration<double>(coldEnd - coldStart).count();
        warmSeconds += std::chrono::duration<double>(warmEnd - warmStart).count();
        // Takes off the four characters of the added suffix. Without this the names would grow
        // with each iteration, and the cold query would work on different text each time.
        if (renamedEvery)
            for (std::size_t i = 0; i < listed.size(); i += renamedEvery)
                listed[i].displayName.resize(listed[i].displayName.size() - 4);
    }
    const double iterations = double(state.iterations());
    state.counters["items"] = double(count);
    state.counters["cold_ms"] = coldSeconds / iterations * 1e3;
    state.counters["warm_ms"] = warmSeconds / iterations * 1e3;
    // Both sums cover the same iterations, so the count cancels and the totals divide directly.
    state.counters["cold_per_warm"] = coldSeconds / warmSeconds;
    // The documents alone, without the evaluation both queries share.
    state.counters["documents_cold_per_warm"] = coldDocumentSeconds / warmDocumentSeconds;
    state.counters["warm_tokenizations"] = double(warmTokenizations) / iterations;
}

void BM_TenThousandItemsOneInAHundredRenamed(benchmark::State& state) { run(state, 10'000, 100); }
void BM_FiftyThousandItemsRequeried(benchmark::State& state) { run(state, 50'000, 0); }

BENCHMARK(BM_TenThousandItemsOneInAHundredRenamed)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FiftyThousandItemsRequeried)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
