/*
 * Holds the tables that tie each failure enumeration to its raw strings, and builds, describes,
 * encodes and decodes the failure records that use them. Lookups in both directions and the case
 * lists are read from the same tables, so a name is written in one place. A failure takes its
 * defaults from the row of its code, and its diagnostic context is either cleaned on construction
 * or kept as stored. Encoding writes raw strings instead of enum numbers, and decoding passes them
 * back through the same tables, so changing a raw string changes which stored records can be read.
 */
#include "Tovrin/core/tovrin_failure.h"

#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/database/database.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tovrin {
namespace {

using Severity = TovrinFailureSeverity;
using Settlement = TovrinFailureSettlement;
using Recovery = TovrinRecoveryAction;

// These strings are stored in failure records. decodeFailure throws on a severity it can't find
// here, so renaming one makes older records unreadable. The rows stay in declaration order because
// allCases hands them out in table order.
constexpr json::EnumNames<Severity, 4> kSeverityNames{{
    {Severity::notice, "notice"}, {Severity::warning, "warning"}, {Severity::error, "error"}, {Severity::fault, "fault"},
}};

constexpr json::EnumNames<Settlement, 7> kSettlementNames{{
    {Settlement::failed, "failed"}, {Settlement::partial, "partial"}, {Settlement::unsupported, "unsupported"},
    {Settlement::unavailable, "unavailable"}, {Settlement::interrupted, "interrupted"},
    {Settlement::cancelled, "cancelled"}, {Settlement::skipped, "skipped"},
}};

// There is no row for "no recovery": that is an empty optional in memory and a missing key in
// JSON.
constexpr json::EnumNames<Recovery, 8> kRecoveryNames{{
    {Recovery::retry, "retry"}, {Recovery::reselect, "reselect"}, {Recovery::reconnect, "reconnect"},
    {Recovery::rebuild, "rebuild"}, {Recovery::openSettings, "openSettings"}, {Recovery::openJobs, "openJobs"},
    {Recovery::revealOutput, "revealOutput"}, {Recovery::reportProblem, "reportProblem"},
}};

using Stage = TovrinDiagnosticStage;
// The case is export_ because export is a C++ keyword; the stored string has no underscore. Unlike
// the other tables, a stored string missing from this one is tolerated when a context is decoded.
constexpr json::EnumNames<Stage, 11> kStageNames{{
    {Stage::prepare, "prepare"}, {Stage::enumerate, "enumerate"}, {Stage::extractAudio, "extractAudio"},
    {Stage::recognize, "recognize"}, {Stage::writeSidecar, "writeSidecar"}, {Stage::updateIndex, "updateIndex"},
    {Stage::query, "query"}, {Stage::export_, "export"}, {Stage::cleanup, "cleanup"}, {Stage::persist, "persist"},
    {Stage::restore, "restore"},
}};

using Area = TovrinErrorArea;
// One area with both of its strings. The three columns don't fit the pair tables above, so the
// lookups for areas loop over the rows themselves.
struct AreaRow {
    Area area;
    // Must equal the middle part of the codes in kCodeRows, since area() finds the area of a code
    // by this string.
    const char* raw;
    // May differ from the case name: Area::watch logs as "MomentWatch".
    const char* category;
};
// The size must equal the number of rows. A spare row would hold null strings, and fromRaw
// compares its input with every row it passes.
constexpr std::array<AreaRow, 10> kAreaRows{{
    {Area::app, "APP", "App"},
    {Area::file, "FIL", "Files"},
    {Area::media, "MED", "Media"},
    {Area::transcription, "TRN", "Transcription"},
    {Area::index, "IDX", "Index"},
    {Area::search, "SEA", "Search"},
    {Area::watch, "WAT", "MomentWatch"},
    {Area::export_, "EXP", "Export"},
    {Area::jobs, "JOB", "Jobs"},
    {Area::support, "SUP", "Support"},
}};

using Op = TovrinOperationID;
// The string is the lasting identity of an operation and need not follow the case name:
// fileManagerOpen is stored as "filesystem.finder-open". The part before the dot is not an area's
// raw value either, as "filesystem" and "FIL" show.
constexpr json::EnumNames<Op, 32> kOperationNames{{
    {Op::appLaunch, "app.launch"},
    {Op::appUpdate, "app.update"},
    {Op::externalOpen, "app.external-open"},
    {Op::folderLoad, "filesystem.folder-load"},
    {Op::fileRename, "filesystem.rename"},
    {Op::fileMove, "filesystem.move"},
    {Op::moveToTrash, "filesystem.trash"},
    {Op::companionMutation, "filesystem.companion-mutation"},
    {Op::fileManagerOpen, "filesystem.finder-open"},
    {Op::mediaPlayback, "media.playback"},
    {Op::imageDecode, "media.image-decode"},
    {Op::documentPreview, "media.document-preview"},
    {Op::thumbnailGeneration, "media.thumbnail"},
    {Op::snapshotExport, "media.snapshot"},
    {Op::transcription, "transcription.recognize"},
    {Op::transcriptCommit, "transcription.commit"},
    {Op::indexOpen, "index.open"},
    {Op::indexQuery, "index.query"},
    {Op::indexMaintenance, "index.maintenance"},
    {Op::embedding, "index.embedding"},
    {Op::transcriptSearch, "search.transcript"},
    {Op::watchValidation, "watch.validation"},
    {Op::watchStore, "watch.store"},
    {Op::watchQuery, "watch.query"},
    {Op::outputDestination, "export.destination"},
    {Op::clipExport, "export.clip"},
    {Op::supercutExport, "export.supercut"},
    {Op::transcriptExport, "export.transcript"},
    {Op::jobsHistory, "jobs.history"},
    {Op::jobsOutput, "jobs.output"},
    {Op::diagnosticJournal, "support.journal"},
    {Op::diagnosticReport, "support.report"},
}};

using Code = TovrinErrorCode;
// Joins a code to its support code and its defaults. The code is repeated in the row so that
// codeRow can check that the row it reached by position is the right one.
struct CodeRow {
    Code code;
    // Needs exactly three non-empty parts split by '-', with a middle part found in kAreaRows;
    // otherwise area() throws for this code.
    const char* raw;
    TovrinCatalogEntry entry;
};
// Marks the rows whose failures offer no recovery unless an override names one.
constexpr std::optional<Recovery> kNone = std::nullopt;

// One row per code, in declaration order.
const std::array<CodeRow, 43> kCodeRows{{
    {Code::operationFailed, "TVR-APP-0001", {Severity::error, Settlement::failed, Recovery::reportProblem}},
    {Code::launchConfigurationFailed, "TVR-APP-0002", {Severity::error, Settlement::failed, Recovery::reportProblem}},
    {Code::externalItemUnavailable, "TVR-APP-0003", {Severity::warning, Settlement::unavailable, Recovery::reselect}},
    {Code::updateCheckFailed, "TVR-APP-0004", {Severity::warning, Settlement::unavailable, Recovery::retry}},
    {Code::updateVerificationFailed, "TVR-APP-0005", {Severity::error, Settlement::failed, Recovery::reportProblem}},
    {Code::updateInstallationFailed, "TVR-APP-0006", {Severity::error, Settlement::failed, Recovery::reportProblem}},
    {Code::folderLoadFailed, "TVR-FIL-0001", {Severity::warning, Settlement::failed, Recovery::reselect}},
    {Code::permissionDenied, "TVR-FIL-0002", {Severity::warning, Settlement::unavailable, Recovery::openSettings}},
    {Code::renameFailed, "TVR-FIL-0003", {Severity::error, Settlement::failed, Recovery::retry}},
    {Code::moveFailed, "TVR-FIL-0004", {Severity::error, Settlement::failed, Recovery::retry}},
    {Code::trashFailed, "TVR-FIL-0005", {Severity::error, Settlement::failed, Recovery::retry}},
    {Code::companionMutationFailed, "TVR-FIL-0006", {Severity::fault, Settlement::partial, Recovery::reportProblem}},
    {Code::playbackFailed, "TVR-MED-0001", {Severity::warning, Settlement::failed, Recovery::retry}},
    {Code::imageDecodeFailed, "TVR-MED-0002", {Severity::warning, Settlement::unsupported, kNone}},
    {Code::documentPreviewFailed, "TVR-MED-0003", {Severity::warning, Settlement::unsupported, kNone}},
    {Code::thumbnailFailed, "TVR-MED-0004", {Severity::notice, Settlement::failed, kNone}},
    {Code::snapshotFailed, "TVR-MED-0005", {Severity::error, Settlement::failed, Recovery::reselect}},
    {Code::noAudioTrack, "TVR-TRN-0001", {Severity::notice, Settlement::unsupported, kNone}},
    {Code::audioExtractionFailed, "TVR-TRN-0002", {Severity::error, Settlement::failed, Recovery::retry}},
    {Code::recognitionFailed, "TVR-TRN-0003", {Severity::error, Settlement::failed, Recovery::retry}},
    {Code::speechAssetsUnavailable, "TVR-TRN-0004", {Severity::warning, Settlement::unavailable, Recovery::openSettings}},
    {Code::transcriptCommitFailed, "TVR-TRN-0005", {Severity::error, Settlement::partial, Recovery::retry}},
    {Code::transcriptUnreadable, "TVR-TRN-0006", {Severity::warning, Settlement::failed, Recovery::retry}},
    {Code::indexOpenFailed, "TVR-IDX-0001", {Severity::error, Settlement::failed, Recovery::rebuild}},
    {Code::indexQueryFailed, "TVR-IDX-0002", {Severity::error, Settlement::failed, Recovery::retry}},
    {Code::indexRebuildFailed, "TVR-IDX-0003", {Severity::error, Settlement::failed, Recovery::rebuild}},
    {Code::embeddingFailed, "TVR-IDX-0004", {Severity::warning, Settlement::failed, Recovery::retry}},
    {Code::searchFailed, "TVR-SEA-0001", {Severity::warning, Settlement::failed, Recovery::retry}},
    {Code::watchValidationFailed, "TVR-WAT-0001", {Severity::warning, Settlement::unsupported, Recovery::reselect}},
    {Code::watchStoreFailed, "TVR-WAT-0002", {Severity::error, Settlement::failed, Recovery::retry}},
    {Code::watchQueryFailed, "TVR-WAT-0003", {Severity::warning, Settlement::failed, Recovery::retry}},
    {Code::watchSourceUnavailable, "TVR-WAT-0004", {Severity::warning, Settlement::unavailable, Recovery::reconnect}},
    {Code::destinationUnavailable, "TVR-EXP-0001", {Severity::warning, Settlement::unavailable, Recovery::reselect}},
    {Code::clipExportFailed, "TVR-EXP-0002", {Severity::error, Settlement::failed, Recovery::retry}},
    {Code::supercutExportFailed, "TVR-EXP-0003", {Severity::error, Settlement::failed, Recovery::retry}},
    {Code::transcriptExportFailed, "TVR-EXP-0004", {Severity::error, Settlement::failed, Recovery::retry}},
    {Code::partialOutputCleanupFailed, "TVR-EXP-0005", {Severity::fault, Settlement::partial, Recovery::reportProblem}},
    {Code::historyLoadFailed, "TVR-JOB-0001", {Severity::warning, Settlement::failed, kNone}},
    {Code::historyWriteFailed, "TVR-JOB-0002", {Severity::warning, Settlement::failed, Recovery::reportProblem}},
    {Code::outputUnavailable, "TVR-JOB-0003", {Severity::notice, Settlement::unavailable, kNone}},
    {Code::journalLoadFailed, "TVR-SUP-0001", {Severity::warning, Settlement::failed, kNone}},
    {Code::journalWriteFailed, "TVR-SUP-0002", {Severity::warning, Settlement::failed, kNone}},
    {Code::reportExportFailed, "TVR-SUP-0003", {Severity::error, Settlement::failed, Recovery::reselect}},
}};

// Runs parallel to kCodeRows: caseName and errorCodeFromCaseName join the two by index alone. A
// new code therefore goes to the same position in the enum, in kCodeRows and here, and both array
// sizes grow with it.
constexpr std::array<const char*, 43> kCodeCaseNames{{
    "operationFailed",
    "launchConfigurationFailed",
    "externalItemUnavailable",
    "updateCheckFailed",
    "updateVerificationFailed",
    "updateInstallationFailed",
    "folderLoadFailed",
    "permissionDenied",
    "renameFailed",
    "moveFailed",
    "trashFailed",
    "companionMutationFailed",
    "playbackFailed",
    "imageDecodeFailed",
    "documentPreviewFailed",
    "thumbnailFailed",
    "snapshotFailed",
    "noAudioTrack",
    "audioExtractionFailed",
    "recognitionFailed",
    "speechAssetsUnavailable",
    "transcriptCommitFailed",
    "transcriptUnreadable",
    "indexOpenFailed",
    "indexQueryFailed",
    "indexRebuildFailed",
    "embeddingFailed",
    "searchFailed",
    "watchValidationFailed",
    "watchStoreFailed",
    "watchQueryFailed",
    "watchSourceUnavailable",
    "destinationUnavailable",
    "clipExportFailed",
    "supercutExportFailed",
    "transcriptExportFailed",
    "partialOutputCleanupFailed",
    "historyLoadFailed",
    "historyWriteFailed",
    "outputUnavailable",
    "journalLoadFailed",
    "journalWriteFailed",
    "reportExportFailed",
}};

// Finds the row by position instead of searching. The enum starts at 1, so renameFailed, the ninth
// case, has value 9 and index 8, the row of "TVR-FIL-0003". The result refers into the table
// itself, which caseName relies on.
const CodeRow& codeRow(Code code) {
    // Declaration order matches the table, so the case value indexes it.
    const auto index = static_cast<std::size_t>(code) - 1;
    // A value of 0 wraps to the largest size_t on the subtraction and is caught by the bounds
    // test. The second test catches a row that is out of step with the enum, so a misplaced row
    // throws instead of lending its defaults to another code.
    if (index >= kCodeRows.size() || kCodeRows[index].code != code) throw std::logic_error("error code outside the catalogue");
    return kCodeRows[index];
}

// Copies the enum column of a name table, so the order of the result is the order of the rows.
template <typename E, std::size_t N>
std::array<E, N> casesOf(const json::EnumNames<E, N>& names) {
    std::array<E, N> cases{};
    for (std::size_t i = 0; i < N; ++i) cases[i] = names[i].first;
    return cases;
}

// Spelled out as ASCII ranges so that the answer does not depend on the locale, as isalnum would,
// and so that bytes above 127 are refused whatever the sign of char.
bool isIdentifierCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

const char* rawValue(TovrinFailureSeverity value) { return json::enumRaw(value, kSeverityNames); }
const char* rawValue(TovrinFailureSettlement value) { return json::enumRaw(value, kSettlementNames); }
const char* rawValue(TovrinRecoveryAction value) { return json::enumRaw(value, kRecoveryNames); }
const char* rawValue(TovrinDiagnosticStage value) { return json::enumRaw(value, kStageNames); }
const char* rawValue(TovrinOperationID value) { return json::enumRaw(value, kOperationNames); }
// Throws std::logic_error for a value outside the enum, through codeRow.
const char* rawValue(TovrinErrorCode value) { return codeRow(value).raw; }
const char* rawValue(TovrinErrorArea value) {
    for (const auto& row : kAreaRows)
        if (row.area == value) return row.raw;
    // Reached only by a value with no row, such as a number cast to the enum or a new area not yet
    // added to kAreaRows.
    throw std::logic_error("error area without a raw name");
}

const char* loggerCategory(TovrinErrorArea value) {
    for (const auto& row : kAreaRows)
        if (row.area == value) return row.category;
    throw std::logic_error("error area without a category");
}

// The specialisations for the plain enumerations search the same table that rawValue reads, so a
// raw string leads back to its case.
template <> std::optional<TovrinFailureSeverity> fromRaw(std::string_view raw) { return json::enumFromRaw(raw, kSeverityNames); }
template <> std::optional<TovrinFailureSettlement> fromRaw(std::string_view raw) { return json::enumFromRaw(raw, kSettlementNames); }
template <> std::optional<TovrinRecoveryAction> fromRaw(std::string_view raw) { return json::enumFromRaw(raw, kRecoveryNames); }
template <> std::optional<TovrinDiagnosticStage> fromRaw(std::string_view raw) { return json::enumFromRaw(raw, kStageNames); }
template <> std::optional<TovrinOperationID> fromRaw(std::string_view raw) { return json::enumFromRaw(raw, kOperationNames); }
template <> std::optional<TovrinErrorArea> fromRaw(std::string_view raw) {
    for (const auto& row : kAreaRows)
        if (raw == row.raw) return row.area;
    return std::nullopt;
}
// Searches by string, so it does not depend on row order. "TVR-FIL-0003" gives renameFailed;
// "tvr-fil-0003" or the case name "renameFailed" gives nullopt.
template <> std::optional<TovrinErrorCode> fromRaw(std::string_view raw) {
    for (const auto& row : kCodeRows)
        if (raw == row.raw) return row.code;
    return std::nullopt;
}

// The returned span only points at the array, so the array must be static: a local one would be
// gone before the caller read it. It is built on the first call, and the language makes that
// initialisation thread-safe. The other specialisations work the same way.
template <> std::span<const TovrinFailureSeverity> allCases() {
    static const auto cases = casesOf(kSeverityNames);
    return cases;
}
template <> std::span<const TovrinFailureSettlement> allCases() {
    static const auto cases = casesOf(kSettlementNames);
    return cases;
}
template <> std::span<const TovrinRecoveryAction> allCases() {
    static const auto cases = casesOf(kRecoveryNames);
    return cases;
}
template <> std::span<const TovrinDiagnosticStage> allCases() {
    static const auto cases = casesOf(kStageNames);
    return cases;
}
template <> std::span<const TovrinOperationID> allCases() {
    static const auto cases = casesOf(kOperationNames);
    return cases;
}
// Area rows are structs and not pairs, so casesOf can't take them and the lambda copies the column
// instead. The result keeps the order of kAreaRows.
template <> std::span<const TovrinErrorArea> allCases() {
    static const auto cases = [] {
        std::array<TovrinErrorArea, kAreaRows.size()> out{};
        for (std::size_t i = 0; i < kAreaRows.size(); ++i) out[i] = kAreaRows[i].area;
        return out;
    }();
    return cases;
}
template <> std::span<const TovrinErrorCode> allCases() {
    static const auto cases = [] {
        std::array<TovrinErrorCode, kCodeRows.size()> out{};
        for (std::size_t i = 0; i < kCodeRows.size(); ++i) out[i] = kCodeRows[i].code;
        return out;
    }();
    return cases;
}

// The distance of the row from the start of kCodeRows is its index, which picks the name from the
// parallel array. For renameFailed that is 8. An unknown code throws in codeRow before any
// arithmetic.
const char* caseName(TovrinErrorCode code) {
    return kCodeCaseNames[static_cast<std::size_t>(&codeRow(code) - kCodeRows.data())];
}

// The reverse of caseName: the index of the matching name selects the row. It takes case names
// only; for a support code such as "TVR-FIL-0003" use fromRaw.
std::optional<TovrinErrorCode> errorCodeFromCaseName(std::string_view name) {
    for (std::size_t i = 0; i < kCodeCaseNames.size(); ++i)
        if (name == kCodeCaseNames[i]) return kCodeRows[i].code;
    return std::nullopt;
}

// The reference points into the static table and stays valid while the program runs.
const TovrinCatalogEntry& catalogEntry(TovrinErrorCode code) { return codeRow(code).entry; }

// Derives the area from the support code, so no second mapping has to be kept in step. For
// "TVR-FIL-0003" the dashes are at 3 and 7, the part between them is "FIL", and that is
// Area::file.
TovrinErrorArea area(TovrinErrorCode code) {
    const std::string_view raw = codeRow(code).raw;
    const auto first = raw.find('-');
    // When there is no first dash the search stops here: npos + 1 would wrap to 0 and start again
    // from the beginning.
    const auto second = first == std::string_view::npos ? first : raw.find('-', first + 1);
    // Accepts exactly two dashes with text before, between and after them. The conditions run in
    // order, so the third search starts only from a dash that was found.
    if (second == std::string_view::npos || raw.find('-', second + 1) != std::string_view::npos || first == 0 ||
        second == first + 1 || second + 1 == raw.size())
        throw std::logic_error("malformed support code");
    if (auto value = fromRaw<TovrinErrorArea>(raw.substr(first + 1, second - first - 1))) return *value;
    throw std::logic_error("support code names no area");
}

// --- Diagnostic context ---------------------------------------------------

std::optional<std::string> TovrinDiagnosticContext::sanitizedIdentifier(std::optional<std::string_view> value) {
    // The length is in bytes: 128 are kept, 129 are dropped. The test for empty is needed because
    // all_of is true for an empty range.
    if (!value || value->empty() || value->size() > kMaximumIdentifierLength) return std::nullopt;
    // One bad character drops the whole value, so "my domain" gives nothing instead of a shortened
    // "mydomain".
    if (!std::all_of(value->begin(), value->end(), isIdentifierCharacter)) return std::nullopt;
    return std::string(*value);
}

// An absent count stays absent and does not become 0. Present ones are pulled into range: -5
// becomes 0 and 2000000 becomes 1000000.
std::optional<std::int64_t> TovrinDiagnosticContext::clampedCount(std::optional<std::int64_t> count) {
    if (!count) return std::nullopt;
    return std::clamp<std::int64_t>(*count, 0, kMaximumCount);
}

// Copies everything first, then replaces the three fields that have rules. The native code, the
// stage and the availability flag pass through unchanged.
TovrinDiagnosticContext::TovrinDiagnosticContext(const Values& values) : m_values(values) {
    m_values.nativeErrorDomain = values.nativeErrorDomain ? sanitizedIdentifier(*values.nativeErrorDomain) : std::nullopt;
    m_values.itemCount = clampedCount(values.itemCount);
    m_values.attemptCount = clampedCount(values.attemptCount);
}

// Makes no test for success: an error_code with value 0 still yields a domain and the code 0, so
// callers pass one that holds an error.
TovrinDiagnosticContext TovrinDiagnosticContext::fromError(const std::error_code& error,
                                                            std::optional<TovrinDiagnosticStage> stage) {
    Values values;
    const auto& category = error.category();
    // Both standard categories share one domain, so the same errno value reads alike whichever
    // category carried it. Another category, such as std::future_category, gives its own name,
    // "future", which the constructor below then sanitises.
    values.nativeErrorDomain = (category == std::generic_category() || category == std::system_category())
                                   ? std::string("POSIX")
                                   : std::string(category.name());
    values.nativeErrorCode = error.value();
    values.stage = stage;
    return TovrinDiagnosticContext(values);
}

TovrinDiagnosticContext TovrinDiagnosticContext::fromError(const DatabaseError& error,
                                                            std::optional<TovrinDiagnosticStage> stage) {
    Values values;
    values.nativeErrorDomain = "SQLite";
    values.nativeErrorCode = error.extendedCode();
    values.stage = stage;
    return TovrinDiagnosticContext(values);
}

// Picks the overload by the dynamic type of the exception. The text of what() is never copied,
// because it may contain a file path.
TovrinDiagnosticContext TovrinDiagnosticContext::fromException(const std::exception& error,
                                                                std::optional<TovrinDiagnosticStage> stage) {
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error)) return fromError(*database, stage);
    // Also catches classes derived from std::system_error, such as
    // std::filesystem::filesystem_error; only the code is taken, not the paths.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return fromError(system->code(), stage);
    Values values;
    values.stage = stage;
    return TovrinDiagnosticContext(values);
}

// The type behind an exception_ptr can only be learned by throwing it again, so it is rethrown
// here and caught at once. Nothing of it leaves this function.
TovrinDiagnosticContext TovrinDiagnosticContext::fromException(const std::exception_ptr& error,
                                                                std::optional<TovrinDiagnosticStage> stage) {
    // std::rethrow_exception must not be given a null pointer, so a null one goes straight to the
    // result that holds just the stage.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return fromException(e, stage);
        } catch (...) {
        }
    }
    Values values;
    values.stage = stage;
    return TovrinDiagnosticContext(values);
}

// Starts from the default constructor because the one taking Values would sanitise and clamp. A
// stored record thus compares equal to what was written; sanitized() applies the rules when they
// are wanted.
TovrinDiagnosticContext TovrinDiagnosticContext::fromStored(const Values& values) {
    TovrinDiagnosticContext context;
    context.m_values = values;
    return context;
}

// Asks whether fields are present, not what they hold: a count of 0 or a resourceAvailable of
// false makes the context non-empty.
bool TovrinDiagnosticContext::isEmpty() const {
    return !m_values.nativeErrorDomain && !m_values.nativeErrorCode && !m_values.stage && !m_values.itemCount &&
           !m_values.attemptCount && !m_values.resourceAvailable;
}

// Values has no comparison of its own, so the fields are listed here. A field added to Values must
// be added to this list too, or contexts, and the failures that hold them, compare equal although
// it differs.
bool operator==(const TovrinDiagnosticContext& a, const TovrinDiagnosticContext& b) {
    const auto& x = a.m_values;
    const auto& y = b.m_values;
    return x.nativeErrorDomain == y.nativeErrorDomain && x.nativeErrorCode == y.nativeErrorCode && x.stage == y.stage &&
           x.itemCount == y.itemCount && x.attemptCount == y.attemptCount && x.resourceAvailable == y.resourceAvailable;
}

// --- Failure ----------------------------------------------------------------

TovrinFailure::TovrinFailure(TovrinErrorCode code, TovrinOperationID operation, TovrinFailurePresentation presentation,
                             TovrinDiagnosticContext diagnosticContext, const TovrinFailureOverrides& overrides,
                             Uuid correlationID)
    : code(code),
      operation(operation),
      severity(overrides.severity.value_or(catalogEntry(code).severity)),
      settlement(overrides.settlement.value_or(catalogEntry(code).settlement)),
      presentation(std::move(presentation)),
      recovery(overrides.recovery ? overrides.recovery : catalogEntry(code).recovery),
      diagnosticContext(std::move(diagnosticContext)),
      correlationID(correlationID) {}

// Leaves out the title and the recovery suggestion, so a caller that shows this text alone must
// add them itself.
std::string TovrinFailure::errorDescription() const {
    return presentation.message + "\n\nCode: " + rawValue(code);
}

// The area is the caller's choice and is not derived from the code, so a failure can be reported
// under another area than the one its support code names. Inside this function the parameter hides
// the free function area().
void TovrinFailure::report(TovrinErrorArea area) const { reportFailure(*this, area); }

// --- JSON -------------------------------------------------------------------

Json encodeDiagnosticContext(const TovrinDiagnosticContext& context) {
    Json object = Json::object();
    const auto& v = context.values();
    json::setOptional(object, "nativeErrorDomain", v.nativeErrorDomain);
    json::setOptional(object, "nativeErrorCode", v.nativeErrorCode);
    // Written as its raw string, so stages can be reordered in the enum without changing the
    // meaning of stored records.
    if (v.stage) object["stage"] = rawValue(*v.stage);
    json::setOptional(object, "itemCount", v.itemCount);
    json::setOptional(object, "attemptCount", v.attemptCount);
    json::setOptional(object, "resourceAvailable", v.resourceAvailable);
    return object;
}

TovrinDiagnosticContext decodeDiagnosticContext(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("expected an object for the diagnostic context");
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = json::optionalString(object, "nativeErrorDomain");
    values.nativeErrorCode = json::optionalInt64(object, "nativeErrorCode");
    // A stage a newer build added reads as no stage: the context is what the
    // record can do without, and the rest of the record stays readable.
    if (auto it = object.find("stage"); it != object.end() && !it->is_null()) {
        // A stage of the wrong type means a damaged record and throws, whereas an unknown string
        // is accepted. A null was already treated as absent above.
        if (!it->is_string()) throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {}, "\"stage\" is not a string");
        // An unknown string gives an empty optional, which is stored as no stage.
        values.stage = json::enumFromRaw(it->get_ref<const std::string&>(), kStageNames);
    }
    values.itemCount = json::optionalInt64(object, "itemCount");
    values.attemptCount = json::optionalInt64(object, "attemptCount");
    values.resourceAvailable = json::optionalBool(object, "resourceAvailable");
    // Goes through fromStored, so a stored count above the maximum or a domain with odd characters
    // survives reading unchanged.
    return TovrinDiagnosticContext::fromStored(values);
}

// Writes the values the failure ended up with, after any overrides. A record therefore keeps its
// severity and settlement even if the catalogue's defaults change later.
Json encodeFailure(const TovrinFailure& failure) {
    Json presentation = {{"title", failure.presentation.title}, {"message", failure.presentation.message}};
    json::setOptional(presentation, "recoverySuggestion", failure.presentation.recoverySuggestion);
    Json object = {
        {"code", rawValue(failure.code)},
        {"operation", rawValue(failure.operation)},
        {"severity", rawValue(failure.severity)},
        {"settlement", rawValue(failure.settlement)},
        {"presentation", std::move(presentation)},
        {"diagnosticContext", encodeDiagnosticContext(failure.diagnosticContext)},
        {"correlationID", failure.correlationID.string()},
    };
    // A missing key is how "no recovery" is stored, and decodeFailure reads it that way.
    if (failure.recovery) object["recovery"] = rawValue(*failure.recovery);
    return object;
}

namespace {

// Reads a required string and turns it into its case. Unlike the stage of a context, an unknown
// string here throws, and the message names both the value and the key, for example "TVR-FIL-9999"
// for "code".
template <typename E>
E decodeRaw(const Json& object, const char* key) {
    const std::string raw = json::requireString(object, key);
    if (auto value = fromRaw<E>(raw)) return *value;
    throw json::DecodingError(std::string("unknown value \"") + raw + "\" for \"" + key + "\"");
}

}  // namespace

// Reads the parts in turn and lets the first bad one throw, so no half-filled failure is ever
// returned. The record is then built through the ordinary constructor, with stored values in place
// of the defaults.
TovrinFailure decodeFailure(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("expected an object for a failure");
    const auto code = decodeRaw<TovrinErrorCode>(object, "code");
    const auto operation = decodeRaw<TovrinOperationID>(object, "operation");
    // Severity and settlement are both required keys, so both overrides are set and the
    // catalogue's defaults for them are not used.
    TovrinFailureOverrides overrides;
    overrides.severity = decodeRaw<TovrinFailureSeverity>(object, "severity");
    overrides.settlement = decodeRaw<TovrinFailureSettlement>(object, "settlement");
    const Json& presentationObject = json::require(object, "presentation");
    if (!presentationObject.is_object()) throw json::DecodingError("expected an object for \"presentation\"");
    TovrinFailurePresentation presentation{json::requireString(presentationObject, "title"),
                                           json::requireString(presentationObject, "message"),
                                           json::optionalString(presentationObject, "recoverySuggestion")};
    // Kept out of the overrides, where an absent recovery means "take the default". A stored
    // renameFailed without recovery would otherwise come back with retry from its catalogue row.
    std::optional<TovrinRecoveryAction> recovery;
    // A null counts as absent, but a recovery that is present must be a known string or decodeRaw
    // throws.
    if (auto it = object.find("recovery"); it != object.end() && !it->is_null())
        recovery = decodeRaw<TovrinRecoveryAction>(object, "recovery");
    // The context object itself is required, though each key in it is optional: an empty object is
    // accepted, a missing one is not.
    auto context = decodeDiagnosticContext(json::require(object, "diagnosticContext"));
    const auto idText = json::requireString(object, "correlationID");
    const auto id = Uuid::parse(idText);
    if (!id) throw json::DecodingError("\"correlationID\" is not a UUID");

    // The stored ID is passed on explicitly; left out, the constructor would give the record a new
    // random one and break its link to other mentions of the same failure.
    TovrinFailure failure(code, operation, std::move(presentation), std::move(context), overrides, *id);
    // A stored failure without recovery has none, whatever the catalogue says.
    failure.recovery = recovery;
    return failure;
}

}  // namespace tovrin
