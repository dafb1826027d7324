#pragma once
// How a finished transcription job settles: the texts of stopped and
// cancelled jobs, and the final state, summary and failure made from the
// outcomes of its files.
//
//   auto settlement = detail::activitySettlement(outcomes, 3, 1, detail::kOneTimeFailureSuggestion);
//   settlement.state;     // failed
//   settlement.message;   // "Completed: a.mov, b.mov · 1 failed."
//
// Plain functions; any thread.

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/jobs/background_activity.h"
#include "Tovrin/transcription/transcription_item_outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::detail {

inline constexpr const char* kFolderStoppedMessage = "Transcription stopped. Completed transcripts were kept.";
inline constexpr const char* kOneTimeCancelledMessage =
    "One-time transcription cancelled. Completed transcripts were kept.";
inline constexpr const char* kFolderFailureSuggestion =
    "Expand File Details to review each error. Resolve the file issue, then use Retry All Failed in Intelligence "
    "Settings.";
inline constexpr const char* kOneTimeFailureSuggestion =
    "Expand File Details to review the error. Resolve the file issue, then transcribe it again.";
inline constexpr const char* kIncompleteJobTitle = "Transcription Incomplete";

struct ActivitySettlement {
    BackgroundActivityState state = BackgroundActivityState::succeeded;
    std::string message;
    // Both present exactly when files failed.
    std::optional<std::string> recoverySuggestion;
    std::optional<TovrinFailure> failure;
};

// Without failures: cancelled when any outcome was cancelled, else succeeded.
// With failures: failed, with the recovery text and a recognition failure
// counting at most 1,000,000 items.
ActivitySettlement activitySettlement(const std::vector<TranscriptionItemOutcome>& outcomes, std::int64_t totalCount,
                                      std::int64_t failedCount, const std::string& recoverySuggestion);

}  // namespace tovrin::detail
