#pragma once
// The phase texts of transcription jobs and the queue order of pending
// requests, as pure functions over the values the coordinator keeps.
//
//   detail::waitingPhaseText("/m/interview.mov", 3, IntelligenceDeferralReason::playbackActive);
//   // "Waiting to start · interview.mov · 3 queued · <the reason's phrase>"
//   detail::PendingRequestOrder order;
//   if (order.precedes(a.work.queuedAt, a.path, b.work.queuedAt, b.path)) ...
//
// Plain functions; PendingRequestOrder holds a read-only collator.

#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "Tovrin/transcription/transcription_eta_estimator.h"
#include "Tovrin/transcription/transcription_progress_event.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin::detail {

// " · " with U+00B7 between spaces.
inline constexpr const char* kPhaseSeparator = " \u00B7 ";

// "Preparing" without progress; one text per stage otherwise.
const char* stageText(const std::optional<TranscriptionWorkStage>& stage);

std::string joinPhaseParts(const std::vector<std::string>& parts);

// "N queued" alone without a next request; else "Waiting to start", the file
// name and "N queued", with the deferral's phrase when one is shown.
std::string waitingPhaseText(const std::optional<std::string>& nextPath, std::int64_t queuedCount,
                             const std::optional<IntelligenceDeferralReason>& shownDeferral);

// The phase of a job whose own file runs: stage, file name, "N remaining" and,
// while the file is below 95% with a known duration, the estimate of what is
// left of it followed by " remaining".
std::string runningPhaseText(const std::optional<TranscriptionProgressEvent>& current, const std::string& activePath,
                             std::int64_t remainingCount, const TranscriptionETAEstimator& estimator,
                             double nominalSpeed);

// "Paused · N remaining", N at least 0.
std::string pausedPhaseText(std::int64_t totalCount, std::int64_t completedCount);

// The estimated processing seconds of a whole file from its media length,
// or nothing when the length is not above 0.
std::optional<double> estimatedWorkSeconds(const std::optional<double>& totalMediaSeconds, double realtimeMultiplier);

// Earliest queued date first (none sorts last); ties by path in the file
// manager's name order (FileNameCollator).
class PendingRequestOrder {
public:
    PendingRequestOrder();
    bool precedes(const std::optional<SystemTime>& aQueuedAt, const std::string& aPath,
                  const std::optional<SystemTime>& bQueuedAt, const std::string& bPath) const;

private:
    FileNameCollator m_collator;
};

}  // namespace tovrin::detail
