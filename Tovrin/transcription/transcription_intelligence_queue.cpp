#include "Tovrin/transcription/transcription_intelligence_queue.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/transcription/transcript_intelligence_capability.h"
#include "Tovrin/transcripts/transcripts.h"

namespace tovrin {

namespace {

using State = LibraryIntelligenceState;
using FactoryError = IntelligenceCapabilityFactoryError;

bool sidecarIsPartial(const std::filesystem::path& media) {
    auto loaded = TranscriptSidecar::load(media);
    return loaded && loaded.value().effectiveCompletion().state == TranscriptCompletion::State::partial;
}

}  // namespace

TranscriptionIntelligenceQueue::TranscriptionIntelligenceQueue(std::shared_ptr<const LibraryStore> store,
                                                               std::shared_ptr<IntelligencePipeline> pipeline,
                                                               std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler,
                                                               IntelligenceResourceProfile resources, Clock now)
    : m_store(std::move(store)), m_pipeline(std::move(pipeline)), m_scheduler(std::move(scheduler)),
      m_resources(std::move(resources)), m_now(std::move(now)) {
    if (!m_store || !m_pipeline || !m_scheduler)
        throw std::invalid_argument("the transcription queue needs a store, a pipeline and a scheduler");
}

LibraryIntelligenceWork TranscriptionIntelligenceQueue::transition(const LibraryIntelligenceWork& work, State from,
                                                                   const std::optional<LibraryIntelligenceRun>& run,
                                                                   State to, const std::optional<std::string>& failureCode,
                                                                   const char* owner) const {
    return LibraryIntelligenceWorkStore(*m_store).transitionIntelligenceWork(
        work.assetID, work.capabilityID, work.generation, work.recipeIdentifier, work.revisionID, from, run, to, now(),
        failureCode, std::nullopt, owner);
}

void TranscriptionIntelligenceQueue::releaseLease(const Uuid& leaseID) const noexcept {
    try {
        m_scheduler->releaseLease(leaseID).get();
    } catch (...) {
        // Release never fails; a broken future only means arbitration did not run.
    }
}

LibraryIntelligenceWork TranscriptionIntelligenceQueue::enqueue(const LibraryIntelligenceTarget& target,
                                                                IntelligenceMediaType mediaType,
                                                                LibraryIntelligencePriority priority,
                                                                bool replaceExisting) {
    if (replaceExisting) {
        const auto current = LibraryIntelligenceWorkStore(*m_store).intelligenceWork(target.assetID, kCapabilityID);
        if (current && current->state == State::succeeded)
            transition(*current, State::succeeded, std::nullopt, State::stale, std::nullopt, kDriverOwner);
    }
    const bool partial = sidecarIsPartial(target.canonicalPath);
    return m_pipeline->enqueue(kCapabilityID, target.assetID, target.revisionID, mediaType, priority,
                               LibraryIntelligenceWorkScale::small, partial);
}

TranscriptionIntelligenceClaimResult TranscriptionIntelligenceQueue::claimNext() {
    const auto answer = m_scheduler->leaseWork(m_store, kCapabilityID, m_resources, kDriverOwner, now()).get();
    switch (answer.kind()) {
    case ScheduledIntelligenceClaimResult::Kind::deferred:
        return TranscriptionIntelligenceClaimResult::deferred(*answer.reason());
    case ScheduledIntelligenceClaimResult::Kind::claimed: {
        const auto& claim = *answer.claim();
        return TranscriptionIntelligenceClaimResult::claimed({claim.leaseID, claim.work, claim.target});
    }
    case ScheduledIntelligenceClaimResult::Kind::none:
        break;
    }
    return TranscriptionIntelligenceClaimResult::none();
}

TranscriptionIntelligenceExecution TranscriptionIntelligenceQueue::execute(const ClaimedTranscriptionIntelligenceWork& claimed,
                                                                           std::stop_token stop) {
    const auto& path = claimed.target.canonicalPath;
    std::optional<IntelligenceMediaType> mediaType;
    switch (classifyMediaKind(path, std::nullopt, false).kind) {
    case MediaKind::audio: mediaType = IntelligenceMediaType::audio; break;
    case MediaKind::video: mediaType = IntelligenceMediaType::video; break;
    default: break;
    }
    if (!mediaType) {
        releaseLease(claimed.leaseID);
        throw FactoryError(FactoryError::Kind::unsupportedMedia, kCapabilityID);
    }

    try {
        TranscriptIntelligenceCapability::StopScope scope(stop);
        auto settled = m_pipeline->run(claimed.work, *mediaType, path, stop);
        releaseLease(claimed.leaseID);
        return {std::move(settled), claimed.target};
    } catch (...) {
        const auto error = std::current_exception();
        releaseLease(claimed.leaseID);
        throw TranscriptionIntelligenceExecutionFailure(claimed.work, claimed.target, error);
    }
}

void TranscriptionIntelligenceQueue::cancelQueued(const LibraryIntelligenceWork& work) {
    if (work.state != State::queued) return;
    transition(work, State::queued, std::nullopt, State::cancelled, std::nullopt, kDriverOwner);
}

void TranscriptionIntelligenceQueue::cancelClaim(const ClaimedTranscriptionIntelligenceWork& claimed) {
    std::exception_ptr failure;
    if (claimed.work.state == State::running) {
        try {
            transition(claimed.work, State::running, claimed.work.run(), State::cancelled, std::nullopt, kDriverOwner);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    releaseLease(claimed.leaseID);
    if (failure) std::rethrow_exception(failure);
}

void TranscriptionIntelligenceQueue::handOffOwnership(const ClaimedTranscriptionIntelligenceWork& claimed) {
    if (claimed.work.state != State::running) return;
    transition(claimed.work, State::running, claimed.work.run(), State::deferred, std::string(kHandoffFailureCode),
               kHandoffOwner);
}

}  // namespace tovrin
