#pragma once
// The recogniser the speech engine drives: it consumes one audio file and
// hands back final and non-final results with audio time ranges. The
// production one is PocketSphinx; tests and tovrin-dev use a scripted one.
//
//   auto recognizer = PocketSphinxRecognizer::shared();
//   recognizer->prepare(model);                              // throws speechAssetsUnavailable
//   auto consumed = recognizer->analyze(reader, model, stop, onResult);

#include "Tovrin/transcription/audio_file_reader.h"
#include "Tovrin/transcription/speech_model_catalogue.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

// A piece of result text; its range is in seconds from the start of the file.
struct RecognizedRun {
    std::string text;
    std::optional<double> startSeconds;
    std::optional<double> endSeconds;
    friend bool operator==(const RecognizedRun&, const RecognizedRun&) = default;
};

struct RecognizedResult {
    bool isFinal = true;
    std::vector<RecognizedRun> runs;
    friend bool operator==(const RecognizedResult&, const RecognizedResult&) = default;
};

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    // Gets the model ready (built once and kept). Throws
    // TranscriptionEngineError::speechAssetsUnavailable when it cannot be built.
    virtual void prepare(const SpeechModel& model) = 0;
    // Consumes the file from its current position, calling onResult in order
    // on the calling thread. Returns the time of the last sample consumed, or
    // nothing when none was. Throws CancellationError once stop is requested,
    // or the reader's error.
    virtual std::optional<double> analyze(AudioFileReader& audio, const SpeechModel& model, std::stop_token stop,
                                          const std::function<void(const RecognizedResult&)>& onResult) = 0;
};

// Plays back a fixed list of results. Its JSON form:
//   {"results": [{"final": true, "runs": [{"text": "hi", "start": 0.1, "end": 0.4}]}],
//    "consumedSeconds": 3.0, "failure": "decoder exploded", "readAudio": true}
// "windows" (a list of result lists) replaces "results" call by call: the n-th
// analyze plays windows[n], and calls past the list play nothing.
// "consumedSeconds" null or absent: nothing consumed, unless "readAudio" is true,
// in which case the whole file is read (a damaged file then fails) and its length
// is the consumed time. "failure" makes analyze throw after the results.
// "resultDelaySeconds" holds each result back that long, ending early on a
// stop, so a scenario can act while the file is still being recognised.
class ScriptedSpeechRecognizer final : public SpeechRecognizer {
public:
    struct Script {
        std::vector<RecognizedResult> results;
        std::vector<std::vector<RecognizedResult>> windows;
        std::optional<double> consumedSeconds;
        std::optional<std::string> failure;
        bool readAudio = false;
        double resultDelaySeconds = 0;
        // Called before each result is delivered (tests cancel from here).
        std::function<void(std::size_t index)> beforeResult;
    };

    explicit ScriptedSpeechRecognizer(Script script);
    static Script scriptFromJson(const Json& value);  // throws json::DecodingError

    void prepare(const SpeechModel& model) override;
    std::optional<double> analyze(AudioFileReader& audio, const SpeechModel& model, std::stop_token stop,
                                  const std::function<void(const RecognizedResult&)>& onResult) override;

    int analyzeCount() const;

private:
    Script m_script;
    mutable std::mutex m_lock;
    int m_analyzeCount = 0;  // guarded by m_lock
};

// Thrown by a recogniser whose decoder failed in the middle of a file.
struct SpeechRecognitionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    // Where results end: a gap of at least this much between words; a result
    // longer than kLongResultSeconds ends at its next gap of any size.
    // Utterances end where the decoder's voice-activity detector hears a
    // pause; only speech that runs kMaxUtteranceSeconds without one is cut
    // there, which bounds the decoder's memory.
    static constexpr double kResultGapSeconds = 0.3;
    static constexpr double kLongResultSeconds = 15.0;
    static constexpr double kMaxUtteranceSeconds = 30.0;
    static constexpr int kSampleRate = 16000;
    static constexpr int kBlockFrames = 4096;

    PocketSphinxRecognizer();
    ~PocketSphinxRecognizer() override;
    // The one process-wide recogniser, whose decoders are cached per model.
    static std::shared_ptr<PocketSphinxRecognizer> shared();

    void prepare(const SpeechModel& model) override;
    std::optional<double> analyze(AudioFileReader& audio, const SpeechModel& model, std::stop_token stop,
                                  const std::function<void(const RecognizedResult&)>& onResult) override;

    struct Decoders;

private:
    std::unique_ptr<Decoders> m_decoders;
};

}  // namespace tovrin
