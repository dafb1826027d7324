#pragma once
// One job of the jobs centre, with the kinds and states a job can have and
// its failure without free text.
//
//   BackgroundActivityRecord job = decodeBackgroundActivityRecord(object);  // throws
//   Json failure = encodeBackgroundActivityFailure(*job.failure);

#include "Tovrin/core/tovrin_failure.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <optional>
#include <string>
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
// Throws json::DecodingError for anything but a known raw string.
BackgroundActivityKind decodeBackgroundActivityKind(const Json& value);
BackgroundActivityState decodeBackgroundActivityState(const Json& value);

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
    friend bool operator==(const BackgroundActivityFailure&, const BackgroundActivityFailure&) = default;
};

Json encodeBackgroundActivityFailure(const BackgroundActivityFailure& failure);
// Throws json::DecodingError on a missing key or unknown raw string.
BackgroundActivityFailure decodeBackgroundActivityFailure(const Json& object);

struct BackgroundActivityRecord {
    Uuid id;
    BackgroundActivityKind kind = BackgroundActivityKind::rescan;
    BackgroundActivityState state = BackgroundActivityState::queued;
    std::string title;
    SystemTime startedAt;
    std::optional<SystemTime> endedAt;
    std::optional<double> progress;
    std::optional<std::string> message;
    std::vector<std::string> partialOutputPaths;
    std::optional<BackgroundActivityFailure> failure;
    friend bool operator==(const BackgroundActivityRecord&, const BackgroundActivityRecord&) = default;
};

// Dates as seconds since 2001; optional members left out when absent.
Json encodeBackgroundActivityRecord(const BackgroundActivityRecord& record);
BackgroundActivityRecord decodeBackgroundActivityRecord(const Json& object);

}  // namespace tovrin
