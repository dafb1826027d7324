/*
 * Builds the status lines for waiting, running and paused transcription, and supplies the work
 * estimate and the ordering for pending requests. Each phase function gathers its parts and joins
 * them with the shared separator. Everything is computed from the arguments, except that the
 * ordering also uses the collator its object holds.
 */
#include "Tovrin/transcriptioncoordinator/detail/transcription_progress_texts.h"

#include "Tovrin/transcriptioncoordinator/detail/transcription_settlement_rules.h"

#include <algorithm>

#include <limits>

namespace tovrin::detail {

const char* stageText(const std::optional<TranscriptionWorkStage>& stage) {
    if (!stage) return "Preparing";
    switch (*stage) {
    case TranscriptionWorkStage::preparing: return "Preparing";
    case TranscriptionWorkStage::extractingAudio: return "Extracting audio";
    case TranscriptionWorkStage::recognizing: return "Recognizing speech";
    case TranscriptionWorkStage::savingSidecar: return "Saving transcript";
    case TranscriptionWorkStage::updatingIndex: return "Updating search index";
    case TranscriptionWorkStage::settling: return "Finishing";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new stage lacks a text.
    return "Preparing";
}

std::string joinPhaseParts(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += kPhaseSeparator;
        text += parts[i];
    }
    return text;
}

// Without a next path only the count is shown, as in "3 queued", and a deferral reason is left out
// even if one is given.
std::string waitingPhaseText(const std::optional<std::string>& nextPath, std::int64_t queuedCount,
                             const std::optional<IntelligenceDeferralReason>& shownDeferral) {
    const std::string queued = std::to_string(queuedCount) + " queued";
    if (!nextPath) return queued;
    std::vector<std::string> parts{"Waiting to start", lastPathComponent(*nextPath), queued};
    if (shownDeferral) parts.emplace_back(phrase(*shownDeferral));
    return joinPhaseParts(parts);
}

// The line can hold "remaining" twice: first the number of files, then the time left for the
// current file.
std::string runningPhaseText(const std::optional<TranscriptionProgressEvent>& current, const std::string& activePath,
                             std::int64_t remainingCount, const TranscriptionETAEstimator& estimator,
                             double nominalSpeed) {
    std::vector<std::string> parts{stageText(current ? std::optional(current->stage) : std::nullopt),
                                   lastPathComponent(activePath), std::to_string(remainingCount) + " remaining"};
    // Near the end of a file, from a fraction of 0.95 on, no time is shown. It is also left out
    // when the media length is unknown or the estimator returns nothing.
    if (current && current->fileFraction < 0.95 && current->totalMediaSeconds) {
        const double total = *current->totalMediaSeconds;
        // Media seconds are preferred over the reported fraction: 50 of 200 seconds gives 0.25.
        // The test for a positive total also prevents a division by zero.
        const double completed = total > 0 && current->processedMediaSeconds
                                     ? *current->processedMediaSeconds / total
                                     : current->fileFraction;
        if (auto estimate = estimator.estimate(total, completed, nominalSpeed)) {
            parts.push_back(estimate->displayText() + " remaining");
        }
    }
    return joinPhaseParts(parts);
}

std::string pausedPhaseText(std::int64_t totalCount, std::int64_t completedCount) {
    // Subtraction of two 64-bit counts may overflow only when they have
    // opposite signs; saturate instead.
    std::int64_t remaining = 0;
    if (__builtin_sub_overflow(totalCount, completedCount, &remaining)) {
        remaining = totalCount > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    }
    // More completed than planned shows 0, not a negative number: 5 planned and 7 completed give
    // "0 remaining".
    return std::string("Paused") + kPhaseSeparator + std::to_string(std::max<std::int64_t>(0, remaining)) +
           " remaining";
}

// A multiplier below 1 counts as 1, so the estimate never exceeds the media length: 600 seconds
// take 150 at a multiplier of 4, but 600 at 0.5. An absent, zero, negative or NaN length gives no
// estimate.
std::optional<double> estimatedWorkSeconds(const std::optional<double>& totalMediaSeconds, double realtimeMultiplier) {
    if (!totalMediaSeconds || !(*totalMediaSeconds > 0)) return std::nullopt;
    return *totalMediaSeconds / std::max(1.0, realtimeMultiplier);
}

PendingRequestOrder::PendingRequestOrder() = default;

// Earlier queue times come first, and a request without one sorts last, since it counts as the
// latest possible time. Equal times, including two absent ones, fall back to comparing paths with
// the collator. Requests that compare equal in both precede each other in neither direction, as
// sorting requires.
bool PendingRequestOrder::precedes(const std::optional<SystemTime>& aQueuedAt, const std::string& aPath,
                                   const std::optional<SystemTime>& bQueuedAt, const std::string& bPath) const {
    const auto a = aQueuedAt.value_or(SystemTime::max());
    const auto b = bQueuedAt.value_or(SystemTime::max());
    if (a != b) return a < b;
    return m_collator.compare(aPath, bPath) < 0;
}

}  // namespace tovrin::detail
