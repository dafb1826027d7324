#pragma once
// The "transcription" capability of the intelligence pipeline: it checks the
// media is still there, runs the speech engine over it while saving the
// partial transcript after every window (sidecar first, then the index),
// resumes from a partial sidecar an interrupted run left, and publishes the
// finished transcript as the sidecar plus its index rows. A publication that
// is interrupted puts back what was there before, or makes the index follow
// whatever valid sidecar is on disk, and reports what stays unreconciled.
//
//   auto capability = std::make_shared<TranscriptIntelligenceCapability>(
//       TranscriptIntelligenceCapability::makeDescriptor(recipe), engine, store);
//   IntelligencePipeline pipeline(library, IntelligenceCapabilityFactory({capability}), now);
//   TranscriptIntelligenceCapability::StopScope scope(stop);   // lets the engine see the run's stop request
//   pipeline.run(work, IntelligenceMediaType::audio, media, stop);
//
// The value never changes after construction; runs of different items may
// call it from several threads at once. Each run's state lives in its
// artifact's TranscriptPublicationContext, a serial executor of its own.

#include "Tovrin/core/core.h"
#include "Tovrin/intelligencework/intelligence_capability.h"
#include "Tovrin/intelligencework/intelligence_run_stop.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcription/transcript_checkpoint_journal.h"
#include "Tovrin/transcripts/transcripts.h"
#include "TovrinIntelligenceCore/foundation/serial_executor.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

namespace tovrin {

class Signposter;

class TranscriptIntelligenceCapabilityError : public std::runtime_error {
public:
    enum class Kind { invalidArtifact = 1, missingMedia, mediaChanged };

    explicit TranscriptIntelligenceCapabilityError(Kind kind);
    Kind kind() const { return m_kind; }
    static std::string description(Kind kind);

    friend bool operator==(const TranscriptIntelligenceCapabilityError& a, const TranscriptIntelligenceCapabilityError& b) {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
};

// A sidecar read or write refused or failed; carries the sidecar layer's failure.
class TranscriptSidecarException : public std::runtime_error {
public:
    explicit TranscriptSidecarException(TranscriptSidecarFailure failure)
        : std::runtime_error(failure.description()), m_failure(std::move(failure)) {}
    const TranscriptSidecarFailure& failure() const { return m_failure; }

private:
    TranscriptSidecarFailure m_failure;
};

// The media's bytes as the file system reports them; exact equality of all three.
struct TranscriptMediaFingerprint {
    std::int64_t fileSize = 0;
    SystemTime modifiedAt;
    SystemTime changedAt;

    friend bool operator==(const TranscriptMediaFingerprint&, const TranscriptMediaFingerprint&) = default;

    // One lstat of the path (links not followed). Throws missingMedia when it
    // fails or names anything but a regular file.
    static TranscriptMediaFingerprint capture(const std::filesystem::path& media);
};

struct TranscriptPublicationEnvelope {
    TranscriptDocument document;                       // stamped with the request's identity
    std::optional<std::string> previousSidecarData;    // the sidecar's bytes as found, if any
    std::optional<TranscriptDocument> previousDocument;  // those bytes decoded and valid, if they were
    TranscriptMediaFingerprint mediaFingerprint;       // taken when execution started
};

// How far one publication got. Every read and write of its state is one hop
// onto its own executor.
class TranscriptPublicationContext final : public IntelligenceCapabilityArtifactContext {
public:
    struct Snapshot {
        TranscriptPublicationEnvelope envelope;
        bool publicationBegan = false;
        std::optional<std::string> publishedSidecarData;
    };

    explicit TranscriptPublicationContext(TranscriptPublicationEnvelope envelope);

    // The three fields together.
    Snapshot snapshot();
    TranscriptPublicationEnvelope envelope();
    void markPublicationBegan();
    void recordPublishedSidecarData(std::string bytes);
    // Whether the undecodable sidecar found by execution has been copied aside
    // already (by a checkpoint or publication); sets the mark.
    bool takePreservationMark();

private:
    SerialExecutor m_executor;
    Snapshot m_state;        // on m_executor only
    bool m_preserved = false;  // on m_executor only
};

class TranscriptIntelligenceCapability final : public IntelligenceCapability {
public:
    static constexpr const char* kCapabilityID = "transcription";
    static constexpr const char* kDisplayName = "Transcription";
    static constexpr const char* kCorruptSuffix = ".corrupt-";

    using ProgressHandler = std::function<void(const IntelligenceCapabilityRequest&, const TranscriptionProgressEvent&)>;
    using AfterPublish = std::function<void(const IntelligenceCapabilityRequest&)>;
    using FailureReporter = std::function<void(const TovrinFailure&)>;
    using Clock = std::function<SystemTime()>;

    // Makes the engine of the runs started on this thread see stop while the
    // scope lives (the capability interface carries no stop token).
    using StopScope = IntelligenceRunStopScope;
    static std::stop_token currentStopToken() { return currentIntelligenceRunStop(); }

    // "transcription-v1:PocketSphinx:sidecar-4:locale-" and the preference,
    // or the current locale when the preference is absent or exactly "auto".
    static std::string recipeIdentifier(const std::optional<std::string>& localePreference,
                                        const std::string& currentLocale);
    // Over the application's preferences file and the system locale.
    static std::string recipeIdentifier();
    // The stored preference in the application's QSettings domain, if any.
    static std::optional<std::string> storedLocalePreference();
    static std::string systemLocaleIdentifier();

    // The transcription profile, video and audio, bounded to 3 attempts.
    static IntelligenceResourceProfile resourceProfile();
    static IntelligenceCapabilityDescriptor makeDescriptor(std::string recipeIdentifier);

    // failureReporter defaults to reporting under the transcription area;
    // progress and afterPublish may be empty.
    TranscriptIntelligenceCapability(IntelligenceCapabilityDescriptor descriptor, std::shared_ptr<Transcribing> engine,
                                     std::shared_ptr<TranscriptStore> store, ProgressHandler progress = {},
                                     AfterPublish afterPublish = {}, FailureReporter failureReporter = {},
                                     Clock now = {});

    const IntelligenceCapabilityDescriptor& descriptor() const override { return m_descriptor; }
    void prepare(const IntelligenceCapabilityRequest& request) override;
    IntelligenceCapabilityArtifact produceArtifact(const IntelligenceCapabilityRequest& request) override;
    std::optional<IntelligenceBytes> publish(const IntelligenceCapabilityArtifact& artifact,
                                             const IntelligenceCapabilityRequest& request) override;
    void discard(const IntelligenceCapabilityArtifact& artifact,
                 const IntelligenceCapabilityRequest& request) noexcept override;
    // The sidecar path's bytes when a partial transcript of this asset is there.
    std::optional<IntelligenceBytes> publishedArtifactReference(const IntelligenceCapabilityRequest& request) noexcept override;

    // The previous document when it may be resumed for this request.
    static std::optional<TranscriptDocument> resumableDocument(const TranscriptDocument& previous,
                                                               const IntelligenceCapabilityRequest& request);
    // The request's asset id, media path and (when there is a completion) revision id.
    static TranscriptDocument stamped(TranscriptDocument document, const IntelligenceCapabilityRequest& request);
    // Saves one partial document as a run's first checkpoint: fingerprint check, sidecar, index.
    void checkpoint(const TranscriptDocument& partial, const IntelligenceCapabilityRequest& request,
                    const TranscriptMediaFingerprint& fingerprint) const;
    // Saves one partial document of a run: fingerprint check, the run's
    // journal or a new base, then, when the checkpoints go to the sidecar,
    // the index (whole at the run's first checkpoint, the new segments after).
    void checkpoint(const TranscriptDocument& partial, const IntelligenceCapabilityRequest& request,
                    const TranscriptMediaFingerprint& fingerprint, TranscriptCheckpointJournal& run) const;
    // A run's checkpoints over the sidecar (or, when previous is complete, the
    // replacement file), continuing resumed.
    TranscriptCheckpointJournal checkpointRun(const IntelligenceCapabilityRequest& request,
                                              TranscriptCheckpointJournal::Target target,
                                              std::optional<TranscriptCheckpointJournal::Replayed> resumed) const;
    // Called at each step of every checkpoint ("base-written", "journal-reset",
    // "journal-appended", "indexed"); set before the first run, for fault tests.
    void observeCheckpointSteps(TranscriptCheckpointJournal::Step step) { m_checkpointStep = std::move(step); }
    // Upsert of the row and segments, then the bookmark (skipped when none can be made).
    void updateIndex(const TranscriptDocument& document, const std::filesystem::path& media,
                     SystemTime mediaModifiedAt) const;

    // Rollback's steps.
    void reconcileFromSidecar(const std::filesystem::path& media) const noexcept;
    void reindex(const TranscriptDocument& document, const std::filesystem::path& media,
                 SystemTime fallbackMediaDate) const noexcept;
    void reportRecoveryFailure(const std::exception_ptr& error, TovrinDiagnosticStage stage) const noexcept;
    static TovrinFailure recoveryFailure(const std::exception_ptr& error, TovrinDiagnosticStage stage);

    static std::filesystem::path sidecarPath(const std::filesystem::path& media);
    static std::string directoryPath(const std::filesystem::path& media);

private:
    struct FoundSidecar {
        std::optional<std::string> bytes;
        std::optional<TranscriptDocument> document;
    };
    // Nothing when no file is at the sidecar path; throws the read refusals.
    static std::optional<FoundSidecar> readExistingSidecar(const std::filesystem::path& media);
    // Copies sidecar bytes that do not decode beside the sidecar before they are written over.
    void preserveUndecodable(const std::filesystem::path& media, const std::string& bytes) const;
    const Signposter& signposter() const;
    SystemTime now() const { return m_now ? m_now() : std::chrono::system_clock::now(); }

    IntelligenceCapabilityDescriptor m_descriptor;
    std::shared_ptr<Transcribing> m_engine;
    std::shared_ptr<TranscriptStore> m_store;
    ProgressHandler m_progress;
    AfterPublish m_afterPublish;
    FailureReporter m_failureReporter;
    Clock m_now;
    TranscriptCheckpointJournal::Step m_checkpointStep;
};

}  // namespace tovrin
