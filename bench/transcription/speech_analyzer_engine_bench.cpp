// Real-time factor of recognition (seconds of audio per second of work) for
// the engine, against the bare decoder over the same 16 kHz PCM in memory and
// against FFmpeg decoding and resampling alone; decoder build time; peak RSS.
//
//   tovrin_transcription_bench --benchmark_filter='30s'
//
// Inputs are generated speech: ~30 s of sentences, and 300 s windows with
// pauses between sentences and without.
//
// BM_WordErrorRate decodes a few minutes of distinct known sentences with the
// engine and with the same decoder taking the whole file as one utterance;
// counters: engineWerPercent and wholeFileWerPercent against the known text,
// engineAgainstWholeFilePercent the engine's words against the whole-file decode.
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/transcription/transcription.h"

#include "tests/support/spoken_sentences.h"

#include <benchmark/benchmark.h>
#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

using namespace tovrin;

namespace {

// Measures how fast and how accurately speech is recognized, with the same generated audio passed
// through the engine, a bare decoder and the file reader alone. speechFile makes and caches the
// input, so cases with the same length and pad share one file. Apart from the decoder build, the
// benchmarks do their setup first, add up wall time by hand inside the loop, and give report the
// mean seconds per iteration. The bare decoder follows the engine's settings and restarts at
// pauses, while wholeFileDecode never restarts and serves as a second reference for the error
// rates.
const char* kSentences[] = {
    "the weather today is sunny and warm with a light breeze from the west",
    "please call me tomorrow morning before the meeting starts",
    "we need to buy milk bread and eggs from the store on the corner",
    "the train to the city leaves every hour from the main station",
    "she opened the window and looked at the garden full of flowers",
};

// mkdtemp overwrites the six X characters in place, so the pattern has to be a mutable string. The
// static makes the folder once per process, and later calls get the same path.
std::filesystem::path workFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-speech-bench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

// Keeps the shell from splitting or expanding the text. The text must not hold a single quote
// itself, since that would end the quoting early.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// Sentences joined with padSeconds of silence between them until the file is about seconds long.
std::filesystem::path speechFile(double seconds, double padSeconds) {
    // Keyed by the exact pair of numbers. An empty path marks an entry not made yet, and the slot
    // reference stays valid because a std::map does not move its nodes.
    static std::map<std::pair<double, double>, std::filesystem::path> made;
    auto& slot = made[{seconds, padSeconds}];
    if (!slot.empty()) return slot;
    const auto folder = workFolder();
    std::string parts;
    // The bound has to match the number of entries in kSentences.
    for (int i = 0; i < 5; ++i) {
        const auto part = folder / ("sentence" + std::to_string(i) + "-" + std::to_string(padSeconds) + ".wav");
        // Each part gets half the pad because two parts meet at every join: 0.6 is passed on as
        // FIXTURE_PAD=0.300000.
        std::system(("FIXTURE_PAD=" + std::to_string(padSeconds / 2) + " sh " + quoted(TOVRIN_SPEECH_FIXTURE) + " " +
                     quoted(kSentences[i]) + " " + quoted(part.string()) + " >/dev/null 2>&1")
                        .c_str());
        parts += " " + quoted(part.string());
    }
    const auto round = folder / ("round-" + std::to_string(padSeconds) + ".wav");
    // Given several inputs, sox joins them in order into the last file named. parts already starts
    // with a space.
    std::system(("sox" + parts + " " + quoted(round.string()) + " >/dev/null 2>&1").c_str());
    // Both numbers are in the name, so the 300 s files with and without pauses can coexist.
    // Repeating 40 times gives 41 rounds, so a round of about 7.3 s or more fills 300 s; a shorter
    // one leaves a shorter file.
    const auto out = folder / ("speech-" + std::to_string(seconds) + "-" + std::to_string(padSeconds) + ".wav");
    // Repeat the round and cut it to length.
    std::system(("sox " + quoted(round.string()) + " " + quoted(out.string()) + " repeat 40 trim 0 " +
                 std::to_string(seconds) + " >/dev/null 2>&1")
                    .c_str());
    slot = out;
    return out;
}

// Linux gives ru_maxrss in kilobytes, so 512000 becomes 500 MB. It is the high-water mark of the
// whole process and never falls, so a later benchmark also shows the peak of those before it.
double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Takes the length from the file itself, not from the length asked for: 480000 frames at 16000 Hz
// are 30 s. The file must open, as the reader is used at once.
double audioSeconds(const std::filesystem::path& file) {
    auto reader = AudioFileReader::open(file);
    return static_cast<double>(reader->lengthFrames()) / reader->sampleRate();
}

SpeechAnalyzerEngine engine() {
    SpeechAnalyzerEngine::Configuration config;
    config.currentLocale = [] { return std::string("en_US"); };
    config.temporaryFolder = workFolder();
    return SpeechAnalyzerEngine(config);
}

// elapsed is the mean for one iteration, not the loop's total: 30 s of audio in 6 s of work gives
// a factor of 5.
void report(benchmark::State& state, double seconds, double elapsed) {
    state.counters["audioSeconds"] = seconds;
    state.counters["realtimeFactor"] = seconds / elapsed;
    state.counters["peakRssMB"] = peakRssMb();
}

// The model lookup stays outside the loop. A new recognizer in each pass means prepare cannot
// reuse an earlier one, and its destruction falls within the measured time too.
void BM_DecoderBuild(benchmark::State& state) {
    const auto model = *SpeechModelCatalogue(SpeechModelCatalogue::defaultRoot()).model("en-US");
    for (auto _ : state) {
        PocketSphinxRecognizer recognizer;
        recognizer.prepare(model);
    }
}

void BM_EngineRecognize(benchmark::State& state, double seconds, double pad) {
    const auto file = speechFile(seconds, pad);
    const double length = audioSeconds(file);
    const auto speech = engine();
    // Runs before the clock starts, so its cost stays out of the real-time factor.
    speech.prepare();
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = speech.recognize(file, "en-US", {}, 0, length, {});
        benchmark::DoNotOptimize(result);
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, length, elapsed / static_cast<double>(state.iterations()));
}

// Keeps channel 0 only and stops when a read returns no frames. BM_BareDecoder counts 16000
// samples to the second, so the reader must deliver that rate.
std::vector<std::int16_t> pcmOf(const std::filesystem::path& file) {
    auto reader = AudioFileReader::open(file);
    std::vector<std::int16_t> pcm;
    AudioBuffer block;
    while (reader->read(block, 4096) > 0) {
        // Clamping comes before scaling so that a sample beyond full scale cannot overflow 16
        // bits: 1.2 becomes 32767, -1.0 becomes -32767 and 0.5 becomes 16384.
        for (float v : block.channels[0]) pcm.push_back(static_cast<std::int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767)));
    }
    return pcm;
}

// A decoder configured as the engine configures its own.
ps_decoder_t* bareDecoder(cmd_ln_t** config) {
    const auto model = *SpeechModelCatalogue(SpeechModelCatalogue::defaultRoot()).model("en-US");
    // A null log file silences the library's logging, which would otherwise mix with the results.
    err_set_logfp(nullptr);
    *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(), "-lm",
                          model.languageModel.c_str(), "-dict", model.dictionary.c_str(), "-samprate", "16000",
                          "-frate", "100", "-bestpath", "yes", "-remove_silence", "yes", nullptr);
    // The caller owns both the decoder and the config written through the pointer, and releases
    // them with ps_free and cmd_ln_free_r.
    return ps_init(*config);
}

// The same PCM, already 16 kHz mono s16 in memory, straight into the decoder.
void BM_BareDecoder(benchmark::State& state, double seconds, double pad) {
    // Samples and decoder are ready before the loop, so file reading and model loading are not
    // timed here.
    const auto pcm = pcmOf(speechFile(seconds, pad));
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = bareDecoder(&config);
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Starts a fresh stream for each iteration, since the decoder keeps noise estimates across
        // the utterances of one stream.
        ps_start_stream(decoder);
        ps_start_utt(decoder);
        bool speechStarted = false;
        // A block of 4096 samples is 256 ms. For 480000 samples that makes 117 full blocks and a
        // last one of 768, which the min keeps inside the vector.
        for (std::size_t at = 0; at < pcm.size(); at += 4096) {
            // The first FALSE has the block searched at once, the second says that it is not the
            // whole utterance.
            ps_process_raw(decoder, pcm.data() + at, std::min<std::size_t>(4096, pcm.size() - at), FALSE, FALSE);
            const bool inSpeech = ps_get_in_speech(decoder) != 0;
            if (inSpeech) speechStarted = true;
            // Ends the utterance at the first silent block after speech. Clearing the flag makes a
            // long pause cause one restart only: speech, speech, silence, silence restarts at the
            // third block and not at the fourth. Leading silence causes none.
            if (!inSpeech && speechStarted) {
                ps_end_utt(decoder);
                ps_start_utt(decoder);
                speechStarted = false;
            }
        }
        // An utterance is always open at this point, even after a restart in the last block, and
        // must be closed before the next iteration starts its stream.
        ps_end_utt(decoder);
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ps_free(decoder);
    cmd_ln_free_r(config);
    report(state, static_cast<double>(pcm.size()) / 16000, elapsed / static_cast<double>(state.iterations()));
}

// The whole file as one utterance: no restart can cut a word.
std::string wholeFileDecode(const std::filesystem::path& file) {
    const auto pcm = pcmOf(file);
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = bareDecoder(&config);
    ps_start_stream(decoder);
    ps_start_utt(decoder);
    for (std::size_t at = 0; at < pcm.size(); at += 4096) {
        ps_process_raw(decoder, pcm.data() + at, std::min<std::size_t>(4096, pcm.size() - at), FALSE, FALSE);
    }
    ps_end_utt(decoder);
    // Asked for after the utterance has ended, so it is the final result. The text belongs to the
    // decoder and is copied before ps_free; null, when nothing was recognized, becomes an empty
    // string.
    const char* hypothesis = ps_get_hyp(decoder, nullptr);
    std::string text = hypothesis ? hypothesis : "";
    ps_free(decoder);
    cmd_ln_free_r(config);
    return text;
}

void BM_WordErrorRate(benchmark::State& state) {
    const auto& spoken = test::spokenSentences(TOVRIN_SPEECH_FIXTURE);
    const auto speech = engine();
    speech.prepare();
    // Declared outside the loop so that the last iteration's text is still there to be scored.
    std::string recognised;
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        recognised = speech.recognize(spoken.file, "en-US", {}, 0, spoken.durationSeconds, {}).fullText;
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Decoded once, after the loop, so it does not count towards the real-time factor.
    const std::string whole = wholeFileDecode(spoken.file);
    report(state, spoken.durationSeconds, elapsed / static_cast<double>(state.iterations()));
    state.counters["engineWerPercent"] = 100 * test::wordErrorRate(spoken.text(), recognised);
    state.counters["wholeFileWerPercent"] = 100 * test::wordErrorRate(spoken.text(), whole);
    // Here the whole-file decode takes the place of the known text. A word both decodes mishear
    // alike raises the two counters above but not this one, which leaves the differences that come
    // from how the engine handles the audio.
    state.counters["engineAgainstWholeFilePercent"] = 100 * test::wordErrorRate(whole, recognised);
}

// Reading and resampling alone: what the engine adds around the decoder.
void BM_DecodeAndResample(benchmark::State& state, double seconds, double pad) {
    const auto file = speechFile(seconds, pad);
    double elapsed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Opened inside the timed part, so each iteration reads the file from its start and the
        // cost of opening counts.
        auto reader = AudioFileReader::open(file);
        ScriptedSpeechRecognizer::Script script;
        script.readAudio = true;
        ScriptedSpeechRecognizer reading(script);
        // The scripted recognizer stands in for the decoder, so an empty model is enough.
        benchmark::DoNotOptimize(reading.analyze(*reader, SpeechModel{}, {}, [](const RecognizedResult&) {}));
        elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, audioSeconds(file), elapsed / static_cast<double>(state.iterations()));
}

// Benchmarks run in the order registered. With the 30 s cases ahead of the 300 s ones, the short
// cases' peak memory does not include that of the long ones.
BENCHMARK(BM_DecoderBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EngineRecognize, 30s, 30.0, 0.6)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_BareDecoder, 30s, 30.0, 0.6)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_DecodeAndResample, 30s, 30.0, 0.6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordErrorRate)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_EngineRecognize, 300s_pauses, 300.0, 1.0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_BareDecoder, 300s_pauses, 300.0, 1.0)->Unit(benchmark::kSecond)->Iterations(1);
// With no added silence the bare decoder finds fewer places to restart, so its utterances can grow
// much longer than in the case with pauses.
BENCHMARK_CAPTURE(BM_EngineRecognize, 300s_no_pauses, 300.0, 0.0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_BareDecoder, 300s_no_pauses, 300.0, 0.0)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
