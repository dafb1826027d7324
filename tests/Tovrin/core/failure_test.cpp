/*
 * Checks the failure model from its fixed tables up to its stored form: enumeration strings first,
 * then the diagnostic context, then whole failures and their JSON. kCodes is the expected
 * catalogue written out by hand, so a changed support code, severity, settlement or recovery shows
 * up as a failed test. The later tests lean on those rows: a value left out when a failure is
 * constructed comes from the catalogue, while decoding takes what the JSON holds and leaves an
 * absent recovery absent. The tests share only constants, so they can run in any order.
 */
#include "Tovrin/core/core.h"

#include "Tovrin/database/database.h"

#include <gtest/gtest.h>

#include <set>

using namespace tovrin;

namespace {

using S = TovrinFailureSeverity;
using T = TovrinFailureSettlement;
using R = TovrinRecoveryAction;
using Area = TovrinErrorArea;
using Code = TovrinErrorCode;

// One expected catalogue row. An empty recovery means the catalogue suggests no action for that
// code, which is a checked value in its own right and not a gap in the table.
struct CodeCase {
    Code code;
    const char* supportCode;
    Area area;
    S severity;
    T settlement;
    std::optional<R> recovery;
};

const std::optional<R> none = std::nullopt;

// Rows stand in the declaration order of the enumeration, because row i is compared with
// allCases()[i]; a new code goes in at its declared place, not at the end. The middle part of each
// support code is the raw string of its area, and the number starts again at 0001 in each area, as
// in TVR-FIL-0001 after TVR-APP-0006.
const CodeCase kCodes[] = {
    {Code::operationFailed, "TVR-APP-0001", Area::app, S::error, T::failed, R::reportProblem},
    {Code::launchConfigurationFailed, "TVR-APP-0002", Area::app, S::error, T::failed, R::reportProblem},
    {Code::externalItemUnavailable, "TVR-APP-0003", Area::app, S::warning, T::unavailable, R::reselect},
    {Code::updateCheckFailed, "TVR-APP-0004", Area::app, S::warning, T::unavailable, R::retry},
    {Code::updateVerificationFailed, "TVR-APP-0005", Area::app, S::error, T::failed, R::reportProblem},
    {Code::updateInstallationFailed, "TVR-APP-0006", Area::app, S::error, T::failed, R::reportProblem},
    {Code::folderLoadFailed, "TVR-FIL-0001", Area::file, S::warning, T::failed, R::reselect},
    {Code::permissionDenied, "TVR-FIL-0002", Area::file, S::warning, T::unavailable, R::openSettings},
    {Code::renameFailed, "TVR-FIL-0003", Area::file, S::error, T::failed, R::retry},
    {Code::moveFailed, "TVR-FIL-0004", Area::file, S::error, T::failed, R::retry},
    {Code::trashFailed, "TVR-FIL-0005", Area::file, S::error, T::failed, R::retry},
    {Code::companionMutationFailed, "TVR-FIL-0006", Area::file, S::fault, T::partial, R::reportProblem},
    {Code::playbackFailed, "TVR-MED-0001", Area::media, S::warning, T::failed, R::retry},
    {Code::imageDecodeFailed, "TVR-MED-0002", Area::media, S::warning, T::unsupported, none},
    {Code::documentPreviewFailed, "TVR-MED-0003", Area::media, S::warning, T::unsupported, none},
    {Code::thumbnailFailed, "TVR-MED-0004", Area::media, S::notice, T::failed, none},
    {Code::snapshotFailed, "TVR-MED-0005", Area::media, S::error, T::failed, R::reselect},
    {Code::noAudioTrack, "TVR-TRN-0001", Area::transcription, S::notice, T::unsupported, none},
    {Code::audioExtractionFailed, "TVR-TRN-0002", Area::transcription, S::error, T::failed, R::retry},
    {Code::recognitionFailed, "TVR-TRN-0003", Area::transcription, S::error, T::failed, R::retry},
    {Code::speechAssetsUnavailable, "TVR-TRN-0004", Area::transcription, S::warning, T::unavailable, R::openSettings},
    {Code::transcriptCommitFailed, "TVR-TRN-0005", Area::transcription, S::error, T::partial, R::retry},
    {Code::transcriptUnreadable, "TVR-TRN-0006", Area::transcription, S::warning, T::failed, R::retry},
    {Code::indexOpenFailed, "TVR-IDX-0001", Area::index, S::error, T::failed, R::rebuild},
    {Code::indexQueryFailed, "TVR-IDX-0002", Area::index, S::error, T::failed, R::retry},
    {Code::indexRebuildFailed, "TVR-IDX-0003", Area::index, S::error, T::failed, R::rebuild},
    {Code::embeddingFailed, "TVR-IDX-0004", Area::index, S::warning, T::failed, R::retry},
    {Code::searchFailed, "TVR-SEA-0001", Area::search, S::warning, T::failed, R::retry},
    {Code::watchValidationFailed, "TVR-WAT-0001", Area::watch, S::warning, T::unsupported, R::reselect},
    {Code::watchStoreFailed, "TVR-WAT-0002", Area::watch, S::error, T::failed, R::retry},
    {Code::watchQueryFailed, "TVR-WAT-0003", Area::watch, S::warning, T::failed, R::retry},
    {Code::watchSourceUnavailable, "TVR-WAT-0004", Area::watch, S::warning, T::unavailable, R::reconnect},
    {Code::destinationUnavailable, "TVR-EXP-0001", Area::export_, S::warning, T::unavailable, R::reselect},
    {Code::clipExportFailed, "TVR-EXP-0002", Area::export_, S::error, T::failed, R::retry},
    {Code::supercutExportFailed, "TVR-EXP-0003", Area::export_, S::error, T::failed, R::retry},
    {Code::transcriptExportFailed, "TVR-EXP-0004", Area::export_, S::error, T::failed, R::retry},
    {Code::partialOutputCleanupFailed, "TVR-EXP-0005", Area::export_, S::fault, T::partial, R::reportProblem},
    {Code::historyLoadFailed, "TVR-JOB-0001", Area::jobs, S::warning, T::failed, none},
    {Code::historyWriteFailed, "TVR-JOB-0002", Area::jobs, S::warning, T::failed, R::reportProblem},
    {Code::outputUnavailable, "TVR-JOB-0003", Area::jobs, S::notice, T::unavailable, none},
    {Code::journalLoadFailed, "TVR-SUP-0001", Area::support, S::warning, T::failed, none},
    {Code::journalWriteFailed, "TVR-SUP-0002", Area::support, S::warning, T::failed, none},
    {Code::reportExportFailed, "TVR-SUP-0003", Area::support, S::error, T::failed, R::reselect},
};

// The fields are title, message and recovery suggestion, in that order. Later tests look for the
// message and the suggestion word for word, so a change of wording here has to be made there too.
TovrinFailurePresentation samplePresentation() {
    return {"Rename Failed", "The item could not be renamed.", "Confirm the item is available and try again."};
}

}  // namespace

TEST(TovrinErrorCode, CatalogueMatchesEveryCodeInDeclarationOrder) {
    const auto cases = allCases<TovrinErrorCode>();
    // An assertion and not an expectation, because the loop below indexes kCodes up to
    // cases.size(); with a row too few it would read past the end of the table.
    ASSERT_EQ(cases.size(), std::size(kCodes));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& expected = kCodes[i];
        // Names the row in each message, since the loop would otherwise report only a line shared
        // by all codes.
        SCOPED_TRACE(expected.supportCode);
        EXPECT_EQ(cases[i], expected.code);
        EXPECT_STREQ(rawValue(expected.code), expected.supportCode);
        // The lookup returns an optional, so this fails both for a wrong code and for no code at
        // all.
        EXPECT_EQ(fromRaw<TovrinErrorCode>(expected.supportCode), expected.code);
        EXPECT_EQ(area(expected.code), expected.area);
        // Compares severity, settlement and recovery in one step. For imageDecodeFailed, for
        // example, the entry must be warning, unsupported and an empty recovery.
        EXPECT_EQ(catalogEntry(expected.code), (TovrinCatalogEntry{expected.severity, expected.settlement, expected.recovery}));
    }
}

TEST(TovrinErrorCode, CaseNamesRoundTrip) {
    // A set drops repeats, so two codes sharing one name would leave it smaller than the number of
    // codes.
    std::set<std::string> names;
    for (auto code : allCases<TovrinErrorCode>()) {
        names.insert(caseName(code));
        EXPECT_EQ(errorCodeFromCaseName(caseName(code)), code);
    }
    // The count is written out, so adding a code means raising it here as well as adding a row to
    // kCodes.
    EXPECT_EQ(names.size(), 43u);
    EXPECT_STREQ(caseName(Code::operationFailed), "operationFailed");
    EXPECT_STREQ(caseName(Code::partialOutputCleanupFailed), "partialOutputCleanupFailed");
    EXPECT_STREQ(caseName(Code::reportExportFailed), "reportExportFailed");
    // The capital R is the only difference from renameFailed, so the lookup by case name may not
    // fold case.
    EXPECT_FALSE(errorCodeFromCaseName("RenameFailed").has_value());
}

TEST(TovrinErrorCode, RawLookupIsExactAndCaseSensitive) {
    // Near misses of TVR-APP-0001: lower case, a shortened number, 0007 where the area ends at
    // 0006, a space before or after, nothing, and the area alone. A lookup that trimmed, folded
    // case or matched a prefix would accept one of them.
    for (const char* raw : {"tvr-app-0001", "TVR-APP-1", "TVR-APP-0007", " TVR-APP-0001", "TVR-APP-0001 ", "", "APP"})
        EXPECT_FALSE(fromRaw<TovrinErrorCode>(raw).has_value()) << raw;
}

TEST(TovrinErrorArea, RawStringsAndLoggerCategories) {
    // Each row holds the area, its raw string and its logger category. The two strings are
    // independent: watch is WAT in support codes but MomentWatch in the log, so neither can be
    // derived from the other.
    const std::tuple<Area, const char*, const char*> cases[] = {
        {Area::app, "APP", "App"},         {Area::file, "FIL", "Files"},   {Area::media, "MED", "Media"},
        {Area::transcription, "TRN", "Transcription"}, {Area::index, "IDX", "Index"}, {Area::search, "SEA", "Search"},
        {Area::watch, "WAT", "MomentWatch"}, {Area::export_, "EXP", "Export"}, {Area::jobs, "JOB", "Jobs"},
        {Area::support, "SUP", "Support"},
    };
    ASSERT_EQ(allCases<TovrinErrorArea>().size(), std::size(cases));
    std::size_t i = 0;
    for (const auto& [value, raw, category] : cases) {
        // The index moves on inside this check, so i already points at the next row for the rest
        // of the pass.
        EXPECT_EQ(allCases<TovrinErrorArea>()[i++], value);
        EXPECT_STREQ(rawValue(value), raw);
        EXPECT_STREQ(loggerCategory(value), category);
        EXPECT_EQ(fromRaw<TovrinErrorArea>(raw), value);
    }
    // Only the upper-case raw string is read back. The lower-case form and the logger category are
    // both refused, even though they name real areas.
    EXPECT_FALSE(fromRaw<TovrinErrorArea>("app").has_value());
    EXPECT_FALSE(fromRaw<TovrinErrorArea>("Files").has_value());
}

TEST(TovrinOperationID, ThirtyTwoOperationsRoundTripInOrder) {
    using O = TovrinOperationID;
    // The raw strings are not built from the case names: fileManagerOpen is
    // filesystem.finder-open, for instance. They are what encoded failures carry under the
    // operation key, and decoding refuses unknown ones, so renaming a case must leave its string
    // alone.
    const std::pair<O, const char*> cases[] = {
        {O::appLaunch, "app.launch"}, {O::appUpdate, "app.update"}, {O::externalOpen, "app.external-open"},
        {O::folderLoad, "filesystem.folder-load"}, {O::fileRename, "filesystem.rename"},
        {O::fileMove, "filesystem.move"}, {O::moveToTrash, "filesystem.trash"},
        {O::companionMutation, "filesystem.companion-mutation"}, {O::fileManagerOpen, "filesystem.finder-open"},
        {O::mediaPlayback, "media.playback"}, {O::imageDecode, "media.image-decode"},
        {O::documentPreview, "media.document-preview"}, {O::thumbnailGeneration, "media.thumbnail"},
        {O::snapshotExport, "media.snapshot"}, {O::transcription, "transcription.recognize"},
        {O::transcriptCommit, "transcription.commit"}, {O::indexOpen, "index.open"},
        {O::indexQuery, "index.query"}, {O::indexMaintenance, "index.maintenance"},
        {O::embedding, "index.embedding"}, {O::transcriptSearch, "search.transcript"},
        {O::watchValidation, "watch.validation"}, {O::watchStore, "watch.store"}, {O::watchQuery, "watch.query"},
        {O::outputDestination, "export.destination"}, {O::clipExport, "export.clip"},
        {O::supercutExport, "export.supercut"}, {O::transcriptExport, "export.transcript"},
        {O::jobsHistory, "jobs.history"}, {O::jobsOutput, "jobs.output"},
        {O::diagnosticJournal, "support.journal"}, {O::diagnosticReport, "support.report"},
    };
    const auto all = allCases<O>();
    // The loop indexes cases up to all.size(), so this number and the rows of the table have to
    // grow together.
    ASSERT_EQ(all.size(), 32u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], cases[i].first);
        EXPECT_STREQ(rawValue(cases[i].first), cases[i].second);
        EXPECT_EQ(fromRaw<O>(cases[i].second), cases[i].first);
    }
    // The case name is not a second spelling of the raw string.
    EXPECT_FALSE(fromRaw<O>("appLaunch").has_value());
}

TEST(TovrinEnumerations, SmallEnumerationsRoundTripByCaseName) {
    // Each list is in declaration order, since names[i] is compared with allCases()[i]. For these
    // enumerations the raw string is the case name itself.
    const std::vector<std::string> severities = {"notice", "warning", "error", "fault"};
    const std::vector<std::string> settlements = {"failed", "partial", "unsupported", "unavailable", "interrupted", "cancelled", "skipped"};
    const std::vector<std::string> recoveries = {"retry", "reselect", "reconnect", "rebuild", "openSettings", "openJobs", "revealOutput", "reportProblem"};
    const std::vector<std::string> stages = {"prepare", "enumerate", "extractAudio", "recognize", "writeSidecar", "updateIndex", "query", "export", "cleanup", "persist", "restore"};
    // The tag argument serves only to carry its type into the lambda, where decltype turns it back
    // into the enumeration; its value is never read.
    auto check = [](auto tag, const std::vector<std::string>& names) {
        using E = decltype(tag);
        const auto all = allCases<E>();
        // A failed assertion returns from the lambda alone, so the other enumerations are still
        // checked. This works only while the lambda returns void.
        ASSERT_EQ(all.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(rawValue(all[i]), names[i]);
            EXPECT_EQ(fromRaw<E>(names[i]), all[i]);
        }
        EXPECT_FALSE(fromRaw<E>("unknown").has_value());
    };
    // The braces give a zero-valued enumerator, which is enough because only the type matters.
    check(S{}, severities);
    check(T{}, settlements);
    check(R{}, recoveries);
    check(TovrinDiagnosticStage{}, stages);
}

TEST(TovrinDiagnosticContext, SanitizedIdentifierKeepsOnlyWholeIdentifiers) {
    // These two strings sit on either side of the length limit: 128 characters are kept, and 129
    // are refused whole instead of being cut down to 128.
    const std::string letters128(128, 'a');
    const std::string letters129(129, 'a');
    // The flag tells whether the input survives. The accepted rows hold letters, digits, dots,
    // hyphens and underscores; one space, slash, quote, control character or non-ASCII byte is
    // enough to lose the whole string. The row with the embedded zero gives its length of 8
    // explicitly, because the string would otherwise end after nul and be a valid identifier.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false},
        {"", false},
        {"x", true},
        {"NSCocoaErrorDomain", true},
        {"POSIX", true},
        {"com.tovrin.mac_v2-beta", true},
        {letters128, true},
        {letters128.substr(0, 127) + "9", true},
        {letters129, false},
        {"Cocoa Domain", false},
        {"Caf\xC3\xA9", false},            // accented letter
        {"path/to/file", false},
        {"tab\tdomain", false},
        {"domain\n", false},
        {std::string("nul\0byte", 8), false},
        {"quote\"", false},
    };
    for (const auto& [input, kept] : cases) {
        // The placeholder tells an absent input from an empty one in the failure message.
        SCOPED_TRACE(input.value_or("<absent>"));
        // An optional string does not turn into an optional view of itself by a plain dereference
        // when empty, so the absent case is passed on separately. The view borrows from the table
        // row, which outlives the call.
        const auto out = TovrinDiagnosticContext::sanitizedIdentifier(input ? std::optional<std::string_view>(*input) : std::nullopt);
        if (kept)
            EXPECT_EQ(out, input);  // unchanged, never trimmed
        else
            EXPECT_FALSE(out.has_value());
    }
}

TEST(TovrinDiagnosticContext, InitialiserSanitisesDomainAndClampsCounts) {
    // Pairs of given and stored count. Values are held within 0 to 1,000,000, so -5 becomes 0 and
    // 1,000,001 becomes 1,000,000, while an absent count stays absent and does not turn into 0.
    // The two INT64 limits show that the clamping holds at the ends of the type.
    const std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> counts[] = {
        {std::nullopt, std::nullopt}, {-5, 0}, {0, 0}, {42, 42}, {1'000'000, 1'000'000},
        {1'000'001, 1'000'000}, {2'500'000, 1'000'000}, {INT64_MIN, 0}, {INT64_MAX, 1'000'000},
    };
    for (const auto& [in, out] : counts) {
        TovrinDiagnosticContext context({.nativeErrorDomain = "bad domain", .nativeErrorCode = -7,
                                         .stage = TovrinDiagnosticStage::persist, .itemCount = in,
                                         .attemptCount = in, .resourceAvailable = false});
        // Both counts were given the same input, so one table covers the two fields and shows that
        // they follow the same limits.
        EXPECT_EQ(context.itemCount(), out);
        EXPECT_EQ(context.attemptCount(), out);
        // The space in the domain makes it no identifier, so it is dropped, yet the native code
        // beside it survives: the fields are judged one by one.
        EXPECT_FALSE(context.nativeErrorDomain().has_value());
        EXPECT_EQ(context.nativeErrorCode(), -7);  // kept as given
        EXPECT_EQ(context.stage(), TovrinDiagnosticStage::persist);
        // An empty optional does not equal false, so this also proves that an explicit false is
        // stored and not mistaken for an absent value.
        EXPECT_EQ(context.resourceAvailable(), false);
    }
}

TEST(TovrinDiagnosticContext, FromErrorNamesTheDomain) {
    // Both standard categories are reported as POSIX, here the generic one and further down the
    // system one, although their own names differ.
    const auto posix = TovrinDiagnosticContext::fromError(std::error_code(EACCES, std::generic_category()),
                                                          TovrinDiagnosticStage::restore);
    EXPECT_EQ(posix.nativeErrorDomain(), "POSIX");
    EXPECT_EQ(posix.nativeErrorCode(), EACCES);
    EXPECT_EQ(posix.stage(), TovrinDiagnosticStage::restore);
    // This tests presence and not value: an optional holding 0 or false would count as true here
    // and fail the check.
    EXPECT_FALSE(posix.itemCount() || posix.attemptCount() || posix.resourceAvailable());

    EXPECT_EQ(TovrinDiagnosticContext::fromError(std::error_code(EXDEV, std::system_category()), std::nullopt).nativeErrorDomain(), "POSIX");

    // The two numbers differ so that the test can tell which one is reported. It must be 517, the
    // extended SQLite code, which still carries the primary code 5 in its low byte: 517 = 2 * 256
    // + 5.
    const DatabaseError busy(5, 517, "database is locked");
    const auto sqlite = TovrinDiagnosticContext::fromException(busy, TovrinDiagnosticStage::query);
    EXPECT_EQ(sqlite.nativeErrorDomain(), "SQLite");
    EXPECT_EQ(sqlite.nativeErrorCode(), 517);

    // Free-form error text never becomes the domain.
    const auto other = TovrinDiagnosticContext::fromException(std::runtime_error("/home/user/secret.mov missing"), std::nullopt);
    // No stage was passed in either, so nothing is left to fill the context, and the path in the
    // message has not reached any field.
    EXPECT_TRUE(other.isEmpty());
}

TEST(TovrinFailure, OmittedDefaultsComeFromTheCatalogueAndExplicitValuesWin) {
    // No overrides are given, so all three values come from the thumbnailFailed row: notice,
    // failed and no recovery.
    const TovrinFailure thumbnail(Code::thumbnailFailed, TovrinOperationID::thumbnailGeneration, samplePresentation());
    EXPECT_EQ(thumbnail.severity, S::notice);
    EXPECT_EQ(thumbnail.settlement, T::failed);
    EXPECT_FALSE(thumbnail.recovery.has_value());

    // Overrides work field by field. Only the severity is replaced by fault; settlement and
    // recovery still come from the renameFailed row.
    const TovrinFailure rename(Code::renameFailed, TovrinOperationID::fileRename, samplePresentation(), {},
                               {.severity = S::fault});
    EXPECT_EQ(rename.severity, S::fault);
    EXPECT_EQ(rename.settlement, T::failed);
    EXPECT_EQ(rename.recovery, R::retry);

    // The reverse case: settlement and recovery are given, and the severity left out falls back to
    // the catalogue's error.
    const TovrinFailure overridden(Code::renameFailed, TovrinOperationID::fileRename, samplePresentation(), {},
                                   {.settlement = T::cancelled, .recovery = R::openJobs});
    EXPECT_EQ(overridden.severity, S::error);
    EXPECT_EQ(overridden.settlement, T::cancelled);
    EXPECT_EQ(overridden.recovery, R::openJobs);
}

TEST(TovrinFailure, EachFailureGetsItsOwnCorrelationIdAndEqualityComparesIt) {
    // The two failures are built from identical arguments, so the correlation id is the only thing
    // that can set them apart.
    const TovrinFailure a(Code::operationFailed, TovrinOperationID::appLaunch, samplePresentation());
    const TovrinFailure b(Code::operationFailed, TovrinOperationID::appLaunch, samplePresentation());
    EXPECT_NE(a.correlationID, b.correlationID);
    EXPECT_NE(a, b);
    // Copying keeps the id, which is why a copy equals its source while a second failure built the
    // same way does not.
    TovrinFailure c = a;
    EXPECT_EQ(a, c);
    // Only the id changes here, so the inequality that follows can have no other cause.
    c.correlationID = b.correlationID;
    EXPECT_NE(a, c);
}

TEST(TovrinFailure, ErrorTextsEndWithTheSupportCode) {
    // The presentation has no suggestion, although the catalogue gives operationFailed the
    // recovery reportProblem. The suggestion text and the recovery action are separate, and one is
    // not made up from the other.
    const TovrinFailure failure(Code::operationFailed, TovrinOperationID::fileManagerOpen,
                                {"Couldn't Show Item", "The requested item could not be shown in the file manager.", std::nullopt});
    // The description is the message, a blank line and the support code, so a user can quote the
    // code; the failure reason below is the message alone.
    EXPECT_EQ(failure.errorDescription(), "The requested item could not be shown in the file manager.\n\nCode: TVR-APP-0001");
    EXPECT_EQ(failure.failureReason(), "The requested item could not be shown in the file manager.");
    EXPECT_FALSE(failure.recoverySuggestion().has_value());

    const TovrinFailure rename(Code::renameFailed, TovrinOperationID::fileRename, samplePresentation());
    EXPECT_EQ(rename.errorDescription(), "The item could not be renamed.\n\nCode: TVR-FIL-0003");
    EXPECT_EQ(rename.recoverySuggestion(), "Confirm the item is available and try again.");
}

TEST(TovrinFailureJson, MinimalFailureWritesExactKeysAndRoundTrips) {
    // A fixed id makes the whole JSON text predictable. It is parsed from lower case and expected
    // in upper case in the output.
    const auto id = *Uuid::parse("1b4e28ba-2fa1-4d2f-883f-0016d3cca427");
    const TovrinFailure failure(Code::thumbnailFailed, TovrinOperationID::thumbnailGeneration,
                                {"No Thumbnail", "A thumbnail could not be made.", std::nullopt}, {}, {}, id);
    const Json j = encodeFailure(failure);
    // The exact text pins three rules: keys come out sorted, absent optionals such as recovery and
    // recoverySuggestion are left out and not written as null, and an empty context is still
    // written as an empty object. The last one matters because decoding refuses a failure without
    // the diagnosticContext key.
    EXPECT_EQ(json::encodeCompact(j),
              R"({"code":"TVR-MED-0004","correlationID":"1B4E28BA-2FA1-4D2F-883F-0016D3CCA427","diagnosticContext":{},)"
              R"("operation":"media.thumbnail","presentation":{"message":"A thumbnail could not be made.","title":"No Thumbnail"},)"
              R"("settlement":"failed","severity":"notice"})");
    EXPECT_EQ(decodeFailure(j), failure);
}

TEST(TovrinFailureJson, FullFailureRoundTripsEveryField) {
    // Fills every optional field of the context. The severity is set to fault, where the catalogue
    // says error for moveFailed, so a decoder that took it from the catalogue would fail the
    // comparison at the end.
    const TovrinFailure failure(
        Code::moveFailed, TovrinOperationID::fileMove, samplePresentation(),
        TovrinDiagnosticContext({.nativeErrorDomain = "POSIX", .nativeErrorCode = 18, .stage = TovrinDiagnosticStage::cleanup,
                                 .itemCount = 3, .attemptCount = 2, .resourceAvailable = true}),
        {.severity = S::fault});
    const Json j = encodeFailure(failure);
    // The recovery was not given above, so this is the catalogue's value, written out like an
    // explicit one.
    EXPECT_EQ(j.at("recovery"), "retry");
    EXPECT_EQ(j.at("presentation").at("recoverySuggestion"), "Confirm the item is available and try again.");
    EXPECT_EQ(j.at("diagnosticContext"),
              Json({{"nativeErrorDomain", "POSIX"}, {"nativeErrorCode", 18}, {"stage", "cleanup"}, {"itemCount", 3},
                    {"attemptCount", 2}, {"resourceAvailable", true}}));
    // Goes through text and back, not just through the Json object, and the equality includes the
    // correlation id.
    EXPECT_EQ(decodeFailure(json::parse(json::encodeCompact(j))), failure);
}

TEST(TovrinFailureJson, DecodingKeepsStoredValuesAsTheyAre) {
    Json j =
        encodeFailure(TovrinFailure(Code::searchFailed, TovrinOperationID::transcriptSearch, samplePresentation()));
    // The values are put into the JSON directly, because the constructor would cut the count to
    // 1,000,000 and drop a domain with spaces. Decoding must not apply those limits a second time.
    j["diagnosticContext"] = {{"itemCount", 5'000'000}, {"nativeErrorDomain", "not an identifier"}};
    // The catalogue suggests retry for searchFailed, so a decoder that filled gaps from it would
    // be caught below.
    j.erase("recovery");
    const auto decoded = decodeFailure(j);
    EXPECT_EQ(decoded.diagnosticContext.itemCount(), 5'000'000);
    EXPECT_EQ(decoded.diagnosticContext.nativeErrorDomain(), "not an identifier");
    EXPECT_FALSE(decoded.recovery.has_value());  // absent stays absent, not the catalogue's retry
}

TEST(TovrinFailureJson, DecodingRefusesMissingKeysAndUnknownRawStrings) {
    const Json good =
        encodeFailure(TovrinFailure(Code::searchFailed, TovrinOperationID::transcriptSearch, samplePresentation(),
                                    TovrinDiagnosticContext({.stage = TovrinDiagnosticStage::query})));
    // Shows that the unbroken object decodes, so each exception further down can be put down to
    // its one breakage.
    ASSERT_NO_THROW(decodeFailure(good));
    // Each entry spoils one thing: a required key removed, an unknown raw string, or a value of
    // the wrong type. Removing recovery is not among them, since it is optional, but an unknown
    // recovery is still refused. A stage that is a number is an error too, unlike a stage that is
    // an unknown string, which the next test covers.
    std::vector<std::function<void(Json&)>> breakages = {
        [](Json& j) { j.erase("code"); },
        [](Json& j) { j.erase("operation"); },
        [](Json& j) { j.erase("severity"); },
        [](Json& j) { j.erase("settlement"); },
        [](Json& j) { j.erase("presentation"); },
        [](Json& j) { j.erase("diagnosticContext"); },
        [](Json& j) { j.erase("correlationID"); },
        [](Json& j) { j["presentation"].erase("title"); },
        [](Json& j) { j["presentation"].erase("message"); },
        [](Json& j) { j["code"] = "TVR-XXX-0001"; },
        [](Json& j) { j["operation"] = "app.unknown"; },
        [](Json& j) { j["severity"] = "critical"; },
        [](Json& j) { j["settlement"] = "done"; },
        [](Json& j) { j["recovery"] = "pray"; },
        [](Json& j) { j["diagnosticContext"]["stage"] = 7; },
        [](Json& j) { j["diagnosticContext"]["itemCount"] = "three"; },
        [](Json& j) { j["correlationID"] = "not-a-uuid"; },
    };
    for (std::size_t i = 0; i < breakages.size(); ++i) {
        // Starts from a fresh copy each time, so the breakages do not add up and hide one another.
        Json j = good;
        breakages[i](j);
        EXPECT_THROW(decodeFailure(j), json::DecodingError) << "breakage " << i << ": " << j.dump();
    }
}

TEST(TovrinFailureJson, AStageOfANewerBuildReadsAsNoStageAndKeepsTheRest) {
    const TovrinFailure written(Code::searchFailed, TovrinOperationID::transcriptSearch, samplePresentation(),
                                TovrinDiagnosticContext({.nativeErrorDomain = "POSIX", .nativeErrorCode = 5,
                                                         .stage = TovrinDiagnosticStage::query, .itemCount = 2}));
    Json newer = encodeFailure(written);
    // A string that is none of the known stages. Stage is the lenient field: an unknown code,
    // operation, severity, settlement or recovery makes decoding throw, while this one reads as
    // absent.
    newer["diagnosticContext"]["stage"] = "upload";
    // A key the decoder does not know is passed over and does not make the context unreadable.
    newer["diagnosticContext"]["retryAfterSeconds"] = 30;
    const TovrinFailure read = decodeFailure(newer);
    EXPECT_EQ(read.diagnosticContext.stage(), std::nullopt);
    // The neighbours of the unknown stage must survive, so the decoder may not throw away the
    // whole context because of one field.
    EXPECT_EQ(read.diagnosticContext.nativeErrorDomain(), "POSIX");
    EXPECT_EQ(read.diagnosticContext.nativeErrorCode(), 5);
    EXPECT_EQ(read.diagnosticContext.itemCount(), 2);
    EXPECT_EQ(read.code, written.code);
    EXPECT_EQ(read.correlationID, written.correlationID);
}
