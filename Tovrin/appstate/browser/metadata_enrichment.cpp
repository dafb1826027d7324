// The background enrichment of the shown listing: the bulk run a load starts
// (a delay for a large listing, four catalogue calls in flight in list order,
// batches applied in place, the finish with its re-sort and status pass) and
// the selection run that enriches the selected files ahead of it. The loop,
// the flushes and the finish run on the main thread; only the catalogue calls
// run on workers, and their results come back in completion order.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_internals.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"

#include "Tovrin/files/file_catalog_service.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace tovrin {

// The state holds a run until it ends (keep answers false: the state has gone).
struct EnrichmentRuns {
    static bool keep(const QPointer<BrowserState>& state, std::shared_ptr<void> run) {
        if (!state) return false;
        state->m_backgroundWork->m_enrichmentRuns.push_back(std::move(run));
        return true;
    }
    static void handOut(BrowserState& state, const BrowserState::URL& id) {
        state.m_backgroundWork->m_enrichmentWorkOutstanding += 1;
        emit state.enrichmentCallHandedOut(QString::fromStdString(id.native()));
    }
    static void handedBack(const QPointer<BrowserState>& state) {
        if (state) state->m_backgroundWork->m_enrichmentWorkOutstanding -= 1;
    }
    static void release(const QPointer<BrowserState>& state, const void* run) {
        if (state)
            std::erase_if(state->m_backgroundWork->m_enrichmentRuns,
                          [run](const std::shared_ptr<void>& held) { return held.get() == run; });
    }
};

namespace {

// One catalogue call on a worker; its result is posted to the main thread,
// where it reaches the run only while the run lives. The state counts the
// calls handed out until their results are back.
template <typename Run>
void enrichOnWorker(BrowserState& state, TaskLauncher& work, const std::shared_ptr<FileCataloging>& catalogue,
                    FileItem item, std::stop_token stop, std::weak_ptr<Run> run) {
    EnrichmentRuns::handOut(state, item.id);
    work.launch("appstate.enrich-metadata", [catalogue, item = std::move(item), stop = std::move(stop),
                                             run = std::move(run),
                                             owner = QPointer<BrowserState>(&state)](std::stop_token) mutable {
        FileItem result = item;
        try {
            result = catalogue->enrichMetadata(item, stop).get();
        } catch (...) {
            // The catalogue's enrichment does not fail; a broken promise gives the item back.
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [run = std::move(run), result = std::move(result), owner = std::move(owner)]() mutable {
                EnrichmentRuns::handedBack(owner);
                if (const auto alive = run.lock()) alive->childFinished(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

// A bulk run over one listing. The state keeps it until it ends; it holds the
// state weakly and stops at its next check once its task is cancelled.
class BulkEnrichmentRun : public std::enable_shared_from_this<BulkEnrichmentRun> {
public:
    // `first`: the position of the item enriched first, the others after it in list order.
    BulkEnrichmentRun(BrowserState& state, std::shared_ptr<const std::vector<FileItem>> items,
                      std::optional<std::size_t> first, std::int64_t generation)
        : m_state(&state), m_catalogue(state.m_services.fileCatalogService),
          m_work(state.m_backgroundWork->m_bulkEnrichmentWork), m_clock(state.m_services.continuousClock),
          m_timer(state.m_services.delayTimer), m_signposter(state.m_caches->m_browserSignposter),
          m_items(std::move(items)), m_first(first), m_generation(generation) {
        if (state.m_services.runtimeMode == AppRuntimeMode::uiTesting)
            m_testDelay = state.m_services.uiTestSlowFolderMetadataSeconds;
    }

    void start(std::stop_token stop) {
        if (!EnrichmentRuns::keep(m_state, shared_from_this())) return;
        m_stop = std::move(stop);
        m_interval = m_signposter.beginInterval("FolderMetadataEnrichment");
        if (m_testDelay && *m_testDelay > 0) {
            sleep(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*m_testDelay)),
                  &BulkEnrichmentRun::afterTestDelay);
            return;
        }
        afterTestDelay();
    }

    void childFinished(FileItem item) {
        m_outstanding -= 1;
        if (m_stop.stop_requested()) return end();  // the pending batch is dropped
        if (m_next < m_items->size()) launchNext();
        m_pending.push_back(std::move(item));
        // Tested only here, after a result: no timer flushes a waiting batch.
        if (m_pending.size() >= m_batchSize ||
            (m_isSmallListing && m_clock() - m_lastFlush >= BrowserState::kSmallListingFlushInterval))
            flush();
        if (m_outstanding == 0) finishGroup();
    }

private:
    void sleep(std::chrono::nanoseconds delay, void (BulkEnrichmentRun::*then)()) {
        // Not dropped on stop: the run wakes to see the cancellation and end its interval.
        m_timer->sleep(delay, {}, [run = weak_from_this(), then] {
            if (const auto alive = run.lock()) ((*alive).*then)();
        });
    }

    void afterTestDelay() {
        if (m_stop.stop_requested()) return end();
        if (m_items->size() > BrowserState::kSmallListingLimit) {
            sleep(BrowserState::kLargeListingDelay, &BulkEnrichmentRun::afterLargeListingDelay);
            return;
        }
        m_isSmallListing = true;
        m_batchSize = BrowserState::enrichmentBatchSize(m_items->size());
        enrich();
    }

    void afterLargeListingDelay() {
        if (m_stop.stop_requested()) return end();
        m_batchSize = BrowserState::enrichmentBatchSize(m_items->size());
        enrich();
    }

    void enrich() {
        m_lastFlush = m_clock();
        m_pending.clear();
        m_pending.reserve(m_batchSize);
        while (m_next < m_items->size() && m_outstanding < BrowserState::kEnrichmentsInFlight) launchNext();
        if (m_outstanding == 0) finishGroup();
    }

    // The item enriched in the given turn.
    const FileItem& inTurn(std::size_t turn) const {
        if (!m_first) return (*m_items)[turn];
        if (turn == 0) return (*m_items)[*m_first];
        return (*m_items)[turn <= *m_first ? turn - 1 : turn];
    }

    void launchNext() {
        BrowserState* state = m_state.data();
        if (!state) {
            m_next = m_items->size();  // the state has gone: nothing more is handed out
            return;
        }
        m_outstanding += 1;
        enrichOnWorker(*state, *m_work, m_catalogue, inTurn(m_next++), m_stop, weak_from_this());
    }

    void flush() {
        if (BrowserState* state = m_state.data()) {
            const bool current = m_generation == state->m_backgroundWork->m_loadGeneration;
            state->applyEnrichedItems(m_pending, m_generation);
            emit state->enrichmentBatchFlushed(qsizetype(m_pending.size()), m_generation, current);
        }
        m_pending.clear();  // the capacity stays for the next batch
        m_lastFlush = m_clock();
    }

    void finishGroup() {
        BrowserState* state = m_state.data();
        if (!state || m_stop.stop_requested()) return end();
        if (!m_pending.empty()) flush();
        if (const std::optional<FolderSnapshot> listing =
                state->m_backgroundWork->finishMetadataEnrichment(m_generation)) {
            state->reconcileFolderStatuses(listing->folderURL, listing->items);
        }
        end();
    }

    void end() {
        if (m_ended) return;
        m_ended = true;
        m_signposter.endInterval("FolderMetadataEnrichment", m_interval);
        const auto keep = shared_from_this();  // the run goes with the last reference, after this returns
        EnrichmentRuns::release(m_state, this);
    }

    QPointer<BrowserState> m_state;
    std::shared_ptr<FileCataloging> m_catalogue;
    std::shared_ptr<TaskLauncher> m_work;
    std::function<std::chrono::nanoseconds()> m_clock;
    std::shared_ptr<ContinuousDelayTimer> m_timer;
    Signposter m_signposter;
    std::optional<double> m_testDelay;
    std::shared_ptr<const std::vector<FileItem>> m_items;
    std::optional<std::size_t> m_first;
    std::int64_t m_generation;

    std::stop_token m_stop;
    SignpostIntervalState m_interval;
    std::size_t m_next = 0;
    std::size_t m_outstanding = 0;
    std::size_t m_batchSize = BrowserState::kSmallListingBatch;
    bool m_isSmallListing = false;
    bool m_ended = false;
    std::vector<FileItem> m_pending;
    std::chrono::nanoseconds m_lastFlush{0};
};

// A selection run: every item at once, applied together when all are back.
class SelectionEnrichmentRun : public std::enable_shared_from_this<SelectionEnrichmentRun> {
public:
    SelectionEnrichmentRun(BrowserState& state, std::vector<FileItem> items, std::set<BrowserState::URL> ids,
                           std::int64_t generation)
        : m_state(&state), m_items(std::move(items)), m_ids(std::move(ids)), m_generation(generation) {}

    void start(BrowserState& state) {
        EnrichmentRuns::keep(m_state, shared_from_this());
        m_outstanding = m_items.size();
        for (FileItem& item : m_items)
            enrichOnWorker(state, *state.m_backgroundWork->m_selectionEnrichmentWork,
                           state.m_services.fileCatalogService, std::move(item), {}, weak_from_this());
        m_items.clear();
    }

    void childFinished(FileItem item) {
        m_results.push_back(std::move(item));
        if (--m_outstanding > 0) return;
        if (BrowserState* state = m_state.data()) {
            for (const BrowserState::URL& id : m_ids) state->m_backgroundWork->m_prioritizedEnrichmentIDs.erase(id);
            state->applyEnrichedItems(m_results, m_generation);
        }
        const auto keep = shared_from_this();
        EnrichmentRuns::release(m_state, this);
    }

private:
    QPointer<BrowserState> m_state;
    std::vector<FileItem> m_items;
    std::set<BrowserState::URL> m_ids;
    std::int64_t m_generation;
    std::size_t m_outstanding = 0;
    std::vector<FileItem> m_results;
};

// A live enrichment: the items a live pass changed, completed 4 at a time and
// patched in batches of 24, after the previous live enrichment has ended, so
// patches reach the listing in the order of the passes. Nothing cancels one;
// a stale generation makes it patch nothing more and skip its finish.
class LiveEnrichmentRun : public std::enable_shared_from_this<LiveEnrichmentRun> {
public:
    LiveEnrichmentRun(BrowserState& state, std::vector<FileItem> items, std::int64_t generation)
        : m_state(&state), m_items(std::move(items)), m_generation(generation) {}

    void startAfter(const std::shared_ptr<LiveEnrichmentRun>& previous) {
        if (!EnrichmentRuns::keep(m_state, shared_from_this())) return;
        if (previous && !previous->m_ended) {
            previous->m_follower = weak_from_this();
            return;
        }
        begin();
    }

    void childFinished(FileItem item) {
        m_outstanding -= 1;
        if (m_next < m_items.size()) launchNext();
        m_batch.push_back(std::move(item));
        if (m_batch.size() >= BrowserBackgroundWork::kLiveEnrichmentBatch) patch();
        if (m_outstanding == 0 && m_next >= m_items.size()) finishGroup();
    }

private:
    void begin() {
        while (m_next < m_items.size() && m_outstanding < BrowserState::kEnrichmentsInFlight) launchNext();
        if (m_outstanding == 0) finishGroup();
    }

    void launchNext() {
        BrowserState* state = m_state.data();
        if (!state) {
            m_next = m_items.size();
            return;
        }
        m_outstanding += 1;
        enrichOnWorker(*state, *state->m_backgroundWork->m_selectionEnrichmentWork,
                       state->m_services.fileCatalogService, m_items[m_next++], {}, weak_from_this());
    }

    void patch() {
        if (BrowserState* state = m_state.data()) {
            state->applyEnrichedItems(m_batch, m_generation);  // refused under a stale generation
            if (!m_batch.empty() && m_generation == state->m_backgroundWork->m_loadGeneration)
                emit state->liveEnrichmentPatched(qsizetype(m_batch.size()), m_generation);
        }
        m_batch.clear();
    }

    void finishGroup() {
        BrowserState* state = m_state.data();
        if (state && m_generation == state->m_backgroundWork->m_loadGeneration) {
            patch();
            const BrowserSort sort = state->m_browserSort.get();
            if (sort == BrowserSort::modifiedDate || sort == BrowserSort::fileSize) state->invalidateBrowserItems();
            const FolderSnapshot listing = state->m_folderSnapshot.get();
            state->reconcileFolderStatuses(listing.folderURL, listing.items);
        }
        m_ended = true;
        const auto keep = shared_from_this();
        EnrichmentRuns::release(m_state, this);
        if (const auto follower = m_follower.lock()) follower->begin();
    }

    QPointer<BrowserState> m_state;
    std::vector<FileItem> m_items;
    std::int64_t m_generation;
    std::size_t m_next = 0;
    std::size_t m_outstanding = 0;
    std::vector<FileItem> m_batch;
    bool m_ended = false;
    std::weak_ptr<LiveEnrichmentRun> m_follower;
};

void BrowserState::startLiveEnrichment(std::vector<FileItem> items, std::int64_t generation) {
    const std::shared_ptr<LiveEnrichmentRun> previous = m_backgroundWork->m_lastLiveEnrichment.lock();
    auto run = std::make_shared<LiveEnrichmentRun>(*this, std::move(items), generation);
    m_backgroundWork->m_lastLiveEnrichment = run;
    run->startAfter(previous);
}

std::size_t BrowserState::enrichmentBatchSize(std::size_t count) {
    if (count <= kSmallListingLimit) return kSmallListingBatch;
    return std::max(kLargeListingMinimumBatch, (count + kLargeListingBatchDivisor - 1) / kLargeListingBatchDivisor);
}

std::optional<double> BrowserState::uiTestSlowFolderMetadataSeconds(AppRuntimeMode mode,
                                                                const std::optional<std::string>& environmentValue) {
    if (mode != AppRuntimeMode::uiTesting || !environmentValue) return std::nullopt;
    bool parsed = false;
    const double seconds = QString::fromStdString(*environmentValue).trimmed().toDouble(&parsed);
    if (!parsed || !std::isfinite(seconds) || seconds < 0) return std::nullopt;
    return seconds;
}

void BrowserState::startMetadataEnrichment(const std::vector<FileItem>& items, std::int64_t generation) {
    if (items.empty()) return;
    startMetadataEnrichment(std::make_shared<const std::vector<FileItem>>(items), generation);
}

void BrowserState::startMetadataEnrichment(std::shared_ptr<const std::vector<FileItem>> items,
                                           std::int64_t generation) {
    if (!items || items->empty()) return;
    // The focused item first when it is listed further down; the others keep their order.
    std::optional<std::size_t> first;
    if (const auto& focus = m_selectedItemID.get()) {
        const auto found =
            std::find_if(items->begin(), items->end(), [&](const FileItem& item) { return item.id == *focus; });
        if (found != items->end() && found != items->begin()) first = std::size_t(found - items->begin());
    }
    setEnrichingMetadata(true);
    auto run = std::make_shared<BulkEnrichmentRun>(*this, std::move(items), first, generation);
    // The handle's stop is the run's cancellation; the run itself lives on the main thread.
    m_backgroundWork->m_enrichmentWorkOutstanding += 1;  // the start, until it reaches the main thread
    m_backgroundWork->m_enrichmentTask = m_locationWork.launch("appstate.metadata-enrichment", [run,
                                                                              owner = QPointer<BrowserState>(this)](
                                                                                 std::stop_token stop) mutable {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [run = std::move(run), stop = std::move(stop), owner = std::move(owner)] {
                EnrichmentRuns::handedBack(owner);
                run->start(stop);
            },
            Qt::QueuedConnection);
    });
}

std::optional<FolderSnapshot> BrowserBackgroundWork::finishMetadataEnrichment(std::int64_t generation) {
    if (generation != m_loadGeneration) return std::nullopt;
    browser.setEnrichingMetadata(false);
    const BrowserSort sort = browser.m_browserSort.get();
    m_lastEnrichmentFinishResorted = sort == BrowserSort::modifiedDate || sort == BrowserSort::fileSize;
    if (m_lastEnrichmentFinishResorted) browser.invalidateBrowserItems();
    emit browser.enrichmentFinished(generation, m_lastEnrichmentFinishResorted);
    return browser.m_folderSnapshot.get();
}

void BrowserState::prioritizeSelectedEnrichment(std::size_t limit) {
    std::vector<FileItem> chosen;
    std::set<URL> ids;
    for (FileItem& item : selectedItems()) {
        if (chosen.size() >= limit) break;
        if (item.isDirectory || item.metadataState == MetadataLoadState::enriched ||
            m_backgroundWork->m_prioritizedEnrichmentIDs.contains(item.id))
            continue;
        ids.insert(item.id);
        chosen.push_back(std::move(item));
    }
    if (chosen.empty()) return;
    m_backgroundWork->m_prioritizedEnrichmentIDs.insert(ids.begin(), ids.end());
    auto run = std::make_shared<SelectionEnrichmentRun>(*this, std::move(chosen), std::move(ids),
                                                        m_backgroundWork->m_loadGeneration);
    run->start(*this);
}

}  // namespace tovrin
