/*
 * Adapts the shared leased queue to the transcription capability, turning its claims and settled
 * runs into transcription work values. Work goes from enqueue to claimNext, and the claim then
 * goes to execute or to cancelClaim. The claim carries the lease along with the work and target,
 * so it must be passed on unchanged. State changes are delegated to m_queue and its pipeline;
 * nothing is cached here.
 */
#include "Tovrin/transcription/transcription_intelligence_queue.h"

#include "Tovrin/transcripts/transcripts.h"

namespace tovrin {

namespace {

using State = LibraryIntelligenceState;
using FactoryError = IntelligenceCapabilityFactoryError;

// A sidecar that does not load counts as not partial.
bool sidecarIsPartial(const std::filesystem::path& media) {
    auto loaded = TranscriptSidecar::load(media);
    return loaded && loaded.value().effectiveCompletion().state == TranscriptCompletion::State::partial;
}

}  // namespace

TranscriptionIntelligenceQueue::TranscriptionIntelligenceQueue(std::shared_ptr<const LibraryStore> store,
                                                               std::shared_ptr<IntelligencePipeline> pipeline,
                                                               std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler,
                                                               IntelligenceResourceProfile resources, Clock now)
    : m_queue(std::move(store), std::move(pipeline), std::move(scheduler), std::move(resources),
              {kCapabilityID, kDriverOwner, kHandoffOwner}, std::move(now)) {}

LibraryIntelligenceWork TranscriptionIntelligenceQueue::enqueue(const LibraryIntelligenceTarget& target,
                                                                IntelligenceMediaType mediaType,
                                                                LibraryIntelligencePriority priority,
                                                                bool replaceExisting) {
    // Staling goes by asset alone, whereas the enqueue below also names the revision.
    if (replaceExisting) m_queue.staleSucceeded(target.assetID);
    const bool partial = sidecarIsPartial(target.canonicalPath);
    return m_queue.pipeline()->enqueue(kCapabilityID, target.assetID, target.revisionID, mediaType, priority,
                                       LibraryIntelligenceWorkScale::small, partial);
}

TranscriptionIntelligenceClaimResult TranscriptionIntelligenceQueue::claimNext() {
    const auto answer = m_queue.claimNext();
    switch (answer.kind()) {
    // The reason is dereferenced only for a deferred answer and the claim only for a claimed one;
    // keep each access inside its own case.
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
    const auto mediaType = LeasedIntelligenceQueue::audioVisualMediaType(claimed.target.canonicalPath);
    if (!mediaType) {
        // This path never reaches run, so the lease has to be given back here. It sits outside the
        // try, which keeps the error unwrapped.
        m_queue.releaseLease(claimed.leaseID);
        throw FactoryError(FactoryError::Kind::unsupportedMedia, kCapabilityID);
    }
    try {
        // Neither this path nor the catch releases the lease: run receives leaseID and has that
        // duty.
        auto settled = m_queue.run(claimed.work, claimed.target, claimed.leaseID, *mediaType, std::move(stop));
        return {std::move(settled), claimed.target};
    } catch (...) {
        // The wrapper keeps the original exception and adds the work and target, so the catcher
        // knows which item failed.
        throw TranscriptionIntelligenceExecutionFailure(claimed.work, claimed.target, std::current_exception());
    }
}

void TranscriptionIntelligenceQueue::cancelQueued(const LibraryIntelligenceWork& work) {
    // This tests the caller's copy, which may be out of date. The transition therefore names
    // queued as the expected state again.
    if (work.state != State::queued) return;
    m_queue.transition(work, State::queued, std::nullopt, State::cancelled, std::nullopt, kDriverOwner);
}

void TranscriptionIntelligenceQueue::cancelClaim(const ClaimedTranscriptionIntelligenceWork& claimed) {
    // A failed transition is held back until the lease is released, then rethrown. Letting it
    // escape at once would leave the lease taken.
    std::exception_ptr failure;
    if (claimed.work.state == State::running) {
        try {
            // Passing the claim's run ties the cancellation to that run, not just to the item.
            m_queue.transition(claimed.work, State::running, claimed.work.run(), State::cancelled, std::nullopt,
                               kDriverOwner);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    m_queue.releaseLease(claimed.leaseID);
    if (failure) std::rethrow_exception(failure);
}

void TranscriptionIntelligenceQueue::handOffOwnership(const ClaimedTranscriptionIntelligenceWork& claimed) {
    // Only the work is passed on, without leaseID, because the execution being cancelled still
    // holds the lease.
    m_queue.handOffOwnership(claimed.work);
}

}  // namespace tovrin
