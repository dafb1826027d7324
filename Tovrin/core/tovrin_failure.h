#pragma once
// The one failure record every subsystem reports, with its stable support
// codes ("TVR-APP-0001"), the catalogue of their defaults, the privacy-safe
// diagnostic context and the record's JSON form.
//
//   TovrinFailure failure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename,
//                         {"Rename Failed", "The item could not be renamed.", std::nullopt},
//                         TovrinDiagnosticContext::fromError(ec, TovrinDiagnosticStage::persist));
//   failure.severity;              // error, from the catalogue
//   failure.errorDescription();    // "The item could not be renamed.\n\nCode: TVR-FIL-0003"
//   Json j = encodeFailure(failure);
//
// Every enumeration has a raw string (rawValue), a lookup from it (fromRaw<E>)
// and the list of its cases in declaration order (allCases<E>).

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace tovrin {

class DatabaseError;

enum class TovrinFailureSeverity { notice = 1, warning, error, fault };

enum class TovrinFailureSettlement { failed = 1, partial, unsupported, unavailable, interrupted, cancelled, skipped };

enum class TovrinRecoveryAction { retry = 1, reselect, reconnect, rebuild, openSettings, openJobs, revealOutput, reportProblem };

enum class TovrinDiagnosticStage {
    prepare = 1, enumerate, extractAudio, recognize, writeSidecar, updateIndex, query, export_, cleanup, persist, restore
};

// The middle part of a support code; also names the logger category.
enum class TovrinErrorArea { app = 1, file, media, transcription, index, search, watch, export_, jobs, support };

enum class TovrinOperationID {
    appLaunch = 1, appUpdate, externalOpen,
    folderLoad, fileRename, fileMove, moveToTrash, companionMutation, fileManagerOpen,
    mediaPlayback, imageDecode, documentPreview, thumbnailGeneration, snapshotExport,
    transcription, transcriptCommit,
    indexOpen, indexQuery, indexMaintenance, embedding,
    transcriptSearch,
    watchValidation, watchStore, watchQuery,
    outputDestination, clipExport, supercutExport, transcriptExport,
    jobsHistory, jobsOutput,
    diagnosticJournal, diagnosticReport
};

// Raw value of each case is its support code.
enum class TovrinErrorCode {
    operationFailed = 1, launchConfigurationFailed, externalItemUnavailable, updateCheckFailed,
    updateVerificationFailed, updateInstallationFailed,
    folderLoadFailed, permissionDenied, renameFailed, moveFailed, trashFailed, companionMutationFailed,
    playbackFailed, imageDecodeFailed, documentPreviewFailed, thumbnailFailed, snapshotFailed,
    noAudioTrack, audioExtractionFailed, recognitionFailed, speechAssetsUnavailable, transcriptCommitFailed,
    transcriptUnreadable,
    indexOpenFailed, indexQueryFailed, indexRebuildFailed, embeddingFailed,
    searchFailed,
    watchValidationFailed, watchStoreFailed, watchQueryFailed, watchSourceUnavailable,
    destinationUnavailable, clipExportFailed, supercutExportFailed, transcriptExportFailed, partialOutputCleanupFailed,
    historyLoadFailed, historyWriteFailed, outputUnavailable,
    journalLoadFailed, journalWriteFailed, reportExportFailed
};

const char* rawValue(TovrinFailureSeverity value);
const char* rawValue(TovrinFailureSettlement value);
const char* rawValue(TovrinRecoveryAction value);
const char* rawValue(TovrinDiagnosticStage value);
const char* rawValue(TovrinErrorArea value);   // "APP", "FIL", ...
const char* rawValue(TovrinOperationID value); // "filesystem.rename", ...
const char* rawValue(TovrinErrorCode value);   // "TVR-FIL-0003", ...

// Exact, case-sensitive match; nullopt for any other string.
template <typename E>
std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<TovrinFailureSeverity> fromRaw(std::string_view raw);
template <> std::optional<TovrinFailureSettlement> fromRaw(std::string_view raw);
template <> std::optional<TovrinRecoveryAction> fromRaw(std::string_view raw);
template <> std::optional<TovrinDiagnosticStage> fromRaw(std::string_view raw);
template <> std::optional<TovrinErrorArea> fromRaw(std::string_view raw);
template <> std::optional<TovrinOperationID> fromRaw(std::string_view raw);
template <> std::optional<TovrinErrorCode> fromRaw(std::string_view raw);

// Every case, in declaration order.
template <typename E>
std::span<const E> allCases();
template <> std::span<const TovrinFailureSeverity> allCases();
template <> std::span<const TovrinFailureSettlement> allCases();
template <> std::span<const TovrinRecoveryAction> allCases();
template <> std::span<const TovrinDiagnosticStage> allCases();
template <> std::span<const TovrinErrorArea> allCases();
template <> std::span<const TovrinOperationID> allCases();
template <> std::span<const TovrinErrorCode> allCases();

// The case name of a code ("renameFailed") and the code of a case name.
const char* caseName(TovrinErrorCode code);
std::optional<TovrinErrorCode> errorCodeFromCaseName(std::string_view name);

// The logger category of an area ("App", "Files", "MomentWatch", ...).
const char* loggerCategory(TovrinErrorArea area);

struct TovrinCatalogEntry {
    TovrinFailureSeverity severity;
    TovrinFailureSettlement settlement;
    std::optional<TovrinRecoveryAction> recovery;
    friend bool operator==(const TovrinCatalogEntry&, const TovrinCatalogEntry&) = default;
};

// The defaults a failure of this code takes unless its builder says otherwise.
const TovrinCatalogEntry& catalogEntry(TovrinErrorCode code);
// The area named by the middle part of the support code.
TovrinErrorArea area(TovrinErrorCode code);

struct TovrinFailurePresentation {
    std::string title;
    std::string message;
    std::optional<std::string> recoverySuggestion;
    friend bool operator==(const TovrinFailurePresentation&, const TovrinFailurePresentation&) = default;
};

// Privacy-safe technical detail. Every field is optional; the only string is
// the native error domain, and it must look like an identifier.
class TovrinDiagnosticContext {
public:
    struct Values {
        std::optional<std::string> nativeErrorDomain = std::nullopt;
        std::optional<std::int64_t> nativeErrorCode = std::nullopt;
        std::optional<TovrinDiagnosticStage> stage = std::nullopt;
        std::optional<std::int64_t> itemCount = std::nullopt;
        std::optional<std::int64_t> attemptCount = std::nullopt;
        std::optional<bool> resourceAvailable = std::nullopt;
    };

    static constexpr std::int64_t kMaximumCount = 1'000'000;
    static constexpr std::size_t kMaximumIdentifierLength = 128;

    TovrinDiagnosticContext() = default;
    // Sanitises the domain and clamps both counts.
    explicit TovrinDiagnosticContext(const Values& values);

    // errno-style codes (generic and system categories) get the domain "POSIX";
    // other categories their own name, sanitised. Counts and availability absent.
    static TovrinDiagnosticContext fromError(const std::error_code& error, std::optional<TovrinDiagnosticStage> stage);
    // SQLite errors get the domain "SQLite" and the extended result code.
    static TovrinDiagnosticContext fromError(const DatabaseError& error, std::optional<TovrinDiagnosticStage> stage);
    // Recognises DatabaseError and std::system_error; any other error leaves domain and code absent.
    static TovrinDiagnosticContext fromException(const std::exception& error, std::optional<TovrinDiagnosticStage> stage);
    // The same for a caught error of any type; no error, or one that is no std::exception, gives just the stage.
    static TovrinDiagnosticContext fromException(const std::exception_ptr& error, std::optional<TovrinDiagnosticStage> stage);
    // Keeps the values exactly as given (stored records are not re-sanitised).
    static TovrinDiagnosticContext fromStored(const Values& values);
    // The construction rules applied again: for a context read from a file,
    // which may hold anything, before it leaves the process.
    TovrinDiagnosticContext sanitized() const { return TovrinDiagnosticContext(m_values); }

    // Kept only with 1 to 128 characters, all ASCII letters, digits, '.', '_' or '-';
    // otherwise dropped whole.
    static std::optional<std::string> sanitizedIdentifier(std::optional<std::string_view> value);
    static std::optional<std::int64_t> clampedCount(std::optional<std::int64_t> count);

    const std::optional<std::string>& nativeErrorDomain() const { return m_values.nativeErrorDomain; }
    std::optional<std::int64_t> nativeErrorCode() const { return m_values.nativeErrorCode; }
    std::optional<TovrinDiagnosticStage> stage() const { return m_values.stage; }
    std::optional<std::int64_t> itemCount() const { return m_values.itemCount; }
    std::optional<std::int64_t> attemptCount() const { return m_values.attemptCount; }
    std::optional<bool> resourceAvailable() const { return m_values.resourceAvailable; }
    const Values& values() const { return m_values; }
    bool isEmpty() const;

    friend bool operator==(const TovrinDiagnosticContext& a, const TovrinDiagnosticContext& b);

private:
    Values m_values;
};

// Overrides of the catalogue defaults; an absent member means "take the default".
struct TovrinFailureOverrides {
    std::optional<TovrinFailureSeverity> severity = std::nullopt;
    std::optional<TovrinFailureSettlement> settlement = std::nullopt;
    std::optional<TovrinRecoveryAction> recovery = std::nullopt;
};

struct TovrinFailure {
    TovrinFailure(TovrinErrorCode code, TovrinOperationID operation, TovrinFailurePresentation presentation,
                  TovrinDiagnosticContext diagnosticContext = {}, const TovrinFailureOverrides& overrides = {},
                  Uuid correlationID = Uuid::random());

    TovrinErrorCode code;
    TovrinOperationID operation;
    TovrinFailureSeverity severity;
    TovrinFailureSettlement settlement;
    TovrinFailurePresentation presentation;
    std::optional<TovrinRecoveryAction> recovery;
    TovrinDiagnosticContext diagnosticContext;
    Uuid correlationID;

    // The message, a blank line, "Code: " and the support code.
    std::string errorDescription() const;
    const std::string& failureReason() const { return presentation.message; }
    const std::optional<std::string>& recoverySuggestion() const { return presentation.recoverySuggestion; }

    // Logs and journals the failure (see failure_reporter.h).
    void report(TovrinErrorArea area) const;

    friend bool operator==(const TovrinFailure&, const TovrinFailure&) = default;
};

// The context object: each key only when its value is present.
Json encodeDiagnosticContext(const TovrinDiagnosticContext& context);
// Throws json::DecodingError on a wrong type; a stage this build does not
// know (a newer build's) reads as no stage.
TovrinDiagnosticContext decodeDiagnosticContext(const Json& object);

Json encodeFailure(const TovrinFailure& failure);
// Throws json::DecodingError when a required key is missing or a raw string is unknown.
TovrinFailure decodeFailure(const Json& object);

}  // namespace tovrin
