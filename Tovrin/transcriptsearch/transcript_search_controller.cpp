/*
 * Takes a transcript search from typed text to published results, keeping its state on the main
 * thread and running store lookups in launched tasks. search waits out a debounce, then
 * performSearch sends a query naming the tag field to the tag lookup and other text to the segment
 * index and file names. Exact results are published first and related rows from the semantic
 * ranker after them, while Shown keeps what later pages and the match count need. Answers are
 * checked against the current Run or Shown by identity, stop state and generation, so those of a
 * replaced search are dropped.
 */
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/transcriptsearch/compiled_corpus_query.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <map>
#include <stop_token>
#include <unordered_set>
#include <utility>

namespace tovrin {

namespace {

constexpr const char* kSubsystem = "com.tovrin.mac";
constexpr const char* kCategory = "SearchPerformance";
constexpr const char* kInterval = "TranscriptSearch";
constexpr const char* kExactReady = "TranscriptExactReady";
constexpr const char* kRelatedReady = "TranscriptRelatedReady";

// Names one segment across files, such as "/Media/a.mov#12". lookUpExact fills the exact keys with
// it and receiveRelatedRows looks rows up with it, so both sides must build the key the same way.
std::string segmentKey(const std::string& filePath, std::int64_t segmentIndex) {
    return filePath + "#" + std::to_string(segmentIndex);
}

// Stores value and returns true when it differs from field; an equal value leaves field alone and
// returns false. The setters emit their change signal on true, so setting the same state twice
// notifies observers once.
template <typename T>
bool assign(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

// Fills in whichever function the caller left empty and keeps a supplied one, so the rest of the
// controller can call both without a check. The default timer is bound to its context object: Qt
// drops the callback if that object is destroyed before the delay ends.
TranscriptSearchController::Timing standardTiming(TranscriptSearchController::Timing timing) {
    if (!timing.after)
        timing.after = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) {
            QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(fire));
        };
    if (!timing.now) timing.now = [] { return TranscriptSearchController::Clock::now(); };
    return timing;
}

// The failure of a search (or of one of its later pages or counts), reported.
TovrinFailure reportedSearchFailure(const std::exception_ptr& error) {
    TovrinFailure failure(TovrinErrorCode::searchFailed, TovrinOperationID::transcriptSearch,
                          {TranscriptSearchController::kFailureTitle, TranscriptSearchController::kFailureMessage,
                           TranscriptSearchController::kFailureRecovery},
                          TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::query));
    failure.report(TovrinErrorArea::search);
    return failure;
}

// Hands what a lookup found to the main thread (qApp outlives the
// controller), where receive runs only while the controller and the search
// it belongs to still exist; both are looked at on the main thread only.
template <typename Target, typename Receive>
void deliver(QPointer<TranscriptSearchController> self, std::weak_ptr<Target> target, Receive receive) {
    // The weak target is locked when the queued call runs, not when the worker finished. A run or
    // page set released in between makes lock return null, and the result is discarded.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, target = std::move(target), receive = std::move(receive)]() mutable {
            const auto locked = target.lock();
            if (self && locked) receive(*self, locked);
        },
        Qt::QueuedConnection);
}

}  // namespace

// One started search. Lives on the main thread; the lookups get copies.
struct TranscriptSearchController::Run {
    std::int64_t generation = 0;
    std::string query;
    std::string directoryPath;
    std::stop_source stop;
    // Set once by endRun, which several paths can reach for the same run; it keeps the trace
    // interval from being ended twice.
    bool ended = false;
    // Still false during the debounce, so a search cancelled then does not end an interval it
    // never opened.
    bool intervalBegun = false;
    SignpostIntervalState interval;
    // Taken after the debounce, so the measured times leave the wait out.
    Clock::time_point start;
    // Kept apart from related: a ranker set after the lookups began leaves related empty although
    // related results are announced as pending.
    bool hasProjection = false;
    std::optional<QFuture<TranscriptSemanticRows>> related;
    QPointer<QObject> waiting;  // the watcher of the tag or related future
    TaskHandle lookups;
    std::shared_ptr<const CompiledCorpusQuery> compiled;
    std::unordered_set<std::string> exactKeys;
    TranscriptSearchMeasurement exactMeasurement;
};

// The published exact results of a corpus search and what their later
// pages and counts are read with.
struct TranscriptSearchController::Shown {
    std::int64_t generation = 0;
    std::shared_ptr<TranscriptSearching> store;
    std::shared_ptr<const CompiledCorpusQuery> compiled;
    std::string directoryPath;
    // Copied from the run, so the count's time is measured from the same point as the exact
    // results' time.
    Clock::time_point start;
    std::vector<TranscriptSegmentSearchRow> rows;  // every page loaded, in order
    // Kept because the files are rebuilt from rows and names together whenever a page arrives.
    std::vector<TranscriptSummary> names;
    // Where the next page begins; absent when there is none, and cleared when a page fails so that
    // no further one is asked for.
    std::optional<TranscriptSegmentCursor> next;
    // Separate from the run's stop source: endRun stops the run as soon as its search is finished,
    // while paging and counting go on after that.
    std::stop_source stop;
    TaskHandle counting;
    TaskHandle paging;
};

// The count of the matches, or why there is none.
struct TranscriptSearchController::Counted {
    std::exception_ptr error;
    TranscriptSearchMatchCount count;
};

// What the main thread lets go of after a publication: freed on a worker,
// where it was allocated, instead of on the main thread.
struct TranscriptSearchController::Released {
    std::vector<SearchResultFile> results;
    std::vector<TranscriptSegmentSearchRow> rows;
    std::vector<TranscriptSummary> names;
    std::unordered_set<std::string> exactKeys;
};

// What the lookups of the exact phase found, filtered and grouped.
struct TranscriptSearchController::ExactPhase {
    std::exception_ptr error;
    std::vector<SearchResultFile> files;
    std::vector<TranscriptSegmentSearchRow> rows;  // the first page
    std::vector<TranscriptSummary> names;
    std::optional<TranscriptSegmentCursor> next;
    std::unordered_set<std::string> exactKeys;  // only for the related results to leave out
    std::int64_t keywordRowsRead = 0;
    std::int64_t nameQueries = 0;
    // Counted before the summaries are merged by path, so a file found by two terms adds two.
    std::int64_t nameCandidatesRead = 0;
    // The rows of the first page, not the matches in the whole corpus.
    std::int64_t exactSegments = 0;
};

TranscriptSearchController::TranscriptSearchController(StoreProvider storeProvider, Timing timing,
                                                       std::shared_ptr<TraceSink> traceSink, QObject* parent)
    : QObject(parent), m_storeProvider(std::move(storeProvider)), m_timing(standardTiming(std::move(timing))),
      m_signposter(traceSink ? Signposter(kSubsystem, kCategory, std::move(traceSink)) : Signposter(kSubsystem, kCategory)) {}

void TranscriptSearchController::setTiming(Timing timing) { m_timing = standardTiming(std::move(timing)); }

TranscriptSearchController::~TranscriptSearchController() {
    cancelSearchTask();
    stopShown();
}

// Whether run still owns the search state. clear or a newer search can end a run while its answer
// is on the way, so a receiver must ask this before it publishes anything.
bool TranscriptSearchController::isCurrent(const Run& run) const {
    return m_searchTask.get() == &run && !run.stop.stop_requested() && run.generation == m_searchGeneration;
}

// Stops whatever the run still has going and closes its trace interval. It may be called again for
// the same run, as when a late answer finds its run replaced. The watcher is disconnected so its
// callback no longer fires, and freed with deleteLater because this can run inside that very
// callback.
void TranscriptSearchController::endRun(Run& run) {
    if (run.ended) return;
    run.ended = true;
    run.stop.request_stop();
    run.lookups.cancel();
    if (run.related) run.related->cancel();
    if (run.waiting) {
        run.waiting->disconnect();
        run.waiting->deleteLater();
    }
    if (run.intervalBegun) m_signposter.endInterval(kInterval, run.interval);
}

void TranscriptSearchController::cancelSearchTask() {
    if (!m_searchTask) return;
    endRun(*m_searchTask);
    m_searchTask.reset();
}

double TranscriptSearchController::millisecondsSince(Clock::time_point start) const {
    return std::chrono::duration<double, std::milli>(m_timing.now() - start).count();
}

// Starts a search unless the same one is already running or done; blank text clears instead. The
// old results stay up until the new search publishes, and the lookups begin only after the
// debounce.
void TranscriptSearchController::search(std::string_view query, const std::string& directoryPath, bool refresh) {
    const std::string trimmed(trimmedSearchText(query));
    if (trimmed.empty()) {
        clear();
        return;
    }
    if (refresh) {
        // Marked as refreshing just when the last completed search was in this folder; a refresh
        // of another folder runs like a new search.
        setRefreshing(m_lastCompletedDirectoryPath == directoryPath);
    } else {
        // A request that ended with an error message is not the same request, so searching the
        // same text again retries it. Without an error, repeating "budget" in one folder returns
        // early while its lookups run and after they completed.
        const bool sameRequest = !m_errorMessage && m_requestedQuery == trimmed && m_requestedDirectoryPath == directoryPath;
        const bool completed = m_lastCompletedQuery == trimmed && m_lastCompletedDirectoryPath == directoryPath;
        if (sameRequest && (m_isSearching || m_isFindingRelated || completed)) return;
        setRefreshing(false);
    }

    cancelSearchTask();
    // The shown results stay until this search publishes, with neither their
    // count nor more pages to come.
    if (m_shown) m_shown->stop.request_stop();
    setCountingMatches(false);
    setLoadingMoreResults(false);
    setHasMoreResults(false);
    ++m_searchGeneration;
    auto run = std::make_shared<Run>();
    run->generation = m_searchGeneration;
    run->query = trimmed;
    run->directoryPath = directoryPath;
    m_searchTask = run;
    setRequestedQuery(trimmed);
    setRequestedDirectoryPath(directoryPath);
    setSearching(true);
    setErrorMessage(std::nullopt);
    m_lastMeasurement.reset();

    QPointer<TranscriptSearchController> self(this);
    // The timer shares ownership of the run, so its stop state can be read after m_searchTask was
    // replaced. Typing "b", "bu" and "bud", each within the delay, makes three runs; the first two
    // find stop requested here and just the third is performed.
    m_timing.after(kDebounce, this, [self, run] {
        if (self && !run->stop.stop_requested()) self->performSearch(run);
    });
}

// Returns to the state before any search. Raising the generation along with cancelling the run
// makes answers still under way fail isCurrent and isShown, and emptying the requested and
// completed text lets the same query be searched again.
void TranscriptSearchController::clear() {
    setRefreshing(false);
    cancelSearchTask();
    dropShown();
    ++m_searchGeneration;
    setResults({});
    setRelatedResults({});
    setSearching(false);
    setFindingRelated(false);
    setLastCompletedQuery({});
    setRequestedQuery({});
    setRequestedDirectoryPath(std::nullopt);
    m_lastCompletedDirectoryPath.reset();
    setErrorMessage(std::nullopt);
    m_lastMeasurement.reset();
}

void TranscriptSearchController::performSearch(const std::shared_ptr<Run>& run) {
    if (!isCurrent(*run)) return;
    // The query on the begin and on the exact results' event pairs them with the key that typed it.
    run->interval = m_signposter.beginInterval(kInterval, run->query);
    run->intervalBegun = true;
    run->start = m_timing.now();
    // Text that does not parse also goes to searchCorpus, which turns the diagnostic into an empty
    // publication. Only a parsed query that names the tag field takes the tag lookup.
    auto parsed = CanonicalSearchQueryParser::parse(run->query);
    if (parsed.query && containsField(parsed.query->expression, SearchQueryField::tag))
        searchTags(run);
    else
        searchCorpus(run, std::move(parsed));
}

// Answers a tag query with one result file per media path and no related rows. The lookup can fail
// by throwing at the call or later through its future; both ways end in fail.
void TranscriptSearchController::searchTags(const std::shared_ptr<Run>& run) {
    if (!m_tagSearch)
        return fail(run, std::make_exception_ptr(TranscriptSearchError(TranscriptSearchError::Kind::indexUnavailable)));
    QFuture<std::vector<MomentMatch>> future;
    try {
        future = m_tagSearch(run->query, run->directoryPath);
    } catch (...) {
        return fail(run, std::current_exception());
    }
    run->waiting = whenFinished<std::vector<MomentMatch>>(future, this, [this, run](QFuture<std::vector<MomentMatch>> done) {
        if (!isCurrent(*run)) return endRun(*run);
        std::vector<MomentMatch> matches;
        try {
            auto result = firstResult(done);
            // A future that finished without a result is treated as a failure, not as an empty
            // list of matches.
            if (!result) throw CancellationError();
            matches = std::move(*result);
        } catch (...) {
            return fail(run, std::current_exception());
        }
        // Paths in plain string order; each path's Moments in their order.
        std::map<std::string, std::vector<MomentMatch>> byPath;
        for (auto& match : matches) byPath[match.mediaPath].push_back(std::move(match));
        std::vector<SearchResultFile> files;
        files.reserve(byPath.size());
        for (const auto& [path, pathMatches] : byPath) files.push_back(tagResultFile(path, pathMatches, run->directoryPath));
        dropShown();
        setResults(std::move(files));
        setRelatedResults({});
        setErrorMessage(std::nullopt);
        setSearching(false);
        setFindingRelated(false);
        // The run is finished before published is emitted, so an observer may start another search
        // from the signal without having this one finish on top of it.
        finishSearch(run);
        emit published(Publication::tags, run->generation);
    });
}

// Starts the semantic ranking and the exact lookups for a query without tags. No store, whether
// none is provided or the provider throws, fails the search, while a refused or invalid query
// publishes empty results without an error.
void TranscriptSearchController::searchCorpus(const std::shared_ptr<Run>& run, CanonicalSearchParseResult parsed) {
    std::shared_ptr<TranscriptSearching> store;
    try {
        if (m_storeProvider) store = m_storeProvider();
    } catch (...) {
        store = nullptr;  // the provider reports its own failures
    }
    if (!store)
        return fail(run, std::make_exception_ptr(TranscriptSearchError(TranscriptSearchError::Kind::indexUnavailable)));

    CompiledCorpusQuery compiled = CompiledCorpusQuery::compile(std::move(parsed));
    if (compiled.diagnostic || !compiled.query) {
        // The search field shows the diagnostic itself.
        dropShown();
        setResults({});
        setRelatedResults({});
        setErrorMessage(std::nullopt);
        setSearching(false);
        setFindingRelated(false);
        finishSearch(run);
        emit published(Publication::noQuery, run->generation);
        return;
    }

    // The semantic work starts first, so that it overlaps the exact lookups.
    run->hasProjection = compiled.semanticProjection.has_value();
    if (compiled.semanticProjection && m_semanticRanker) {
        try {
            run->related = m_semanticRanker(compiled.semanticProjection->text, run->directoryPath);
        } catch (...) {
            // A ranker that throws stands for one that found nothing. The ready future keeps
            // related set, so the later steps run as usual and end with no related rows.
            run->related = QtFuture::makeReadyFuture(TranscriptSemanticRows{});
        }
    }

    // Shared and const from here on: the worker reads it during the lookups and the main thread
    // reads it again for related rows and pages, with no lock needed.
    run->compiled = std::make_shared<const CompiledCorpusQuery>(std::move(compiled));
    // The task gets a weak reference, so a lookup under way does not keep a replaced run alive.
    std::weak_ptr<Run> weakRun = run;
    QPointer<TranscriptSearchController> self(this);
    run->lookups = m_launcher.launch(
        "transcript-search",
        [self, weakRun, store, compiled = run->compiled, directoryPath = run->directoryPath,
         withKeys = run->related.has_value(), stop = run->stop.get_token()](std::stop_token) mutable {
            // lookUpExact runs in the capture's initializer, on the worker, before deliver queues
            // anything; the main thread receives the finished phase.
            deliver(self, weakRun,
                    [store, phase = lookUpExact(*store, *compiled, directoryPath, withKeys, stop)](
                        TranscriptSearchController& controller, const std::shared_ptr<Run>& run) mutable {
                        controller.receiveExactPhase(run, store, std::move(phase));
                    });
        });
}

// Publishes the first page and sets up what follows it: a count when more pages exist, and the
// wait for related rows when some are expected. The new Shown is in place before the setters emit,
// so an observer that asks for more results finds this search's page set.
void TranscriptSearchController::receiveExactPhase(const std::shared_ptr<Run>& run,
                                                   const std::shared_ptr<TranscriptSearching>& store, ExactPhase phase) {
    if (!isCurrent(*run)) return endRun(*run);
    if (phase.error) return fail(run, phase.error);

    TranscriptSearchMeasurement measurement;
    measurement.exactReadyMilliseconds = millisecondsSince(run->start);
    measurement.keywordRowsRead = phase.keywordRowsRead;
    measurement.nameQueries = phase.nameQueries;
    measurement.nameCandidatesRead = phase.nameCandidatesRead;
    measurement.exactFiles = std::int64_t(phase.files.size());
    measurement.exactSegments = phase.exactSegments;
    // Asks for the ranker now rather than for run->related, so a ranker set since the lookups
    // began still leads to a related publication, with no rows.
    const bool relatedPending = run->hasProjection && m_semanticRanker;

    Released released;
    // Moved out before stopShown drops the old page set, so that its rows and names are freed by
    // release on a worker.
    if (m_shown) {
        released.rows = std::move(m_shown->rows);
        released.names = std::move(m_shown->names);
    }
    // The pages after this one and the counts are read with what found it.
    stopShown();
    auto shown = std::make_shared<Shown>();
    shown->generation = run->generation;
    shown->store = store;
    shown->compiled = run->compiled;
    shown->directoryPath = run->directoryPath;
    shown->start = run->start;
    shown->rows = std::move(phase.rows);
    shown->names = std::move(phase.names);
    shown->next = std::move(phase.next);
    m_shown = shown;

    m_signposter.event(kExactReady, run->query);
    m_lastMeasurement = measurement;
    setResults(std::move(phase.files), &released.results);
    setRelatedResults({});
    setErrorMessage(std::nullopt);
    setSearching(false);
    setFindingRelated(relatedPending);
    setHasMoreResults(shown->next.has_value());
    setLoadingMoreResults(false);
    setExactMatchCount(std::nullopt);
    if (!shown->compiled->ftsMatch || !shown->next) {
        // Every match is on this page (or there is no segment to count); the
        // result files are the distinct files of its rows and names.
        setExactMatchCount(TranscriptSearchMatchCount{std::int64_t(shown->rows.size()), measurement.exactFiles,
                                                      measurement.exactReadyMilliseconds});
        setCountingMatches(false);
    } else {
        setCountingMatches(true);
        std::weak_ptr<Shown> weakShown = shown;
        QPointer<TranscriptSearchController> self(this);
        shown->counting = m_launcher.launch(
            "transcript-search-count",
            [self, weakShown, store, compiled = shown->compiled, directoryPath = shown->directoryPath,
             names = shown->names, stop = shown->stop.get_token()](std::stop_token) {
                deliver(self, weakShown,
                        [counted = countMatches(*store, *compiled, directoryPath, names, stop)](
                            TranscriptSearchController& controller, const std::shared_ptr<Shown>& shown) mutable {
                            controller.receiveCount(shown, std::move(counted));
                        });
            });
    }
    // With no related rows to come the search is over here, and the keys are handed off to be
    // freed. Otherwise the run stays current, keeping the keys and the measurement for
    // receiveRelatedRows.
    if (!relatedPending) {
        released.exactKeys = std::move(phase.exactKeys);
        release(std::move(released));
        finishSearch(run);
        emit published(Publication::exact, run->generation);
        return;
    }
    release(std::move(released));
    run->exactKeys = std::move(phase.exactKeys);
    run->exactMeasurement = measurement;
    emit published(Publication::exact, run->generation);
    if (!isCurrent(*run)) return;  // an observer started another search

    if (!run->related) return receiveRelatedRows(run, {});  // the ranker came after the lookups began
    run->waiting = whenFinished<TranscriptSemanticRows>(*run->related, this, [this, run](QFuture<TranscriptSemanticRows> done) {
        TranscriptSemanticRows rows;
        try {
            if (auto result = firstResult(done)) rows = std::move(*result);
        } catch (...) {
            rows.clear();  // the ranker never fails: its problems show as no related rows
        }
        receiveRelatedRows(run, std::move(rows));
    });
}

// Like isCurrent, for pages and counts. During a new search m_shown is still set and its results
// are visible, but stop was requested, so a late page or count is dropped and loadMoreResults
// refuses.
bool TranscriptSearchController::isShown(const Shown& shown) const {
    return m_shown.get() == &shown && !shown.stop.stop_requested() && shown.generation == m_searchGeneration;
}

// Cancels the paging and counting and lets go of the page set without emitting a signal, which is
// why the destructor uses it. dropShown does the same and also resets the observable paging and
// count state.
void TranscriptSearchController::stopShown() {
    if (!m_shown) return;
    m_shown->stop.request_stop();
    m_shown->counting.cancel();
    m_shown->paging.cancel();
    m_shown.reset();
}

void TranscriptSearchController::dropShown() {
    stopShown();
    setHasMoreResults(false);
    setLoadingMoreResults(false);
    setExactMatchCount(std::nullopt);
    setCountingMatches(false);
}

// Ends the counting state before looking at the error, so a failed count does not leave it on. A
// cancelled count is left unreported.
void TranscriptSearchController::receiveCount(const std::shared_ptr<Shown>& shown, Counted counted) {
    if (!isShown(*shown)) return;
    setCountingMatches(false);
    if (counted.error) {
        // The results stand without their count; the failure is only reported.
        try {
            std::rethrow_exception(counted.error);
        } catch (const CancellationError&) {
            return;
        } catch (...) {
        }
        reportedSearchFailure(counted.error);
        return;
    }
    // Filled in here because countMatches leaves it at 0: the clock and the start time belong to
    // the main thread's side.
    counted.count.readyMilliseconds = millisecondsSince(shown->start);
    setExactMatchCount(counted.count);
}

// Asks for the page after the last one and returns whether a request was started. One page loads
// at a time, since a second request before the first arrives would begin at the same cursor and
// bring the same rows again.
bool TranscriptSearchController::loadMoreResults() {
    if (!m_shown || !isShown(*m_shown) || !m_shown->next || m_isLoadingMoreResults) return false;
    setLoadingMoreResults(true);
    const std::shared_ptr<Shown> shown = m_shown;
    std::weak_ptr<Shown> weakShown = shown;
    QPointer<TranscriptSearchController> self(this);
    shown->paging = m_launcher.launch(
        "transcript-search-page",
        [self, weakShown, store = shown->store, compiled = shown->compiled, directoryPath = shown->directoryPath,
         after = *shown->next, stop = shown->stop.get_token()](std::stop_token) {
            std::exception_ptr error;
            TranscriptSegmentPage page;
            try {
                checkCancellation(stop);
                // ftsMatch can be read unchecked: a cursor exists only after a first page, which
                // lookUpExact reads only when there is a match expression.
                page = store->searchSegmentPage(*compiled->ftsMatch, directoryPath, after, kPageSize,
                                                [compiled](const TranscriptSegmentSearchRow& row) {
                                                    return compiled->acceptsRow(row);
                                                });
            } catch (...) {
                error = std::current_exception();
            }
            deliver(self, weakShown,
                    [error, page = std::move(page)](TranscriptSearchController& controller,
                                                    const std::shared_ptr<Shown>& shown) mutable {
                        controller.receivePage(shown, error, std::move(page));
                    });
        });
    return true;
}

// Adds a page to the rows already loaded, or ends the paging on a failure. A page of a replaced
// search is dropped before its error is looked at, so a cancelled load is not reported.
void TranscriptSearchController::receivePage(const std::shared_ptr<Shown>& shown, std::exception_ptr error,
                                             TranscriptSegmentPage page) {
    if (!isShown(*shown)) return;
    setLoadingMoreResults(false);
    if (error) {
        // The pages shown stay; no more are offered.
        const TovrinFailure failure = reportedSearchFailure(error);
        shown->next.reset();
        setHasMoreResults(false);
        setErrorMessage(failure.errorDescription());
        emit published(Publication::failure, shown->generation);
        return;
    }
    shown->rows.insert(shown->rows.end(), std::make_move_iterator(page.rows.begin()),
                       std::make_move_iterator(page.rows.end()));
    shown->next = std::move(page.next);
    Released released;
    // Rebuilt from the rows of the pages so far, not from the new page alone, because the new rows
    // can belong to files already listed. The replaced list is freed on a worker.
    setResults(resultFiles(shown->rows, shown->names, shown->compiled->query), &released.results);
    release(std::move(released));
    setHasMoreResults(shown->next.has_value());
    emit published(Publication::page, shown->generation);
}

// Publishes the ranked rows that are not exact results and finishes the search. The keys cover the
// first page and acceptsRow covers matches beyond it; rows from another folder are left out as
// well.
void TranscriptSearchController::receiveRelatedRows(const std::shared_ptr<Run>& run, TranscriptSemanticRows rows) {
    if (!isCurrent(*run)) return endRun(*run);
    std::vector<TranscriptSegmentSearchRow> kept;
    // A row the query matches is an exact result, on this page or a later one.
    for (const auto& row : rows)
        if (row.directoryPath == run->directoryPath && !run->exactKeys.contains(segmentKey(row.filePath, row.segmentIndex)) &&
            !(run->compiled && run->compiled->acceptsRow(row)))
            kept.push_back(row);
    std::vector<SearchResultFile> files = resultFiles(kept, {}, std::nullopt);

    TranscriptSearchMeasurement measurement = run->exactMeasurement;
    measurement.relatedReadyMilliseconds = millisecondsSince(run->start);
    // Counts what the ranker returned, before filtering, while relatedSegments counts what is
    // shown. If 10 rows come back and 4 are exact matches, the values are 10 and 6, given that the
    // rest are in the searched folder and distinct.
    measurement.relatedRowsRanked = std::int64_t(rows.size());
    measurement.relatedSegments = 0;
    for (const auto& file : files) measurement.relatedSegments += std::int64_t(file.segmentHits.size());

    m_signposter.event(kRelatedReady);
    m_lastMeasurement = measurement;
    setRelatedResults(std::move(files));
    setFindingRelated(false);
    finishSearch(run);
    emit published(Publication::related, run->generation);
}

// Ends the search with an error message and no results. The currency check comes before the
// report, so the cancellation of a replaced search is neither logged as a failure nor shown.
void TranscriptSearchController::fail(const std::shared_ptr<Run>& run, const std::exception_ptr& error) {
    if (!isCurrent(*run)) return endRun(*run);
    const TovrinFailure failure = reportedSearchFailure(error);
    dropShown();
    setResults({});
    setRelatedResults({});
    setErrorMessage(failure.errorDescription());
    setSearching(false);
    setFindingRelated(false);
    finishSearch(run);
    emit published(Publication::failure, run->generation);
}

// Records what was completed, which search compares with the next request, and then ends the run.
// Ending it also cancels a related future that is still going, as after a failed exact lookup.
void TranscriptSearchController::finishSearch(const std::shared_ptr<Run>& run) {
    setLastCompletedQuery(run->query);
    m_lastCompletedDirectoryPath = m_requestedDirectoryPath;
    // The setter above emits a signal, and an observer may have started another search in it; that
    // newer task must not be reset.
    if (m_searchTask == run) m_searchTask.reset();
    endRun(*run);
}

// Swaps in the new list and emits when it differs. Either way the list no longer needed goes to
// replaced, if given, so the caller can have it freed off the main thread; without it the list is
// freed here.
void TranscriptSearchController::setResults(std::vector<SearchResultFile> value, std::vector<SearchResultFile>* replaced) {
    if (m_results == value) {
        if (replaced) *replaced = std::move(value);
        return;
    }
    std::swap(m_results, value);
    if (replaced) *replaced = std::move(value);
    emit resultsChanged();
}

// Hands the old data to a task whose only work is to free it. Nothing is launched when there is
// nothing to free. The pointer is moved into the task, so the main thread keeps no reference and
// the reset there is the one that frees.
void TranscriptSearchController::release(Released released) {
    if (released.results.empty() && released.rows.empty() && released.names.empty() && released.exactKeys.empty())
        return;
    auto held = std::make_shared<Released>(std::move(released));
    m_launcher.launch("transcript-search-release", [held = std::move(held)](std::stop_token) mutable { held.reset(); });
}
void TranscriptSearchController::setRelatedResults(std::vector<SearchResultFile> value) {
    if (assign(m_relatedResults, std::move(value))) emit relatedResultsChanged();
}
void TranscriptSearchController::setSearching(bool value) {
    if (assign(m_isSearching, value)) emit isSearchingChanged();
}
void TranscriptSearchController::setRefreshing(bool value) {
    if (assign(m_isRefreshing, value)) emit isRefreshingChanged();
}
void TranscriptSearchController::setFindingRelated(bool value) {
    if (assign(m_isFindingRelated, value)) emit isFindingRelatedChanged();
}
void TranscriptSearchController::setLastCompletedQuery(std::string value) {
    if (assign(m_lastCompletedQuery, std::move(value))) emit lastCompletedQueryChanged();
}
void TranscriptSearchController::setRequestedQuery(std::string value) {
    if (assign(m_requestedQuery, std::move(value))) emit requestedQueryChanged();
}
void TranscriptSearchController::setRequestedDirectoryPath(std::optional<std::string> value) {
    if (assign(m_requestedDirectoryPath, std::move(value))) emit requestedDirectoryPathChanged();
}
void TranscriptSearchController::setErrorMessage(std::optional<std::string> value) {
    if (assign(m_errorMessage, std::move(value))) emit errorMessageChanged();
}
void TranscriptSearchController::setHasMoreResults(bool value) {
    if (assign(m_hasMoreResults, value)) emit hasMoreResultsChanged();
}
void TranscriptSearchController::setLoadingMoreResults(bool value) {
    if (assign(m_isLoadingMoreResults, value)) emit isLoadingMoreResultsChanged();
}
void TranscriptSearchController::setExactMatchCount(std::optional<TranscriptSearchMatchCount> value) {
    if (assign(m_exactMatchCount, std::move(value))) emit exactMatchCountChanged();
}
void TranscriptSearchController::setCountingMatches(bool value) {
    if (assign(m_isCountingMatches, value)) emit isCountingMatchesChanged();
}

TranscriptSearchController::ExactPhase TranscriptSearchController::lookUpExact(const TranscriptSearching& store,
                                                                              const CompiledCorpusQuery& compiled,
                                                                              const std::string& directoryPath,
                                                                              bool withKeys, const std::stop_token& stop) {
    ExactPhase phase;
    try {
        if (compiled.ftsMatch) {
            TranscriptSegmentPage page = store.searchSegmentPage(
                *compiled.ftsMatch, directoryPath, std::nullopt, kPageSize,
                [&compiled](const TranscriptSegmentSearchRow& row) { return compiled.acceptsRow(row); });
            phase.keywordRowsRead = page.rowsRead;
            phase.rows = std::move(page.rows);
            phase.next = std::move(page.next);
        }

        // A later summary of the same path replaces the earlier one.
        std::map<std::string, TranscriptSummary> byPath;
        for (const auto& term : compiled.nameCandidateTerms) {
            checkCancellation(stop);
            auto summaries = store.searchFilePathWords(term, directoryPath, std::nullopt);
            ++phase.nameQueries;
            // Two terms that both find "/Media/a.mov" add 2 to the count of candidates read, yet
            // leave one entry in byPath.
            phase.nameCandidatesRead += std::int64_t(summaries.size());
            for (auto& summary : summaries) byPath.insert_or_assign(summary.filePath, std::move(summary));
        }
        checkCancellation(stop);

        std::vector<TranscriptSummary> candidates;
        candidates.reserve(byPath.size());
        for (auto& entry : byPath) candidates.push_back(std::move(entry.second));
        // Holding one of the terms makes a file a candidate only; the full query decides here.
        phase.names = compiled.matchingSummaries(candidates);
        if (phase.names.size() > 1) {  // the collator takes longer to open than a rare word's page
            const FileNameCollator order;
            std::sort(phase.names.begin(), phase.names.end(),
                      [&](const TranscriptSummary& a, const TranscriptSummary& b) { return order(a.filePath, b.filePath); });
        }

        phase.exactSegments = std::int64_t(phase.rows.size());
        // Keys are built just when related rows will be compared with them, which spares a string
        // per row otherwise.
        if (withKeys) {
            phase.exactKeys.reserve(phase.rows.size());
            for (const auto& row : phase.rows) phase.exactKeys.insert(segmentKey(row.filePath, row.segmentIndex));
        }
        phase.files = resultFiles(phase.rows, phase.names, compiled.query);
    } catch (...) {
        phase.error = std::current_exception();
    }
    return phase;
}

// Counts the accepted segments and the distinct files among them and the files found by name.
// Names "a" and "b" with two accepted rows in "b" and one in "c" give 3 segments and 3 files.
// Called only when ftsMatch is set.
TranscriptSearchController::Counted TranscriptSearchController::countMatches(const TranscriptSearching& store,
                                                                            const CompiledCorpusQuery& compiled,
                                                                            const std::string& directoryPath,
                                                                            const std::vector<TranscriptSummary>& names,
                                                                            const std::stop_token& stop) {
    Counted counted;
    try {
        std::unordered_set<std::string> files;
        for (const auto& name : names) files.insert(name.filePath);
        std::int64_t segments = 0;
        store.visitMatchingSegments(*compiled.ftsMatch, directoryPath, [&](const TranscriptSegmentSearchRow& row) {
            if (stop.stop_requested()) return false;
            if (compiled.acceptsRow(row)) {
                ++segments;
                files.insert(row.filePath);
            }
            return true;
        });
        // A stop makes the visitor return false with rows still uncounted. Throwing here keeps
        // that partial count from being handed on as the total.
        checkCancellation(stop);
        counted.count = TranscriptSearchMatchCount{segments, std::int64_t(files.size()), 0};
    } catch (...) {
        counted.error = std::current_exception();
    }
    return counted;
}

}  // namespace tovrin
