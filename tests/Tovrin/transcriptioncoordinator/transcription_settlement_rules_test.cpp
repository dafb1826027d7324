/*
 * Checks the pure rules that turn the end of a transcription into something to report or store. An
 * error is first sorted into a rule, and that rule together with the same error builds the
 * failure, while cancellation is recognised separately by type. Further tests decide whether a
 * partial transcript is kept, how a pending work record that ended elsewhere is read, and which
 * outcome fields a file's status gives. Most checks are tables of named cases over values built in
 * memory, so no media file or speech engine is needed.
 */
#include "Tovrin/transcriptioncoordinator/detail/transcription_settlement_rules.h"

#include "Tovrin/transcription/transcription_engine_error.h"
#include "Tovrin/transcription/transcription_work_models.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <system_error>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

// The exception pointer holds an object of the argument's own type E, so the rules can tell errors
// apart by type. Passing a base reference here would slice the error to the base.
template <typename E>
std::exception_ptr errorOf(E error) {
    return std::make_exception_ptr(std::move(error));
}

// Nests an error inside an execution failure with default work and target. The rules have to look
// at the inner error to give the same answer as for the bare one.
std::exception_ptr wrapped(std::exception_ptr error) {
    return std::make_exception_ptr(
        TranscriptionIntelligenceExecutionFailure(LibraryIntelligenceWork{}, LibraryIntelligenceTarget{}, error));
}

// The two seconds values have defaults because just the outcome fields depend on them. Tests of
// state, segment count or modification date can leave them out.
TranscriptSummary summary(TranscriptCompletion::State state, std::int64_t segments, SystemTime mtime,
                          double finalizedThrough = 0, double duration = 90) {
    TranscriptSummary s;
    s.filePath = "/m/a.mov";
    s.directoryPath = "/m";
    s.completionState = state;
    s.segmentCount = segments;
    s.mediaModifiedAt = mtime;
    s.finalizedThroughSeconds = finalizedThrough;
    s.durationSeconds = duration;
    return s;
}

TEST(TranscriptionSettlementRulesTest, ClassifiesEachErrorWithItsCodeTextsAndStage) {
    using Effect = detail::TranscriptionFailureRule::Effect;
    const std::string failedMessage = "This file could not be transcribed.";
    const std::string failedSuggestion = "Retry after confirming the file and on-device speech assets are available.";
    const std::string speechMessage = "On-device speech is not available on this computer for this language.";
    const std::string speechSuggestion = "Check the transcription language and speech model in Settings, then retry.";
    // The table covers errors with their own code, two kinds that fall through to the general
    // code, and errors inside a wrapper. An int shows that a thrown value need not derive from
    // std::exception. For the no-audio cases, code and title are null because no failure is built
    // from them.
    struct Case {
        const char* name;
        std::exception_ptr error;
        Effect effect;
        const char* code;
        const char* title;
        std::string message;
        std::string suggestion;
        TovrinDiagnosticStage stage;
    } cases[] = {
        {"locale", errorOf(TranscriptionEngineError::localeUnsupported("xx-YY")), Effect::reported, "TVR-TRN-0004",
         "On-Device Speech Unavailable", speechMessage, speechSuggestion, TovrinDiagnosticStage::prepare},
        {"assets", errorOf(TranscriptionEngineError::speechAssetsUnavailable("en-US")), Effect::reported,
         "TVR-TRN-0004", "On-Device Speech Unavailable", speechMessage, speechSuggestion,
         TovrinDiagnosticStage::prepare},
        {"extraction", errorOf(TranscriptionEngineError::audioExtractionUnavailable()), Effect::reported,
         "TVR-TRN-0002", "Transcription Failed", failedMessage, failedSuggestion, TovrinDiagnosticStage::recognize},
        {"other", errorOf(std::runtime_error("boom")), Effect::reported, "TVR-TRN-0003", "Transcription Failed",
         failedMessage, failedSuggestion, TovrinDiagnosticStage::recognize},
        {"not a std::exception", std::make_exception_ptr(42), Effect::reported, "TVR-TRN-0003",
         "Transcription Failed", failedMessage, failedSuggestion, TovrinDiagnosticStage::recognize},
        {"wrapped extraction", wrapped(errorOf(TranscriptionEngineError::audioExtractionUnavailable())),
         Effect::reported, "TVR-TRN-0002", "Transcription Failed", failedMessage, failedSuggestion,
         TovrinDiagnosticStage::recognize},
        {"no audio", errorOf(TranscriptionEngineError::noAudioTrack()), Effect::noAudio, nullptr, nullptr, "", "",
         TovrinDiagnosticStage::recognize},
        {"wrapped no audio", wrapped(errorOf(TranscriptionEngineError::noAudioTrack())), Effect::noAudio, nullptr,
         nullptr, "", "", TovrinDiagnosticStage::recognize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rule = detail::classifyTranscriptionFailure(c.error);
        EXPECT_EQ(rule.effect, c.effect);
        // Holds for bare and wrapped errors alike: being wrapped in an execution failure does not
        // by itself make an error a cancellation.
        EXPECT_FALSE(detail::isCancellation(c.error));
        // Leaves before the code and title are read. They are null for the no-audio cases, and
        // comparing a string with a null pointer is undefined.
        if (c.effect != Effect::reported) continue;
        // The rule supplies code, texts and stage; the error is passed again because the
        // diagnostic context takes its domain and number from it.
        const auto failure = detail::makeTranscriptionFailure(rule, c.error);
        EXPECT_STREQ(rawValue(failure.code), c.code);
        EXPECT_EQ(failure.operation, TovrinOperationID::transcription);
        EXPECT_EQ(failure.presentation.title, c.title);
        EXPECT_EQ(failure.presentation.message, c.message);
        EXPECT_EQ(failure.presentation.recoverySuggestion, c.suggestion);
        EXPECT_EQ(failure.diagnosticContext.stage(), c.stage);
        // Item count, attempt count and resource availability must stay unset, not zero or false,
        // because neither the rule nor the error knows them.
        EXPECT_EQ(failure.diagnosticContext.itemCount(), std::nullopt);
        EXPECT_EQ(failure.diagnosticContext.attemptCount(), std::nullopt);
        EXPECT_EQ(failure.diagnosticContext.resourceAvailable(), std::nullopt);
        // Severity, settlement and recovery are the catalogue's.
        const auto& entry = catalogEntry(failure.code);
        EXPECT_EQ(failure.severity, entry.severity);
        EXPECT_EQ(failure.settlement, entry.settlement);
        EXPECT_EQ(failure.recovery, entry.recovery);
        // The description is the message, an empty line and the code, for example "This file could
        // not be transcribed.", then "Code: TVR-TRN-0003".
        EXPECT_EQ(failure.errorDescription(), c.message + "\n\nCode: " + c.code);
    }
}

TEST(TranscriptionSettlementRulesTest, FailureContextCarriesTheErrorsDomainAndCode) {
    // make_error_code on std::errc gives an error in the generic category, whose numbers are errno
    // values. That is why the context is expected to say POSIX with EACCES.
    const auto error = errorOf(std::system_error(std::make_error_code(std::errc::permission_denied)));
    const auto rule = detail::classifyTranscriptionFailure(error);
    const auto failure = detail::makeTranscriptionFailure(rule, error);
    EXPECT_EQ(failure.diagnosticContext.nativeErrorDomain(), "POSIX");
    EXPECT_EQ(failure.diagnosticContext.nativeErrorCode(), EACCES);
    EXPECT_EQ(failure.diagnosticContext.stage(), TovrinDiagnosticStage::recognize);
    // Every failure gets its own correlation id.
    EXPECT_NE(detail::makeTranscriptionFailure(rule, error).correlationID, failure.correlationID);
}

// The text of an error does not matter: a runtime_error that says "cancelled" is still a failure.
// A wrapped cancellation counts, and a null pointer is accepted as no cancellation, although
// rethrowing one would be undefined.
TEST(TranscriptionSettlementRulesTest, RecognisesCancellationByType) {
    EXPECT_TRUE(detail::isCancellation(errorOf(CancellationError())));
    EXPECT_TRUE(detail::isCancellation(wrapped(errorOf(CancellationError()))));
    EXPECT_FALSE(detail::isCancellation(errorOf(std::runtime_error("cancelled"))));
    EXPECT_FALSE(detail::isCancellation(nullptr));
}

// A partial transcript is kept if it has a segment and its recorded date lies within one second of
// the file's, in either direction. The limit is inclusive: 1000 ms apart passes and 1001 ms does
// not. A complete transcript is not a partial one, so it gives false even with equal dates.
TEST(TranscriptionSettlementRulesTest, PartialTranscriptSurvivesOnlyForThisRevisionWithSegments) {
    const SystemTime mtime = SystemTime{} + 1'000'000s;
    using S = TranscriptCompletion::State;
    struct Case {
        const char* name;
        TranscriptSummary summary;
        bool keeps;
    } cases[] = {
        {"same date", summary(S::partial, 3, mtime), true},
        {"one second later", summary(S::partial, 3, mtime + 1s), true},
        {"one second earlier", summary(S::partial, 3, mtime - 1s), true},
        {"just over a second", summary(S::partial, 3, mtime + 1001ms), false},
        {"no segment", summary(S::partial, 0, mtime), false},
        {"complete", summary(S::complete, 3, mtime), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::keepsPartialTranscript(c.summary, mtime), c.keeps);
    }
}

TEST(TranscriptionSettlementRulesTest, ReadsPendingWorkThatEndedElsewhere) {
    using R = detail::PendingWorkReading;
    using St = LibraryIntelligenceState;
    // Stands for the work this side was waiting for. The record found later is compared with it by
    // generation, revision and recipe.
    LibraryIntelligenceWork requested;
    requested.assetID = "A";
    requested.generation = 4;
    requested.revisionID = "rev";
    requested.recipeIdentifier = "recipe";
    // Copies the request, so identity matches and the state alone decides the reading.
    auto record = [&](St state) {
        auto work = requested;
        work.state = state;
        return work;
    };
    // Starts from a succeeded record, so any reading other than succeeded comes from the one
    // changed field. With generation 5 against the requested 4, the success belongs to other work
    // and reads as incomplete.
    auto other = [&](auto change) {
        auto work = record(St::succeeded);
        change(work);
        return work;
    };
    struct Case {
        const char* name;
        std::optional<LibraryIntelligenceWork> record;
        // Planned, queued, running and deferred all mean that the work may still finish. Failed,
        // stale, mismatched and absent records are read alike as incomplete.
        R reading;
    } cases[] = {
        {"planned", record(St::planned), R::stillAlive},
        {"queued", record(St::queued), R::stillAlive},
        {"running", record(St::running), R::stillAlive},
        {"deferred", record(St::deferred), R::stillAlive},
        {"cancelled", record(St::cancelled), R::cancelled},
        {"succeeded", record(St::succeeded), R::succeeded},
        {"failed", record(St::failed), R::incomplete},
        {"stale", record(St::stale), R::incomplete},
        {"no record", std::nullopt, R::incomplete},
        {"other generation", other([](auto& w) { w.generation = 5; }), R::incomplete},
        {"other revision", other([](auto& w) { w.revisionID = "rev2"; }), R::incomplete},
        {"other recipe", other([](auto& w) { w.recipeIdentifier = "r2"; }), R::incomplete},
        // Only generation, revision and recipe decide; other columns may move on.
        {"other attempt", other([](auto& w) { w.attemptCount = 3; }), R::succeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::readPendingWork(c.record, requested), c.reading);
    }

    const auto partial = summary(TranscriptCompletion::State::partial, 1, SystemTime{});
    const auto complete = summary(TranscriptCompletion::State::complete, 1, SystemTime{});
    // A succeeded record is not enough by itself: without a transcript summary the file is shown
    // as failed. With one, the summary's completion state chooses between partial and transcribed.
    EXPECT_EQ(detail::succeededWorkStatus(std::nullopt), TranscriptStatus::failed(detail::kIncompleteWorkMessage));
    EXPECT_EQ(detail::succeededWorkStatus(partial), TranscriptStatus::partial(partial));
    EXPECT_EQ(detail::succeededWorkStatus(complete), TranscriptStatus::transcribed(complete));
    EXPECT_STREQ(detail::kIncompleteWorkMessage, "Transcription did not complete. Retry this file to try again.");
}

// The text uses as few digits as still read back to the same double. Whole numbers get ".0", large
// ones are written out without an exponent, and infinity gets no fraction.
TEST(TranscriptionSettlementRulesTest, DecimalsAreTheShortestRoundTripWithAFraction) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {42, "42.0"},     {12.5, "12.5"}, {60, "60.0"},        {0, "0.0"},     {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"}, {1e20, "100000000000000000000.0"}, {-2.25, "-2.25"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::roundTripDecimalText(c.value), c.text) << c.value;
    // Hard values for a round trip: 0.1 + 0.2 needs 17 significant digits, and the last two are
    // the smallest positive and the largest finite double. The comparison is exact on purpose,
    // since a nearly equal value would mean lost digits.
    for (double v : {0.1 + 0.2, 123.456, 5e-324, 1.7976931348623157e308}) {
        EXPECT_EQ(std::strtod(detail::roundTripDecimalText(v).c_str(), nullptr), v);
    }
}

TEST(TranscriptionSettlementRulesTest, ItemOutcomeFieldsFollowTheStatus) {
    using O = TranscriptionItemOutcomeState;
    // The two seconds values differ so that a mix-up shows: the partial message must quote 42, how
    // far the text is final, while the duration field must hold 120, the length of the media.
    const auto partial = summary(TranscriptCompletion::State::partial, 2, SystemTime{}, 42, 120);
    const auto complete = summary(TranscriptCompletion::State::complete, 2, SystemTime{}, 90, 90);
    struct Case {
        const char* name;
        std::optional<TranscriptStatus> status;
        // The user's skip is checked before the status, so it overrides even a finished transcript
        // and leaves the duration empty.
        bool skipped;
        detail::ItemOutcomeFields fields;
    } cases[] = {
        {"skipped wins over success", TranscriptStatus::transcribed(complete), true,
         {O::skipped, "Skipped by user", std::nullopt}},
        {"no status", std::nullopt, false, {O::cancelled, "Cancelled", std::nullopt}},
        {"transcribed", TranscriptStatus::transcribed(complete), false, {O::succeeded, std::nullopt, 90.0}},
        {"partial", TranscriptStatus::partial(partial), false,
         {O::failed, "Partial transcript through 42.0 seconds", 120.0}},
        {"failed", TranscriptStatus::failed("It broke.\n\nCode: TVR-TRN-0003"), false,
         {O::failed, "It broke.\n\nCode: TVR-TRN-0003", std::nullopt}},
        {"none", TranscriptStatus::none(), false, {O::cancelled, "Cancelled", std::nullopt}},
        {"queued", TranscriptStatus::queued(), false, {O::cancelled, "Cancelled", std::nullopt}},
        {"transcribing", TranscriptStatus::transcribing(), false, {O::cancelled, "Cancelled", std::nullopt}},
        {"no audio", TranscriptStatus::noAudio(), false, {O::skipped, "No audio track", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A status that is absent, none, queued or transcribing has no result to report, so all
        // four end as cancelled. No audio ends as skipped, with its own reason, and a failed
        // status passes its message on unchanged.
        EXPECT_EQ(detail::itemOutcomeFields(c.status, c.skipped), c.fields);
    }
}

// A trailing slash is ignored, so "/m/sub/" gives "sub" and "/m". The root is its own last
// component and its own parent. In "//m//b.mov" the doubled separator before the name goes, but
// the leading one stays in the parent.
TEST(TranscriptionSettlementRulesTest, PathComponents) {
    struct Case {
        const char* path;
        const char* last;
        const char* parent;
    } cases[] = {
        {"/m/interview.mov", "interview.mov", "/m"}, {"/m/sub/", "sub", "/m"}, {"/a.mov", "a.mov", "/"},
        {"/", "/", "/"},                             {"//m//b.mov", "b.mov", "//m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(detail::parentPath(c.path), c.parent) << c.path;
    }
}

}  // namespace
