// The preparation of a whole-file merge: cloud-only files fetched through the
// file access coordinator, files without a usable length measured by the
// catalogue, the results patched into the listing and the items, then the
// caller's continuation. Everything but the waiting runs on the main thread;
// a run acts only while mergePreparationID is the identifier it started with.
#include "Tovrin/appstate/merge/merge_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"

#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/composition/merge_item_inputs.h"
#include "Tovrin/files/file_catalog_service.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <future>

#include <map>
#include <set>

namespace tovrin {

namespace {

// The separators and the final conjunction come from the default locale: A, B and C read "A, B,
// and C" in US English.
std::string joinedNames(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) list.push_back(QString::fromStdString(name));
    return QLocale().createSeparatedList(list).toStdString();
}

std::vector<std::string> displayNames(const std::vector<FileItem>& items) {
    std::vector<std::string> names;
    for (const FileItem& item : items) names.push_back(item.displayName);
    return names;
}

// A set, so a path listed twice counts once and lookups need no scan.
std::set<std::filesystem::path> urlsOf(const std::vector<FileItem>& items) {
    std::set<std::filesystem::path> urls;
    for (const FileItem& item : items) urls.insert(item.url);
    return urls;
}

// The failure of one cloud file as a file access error.
FileAccessError accessErrorOf(const FileAccessOutcome& outcome, const std::filesystem::path& url) {
    // A real error passes through unchanged and a cancellation gets its own reason; whatever else
    // is left is wrapped as a system error that carries only its text. The caller has already
    // dealt with the outcome that holds a path.
    if (const auto* error = std::get_if<FileAccessError>(&outcome)) return *error;
    if (std::holds_alternative<FileAccessCancelled>(outcome))
        return {FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::cancelled), url};
    return FileAccessError::fromError({FileAccessSystemError::Domain::other, 0, fileAccessOutcomeText(outcome)}, url);
}

}  // namespace

// One preparation. The state holds it while it runs; the answers it waits for
// hold it weakly, so a cancelled or finished run is simply gone.
class MergePreparationRun : public std::enable_shared_from_this<MergePreparationRun> {
public:
    MergePreparationRun(MergeState& state, std::vector<FileItem> items, std::vector<FileItem> cloudItems,
                        std::vector<FileItem> missingItems, Uuid id, std::int64_t generation,
                        MergeState::MergeContinuation continuation)
        : m_state(&state), m_items(std::move(items)), m_cloudItems(std::move(cloudItems)),
          m_missingItems(std::move(missingItems)), m_id(id), m_generation(generation),
          m_continuation(std::move(continuation)) {}

    // With no cloud files the run goes straight to measuring; otherwise measure() follows from
    // retrieved(), once the coordinator has answered for all of them.
    void start() {
        if (!m_state) return;
        if (m_cloudItems.empty()) return measure();
        std::vector<std::filesystem::path> urls;
        for (const FileItem& item : m_cloudItems) urls.push_back(item.url);
        // The video kind is the coordinator's retrieving preparation: any cloud
        // file a merge reads is fetched, whatever its kind.
        m_access = m_state->m_services.fileAccess->prepareAccessForAll(
            urls, MediaKind::video, [weak = weak_from_this()](const FileAccessCoordinator::Outcomes& outcomes) {
                if (const auto run = weak.lock()) run->retrieved(outcomes);
            });
    }

    // Reaches both phases without asking which one is running: the stop source covers the
    // measuring, the access request the retrieval.
    void cancel() {
        m_stop.request_stop();
        m_access.cancel();
    }

private:
    // False once the state is destroyed, or once a cancel or a newer preparation has replaced the
    // identifier. Each late answer passes this check before it touches the state.
    bool isCurrent() const { return m_state && m_state->m_mergePreparationID == m_id; }

    void retrieved(const FileAccessCoordinator::Outcomes& outcomes) {
        // Resetting the state's task below drops its hold on this run, so a local owner keeps the
        // members valid until the call returns.
        const auto self = shared_from_this();
        if (!isCurrent()) return;
        std::vector<std::string> failed;
        // The loop goes on after a failure, so each answered file gets its new availability and
        // the message can name all that failed.
        for (const FileItem& item : m_cloudItems) {
            const auto answer = outcomes.find(item.url);
            // A file without an answer counts as failed, but its availability stays as it was,
            // since nothing new is known about it.
            if (answer == outcomes.end()) {
                failed.push_back(item.displayName);
                continue;
            }
            if (std::holds_alternative<std::filesystem::path>(answer->second)) {
                m_state->m_links.updateItemAvailability(FileAvailabilityState::local(), item.url);
                continue;
            }
            const FileAccessError error = accessErrorOf(answer->second, item.url);
            m_state->m_links.updateItemAvailability(FileAvailabilityState::unavailable(error.reason), item.url);
            failed.push_back(item.displayName);
        }
        // One failed file ends the whole preparation: nothing is measured and the continuation is
        // not called. Files that did arrive stay marked as local.
        if (!failed.empty()) {
            MergeState& state = *m_state;
            state.m_mergePreparationTask.reset();
            state.setMergePreparationMessage(std::nullopt);
            state.m_desktop.setLastErrorMessage(MergeState::cloudRetrievalFailureMessage(failed));
            return;
        }
        measure();
    }

    void measure() {
        if (m_stop.stop_requested() || !isCurrent()) return;
        // Fetched files are measured again, whatever length they had.
        std::set<std::filesystem::path> wanted = urlsOf(m_missingItems);
        // The union of both groups: missing {a, b} and cloud {b, c} give {a, b, c}, so b is not
        // asked for twice.
        wanted.merge(urlsOf(m_cloudItems));
        std::vector<FileItem> toMeasure;
        // Filtering the full list keeps the caller's order and picks up the items as they were
        // handed in.
        for (const FileItem& item : m_items)
            if (wanted.contains(item.url)) toMeasure.push_back(item);
        m_state->measureMergeItems(std::move(toMeasure), m_stop.get_token(),
                                   [weak = weak_from_this()](std::vector<FileItem> measured) {
                                       if (const auto run = weak.lock()) run->measured(std::move(measured));
                                   });
    }

    // Patches the listing first, then the run's own copy of the items, and calls the continuation
    // only when each item has a length. A stopped run skips to the clean-up at the end.
    void measured(std::vector<FileItem> measured) {
        const auto self = shared_from_this();
        if (!isCurrent()) return;
        MergeState& state = *m_state;
        if (!m_stop.stop_requested()) {
            // The generation is the one read when the run was created, not the listing's present
            // one.
            state.m_links.applyEnrichedItems(measured, m_generation);
            // Results come in the order they finished, so they are matched by path. The pointers
            // refer into measured, which must not change while the map is in use.
            std::map<std::filesystem::path, const FileItem*> byURL;
            for (const FileItem& item : measured) byURL.emplace(item.url, &item);
            // Starting from the original items keeps their order and leaves those that needed no
            // measuring untouched.
            std::vector<FileItem> refreshed = m_items;
            for (FileItem& item : refreshed)
                if (const auto fresh = byURL.find(item.url); fresh != byURL.end()) item.mergeMetadata(*fresh->second);
            const std::vector<FileItem> unmeasured = itemsMissingDuration(refreshed);
            if (!unmeasured.empty())
                state.m_desktop.setLastErrorMessage(MergeState::unmeasuredMergeFilesMessage(displayNames(unmeasured)));
            else if (m_continuation)
                m_continuation(std::move(refreshed));
        }
        // The continuation may have started another preparation.
        if (m_state && state.m_mergePreparationTask.get() == this) {
            // The slot still holds this run, so the task and the message are its own to clear.
            // After a cancel inside the continuation the slot is empty or holds a newer run, whose
            // message must stay.
            state.m_mergePreparationTask.reset();
            state.setMergePreparationMessage(std::nullopt);
        }
    }

    // Becomes null when the state is destroyed, which is why the methods test it before use.
    QPointer<MergeState> m_state;
    std::vector<FileItem> m_items;
    std::vector<FileItem> m_cloudItems;
    std::vector<FileItem> m_missingItems;
    Uuid m_id;
    std::int64_t m_generation;
    MergeState::MergeContinuation m_continuation;
    std::stop_source m_stop;
    FileAccessRequest m_access;
};

// (true, 1) gives "Preparing 1 file…" and (false, 3) gives "Measuring 3 files…".
std::string MergeState::mergePreparationText(bool retrieves, std::size_t count) {
    return std::string(retrieves ? "Preparing " : "Measuring ") + std::to_string(count) +
           (count == 1 ? " file" : " files") + "\u2026";
}

std::string MergeState::cloudRetrievalFailureMessage(const std::vector<std::string>& names) {
    return "Tovrin could not retrieve " + joinedNames(names) +
           " from cloud storage. Check your connection or storage provider, then try again.";
}

std::string MergeState::unmeasuredMergeFilesMessage(const std::vector<std::string>& names) {
    return "Tovrin could not read the length of " + joinedNames(names) + ". Check that " +
           (names.size() == 1 ? "it plays" : "they play") + ", then try again.";
}

// When nothing needs fetching or measuring, the continuation runs before this returns; otherwise
// it runs later, and not at all if the run fails or is cancelled.
void MergeState::prepareMergeItems(std::vector<FileItem> items, MergeContinuation continuation) {
    // A second request while one runs is dropped without a word.
    if (m_mergePreparationTask) return;
    std::vector<FileItem> cloudItems;
    for (const FileItem& item : items)
        if (m_services.fileAccess->currentAvailability(item.url).kind == FileAvailabilityState::Kind::cloudOnly)
            cloudItems.push_back(item);
    std::vector<FileItem> missingItems = itemsMissingDuration(items);
    if (cloudItems.empty() && missingItems.empty()) {
        if (continuation) continuation(std::move(items));
        return;
    }
    // A file both cloud-only and unmeasured counts once: cloud {a, b} with missing {b, c} shows 3.
    std::size_t count = missingItems.size();
    if (!cloudItems.empty()) {
        std::set<std::filesystem::path> distinct = urlsOf(cloudItems);
        distinct.merge(urlsOf(missingItems));
        count = distinct.size();
    }
    setMergePreparationMessage(mergePreparationText(!cloudItems.empty(), count));
    m_mergePreparationID = Uuid::random();
    auto run = std::make_shared<MergePreparationRun>(*this, std::move(items), std::move(cloudItems),
                                                     std::move(missingItems), m_mergePreparationID,
                                                     m_links.loadGeneration(), std::move(continuation));
    // Stored before start(), because a run that ends clears this slot; stored afterwards, a run
    // that had already finished would block later requests.
    m_mergePreparationTask = run;
    run->start();
}

// The new identifier makes answers already on their way fail isCurrent(). The slot is emptied
// before cancel() runs, while the local pointer keeps the run alive through it.
void MergeState::cancelMergePreparation() {
    m_mergePreparationID = Uuid::random();
    if (const auto run = std::exchange(m_mergePreparationTask, nullptr)) run->cancel();
    setMergePreparationMessage(std::nullopt);
}

void MergeState::measureMergeItems(std::vector<FileItem> items, std::stop_token stop,
                                 std::function<void(std::vector<FileItem>)> done) {
    // Shared by all the measurements of one call. It needs no lock: after the set-up only the
    // queued calls on the application's thread read or change it.
    struct Collection {
        std::size_t remaining = 0;
        std::vector<FileItem> finished;
        std::function<void(std::vector<FileItem>)> done;
    };
    auto collection = std::make_shared<Collection>();
    collection->remaining = items.size();
    collection->done = std::move(done);
    if (items.empty()) {
        // Queued even with nothing to do, so done never runs before this function has returned.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [collection] { collection->done({}); }, Qt::QueuedConnection);
        return;
    }
    for (FileItem& item : items) {
        // Started here, together; only the waits take the merge threads.
        auto measuring =
            std::make_shared<std::future<FileItem>>(m_services.fileCatalogService->enrichMetadata(item, stop));
        // The wait checks the launcher's own token every 50 ms. The caller's stop goes to the
        // catalogue only, so a cancelled merge still waits here for the catalogue's answer.
        m_mergeMeasureWork->launch("appstate.merge-measure", [measuring, item = std::move(item),
                                                              collection](std::stop_token own) mutable {
            // The threads go with the state: a measurement still out then is abandoned.
            while (measuring->wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
                if (own.stop_requested()) return;
            // The unmeasured item is the fallback, so a failed measurement still delivers
            // something and the count can reach zero.
            FileItem result = item;
            try {
                result = measuring->get();
            } catch (...) {
                // The catalogue's enrichment does not fail; a broken promise gives the item back.
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [collection, result = std::move(result)]() mutable {
                    collection->finished.push_back(std::move(result));
                    // With three items the count goes 2, 1, 0, and the last arrival hands over the
                    // whole list, in order of finishing.
                    if (--collection->remaining == 0) collection->done(std::move(collection->finished));
                },
                Qt::QueuedConnection);
        });
    }
}

}  // namespace tovrin
