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


// How one scan phase ended.
enum class ScanEnd { finished = 1, restartOwnScan, fallback };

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
        {
            ClaimScanRowReader rows(work, capabilityID, false, kPageSize);
            // A row left the queue on this page: the scan starts again at the page's end.
            bool restart = false;
            for (;;) {
                auto row = rows.next();
                if (!row) {
                    if (restart) {
                        restartOwnScan = true;
                        break;
                    }
                    return onExecutor([&] { return record ? finishDeferred(capabilityID, *record) : finishNone(capabilityID); });
                }
                if (row->startsPage && restart) {
                    restartOwnScan = true;
                    break;
                }
                const auto& item = row->work;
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
                        rows.passBand(capabilityID, item.priority);
                        continue;
                    }
                    if (deferralOfTheFolder(*reason)) {
                        rows.passFolder(capabilityID, folderOfItem);
                        deferredFolders.insert(std::move(folderOfItem));
                    }
                    continue;
                }
                if (restart) {
                    restartOwnScan = true;
                    break;
                }
                ownRunnable = *found;
                break;
            }
        }
        if (restartOwnScan) continue;

        // Queue-order scan: the first runnable item of any capability decides.
        record.reset();
        std::optional<ScheduledIntelligenceClaimResult> result;
        ScanEnd end = ScanEnd::finished;
        // Capabilities and bands whose deferral holds for all their items: passed over unread.
        std::set<std::pair<std::string, LibraryIntelligencePriority>> deferredBands;
        ClaimScanRowReader rows(work, std::nullopt, true, kPageSize);
        bool restart = false;
        for (;;) {
            auto row = rows.next();
            if (!row && !restart) {
                if (record)
                    result = onExecutor([&] { return finishDeferred(capabilityID, *record); });
                else
                    end = ScanEnd::fallback;
                break;
            }
            if (!row || (row->startsPage && restart)) {
                if (record)
                    result = onExecutor([&] { return finishDeferred(capabilityID, *record); });
                else
                    end = ScanEnd::restartOwnScan;
                break;
            }
            const auto& item = row->work;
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
            bool folderDeferred = false;
            bool bandDeferred = false;
            const Step step = onExecutor([&] {
                const auto decided = deferralDecision(item, *itemProfile, found->canonicalPath, pass);
                const auto& admission = decided.admission;
                if (admission.reason) {
                    if (item.capabilityID == capabilityID && !record) record = DeferralRecord{*admission.reason, *found};
                    if (decided.wholeBand) {
                        deferredBands.emplace(item.capabilityID, item.priority);
                        bandDeferred = true;
                    } else {
                        folderDeferred = deferralOfTheFolder(*admission.reason);
                    }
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
            if (step == Step::next) {
                // The capability's later items there defer alike: left unread.
                if (bandDeferred) rows.passBand(item.capabilityID, item.priority);
                if (folderDeferred)
                    rows.passFolder(item.capabilityID, std::filesystem::path(found->canonicalPath).parent_path().string());
                continue;
            }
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
