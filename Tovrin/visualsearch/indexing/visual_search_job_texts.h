#pragma once
// The texts of the "Update Visual Search" job: summaries, phases and messages.
//
//   visualAssetSummary(2, {"/Media/Trips"})     // "2 visual assets · “Trips”"
//   itemPhaseDetail("/Media/Trips/a.jpg", 1, 2) // "a.jpg · Trips · 1 of 2"
//
// Pure functions; any thread.

#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovrin {

inline constexpr char kVisualSearchJobTitle[] = "Update Visual Search";

std::string visualAssetSummary(std::int64_t count, const std::vector<std::string>& folders);
std::string itemPhaseDetail(const std::string& path, std::int64_t position, std::int64_t total);
std::string deferralMessage(IntelligenceDeferralReason reason, const std::vector<std::string>& folders);

std::string visualQueueingPhase(std::int64_t count, const std::vector<std::string>& folders);
std::string visualPausedPhase(std::int64_t count);
std::string visualPreparingPhase(const std::string& detail);
inline constexpr char kVisualRecoveryPhase[] = "Recovering completed Visual Search work…";
// The message of a run that emptied the queue; failed > 0 takes the failure form.
std::string visualReadyMessage(std::int64_t ready, std::int64_t failed, const std::vector<std::string>& folders);
std::string visualYieldedMessage(IntelligenceDeferralReason reason);

inline constexpr char kVisualHandedOverMessage[] =
    "Visual Search indexing transferred to the next intelligence owner. Completed visual embeddings were kept.";
inline constexpr char kVisualStoppedMessage[] = "Visual Search indexing stopped. Completed visual embeddings were kept.";
inline constexpr char kVisualFailedMessage[] = "Visual Search indexing could not continue.";
inline constexpr char kVisualFailedSuggestion[] = "Check folder access and available storage, then choose Retry.";
inline constexpr char kVisualPausedConfirmation[] = "Paused · completed visual embeddings were kept";
inline constexpr char kVisualPauseFailedPhase[] = "Pause failed · Visual Search is still processing";
inline constexpr char kVisualResumeFailedPhase[] = "Resume failed · Visual Search remains paused";

}  // namespace tovrin
