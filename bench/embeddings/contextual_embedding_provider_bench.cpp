// Provider throughput (segments/s, p50/p95 per segment) on a model made here
// and on the installed user model when there is one, against the same
// module's forward called straight through libtorch on the same token ids:
// the ratio is what tokenising, pooling, normalising and the runner's socket
// cost on top.

#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/embeddings/text_embedding_model_folder.h"
#include "TovrinIntelligenceCore/identity/intelligence_code_signing_identity.h"
#include "tests/support/torchscript/tiny_torchscript_model.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Goes into both the TorchScript file and the manifest's dimension, so a change here keeps the two
// in step.
constexpr std::int64_t kWidth = 384;
// Written to the manifest and read back by measure() to cut the token ids. A made segment of 200
// words holds about 400 syllables, so the longest run goes past this limit.
constexpr std::int64_t kMaximumSequence = 256;
const char* const kSyllables[] = {"ta", "ne", "ro", "mi", "su", "ka", "lo", "vi", "de", "pu", "ga", "shi"};

struct MadeModel {
    fs::path folder;
    MadeModel() {
        // mkdtemp replaces the X's in place, so it needs a writable string, and the folder's real
        // name is known only after the call.
        std::string pattern = (fs::temp_directory_path() / "tovrin-embeddings-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        // In a WordPiece vocabulary file a token's id is its line's position, counted from 0. The
        // 6 entries here and two forms of 12 syllables make 30 lines, and that size is handed to
        // the model so that it covers each id.
        std::vector<std::string> vocabulary = {"[PAD]", "[UNK]", "[CLS]", "[SEP]", ".", ","};
        for (const char* s : kSyllables) {
            vocabulary.push_back(s);
            // The "##" form matches a piece inside a word: "tane" becomes "ta" and "##ne".
            vocabulary.push_back(std::string("##") + s);
        }
        std::ofstream vocab(folder / "vocab.txt");
        for (const auto& line : vocabulary) vocab << line << '\n';
        vocab.close();
        test::writeTinyTorchScriptModel(folder / "model.pt", static_cast<std::int64_t>(vocabulary.size()), kWidth);
        // The manifest carries the hash of model.pt, so it has to be written after the model file.
        // The stream is a temporary, closed when the statement ends.
        std::ofstream(folder / "model.json")
            << Json{{"identifier", "bench-encoder"},
                    {"revision", 1},
                    {"dimension", kWidth},
                    {"maximumSequenceLength", kMaximumSequence},
                    {"script", "latin"},
                    {"tokenizer", {{"kind", "wordpiece"}, {"lowercase", true}, {"stripAccents", true}}},
                    {"modelSHA256", std::get<std::string>(IntelligenceExecutableIdentity::sha256(folder / "model.pt"))}}
                   .dump();
    }
    ~MadeModel() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const MadeModel& madeModel() {
    // Built on the first call and shared by the runs of all three lengths; the folder goes when
    // the program exits.
    static const MadeModel model;
    return model;
}

// Words of one to three syllables, so many words are cut into pieces.
std::string madeSegment(int words, unsigned seed) {
    // A fixed seed gives the same text each time the benchmark function is entered.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> syllable(0, std::size(kSyllables) - 1);
    std::uniform_int_distribution<int> length(1, 3);
    std::string text;
    for (int w = 0; w < words; ++w) {
        // Nothing goes before the first word; a comma comes before words 9, 18, 27 and so on,
        // counted from 0.
        if (w) text += (w % 9 == 0) ? ", " : " ";
        for (int s = length(random); s > 0; --s) text += kSyllables[syllable(random)];
    }
    return text + ".";
}

// Goes round a list of 18 words, so 40 words are two full passes and the first four again.
std::string englishSegment(int words) {
    static const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog", "while",
                                         "everyone", "watches", "from", "across", "a", "quiet", "river", "bank"};
    std::string text;
    for (int w = 0; w < words; ++w) text += std::string(w ? " " : "") + kWords[w % std::size(kWords)];
    return text;
}

// Widens char by char, which is right for ASCII alone; both segment makers stay within it.
std::u16string ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Takes a copy, so sorting leaves the caller's order alone. The index is rounded down: with 10
// samples p95 is 0.95 * 9 = 8.55, index 8, the ninth smallest. There must be at least one sample,
// as size() - 1 is unsigned.
double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

// Expects a folder with a readable manifest: std::get throws on the error alternative, which is
// why BM_InstalledModel checks first. The token ids come from the folder's own vocabulary and
// settings, so the direct forward gets input made for this model.
void measure(benchmark::State& state, const fs::path& folder, const std::string& segment) {
    const auto manifest = std::get<TextEmbeddingModelManifest>(readTextEmbeddingModelManifest(folder));
    std::ifstream vocabFile(folder / "vocab.txt");
    std::stringstream vocab;
    vocab << vocabFile.rdbuf();
    std::vector<std::int64_t> ids;
    for (const auto& token : WordPieceTokenizer::make(vocab.str(), manifest.tokenizer)
                                 .tokenize(ascii16(segment), static_cast<std::size_t>(manifest.maximumSequenceLength)))
        ids.push_back(token.id);

    ContextualEmbeddingProvider provider(makeFolderTextEmbeddingModel(folder));
    provider.embed(segment);  // the load is not what is measured

    std::vector<double> providerMs;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(provider.embed(segment));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The benchmarks are registered with UseManualTime, so the reported time is what is set
        // here, in seconds; the samples for the percentiles are kept in milliseconds.
        state.SetIterationTime(seconds);
        providerMs.push_back(seconds * 1e3);
    }
    // The same module's forward on the same ids, straight through libtorch in
    // a process of its own, in this run.
    const Json direct = test::timeDirectForward(folder / "model.pt", 200, ids);
    state.SetItemsProcessed(state.iterations());  // items/s = segments/s
    state.counters["tokens"] = static_cast<double>(ids.size());
    state.counters["p50_ms"] = percentile(providerMs, 0.50);
    state.counters["p95_ms"] = percentile(providerMs, 0.95);
    state.counters["direct_p50_ms"] = direct["p50_ms"].get<double>();
    state.counters["direct_p95_ms"] = direct["p95_ms"].get<double>();
    // Above 1 the provider is slower than the bare forward: 6 ms against 5 ms gives 1.2.
    state.counters["ratio_p50"] = percentile(providerMs, 0.50) / direct["p50_ms"].get<double>();
}

void BM_MadeModel(benchmark::State& state) {
    // With seed 7 for each length, the shorter segments are the opening words of the longer ones.
    measure(state, madeModel().folder, madeSegment(static_cast<int>(state.range(0)), 7));
}
BENCHMARK(BM_MadeModel)->Arg(10)->Arg(40)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InstalledModel(benchmark::State& state) {
    const fs::path folder = textEmbeddingModelFolder();
    const auto manifest = readTextEmbeddingModelManifest(folder);
    const auto* valid = std::get_if<TextEmbeddingModelManifest>(&manifest);
    // A result that tests true from the asset check means a problem. The null test has to come
    // first because the check dereferences the manifest.
    if (!valid || checkTextEmbeddingModelAssets(folder, *valid)) {
        state.SkipWithError("skipped: no usable model installed");
        return;
    }
    measure(state, folder, englishSegment(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_InstalledModel)->Arg(10)->Arg(40)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovrin

BENCHMARK_MAIN();
