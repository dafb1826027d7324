// The re-indenter in MB/s on generated JSON, against a plain byte copy of the
// same buffer and against nlohmann's parse + dump(2).
#include "Tovrin/jsonreindenter/json_text_reindenter.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>

namespace {

// Records of mixed values, about `bytes` long; with `nonAscii` the strings are
// mostly accented Latin, Greek and CJK text.
std::string makeDocument(std::size_t bytes, bool nonAscii) {
    // The fixed seed makes the text identical in every run, so timings of different builds can be
    // compared.
    std::mt19937 random(7);
    const char* asciiWords[] = {"alpha", "beta", "gamma", "delta", "transcript", "segment"};
    const char* wideWords[] = {"café", "Ελλάδα", "日本語", "naïve", "résumé", "東京"};
    std::string text = "[";
    int record = 0;
    // Length is checked only between records, so the text ends on a whole record and overshoots
    // bytes by less than one record plus the closing bracket.
    while (text.size() < bytes) {
        if (record++) text += ',';
        text += "{\"id\":" + std::to_string(random()) + ",\"start\":" + std::to_string(random() % 100000) + ".25,\"words\":[";
        for (int w = 0; w < 6; ++w) {
            if (w) text += ',';
            text += '"';
            text += nonAscii ? wideWords[random() % 6] : asciiWords[random() % 6];
            text += '"';
        }
        text += "],\"final\":true,\"speaker\":null}";
    }
    text += "]";
    return text;
}

const std::string& document(std::size_t megabytes, bool nonAscii) {
    // Holds two sizes: 100 takes the second row and every other value the first, so a further size
    // in the argument list needs a row of its own. Texts are built on first use, before the timed
    // loop, and 10 becomes 10 << 20 = 10,485,760 bytes.
    static std::string cache[2][2];
    std::string& slot = cache[megabytes == 100][nonAscii];
    if (slot.empty()) slot = makeDocument(megabytes << 20, nonAscii);
    return slot;
}

void setBytes(benchmark::State& state, std::size_t bytes) {
    // Counts input bytes for all three benchmarks, so their rates compare directly even though the
    // indented output is longer.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_Reindent(benchmark::State& state) {
    const auto& text = document(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        auto result = tovrin::reindentJSONText(text, "  ");
        benchmark::DoNotOptimize(result);
    }
    setBytes(state, text.size());
}

void BM_ByteCopy(benchmark::State& state) {
    const auto& text = document(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        std::string copy;
        copy.reserve(text.size());
        // Copies byte by byte on purpose: a bulk copy would be a much lower floor than a scanner
        // that visits each character can reach. The reserve keeps reallocation out of it.
        for (const char c : text) copy.push_back(c);
        benchmark::DoNotOptimize(copy);
    }
    setBytes(state, text.size());
}

void BM_NlohmannParseDump(benchmark::State& state) {
    const auto& text = document(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        // Builds a whole tree first, and the default object type sorts its keys, so the output
        // starts each record with "final" and not "id". Only the speed is comparable, not the
        // text.
        auto dumped = nlohmann::json::parse(text).dump(2);
        benchmark::DoNotOptimize(dumped);
    }
    setBytes(state, text.size());
}

// {megabytes, non-ASCII}
#define TOVRIN_REINDENT_ARGS ->Args({10, 0})->Args({10, 1})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kMillisecond)

BENCHMARK(BM_Reindent) TOVRIN_REINDENT_ARGS;
BENCHMARK(BM_ByteCopy) TOVRIN_REINDENT_ARGS;
BENCHMARK(BM_NlohmannParseDump) TOVRIN_REINDENT_ARGS;

}  // namespace
BENCHMARK_MAIN();
