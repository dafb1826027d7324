// The claim: own scan, queue-order scan, fallback scan and claim step. The
// bodies run on a claim thread; each step between two store calls is one hop
// onto the executor.
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"

#include "Tovrin/intelligence/detail/adaptive_intelligence_scheduler_impl.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace tovrin {

std::optional<LibraryIntelligenceTarget> AdaptiveIntelligenceScheduler::libraryTarget(const LibraryStore& store,
                                                                                      const LibraryIntelligenceWork& work) {
    return store.intelligenceTargetForWork(work);
}

namespace {

void requireOwner(const std::string& ownerName) {
    if (ownerName.empty()) throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
}

bool claimKeyBefore(const LibraryIntelligenceQueueCursor& a, const LibraryIntelligenceQueueCursor& b) {
    return std::make_tuple(a.band, a.queuedAt.has_value(), a.queuedAt.value_or(std::string()), std::cref(a.assetID),
                           std::cref(a.capabilityID)) < std::make_tuple(b.band, b.queuedAt.has_value(),
                                                                        b.queuedAt.value_or(std::string()),
                                                                        std::cref(b.assetID), std::cref(b.capabilityID));
}

// One scan's rows in claim order: keyset pages of the whole queue until a
// folder is passed over, then one cursor per capability and source folder,
// the heads merged by claim key, so a passed folder's rows stay unread.
// A page is read in two parts, its first few rows and then the rest, since a
// claim is mostly decided by the first row and a page's rows cost their reading
// and decoding whether weighed or not; the page boundaries stay where they were.
class ClaimScanRowReader {
public:
    static constexpr std::int64_t kFirstPart = 4;

    struct Row {
        LibraryIntelligenceWork work;
        bool startsPage = false;  // a page boundary of the plain reading, or every page size rows after it
    };

    ClaimScanRowReader(const LibraryIntelligenceWorkStore& work, std::optional<std::string> capabilityID,
                       bool requireAvailableLocation, std::int64_t pageSize)
        : m_work(work), m_capabilityID(std::move(capabilityID)), m_available(requireAvailableLocation), m_pageSize(pageSize) {}

    std::optional<Row> next() {
        if (!m_merging) {
            if (m_at == m_page.rows.size()) {
                if (m_plainEnded) return std::nullopt;
                // A part shorter than asked for ends its page, as a short page did.
                if (m_page.rows.size() < m_asked) m_pageLeft = 0;
                if (m_pageLeft == 0) m_pageLeft = m_pageSize;
                m_asked = static_cast<std::size_t>(m_pageLeft == m_pageSize ? std::min(kFirstPart, m_pageSize) : m_pageLeft);
                m_page = m_work.queuedIntelligenceWork(m_capabilityID, m_available, static_cast<std::int64_t>(m_asked),
                                                       m_cursor);
                m_at = 0;
                if (m_page.rows.empty()) {
                    m_plainEnded = true;
                    return std::nullopt;
                }
                m_cursor = m_page.next;
            }
            m_last = m_page.keys[m_at];
            m_inPage = static_cast<std::size_t>(m_pageSize - --m_pageLeft);
            return Row{m_page.rows[m_at++], m_inPage == 1};
        }
        FolderCursor* best = nullptr;
        for (auto& cursor : m_cursors) {
            if (!fill(cursor)) continue;
            if (!best || claimKeyBefore(cursor.page.keys[cursor.at], best->page.keys[best->at])) best = &cursor;
        }
        if (!best) return std::nullopt;
        m_last = best->page.keys[best->at];
        m_inPage = m_inPage % static_cast<std::size_t>(m_pageSize) + 1;
        return Row{best->page.rows[best->at++], m_inPage == 1};
    }

    // Every later row of the capability in the band is passed over.
    void passBand(const std::string& capabilityID, LibraryIntelligencePriority priority) {
        const auto after = LibraryIntelligenceQueueCursor::afterBand(priority);
        if (!m_merging) {
            if (!m_capabilityID) return;  // the queue of every capability: read on
            m_cursor = after;
            m_page = {};
            m_at = 0;
            m_asked = 0;
            m_pageLeft = 0;
            return;
        }
        for (auto& cursor : m_cursors) {
            if (cursor.capabilityID != capabilityID) continue;
            cursor.after = after;
            cursor.page = {};
            cursor.at = 0;
            cursor.ended = false;
            cursor.read = false;
        }
    }

    // Every later row of the capability whose source folder is `folder` is passed over.
    void passFolder(const std::string& capabilityID, const std::string& folder) {
        if (!m_passedFolders.emplace(capabilityID, folder).second) return;
        if (!m_merging) {
            startMerging();
            return;
        }
        std::erase_if(m_cursors, [&](const FolderCursor& c) { return c.capabilityID == capabilityID && c.folder == folder; });
    }

private:
    struct FolderCursor {
        std::string capabilityID;
        std::optional<std::string> folder;
        LibraryIntelligenceQueueCursor after;
        LibraryIntelligenceQueuePage page;
        std::size_t at = 0;
        bool ended = false;
        bool read = false;  // a first part was read
    };

    bool fill(FolderCursor& cursor) {
        if (cursor.at < cursor.page.rows.size()) return true;
        if (cursor.ended) return false;
        cursor.page = m_work.queuedIntelligenceWorkInFolder(cursor.capabilityID, cursor.folder, m_available,
                                                            cursor.read ? m_pageSize : std::min(kFirstPart, m_pageSize),
                                                            cursor.after);
        cursor.read = true;
        cursor.at = 0;
        if (cursor.page.rows.empty()) {
            cursor.ended = true;
            return false;
        }
        cursor.after = cursor.page.next;
        return true;
    }

    void startMerging() {
        m_merging = true;
        const auto capabilities =
            m_capabilityID ? std::vector<std::string>{*m_capabilityID} : m_work.queuedIntelligenceCapabilities();
        for (const auto& capability : capabilities) {
            for (auto& folder : m_work.queuedIntelligenceSourceFolders(capability)) {
                if (folder && m_passedFolders.contains({capability, *folder})) continue;
                m_cursors.push_back(FolderCursor{capability, std::move(folder), m_last, {}, 0, false, false});
            }
        }
    }

    const LibraryIntelligenceWorkStore& m_work;
    const std::optional<std::string> m_capabilityID;
    const bool m_available;
    const std::int64_t m_pageSize;
    LibraryIntelligenceQueueCursor m_last = LibraryIntelligenceQueueCursor::start();
    std::size_t m_inPage = 0;
    // Plain reading.
    LibraryIntelligenceQueueCursor m_cursor = LibraryIntelligenceQueueCursor::start();
    LibraryIntelligenceQueuePage m_page;
    std::size_t m_at = 0;
    std::size_t m_asked = 0;      // rows asked of the part in m_page
    std::int64_t m_pageLeft = 0;  // rows of the current page not yet returned
    bool m_plainEnded = false;
    // Merged reading.
    bool m_merging = false;
    std::vector<FolderCursor> m_cursors;
    std::set<std::pair<std::string, std::string>> m_passedFolders;
};

bool deferralOfTheFolder(IntelligenceDeferralReason reason) {
    return reason == IntelligenceDeferralReason::volumeUnavailable || reason == IntelligenceDeferralReason::insufficientDisk;
}

using SchedulerImpl = AdaptiveIntelligenceScheduler::Impl;

// One claim of a capability's work: pass after pass of the own scan, the
// queue-order scan with its claim step and the fallback scan, until one of
// them decides. Each pass reads the device once per folder.
class ClaimPasses {
public:
    ClaimPasses(SchedulerImpl& scheduler, const std::shared_ptr<const LibraryStore>& storeRef,
                const std::string& capabilityID, const IntelligenceResourceProfile& profile,
                const std::string& ownerName, SystemTime now)
        : m_scheduler(scheduler),
          m_storeRef(storeRef),
          m_store(*storeRef),
          m_work(m_store),
          m_capabilityID(capabilityID),
          m_profile(profile),
          m_ownerName(ownerName),
          m_now(now) {}

    ScheduledIntelligenceClaimResult run() {
        for (;;) {
            SchedulerImpl::PassEnvironment pass;
            std::optional<LibraryIntelligenceTarget> ownRunnable;
            if (auto result = ownScan(pass, ownRunnable)) return *result;
            if (!ownRunnable) continue;
            bool restartOwnScan = false;
            if (auto result = queueOrderScan(pass, *ownRunnable, restartOwnScan)) return *result;
            if (restartOwnScan) continue;
            if (auto result = fallbackScan()) return *result;
        }
    }

private:
    using DeferralRecord = SchedulerImpl::DeferralRecord;
    using DeferredBands = std::set<std::pair<std::string, LibraryIntelligencePriority>>;
    enum class QueuedStep { next = 1, finished, claim };
    // What the executor decided of one item of the queue-order scan.
    struct QueuedDecision {
        QueuedStep step = QueuedStep::next;
        std::int64_t allowance = 0;
        bool folderDeferred = false;
        bool bandDeferred = false;
        std::optional<ScheduledIntelligenceClaimResult> result;  // when finished
    };

    // Own scan: the capability's first runnable item, or its first deferral.
    // A deferral that holds for the whole band passes over the rest of the
    // band. Answers the claim when the capability has nothing runnable;
    // otherwise leaves the runnable item in `ownRunnable`, or nothing when the
    // pass starts again.
    std::optional<ScheduledIntelligenceClaimResult> ownScan(SchedulerImpl::PassEnvironment& pass,
                                                            std::optional<LibraryIntelligenceTarget>& ownRunnable) {
        // Folders whose volume or free space deferred an own item this pass:
        // their snapshot is the pass's, so every later item there defers too.
        std::set<std::string> deferredFolders;
        std::optional<DeferralRecord> record;
        ClaimScanRowReader rows(m_work, m_capabilityID, false, AdaptiveIntelligenceScheduler::kPageSize);
        // A row left the queue on this page: the scan starts again at the page's end.
        bool restart = false;
        for (;;) {
            auto row = rows.next();
            if (!row) {
                if (restart) return std::nullopt;
                return m_scheduler.onExecutor([&] {
                    return record ? m_scheduler.finishDeferred(m_capabilityID, *record)
                                  : m_scheduler.finishNone(m_capabilityID);
                });
            }
            if (row->startsPage && restart) return std::nullopt;
            const auto& item = row->work;
            const auto found = m_scheduler.target(m_store, item);
            if (!found) {
                m_scheduler.markStale(m_store, item, m_now, m_ownerName);
                restart = true;
                continue;
            }
            auto folderOfItem = std::filesystem::path(found->canonicalPath).parent_path().string();
            if (record && deferredFolders.contains(folderOfItem)) continue;
            const auto admission = m_scheduler.onExecutor(
                [&] { return m_scheduler.deferralDecision(item, m_profile, found->canonicalPath, pass); });
            if (const auto reason = admission.admission.reason) {
                if (!record) record = DeferralRecord{*reason, *found};
                if (admission.wholeBand) {
                    rows.passBand(m_capabilityID, item.priority);
                    continue;
                }
                if (deferralOfTheFolder(*reason)) {
                    rows.passFolder(m_capabilityID, folderOfItem);
                    deferredFolders.insert(std::move(folderOfItem));
                }
                continue;
            }
            if (restart) return std::nullopt;
            ownRunnable = *found;
            return std::nullopt;
        }
    }

    // Queue-order scan: the first runnable item of any capability decides.
    // Nothing when it did not: `restartOwnScan` then says whether the pass
    // starts again, else the fallback scan follows.
    std::optional<ScheduledIntelligenceClaimResult> queueOrderScan(SchedulerImpl::PassEnvironment& pass,
                                                                   const LibraryIntelligenceTarget& ownRunnable,
                                                                   bool& restartOwnScan) {
        std::optional<DeferralRecord> record;
        // Capabilities and bands whose deferral holds for all their items: passed over unread.
        DeferredBands deferredBands;
        ClaimScanRowReader rows(m_work, std::nullopt, true, AdaptiveIntelligenceScheduler::kPageSize);
        bool restart = false;
        for (;;) {
            auto row = rows.next();
            if (!row || (row->startsPage && restart)) {
                if (record) return m_scheduler.onExecutor([&] { return m_scheduler.finishDeferred(m_capabilityID, *record); });
                restartOwnScan = restart;
                return std::nullopt;
            }
            const auto& item = row->work;
            if (deferredBands.contains({item.capabilityID, item.priority})) continue;
            const auto itemProfile = m_scheduler.onExecutor([&] { return m_scheduler.profileFor(item.capabilityID); });
            if (!itemProfile) continue;
            const auto found = m_scheduler.target(m_store, item);
            if (!found) {
                m_scheduler.markStale(m_store, item, m_now, m_ownerName);
                restart = true;
                continue;
            }
            QueuedDecision decision = decideQueued(item, *itemProfile, *found, pass, record, deferredBands, ownRunnable);
            if (decision.step == QueuedStep::next) {
                // The capability's later items there defer alike: left unread.
                if (decision.bandDeferred) rows.passBand(item.capabilityID, item.priority);
                if (decision.folderDeferred)
                    rows.passFolder(item.capabilityID, std::filesystem::path(found->canonicalPath).parent_path().string());
                continue;
            }
            if (decision.step == QueuedStep::finished) return decision.result;
            if (auto claimed = claim(item, *found, decision.allowance)) return claimed;
            restart = true;  // another claim or process took it
        }
    }

    // On the executor: the item defers (the first deferral of the capability
    // is kept in `record`), ends the claim (no capacity, or another
    // capability's item first in queue order), or is to be claimed.
    QueuedDecision decideQueued(const LibraryIntelligenceWork& item, const IntelligenceResourceProfile& itemProfile,
                                const LibraryIntelligenceTarget& found, SchedulerImpl::PassEnvironment& pass,
                                std::optional<DeferralRecord>& record, DeferredBands& deferredBands,
                                const LibraryIntelligenceTarget& ownRunnable) {
        return m_scheduler.onExecutor([&] {
            QueuedDecision decision;
            const auto decided = m_scheduler.deferralDecision(item, itemProfile, found.canonicalPath, pass);
            const auto& admission = decided.admission;
            if (admission.reason) {
                if (item.capabilityID == m_capabilityID && !record) record = DeferralRecord{*admission.reason, found};
                if (decided.wholeBand) {
                    deferredBands.emplace(item.capabilityID, item.priority);
                    decision.bandDeferred = true;
                } else {
                    decision.folderDeferred = deferralOfTheFolder(*admission.reason);
                }
                return decision;
            }
            if (!m_scheduler.underCapacity(admission.allowedConcurrency)) {
                decision.result = m_scheduler.finishDeferred(
                    m_capabilityID, record ? *record : DeferralRecord{IntelligenceDeferralReason::capacity, ownRunnable});
                decision.step = QueuedStep::finished;
                return decision;
            }
            if (item.capabilityID != m_capabilityID) {
                decision.result = m_scheduler.finishDeferred(
                    m_capabilityID, record ? *record : DeferralRecord{IntelligenceDeferralReason::queueOrder, ownRunnable});
                decision.step = QueuedStep::finished;
                return decision;
            }
            decision.allowance = admission.allowedConcurrency;
            decision.step = QueuedStep::claim;
            return decision;
        });
    }

    // Claim step: the lease of the started item, or nothing when another
    // claim or process took it.
    std::optional<ScheduledIntelligenceClaimResult> claim(const LibraryIntelligenceWork& item,
                                                          const LibraryIntelligenceTarget& found, std::int64_t allowance) {
        requireOwner(m_ownerName);
        const auto started = m_work.startIntelligenceWork(item, m_now, m_ownerName);
        if (!started) return std::nullopt;
        return m_scheduler.onExecutor([&] {
            const Uuid leaseID = Uuid::random();
            m_scheduler.waitingCapabilities.erase(m_capabilityID);
            m_scheduler.activeLeases[leaseID] = SchedulerImpl::ActiveLease{allowance, m_storeRef};
            return ScheduledIntelligenceClaimResult::claimed(ScheduledIntelligenceClaim{leaseID, *started, found});
        });
    }

    // Fallback scan: nothing available decided; look at the capability's own
    // first page once. Nothing when all its items went stale: a new pass.
    std::optional<ScheduledIntelligenceClaimResult> fallbackScan() {
        const auto page = m_work
                              .queuedIntelligenceWork(m_capabilityID, false, AdaptiveIntelligenceScheduler::kPageSize,
                                                      LibraryIntelligenceQueueCursor::start())
                              .rows;
        if (page.empty()) return m_scheduler.onExecutor([&] { return m_scheduler.finishNone(m_capabilityID); });
        for (const auto& item : page) {
            const auto found = m_scheduler.resolveTarget(m_store, item, m_now, m_ownerName);
            if (!found) continue;
            return m_scheduler.onExecutor([&] {
                const auto admission = m_scheduler.deferralDecision(item, m_profile, found->canonicalPath);
                return m_scheduler.finishDeferred(
                    m_capabilityID,
                    DeferralRecord{admission.reason.value_or(IntelligenceDeferralReason::queueOrder), *found});
            });
        }
        return std::nullopt;
    }

    SchedulerImpl& m_scheduler;
    const std::shared_ptr<const LibraryStore>& m_storeRef;
    const LibraryStore& m_store;
    const LibraryIntelligenceWorkStore m_work;
    const std::string& m_capabilityID;
    const IntelligenceResourceProfile& m_profile;
    const std::string& m_ownerName;
    const SystemTime m_now;
};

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
    // Not waited for: every later step of the claim goes through the executor
    // too, so it runs after this, and the scan's first reads need not wait a hop.
    const auto noteProfile = [this, capabilityID, profile] {
        resourceProfiles[capabilityID] = profile;
        latestDeferralTargets.erase(capabilityID);
    };
    if (executor.isCurrent())
        noteProfile();
    else if (!executor.post(noteProfile))
        throw std::runtime_error("executor " + executor.label() + " is shut down");
    if (capabilityID.empty()) throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
    return ClaimPasses(*this, storeRef, capabilityID, profile, ownerName, now).run();
}

}  // namespace tovrin
