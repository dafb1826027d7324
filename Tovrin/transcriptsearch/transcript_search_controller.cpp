#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/transcriptsearch/compiled_corpus_query.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QList>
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

std::string segmentKey(const std::string& filePath, std::int64_t segmentIndex) {
    return filePath + "#" + std::to_string(segmentIndex);
}

// done runs on context's thread once the future finishes, cancelled or not;
// never once the watcher is deleted.
template <typename T>
QFutureWatcher<T>* whenFinished(const QFuture<T>& future, QObject* context, std::function<void(QFuture<T>)> done) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
    return watcher;
}

// The first result of a finished future; rethrows its exception.
template <typename T>
std::optional<T> firstResult(const QFuture<T>& future) {
    QList<T> results = future.results();
    if (results.isEmpty()) return std::nullopt;
    return std::move(results.front());
}

template <typename T>
bool assign(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

TranscriptSearchController::Timing standardTiming(TranscriptSearchController::Timing timing) {
    if (!timing.after)
        timing.after = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) {
            QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(fire));
        };
    if (!timing.now) timing.now = [] { return TranscriptSearchController::Clock::now(); };
    return timing;
}

}  // namespace

// One started search. Lives on the main thread; the lookups get copies.
struct TranscriptSearchController::Run {
    std::int64_t generation = 0;
    std::string query;
    std::string directoryPath;
    std::stop_source stop;
    bool ended = false;
    bool intervalBegun = false;
    SignpostIntervalState interval;
    Clock::time_point start;
    bool hasProjection = false;
    std::optional<QFuture<TranscriptSemanticRows>> related;
    QPointer<QObject> waiting;  // the watcher of the tag or related future
    TaskHandle lookups;
    std::unordered_set<std::string> exactKeys;
    TranscriptSearchMeasurement exactMeasurement;
};

// What the lookups of the exact phase found, filtered and grouped.
struct TranscriptSearchController::ExactPhase {
    std::exception_ptr error;
    std::vector<SearchResultFile> files;
    std::unordered_set<std::string> exactKeys;
    std::int64_t keywordRowsRead = 0;
    std::int64_t nameQueries = 0;
    std::int64_t nameCandidatesRead = 0;
    std::int64_t exactSegments = 0;
};

TranscriptSearchController::TranscriptSearchController(StoreProvider storeProvider, Timing timing,
                                                       std::shared_ptr<TraceSink> traceSink, QObject* parent)
    : QObject(parent), m_storeProvider(std::move(storeProvider)), m_timing(standardTiming(std::move(timing))),
      m_signposter(traceSink ? Signposter(kSubsystem, kCategory, std::move(traceSink)) : Signposter(kSubsystem, kCategory)) {}

TranscriptSearchController::~TranscriptSearchController() { cancelSearchTask(); }

bool TranscriptSearchController::isCurrent(const Run& run) const {
    return m_searchTask.get() == &run && !run.stop.stop_requested() && run.generation == m_searchGeneration;
}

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

void TranscriptSearchController::search(std::string_view query, const std::string& directoryPath, bool refresh) {
    const std::string trimmed(trimmedSearchText(query));
    if (trimmed.empty()) {
        clear();
        return;
    }
    if (refresh) {
        setRefreshing(m_lastCompletedDirectoryPath == directoryPath);
    } else {
        const bool sameRequest = !m_errorMessage && m_requestedQuery == trimmed && m_requestedDirectoryPath == directoryPath;
        const bool completed = m_lastCompletedQuery == trimmed && m_lastCompletedDirectoryPath == directoryPath;
        if (sameRequest && (m_isSearching || m_isFindingRelated || completed)) return;
        setRefreshing(false);
    }

    cancelSearchTask();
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
    m_timing.after(kDebounce, this, [self, run] {
        if (self && !run->stop.stop_requested()) self->performSearch(run);
    });
}

void TranscriptSearchController::clear() {
    setRefreshing(false);
    cancelSearchTask();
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
    run->interval = m_signposter.beginInterval(kInterval);
    run->intervalBegun = true;
    run->start = m_timing.now();
    const auto parsed = CanonicalSearchQueryParser::parse(run->query);
    if (parsed.query && containsField(parsed.query->expression, SearchQueryField::tag))
        searchTags(run);
    else
        searchCorpus(run);
}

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
        setResults(std::move(files));
        setRelatedResults({});
        setErrorMessage(std::nullopt);
        setSearching(false);
        setFindingRelated(false);
        finishSearch(run);
        emit published(Publication::tags, run->generation);
    });
}

void TranscriptSearchController::searchCorpus(const std::shared_ptr<Run>& run) {
    std::shared_ptr<TranscriptSearching> store;
    try {
        if (m_storeProvider) store = m_storeProvider();
    } catch (...) {
        store = nullptr;  // the provider reports its own failures
    }
    if (!store)
        return fail(run, std::make_exception_ptr(TranscriptSearchError(TranscriptSearchError::Kind::indexUnavailable)));

    CompiledCorpusQuery compiled = CompiledCorpusQuery::compile(run->query);
    if (compiled.diagnostic || !compiled.query) {
        // The search field shows the diagnostic itself.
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
            run->related = QtFuture::makeReadyFuture(TranscriptSemanticRows{});
        }
    }

    std::weak_ptr<Run> weakRun = run;
    QPointer<TranscriptSearchController> self(this);
    run->lookups = m_launcher.launch(
        "transcript-search",
        [self, weakRun, store = std::move(store), compiled = std::move(compiled), directoryPath = run->directoryPath,
         stop = run->stop.get_token()](std::stop_token) mutable {
            ExactPhase phase = lookUpExact(*store, compiled, directoryPath, stop);
            // qApp outlives the controller; the controller and the run are looked at on the main thread only.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, weakRun, phase = std::move(phase)]() mutable {
                    const auto run = weakRun.lock();
                    if (self && run) self->receiveExactPhase(run, std::move(phase));
                },
                Qt::QueuedConnection);
        });
}

void TranscriptSearchController::receiveExactPhase(const std::shared_ptr<Run>& run, ExactPhase phase) {
    if (!isCurrent(*run)) return endRun(*run);
    if (phase.error) return fail(run, phase.error);

    TranscriptSearchMeasurement measurement;
    measurement.exactReadyMilliseconds = millisecondsSince(run->start);
    measurement.keywordRowsRead = phase.keywordRowsRead;
    measurement.nameQueries = phase.nameQueries;
    measurement.nameCandidatesRead = phase.nameCandidatesRead;
    measurement.exactFiles = std::int64_t(phase.files.size());
    measurement.exactSegments = phase.exactSegments;
    const bool relatedPending = run->hasProjection && m_semanticRanker;

    m_signposter.event(kExactReady);
    m_lastMeasurement = measurement;
    setResults(std::move(phase.files));
    setRelatedResults({});
    setErrorMessage(std::nullopt);
    setSearching(false);
    setFindingRelated(relatedPending);
    if (!relatedPending) {
        finishSearch(run);
        emit published(Publication::exact, run->generation);
        return;
    }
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

void TranscriptSearchController::receiveRelatedRows(const std::shared_ptr<Run>& run, TranscriptSemanticRows rows) {
    if (!isCurrent(*run)) return endRun(*run);
    std::vector<TranscriptSegmentSearchRow> kept;
    for (const auto& row : rows)
        if (row.directoryPath == run->directoryPath && !run->exactKeys.contains(segmentKey(row.filePath, row.segmentIndex)))
            kept.push_back(row);
    std::vector<SearchResultFile> files = resultFiles(kept, {}, std::nullopt);

    TranscriptSearchMeasurement measurement = run->exactMeasurement;
    measurement.relatedReadyMilliseconds = millisecondsSince(run->start);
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

void TranscriptSearchController::fail(const std::shared_ptr<Run>& run, const std::exception_ptr& error) {
    if (!isCurrent(*run)) return endRun(*run);
    const TovrinFailure failure(TovrinErrorCode::searchFailed, TovrinOperationID::transcriptSearch,
                                {kFailureTitle, kFailureMessage, kFailureRecovery},
                                TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::query));
    failure.report(TovrinErrorArea::search);
    setResults({});
    setRelatedResults({});
    setErrorMessage(failure.errorDescription());
    setSearching(false);
    setFindingRelated(false);
    finishSearch(run);
    emit published(Publication::failure, run->generation);
}

void TranscriptSearchController::finishSearch(const std::shared_ptr<Run>& run) {
    setLastCompletedQuery(run->query);
    m_lastCompletedDirectoryPath = m_requestedDirectoryPath;
    if (m_searchTask == run) m_searchTask.reset();
    endRun(*run);
}

void TranscriptSearchController::setResults(std::vector<SearchResultFile> value) {
    if (assign(m_results, std::move(value))) emit resultsChanged();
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

TranscriptSearchController::ExactPhase TranscriptSearchController::lookUpExact(const TranscriptSearching& store, const CompiledCorpusQuery& compiled,
                                                   const std::string& directoryPath, const std::stop_token& stop) {
    ExactPhase phase;
    try {
        std::vector<TranscriptSegmentSearchRow> rows;
        if (compiled.ftsMatch) rows = store.searchSegments(*compiled.ftsMatch, directoryPath, std::nullopt);
        phase.keywordRowsRead = std::int64_t(rows.size());

        // A later summary of the same path replaces the earlier one.
        std::map<std::string, TranscriptSummary> byPath;
        for (const auto& term : compiled.nameCandidateTerms) {
            checkCancellation(stop);
            auto summaries = store.searchFilePaths(term, directoryPath, std::nullopt);
            ++phase.nameQueries;
            phase.nameCandidatesRead += std::int64_t(summaries.size());
            for (auto& summary : summaries) byPath.insert_or_assign(summary.filePath, std::move(summary));
        }
        checkCancellation(stop);

        std::vector<TranscriptSummary> candidates;
        candidates.reserve(byPath.size());
        for (auto& entry : byPath) candidates.push_back(std::move(entry.second));
        std::vector<TranscriptSummary> names = compiled.matchingSummaries(candidates);
        const FileNameCollator order;
        std::sort(names.begin(), names.end(),
                  [&](const TranscriptSummary& a, const TranscriptSummary& b) { return order(a.filePath, b.filePath); });

        const std::vector<TranscriptSegmentSearchRow> kept = compiled.matchingRows(rows);
        checkCancellation(stop);
        phase.exactSegments = std::int64_t(kept.size());
        phase.exactKeys.reserve(kept.size());
        for (const auto& row : kept) phase.exactKeys.insert(segmentKey(row.filePath, row.segmentIndex));
        phase.files = resultFiles(kept, names, compiled.query);
    } catch (...) {
        phase.error = std::current_exception();
    }
    return phase;
}

}  // namespace tovrin
