/*
 * Runs one visual search at a time as a chain of background steps, each handing its value to a
 * receive method on the main thread: query vector, folder scope, optional tag narrowing, ranking,
 * then publication. The entry methods raise m_generation and end the previous run before starting
 * another, and each arriving step asks isCurrent before it touches the visible state. A Run
 * carries the inputs and partial values between steps, while the controller keeps the held query
 * vector and the presented results. Setters signal single changes, and resultsDidChange follows
 * once a group of them is complete.
 */
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/user_tag_error.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace tovrin {

namespace {

constexpr const char* kCategory = "SearchPerformance";
constexpr const char* kInterval = "VisualSearch";

// Returns whether the field changed, so that a setter emits its signal for real changes and stays
// silent when the same value is set again.
template <typename T>
bool assign(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

// Fills in whichever clock functions the caller left empty, so the rest of the class can call both
// without checking. A supplied function is kept, which lets a caller drive the debounce and the
// measurements by hand.
VisualSearchController::Timing standardTiming(VisualSearchController::Timing timing) {
    if (!timing.after)
        timing.after = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) {
            // With the controller as context, Qt drops the shot if the controller is destroyed
            // before the delay has passed.
            QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(fire));
        };
    if (!timing.now) timing.now = [] { return VisualSearchController::Clock::now(); };
    return timing;
}

// The scope's path as the library records folders: links resolved, or the
// standardised text when the folder cannot be resolved.
std::string resolvedScopePath(const std::filesystem::path& scope) {
    return realPath(scope.string()).value_or(standardizedPath(scope.string()));
}

// B.JPG gives jpg, without the dot; a name without an extension gives an empty string.
std::string lowercaseExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Some maximal run of letters is exactly "AND", "OR" or "NOT".
bool containsOperatorWord(std::string_view text) {
    std::string word;
    // Tests the run of letters gathered so far and empties it for the next one.
    const auto wordEnds = [&] {
        const bool isOperator = word == "AND" || word == "OR" || word == "NOT";
        word.clear();
        return isOperator;
    };
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (at < length) {
        const std::int32_t start = at;
        UChar32 c = 0;
        // U8_NEXT moves at past one whole code point and sets c negative for ill-formed bytes,
        // which therefore end a word like any other non-letter.
        U8_NEXT(text.data(), at, length, c);
        if (c >= 0 && u_isalpha(c)) {
            // Whole runs are compared, so ANDROID is no operator, while in AND2 the digit ends the
            // run and AND is found.
            word.append(text.substr(std::size_t(start), std::size_t(at - start)));
        } else if (wordEnds()) {
            return true;
        }
    }
    // A word that reaches the end of the text has had no non-letter after it, so it is tested
    // here.
    return wordEnds();
}

// Looks for the straight double quote and the two curly ones; single quotes and apostrophes do not
// count.
bool containsQuote(std::string_view text) {
    return text.find('"') != std::string_view::npos || text.find("\u201C") != std::string_view::npos ||
           text.find("\u201D") != std::string_view::npos;
}

}  // namespace

// One started query. Lives on the main thread; the steps get copies.
struct VisualSearchController::Run {
    // The value of m_generation when the run started; a later entry raises the member and so makes
    // this run stale.
    std::int64_t generation = 0;
    std::optional<std::string> text;                // a text run: the trimmed description
    std::optional<VisualReferenceQuery> reference;  // a reference run
    VisualCandidateKinds kinds;
    std::set<Uuid> tags;
    UserTagCombination combination = UserTagCombination::any;
    // Its token is what the steps get, so one request reaches whichever step is under way.
    std::stop_source stop;
    // Set once, by endRun. The controller goes on pointing at an ended run until the next one
    // replaces it.
    bool ended = false;
    bool intervalBegun = false;
    // Holds a begun interval only when intervalBegun is true.
    SignpostIntervalState interval;
    Clock::time_point start;
    Clock::time_point scopeStart;
    Clock::time_point rankingStart;
    TaskHandle step;
    QPointer<QObject> waiting;  // the watcher of the tag eligibility future

    // Set by receiveQuery before any later step is launched, which is why those steps dereference
    // it without a check.
    std::optional<VisualQueryVector> query;
    double queryMilliseconds = 0;
    double scopeReadMilliseconds = 0;
    std::string folderPath;
    // The whole scope with its library targets, kept unnarrowed so that receiveRanking can find
    // the path of a match. It is shared as const because the tag step reads it away from the main
    // thread.
    std::shared_ptr<const VisualEligibleMap> eligible;
    // The subjects the ranking searches: first the keys of eligible, then the tag answer in their
    // place when tags are set.
    ImageVectorSubjectSet eligibleSet;

    const char* failureMessage() const { return reference ? kReferenceFailureMessage : kTextFailureMessage; }
};

struct VisualSearchController::ScopeRead {
    VisualEligibleMap eligible;
};

struct VisualSearchController::Ranking {
    ImageVectorSearchOutcome outcome;
    bool countsReference = false;  // the reference is a searched, indexed candidate
};

VisualSearchController::VisualSearchController(std::shared_ptr<VisualSearchEmbeddingProviding> provider,
                                               std::shared_ptr<ImageVectorRepository> repository,
                                               std::shared_ptr<LibraryStore> library,
                                               std::shared_ptr<VisualThumbnailGenerating> thumbnailGenerator,
                                               VideoFrame videoFrame, Timing timing,
                                               std::shared_ptr<TraceSink> traceSink, QObject* parent)
    : QObject(parent),
      m_services{std::move(provider), std::move(repository), std::move(library), std::move(thumbnailGenerator),
                 std::move(videoFrame)},
      m_timing(standardTiming(std::move(timing))),
      m_signposter(traceSink ? Signposter(kAppLogSubsystem, kCategory, std::move(traceSink))
                             : Signposter(kAppLogSubsystem, kCategory)) {}

// Stops the step under way and closes an open signpost interval. Values that arrive later find the
// QPointer empty and are dropped.
VisualSearchController::~VisualSearchController() { cancelSearchTask(); }

// m_searchTask outlives its run's end, so the pointer alone does not mean that a search is going
// on.
bool VisualSearchController::hasRunningSearch() const { return m_searchTask && !m_searchTask->ended; }

// All three tests must hold: the run is the installed one, it has not been stopped, and no entry
// has raised the generation since. endRun requests the stop, so an ended run is no longer current.
bool VisualSearchController::isCurrent(const Run& run) const {
    return m_searchTask.get() == &run && !run.stop.stop_requested() && run.generation == m_generation;
}

// May be reached several times for one run, from a new entry, a late step and a failure. The flag
// is set first, so the signpost interval is closed once and a repeated call does nothing.
void VisualSearchController::endRun(Run& run) {
    if (run.ended) return;
    run.ended = true;
    run.stop.request_stop();
    run.step.cancel();
    if (run.waiting) {
        // Disconnecting keeps a late tag answer from being delivered. The watcher is deleted later
        // because its own callback can lead here.
        run.waiting->disconnect();
        run.waiting->deleteLater();
    }
    if (run.intervalBegun) m_signposter.endInterval(kInterval, run.interval);
}

void VisualSearchController::cancelSearchTask() {
    if (m_searchTask) endRun(*m_searchTask);
}

double VisualSearchController::millisecondsSince(Clock::time_point start) const {
    return std::chrono::duration<double, std::milli>(m_timing.now() - start).count();
}

// ---- Entries

void VisualSearchController::applyPreservationRule(bool preservesPresentation, const std::string& scopePath) {
    // Compares with the scope and completion of the previous query, so the entries call it before
    // they change either. After a completed search in /a, a search in /b gives false even when the
    // caller asked to keep the presentation.
    setPreservesResultPresentation(preservesPresentation && m_hasCompletedQuery && m_scopeDirectoryPath == scopePath);
}

// Expects the generation already raised and the previous run already ended, since it replaces
// m_searchTask without a look at the old one. Tags and combination are copied into the run, so
// later changes to the controller's tag settings leave it as it was.
std::shared_ptr<VisualSearchController::Run> VisualSearchController::startRun(std::set<Uuid> tags,
                                                                               const VisualCandidateKinds& kinds) {
    auto run = std::make_shared<Run>();
    run->generation = m_generation;
    run->kinds = kinds;
    run->tags = std::move(tags);
    run->combination = m_tagCombination;
    m_searchTask = run;
    return run;
}

void VisualSearchController::beginRunPresentation() {
    // Without preservation just the completed flag drops; the old result list stays in place until
    // the run publishes, fails or is cleared.
    if (!m_preservesResultPresentation) setHasCompletedQuery(false);
    setSearching(true);
    setErrorMessage(std::nullopt);
    emit resultsDidChange();
}

// Checks for tag clauses first, then replaces any reference query, and starts a run after the
// debounce. The text is recorded as requested at once, but as completed only when its results
// arrive.
void VisualSearchController::searchText(std::string_view query, const std::filesystem::path& scope,
                                        const VisualCandidateKinds& kinds, bool usesTags, bool preservesPresentation) {
    std::set<Uuid> tags = usesTags ? m_tagIDs : std::set<Uuid>{};
    const std::string scopePath = resolvedScopePath(scope);
    applyPreservationRule(preservesPresentation, scopePath);
    const std::string trimmed(trimmedSearchText(query));

    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(trimmed);
    // Text that does not parse as a structured query is not refused; it goes on as a plain
    // description.
    if (parsed.kind == CanonicalSearchParseResult::Kind::valid && parsed.query->expression.containsTagClause()) {
        // clear() also resets the error message, so the hint has to be set after it. No run is
        // started on this path.
        clear();
        setErrorMessage(std::string(kTagHintMessage));
        emit resultsDidChange();
        emit published(Publication::tagHint, m_generation);
        return;
    }

    // refresh() prefers a reference over a text, so a leftover reference would be searched again
    // in place of this description.
    setImageQueryURL(std::nullopt);
    setImageQueryExcludedAssetID(std::nullopt);
    setReferenceQueryMediaKind(std::nullopt);
    setReferenceVideoTime(std::nullopt);
    setScopeDirectoryPath(scopePath);
    setRequestedTextQuery(trimmed);
    // Raised before the old run is ended, so anything still on its way from that run is already
    // stale.
    ++m_generation;
    cancelSearchTask();

    // An empty description ends the search and shows no results. The held query vector is kept
    // here, unlike in clear(), and can serve the next query.
    if (trimmed.empty()) {
        setLastCompletedTextQuery({});
        setScopeDirectoryPath(std::nullopt);
        resetResults();
        return;
    }
    beginRunPresentation();

    auto run = startRun(std::move(tags), kinds);
    run->text = trimmed;
    QPointer<VisualSearchController> self(this);
    // The timer holds the run weakly: m_searchTask is the owner, so a run replaced during the
    // delay can be freed, and startQuery turns away one that was ended but not yet replaced.
    std::weak_ptr<Run> weakRun = run;
    // Typing debounce: a newer entry ends this run before it costs anything.
    m_timing.after(kDebounce, this, [self, weakRun] {
        const auto run = weakRun.lock();
        if (self && run) self->startQuery(run);
    });
}

// Follows the same order as a text search but has no debounce: the first step is launched before
// the method returns.
void VisualSearchController::searchReference(const std::filesystem::path& reference, MediaKind mediaKind,
                                             std::optional<double> videoTime, std::optional<std::string> excludedAssetID,
                                             const std::filesystem::path& scope, const VisualCandidateKinds& kinds,
                                             bool usesTags, bool preservesPresentation) {
    std::set<Uuid> tags = usesTags ? m_tagIDs : std::set<Uuid>{};
    const std::string scopePath = resolvedScopePath(scope);
    applyPreservationRule(preservesPresentation, scopePath);
    ++m_generation;
    cancelSearchTask();

    setImageQueryURL(reference);
    setImageQueryExcludedAssetID(excludedAssetID);
    setReferenceQueryMediaKind(mediaKind);
    // Negative zero is zero; other negative and non-finite times mean the representative frame.
    std::optional<double> time;
    // NaN must not get through: it is unequal to itself, so the setter would report a change each
    // time and no held key would match. For a video, -1 gives no time and -0.0 gives 0.0; an image
    // gets no time at all.
    if (mediaKind == MediaKind::video && videoTime && std::isfinite(*videoTime) && *videoTime >= 0)
        time = *videoTime == 0 ? 0.0 : *videoTime;
    setReferenceVideoTime(time);
    setScopeDirectoryPath(scopePath);
    setRequestedTextQuery({});
    setLastCompletedTextQuery({});
    beginRunPresentation();

    auto run = startRun(std::move(tags), kinds);
    // excludedAssetID is moved out here, after the setter above has taken its copy.
    run->reference = VisualReferenceQuery{reference, mediaKind, time, std::move(excludedAssetID)};
    startQuery(run);
}

void VisualSearchController::refresh(const std::filesystem::path& scope, const VisualCandidateKinds& kinds,
                                     bool preservesPresentation) {
    // A reference wins over a text. Either way the search goes through the normal entry with tags
    // applied, so a repeated text waits for the debounce again; with neither set, nothing happens.
    if (m_imageQueryURL) {
        const std::filesystem::path reference = *m_imageQueryURL;
        searchReference(reference, m_referenceQueryMediaKind.value_or(MediaKind::image), m_referenceVideoTime,
                        m_imageQueryExcludedAssetID, scope, kinds, true, preservesPresentation);
    } else if (!m_requestedTextQuery.empty()) {
        // A copy is needed: searchText takes a view, and it changes m_requestedTextQuery itself
        // while it runs.
        const std::string text = m_requestedTextQuery;
        searchText(text, scope, kinds, true, preservesPresentation);
    }
}

// Ends the run and forgets the query, its scope and the held vector, so the same query afterwards
// has to be read from the store or inferred again. The tag settings stay.
void VisualSearchController::clear() {
    setPreservesResultPresentation(false);
    ++m_generation;
    cancelSearchTask();
    m_activeQueryEmbedding.reset();
    setImageQueryURL(std::nullopt);
    setImageQueryExcludedAssetID(std::nullopt);
    setReferenceQueryMediaKind(std::nullopt);
    setReferenceVideoTime(std::nullopt);
    setScopeDirectoryPath(std::nullopt);
    setLastCompletedTextQuery({});
    setRequestedTextQuery({});
    resetResults();
}

// Puts the presentation back to its empty state and emits resultsDidChange last, when the fields
// agree with one another. It leaves the query, the generation and any run to its callers.
void VisualSearchController::resetResults() {
    setResults({});
    setIndexedCount(0);
    setEligibleCount(0);
    setHasCompletedQuery(false);
    setSearching(false);
    setErrorMessage(std::nullopt);
    emit resultsDidChange();
}

// ---- The steps of a run

template <typename T>
void VisualSearchController::launchStep(const std::shared_ptr<Run>& run, const char* name,
                                        std::function<T(std::stop_token)> work,
                                        void (VisualSearchController::*next)(const std::shared_ptr<Run>&, T)) {
    // Runs work as a background task and passes its value to next on the main thread. The run is
    // held weakly, so a step does not keep a replaced run alive, and work receives the run's stop
    // token in place of the one the launcher offers.
    QPointer<VisualSearchController> self(this);
    std::weak_ptr<Run> weakRun = run;
    run->step = m_launcher.launch(name, [self, weakRun, next, work = std::move(work),
                                         stop = run->stop.get_token()](std::stop_token) {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            // Leaves exactly one of value and error set, so the main-thread part may dereference
            // value once error is ruled out. The exception travels as a pointer because it cannot
            // be thrown across the queued call.
            value = work(stop);
        } catch (...) {
            error = std::current_exception();
        }
        // qApp outlives the controller; the controller and the run are looked at on the main thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, weakRun, next, value = std::move(value), error]() mutable {
                const auto run = weakRun.lock();
                if (!self || !run) return;
                // Asked before the error is looked at, so a superseded run that fails ends quietly
                // and does not replace the newer query's state.
                if (!self->isCurrent(*run)) return self->endRun(*run);
                if (error) return self->fail(run, error);
                (self.data()->*next)(run, std::move(*value));
            },
            Qt::QueuedConnection);
    });
}

// Launches the first step, for a text or a reference, whichever the run carries. The services and
// inputs are captured by value, so the background work does not read controller members.
void VisualSearchController::startQuery(const std::shared_ptr<Run>& run) {
    if (!isCurrent(*run)) return endRun(*run);
    // The clock starts here, after the debounce, so the query time does not include that wait.
    run->start = m_timing.now();
    // The held vector as it is now; the step hands back any new one.
    const std::optional<ActiveQueryEmbedding> held = m_activeQueryEmbedding;
    if (run->text) {
        launchStep<VisualQueryVector>(
            run, "visual-query",
            [provider = m_services.provider, text = *run->text, held](std::stop_token stop) {
                return textQueryEmbedding(*provider, text, held, stop);
            },
            &VisualSearchController::receiveQuery);
    } else {
        launchStep<VisualQueryVector>(
            run, "visual-query",
            [services = m_services, reference = *run->reference, held](std::stop_token stop) {
                return referenceQueryEmbedding(services, reference, held, stop);
            },
            &VisualSearchController::receiveQuery);
    }
}

void VisualSearchController::receiveQuery(const std::shared_ptr<Run>& run, VisualQueryVector vector) {
    // Empty for a reused vector, in which case the held one stays. It is taken out before the rest
    // of vector is moved into the run.
    if (vector.produced) m_activeQueryEmbedding = std::move(vector.produced);
    run->queryMilliseconds = millisecondsSince(run->start);
    run->query = std::move(vector);

    // The query was cleared meanwhile.
    if (!m_scopeDirectoryPath) return endRun(*run);
    run->folderPath = *m_scopeDirectoryPath;
    // The interval opens after the query vector is ready, so it covers scope, tags and ranking but
    // not the embedding.
    run->interval = m_signposter.beginInterval(kInterval);
    run->intervalBegun = true;
    run->scopeStart = m_timing.now();
    launchStep<ScopeRead>(
        run, "visual-scope",
        [library = m_services.library, folder = run->folderPath, kinds = run->kinds](std::stop_token) {
            return ScopeRead{scopeTargets(library->capabilityTargetsInFolder(kCapabilityID, folder), kinds)};
        },
        &VisualSearchController::receiveScope);
}

// Builds the set to search from the folder's targets, then goes straight to ranking or first
// narrows by tags.
void VisualSearchController::receiveScope(const std::shared_ptr<Run>& run, ScopeRead scope) {
    auto eligible = std::make_shared<const VisualEligibleMap>(std::move(scope.eligible));
    run->eligibleSet.clear();
    run->eligibleSet.reserve(eligible->size());
    for (const auto& entry : *eligible) run->eligibleSet.insert(entry.first);
    run->eligible = eligible;
    // The empty scope has to leave here, because the tag step reads the first entry for its scope
    // ID. Ranking still runs on an empty set, so the search completes with an eligible count of 0.
    if (run->tags.empty() || eligible->empty()) return startRanking(run);

    // Tags were asked for but nothing can answer them; failing is preferred to showing results
    // that ignore the tags.
    if (!m_tagEligibility)
        return fail(run, std::make_exception_ptr(UserTagError(UserTagError::Kind::invalidSource,
                                                              "no tag eligibility is installed")));
    // One folder's subjects share one scope; unindexed files never pass a tag narrowing.
    launchStep<EligiblePaths>(
        run, "visual-tag-candidates",
        [repository = m_services.repository, space = run->query->embedding.space,
         scopeID = eligible->begin()->first.scopeID, eligible](std::stop_token) {
            // Keeps the subjects that are both published in the query's embedding space and in
            // this scope, each with its path, as input for the tag lookup.
            EligiblePaths paths;
            for (const auto& subject : repository->publishedSubjects(space, scopeID))
                if (const auto found = eligible->find(subject); found != eligible->end())
                    paths.emplace(found->first, found->second.canonicalPath);
            return paths;
        },
        &VisualSearchController::receiveTagCandidates);
}

// Asks the installed tag eligibility which of the indexed candidates match, and waits for its
// future without blocking the main thread.
void VisualSearchController::receiveTagCandidates(const std::shared_ptr<Run>& run, EligiblePaths paths) {
    // Checked again because the main thread was free during the previous step and the member is
    // read afresh here.
    if (!m_tagEligibility)
        return fail(run, std::make_exception_ptr(UserTagError(UserTagError::Kind::invalidSource,
                                                              "no tag eligibility is installed")));
    QFuture<ImageVectorSubjectSet> future;
    try {
        // The call may throw before it gives a future; that ends the run with a failure just as a
        // failed future does.
        future = m_tagEligibility(paths, run->folderPath, run->tags, run->combination);
    } catch (...) {
        return fail(run, std::current_exception());
    }
    std::weak_ptr<Run> weakRun = run;
    // The watcher is kept in the run so that endRun can disconnect it. This callback does not pass
    // through launchStep, so it makes the same checks of run and currency itself.
    run->waiting = whenFinished<ImageVectorSubjectSet>(future, this, [this, weakRun](QFuture<ImageVectorSubjectSet> done) {
        const auto run = weakRun.lock();
        if (!run) return;
        if (!isCurrent(*run)) return endRun(*run);
        try {
            auto answer = firstResult(done);
            // A future that finished without a value counts as cancelled. The run is still
            // current, so fail() reports it and the search does not hang.
            if (!answer) throw CancellationError();
            // Replaces the scope's set entirely, so the eligible count published later is the
            // number left after tag narrowing.
            run->eligibleSet = std::move(*answer);
        } catch (...) {
            return fail(run, std::current_exception());
        }
        startRanking(run);
    });
}

void VisualSearchController::startRanking(const std::shared_ptr<Run>& run) {
    // Taken here on both paths, so with tags the scope time includes the candidate step and the
    // wait for the tag answer.
    run->scopeReadMilliseconds = millisecondsSince(run->scopeStart);
    run->rankingStart = m_timing.now();
    // A text run has no reference and excludes nothing.
    const std::optional<std::string> excluded = run->reference ? run->reference->excludedAssetID : std::nullopt;
    launchStep<Ranking>(
        run, "visual-ranking",
        [repository = m_services.repository, query = run->query->embedding, storedFrom = run->query->storedFrom,
         candidates = run->eligibleSet, excluded](std::stop_token stop) {
            Ranking ranking;
            // The asset is passed as excluded so that a file is not listed as similar to itself.
            ranking.outcome =
                repository->search(query, candidates, excluded, kResultLimit, kDuplicateSimilarityThreshold, false, stop);
            if (!excluded) return ranking;
            // The search leaves the reference out of its count; it is counted
            // back only when it was a candidate with a vector in this space.
            const auto reference = std::find_if(candidates.begin(), candidates.end(),
                                                [&](const ImageVectorSubject& s) { return s.assetID == *excluded; });
            // The reference lies outside the folder, the chosen kinds or the tags, so it was not
            // searched and must not be counted.
            if (reference == candidates.end()) return ranking;
            const VisualStoredVectorKey key{reference->assetID, reference->revisionID, reference->candidateID};
            // When the query vector was read from this very key, the vector is known to exist and
            // the store is not asked again. An empty storedFrom equals no key, so inferred and
            // reused queries take the lookup.
            ranking.countsReference =
                storedFrom == key ||
                repository->storedEmbedding(key.assetID, key.revisionID, key.candidateID, query.space).has_value();
            return ranking;
        },
        &VisualSearchController::receiveRanking);
}

// Turns the matches into results and publishes them with their counts and timings. The fields are
// set before resultsDidChange, and the run is ended before published, so a listener to published
// finds this run over.
void VisualSearchController::receiveRanking(const std::shared_ptr<Run>& run, Ranking ranking) {
    const double rankingMilliseconds = millisecondsSince(run->rankingStart);
    const ImageVectorSearchMetrics& metrics = ranking.outcome.metrics;
    m_lastMeasurement = VisualSearchMeasurement{run->query->source,
                                                run->queryMilliseconds,
                                                run->scopeReadMilliseconds,
                                                rankingMilliseconds,
                                                std::int64_t(run->eligibleSet.size()),
                                                metrics};
    std::vector<VisualSearchResult> results;
    results.reserve(ranking.outcome.matches.size());
    for (auto& match : ranking.outcome.matches) {
        // Looked up before the subject is moved into the result. A match without a target has no
        // path to show and is left out.
        const auto target = run->eligible->find(match.subject);
        if (target == run->eligible->end()) continue;
        results.push_back({std::move(match.subject), target->second.canonicalPath, match.distance});
    }
    setResults(std::move(results));
    // With 41 vectors searched and an indexed reference among the candidates, the count is 42, so
    // it can be set against the eligible count, which includes the reference too.
    setIndexedCount(metrics.vectorCount + (ranking.countsReference ? 1 : 0));
    setEligibleCount(std::int64_t(run->eligibleSet.size()));
    // A reference run leaves this empty, so a completed text always belongs to a text run.
    setLastCompletedTextQuery(run->text.value_or(""));
    setHasCompletedQuery(true);
    setSearching(false);
    setErrorMessage(std::nullopt);
    emit resultsDidChange();
    endRun(*run);
    emit published(Publication::results, run->generation);
}

void VisualSearchController::fail(const std::shared_ptr<Run>& run, const std::exception_ptr& error) {
    // Only a superseded run is cancelled by its controller; a cancellation
    // met by the current run (a tag future given up, say) fails it, or the
    // search would never end.
    if (!isCurrent(*run)) return endRun(*run);
    // Ending the run makes isCurrent false from here on, which is why publishFailure compares
    // generations instead.
    endRun(*run);
    // The original exception is kept here, while the message shown is a fixed one for text or
    // reference runs.
    m_lastFailure = error;
    publishFailure(run->failureMessage(), run->generation);
}

void VisualSearchController::publishFailure(const std::string& message, std::int64_t generation) {
    if (generation != m_generation) return;
    // With preservation the earlier results stay visible beside the error message; otherwise they
    // are cleared with the completed flag.
    if (!m_preservesResultPresentation) {
        setResults({});
        setHasCompletedQuery(false);
    }
    setSearching(false);
    setErrorMessage(message);
    emit resultsDidChange();
    emit published(Publication::failure, generation);
}

// ---- Pure operations

std::optional<std::string> VisualSearchController::queryNotice(std::string_view description) {
    // A query of tag clauses and explicit name or path terms is the tag hint's case.
    try {
        // Throws for text that does not compile. That text is caught below and still gets the
        // check for operator words and quotes.
        const CanonicalSearchExpression expression = compileTranscriptQuery(description).expression;
        const auto leaves = clauses(expression);
        // True also for an expression without clauses, so the test below asks for a tag clause as
        // well.
        const bool explicitOnly = std::all_of(leaves.begin(), leaves.end(), [](const SearchQueryClause& clause) {
            return clause.field == SearchQueryField::name || clause.field == SearchQueryField::path ||
                   clause.field == SearchQueryField::tag;
        });
        if (expression.containsTagClause() && explicitOnly) return std::nullopt;
    } catch (const MomentWatchQueryCompileError&) {
    }
    // Works on the raw text: red AND barn gets the notice, red and barn does not, as the operator
    // words must be in capitals.
    if (containsOperatorWord(description) || containsQuote(description)) return std::string(kOperatorNotice);
    return std::nullopt;
}

QImage VisualSearchController::defaultVideoFrame(const std::filesystem::path& file, double atSeconds,
                                                 std::stop_token stop) {
    // The finite check comes along with the sign check because NaN compares false with 0 and would
    // pass the second test alone.
    if (!std::isfinite(atSeconds) || atSeconds < 0) throw VisualThumbnailGeneratorError::frameUnavailable();
    VisualThumbnailGenerator generator(VisualThumbnailGenerator::makeDefaultDecoder,
                                       VisualThumbnailGenerator::kProductionTimeout);
    // false asks for the frame without the fall-back to the start that the representative frame is
    // allowed, since here a particular moment was asked for. Negative zero is passed on as 0.0.
    return generator.frame(file, atSeconds == 0 ? 0.0 : atSeconds, false, stop).image;
}

// Chooses the searchable files of a folder by extension alone, without opening them, and keys each
// by the subject its vector would be stored under.
VisualEligibleMap VisualSearchController::scopeTargets(const std::vector<LibraryCapabilityTarget>& targets,
                                                       const VisualCandidateKinds& kinds) {
    VisualEligibleMap eligible;
    eligible.reserve(targets.size());
    for (const auto& target : targets) {
        const std::string extension = lowercaseExtension(target.canonicalPath);
        std::optional<VisualEmbeddingCandidateKind> kind;
        // The image list is asked first, so an extension known to both lists counts as a still
        // image.
        if (mediaKindImageExtensions().contains(extension))
            kind = VisualEmbeddingCandidateKind::stillImage;
        else if (mediaKindOfExtension(extension) == MediaKind::video)
            kind = VisualEmbeddingCandidateKind::videoThumbnail;
        // Drops files that are neither image nor video, and those of a kind this search leaves
        // out.
        if (!kind || !kinds.contains(*kind)) continue;
        const auto candidate = VisualEmbeddingCandidateDescriptor::primary(target.assetID, kind);
        ImageVectorSubject subject{target.assetID,          target.revisionID,   target.directoryID,
                                   target.directoryID,      candidate->candidateID, *kind,
                                   std::nullopt};
        eligible.emplace(std::move(subject), target);  // a later target of the same subject is ignored
    }
    return eligible;
}

// ---- Setters

void VisualSearchController::setTagIDs(std::set<Uuid> value) {
    // Changing the tags starts no search and leaves a running one alone; the new set is read by
    // the next entry or refresh().
    if (assign(m_tagIDs, std::move(value))) emit tagIDsChanged();
}
void VisualSearchController::setTagCombination(UserTagCombination value) {
    if (assign(m_tagCombination, value)) emit tagCombinationChanged();
}
void VisualSearchController::setPreservesResultPresentation(bool value) {
    if (assign(m_preservesResultPresentation, value)) emit preservesResultPresentationChanged();
}
void VisualSearchController::setResults(std::vector<VisualSearchResult> value) {
    // The comparison covers the whole list, so a search that finds the same results emits no
    // resultsChanged, though resultsDidChange still follows.
    if (assign(m_results, std::move(value))) emit resultsChanged();
}
void VisualSearchController::setSearching(bool value) {
    if (assign(m_isSearching, value)) emit isSearchingChanged();
}
void VisualSearchController::setHasCompletedQuery(bool value) {
    if (assign(m_hasCompletedQuery, value)) emit hasCompletedQueryChanged();
}
void VisualSearchController::setLastCompletedTextQuery(std::string value) {
    if (assign(m_lastCompletedTextQuery, std::move(value))) emit lastCompletedTextQueryChanged();
}
void VisualSearchController::setRequestedTextQuery(std::string value) {
    if (assign(m_requestedTextQuery, std::move(value))) emit requestedTextQueryChanged();
}
void VisualSearchController::setImageQueryURL(std::optional<std::filesystem::path> value) {
    if (assign(m_imageQueryURL, std::move(value))) emit imageQueryURLChanged();
}
void VisualSearchController::setImageQueryExcludedAssetID(std::optional<std::string> value) {
    if (assign(m_imageQueryExcludedAssetID, std::move(value))) emit imageQueryExcludedAssetIDChanged();
}
void VisualSearchController::setReferenceQueryMediaKind(std::optional<MediaKind> value) {
    if (assign(m_referenceQueryMediaKind, value)) emit referenceQueryMediaKindChanged();
}
void VisualSearchController::setReferenceVideoTime(std::optional<double> value) {
    if (assign(m_referenceVideoTime, value)) emit referenceVideoTimeChanged();
}
void VisualSearchController::setScopeDirectoryPath(std::optional<std::string> value) {
    // receiveQuery reads this member again after the first step, so its value also decides whether
    // a run may go on to the folder.
    if (assign(m_scopeDirectoryPath, std::move(value))) emit scopeDirectoryPathChanged();
}
void VisualSearchController::setIndexedCount(std::int64_t value) {
    if (assign(m_indexedCount, value)) emit indexedCountChanged();
}
void VisualSearchController::setEligibleCount(std::int64_t value) {
    if (assign(m_eligibleCount, value)) emit eligibleCountChanged();
}
void VisualSearchController::setErrorMessage(std::optional<std::string> value) {
    if (assign(m_errorMessage, std::move(value))) emit errorMessageChanged();
}

}  // namespace tovrin
