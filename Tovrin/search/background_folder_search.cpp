/*
 * Matches a folder's items against a query in two background steps: one tokenises the item list,
 * the other tests the tokens against the expression. A search starts or reuses the preparation for
 * its key's generation, launches a task that waits for it, and posts the indices to the main
 * thread, where they are dropped unless their key is still the pending one. The preparation is
 * shared by pointer, so a replaced one lives on while a task still holds it. The tasks work on
 * captured values, and the object's own members are used on the main thread only.
 */
#include "Tovrin/search/background_folder_search.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace tovrin {

// The preparation of one generation, shared by its task and every search
// task waiting for it. The lock guards done and prepared.
struct BackgroundFolderSearch::Preparation {
    std::int64_t generation = 0;
    bool needsPaths = false;
    TaskHandle task;
    std::mutex lock;
    std::condition_variable_any ready;
    bool done = false;
    std::shared_ptr<const Prepared> prepared;  // null: no preparation

    // The task also calls this with null when it was cancelled or had no names, so that a waiting
    // search wakes up instead of blocking until its own stop.
    void finish(std::shared_ptr<const Prepared> value) {
        {
            std::lock_guard guard(lock);
            done = true;
            prepared = std::move(value);
        }
        ready.notify_all();
    }
    // Null when there is none or stop was requested first.
    std::shared_ptr<const Prepared> wait(const std::stop_token& stop) {
        std::unique_lock guard(lock);
        // The wait returns the value of done, so a finished preparation is handed out even when
        // stop was requested meanwhile. The search task therefore tests its token again
        // afterwards.
        if (!ready.wait(guard, stop, [this] { return done; })) return nullptr;
        return prepared;
    }
};

namespace {

// An empty list never gets here, so it yields an empty result even after a stop.
bool cancelledAt(std::size_t index, const std::stop_token& stop) {
    return index % std::size_t(BackgroundFolderSearch::kCancellationStride) == 0 && stop.stop_requested();
}

}  // namespace

BackgroundFolderSearch::BackgroundFolderSearch(QObject* parent) : QObject(parent) {}

BackgroundFolderSearch::~BackgroundFolderSearch() {
    if (m_task) m_task->cancel();
    if (m_preparation) m_preparation->task.cancel();
}

std::optional<BackgroundFolderSearch::Prepared> BackgroundFolderSearch::prepare(const Snapshot& snapshot, bool needsPaths,
                                                                                const std::stop_token& stop) {
    if (!snapshot.names) return std::nullopt;
    const auto& names = *snapshot.names;
    // includesPaths records what the snapshot held, not what was asked for: with needsPaths set
    // and no path list, the documents carry names alone.
    const bool withPaths = needsPaths && snapshot.paths.has_value();
    Prepared prepared;
    prepared.generation = snapshot.generation;
    prepared.includesPaths = withPaths;
    prepared.documents.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (cancelledAt(i, stop)) return std::nullopt;
        CanonicalSearchPreparedFields document;
        document.emplace(SearchQueryField::name, CanonicalSearchPreparedDocument::of(names[i]));
        // A path list shorter than the names leaves the rest without path tokens.
        if (withPaths && i < snapshot.paths->size())
            document.emplace(SearchQueryField::path, CanonicalSearchPreparedDocument::of((*snapshot.paths)[i]));
        // One document is pushed for each name, so a document's position is its item's index;
        // matchingIndices() returns these positions.
        prepared.documents.push_back(std::move(document));
    }
    return prepared;
}

std::optional<std::vector<std::int64_t>> BackgroundFolderSearch::matchingIndices(
    const CanonicalSearchExpression& expression, const Prepared& prepared,
    const std::optional<std::vector<bool>>& eligibility, const std::stop_token& stop) {
    const auto& defaultFields = CanonicalSearchCapabilities::folderItems().defaultFields;
    std::vector<std::int64_t> indices;
    for (std::size_t i = 0; i < prepared.documents.size(); ++i) {
        if (cancelledAt(i, stop)) return std::nullopt;
        // With flags {true, false} and three documents only item 0 is matched: item 1 is flagged
        // off and item 2 lies beyond the flags.
        if (eligibility && (i >= eligibility->size() || !(*eligibility)[i])) continue;
        if (matchesPrepared(expression, defaultFields, prepared.documents[i])) indices.push_back(std::int64_t(i));
    }
    return indices;
}

BackgroundFolderSearch::Request BackgroundFolderSearch::search(const CanonicalSearchQuery& query, Key key,
                                                               bool needsPaths,
                                                               std::optional<std::vector<bool>> eligibility,
                                                               SnapshotProvider snapshot, ResultHandler handler) {
    // Tested before anything is cancelled, so that repeating the pending request leaves its
    // running task alone.
    if ((m_published && m_published->key == key) || (m_pendingKey && *m_pendingKey == key)) return Request::skipped;
    if (m_task) m_task->cancel();
    m_pendingKey = key;

    Request request = Request::preparationReused;
    // This compares with what was asked of the preparation, not with includesPaths; a list that
    // had no paths is not tokenised again for each query on paths.
    const bool reusable = m_preparation && m_preparation->generation == key.sortedGeneration &&
                          (m_preparation->needsPaths || !needsPaths);
    if (!reusable) {
        // A search still waiting for the old preparation has been cancelled above, so nobody needs
        // its outcome.
        if (m_preparation) m_preparation->task.cancel();
        auto preparation = std::make_shared<Preparation>();
        preparation->generation = key.sortedGeneration;
        preparation->needsPaths = needsPaths;
        preparation->task = m_launcher.launch(
            "folder-search-preparation",
            [state = preparation, needsPaths, snapshot = std::move(snapshot)](std::stop_token stop) {
                std::shared_ptr<const Prepared> prepared;
                if (!stop.stop_requested()) {
                    // The snapshot brings its own generation. If 7 was asked for and the provider
                    // already returns 8, the search task sees the difference after its wait and
                    // publishes nothing.
                    if (auto made = prepare(snapshot(needsPaths), needsPaths, stop))
                        prepared = std::make_shared<const Prepared>(std::move(*made));
                }
                state->finish(std::move(prepared));
            });
        m_preparation = std::move(preparation);
        request = Request::preparationStarted;
    }

    // Counted now because the capture below moves the flags away. {true, false, true} gives 2.
    const std::int64_t candidates = eligibility ? std::int64_t(std::count(eligibility->begin(), eligibility->end(), true))
                                                : -1;  // the number of documents, known once prepared
    auto shared = std::make_shared<ResultHandler>(std::move(handler));
    QPointer<BackgroundFolderSearch> owner(this);
    m_task = m_launcher.launch(
        "folder-search",
        [owner, shared, preparation = m_preparation, expression = query.expression, key = std::move(key),
         eligibility = std::move(eligibility), candidates](std::stop_token stop) {
            const auto start = std::chrono::steady_clock::now();
            const auto prepared = preparation->wait(stop);
            if (!prepared || stop.stop_requested()) return;
            // Indices must refer to the item list the key names.
            if (prepared->generation != key.sortedGeneration) return;
            auto indices = matchingIndices(expression, *prepared, eligibility, stop);
            if (!indices) return;
            Result result{key, std::move(*indices),
                          candidates >= 0 ? candidates : std::int64_t(prepared->documents.size()),
                          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()};
            // qApp outlives every owner; the owner is looked at on the main thread only.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [owner, shared, result = std::move(result)] {
                    if (owner) owner->publish(result, shared);
                },
                Qt::QueuedConnection);
        });
    return request;
}

void BackgroundFolderSearch::publish(const Result& result, const std::shared_ptr<ResultHandler>& handler) {
    // Cancelling a task cannot recall a result that is already queued. When "ab" is followed by
    // "abc", a late result for "ab" fails this comparison and is dropped.
    if (!m_pendingKey || !(*m_pendingKey == result.key)) return;
    m_pendingKey.reset();
    m_task.reset();
    m_published = result;
    // The state is settled before the handler runs, so a handler may start a new search. The
    // result belongs to the queued call, not to m_published, and stays valid if the handler resets
    // that.
    if (*handler) (*handler)(result);
}

void BackgroundFolderSearch::cancel() {
    if (m_task) m_task->cancel();
    if (m_preparation) m_preparation->task.cancel();
    m_task.reset();
    m_preparation.reset();
    m_pendingKey.reset();
    m_published.reset();
}

// The kept preparation lets the next search on the same generation skip the tokenising.
void BackgroundFolderSearch::invalidateResults() {
    if (!m_published && !m_pendingKey) return;
    if (m_task) m_task->cancel();
    m_task.reset();
    m_pendingKey.reset();
    m_published.reset();
}

}  // namespace tovrin
