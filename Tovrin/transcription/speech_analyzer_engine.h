#pragma once
// The speech engine: locales and the speech model, recognition of one audio
// file into timed segments, window extraction to a private temporary file,
// the rescue of a window whose tail cannot be decoded, and the whole-file
// transcription in windows that resumes from a partial transcript.
//
//   SpeechAnalyzerEngine engine;                       // sweeps stale chunks once per process
//   engine.prepare();                                  // throws TranscriptionEngineError
//   auto chunk = engine.extractAudio(media, progress, 0, 300, total, stop);
//   auto result = engine.recognizeChunk(chunk, engine.resolveLocale(), progress, 0, total, stop);
//   auto doc = engine.transcribe(media, previousPartial, progress, saveCheckpoint, stop);
//
// Calls block the calling thread and stop with CancellationError once the
// stop token is requested. The engine holds no mutable state; share it freely.

#include "Tovrin/transcription/speech_model_catalogue.h"
#include "Tovrin/transcription/speech_recognizer.h"
#include "Tovrin/transcription/transcription_progress_event.h"
#include "Tovrin/transcripts/transcripts.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class Signposter;

// Written into every transcript document this engine produces.
inline constexpr const char* kSpeechEngineIdentifier = "PocketSphinx";
inline constexpr const char* kTranscriptionLocalePreferenceKey = "preferences.transcriptionLocaleIdentifier";
inline constexpr const char* kAutomaticLocalePreference = "auto";
inline constexpr const char* kFallbackLocaleIdentifier = "en_US";

using TranscriptionProgressHandler = std::function<void(const TranscriptionProgressEvent&)>;
using TranscriptCheckpoint = std::function<void(const TranscriptDocument&)>;

class Transcribing {
public:
    virtual ~Transcribing() = default;
    // Media seconds transcribed per wall-clock second, end to end, on the
    // reference machine; the time estimator is scaled by it.
    virtual double nominalRealtimeSpeed() const = 0;
    // The plain form: the whole file's transcript.
    virtual TranscriptDocument transcribePlain(const std::filesystem::path& media, std::stop_token stop) = 0;
    // The full form. This default, for conformers with the plain form only,
    // reports one "preparing" event and returns the plain transcript; it
    // ignores previousPartial and never calls checkpoint.
    virtual TranscriptDocument transcribe(const std::filesystem::path& media,
                                          const std::optional<TranscriptDocument>& previousPartial,
                                          const TranscriptionProgressHandler& progress,
                                          const TranscriptCheckpoint& checkpoint, std::stop_token stop);
};

class SpeechAnalyzerEngine final : public Transcribing {
public:
    // Windows of media time, and how far each re-reads before the resume point.
    static constexpr double kWindowSeconds = 300;
    static constexpr double kWindowOverlapSeconds = 2;
    static constexpr double kCompletionToleranceSeconds = 0.01;
    static constexpr double kReuseDurationToleranceSeconds = 0.5;
    static constexpr double kReuseDateToleranceSeconds = 1;
    static constexpr double kMergeCutoffSeconds = 0.001;
    static constexpr std::size_t kLongestOverlapWords = 12;
    // Partial documents carry the recognition-failed support code although
    // nothing failed: readers know a partial sidecar by it.
    static constexpr const char* kPartialFailureCode = "TVR-TRN-0003";
    // End-to-end speed (extraction, recognition, merge, checkpoint writes)
    // measured by tovrin_transcription_transcribe_bench over 10 min of espeak-ng speech:
    // 1.74 (600 s in 344 s wall, 333 s CPU, 2 windows, peak RSS 160 MB) on the
    // project's shared 8-core build machine under a load of 12-26, Release,
    // 2026-12-17; recognition alone of the same audio ran at 1.74 as well.
    static constexpr double kNominalRealtimeSpeed = 1.74;

    struct AssetStatus {
        std::string localeIdentifier;
        bool installed = false;
        friend bool operator==(const AssetStatus&, const AssetStatus&) = default;
    };

    struct SpeechResult {
        std::string fullText;
        std::vector<TranscriptSegment> segments;
        friend bool operator==(const SpeechResult&, const SpeechResult&) = default;
    };

    struct Configuration {
        std::filesystem::path modelRoot = SpeechModelCatalogue::defaultRoot();
        // The stored value of the locale preference key, if any.
        std::function<std::optional<std::string>()> localePreference;
        // The process's current locale; by default the system locale's BCP 47 name.
        std::function<std::string()> currentLocale;
        // By default the process-wide PocketSphinx recogniser.
        std::shared_ptr<SpeechRecognizer> recognizer;
        // By default the private per-user folder.
        std::optional<std::filesystem::path> temporaryFolder;
        // By default the process's "TranscriptionPerformance" signposter.
        std::shared_ptr<const Signposter> signposter;
        // By default the system clock; documents keep whole seconds of it.
        std::function<SystemTime()> now;
        // Media seconds per window; shorter ones let tests and tools see many
        // windows in little media. Must be positive (the constructor throws
        // std::invalid_argument otherwise).
        double windowSeconds = kWindowSeconds;
        // Told of each window of media time before it is extracted (tools and tests).
        std::function<void(double startSeconds, double endSeconds)> windowPlanned;
    };

    SpeechAnalyzerEngine();
    explicit SpeechAnalyzerEngine(Configuration configuration);

    // Locale, model check and decoder build. Throws localeUnsupported or
    // speechAssetsUnavailable.
    void prepare() const;
    std::optional<AssetStatus> assetStatus() const;
    std::vector<std::string> supportedLocaleIdentifiers() const;
    std::vector<std::string> installedLocaleIdentifiers() const;
    // The BCP 47 identifier to transcribe in. Throws localeUnsupported naming the current locale.
    std::string resolveLocale() const;
    // Returns when the locale's model is installed; else throws speechAssetsUnavailable.
    void ensureAssets(const std::string& localeIdentifier) const;

    // One audio file that starts at timeOffset of a media file of totalDuration seconds.
    // Throws AudioFileError when the file cannot be opened, the recogniser's
    // error, or CancellationError.
    SpeechResult recognize(const std::filesystem::path& audioFile, const std::string& localeIdentifier,
                           const TranscriptionProgressHandler& progress, double timeOffset, double totalDuration,
                           std::stop_token stop) const;

    // 0.02 + (0.95 - 0.02) × min(1, p / T), or 0.02 when that is not meaningful.
    static double progressFraction(double positionSeconds, double totalSeconds);

    // The audio of [startSeconds, endSeconds) as a new M4A in the temporary
    // folder; the caller owns the file. Throws audioExtractionUnavailable,
    // AudioFileError or CancellationError and leaves no file behind.
    std::filesystem::path extractAudio(const std::filesystem::path& media, const TranscriptionProgressHandler& progress,
                                       double startSeconds, double endSeconds, double totalDuration,
                                       std::stop_token stop) const;

    // recognize, with one repaired retry when only the last second of the chunk is unreadable.
    SpeechResult recognizeChunk(const std::filesystem::path& chunkFile, const std::string& localeIdentifier,
                                const TranscriptionProgressHandler& progress, double timeOffset, double totalDuration,
                                std::stop_token stop) const;

    // Removes "tovrin-transcription-*.m4a" files at least maxAgeSeconds old. Never throws.
    static void sweepStaleTemporaryFiles(const std::filesystem::path& folder, std::filesystem::file_time_type now,
                                         double maxAgeSeconds);

    // The file's transcript, window by window from where a reusable previous
    // partial ends; checkpoint receives a partial document after every window
    // but the last and may throw to end the call. Throws noAudioTrack,
    // the locale's error, std::system_error when the file is not a regular
    // file, extraction and recognition errors, or CancellationError; no
    // chunk file outlives the call.
    TranscriptDocument transcribe(const std::filesystem::path& media,
                                  const std::optional<TranscriptDocument>& previousPartial,
                                  const TranscriptionProgressHandler& progress, const TranscriptCheckpoint& checkpoint,
                                  std::stop_token stop) override;
    TranscriptDocument transcribePlain(const std::filesystem::path& media, std::stop_token stop) override;
    double nominalRealtimeSpeed() const override { return kNominalRealtimeSpeed; }

    // The partial document when it may be resumed for a file of this revision
    // and measured duration, else nothing.
    static std::optional<TranscriptDocument> reusablePartial(const TranscriptDocument& partial,
                                                             const TranscriptSourceRevision& current,
                                                             double measuredDurationSeconds);
    // The segments so far followed by the window's segments past resumeAt,
    // without the words that repeat the end of the transcript so far.
    static std::vector<TranscriptSegment> mergeSegments(const std::vector<TranscriptSegment>& segmentsSoFar,
                                                        const std::vector<TranscriptSegment>& windowSegments,
                                                        double resumeAtSeconds);

    const std::filesystem::path& temporaryFolder() const { return m_temporaryFolder; }
    SpeechModelCatalogue catalogue() const { return SpeechModelCatalogue(m_configuration.modelRoot); }

private:
    SpeechModel installedModel(const std::string& localeIdentifier) const;
    const Signposter& signposter() const;

    Configuration m_configuration;
    std::filesystem::path m_temporaryFolder;
};

}  // namespace tovrin
