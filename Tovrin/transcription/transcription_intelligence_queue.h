#pragma once
// The transcription driver's only door to the durable work queue of the
// library store: it queues a media file's transcription, claims the next one
// under a scheduler lease, runs a claim through the intelligence pipeline,
// cancels queued and claimed work and hands running work over to the next
// owner. Every change of an item is the store's guarded transition, signed
// "transcription-driver" (or "transcription-owner-handoff" for the hand-off).
//
//   TranscriptionIntelligenceQueue queue(library, pipeline, scheduler, TranscriptIntelligenceCapability::resourceProfile());
//   queue.enqueue(target, IntelligenceMediaType::audio, LibraryIntelligencePriority::interactive, false);
//   auto claim = queue.claimNext();
//   if (claim.isClaimed()) auto done = queue.execute(claim.claimedWork(), stop);
//
// The queue holds no mutable state: any thread may call, calls block their
// caller, and correctness rests on the store's guarded transitions (expected
// state, generation and run), not on serialising the calls. A lease is never
// left behind by execute or cancelClaim.

#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/intelligence/leased_intelligence_queue.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcription/transcription_work_models.h"

#include <functional>
#include <memory>
#include <stop_token>

namespace tovrin {

class TranscriptionIntelligenceQueue {
public:
    static constexpr const char* kCapabilityID = "transcription";
    static constexpr const char* kDriverOwner = "transcription-driver";
    static constexpr const char* kHandoffOwner = "transcription-owner-handoff";
    static constexpr const char* kHandoffFailureCode = LeasedIntelligenceQueue::kHandoffFailureCode;

    using Clock = std::function<SystemTime()>;

    TranscriptionIntelligenceQueue(std::shared_ptr<const LibraryStore> store, std::shared_ptr<IntelligencePipeline> pipeline,
                                   std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler,
                                   IntelligenceResourceProfile resources, Clock now = {});
    virtual ~TranscriptionIntelligenceQueue() = default;

    // Stales a succeeded item first when replaceExisting; a partial sidecar
    // lets the pipeline ignore a spent retry budget. Throws the store's and
    // the pipeline's refusals unchanged.
    virtual LibraryIntelligenceWork enqueue(const LibraryIntelligenceTarget& target, IntelligenceMediaType mediaType,
                                            LibraryIntelligencePriority priority, bool replaceExisting);
    virtual TranscriptionIntelligenceClaimResult claimNext();
    // Throws IntelligenceCapabilityFactoryError unsupportedMedia (not wrapped)
    // when the path is neither audio nor video; any later failure as
    // TranscriptionIntelligenceExecutionFailure. The lease is released either way.
    virtual TranscriptionIntelligenceExecution execute(const ClaimedTranscriptionIntelligenceWork& claimed,
                                                       std::stop_token stop = {});
    // Queued items only; anything else is left alone.
    virtual void cancelQueued(const LibraryIntelligenceWork& work);
    // Running to cancelled when still running; always releases the lease.
    virtual void cancelClaim(const ClaimedTranscriptionIntelligenceWork& claimed);
    // Running to deferred with "ownership-handoff"; keeps the lease for the
    // cancelled execution to release.
    virtual void handOffOwnership(const ClaimedTranscriptionIntelligenceWork& claimed);

    const IntelligenceResourceProfile& resources() const { return m_queue.resources(); }

private:
    LeasedIntelligenceQueue m_queue;
};

}  // namespace tovrin
