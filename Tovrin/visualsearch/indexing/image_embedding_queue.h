#pragma once
// The narrow door through which the image embedding service takes
// "visual-search" work out of the durable queue under scheduler leases, runs
// one item through the pipeline and gives items back.
//
//   ImageEmbeddingIntelligenceQueue queue(library, scheduler, visualSearchResourceProfile());
//   queue.setPipeline(pipeline);
//   auto answer = queue.claimNext();
//   if (auto claim = answer.claim()) queue.process(*claim, stop);
//
// Every path after a grant ends its lease unless the claim is handed to the
// caller, and process and release end it too. No mutable state besides the
// pipeline set once before use; calls block their caller.

#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/intelligence_pipeline.h"
#include "Tovrin/library/library.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tovrin {

struct ClaimedImageEmbeddingWork {
    Uuid leaseID;
    LibraryIntelligenceWork work;     // as claimed: running
    LibraryCapabilityTarget target;   // the eligible location read at claim time
    friend bool operator==(const ClaimedImageEmbeddingWork&, const ClaimedImageEmbeddingWork&) = default;
};

class ImageEmbeddingClaimResult {
public:
    enum class Kind { deferred = 1, claimed, none };
    static ImageEmbeddingClaimResult deferred(IntelligenceDeferralReason reason) { return {Kind::deferred, reason, {}}; }
    static ImageEmbeddingClaimResult claimed(ClaimedImageEmbeddingWork claim) { return {Kind::claimed, {}, std::move(claim)}; }
    static ImageEmbeddingClaimResult none() { return {Kind::none, {}, {}}; }

    Kind kind() const { return m_kind; }
    std::optional<IntelligenceDeferralReason> reason() const { return m_reason; }
    const std::optional<ClaimedImageEmbeddingWork>& claim() const { return m_claim; }

private:
    ImageEmbeddingClaimResult(Kind kind, std::optional<IntelligenceDeferralReason> reason,
                              std::optional<ClaimedImageEmbeddingWork> claim)
        : m_kind(kind), m_reason(reason), m_claim(std::move(claim)) {}
    Kind m_kind;
    std::optional<IntelligenceDeferralReason> m_reason;
    std::optional<ClaimedImageEmbeddingWork> m_claim;
};

class ImageEmbeddingIntelligenceQueue {
public:
    static constexpr const char* kDriver = "visual-search-driver";
    // Failure codes of items cancelled because they can no longer run as queued.
    static constexpr const char* kIncompatibleWorkCode = "incompatible-work";
    static constexpr const char* kUnsupportedMediaCode = "unsupported-media";

    using Clock = std::function<SystemTime()>;

    // std::invalid_argument without a store or a scheduler.
    ImageEmbeddingIntelligenceQueue(std::shared_ptr<const LibraryStore> store,
                                    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler,
                                    IntelligenceResourceProfile resources, Clock now = {});

    // Set once, before the first process.
    void setPipeline(std::shared_ptr<IntelligencePipeline> pipeline) { m_pipeline = std::move(pipeline); }

    // The next eligible item under a lease; ineligible items met on the way are
    // cancelled and their leases ended. Throws the scheduler's and the store's
    // errors, with the lease of a failed lookup ended.
    ImageEmbeddingClaimResult claimNext() const;
    // Runs the claim through the pipeline with stop visible to the capability;
    // answers the settled work. An item that cannot run as queued (another
    // recipe, media outside the capability's) is cancelled before the error is
    // thrown. The lease is ended on every path.
    LibraryIntelligenceWork process(const ClaimedImageEmbeddingWork& claim, std::stop_token stop = {}) const;
    // Gives a running claim back as deferred with failureCode; a claim not
    // running does nothing. Throws the store's refusal, with the lease ended.
    void release(const ClaimedImageEmbeddingWork& claim, const std::string& source, const std::string& failureCode) const;

    // Image or video by the lower-cased extension; unsupportedMedia ("visual-search") otherwise.
    static IntelligenceMediaType mediaType(const std::string& path);

    void endLease(const Uuid& leaseID) const noexcept;

private:
    void cancel(const LibraryIntelligenceWork& work, const std::optional<std::string>& failureCode) const noexcept;
    SystemTime now() const { return m_now ? m_now() : std::chrono::system_clock::now(); }

    std::shared_ptr<const LibraryStore> m_store;
    std::shared_ptr<AdaptiveIntelligenceScheduler> m_scheduler;
    IntelligenceResourceProfile m_resources;
    Clock m_now;
    std::shared_ptr<IntelligencePipeline> m_pipeline;
};

}  // namespace tovrin
