// SearchTextNormalizer::tokens over 100k generated file names (mostly ASCII,
// some accented, CJK and emoji) and 100k transcript-like sentences, against
// the baseline in the same run: ICU NFKC plus foldCase over each whole text
// ("tokens_per_baseline"). The share of characters that took the ASCII path
// is reported as "ascii_share".
#include "Tovrin/search/search_text_normalizer.h"
#include "TovrinInteractionTypes/detail/unicode_text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tovrin;

// Two generated corpora, each built once and kept in both encodings, go through the same run
// function. Every iteration walks the UTF-8 texts twice, first through
// SearchTextNormalizer::tokens and then through ICU, with three clock readings separating the two.
// A final untimed pass over the UTF-16 texts collects the path counts, which keeps the counting
// out of the measured calls.
struct Texts {
    std::vector<std::u16string> utf16;
    std::vector<std::string> utf8;
    std::size_t bytes = 0;
};

Texts make(std::vector<std::string> texts) {
    Texts out;
    for (auto& text : texts) {
        // Size and UTF-16 form must be taken before the move below, which leaves text in an
        // unspecified state.
        out.bytes += text.size();
        out.utf16.push_back(detail::utf16FromUtf8Lossy(text));
        out.utf8.push_back(std::move(text));
    }
    return out;
}

const Texts& fileNames() {
    // Built on the first call, which happens while run's argument is evaluated, and so before the
    // timed loop begins.
    static const Texts texts = [] {
        const char* ascii[] = {"Report", "2024", "budget", "IMG", "final", "Meeting", "notes", "v2", "draft", "Clip"};
        const char* other[] = {"Caf\u00e9", "R\u00e9sum\u00e9", "\u6771\u4eac", "\U0001F600", "Stra\u00dfe", "\ufb01le"};
        const char* extensions[] = {".mov", ".mp4", ".pdf", ".jpg", ".m4a"};
        std::mt19937 random(11);
        std::vector<std::string> names;
        for (int i = 0; i < 100'000; ++i) {
            std::string name;
            // Gives 2, 3 or 4 words.
            const int words = 2 + int(random() % 3);
            for (int w = 0; w < words; ++w) {
                if (w) name += random() % 2 ? " " : "_";
                // One word in ten on average comes from the non-ASCII list, so a three-word name
                // stays pure ASCII with a chance of 0.9 cubed, about 73 percent.
                name += random() % 10 == 0 ? other[random() % 6] : ascii[random() % 10];
            }
            names.push_back(name + extensions[random() % 5]);
        }
        return make(std::move(names));
    }();
    return texts;
}

const Texts& sentences() {
    static const Texts texts = [] {
        const char* words[] = {"the", "budget", "meeting", "we", "said", "don\u2019t", "travel", "river", "and",
                               "numbers", "later", "morning", "caf\u00e9", "report", "a"};
        std::mt19937 random(5);
        std::vector<std::string> out;
        for (int i = 0; i < 100'000; ++i) {
            std::string text = "So";
            for (int w = 0; w < 14; ++w) text += std::string(" ") + words[random() % 15];
            // With the opening word each sentence has 15 words, before one of two endings.
            out.push_back(text + (random() % 2 ? "." : ", right?"));
        }
        return make(std::move(out));
    }();
    return texts;
}

void run(benchmark::State& state, const Texts& texts) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted.
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    SearchTextNormalizer::PathCounts counts;
    double tokensSeconds = 0, baselineSeconds = 0;
    std::size_t tokenCount = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& text : texts.utf8) {
            auto tokens = SearchTextNormalizer::tokens(text);
            // Adds up over all iterations, as the seconds do, so tokens_per_s needs no iteration
            // count. texts.bytes covers a single pass and is multiplied by the iterations below.
            tokenCount += tokens.size();
            benchmark::DoNotOptimize(tokens);
        }
        // This reading ends the tokens span and starts the baseline span, so nothing may be put
        // between the two loops that should not count as baseline.
        const auto t1 = std::chrono::steady_clock::now();
        for (const auto& text : texts.utf8) {
            // The baseline's time includes converting from UTF-8 and, below, back to it.
            icu::UnicodeString folded = nfkc->normalize(icu::UnicodeString::fromUTF8(text), status);
            folded.foldCase(U_FOLD_CASE_DEFAULT);
            std::string out;
            folded.toUTF8String(out);
            benchmark::DoNotOptimize(out);
        }
        const auto t2 = std::chrono::steady_clock::now();
        tokensSeconds += std::chrono::duration<double>(t1 - t0).count();
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    for (const auto& text : texts.utf16) SearchTextNormalizer::tokens(std::u16string_view(text), &counts);
    const double iterations = double(state.iterations());
    state.counters["tokens_per_s"] = double(tokenCount) / tokensSeconds;
    // For example, 2,000,000 bytes over 3 iterations in 0.5 s give 12 MB per second.
    state.counters["MB_per_s"] = double(texts.bytes) * iterations / tokensSeconds / 1e6;
    state.counters["baseline_MB_per_s"] = double(texts.bytes) * iterations / baselineSeconds / 1e6;
    // A value below 1 means that making tokens took less time than the baseline.
    state.counters["tokens_per_baseline"] = tokensSeconds / baselineSeconds;
    state.counters["ascii_share"] = double(counts.ascii) / double(counts.ascii + counts.folded);
    state.counters["texts"] = double(texts.utf8.size());
}

void BM_FileNames(benchmark::State& state) { run(state, fileNames()); }
void BM_Sentences(benchmark::State& state) { run(state, sentences()); }
BENCHMARK(BM_FileNames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sentences)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
