#pragma once
// What Related Search shows in the jobs centre: its job titles, details,
// phases and endings, the texts of an automatic deferral, which deferrals keep
// Run Now, the order folders are named in, and the failures it reports.
//
//   relatedSearchSegmentSummary(3, {"/m/Talks", "/m/Notes"});   // "3 segments · “Talks” + 1 other folder"
//   relatedSearchReadyMessage(1, {"/m/Talks"});                 // "1 segment is ready for Related Search in “Talks”."
//   AutomaticDeferral{IntelligenceDeferralReason::capacity, "/m/Talks", false}.message();
//
// Pure functions of their arguments (the folder order also asks the file
// system, through the test it is given); any thread.

#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

namespace RelatedSearchText {

inline constexpr char kPrepareTitle[] = "Prepare Related Search";
inline constexpr char kRebuildTitle[] = "Rebuild Related Search";
inline constexpr char kRebuildDetail[] = "All indexed transcript segments";
inline constexpr char kPreparingPhase[] = "Preparing Related Search on this computer…";
inline constexpr char kRecoveringPhase[] = "Recovering completed Related Search work…";
inline constexpr char kRebuildPhase[] = "Preparing to rebuild Related Search…";
inline constexpr char kAlreadyUpToDate[] = "Related Search was already up to date.";
inline constexpr char kStopped[] =
    "Related Search preparation stopped. Completed work was kept, and remaining segments can resume later.";
inline constexpr char kFailureTitle[] = "Related Search Update Failed";
inline constexpr char kFailureMessage[] = "Related Search could not finish updating. Keyword search still works.";
inline constexpr char kFailureSuggestion[] = "Check available storage and model availability, then choose Retry.";
inline constexpr char kSuperseded[] = "Superseded by a full embedding rebuild.";
inline constexpr char kRunNowFailureTitle[] = "Could Not Prioritize Related Search";
inline constexpr char kRunNowFailureMessage[] = "Related Search preparation was not changed.";
inline constexpr char kRunNowFailureSuggestion[] = "Try Run Now again, or allow Tovrin to resume automatically.";
inline constexpr char kRunNowFailureDetail[] = "Priority change";
inline constexpr char kRunNowFailurePhase[] = "Could not prioritize Related Search preparation";

}  // namespace RelatedSearchText

// The ordinary runs' one job: "8c0d6d3c-09a2-5423-9a86-72bed31df46d".
const Uuid& prepareRelatedSearchActivityID();

// "n segment(s)", then " · " and folderListSummary of the folders when it gives a text.
std::string relatedSearchSegmentSummary(std::int64_t count, const std::vector<std::string>& folders);
// "n segment is|segments are ready for Related Search", " in " and the folder summary when there is one, ".".
std::string relatedSearchReadyMessage(std::int64_t count, const std::vector<std::string>& folders);
// "Preparing segment 0 of N…" of a rebuild before embedding.
std::string relatedSearchRebuildCountPhase(std::int64_t pending);
// "Preparing <folder> · <done> of <total> segments…" when a file is claimed.
std::string relatedSearchClaimPhase(const std::string& folderName, std::int64_t done, std::int64_t total);
// "Embedded <done> of <total> segments…" when a file is finished.
std::string relatedSearchEmbeddedPhase(std::int64_t done, std::int64_t total);
// "Preparing <file> · <folder> · segment <k> · <c> of <total>" before a segment is embedded.
std::string relatedSearchSegmentPhase(const std::string& fileName, const std::string& folderName,
                                      std::int64_t segmentNumber, std::int64_t done, std::int64_t total);
// done ÷ total, a total of 0 or 1 dividing by 1; done is clamped to 0 … total first.
double relatedSearchProgress(std::int64_t done, std::int64_t total);
// "Related Search preparation paused automatically (<phrase>). Completed work was kept."
std::string relatedSearchPausedMessage(IntelligenceDeferralReason reason);
// The last component of a folder path (a trailing "/" ignored).
std::string relatedSearchFolderName(const std::string& folderPath);

// Whether a run deferred for this reason keeps its job's Run Now control:
// memory, thermal, low power, battery and queue order.
bool relatedSearchKeepsRunNow(IntelligenceDeferralReason reason);

// Missing folders first, then in the file manager's order (numbers by value,
// case folded); duplicates are kept. exists defaults to stat and S_ISDIR.
std::vector<std::string> relatedSearchFolderOrder(std::vector<std::string> folders,
                                                  const std::function<bool(const std::string&)>& exists = {});
bool relatedSearchFolderExists(const std::string& path);

// A preparation that cannot go on now: the scheduler declined, or the queue
// ran dry while source media were missing.
struct AutomaticDeferral : std::runtime_error {
    AutomaticDeferral(IntelligenceDeferralReason reason, std::optional<std::string> sourceDirectoryPath,
                      bool sourceMediaUnavailable);

    IntelligenceDeferralReason reason;
    std::optional<std::string> sourceDirectoryPath;
    bool sourceMediaUnavailable = false;

    // The job's message for this deferral.
    static std::string message(IntelligenceDeferralReason reason, const std::optional<std::string>& folderPath,
                               bool sourceMediaUnavailable);
    std::string message() const { return message(reason, sourceDirectoryPath, sourceMediaUnavailable); }
};

// "Related Search Update Failed" (TVR-IDX-0004, stage updateIndex) for the error that ended a run.
TovrinFailure relatedSearchUpdateFailure(const std::exception_ptr& error);
// "Could Not Prioritize Related Search" (TVR-IDX-0004, stage updateIndex) for a failed Run Now.
TovrinFailure relatedSearchRunNowFailure(const std::exception_ptr& error);

}  // namespace tovrin
