// End-to-end speed of whole-file transcription (window extraction to M4A,
// recognition, the seam merge and a checkpoint sidecar written per window)
// over 10 minutes of generated speech with pauses, against recognition alone
// of the same audio in the same run. The end-to-end real-time factor is the
// engine's nominal speed, which scales the time estimator.
//
//   tovrin_transcription_transcribe_bench
//
// Counters: realtimeFactor (media s per wall s), secondsPerWindow, windows,
// peakRssMB, and on the end-to-end run ratioToRecognition.
#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/transcription/transcription.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace tovrin;

namespace {

// Times the transcription of one generated recording from file to document, and recognition of the
// same recording by itself. speechFile builds the recording once, and each benchmark makes its own
// engine with the same configuration. BM_RecognitionOnly leaves its factor in g_recognitionFactor,
// which BM_TranscribeEndToEnd divides into its own, so it has to run first for the ratio to
// appear.
constexpr double kMediaSeconds = 600;

// Goes to the shell inside single quotes, so it must not contain an apostrophe.
const char* kText =
    "The weather today is sunny and warm, with a light breeze from the west. "
    "Please call me tomorrow morning before the meeting starts. "
    "We need to buy milk, bread and eggs from the store on the corner. "
    "The train to the city leaves every hour from the main station. "
    "She opened the window and looked at the garden full of flowers. "
    "After lunch we walked along the river and talked about the summer holidays. ";

// Holds the recording, the engine's temporary files and the checkpoints. It is made on the first
// call and shared for the rest of the process.
std::filesystem::path workFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-transcribe-bench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// espeak-ng sentences, 16 kHz mono, with a second of silence after each round, cut to 10 minutes.
const std::filesystem::path& speechFile() {
    // Built on the first call, which both benchmarks make before they start their clock.
    static const std::filesystem::path out = [] {
        const auto folder = workFolder();
        const auto spoken = folder / "spoken.wav";
        const auto round = folder / "round.wav";
        const auto file = folder / "ten-minutes.wav";
        // The steps are joined with && so that a failed one stops the rest and its status reaches
        // the check below. The format options stand before the output name and so apply to the
        // output, and pad 0 1 adds silence at the end only. Repeating 60 times gives 61 rounds, so
        // a round needs about 9.8 s to fill 600 s.
        const std::string commands =
            "espeak-ng -v en-us -s 150 -g 8 -w " + quoted(spoken.string()) + " " + quoted(kText) + " && sox " +
            quoted(spoken.string()) + " -r 16000 -c 1 -b 16 " + quoted(round.string()) + " pad 0 1 && sox " +
            quoted(round.string()) + " " + quoted(file.string()) + " repeat 60 trim 0 " + std::to_string(kMediaSeconds);
        // Ends the whole run when the recording cannot be made, as no figure would mean anything
        // without it.
        if (std::system((commands + " >/dev/null 2>&1").c_str()) != 0) std::abort();
        return file;
    }();
    return out;
}

// Converts Linux's kilobytes to megabytes. The peak covers the process so far, so the end-to-end
// figure is never below that of the recognition run before it.
double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

SpeechAnalyzerEngine engine() {
    SpeechAnalyzerEngine::Configuration config;
    config.currentLocale = [] { return std::string("en_US"); };
    config.temporaryFolder = workFolder();
    config.signposter = std::make_shared<Signposter>("com.tovrin.bench", "TranscriptionPerformance",
                                                     std::make_shared<MemoryTraceSink>());
    return SpeechAnalyzerEngine(config);
}

// Zero means that recognition has not run, for example when a filter left it out.
double g_recognitionFactor = 0;

void BM_RecognitionOnly(benchmark::State& state) {
    const auto& file = speechFile();
    const auto speech = engine();
    speech.prepare();
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Takes the full 600 s in a single call, with no checkpoints to save.
        auto result = speech.recognize(file, "en-US", {}, 0, kMediaSeconds, {});
        benchmark::DoNotOptimize(result);
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = elapsed / static_cast<double>(state.iterations());
    g_recognitionFactor = kMediaSeconds / perRun;
    state.counters["realtimeFactor"] = g_recognitionFactor;
    state.counters["peakRssMB"] = peakRssMb();
}

void BM_TranscribeEndToEnd(benchmark::State& state) {
    const auto& file = speechFile();
    auto speech = engine();
    speech.prepare();
    const auto checkpoints = workFolder() / "checkpoints";
    double elapsed = 0;
    std::int64_t windows = 0;
    for (auto _ : state) {
        // Starts again in each iteration, so file names begin at checkpoint-1 and replace those of
        // the iteration before.
        std::int64_t written = 0;
        // Called from within transcribe, so encoding and writing each checkpoint is part of the
        // measured time. The captured references stay valid because the call ends before they do.
        const TranscriptCheckpoint save = [&](const TranscriptDocument& partial) {
            const auto path = checkpoints / ("checkpoint-" + std::to_string(++written) + ".json");
            // A result that tests true is taken as a failed write and ends the run.
            if (writeFileAtomically(path, encodeTranscriptJson(partial), {0600, 0700})) std::abort();
        };
        const auto start = std::chrono::steady_clock::now();
        auto document = speech.transcribe(file, std::nullopt, {}, save, {});
        benchmark::DoNotOptimize(document);
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The last window comes back as the finished document and not through save, so it is added
        // here: 3 checkpoints mean 4 windows. The count is at least 1, which keeps the division
        // below valid.
        windows = written + 1;
    }
    const double perRun = elapsed / static_cast<double>(state.iterations());
    state.counters["realtimeFactor"] = kMediaSeconds / perRun;
    state.counters["windows"] = static_cast<double>(windows);
    state.counters["secondsPerWindow"] = perRun / static_cast<double>(windows);
    state.counters["peakRssMB"] = peakRssMb();
    // The media length cancels out, leaving recognition time over end-to-end time. With 60 s for
    // recognition and 75 s end to end, the factors are 10 and 8 and the ratio is 0.8.
    if (g_recognitionFactor > 0) state.counters["ratioToRecognition"] = (kMediaSeconds / perRun) / g_recognitionFactor;
}

// Recognition first: the end-to-end run reports its ratio to it.
BENCHMARK(BM_RecognitionOnly)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_TranscribeEndToEnd)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
