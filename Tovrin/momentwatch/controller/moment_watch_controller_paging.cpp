// Results fetched on demand: the next page of a watch the results view
// shows, and the builder's preview of a definition being edited.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "Tovrin/momentwatch/controller/detail/paired_evaluation.h"

#include <algorithm>
#include <unordered_set>

namespace tovrin {

// Extends a watch's results by a page and runs a trial evaluation for the builder. loadNextPage()
// notes the cursor and takes a new generation, and applyNextPage() appends the answer only if both
// still match the stored state. preview() leaves the stored watches alone and hands a summary and
// a small sample to its caller. Both hand back a task through which the request can be cancelled.
// The check here counts only the latest generation, so an overtaken evaluation that has not yet
// returned does not block paging.
bool MomentWatchController::isEvaluationInFlight(const Uuid& id) const {
    const auto found = m_inFlightEvaluations.find(id);
    return found != m_inFlightEvaluations.end() && found->second.contains(generation(id));
}

// The done callback carries no result: it also runs when there was nothing to load, or when the
// page was dropped or failed.
std::shared_ptr<MomentWatchTask> MomentWatchController::loadNextPage(const Uuid& id, std::function<void()> done) {
    auto task = std::make_shared<MomentWatchTask>();
    auto finish = [this, done = std::move(done)]() mutable {
        if (done) postToMain(std::move(done));
    };
    // A page asked for while the watch is being evaluated would overtake
    // that evaluation and append to the results it is about to replace; the
    // results view asks again once the new first page shows.
    if (!state(id) || isEvaluationInFlight(id)) {
        finish();
        return task;
    }

    auto interval = std::make_shared<SignpostIntervalState>(signposter().beginInterval(kPageEvaluationInterval));
    const MomentWatchLiveState* current = state(id);
    // No cursor means there is no further page to ask for.
    if (!current || !current->nextCursor) {
        signposter().endInterval(kPageEvaluationInterval, *interval);
        finish();
        return task;
    }
    // Cursor and definition are copied because the stored state can be replaced while the query
    // runs.
    const MomentPageCursor cursor = *current->nextCursor;
    const MomentWatchDefinition definition = current->definition;
    // Two quick requests from the same cursor take, say, 8 and 9; only the answer to 9 is applied.
    // A later evaluation overtakes the page in the same way.
    const std::uint64_t generation = incrementGeneration(id);
    const EnabledPaths enabled = enabledDirectoryPaths();

    // Capturing task keeps it alive for applyNextPage(), which receives it by reference.
    auto reply = replyOnMain<MomentPage>([this, id, cursor, generation, task, interval,
                                          finish](MomentWatchReply<MomentPage>::Outcome outcome) mutable {
        applyNextPage(id, cursor, generation, *task, std::move(outcome));
        signposter().endInterval(kPageEvaluationInterval, *interval);
        finish();
    });
    // An exception thrown by the call itself takes the same path as a failed answer, so the
    // interval still ends and done still runs.
    try {
        m_operations.evaluatePage(definition, enabled, MomentPageRequest{kPageSize, cursor}, task->token(), reply);
    } catch (...) {
        reply.fail(std::current_exception());
    }
    return task;
}

// Runs once the answer is in and stores nothing if the request was cancelled or overtaken. A
// failure leaves the pages already listed in place and only changes the freshness.
void MomentWatchController::applyNextPage(const Uuid& id, const MomentPageCursor& cursor, std::uint64_t generation,
                                          const MomentWatchTask& task, MomentWatchReply<MomentPage>::Outcome outcome) {
    if (task.isCancelled()) return;
    if (outcome.index() == 1) {
        const std::exception_ptr error = std::get<1>(outcome);
        if (isCancellationError(error)) return;
        // A failure that a newer evaluation or page request has overtaken
        // is dropped like its page would have been.
        if (!state(id) || this->generation(id) != generation) return;
        const TovrinFailure failure(TovrinErrorCode::watchQueryFailed, TovrinOperationID::watchQuery,
                                    {"Moment Watch Refresh Failed", kNextPageFailedMessage, "Refresh the Moment Watch."},
                                    TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::query));
        report(failure);
        MomentWatchLiveState changed = *state(id);
        changed.freshness = MomentWatchFreshness::error(failure.errorDescription());
        storeState(id, std::move(changed));
        return;
    }

    if (this->generation(id) != generation) return;
    const MomentWatchLiveState* current = state(id);
    // The page continues from one exact position; appended after any other, it could leave a gap
    // or repeat results.
    if (!current || !current->nextCursor || *current->nextCursor != cursor) return;

    MomentPage& page = std::get<0>(outcome);
    MomentWatchLiveState changed = *current;
    // Seeded with the matches already shown: with a and b listed, a page of b and c adds only c. A
    // repeat within the page is caught too.
    std::unordered_set<MomentMatchID> listed;
    for (const auto& match : changed.matches) listed.insert(match.id());
    for (const auto& match : page.matches) {
        // Duplicates are not shown again, but a missing file is still noted.
        if (!m_operations.isMediaReachable(match.mediaPath)) changed.unreachableMediaPaths.insert(match.mediaPath);
        if (listed.insert(match.id()).second) changed.matches.push_back(match);
    }
    // After the last page this is empty, and the next loadNextPage() ends early.
    changed.nextCursor = std::move(page.nextCursor);
    changed.freshness = MomentWatchFreshness::current();
    storeState(id, std::move(changed));
}

// Calls done with either a preview and a null error, or no preview and an error. The definition
// need not belong to a saved watch, since no state or generation is looked up.
std::shared_ptr<MomentWatchTask> MomentWatchController::preview(
    MomentWatchDefinition definition, std::function<void(std::optional<MomentWatchPreview>, std::exception_ptr)> done) {
    auto task = std::make_shared<MomentWatchTask>();
    auto interval = std::make_shared<SignpostIntervalState>(signposter().beginInterval(kPreviewEvaluationInterval));
    const EnabledPaths enabled = enabledDirectoryPaths();
    const MomentWatchCoverage coverage = computeCoverage(definition, enabled);
    if (coverage.kind == MomentWatchCoverage::Kind::unavailable) {
        signposter().endInterval(kPreviewEvaluationInterval, *interval);
        const std::exception_ptr error =
            std::make_exception_ptr(MomentWatchQueryError(MomentWatchQueryError::Kind::unavailable));
        // Posted, so the caller has the returned task before it hears of the failure.
        postToMain([done = std::move(done), error] {
            if (done) done(std::nullopt, error);
        });
        return task;
    }

    QPointer<MomentWatchController> self(this);
    auto settle = [self, coverage, interval, done = std::move(done)](
                      detail::PairedOutcome<MomentWatchExactSummary, MomentPage> outcome) {
        // Once the controller is gone, done is not called either.
        if (!self) return;
        self->signposter().endInterval(kPreviewEvaluationInterval, *interval);
        if (!done) return;
        // Tested first, because the next line dereferences both halves.
        if (const std::exception_ptr error = outcome.error()) return done(std::nullopt, error);
        done(MomentWatchPreview{*outcome.first, std::move(outcome.second->matches), coverage}, nullptr);
    };
    detail::runPaired<MomentWatchExactSummary, MomentPage>(
        this, task->token(),
        [this, definition, enabled](std::stop_token stop, MomentWatchReply<MomentWatchExactSummary> reply) {
            m_operations.evaluateSummary(definition, enabled, stop, std::move(reply));
        },
        [this, definition, enabled](std::stop_token stop, MomentWatchReply<MomentPage> reply) {
            // Only the matches of this sample are passed on; its cursor is not, so a preview
            // cannot be paged further.
            m_operations.evaluatePage(definition, enabled, MomentPageRequest{kPreviewSampleSize, std::nullopt}, stop,
                                      std::move(reply));
        },
        std::move(settle));
    return task;
}

}  // namespace tovrin
