#pragma once
// The durable queue of "transcript-embedding" work, as the transcript
// embedding service sees it: one item per transcribed media file, claimed
// under a scheduler lease as "embedding-driver", run through the pipeline
// with the transcript-embedding capability, and handed back as
// "embedding-owner-handoff" when the other process takes ownership.
//
//   TranscriptEmbeddingIntelligenceQueue queue(library, pipeline, scheduler, descriptor.resources);
//   queue.enqueue(target, IntelligenceMediaType::video, LibraryIntelligencePriority::nearline, 40, false);
//   auto answer = queue.claimNext();
//   if (auto claim = answer.claim()) queue.process(*claim, stop);
//
// No mutable state: any thread may call; calls block their caller. Every
// process call gives its lease back.

#include "Tovrin/intelligence/leased_intelligence_queue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

namespace tovrin {

// A claimed item: lease, started work item and its file.
using ClaimedTranscriptEmbeddingWork = ScheduledIntelligenceClaim;
// deferred (a reason), claimed (a claim) or none.
using TranscriptEmbeddingClaimResult = ScheduledIntelligenceClaimResult;

class TranscriptEmbeddingIntelligenceQueue {
public:
    static constexpr const char* kCapabilityID = "transcript-embedding";
    static constexpr const char* kDriverOwner = "embedding-driver";
    static constexpr const char* kHandoffOwner = "embedding-owner-handoff";
    static constexpr const char* kHandoffFailureCode = LeasedIntelligenceQueue::kHandoffFailureCode;
    // The failure code of a claimed file that is no longer audio or video.
    static constexpr const char* kUnsupportedMediaFailureCode = "unsupported-media";
    // A file of more segments is sustained work.
    static constexpr std::int64_t kSmallWorkSegmentLimit = 256;

    using Clock = LeasedIntelligenceQueue::Clock;

    TranscriptEmbeddingIntelligenceQueue(std::shared_ptr<const LibraryStore> store,
                                         std::shared_ptr<IntelligencePipeline> pipeline,
                                         std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler,
                                         IntelligenceResourceProfile resources, Clock now = {});

    // Stales a succeeded item of the asset first, then queues it through the
    // pipeline (never forcing retries): sustained when forceSustained or over
    // 256 segments, small otherwise. Throws the store's and the pipeline's refusals.
    LibraryIntelligenceWork enqueue(const LibraryIntelligenceTarget& target, IntelligenceMediaType mediaType,
                                    LibraryIntelligencePriority priority, std::int64_t segmentCount, bool forceSustained);
    // Throws what the scheduler throws.
    TranscriptEmbeddingClaimResult claimNext();
    // Never throws.
    std::optional<LibraryIntelligenceTarget> latestDeferralTarget();
    // The pipeline's outcome of the claim. A file that no longer classifies as
    // audio or video is settled failed with "unsupported-media" and returned,
    // so the claim loop can go on; the pipeline's refusals (incompatibleWork,
    // unknownCapability) and the run's failures are thrown. The lease is
    // released on every path.
    LibraryIntelligenceWork process(const ClaimedTranscriptEmbeddingWork& claim, std::stop_token stop = {});
    // Running work to deferred with "ownership-handoff" (nothing for another
    // state); the lease stays for the interrupted process call. Throws the store's refusals.
    void handBackForOwnershipHandoff(const ClaimedTranscriptEmbeddingWork& claim);

    const IntelligenceResourceProfile& resources() const { return m_queue.resources(); }

private:
    LeasedIntelligenceQueue m_queue;
};

}  // namespace tovrin
