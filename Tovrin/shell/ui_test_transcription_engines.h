#pragma once
// The transcription engines of a confined launch, each deterministic so that
// window tests know every transcript in advance: the disabled engine
// transcribes nothing, the partial one leaves a partial transcript and fails,
// and the controlled one waits for the test to release or fail each file
// through marker files in "<root>/Transcription Controls".
//
//   UITestControlledTranscriptionEngine engine(root);
//   engine.transcribe(media, std::nullopt, progress, checkpoint, stop);
//   // the test sees "started-<name>", then writes "release-<name>" (the
//   // transcript) or "failure-<name>" (its text is the error's)
//
// Every engine first reports one "preparing" event. Calls block the calling
// thread (a worker of the coordinator); a stop ends them with CancellationError.

#include "Tovrin/transcription/speech_analyzer_engine.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tovrin {

inline constexpr const char* kUITestControlledEngineName = "TovrinUITestFixture";
inline constexpr const char* kUITestPartialEngineName = "TovrinUITestPartialFixture";

// What every fixture engine shares: the first progress event, the plain form
// through the full one, and a speed that keeps time estimates short.
class UITestTranscriptionEngine : public Transcribing {
public:
    double nominalRealtimeSpeed() const override { return 100; }
    TranscriptDocument transcribePlain(const std::filesystem::path& media, std::stop_token stop) override;

protected:
    static void reportPreparing(const TranscriptionProgressHandler& progress);
};

// Nothing is ever transcribed: CancellationError after the first event.
class UITestDisabledTranscriptionEngine final : public UITestTranscriptionEngine {
public:
    TranscriptDocument transcribe(const std::filesystem::path& media, const std::optional<TranscriptDocument>& previousPartial,
                                  const TranscriptionProgressHandler& progress, const TranscriptCheckpoint& checkpoint,
                                  std::stop_token stop) override;
};

// A partial transcript of the first 10 s handed to the checkpoint, then
// audioExtractionUnavailable. A media path that is not a regular file fails
// before the checkpoint with the revision's error; a checkpoint error is
// passed on unchanged.
class UITestPartialTranscriptionEngine final : public UITestTranscriptionEngine {
public:
    static constexpr const char* kText = "Verified partial transcript";

    TranscriptDocument transcribe(const std::filesystem::path& media, const std::optional<TranscriptDocument>& previousPartial,
                                  const TranscriptionProgressHandler& progress, const TranscriptCheckpoint& checkpoint,
                                  std::stop_token stop) override;
    // The partial document of media, whose revision is given.
    static TranscriptDocument partialDocument(const std::filesystem::path& media, const TranscriptSourceRevision& revision);
};

class UITestControlledTranscriptionEngine final : public UITestTranscriptionEngine {
public:
    static constexpr const char* kControlFolder = "Transcription Controls";
    static constexpr const char* kStartedPrefix = "started-";
    static constexpr const char* kReleasePrefix = "release-";
    static constexpr const char* kFailurePrefix = "failure-";
    static constexpr const char* kText = "Deterministic UI test transcript";
    static constexpr const char* kFallbackFailureMessage = "The controlled transcription failed.";
    static constexpr std::chrono::milliseconds kPollInterval{20};

    // The test's failure: the failure file's text.
    struct ControlledFailure : std::runtime_error {
        using std::runtime_error::runtime_error;
        std::string message() const { return what(); }
    };

    explicit UITestControlledTranscriptionEngine(std::filesystem::path rootURL) : m_rootURL(std::move(rootURL)) {}
    const std::filesystem::path& rootURL() const { return m_rootURL; }
    std::filesystem::path controlFolder() const { return m_rootURL / kControlFolder; }

    // Makes the control folder and "started-<name>" (errors thrown), then
    // polls every 20 ms: a failure file wins over a release file and throws
    // ControlledFailure (its bytes as UTF-8, else the fallback text; a read
    // error is thrown); a release file returns the controlled document.
    // Files are keyed by the media's last path component only.
    TranscriptDocument transcribe(const std::filesystem::path& media, const std::optional<TranscriptDocument>& previousPartial,
                                  const TranscriptionProgressHandler& progress, const TranscriptCheckpoint& checkpoint,
                                  std::stop_token stop) override;
    static TranscriptDocument controlledDocument(const std::filesystem::path& media);

private:
    std::filesystem::path m_rootURL;
};

}  // namespace tovrin
