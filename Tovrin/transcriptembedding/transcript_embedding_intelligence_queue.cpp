/*
 * Adapts the shared leased queue to transcript embedding work; the claim, lease and hand-off
 * mechanics all live in m_queue. New work goes through enqueue to the pipeline, comes back from
 * claimNext as a claim, and that claim is given to process or, on a change of owner, to
 * handBackForOwnershipHandoff. What is decided here is the scale of an item and what happens to a
 * claimed file whose type is not audio or video.
 */
#include "Tovrin/transcriptembedding/transcript_embedding_intelligence_queue.h"

namespace tovrin {

TranscriptEmbeddingIntelligenceQueue::TranscriptEmbeddingIntelligenceQueue(
    std::shared_ptr<const LibraryStore> store, std::shared_ptr<IntelligencePipeline> pipeline,
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler, IntelligenceResourceProfile resources, Clock now)
    : m_queue(std::move(store), std::move(pipeline), std::move(scheduler), std::move(resources),
              {kCapabilityID, kDriverOwner, kHandoffOwner}, std::move(now)) {}

LibraryIntelligenceWork TranscriptEmbeddingIntelligenceQueue::enqueue(const LibraryIntelligenceTarget& target,
                                                                      IntelligenceMediaType mediaType,
                                                                      LibraryIntelligencePriority priority,
                                                                      std::int64_t segmentCount, bool forceSustained) {
    m_queue.staleSucceeded(target.assetID);
    // The limit itself still counts as small: 256 segments give small, 257 give sustained. With
    // forceSustained the count is not looked at.
    const auto scale = forceSustained || segmentCount > kSmallWorkSegmentLimit ? LibraryIntelligenceWorkScale::sustained
                                                                              : LibraryIntelligenceWorkScale::small;
    return m_queue.pipeline()->enqueue(kCapabilityID, target.assetID, target.revisionID, mediaType, priority, scale, false);
}

TranscriptEmbeddingClaimResult TranscriptEmbeddingIntelligenceQueue::claimNext() { return m_queue.claimNext(); }

std::optional<LibraryIntelligenceTarget> TranscriptEmbeddingIntelligenceQueue::latestDeferralTarget() {
    return m_queue.latestDeferralTarget();
}

LibraryIntelligenceWork TranscriptEmbeddingIntelligenceQueue::process(const ClaimedTranscriptEmbeddingWork& claim,
                                                                      std::stop_token stop) {
    // The media type is worked out again from the claimed path, not taken from the one given to
    // enqueue.
    const auto mediaType = LeasedIntelligenceQueue::audioVisualMediaType(claim.target.canonicalPath);
    if (mediaType) return m_queue.run(claim.work, claim.target, claim.leaseID, *mediaType, std::move(stop));
    try {
        // The failure is recorded while the lease is still held, and the catch block gives the
        // lease back when recording throws.
        auto failed = m_queue.pipeline()->recordFailure(claim.work, kUnsupportedMediaFailureCode);
        m_queue.releaseLease(claim.leaseID);
        return failed;
    } catch (...) {
        m_queue.releaseLease(claim.leaseID);
        throw;
    }
}

void TranscriptEmbeddingIntelligenceQueue::handBackForOwnershipHandoff(const ClaimedTranscriptEmbeddingWork& claim) {
    // Only the work item is passed on, without the lease ID.
    m_queue.handOffOwnership(claim.work);
}

}  // namespace tovrin
