/*
 * Checks the functions that turn a BackgroundActivityRecord into what the jobs panel shows:
 * symbols, colours, identifiers, control lines, sections and texts. Nearly all tests are tables
 * that build a record, pass it to one function and compare the plain result, without opening a
 * window or running a job. The last test leaves records behind and draws the known symbols,
 * inspecting the pixels of the built-in fallback images.
 */
#include "Tovrin/jobsui/background_activity_presentation.h"

#include "Tovrin/design/design.h"

#include "tests/support/temp_folder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace tovrin {
namespace {

using S = BackgroundActivityState;
using K = BackgroundActivityKind;
using C = JobControl::Kind;

// Sets only the fields the tables vary. What a row does not mention keeps its default, so a test
// that needs a message, outcomes or a failure adds it afterwards.
BackgroundActivityRecord record(K kind, S state, BackgroundActivityCapabilities caps = {},
                                std::optional<std::string> magnitude = std::nullopt) {
    BackgroundActivityRecord r;
    r.id = Uuid::random();
    r.kind = kind;
    r.title = "Job";
    r.magnitude = std::move(magnitude);
    r.state = state;
    r.capabilities = caps;
    return r;
}

// The running state is missing from the first table because its symbol depends on the kind of job.
// It has its own table below, with one symbol per kind and one shared colour.
TEST(BackgroundActivityPresentation, StateSymbolsColoursAndIdentifiers) {
    struct Case {
        S state;
        const char* symbol;
        TovrinColorRole role;
    };
    const std::vector<Case> cases{
        {S::queued, "clock", TovrinColorRole::secondaryText},
        {S::pausing, "pause.circle", TovrinColorRole::warning},
        {S::paused, "pause.circle.fill", TovrinColorRole::secondaryText},
        {S::cancelling, "stop.circle", TovrinColorRole::warning},
        {S::cancelled, "xmark.circle", TovrinColorRole::secondaryText},
        {S::succeeded, "checkmark.circle.fill", TovrinColorRole::success},
        {S::failed, "exclamationmark.triangle.fill", TovrinColorRole::error},
        {S::deferred, "clock.badge.pause", TovrinColorRole::secondaryText},
        {S::interrupted, "bolt.slash", TovrinColorRole::warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(backgroundActivityStateRaw(c.state));
        // STREQ compares the characters; a plain EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(stateSymbolName(c.state, K::transcription), c.symbol);
        EXPECT_EQ(stateColorRole(c.state), c.role);
        EXPECT_EQ(stateIdentifier(c.state), std::string("jobs.state.") + backgroundActivityStateRaw(c.state));
        // Each symbol used here must also have a built-in drawing, so that it can be shown when
        // the icon theme does not supply it.
        EXPECT_FALSE(symbolFallbackSvg(c.symbol).isEmpty());
    }
    const std::vector<std::pair<K, const char*>> running{
        {K::clipExport, "scissors"}, {K::supercut, "film.stack"}, {K::transcription, "waveform.badge.mic"},
        {K::indexing, "text.magnifyingglass"}, {K::embeddings, "brain"}, {K::rescan, "arrow.triangle.2.circlepath"},
        {K::intelligence, "sparkles"}};
    for (const auto& [kind, symbol] : running) EXPECT_STREQ(stateSymbolName(S::running, kind), symbol);
    EXPECT_EQ(stateColorRole(S::running), TovrinColorRole::accent);
    EXPECT_EQ(stateIdentifier(S::succeeded), "jobs.state.succeeded");

    // The id is given in lower case while the identifier shows it in upper case, so the spelling
    // of the input does not leak into the identifier.
    const Uuid id = *Uuid::parse("1b4e28ba-2fa1-4d2f-883f-0016d3cca427");
    EXPECT_EQ(cardIdentifier(id), "background-activity-1B4E28BA-2FA1-4D2F-883F-0016D3CCA427");
}

// Checks which controls a job offers, in which order and under which names. Capabilities decide
// whether a control appears, while the kind decides identifier and wording: cancelling reads "Turn
// Off" for a transcription, "Cancel Remaining" for a one-time batch and "Cancel" for an export.
// Pausing and cancelling jobs without controls show a plain text with an empty identifier instead.
TEST(BackgroundActivityPresentation, ControlsLineFollowsCapabilitiesStateAndKind) {
    struct Case {
        const char* name;
        BackgroundActivityRecord record;
        std::vector<std::pair<C, std::string>> line;  // kind and identifier
        // Runs parallel to the list above and is read with the same index, so both need the same
        // length in every row.
        std::vector<QString> titles;
    };
    // The values are assigned by position, so they follow the order in which the struct declares
    // its flags. Reordering or inserting a flag there changes what the first row tests.
    BackgroundActivityCapabilities all{true, true, true, true, true, false, true};
    const std::vector<Case> cases{
        {"everything on a transcription folder job", record(K::transcription, S::running, all),
         {{C::runNow, "jobs.run-now"}, {C::skipFile, "jobs.transcription.skip"}, {C::pause, "jobs.transcription.pause"},
          {C::cancel, "jobs.transcription.stop"}},
         {"Run Now", "Skip File", "Pause", "Turn Off"}},
        {"one-time batch", record(K::transcription, S::running, {.canCancel = true}, "One-time transcription"),
         {{C::cancel, "jobs.transcription.stop"}}, {"Cancel Remaining"}},
        {"magnitude not exactly one-time", record(K::transcription, S::running, {.canCancel = true}, "One-time transcription "),
         {{C::cancel, "jobs.transcription.stop"}}, {"Turn Off"}},
        {"clip export pause and cancel", record(K::clipExport, S::running, {.canCancel = true, .canPause = true}),
         {{C::pause, "jobs.activity.pause"}, {C::cancel, "jobs.cancel"}}, {"Pause", "Cancel"}},
        {"paused export resumes", record(K::clipExport, S::paused, {.canResume = true}),
         {{C::resume, "jobs.activity.resume"}}, {"Resume"}},
        {"paused transcription resumes", record(K::transcription, S::paused, {.canResume = true}),
         {{C::resume, "jobs.transcription.resume"}}, {"Resume"}},
        {"pausing without controls", record(K::rescan, S::pausing), {{C::pausingText, ""}}, {"Pausing…"}},
        {"cancelling without controls", record(K::rescan, S::cancelling), {{C::stoppingText, ""}}, {"Stopping…"}},
        {"queued without controls", record(K::rescan, S::queued), {}, {}},
        {"unset and false flags offer nothing",
         record(K::transcription, S::running, {.canRunNow = false, .canSkipCurrent = std::nullopt}), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = controlsLine(c.record);
        // Stops before the loop when the lengths differ, since the expected lists are read by the
        // index of the actual one.
        ASSERT_EQ(line.size(), c.line.size());
        for (std::size_t i = 0; i < line.size(); ++i) {
            EXPECT_EQ(line[i].kind, c.line[i].first);
            EXPECT_EQ(line[i].identifier, c.line[i].second);
            EXPECT_EQ(line[i].title, c.titles[i]);
        }
    }
}

// Checks which parts appear below a finished job. A failure takes precedence over the suggestion,
// so "Try again" is a next step only when no failure is attached. A failed file outcome in turn
// takes over from the failure, and the separate error details disappear. Empty strings count as
// absent.
TEST(BackgroundActivityPresentation, FinishedSectionConditions) {
    auto failure = BackgroundActivityFailure{TovrinErrorCode::recognitionFailed, TovrinOperationID::transcription,
                                             TovrinFailureSeverity::error, TovrinFailureSettlement::failed,
                                             std::nullopt, {}, Uuid::random()};
    auto failedOutcome = TranscriptionItemOutcome{Uuid::random(), "a.mov", std::nullopt, std::nullopt, std::nullopt,
                                                  TranscriptionItemOutcomeState::failed, "No speech"};
    // The copy keeps the message "No speech", so only its state tells it from the failed outcome.
    // The error details must therefore be decided by state and not by the presence of a message.
    auto okOutcome = failedOutcome;
    okOutcome.state = TranscriptionItemOutcomeState::succeeded;

    struct Case {
        const char* name;
        std::function<void(BackgroundActivityRecord&)> setUp;
        // Names only the parts expected to show; the rest stay at their defaults, so an extra
        // section fails the comparison too.
        FinishedSection expected;
    };
    const std::vector<Case> cases{
        {"bare success", [](auto&) {}, {}},
        {"message", [](auto& r) { r.message = "Saved"; }, {.message = true}},
        {"empty message is no message", [](auto& r) { r.message = ""; }, {}},
        {"suggestion without failure is the next step", [](auto& r) { r.recoverySuggestion = "Try again"; },
         {.nextStep = true}},
        {"empty suggestion shows no next step", [](auto& r) { r.recoverySuggestion = ""; }, {}},
        {"failure shows error details, not the next step",
         [&](auto& r) {
             r.state = S::failed;
             r.failure = failure;
             r.recoverySuggestion = "Try again";
         },
         {.errorDetails = true}},
        {"a failed file outcome moves the failure into the outcomes",
         [&](auto& r) {
             r.state = S::failed;
             r.failure = failure;
             r.transcriptionOutcomes = std::vector{okOutcome, failedOutcome};
         },
         {}},
        {"succeeded outcomes keep the error details",
         [&](auto& r) {
             r.state = S::failed;
             r.failure = failure;
             r.transcriptionOutcomes = std::vector{okOutcome};
         },
         {.errorDetails = true}},
        {"retry, run now and outputs",
         [](auto& r) {
             r.capabilities.canRetry = true;
             r.capabilities.canRunNow = true;
             r.outputs = {BackgroundActivityOutput::fromPath("/tmp/a.mp4")};
         },
         {.retry = true, .runNow = true, .createdFiles = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a new succeeded record, so nothing set by one row reaches the next.
        auto r = record(K::transcription, S::succeeded);
        c.setUp(r);
        EXPECT_EQ(finishedSection(r), c.expected);
    }
    auto failed = record(K::clipExport, S::failed);
    EXPECT_EQ(messageColorRole(failed), TovrinColorRole::error);
    // The message is coloured as an error for the failed job but not for the deferred one, which
    // has merely been put off.
    EXPECT_EQ(messageColorRole(record(K::clipExport, S::deferred)), TovrinColorRole::secondaryText);
}

TEST(BackgroundActivityPresentation, OutcomesTitlesAndCounts) {
    struct Look {
        TranscriptionItemOutcomeState state;
        const char* symbol;
        TovrinColorRole role;
        const char* text;
    };
    for (const auto& l : std::vector<Look>{
             {TranscriptionItemOutcomeState::succeeded, "checkmark.circle.fill", TovrinColorRole::success, "Succeeded"},
             {TranscriptionItemOutcomeState::skipped, "forward.end.circle", TovrinColorRole::secondaryText, "Skipped"},
             {TranscriptionItemOutcomeState::cancelled, "xmark.circle", TovrinColorRole::secondaryText, "Cancelled"},
             {TranscriptionItemOutcomeState::failed, "exclamationmark.triangle.fill", TovrinColorRole::error, "Failed"}}) {
        const auto look = outcomePresentation(l.state);
        EXPECT_STREQ(look.symbolName, l.symbol);
        EXPECT_EQ(look.symbolColor, l.role);
        EXPECT_EQ(look.stateTextColor, l.role);
        EXPECT_EQ(look.stateText, l.text);
    }
    TranscriptionItemOutcome skipped{Uuid::random(), "b.mov", std::nullopt, std::nullopt, std::nullopt,
                                     TranscriptionItemOutcomeState::skipped, std::nullopt};
    // With no message the tooltip falls back to the text of the state; once a message is set, the
    // message replaces it.
    EXPECT_EQ(outcomeTooltip(skipped), "Skipped");
    skipped.message = "Already transcribed";
    EXPECT_EQ(outcomeTooltip(skipped), "Already transcribed");
    // A message alone is not enough. A reason is shown only for a failed outcome whose message is
    // not empty, as the two checks on the failed copy confirm.
    EXPECT_FALSE(showsFailureReason(skipped));
    TranscriptionItemOutcome failed = skipped;
    failed.state = TranscriptionItemOutcomeState::failed;
    failed.message = "";
    EXPECT_FALSE(showsFailureReason(failed));
    failed.message = "No audio track";
    EXPECT_TRUE(showsFailureReason(failed));

    auto r = record(K::transcription, S::running);
    r.transcriptionOutcomes = std::vector{skipped};
    EXPECT_EQ(fileDetailsTitle(r), "1 File Detail");
    // The stored total wins over the length of the list: one outcome with a total of 250 reads
    // "250 File Details". Without a total, as above, the list is counted.
    r.transcriptionOutcomeTotalCount = 250;
    EXPECT_EQ(fileDetailsTitle(r), "250 File Details");
    // A total of zero is a real value and not the same as none, so it must not fall back to the
    // one outcome in the list.
    r.transcriptionOutcomeTotalCount = 0;
    EXPECT_EQ(fileDetailsTitle(r), "0 File Details");
    EXPECT_EQ(createdFilesTitle(2), "2 Created Files");
    EXPECT_EQ(activeCountText(3), "3 active");
}

// Uses one output object before and after its file is deleted. The second call has to notice the
// change, which it could not if the presence had been stored with the output or remembered from
// the first call.
TEST(BackgroundActivityPresentation, FilePresenceIsTestedAtEveryCall) {
    test::TempFolder folder;
    const auto path = folder / "Supercut 1.mp4";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before it is looked for.
    std::ofstream(path) << "x";
    const auto output = BackgroundActivityOutput::fromPath(path.string());
    auto line = createdFileLine(output);
    EXPECT_TRUE(line.exists);
    EXPECT_STREQ(line.symbolName, "film");
    EXPECT_EQ(line.symbolColor, TovrinColorRole::accent);
    EXPECT_EQ(line.tooltip, "Open in Tovrin");
    EXPECT_EQ(line.identifier, "jobs.output.Supercut 1.mp4");
    std::filesystem::remove(path);
    line = createdFileLine(output);
    EXPECT_FALSE(line.exists);
    EXPECT_STREQ(line.symbolName, "questionmark.square.dashed");
    EXPECT_EQ(line.symbolColor, TovrinColorRole::secondaryText);
    EXPECT_EQ(line.tooltip, "This created file is no longer at its saved location");

    TranscriptionItemOutcome outcome{Uuid::random(), "c.mov", std::nullopt, std::nullopt, std::nullopt,
                                     TranscriptionItemOutcomeState::succeeded, std::nullopt};
    // Without a location there is nothing to test, so the answer is empty. This differs from
    // false, which is given below for a known location where the file no longer exists.
    EXPECT_FALSE(outcomeFileExists(outcome).has_value());
    outcome.mediaURL = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    EXPECT_EQ(outcomeFileExists(outcome), false);
}

// Separates settled from clearable. A deferral is settled but not clearable, matching
// clearSettled(), which leaves deferrals in place, so a panel holding only active and deferred
// jobs has nothing to clear.
TEST(BackgroundActivityPresentation, PanelSets) {
    std::vector<BackgroundActivityRecord> records;
    for (S state : {S::queued, S::running, S::pausing, S::paused, S::cancelling}) {
        EXPECT_FALSE(isSettled(state));
        EXPECT_FALSE(isClearable(state));
        records.push_back(record(K::rescan, state));
    }
    records.push_back(record(K::rescan, S::deferred));
    EXPECT_TRUE(isSettled(S::deferred));
    EXPECT_FALSE(isClearable(S::deferred));
    EXPECT_FALSE(anyClearable(records));
    for (S state : {S::cancelled, S::succeeded, S::failed, S::interrupted}) {
        EXPECT_TRUE(isClearable(state));
        // Works on a copy, so each clearable state is tried alone among records that cannot be
        // cleared and has to tip the answer by itself.
        auto withOne = records;
        withOne.push_back(record(K::rescan, state));
        EXPECT_TRUE(anyClearable(withOne));
    }
}

// Draws each known symbol from its built-in image only, so the result does not depend on the icon
// theme installed on the machine. A size of 16 at a scale of 2.0 has to give 32 by 32 real pixels.
TEST(SymbolIcons, EveryJobsSymbolHasAThemeNameAndAFallbackDrawnInItsTint) {
    const QColor tint(200, 30, 40);
    for (std::string_view name : knownSymbolNames()) {
        SCOPED_TRACE(std::string(name));
        EXPECT_FALSE(freedesktopIconName(name).isEmpty());
        const QImage image =
            symbolPixmap(name, tint, QSize(16, 16), 2.0, TovrinSymbolSource::fallbackOnly).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32));
        int inked = 0;
        bool otherColour = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Skips the soft outer edges. Their colour is mixed with transparency and would
                // not compare reliably with the tint.
                if (c.alpha() < 250) continue;
                if (c.rgb() == tint.rgb()) ++inked;
                // Inner marks are white; their edges blend tint and white, nothing else.
                const double tr = (c.red() - 200) / 55.0, tg = (c.green() - 30) / 225.0, tb = (c.blue() - 40) / 215.0;
                otherColour = otherColour || std::abs(tr - tg) > 0.12 || std::abs(tg - tb) > 0.12 || tg < -0.05;
            }
        // Asks for more than a few pixels in the exact tint, so an empty image or one drawn in
        // white alone does not pass.
        EXPECT_GT(inked, 8);
        EXPECT_FALSE(otherColour);
    }
    // An unknown name gives a null pixmap, which a caller can test for, instead of a blank image
    // of the requested size.
    EXPECT_TRUE(symbolPixmap("no.such.symbol", tint, QSize(16, 16)).isNull());
}

}  // namespace
}  // namespace tovrin
