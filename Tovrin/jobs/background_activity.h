#pragma once
// One job of the jobs centre: its kind, state, controls, outputs and failure,
// the texts shown for it, its equality and the two orders lists of jobs use,
// and the JSON object form the jobs history keeps.
//
//   BackgroundActivityRecord job = decodeBackgroundActivityRecord(object);  // throws
//   job.elapsedText(now);                          // "1:02:03"
//   std::stable_sort(jobs.begin(), jobs.end(), precedesInSettledOrder);
//
// Records are plain values; every function here is pure and any thread may call.

#include "Tovrin/core/tovrin_failure.h"
// The outcome value alone: the engine behind the subsystem header is not
// something job records need to compile against.
#include "Tovrin/transcription/transcription_item_outcome.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class BackgroundActivityKind { clipExport = 1, supercut, transcription, indexing, embeddings, rescan, intelligence };

enum class BackgroundActivityState {
    queued = 1,
    running,
    pausing,
    paused,
    cancelling,
    cancelled,
    succeeded,
    failed,
    deferred,
    interrupted,
};

const char* backgroundActivityKindRaw(BackgroundActivityKind kind);
const char* backgroundActivityStateRaw(BackgroundActivityState state);
// Exact, case-sensitive; nullopt for a text that names no case.
std::optional<BackgroundActivityKind> backgroundActivityKindFromRaw(std::string_view raw);
std::optional<BackgroundActivityState> backgroundActivityStateFromRaw(std::string_view raw);
// Throws json::DecodingError for anything but a known raw string.
BackgroundActivityKind decodeBackgroundActivityKind(const Json& value);
BackgroundActivityState decodeBackgroundActivityState(const Json& value);

// "Queued", "Running", ..., "Completed" for succeeded.
const char* backgroundActivityStateTitle(BackgroundActivityState state);
// Cancelled, succeeded, failed, deferred and interrupted.
bool isSettled(BackgroundActivityState state);

// Which controls a job offers. canRunNow and canSkipCurrent have a third
// state, unset, which differs from false in equality and in the stored form.
struct BackgroundActivityCapabilities {
    bool canCancel = false;
    bool canPause = false;
    bool canResume = false;
    bool canRetry = false;
    std::optional<bool> canRunNow;
    bool canRevealOutput = false;
    std::optional<bool> canSkipCurrent;

    friend bool operator==(const BackgroundActivityCapabilities&, const BackgroundActivityCapabilities&) = default;
};

// One file a job created.
struct BackgroundActivityOutput {
    QUrl url;

    static BackgroundActivityOutput fromPath(const std::string& path);
    // The URL's path with "." and ".." resolved; outputs that differ only in
    // such components share it. Symlinks are not followed.
    std::string id() const;

    friend bool operator==(const BackgroundActivityOutput&, const BackgroundActivityOutput&) = default;
};

// A job's failure: the values of a TovrinFailure without its texts.
struct BackgroundActivityFailure {
    TovrinErrorCode code;
    TovrinOperationID operation;
    TovrinFailureSeverity severity;
    TovrinFailureSettlement settlement;
    std::optional<TovrinRecoveryAction> recovery;
    TovrinDiagnosticContext diagnosticContext;
    Uuid correlationID;

    static BackgroundActivityFailure from(const TovrinFailure& failure);

    // "Code: ..." (only with includeCode), "Operation: ...", "Stage: ...", the
    // system line, "Affected items: ...", "Attempt: ...", "Resource available:
    // Yes|No", "Support reference: <lower-case UUID>"; each only when known.
    std::vector<std::string> detailLines(bool includeCode) const;

    friend bool operator==(const BackgroundActivityFailure&, const BackgroundActivityFailure&) = default;
};

struct BackgroundActivityRecord {
    Uuid id;
    BackgroundActivityKind kind = BackgroundActivityKind::rescan;
    std::string title;
    std::optional<std::string> magnitude;
    SystemTime startedAt;
    BackgroundActivityState state = BackgroundActivityState::queued;
    std::optional<std::string> phase;
    std::optional<double> progress;
    std::optional<SystemTime> endedAt;
    std::optional<std::string> message;
    std::optional<std::string> recoverySuggestion;
    std::optional<BackgroundActivityFailure> failure;
    std::vector<BackgroundActivityOutput> outputs;
    BackgroundActivityCapabilities capabilities;
    std::optional<std::vector<TranscriptionItemOutcome>> transcriptionOutcomes;
    std::optional<std::int64_t> transcriptionOutcomeTotalCount;
    std::optional<std::vector<std::string>> partialOutputPaths;

    bool isActive() const { return !isSettled(state); }
    // endedAt, or startedAt when the job has not settled.
    SystemTime settleTime() const { return endedAt.value_or(startedAt); }

    // The message without a trailing "\n\nCode: ..." on a failed job with a
    // failure; nullopt for no or an empty message.
    std::optional<std::string> displayMessage() const;
    // "<0:01", "m:ss" or "h:mm:ss" from startedAt to endedAt (or now).
    std::string elapsedText(SystemTime now) const;
    // Title, magnitude, state title and phase joined with ", ".
    std::string accessibilitySummary() const;

    friend bool operator==(const BackgroundActivityRecord&, const BackgroundActivityRecord&) = default;
};

// The calendar the time stamp is judged and written in. Empty names mean the
// user's locale and the local time zone.
struct BackgroundActivityCalendar {
    std::string localeName;  // an ICU locale id such as "en_US"
    std::string timeZoneID;  // an Olson id such as "Europe/Berlin"
};

// The time alone (short style) when endedAt (or startedAt) falls on the same
// day as reference in the calendar's zone, else the medium date and short time.
std::string timestampText(const BackgroundActivityRecord& record, SystemTime reference,
                          const BackgroundActivityCalendar& calendar = {});

// Paths cleaned ("." and ".." resolved, no trailing separator), first
// occurrences kept in input order.
std::vector<std::string> uniqueFolderPaths(const std::vector<std::string>& paths);
// “Photos”, “Photos” + 1 other folder, “Photos” + 3 other folders; nullopt for none.
std::optional<std::string> folderListSummary(const std::vector<std::string>& paths);

// Oldest start first.
bool precedesInActiveOrder(const BackgroundActivityRecord& a, const BackgroundActivityRecord& b);
// Newest settle time first.
bool precedesInSettledOrder(const BackgroundActivityRecord& a, const BackgroundActivityRecord& b);

// The history's object forms: dates as seconds since 2001, upper-case UUIDs,
// URLs as absolute URL text, optional members left out when absent.
Json encodeBackgroundActivityCapabilities(const BackgroundActivityCapabilities& capabilities);
Json encodeBackgroundActivityFailure(const BackgroundActivityFailure& failure);
Json encodeBackgroundActivityRecord(const BackgroundActivityRecord& record);
Json encodeBackgroundActivityRecords(const std::vector<BackgroundActivityRecord>& records);

// All throw json::DecodingError on a missing required key, a value of the
// wrong type or a text that names no case; a null optional reads as absent.
BackgroundActivityCapabilities decodeBackgroundActivityCapabilities(const Json& object);
BackgroundActivityFailure decodeBackgroundActivityFailure(const Json& object);
BackgroundActivityRecord decodeBackgroundActivityRecord(const Json& object);
std::vector<BackgroundActivityRecord> decodeBackgroundActivityRecords(const Json& array);

}  // namespace tovrin
