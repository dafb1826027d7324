// Evaluation of one watch (first page and exact summary side by side, under
// the watch's generation), its restart, the corpus-change invalidation and
// the debounced refresh.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "Tovrin/momentwatch/controller/detail/paired_evaluation.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>

namespace tovrin {

// Brings a watch's stored results up to date and decides when that happens. A settled corpus
// change marks the affected watches stale and collects them in m_pendingInvalidations; after a
// pause the refresh works through that set one watch at a time, while startEvaluation() is the
// direct route with its own cancellable task. Both end in evaluate(), whose two queries report
// jointly to finishEvaluation(). The generation ties the routes together: a run that reaches its
// queries raises the watch's number, and its result is stored only while that number is still the
// latest.
std::uint64_t MomentWatchController::incrementGeneration(const Uuid& id) {
    return ++m_generations[id];
}

void MomentWatchController::evaluate(const Uuid& id, std::stop_token stop, std::function<void()> done) {
    // Posting done rather than calling it lets callers chain the next watch from it without
    // nesting one evaluation inside another.
    auto finish = [this, done = std::move(done)]() mutable {
        if (done) postToMain(std::move(done));
    };
    if (!state(id)) return finish();

    auto interval = std::make_shared<SignpostIntervalState>(signposter().beginInterval(kWatchEvaluationInterval));
    const MomentWatchLiveState* current = state(id);
    if (!current) {
        signposter().endInterval(kWatchEvaluationInterval, *interval);
        return finish();
    }
    // Its evaluation starts here, so a refresh that is cancelled later leaves it to the next one.
    m_pendingInvalidations.erase(id);

    // Taken once, so both queries and the coverage stored at the end refer to the same set of
    // folders.
    const EnabledPaths enabled = enabledDirectoryPaths();
    MomentWatchLiveState working = *current;
    working.coverage = computeCoverage(working.definition, enabled);
    // No query runs in this case: earlier matches and summary stay listed, but stale and with
    // every matched path marked unreachable.
    if (working.coverage.kind == MomentWatchCoverage::Kind::unavailable) {
        working.freshness = MomentWatchFreshness::stale();
        working.unreachableMediaPaths.clear();
        for (const auto& match : working.matches) working.unreachableMediaPaths.insert(match.mediaPath);
        storeState(id, std::move(working));
        signposter().endInterval(kWatchEvaluationInterval, *interval);
        return finish();
    }

    // If a first run takes 4 and a second takes 5 before the first returns, the first finds 5 in
    // finishEvaluation() and its result is dropped.
    const std::uint64_t generation = incrementGeneration(id);
    // A set, because a cancelled run can still be on its way back when the next one starts.
    m_inFlightEvaluations[id].insert(generation);
    working.freshness = MomentWatchFreshness::refreshing();
    // Copied out before working is moved into the store; the queries below keep using this copy.
    const MomentWatchDefinition definition = working.definition;
    storeState(id, std::move(working));

    QPointer<MomentWatchController> self(this);
    // The result is stored before finish() runs, so whoever continues from done already sees the
    // new state. If the controller is gone, nothing is touched.
    auto settle = [self, id, generation, enabled, stop, interval, finish = std::move(finish)](
                      detail::PairedOutcome<MomentPage, MomentWatchExactSummary> outcome) mutable {
        if (!self) return;
        // Read before the two halves are moved out of outcome.
        const std::exception_ptr error = outcome.error();
        self->finishEvaluation(id, generation, enabled, stop, std::move(outcome.first), std::move(outcome.second), error);
        self->signposter().endInterval(kWatchEvaluationInterval, *interval);
        finish();
    };
    detail::runPaired<MomentPage, MomentWatchExactSummary>(
        this, stop,
        [this, definition, enabled](std::stop_token childStop, MomentWatchReply<MomentPage> reply) {
            m_operations.evaluatePage(definition, enabled, MomentPageRequest{kPageSize, std::nullopt}, childStop,
                                      std::move(reply));
        },
        [this, definition, enabled](std::stop_token childStop, MomentWatchReply<MomentWatchExactSummary> reply) {
            m_operations.evaluateSummary(definition, enabled, childStop, std::move(reply));
        },
        std::move(settle));
}

// Sorts a returned run into cancelled, overtaken, failed or successful, in that order. Only the
// last case replaces the matches; the failed one changes just the freshness.
void MomentWatchController::finishEvaluation(const Uuid& id, std::uint64_t generation, const EnabledPaths& enabled,
                                             const std::stop_token& stop, std::optional<MomentPage> page,
                                             std::optional<MomentWatchExactSummary> summary, std::exception_ptr error) {
    // Done first, whatever the outcome. The emptied set has to go as well, because isEvaluating()
    // only looks for the key.
    auto inFlight = m_inFlightEvaluations.find(id);
    if (inFlight != m_inFlightEvaluations.end()) {
        inFlight->second.erase(generation);
        if (inFlight->second.empty()) m_inFlightEvaluations.erase(inFlight);
    }
    const bool latest = this->generation(id) == generation && state(id) != nullptr;

    if (stop.stop_requested() || isCancellationError(error)) {
        // A refresh cancelled by a newer one must not leave its watch
        // refreshing for good: unless something newer already took it over,
        // it goes back to the pending watches. A rebuilding watch waits for
        // the settled change instead.
        if (latest && state(id)->freshness.kind == MomentWatchFreshness::Kind::refreshing &&
            !m_requestedEvaluations.contains(id)) {
            MomentWatchLiveState changed = *state(id);
            changed.freshness = MomentWatchFreshness::stale();
            storeState(id, std::move(changed));
            m_pendingInvalidations.insert(id);
            // A live refresh task reads the pending set again before its next watch and will find
            // this one; without such a task nothing would pick it up.
            if (!m_refreshTask || m_refreshTask->isCancelled()) scheduleRefresh();
        }
        return;
    }
    // An overtaken failure is dropped here too, so it is neither reported nor shown.
    if (!latest) return;

    MomentWatchLiveState changed = *state(id);
    if (error) {
        const TovrinFailure failure(TovrinErrorCode::watchQueryFailed, TovrinOperationID::watchQuery,
                                    {"Moment Watch Refresh Failed", kRefreshFailedMessage, "Try Refresh again."},
                                    TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::query));
        report(failure);
        changed.freshness = MomentWatchFreshness::error(failure.errorDescription());
        storeState(id, std::move(changed));
        return;
    }

    // Without an error both halves are taken to be present, hence the unchecked access to page and
    // summary.
    changed.matches = std::move(page->matches);
    changed.summary = *summary;
    changed.coverage = computeCoverage(changed.definition, enabled);
    changed.freshness = MomentWatchFreshness::current();
    // Emptied first, or paths belonging only to the replaced matches would linger.
    changed.unreachableMediaPaths.clear();
    for (const auto& match : changed.matches)
        if (!m_operations.isMediaReachable(match.mediaPath)) changed.unreachableMediaPaths.insert(match.mediaPath);
    changed.evaluatedRevision = latestCorpusRevision();
    // Changes together with the matches, so a page requested from the old cursor no longer fits.
    changed.nextCursor = std::move(page->nextCursor);
    storeState(id, std::move(changed));
}

// Covers the gap between a request and its start as well as runs that are overtaken but have not
// yet returned.
bool MomentWatchController::isEvaluating(const Uuid& id) const {
    return m_requestedEvaluations.contains(id) || m_inFlightEvaluations.contains(id);
}

// Restarts a watch: its old task is cancelled, and the new one begins in a later turn on the main
// thread, after the caller has finished its own changes.
void MomentWatchController::startEvaluation(const Uuid& id) {
    m_pendingInvalidations.erase(id);
    if (auto running = m_evaluationTasks.find(id); running != m_evaluationTasks.end()) running->second->cancel();
    auto task = std::make_shared<MomentWatchTask>();
    m_evaluationTasks[id] = task;
    // Until the new task begins, the cancelled one is not the watch's last word.
    m_requestedEvaluations.insert(id);
    postToMain([this, id, task] {
        const auto latest = m_evaluationTasks.find(id);
        // With two quick restarts, the first callback finds the second task in the map and leaves
        // the mark alone; the second clears it. This comes before the cancellation test so that a
        // cancelled task still clears its mark.
        if (latest == m_evaluationTasks.end() || latest->second == task) m_requestedEvaluations.erase(id);
        if (task->isCancelled()) return;
        evaluate(id, task->token());
    });
}

// Choosing the same watch again, or none, starts nothing.
void MomentWatchController::activateWatch(const std::optional<Uuid>& previous) {
    const std::optional<Uuid>& chosen = m_activeWatchID.get();
    if (chosen && chosen != previous) startEvaluation(*chosen);
}

// A scope without a folder set affects all watches. Otherwise whole paths are compared, so a
// change reported for /media does not reach a watch scoped to /media/talks.
std::vector<Uuid> MomentWatchController::watchIDsAffected(const TranscriptCorpusAffectedScope& scope) const {
    std::vector<Uuid> affected;
    const std::set<std::string>* folders = scope.directoryPaths();
    for (const auto& [id, live] : states()) {
        if (!folders) {
            affected.push_back(id);
            continue;
        }
        const auto& scopes = live.definition.scopes();
        if (std::any_of(scopes.begin(), scopes.end(),
                        [&](const MomentWatchScope& s) { return folders->contains(s.canonicalDirectoryPath()); }))
            affected.push_back(id);
    }
    return affected;
}

void MomentWatchController::handleCorpusChange(const TranscriptCorpusChange& change) {
    // The revision only moves forwards: after 7, a late change numbered 5 leaves it at 7 but still
    // invalidates its watches.
    if (change.revision > latestCorpusRevision()) m_latestCorpusRevision.set(change.revision);
    const std::vector<Uuid> affected = watchIDsAffected(change.affectedScope);
    if (affected.empty()) return;

    if (change.phase == TranscriptCorpusChangePhase::settled) {
        for (const auto& id : affected) {
            const MomentWatchLiveState* live = state(id);
            if (!live) continue;
            MomentWatchLiveState changed = *live;
            changed.freshness = MomentWatchFreshness::stale();
            storeState(id, std::move(changed));
            m_pendingInvalidations.insert(id);
        }
        // Changes settling within the pause share one refresh, since the set keeps the IDs
        // gathered so far.
        scheduleRefresh();
        return;
    }

    // An unsettled change stops the refresh and the affected evaluations; the settled change that
    // follows puts these watches back in the pending set.
    if (m_refreshTask) m_refreshTask->cancel();
    for (const auto& id : affected) {
        m_pendingInvalidations.erase(id);
        if (auto running = m_evaluationTasks.find(id); running != m_evaluationTasks.end()) running->second->cancel();
        if (const MomentWatchLiveState* live = state(id)) {
            MomentWatchLiveState changed = *live;
            // This state also keeps the cancelled run from rejoining the pending set, because
            // finishEvaluation() only puts back a watch that is still refreshing.
            changed.freshness = MomentWatchFreshness::rebuilding();
            storeState(id, std::move(changed));
        }
    }
}

// Restarts the pause on each call. Cancelling the previous task also ends a refresh that is
// already working through its watches.
void MomentWatchController::scheduleRefresh() {
    if (m_refreshTask) m_refreshTask->cancel();
    auto task = std::make_shared<MomentWatchTask>();
    m_refreshTask = task;
    if (!m_delayTimer) m_delayTimer = makePreciseDelayTimer();
    QPointer<MomentWatchController> self(this);
    m_delayTimer->sleep(m_operations.debounceDuration, task->token(), [self, task] {
        if (self) self->refreshPendingWatches(task);
    });
}

void MomentWatchController::refreshPendingWatches(std::shared_ptr<MomentWatchTask> task) {
    if (task->isCancelled()) return;
    refreshInTurn(std::move(task));
}

// Evaluates one pending watch and calls itself again from done, until the set is empty or the task
// is cancelled.
void MomentWatchController::refreshInTurn(std::shared_ptr<MomentWatchTask> task) {
    if (task->isCancelled()) return;
    // The pending set is read afresh before each watch: a watch whose
    // evaluation started elsewhere meanwhile has left it, and one whose
    // interrupted evaluation came back has rejoined it.
    std::vector<Uuid> order;
    // The active watch goes first, then the displayed order: with A, B and C displayed, all
    // pending and C active, the order is C, A, B.
    const std::optional<Uuid>& active = m_activeWatchID.get();
    if (active && m_pendingInvalidations.contains(*active)) order.push_back(*active);
    for (const auto& id : orderedIDs())
        if (m_pendingInvalidations.contains(id) && id != active) order.push_back(id);
    // Picks up pending IDs missing from the displayed order, which would otherwise stay in the
    // set.
    for (const auto& id : m_pendingInvalidations)
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    if (order.empty()) {
        // A newer refresh may have taken the member over and must not be cleared by an older one.
        if (m_refreshTask == task) m_refreshTask.reset();
        return;
    }
    const Uuid next = order.front();
    // Removed here because evaluate() returns early for an unknown watch without touching the set,
    // and the same ID would be picked again without end.
    m_pendingInvalidations.erase(next);
    QPointer<MomentWatchController> self(this);
    evaluate(next, task->token(), [self, task] {
        if (self) self->refreshInTurn(task);
    });
}

}  // namespace tovrin
