#pragma once
// What every durable queue of one capability does the same way: claim the
// next item under a scheduler lease as its driver, run a claim through the
// pipeline and give the lease back on every path, stale a succeeded item
// before it is queued again, and defer running work for an ownership hand-off.
// The transcription and transcript-embedding queues are thin layers on it.
//
//   LeasedIntelligenceQueue queue(library, pipeline, scheduler, profile,
//                                 {"transcript-embedding", "embedding-driver", "embedding-owner-handoff"});
//   auto answer = queue.claimNext();
//   if (auto claim = answer.claim()) queue.run(*claim, IntelligenceMediaType::audio, stop);
//
// No mutable state: any thread may call, calls block their caller, and
// correctness rests on the store's guarded transitions (expected state,
// generation and run).

#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/intelligence_pipeline.h"
#include "Tovrin/intelligence/scheduled_intelligence_claim.h"
#include "Tovrin/library/library.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tovrin {

class LeasedIntelligenceQueue {
public:
    static constexpr const char* kHandoffFailureCode = "ownership-handoff";

    using Clock = std::function<SystemTime()>;

    struct Labels {
        std::string capabilityID;  // of every item, claim and lookup
        std::string driverOwner;   // the claims' owner and the stale transition's source
        std::string handoffOwner;  // the source of the hand-off deferral
    };

    // std::invalid_argument without a store, a pipeline or a scheduler.
    LeasedIntelligenceQueue(std::shared_ptr<const LibraryStore> store, std::shared_ptr<IntelligencePipeline> pipeline,
                            std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler, IntelligenceResourceProfile resources,
                            Labels labels, Clock now = {});

    // Audio and video files by their extension; nothing for every other kind.
    static std::optional<IntelligenceMediaType> audioVisualMediaType(const std::string& path);

    // The item's guarded transition, signed by owner.
    LibraryIntelligenceWork transition(const LibraryIntelligenceWork& work, LibraryIntelligenceState from,
                                       const std::optional<LibraryIntelligenceRun>& run, LibraryIntelligenceState to,
                                       const std::optional<std::string>& failureCode, const std::string& owner) const;
    // A succeeded item of the asset goes to stale (the driver's transition); any other is left alone.
    void staleSucceeded(const std::string& assetID) const;
    // The scheduler's answer one to one; throws what it throws.
    ScheduledIntelligenceClaimResult claimNext() const;
    // The target the scheduler last deferred for the capability, or nothing. Never throws.
    std::optional<LibraryIntelligenceTarget> latestDeferralTarget() const noexcept;
    // Runs the claimed item through the pipeline with the run's stop visible
    // to the capability; the lease is released whether it returns or throws.
    LibraryIntelligenceWork run(const LibraryIntelligenceWork& work, const LibraryIntelligenceTarget& target,
                                const Uuid& leaseID, IntelligenceMediaType mediaType, std::stop_token stop) const;
    // Ends the lease and lets the scheduler re-examine waiting capabilities. Never fails.
    void releaseLease(const Uuid& leaseID) const noexcept;
    // Running to deferred with "ownership-handoff", the run kept; anything else
    // is left alone. The lease stays for the interrupted run to release.
    void handOffOwnership(const LibraryIntelligenceWork& work) const;

    const std::shared_ptr<const LibraryStore>& store() const { return m_store; }
    const std::shared_ptr<IntelligencePipeline>& pipeline() const { return m_pipeline; }
    const IntelligenceResourceProfile& resources() const { return m_resources; }
    const Labels& labels() const { return m_labels; }
    SystemTime now() const { return m_now ? m_now() : std::chrono::system_clock::now(); }

private:
    std::shared_ptr<const LibraryStore> m_store;
    std::shared_ptr<IntelligencePipeline> m_pipeline;
    std::shared_ptr<AdaptiveIntelligenceScheduler> m_scheduler;
    IntelligenceResourceProfile m_resources;
    Labels m_labels;
    Clock m_now;
};

}  // namespace tovrin
