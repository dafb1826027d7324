/*
 * Moves visual-search items between the durable work store and the pipeline while holding
 * scheduler leases. An item has two records to settle, its row in the store and its lease in the
 * scheduler; where a method changes both, the row goes first. Claiming hands the lease to the
 * caller, who passes the claim on to processing or release. The pipeline must be set before
 * processing starts.
 */
#include "Tovrin/visualsearch/indexing/image_embedding_queue.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"
#include "Tovrin/intelligencework/intelligence_run_stop.h"

#include <algorithm>
#include <stdexcept>

namespace tovrin {

using State = LibraryIntelligenceState;
using FactoryError = IntelligenceCapabilityFactoryError;

ImageEmbeddingIntelligenceQueue::ImageEmbeddingIntelligenceQueue(std::shared_ptr<const LibraryStore> store,
                                                                 std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler,
                                                                 IntelligenceResourceProfile resources, Clock now)
    : m_store(std::move(store)), m_scheduler(std::move(scheduler)), m_resources(std::move(resources)), m_now(std::move(now)) {
    // Tests the members because the parameters have been moved from. An empty clock is allowed:
    // now() falls back to the system clock.
    if (!m_store || !m_scheduler) throw std::invalid_argument("the visual-search queue needs a store and a scheduler");
}

IntelligenceMediaType ImageEmbeddingIntelligenceQueue::mediaType(const std::string& path) {
    std::string extension(pathExtension(path));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (mediaKindImageExtensions().contains(extension)) return IntelligenceMediaType::image;
    if (mediaKindOfExtension(extension) == MediaKind::video) return IntelligenceMediaType::video;
    throw FactoryError(FactoryError::Kind::unsupportedMedia, LibraryStore::kVisualSearchCapability);
}

// Waits for the scheduler's answer. The catch is needed because this runs inside a destructor and
// in handlers that are about to rethrow another error.
void ImageEmbeddingIntelligenceQueue::endLease(const Uuid& leaseID) const noexcept {
    try {
        m_scheduler->releaseLease(leaseID).get();
    } catch (...) {
        // Ending a lease never fails; a broken future only means arbitration did not run.
    }
}

// Names the expected state and the claim's own run, so the change is meant for that run alone.
// Failures are swallowed so that they cannot replace the error process is reporting.
void ImageEmbeddingIntelligenceQueue::cancel(const LibraryIntelligenceWork& work,
                                             const std::optional<std::string>& failureCode) const noexcept {
    try {
        LibraryIntelligenceWorkStore(*m_store).transitionIntelligenceWork(
            work.assetID, work.capabilityID, work.generation, work.recipeIdentifier, work.revisionID, State::running,
            work.run(), State::cancelled, now(), failureCode, std::nullopt, kDriver);
    } catch (...) {
        // The row moved on (or the write failed): the next launch defers what is still running.
    }
}

ImageEmbeddingClaimResult ImageEmbeddingIntelligenceQueue::claimNext() const {
    // Each pass leases one item and ends with an answer, an exception or another pass. If the
    // first two items are ineligible and the third is eligible, two are cancelled and the third is
    // returned.
    for (;;) {
        auto answer = m_scheduler->leaseWork(m_store, LibraryStore::kVisualSearchCapability, m_resources, kDriver, now()).get();
        switch (answer.kind()) {
        case ScheduledIntelligenceClaimResult::Kind::deferred: return ImageEmbeddingClaimResult::deferred(*answer.reason());
        case ScheduledIntelligenceClaimResult::Kind::none: return ImageEmbeddingClaimResult::none();
        // Leaves the switch, not the loop.
        case ScheduledIntelligenceClaimResult::Kind::claimed: break;
        }
        const auto& claim = *answer.claim();
        std::optional<LibraryCapabilityTarget> target;
        try {
            target = m_store->capabilityTarget(LibraryStore::kVisualSearchCapability, claim.work.assetID,
                                               claim.work.revisionID);
        } catch (...) {
            // The caller never sees this claim, so nobody else could end its lease.
            endLease(claim.leaseID);
            throw;
        }
        if (target) return ImageEmbeddingClaimResult::claimed({claim.leaseID, claim.work, *target});
        // Ineligible is not a failure of the item, so no failure code is recorded, unlike the
        // cancellations in process.
        cancel(claim.work, std::nullopt);
        endLease(claim.leaseID);
    }
}

LibraryIntelligenceWork ImageEmbeddingIntelligenceQueue::process(const ClaimedImageEmbeddingWork& claim,
                                                                 std::stop_token stop) const {
    // Declared before anything that can throw, so the lease ends on return and on every error,
    // after the handlers below have cancelled the row. It holds references, so the claim must
    // outlive the call.
    struct LeaseEnd {
        const ImageEmbeddingIntelligenceQueue& queue;
        const Uuid& leaseID;
        ~LeaseEnd() { queue.endLease(leaseID); }
    } leaseEnd{*this, claim.leaseID};
    IntelligenceMediaType type;
    try {
        type = mediaType(claim.target.canonicalPath);
    } catch (const FactoryError&) {
        cancel(claim.work, std::string(kUnsupportedMediaCode));
        throw;
    }
    // Only the lease ends here; the row is not changed.
    if (!m_pipeline) throw FactoryError(FactoryError::Kind::unknownCapability, claim.work.capabilityID);
    try {
        // Makes the stop readable by the capability deep inside the run, so it has to live until
        // run returns.
        IntelligenceRunStopScope scope(stop);
        return m_pipeline->run(claim.work, type, claim.target.canonicalPath, stop);
    } catch (const FactoryError& error) {
        // The pipeline refuses these before running anything and leaves the row running.
        if (error.kind() == FactoryError::Kind::incompatibleWork) cancel(claim.work, std::string(kIncompatibleWorkCode));
        // Other factory errors pass through without touching the row.
        if (error.kind() == FactoryError::Kind::unsupportedMedia) cancel(claim.work, std::string(kUnsupportedMediaCode));
        throw;
    }
}

void ImageEmbeddingIntelligenceQueue::release(const ClaimedImageEmbeddingWork& claim, const std::string& source,
                                              const std::string& failureCode) const {
    // Reads the state copied into the claim, not the store's current one. Returning here leaves
    // the lease alone as well.
    if (claim.work.state != State::running) return;
    const auto& work = claim.work;
    try {
        // Deferred rather than cancelled, with the caller's source in place of the driver's name.
        LibraryIntelligenceWorkStore(*m_store).transitionIntelligenceWork(
            work.assetID, work.capabilityID, work.generation, work.recipeIdentifier, work.revisionID, State::running,
            work.run(), State::deferred, now(), failureCode, std::nullopt, source);
    } catch (...) {
        // Unlike cancel, a refusal reaches the caller, but the lease is ended first so it does not
        // stay held.
        endLease(claim.leaseID);
        throw;
    }
    endLease(claim.leaseID);
}

}  // namespace tovrin
