// Classifying a folder listing's worth of names, against the floor of one
// hashed-set lookup per name.
#include "Tovrin/core/core.h"
#include "Tovrin/files/document_kind.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::size_t kNames = 1'000'000;

// Built on the first call and shared by both benchmarks, so they read the same strings and the
// building stays outside the timed loops.
const std::vector<std::string>& names() {
    static const std::vector<std::string> list = [] {
        const char* extensions[] = {"jpg", "MOV", "mp3", "md", "pdf", "txt", "log", "tif", "", "JSON", "heic", "zip"};
        std::vector<std::string> out;
        out.reserve(kNames);
        for (std::size_t i = 0; i < kNames; ++i) {
            std::string name = "folder/Item " + std::to_string(i);
            const char* extension = extensions[i % std::size(extensions)];
            // An empty extension adds no dot: item 0 is "folder/Item 0.jpg", while item 8 is just
            // "folder/Item 8".
            if (*extension) name += std::string(".") + extension;
            out.push_back(std::move(name));
        }
        return out;
    }();
    return list;
}

void BM_ClassifyMillionNames(benchmark::State& state) {
    const auto& list = names();
    for (auto _ : state) {
        // Adds 1 for each name classified as a document. Handing the total to DoNotOptimize keeps
        // the compiler from dropping the calls.
        int documents = 0;
        for (const auto& name : list)
            documents += tovrin::classifyMediaKind(name, std::nullopt, false).kind == tovrin::MediaKind::document;
        benchmark::DoNotOptimize(documents);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kNames));
}
BENCHMARK(BM_ClassifyMillionNames)->Unit(benchmark::kMillisecond);

// The floor: the extension taken and looked up once in one hashed set.
void BM_BareHashedSetLookupMillionNames(benchmark::State& state) {
    const auto& list = names();
    // The views point at string literals, which outlive the set. Of the generated extensions, jpg
    // and heic are listed here; tif is not, as only tiff is.
    const std::unordered_set<std::string_view> set{"jpg", "jpeg", "png", "heic", "heif", "tiff"};
    for (auto _ : state) {
        int hits = 0;
        for (const auto& name : list) hits += set.contains(tovrin::pathExtension(name));
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kNames));
}
BENCHMARK(BM_BareHashedSetLookupMillionNames)->Unit(benchmark::kMillisecond);

}  // namespace
// Holds the main function, so another file linked into the same program must not define one too.
BENCHMARK_MAIN();
