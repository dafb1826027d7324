#pragma once
// Answers a transcript query for the current folder: after a tenth of a
// second without a newer search, a query with a tag clause goes to the tag
// search; any other is compiled and answered with the exact results first
// (the best page of segments of the full-text index that the full query
// accepts, and files found by name), then the related results of the
// semantic ranker for the same words, without the segments the query
// matches. The match counts follow the first page, and later pages come on
// request, so a search's cost and memory follow the page, not the number of
// matches. A newer search (or clear) makes every late result of an older one
// stale.
//
//   TranscriptSearchController search([coordinator] { return coordinator->openStore(); });
//   search.setSemanticRanker(ranker);                  // optional; see transcript_semantic_ranker.h
//   QObject::connect(&search, &TranscriptSearchController::resultsChanged, view, &View::reload);
//   search.search("budget NOT memo", "/media/talks", false);
//   if (search.hasMoreResults()) search.loadMoreResults();   // the next page, appended
//
// Main thread only: every field, operation and signal. The store's lookups
// and the filtering of their rows run on the controller's own task launcher;
// the results come back to the main thread, which alone decides whether the
// search is still current (what it lets go of is freed on the launcher). Each observed field has its change signal, sent
// only when a new value differs from the stored one.

#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/search/transcript_search_error.h"
#include "Tovrin/search/transcript_segment_search_row.h"
#include "Tovrin/search/transcript_semantic_ranker.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "Tovrin/transcripts/transcript_document.h"
#include "Tovrin/transcripts/transcript_searching.h"
#include "Tovrin/transcripts/transcript_status.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct CompiledCorpusQuery;
struct CanonicalSearchParseResult;

// What one search cost; the measurement of the exact phase has no related
// time and zero related counts.
struct TranscriptSearchMeasurement {
    double exactReadyMilliseconds = 0;                   // from the start of the search work
    std::optional<double> relatedReadyMilliseconds;      // from the same start
    std::int64_t keywordRowsRead = 0;                    // full-text rows before the query filter
    std::int64_t nameQueries = 0;                        // one per name candidate term
    std::int64_t nameCandidatesRead = 0;                 // summaries of all name lookups, repeats counted
    std::int64_t exactFiles = 0;
    std::int64_t exactSegments = 0;                      // rows the query filter kept
    std::int64_t relatedRowsRanked = 0;                  // ranker rows before filtering
    std::int64_t relatedSegments = 0;                    // segment hits of the related files
    friend bool operator==(const TranscriptSearchMeasurement&, const TranscriptSearchMeasurement&) = default;
};

// How many segments the full query matches in the folder, and in how many
// files (those found by name included), counted after the first page.
struct TranscriptSearchMatchCount {
    std::int64_t segments = 0;
    std::int64_t files = 0;
    double readyMilliseconds = 0;  // from the start of the search work
    friend bool operator==(const TranscriptSearchMatchCount&, const TranscriptSearchMatchCount&) = default;
};

class TranscriptSearchController final : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    // Main thread; nothing when the index cannot be opened. May throw (taken as nothing).
    using StoreProvider = std::function<std::shared_ptr<TranscriptSearching>()>;
    // Main thread: the Moment matches of a tag query in the folder; the
    // future may hold the error that fails the search.
    using TagSearch = std::function<QFuture<std::vector<MomentMatch>>(const std::string& query,
                                                                      const std::string& directoryPath)>;

    // What a publication was; sent with published() after its fields are written.
    enum class Publication {
        exact = 1,   // the exact results (related ones may follow)
        related,     // the related results
        tags,        // the results of a tag query
        noQuery,     // the text did not compile (incomplete, invalid or refused): both lists emptied
        failure,     // the search failed: both lists emptied, errorMessage set; or a later page
                     // failed: the lists kept, errorMessage set, no more pages
        page,        // a later page of exact results appended to them
    };
    Q_ENUM(Publication)

    // The debounce wait and the measurement clock, replaceable for tests.
    struct Timing {
        // Calls fire once after delay unless context is gone; by default a
        // precise single-shot QTimer.
        std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> fire)> after;
        std::function<Clock::time_point()> now;  // steady_clock by default
    };

    static constexpr std::chrono::milliseconds kDebounce{100};
    // Segment hits of the exact results per page.
    static constexpr std::int64_t kPageSize = 50;
    static constexpr const char* kFailureTitle = "Transcript Search Failed";
    static constexpr const char* kFailureMessage = "Transcript search is unavailable and could not complete.";
    static constexpr const char* kFailureRecovery = "Try again, or rebuild the derived index in Settings.";

    // Opens no store and starts nothing. traceSink: where the signposts go
    // (null: the process's TOVRIN_TRACE file, if any).
    explicit TranscriptSearchController(StoreProvider storeProvider, Timing timing = {},
                                        std::shared_ptr<TraceSink> traceSink = nullptr, QObject* parent = nullptr);
    ~TranscriptSearchController() override;

    // ---- Observed fields

    const std::vector<SearchResultFile>& results() const { return m_results; }
    const std::vector<SearchResultFile>& relatedResults() const { return m_relatedResults; }
    bool isSearching() const { return m_isSearching; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isFindingRelated() const { return m_isFindingRelated; }
    const std::string& lastCompletedQuery() const { return m_lastCompletedQuery; }
    const std::string& requestedQuery() const { return m_requestedQuery; }
    const std::optional<std::string>& requestedDirectoryPath() const { return m_requestedDirectoryPath; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }
    // The exact results hold only the pages loaded so far: more segments match.
    bool hasMoreResults() const { return m_hasMoreResults; }
    bool isLoadingMoreResults() const { return m_isLoadingMoreResults; }
    // The counts of the published exact results; absent until they are counted.
    const std::optional<TranscriptSearchMatchCount>& exactMatchCount() const { return m_exactMatchCount; }
    bool isCountingMatches() const { return m_isCountingMatches; }

    // ---- The rest of the state

    const std::optional<TranscriptSearchMeasurement>& lastMeasurement() const { return m_lastMeasurement; }
    std::int64_t searchGeneration() const { return m_searchGeneration; }
    const std::optional<std::string>& lastCompletedDirectoryPath() const { return m_lastCompletedDirectoryPath; }
    // A search was started and has not finished, failed or been superseded.
    bool hasSearchTask() const { return m_searchTask != nullptr; }

    // Read by a search when it reaches them; empty removes.
    void setTagSearch(TagSearch tagSearch) { m_tagSearch = std::move(tagSearch); }
    const TagSearch& tagSearch() const { return m_tagSearch; }
    void setSemanticRanker(TranscriptSemanticRanker ranker) { m_semanticRanker = std::move(ranker); }
    // Another debounce wait and clock from the next search on (a benchmark
    // through the application state's own controller).
    void setTiming(Timing timing);
    const TranscriptSemanticRanker& semanticRanker() const { return m_semanticRanker; }

    // ---- Operations

    // Starts a search of the trimmed query in the folder (its path with links
    // resolved) and returns at once; blank text clears. Without refresh, the
    // same query in the same folder is skipped while it runs, while its
    // related results come, or after it completed, unless it failed. With
    // refresh it always starts, isRefreshing telling whether the folder is
    // the last completed search's.
    void search(std::string_view query, const std::string& directoryPath, bool refresh);
    // Drops the running search and resets every result, query and flag.
    void clear();
    // Appends the next page of exact results; false (and nothing done) when
    // there is none, one is loading, or a newer search has started. The page
    // comes with published(page), or published(failure) if it fails.
    bool loadMoreResults();

    // ---- Pure operations

    // Rows grouped by file in the order of each file's first row, then the
    // name matches of other files. Evidence only when a query is given.
    static std::vector<SearchResultFile> resultFiles(const std::vector<TranscriptSegmentSearchRow>& rows,
                                                     const std::vector<TranscriptSummary>& nameMatches,
                                                     const std::optional<CanonicalSearchQuery>& query);

    // One file of the Moments of mediaPath, in their order, shown in directoryPath.
    static SearchResultFile tagResultFile(const std::string& mediaPath, const std::vector<MomentMatch>& matches,
                                          const std::string& directoryPath);

    // The segments whose text matches the query as a transcript's own search
    // does, in order; none for a query that does not parse or names another field.
    static std::vector<TranscriptSegment> matchingSegments(std::string_view query,
                                                           const std::vector<TranscriptSegment>& segments);

signals:
    void resultsChanged();
    void relatedResultsChanged();
    void isSearchingChanged();
    void isRefreshingChanged();
    void isFindingRelatedChanged();
    void lastCompletedQueryChanged();
    void requestedQueryChanged();
    void requestedDirectoryPathChanged();
    void errorMessageChanged();
    void hasMoreResultsChanged();
    void isLoadingMoreResultsChanged();
    void exactMatchCountChanged();
    void isCountingMatchesChanged();
    // After the fields of one publication are written (and the search
    // finished, when it did): for tools, tests and status views.
    void published(tovrin::TranscriptSearchController::Publication publication, std::int64_t generation);

private:
    struct Run;
    struct ExactPhase;
    struct Shown;
    struct Counted;
    struct Released;

    // The first page of the full-text query, the name lookups and the
    // filters of the exact phase, off the main thread; errors
    // (CancellationError once stopped) are returned.
    // withKeys: the keys of the page's segments too, for the related results.
    static ExactPhase lookUpExact(const TranscriptSearching& store, const CompiledCorpusQuery& compiled,
                                  const std::string& directoryPath, bool withKeys, const std::stop_token& stop);
    // Every matching segment the query accepts, counted; off the main thread.
    static Counted countMatches(const TranscriptSearching& store, const CompiledCorpusQuery& compiled,
                                const std::string& directoryPath, const std::vector<TranscriptSummary>& names,
                                const std::stop_token& stop);
    bool isCurrent(const Run& run) const;
    void cancelSearchTask();
    void performSearch(const std::shared_ptr<Run>& run);
    void searchTags(const std::shared_ptr<Run>& run);
    void searchCorpus(const std::shared_ptr<Run>& run, CanonicalSearchParseResult parsed);
    void receiveExactPhase(const std::shared_ptr<Run>& run, const std::shared_ptr<TranscriptSearching>& store,
                           ExactPhase phase);
    void receiveRelatedRows(const std::shared_ptr<Run>& run, TranscriptSemanticRows rows);
    void receiveCount(const std::shared_ptr<Shown>& shown, Counted counted);
    void receivePage(const std::shared_ptr<Shown>& shown, std::exception_ptr error, TranscriptSegmentPage page);
    bool isShown(const Shown& shown) const;
    void stopShown();  // its tasks stopped, the flags kept
    void dropShown();  // and the flags reset
    void fail(const std::shared_ptr<Run>& run, const std::exception_ptr& error);
    void finishSearch(const std::shared_ptr<Run>& run);
    void endRun(Run& run);
    double millisecondsSince(Clock::time_point start) const;

    // replaced: takes the results let go of (the old ones, or value when equal).
    void setResults(std::vector<SearchResultFile> value, std::vector<SearchResultFile>* replaced = nullptr);
    void release(Released released);  // freed on a worker
    void setRelatedResults(std::vector<SearchResultFile> value);
    void setSearching(bool value);
    void setRefreshing(bool value);
    void setFindingRelated(bool value);
    void setLastCompletedQuery(std::string value);
    void setRequestedQuery(std::string value);
    void setRequestedDirectoryPath(std::optional<std::string> value);
    void setErrorMessage(std::optional<std::string> value);
    void setHasMoreResults(bool value);
    void setLoadingMoreResults(bool value);
    void setExactMatchCount(std::optional<TranscriptSearchMatchCount> value);
    void setCountingMatches(bool value);

    // Observed, in this order.
    std::vector<SearchResultFile> m_results;
    std::vector<SearchResultFile> m_relatedResults;
    bool m_isSearching = false;
    bool m_isRefreshing = false;
    bool m_isFindingRelated = false;
    std::string m_lastCompletedQuery;
    std::string m_requestedQuery;
    std::optional<std::string> m_requestedDirectoryPath;
    std::optional<std::string> m_errorMessage;
    bool m_hasMoreResults = false;
    bool m_isLoadingMoreResults = false;
    std::optional<TranscriptSearchMatchCount> m_exactMatchCount;
    bool m_isCountingMatches = false;
    // Not observed.
    std::optional<TranscriptSearchMeasurement> m_lastMeasurement;
    StoreProvider m_storeProvider;
    std::shared_ptr<Run> m_searchTask;
    std::shared_ptr<Shown> m_shown;  // what the exact results were read with: their pages and counts
    std::int64_t m_searchGeneration = 0;
    std::optional<std::string> m_lastCompletedDirectoryPath;
    TagSearch m_tagSearch;
    TranscriptSemanticRanker m_semanticRanker;

    Timing m_timing;
    Signposter m_signposter;
    // Last: destroyed first, so that no lookup outlives the controller's state.
    TaskLauncher m_launcher{2};
};

}  // namespace tovrin
