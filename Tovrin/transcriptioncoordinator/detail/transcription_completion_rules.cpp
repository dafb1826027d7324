/*
 * Turns the outcomes of a finished job into its final state, message and, if files failed, a
 * failure record. The caller's failed count alone decides between the failed and the other two
 * states; the outcomes supply the summary and show whether anything was cancelled.
 */
#include "Tovrin/transcriptioncoordinator/detail/transcription_completion_rules.h"

#include <algorithm>

namespace tovrin::detail {

ActivitySettlement activitySettlement(const std::vector<TranscriptionItemOutcome>& outcomes, std::int64_t totalCount,
                                      std::int64_t failedCount, const std::string& recoverySuggestion) {
    ActivitySettlement settlement;
    settlement.message = TranscriptionItemOutcome::summaryText(outcomes, totalCount);
    // A job with both failed and cancelled files settles as failed, because cancellation is looked
    // at only in this branch.
    if (failedCount <= 0) {
        const bool anyCancelled = std::any_of(outcomes.begin(), outcomes.end(), [](const auto& outcome) {
            return outcome.state == TranscriptionItemOutcomeState::cancelled;
        });
        settlement.state = anyCancelled ? BackgroundActivityState::cancelled : BackgroundActivityState::succeeded;
        return settlement;
    }
    settlement.state = BackgroundActivityState::failed;
    settlement.recoverySuggestion = recoverySuggestion;
    TovrinDiagnosticContext::Values values;
    values.itemCount = std::min<std::int64_t>(failedCount, TovrinDiagnosticContext::kMaximumCount);
    // Reuses the summary set at the top, so the failure and the activity show the same sentence.
    settlement.failure = TovrinFailure(TovrinErrorCode::recognitionFailed, TovrinOperationID::transcription,
                                       {kIncompleteJobTitle, settlement.message, recoverySuggestion},
                                       TovrinDiagnosticContext(values));
    return settlement;
}

}  // namespace tovrin::detail
