// The claim: own scan, queue-order scan, fallback scan and claim step. The
// bodies run on a claim thread; each step between two store calls is one hop
// onto the executor.
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"

#include "Tovrin/intelligence/detail/adaptive_intelligence_scheduler_impl.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"

#include <filesystem>
#include <set>
#include <utility>

namespace tovrin {

std::optional<LibraryIntelligenceTarget> AdaptiveIntelligenceScheduler::libraryTarget(const LibraryStore& store,
                                                                                      const LibraryIntelligenceWork& work) {
    return store.intelligenceTargetForWork(work);
}

namespace {


// How one scan phase ended.
enum class ScanEnd { finished = 1, restartOwnScan, fallback };

void requireOwner(const std::string& ownerName) {
    if (ownerName.empty()) throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
}

}  // namespace

std::optional<LibraryIntelligenceTarget> AdaptiveIntelligenceScheduler::Impl::target(const LibraryStore& store,
                                                                                     const LibraryIntelligenceWork& work) const {
    return targetLookup(store, work);
}

bool AdaptiveIntelligenceScheduler::Impl::markStale(const LibraryStore& store, const LibraryIntelligenceWork& work,
                                                    SystemTime now, const std::string& ownerName) const {
    try {
        LibraryIntelligenceWorkStore(store).transitionIntelligenceWork(
            work.assetID, work.capabilityID, work.generation, work.recipeIdentifier, work.revisionID,
            LibraryIntelligenceState::queued, std::nullopt, LibraryIntelligenceState::stale, now,
            std::string(kStaleFailureCode), std::nullopt, ownerName);
        return true;
    } catch (const LibraryStoreError& error) {
        // The row left the queue since the page was read: someone else's win, not this claim's failure.
        if (error.kind() == LibraryStoreError::Kind::staleIntelligenceGeneration ||
            error.kind() == LibraryStoreError::Kind::invalidIntelligenceTransition)
            return false;
        throw;
    }
}

std::optional<LibraryIntelligenceTarget> AdaptiveIntelligenceScheduler::Impl::resolveTarget(
    const LibraryStore& store, const LibraryIntelligenceWork& work, SystemTime now, const std::string& ownerName) const {
    if (auto found = target(store, work)) return found;
    markStale(store, work, now, ownerName);
    return std::nullopt;
}

ScheduledIntelligenceClaimResult AdaptiveIntelligenceScheduler::Impl::leaseWork(const std::shared_ptr<const LibraryStore>& storeRef,
                                                                                const std::string& capabilityID,
                                                                                const IntelligenceResourceProfile& profile,
                                                                                const std::string& ownerName, SystemTime now) {
    onExecutor([&] {
        resourceProfiles[capabilityID] = profile;
        latestDeferralTargets.erase(capabilityID);
    });
    if (capabilityID.empty()) throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
    const LibraryStore& store = *storeRef;
    const LibraryIntelligenceWorkStore work(store);

    for (;;) {
        // One pass: the device is read once per folder.
        PassEnvironment pass;
        // Folders whose volume or free space deferred an own item this pass:
        // their snapshot is the pass's, so every later item there defers too.
        std::set<std::string> deferredFolders;

        // Own scan: the capability's first runnable item, or its first deferral.
        // A deferral that holds for the whole band passes over the rest of the band.
        std::optional<DeferralRecord> record;
        std::optional<LibraryIntelligenceTarget> ownRunnable;
        bool restartOwnScan = false;
        for (auto cursor = LibraryIntelligenceQueueCursor::start(); !ownRunnable && !restartOwnScan;) {
            const auto page = work.queuedIntelligenceWork(capabilityID, false, kPageSize, cursor);
            if (page.rows.empty())
                return onExecutor([&] { return record ? finishDeferred(capabilityID, *record) : finishNone(capabilityID); });
            bool restart = false;
            std::optional<LibraryIntelligencePriority> deferredBand;
            for (const auto& item : page.rows) {
                const auto found = target(store, item);
                if (!found) {
                    markStale(store, item, now, ownerName);
                    restart = true;
                    continue;
                }
                auto folderOfItem = std::filesystem::path(found->canonicalPath).parent_path().string();
                if (record && deferredFolders.contains(folderOfItem)) continue;
                const auto admission = onExecutor([&] { return deferralDecision(item, profile, found->canonicalPath, pass); });
                if (const auto reason = admission.admission.reason) {
                    if (!record) record = DeferralRecord{*reason, *found};
                    if (admission.wholeBand) {
                        deferredBand = item.priority;
                        break;
                    }
                    if (*reason == IntelligenceDeferralReason::volumeUnavailable ||
                        *reason == IntelligenceDeferralReason::insufficientDisk)
                        deferredFolders.insert(std::move(folderOfItem));
                    continue;
                }
                if (restart) {
                    restartOwnScan = true;
                    break;
                }
                ownRunnable = *found;
                break;
            }
            if (!ownRunnable && restart) restartOwnScan = true;
            cursor = deferredBand ? LibraryIntelligenceQueueCursor::afterBand(*deferredBand) : page.next;
        }
        if (restartOwnScan) continue;

        // Queue-order scan: the first runnable item of any capability decides.
        record.reset();
        std::optional<ScheduledIntelligenceClaimResult> result;
        ScanEnd end = ScanEnd::finished;
        // Capabilities and bands whose deferral holds for all their items: passed over unread.
        std::set<std::pair<std::string, LibraryIntelligencePriority>> deferredBands;
        for (auto cursor = LibraryIntelligenceQueueCursor::start(); !result;) {
            const auto page = work.queuedIntelligenceWork(std::nullopt, true, kPageSize, cursor);
            if (page.rows.empty()) {
                if (record)
                    result = onExecutor([&] { return finishDeferred(capabilityID, *record); });
                else
                    end = ScanEnd::fallback;
                break;
            }
            bool restart = false;
            for (const auto& item : page.rows) {
                if (deferredBands.contains({item.capabilityID, item.priority})) continue;
                const auto itemProfile = onExecutor([&] { return profileFor(item.capabilityID); });
                if (!itemProfile) continue;
                const auto found = target(store, item);
                if (!found) {
                    markStale(store, item, now, ownerName);
                    restart = true;
                    continue;
                }
                enum class Step { next = 1, finished, claim };
                std::int64_t allowance = 0;
                const Step step = onExecutor([&] {
                    const auto decided = deferralDecision(item, *itemProfile, found->canonicalPath, pass);
                    const auto& admission = decided.admission;
                    if (admission.reason) {
                        if (item.capabilityID == capabilityID && !record) record = DeferralRecord{*admission.reason, *found};
                        if (decided.wholeBand) deferredBands.emplace(item.capabilityID, item.priority);
                        return Step::next;
                    }
                    if (!underCapacity(admission.allowedConcurrency)) {
                        result = finishDeferred(capabilityID, record ? *record : DeferralRecord{IntelligenceDeferralReason::capacity, *ownRunnable});
                        return Step::finished;
                    }
                    if (item.capabilityID != capabilityID) {
                        result = finishDeferred(capabilityID, record ? *record : DeferralRecord{IntelligenceDeferralReason::queueOrder, *ownRunnable});
                        return Step::finished;
                    }
                    allowance = admission.allowedConcurrency;
                    return Step::claim;
                });
                if (step == Step::next) continue;
                if (step == Step::finished) break;

                // Claim step.
                requireOwner(ownerName);
                const auto started = work.startIntelligenceWork(item, now, ownerName);
                if (!started) {
                    restart = true;  // another claim or process took it
                    continue;
                }
                result = onExecutor([&] {
                    const Uuid leaseID = Uuid::random();
                    waitingCapabilities.erase(capabilityID);
                    activeLeases[leaseID] = ActiveLease{allowance, storeRef};
                    return ScheduledIntelligenceClaimResult::claimed(ScheduledIntelligenceClaim{leaseID, *started, *found});
                });
                break;
            }
            if (result) break;
            if (restart) {
                if (record)
                    result = onExecutor([&] { return finishDeferred(capabilityID, *record); });
                else
                    end = ScanEnd::restartOwnScan;
                break;
            }
            cursor = page.next;
        }
        if (result) return *result;
        if (end == ScanEnd::restartOwnScan) continue;

        // Fallback scan: nothing available decided; look at the capability's own first page once.
        const auto page = work.queuedIntelligenceWork(capabilityID, false, kPageSize, LibraryIntelligenceQueueCursor::start()).rows;
        if (page.empty()) return onExecutor([&] { return finishNone(capabilityID); });
        for (const auto& item : page) {
            const auto found = resolveTarget(store, item, now, ownerName);
            if (!found) continue;
            return onExecutor([&] {
                const auto admission = deferralDecision(item, profile, found->canonicalPath);
                return finishDeferred(capabilityID,
                                      DeferralRecord{admission.reason.value_or(IntelligenceDeferralReason::queueOrder), *found});
            });
        }
    }
}

}  // namespace tovrin
