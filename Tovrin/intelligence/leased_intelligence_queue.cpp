/*
 * Binds one capability's labels, resources and clock to the shared store, scheduler and pipeline.
 * claimNext() obtains a running item with a lease, and run() carries that item through the
 * pipeline and ends the lease before the caller sees the result. State changes made here go
 * through transition(), which passes the item's own generation, recipe and revision as guards.
 */
#include "Tovrin/intelligence/leased_intelligence_queue.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"
#include "Tovrin/intelligencework/intelligence_run_stop.h"

#include <stdexcept>

namespace tovrin {

using State = LibraryIntelligenceState;

LeasedIntelligenceQueue::LeasedIntelligenceQueue(std::shared_ptr<const LibraryStore> store,
                                                 std::shared_ptr<IntelligencePipeline> pipeline,
                                                 std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler,
                                                 IntelligenceResourceProfile resources, Labels labels, Clock now)
    : m_store(std::move(store)), m_pipeline(std::move(pipeline)), m_scheduler(std::move(scheduler)),
      m_resources(std::move(resources)), m_labels(std::move(labels)), m_now(std::move(now)) {
    // Looks at the members because the parameters were already moved from in the initializer list.
    if (!m_store || !m_pipeline || !m_scheduler)
        throw std::invalid_argument("the " + m_labels.capabilityID + " queue needs a store, a pipeline and a scheduler");
}

std::optional<IntelligenceMediaType> LeasedIntelligenceQueue::audioVisualMediaType(const std::string& path) {
    switch (classifyMediaKind(path, std::nullopt, false).kind) {
    case MediaKind::audio: return IntelligenceMediaType::audio;
    case MediaKind::video: return IntelligenceMediaType::video;
    default: return std::nullopt;
    }
}

LibraryIntelligenceWork LeasedIntelligenceQueue::transition(const LibraryIntelligenceWork& work, State from,
                                                            const std::optional<LibraryIntelligenceRun>& run, State to,
                                                            const std::optional<std::string>& failureCode,
                                                            const std::string& owner) const {
    return LibraryIntelligenceWorkStore(*m_store).transitionIntelligenceWork(
        work.assetID, work.capabilityID, work.generation, work.recipeIdentifier, work.revisionID, from, run, to, now(),
        failureCode, std::nullopt, owner);
}

// Reading and writing are two separate store calls. If the item is replanned in between, the
// guarded transition throws and the newer item is not marked stale.
void LeasedIntelligenceQueue::staleSucceeded(const std::string& assetID) const {
    const auto current = LibraryIntelligenceWorkStore(*m_store).intelligenceWork(assetID, m_labels.capabilityID);
    if (current && current->state == State::succeeded)
        transition(*current, State::succeeded, std::nullopt, State::stale, std::nullopt, m_labels.driverOwner);
}

ScheduledIntelligenceClaimResult LeasedIntelligenceQueue::claimNext() const {
    // Blocks until the scheduler's future is ready; get() also rethrows the scheduler's exception
    // here.
    return m_scheduler->leaseWork(m_store, m_labels.capabilityID, m_resources, m_labels.driverOwner, now()).get();
}

std::optional<LibraryIntelligenceTarget> LeasedIntelligenceQueue::latestDeferralTarget() const noexcept {
    try {
        return m_scheduler->latestDeferralTarget(m_labels.capabilityID).get();
    } catch (...) {
        return std::nullopt;
    }
}

void LeasedIntelligenceQueue::releaseLease(const Uuid& leaseID) const noexcept {
    try {
        m_scheduler->releaseLease(leaseID).get();
    } catch (...) {
        // Release never fails; a broken future only means arbitration did not run.
    }
}

LibraryIntelligenceWork LeasedIntelligenceQueue::run(const LibraryIntelligenceWork& work,
                                                     const LibraryIntelligenceTarget& target, const Uuid& leaseID,
                                                     IntelligenceMediaType mediaType, std::stop_token stop) const {
    // Declared outside the try so that both the normal and the throwing path can release through
    // the same guard.
    IntelligenceLeaseGuard lease(*m_scheduler, leaseID);
    // Arbitration finishes before the caller hears how the run ended.
    const auto release = [&lease]() noexcept {
        try {
            // An invalid future means there is nothing to wait for; calling get() on it would be
            // undefined behaviour.
            if (auto done = lease.release(); done.valid()) done.get();
        } catch (...) {
        }
    };
    try {
        // Lives until the end of the try block, so the stop scope covers the whole pipeline run
        // and is gone when the catch clause runs.
        IntelligenceRunStopScope scope(stop);
        auto settled = m_pipeline->run(work, mediaType, target.canonicalPath, stop);
        release();
        return settled;
    } catch (...) {
        release();
        throw;
    }
}

void LeasedIntelligenceQueue::handOffOwnership(const LibraryIntelligenceWork& work) const {
    if (work.state != State::running) return;
    // Passing work.run() limits the hand-off to the run the caller saw. If the item has since been
    // started again, the store refuses and that run goes on.
    transition(work, State::running, work.run(), State::deferred, std::string(kHandoffFailureCode), m_labels.handoffOwner);
}

}  // namespace tovrin
