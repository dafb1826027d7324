// Publication of a finished transcript and its rollback.
#include "Tovrin/transcription/transcript_intelligence_capability.h"

#include "Tovrin/database/database.h"
#include "Tovrin/transcription/detail/speech_logging.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tovrin {

namespace {

using CapabilityError = TranscriptIntelligenceCapabilityError;

constexpr const char* kCommitInterval = "Transcript commit";

// Wraps the failure without throwing it, so publish can rethrow it while rollback, which must not
// throw, passes it on to a report.
std::exception_ptr sidecarError(const TranscriptSidecarFailure& failure) {
    return std::make_exception_ptr(TranscriptSidecarException(failure));
}

// Rethrowing is the way to get the concrete type back out of the pointer. The sidecar exception is
// caught before its base class so that a file system failure can contribute its underlying error.
// A null pointer or an unknown type ends in a context holding just the stage.
TovrinDiagnosticContext diagnosticContext(const std::exception_ptr& error, TovrinDiagnosticStage stage) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const TranscriptSidecarException& e) {
        if (e.failure().kind() == TranscriptSidecarFailure::Kind::fileSystem)
            return TovrinDiagnosticContext::fromError(e.failure().fileError(), stage);
        return TovrinDiagnosticContext::fromException(e, stage);
    } catch (const std::exception& e) {
        return TovrinDiagnosticContext::fromException(e, stage);
    } catch (...) {
    }
    TovrinDiagnosticContext::Values values;
    values.stage = stage;
    return TovrinDiagnosticContext(values);
}

std::optional<SystemTime> contentModificationDate(const std::filesystem::path& media) {
    struct stat st {};
    // Unlike the fingerprint, this follows links, and it reports failure as an empty value so that
    // rollback can use a fallback date.
    if (::stat(media.c_str(), &st) != 0) return std::nullopt;
    using namespace std::chrono;
    return SystemTime(duration_cast<SystemTime::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

// Ends the commit interval on every way out of publication.
class CommitInterval {
public:
    explicit CommitInterval(const Signposter& signposter)
        : m_signposter(signposter), m_state(signposter.beginInterval(kCommitInterval)) {}
    // Running in the destructor closes the interval for exceptions as well as for the normal
    // return.
    ~CommitInterval() { m_signposter.endInterval(kCommitInterval, m_state); }

private:
    const Signposter& m_signposter;
    SignpostIntervalState m_state;
};

}  // namespace

const Signposter& TranscriptIntelligenceCapability::signposter() const { return detail::speechSignposter(); }

// The wording is the same for every recovery problem; the error and the stage show only in the
// diagnostic context.
TovrinFailure TranscriptIntelligenceCapability::recoveryFailure(const std::exception_ptr& error, TovrinDiagnosticStage stage) {
    return TovrinFailure(TovrinErrorCode::transcriptCommitFailed, TovrinOperationID::transcriptCommit,
                         {"Transcript Recovery Needs Attention",
                          "Tovrin could not completely reconcile a canonical transcript after interrupted publication.",
                          "Keep the media and sidecar in place, confirm the folder is writable, and retry Folder "
                          "Intelligence."},
                         diagnosticContext(error, stage));
}

void TranscriptIntelligenceCapability::reportRecoveryFailure(const std::exception_ptr& error,
                                                             TovrinDiagnosticStage stage) const noexcept {
    try {
        m_failureReporter(recoveryFailure(error, stage));
    } catch (...) {
        // Rollback never throws; a reporter that does loses its report.
    }
}

// Writes the sidecar first, then the index, then calls the handler, and removes the checkpoints
// last. A failure at any step throws, and the state recorded in the context on the way tells
// discard how much there is to undo.
std::optional<IntelligenceBytes> TranscriptIntelligenceCapability::publish(const IntelligenceCapabilityArtifact& artifact,
                                                                          const IntelligenceCapabilityRequest& request) {
    CommitInterval interval(signposter());
    // The cast gives null both for an absent context and for one of another type, so either is
    // rejected before any file is touched.
    auto* context = dynamic_cast<TranscriptPublicationContext*>(artifact.context.get());
    if (!context) throw CapabilityError(CapabilityError::Kind::invalidArtifact);
    const TranscriptPublicationEnvelope envelope = context->envelope();
    const auto& media = request.mediaURL;

    // Covers the time since the run started, including the wait between transcription and
    // publication. Without it, text from the old recording could be stored beside a new one.
    if (TranscriptMediaFingerprint::capture(media) != envelope.mediaFingerprint)
        throw CapabilityError(CapabilityError::Kind::mediaChanged);

    context->markPublicationBegan();
    // The mark is tested last, so it is taken only when there are undecodable bytes to copy. The
    // copy has to come before the write below, which replaces them.
    if (envelope.previousSidecarData && !envelope.previousDocument && context->takePreservationMark())
        preserveUndecodable(media, *envelope.previousSidecarData);
    if (auto written = TranscriptSidecar::write(envelope.document, media); !written)
        std::rethrow_exception(sidecarError(written.failure()));
    // The bytes are read back from disk because discard compares them exactly with what it finds
    // later. That comparison is how it recognises its own sidecar.
    auto readBack = TranscriptSidecar::read(media);
    if (!readBack) std::rethrow_exception(sidecarError(readBack.failure()));
    context->recordPublishedSidecarData(std::move(readBack).value());

    // Uses the media date from the fingerprint, so the index describes the recording that was
    // transcribed.
    updateIndex(envelope.document, media, envelope.mediaFingerprint.modifiedAt);
    if (m_afterPublish) m_afterPublish(request);
    // The checkpoints are in the published transcript now.
    TranscriptCheckpointJournal::removeAll(media);
    return std::nullopt;
}

// Undoes a publication only if the sidecar still holds exactly the bytes that publication wrote.
// It then puts back the earlier bytes, or removes the file if there were none, and makes the index
// match. When the sidecar is foreign or cannot be read or restored, the index is made to follow
// the disk instead.
void TranscriptIntelligenceCapability::discard(const IntelligenceCapabilityArtifact& artifact,
                                               const IntelligenceCapabilityRequest& request) noexcept {
    auto* context = dynamic_cast<TranscriptPublicationContext*>(artifact.context.get());
    if (!context) return;
    TranscriptPublicationContext::Snapshot state;
    try {
        state = context->snapshot();
    } catch (...) {
        return;
    }
    // Without recorded bytes there is nothing to compare the sidecar with, so it is left
    // untouched.
    if (!state.publicationBegan || !state.publishedSidecarData) return;
    const auto& media = request.mediaURL;
    const auto& envelope = state.envelope;

    // Catches and reports by itself because an exception leaving this noexcept function would end
    // the program.
    const auto deleteRow = [&] {
        try {
            m_store->deleteTranscript(media.string());
        } catch (...) {
            reportRecoveryFailure(std::current_exception(), TovrinDiagnosticStage::cleanup);
        }
    };

    auto current = TranscriptSidecar::read(media);
    if (!current) {
        reportRecoveryFailure(sidecarError(current.failure()), TovrinDiagnosticStage::restore);
        reconcileFromSidecar(media);
        return;
    }
    if (current.value() != *state.publishedSidecarData) {
        // Someone else wrote the sidecar since; theirs is canonical.
        reconcileFromSidecar(media);
        return;
    }

    if (envelope.previousSidecarData) {
        // The raw bytes go back, not a fresh encoding of the document, so even a sidecar that
        // could not be decoded returns unchanged.
        if (auto error = writeFileAtomically(sidecarPath(media), *envelope.previousSidecarData)) {
            reportRecoveryFailure(std::make_exception_ptr(std::system_error(error)), TovrinDiagnosticStage::restore);
            reconcileFromSidecar(media);
            return;
        }
        // Bytes that did not decode offer nothing to index, so the row of the withdrawn transcript
        // is removed.
        if (!envelope.previousDocument) {
            deleteRow();
            return;
        }
        // Publication removed the checkpoint journal; without it the partial base alone would lose its later windows.
        const auto restored = TranscriptSidecar::load(media);
        // If the restored base ends at 60 seconds but the earlier document, with its journal
        // applied, reached 180, the fuller document is written over the base. When both end at the
        // same point the restored bytes stand.
        if (!restored || restored.value().effectiveCompletion().finalizedThroughSeconds !=
                             envelope.previousDocument->effectiveCompletion().finalizedThroughSeconds) {
            if (auto written = TranscriptSidecar::write(*envelope.previousDocument, media); !written)
                reportRecoveryFailure(sidecarError(written.failure()), TovrinDiagnosticStage::restore);
        }
        reindex(*envelope.previousDocument, media, envelope.mediaFingerprint.modifiedAt);
        return;
    }

    // With no earlier sidecar, the file on disk is the one publication created, so undoing means
    // removing it. The row goes only after the file is gone; if removal fails, the index follows
    // the file that remains.
    if (::unlink(sidecarPath(media).c_str()) != 0) {
        reportRecoveryFailure(std::make_exception_ptr(std::system_error(errno, std::generic_category())),
                              TovrinDiagnosticStage::restore);
        reconcileFromSidecar(media);
        return;
    }
    deleteRow();
}

// Treats the disk as the authority: a sidecar that loads is indexed again, and one that does not
// is reported and its row dropped, so the index does not keep text that no valid sidecar backs.
void TranscriptIntelligenceCapability::reconcileFromSidecar(const std::filesystem::path& media) const noexcept {
    auto loaded = TranscriptSidecar::load(media);
    if (loaded) {
        reindex(loaded.value(), media, now());
        return;
    }
    reportRecoveryFailure(sidecarError(loaded.failure()), TovrinDiagnosticStage::restore);
    try {
        m_store->deleteTranscript(media.string());
    } catch (...) {
        reportRecoveryFailure(std::current_exception(), TovrinDiagnosticStage::cleanup);
    }
}

// Does the indexing part of a normal update but leaves the bookmark alone and reports errors
// instead of throwing them. The media date is read afresh, with the caller's date used only if
// that fails.
void TranscriptIntelligenceCapability::reindex(const TranscriptDocument& document, const std::filesystem::path& media,
                                               SystemTime fallbackMediaDate) const noexcept {
    try {
        const SystemTime mediaModifiedAt = contentModificationDate(media).value_or(fallbackMediaDate);
        const SystemTime sidecarModifiedAt = TranscriptSidecar::modificationDate(media).value_or(now());
        m_store->indexTranscript(media.string(), directoryPath(media), document, mediaModifiedAt, sidecarModifiedAt,
                                 document.effectiveCompletion());
    } catch (...) {
        reportRecoveryFailure(std::current_exception(), TovrinDiagnosticStage::cleanup);
    }
}

}  // namespace tovrin
