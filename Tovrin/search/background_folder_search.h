#pragma once
// Filters the open folder's items by name (and path, when the query asks for
// it) off the main thread. The names are tokenised once per generation of the
// item list; each query is then matched against those prepared documents on a
// background task, and the indices of the matching items are handed to the
// result handler on the main thread, unless a newer request has been made
// meanwhile.
//
//   BackgroundFolderSearch folderSearch;
//   folderSearch.search(*parsed.query, typed, listGeneration, activeFilters,
//                       containsField(parsed.query->expression, SearchQueryField::path), eligibleFlags,
//                       [snapshot](bool paths) { return snapshot.names(paths); },   // runs on the task
//                       [view](const BackgroundFolderSearch::Result& result) { view->show(result.indices); });
//
// Main thread only, apart from the snapshot provider (called on the
// preparation task; it must return copies and touch no main-thread object).
// Releasing the object cancels both tasks and waits for them; nothing is
// published after that.

#include "Tovrin/search/canonical_search_query.h"
#include "TovrinInteractionTypes/media_filter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class BackgroundFolderSearch final : public QObject {
public:
    // What a result answers: the text as typed, the generation of the sorted
    // item list its indices refer to, and the active media filters.
    struct Key {
        std::string query;
        std::int64_t sortedGeneration = 0;
        std::set<MediaFilter> mediaFilters;
        friend bool operator==(const Key&, const Key&) = default;
    };

    // The tokens of one generation's items: always the name, the path too
    // when includesPaths.
    struct Prepared {
        std::int64_t generation = 0;
        bool includesPaths = false;
        std::vector<CanonicalSearchPreparedFields> documents;  // one per item, in item order
    };

    struct Result {
        Key key;
        std::vector<std::int64_t> indices;  // matching items, ascending
        std::int64_t candidates = 0;        // eligible items
        double milliseconds = 0;            // from the task's start, the wait for the preparation included
        friend bool operator==(const Result&, const Result&) = default;
    };

    // The item list of the requested generation: names always, paths when
    // asked for (and available), in the same order. No names: nothing to prepare.
    struct Snapshot {
        std::int64_t generation = 0;
        std::optional<std::vector<std::string>> names;
        std::optional<std::vector<std::string>> paths;
    };
    using SnapshotProvider = std::function<Snapshot(bool needsPaths)>;
    using ResultHandler = std::function<void(const Result&)>;

    // What a call to search did.
    enum class Request {
        skipped = 1,          // the same key is published or pending: nothing happened
        preparationReused,    // a new search task over the existing preparation
        preparationStarted,   // a new preparation (the previous one cancelled) and search task
    };

    // Cancellation is tested before items 0, 1,024, 2,048, ...
    static constexpr std::int64_t kCancellationStride = 1024;

    explicit BackgroundFolderSearch(QObject* parent = nullptr);
    ~BackgroundFolderSearch() override;

    // Starts matching the query and returns at once. The preparation is reused
    // when it was made for the same generation and holds paths or the request
    // needs none. eligibility holds one flag per item (absent: every item);
    // items beyond it count as ineligible. The handler is called on the main
    // thread with the result, only while the key is still the pending one.
    Request search(const CanonicalSearchQuery& query, Key key, bool needsPaths,
                   std::optional<std::vector<bool>> eligibility, SnapshotProvider snapshot, ResultHandler handler);
    // Cancels both tasks and forgets the preparation, the pending key and the published result.
    void cancel();
    // With a published result or a pending request: cancels the search task
    // and forgets both, keeping the preparation. Otherwise nothing.
    void invalidateResults();

    const std::optional<Result>& published() const { return m_published; }
    const std::optional<Key>& pendingKey() const { return m_pendingKey; }
    // A search task is held (its result not yet published or dropped).
    bool hasSearchTask() const { return m_task.has_value(); }
    bool hasPreparation() const { return m_preparation != nullptr; }

    // The two tasks' work, pure and callable from any thread (also for benchmarks).
    // Nothing when stopped or without names.
    static std::optional<Prepared> prepare(const Snapshot& snapshot, bool needsPaths, const std::stop_token& stop);
    // Nothing when stopped. A clause on a field the documents lack matches no item.
    static std::optional<std::vector<std::int64_t>> matchingIndices(const CanonicalSearchExpression& expression,
                                                                    const Prepared& prepared,
                                                                    const std::optional<std::vector<bool>>& eligibility,
                                                                    const std::stop_token& stop);

private:
    struct Preparation;

    void publish(const Result& result, const std::shared_ptr<ResultHandler>& handler);

    std::optional<Result> m_published;
    std::optional<Key> m_pendingKey;
    std::optional<TaskHandle> m_task;
    std::shared_ptr<Preparation> m_preparation;
    // Last: destroyed first, so that no task outlives the state it was given.
    TaskLauncher m_launcher{2};
};

}  // namespace tovrin
