/*
 * Pins the plain values behind background jobs, with no widget and no job centre involved: state
 * names, failure lines, the texts a record derives from its fields, folder summaries, output
 * identity, equality and the two sort orders. Records are filled in by hand and judged against
 * fixed times, so the texts don't depend on when the tests run. Most tests loop over a table under
 * SCOPED_TRACE, which makes a failing expectation name its row. The failure, message and equality
 * tests share one failure builder that varies nothing but the diagnostic context.
 */
#include "Tovrin/jobs/jobs.h"

#include "jobs_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin {
namespace {

using testing::at;

// Two failures built here differ in their context alone, which the equality test relies on. The
// reference is parsed from upper case while the expected detail lines print it in lower case, so
// those lines also check that the spelling is normalised. The parse result is dereferenced
// directly, so the literal must stay a valid UUID.
BackgroundActivityFailure failureWith(TovrinDiagnosticContext::Values values) {
    return {TovrinErrorCode::historyWriteFailed,
            TovrinOperationID::jobsHistory,
            TovrinFailureSeverity::warning,
            TovrinFailureSettlement::failed,
            TovrinRecoveryAction::reportProblem,
            TovrinDiagnosticContext::fromStored(values),
            *Uuid::parse("1B4E28BA-2FA1-4D2F-883F-0016D3CCA427")};
}

TEST(BackgroundActivityState, TitlesRawValuesAndGroups) {
    const struct {
        BackgroundActivityState state;
        const char* raw;
        const char* title;
        // True for the five end states, deferred among them. Paused and cancelling jobs still
        // count as unsettled.
        bool settled;
    } cases[] = {
        {BackgroundActivityState::queued, "queued", "Queued", false},
        {BackgroundActivityState::running, "running", "Running", false},
        {BackgroundActivityState::pausing, "pausing", "Pausing", false},
        {BackgroundActivityState::paused, "paused", "Paused", false},
        {BackgroundActivityState::cancelling, "cancelling", "Cancelling", false},
        {BackgroundActivityState::cancelled, "cancelled", "Cancelled", true},
        {BackgroundActivityState::succeeded, "succeeded", "Completed", true},
        {BackgroundActivityState::failed, "failed", "Failed", true},
        {BackgroundActivityState::deferred, "deferred", "Deferred", true},
        {BackgroundActivityState::interrupted, "interrupted", "Interrupted", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_STREQ(backgroundActivityStateRaw(c.state), c.raw);
        EXPECT_STREQ(backgroundActivityStateTitle(c.state), c.title);
        EXPECT_EQ(isSettled(c.state), c.settled);
        // Closes the round trip: the raw name has to lead back to the state it came from.
        EXPECT_EQ(backgroundActivityStateFromRaw(c.raw), c.state);
    }
    // Parsing is exact. "Running" fails on its capital letter, and "completed" fails because the
    // raw name of that state is "succeeded"; "Completed" is just its title.
    EXPECT_EQ(backgroundActivityStateFromRaw("Running"), std::nullopt);
    EXPECT_EQ(backgroundActivityStateFromRaw("completed"), std::nullopt);
    EXPECT_EQ(backgroundActivityKindFromRaw("clipExport"), BackgroundActivityKind::clipExport);
    EXPECT_EQ(backgroundActivityKindFromRaw("clipexport"), std::nullopt);
}

TEST(BackgroundActivityFailure, DetailLines) {
    // The operation and the support reference appear in each row, the rest when its value is
    // present. The native error has three forms: a code alone gives "System code: -43", a domain
    // alone gives "System: POSIX", and both give "System: POSIX (28)". An absent resourceAvailable
    // prints no line, while false prints "No".
    const struct {
        const char* name;
        TovrinDiagnosticContext::Values values;
        bool includeCode;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty context, no code", {}, false,
         {"Operation: jobs.history", "Support reference: 1b4e28ba-2fa1-4d2f-883f-0016d3cca427"}},
        {"code only", {.nativeErrorCode = -43}, false,
         {"Operation: jobs.history", "System code: -43", "Support reference: 1b4e28ba-2fa1-4d2f-883f-0016d3cca427"}},
        {"domain only", {.nativeErrorDomain = "POSIX"}, true,
         {"Code: TVR-JOB-0002", "Operation: jobs.history", "System: POSIX",
          "Support reference: 1b4e28ba-2fa1-4d2f-883f-0016d3cca427"}},
        {"everything",
         {.nativeErrorDomain = "POSIX",
          .nativeErrorCode = 28,
          .stage = TovrinDiagnosticStage::persist,
          .itemCount = 12345,
          .attemptCount = 3,
          .resourceAvailable = false},
         true,
         {"Code: TVR-JOB-0002", "Operation: jobs.history", "Stage: persist", "System: POSIX (28)",
          "Affected items: 12345", "Attempt: 3", "Resource available: No",
          "Support reference: 1b4e28ba-2fa1-4d2f-883f-0016d3cca427"}},
        {"resource available", {.resourceAvailable = true}, false,
         {"Operation: jobs.history", "Resource available: Yes",
          "Support reference: 1b4e28ba-2fa1-4d2f-883f-0016d3cca427"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureWith(c.values).detailLines(c.includeCode), c.lines);
    }
}

TEST(BackgroundActivityRecord, DisplayMessage) {
    const std::string coded = "The clip could not be written.\n\nCode: TVR-EXP-0002";
    // The code ending is cut off when the state is failed and a failure is attached; if either is
    // missing, the message stays whole. The cut needs the blank line before "Code:", so "A\nCode:
    // X" is kept. A message that is nothing but the ending becomes an empty string, whereas one
    // that was empty from the start gives no message.
    const struct {
        const char* name;
        BackgroundActivityState state;
        bool withFailure;
        std::optional<std::string> message;
        std::optional<std::string> shown;
    } cases[] = {
        {"failed with failure", BackgroundActivityState::failed, true, coded, "The clip could not be written."},
        {"succeeded keeps all", BackgroundActivityState::succeeded, true, coded, coded},
        {"failed without failure", BackgroundActivityState::failed, false, coded, coded},
        {"no code ending", BackgroundActivityState::failed, true, "Disk full.", "Disk full."},
        {"starts with the ending", BackgroundActivityState::failed, true, "\n\nCode: X", ""},
        {"single line break is not the ending", BackgroundActivityState::failed, true, "A\nCode: X", "A\nCode: X"},
        {"empty", BackgroundActivityState::failed, true, "", std::nullopt},
        {"absent", BackgroundActivityState::succeeded, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundActivityRecord record;
        record.state = c.state;
        record.message = c.message;
        if (c.withFailure) record.failure = failureWith({});
        EXPECT_EQ(record.displayMessage(), c.shown);
    }
}

TEST(BackgroundActivityRecord, ElapsedText) {
    // Fractions of a second are dropped, so 59.9 gives "0:59" and 3723.5 (1 h, 2 min, 3.5 s) gives
    // "1:02:03". Anything above zero but under a second reads "<0:01" instead of "0:00", and
    // negative spans are held at "0:00". Once an end is set it replaces the current time: now at
    // 100000 with the end at 10 gives "0:10".
    const struct {
        double nowOffset;
        std::optional<double> endOffset;
        const char* text;
    } cases[] = {
        {0.4, std::nullopt, "<0:01"},     {0, std::nullopt, "0:00"},       {59.9, std::nullopt, "0:59"},
        {61, std::nullopt, "1:01"},       {3599, std::nullopt, "59:59"},   {3600, std::nullopt, "1:00:00"},
        {3723.5, std::nullopt, "1:02:03"}, {-5, std::nullopt, "0:00"},     {100000, 10, "0:10"},
        {5, -30, "0:00"},                 {0, 0.999, "<0:01"},             {0, 36000, "10:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BackgroundActivityRecord record;
        // The offsets count from this start, so -5 puts the current time at 995, before the job
        // began.
        record.startedAt = at(1000);
        if (c.endOffset) record.endedAt = at(1000 + *c.endOffset);
        EXPECT_EQ(record.elapsedText(at(1000 + c.nowOffset)), c.text);
    }
}

TEST(BackgroundActivityRecord, AccessibilitySummary) {
    BackgroundActivityRecord record;
    record.title = "Transcribe “Clips”";
    record.state = BackgroundActivityState::succeeded;
    EXPECT_EQ(record.accessibilitySummary(), "Transcribe “Clips”, Completed");
    record.magnitude = "One-time transcription";
    record.phase = "";
    // The order is title, magnitude, state, phase. An empty phase is still a present one and adds
    // its separator, hence the trailing ", "; an absent value adds nothing.
    EXPECT_EQ(record.accessibilitySummary(), "Transcribe “Clips”, One-time transcription, Completed, ");
    record.magnitude.reset();
    record.phase = "Skipping current file…";
    record.state = BackgroundActivityState::running;
    EXPECT_EQ(record.accessibilitySummary(), "Transcribe “Clips”, Running, Skipping current file…");
}

TEST(BackgroundActivityRecord, TimestampFollowsLocaleAndZone) {
    // 2026-03-10 08:05 UTC.
    const SystemTime stamp = std::chrono::system_clock::from_time_t(1773129900);
    BackgroundActivityRecord record;
    // The start falls on March 9 at 02:05 UTC, so showing it in place of the end would change both
    // the day and the hour in the text.
    record.startedAt = stamp - std::chrono::hours(30);
    record.endedAt = stamp;
    const BackgroundActivityCalendar utc{"en_US", "UTC"};
    const BackgroundActivityCalendar tokyo{"en_US", "Asia/Tokyo"};
    const BackgroundActivityCalendar german{"de_DE", "UTC"};

    // The date is left out when the reference falls on the same day in the calendar's own zone.
    // Six hours after the stamp it is 23:05 in Tokyo, still March 10, so the time stands alone;
    // twenty hours after, it is March 11 in both zones and the date appears.
    const struct {
        const char* name;
        SystemTime reference;
        BackgroundActivityCalendar calendar;
        std::vector<std::string> accepted;  // ICU versions differ in the space before AM/PM
    } cases[] = {
        {"same day", stamp + std::chrono::hours(2), utc, {"8:05 AM", "8:05\u202FAM"}},
        {"other day", stamp + std::chrono::hours(20), utc, {"Mar 10, 2026, 8:05 AM", "Mar 10, 2026, 8:05\u202FAM"}},
        // 17:05 in Tokyo; the reference 20 hours on is the next day there.
        {"other zone", stamp + std::chrono::hours(20), tokyo, {"Mar 10, 2026, 5:05 PM", "Mar 10, 2026, 5:05\u202FPM"}},
        {"same day in the zone", stamp + std::chrono::hours(6), tokyo, {"5:05 PM", "5:05\u202FPM"}},
        {"german", stamp + std::chrono::hours(48), german, {"10.03.2026, 08:05"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = timestampText(record, c.reference, c.calendar);
        EXPECT_NE(std::find(c.accepted.begin(), c.accepted.end(), text), c.accepted.end()) << text;
    }
    // Without endedAt the start is shown.
    record.endedAt.reset();
    const std::string started = timestampText(record, stamp, utc);
    EXPECT_TRUE(started == "Mar 9, 2026, 2:05 AM" || started == "Mar 9, 2026, 2:05\u202FAM") << started;
}

TEST(FolderListSummary, NamesAndCounts) {
    // Paths are normalised before they are compared: "/a/./Photos/" equals "/a/Photos", and
    // "/y/z/../C" becomes "/y/C". Duplicates then drop out, so "/x/B", "/y/z/../C" and "/x/B/"
    // leave one other folder, not two. The first path given supplies the name and the order of
    // appearance is kept, not sorted.
    const struct {
        std::vector<std::string> paths;
        std::optional<std::string> summary;
        std::vector<std::string> unique;
    } cases[] = {
        {{}, std::nullopt, {}},
        {{"/a/Photos", "/a/./Photos/"}, "\u201CPhotos\u201D", {"/a/Photos"}},
        {{"/x/B", "/x/D", "/x/F"}, "\u201CB\u201D + 2 other folders", {"/x/B", "/x/D", "/x/F"}},
        {{"/x/B", "/y/z/../C", "/x/B/"}, "\u201CB\u201D + 1 other folder", {"/x/B", "/y/C"}},
        {{"/z/Later", "/a/Earlier"}, "\u201CLater\u201D + 1 other folder", {"/z/Later", "/a/Earlier"}},
    };
    for (const auto& c : cases) {
        // An empty list has no summary, so the trace needs a substitute text.
        SCOPED_TRACE(c.summary.value_or("none"));
        EXPECT_EQ(folderListSummary(c.paths), c.summary);
        EXPECT_EQ(uniqueFolderPaths(c.paths), c.unique);
    }
}

TEST(BackgroundActivityOutput, IdentityResolvesDotComponents) {
    const auto plain = BackgroundActivityOutput::fromPath("/media/out/clip.mov");
    const auto dotted = BackgroundActivityOutput::fromPath("/media/tmp/../out/./clip.mov");
    EXPECT_EQ(plain.id(), "/media/out/clip.mov");
    EXPECT_EQ(dotted.id(), plain.id());
    EXPECT_NE(dotted, plain);  // equal identity, different URLs
    EXPECT_EQ(BackgroundActivityOutput::fromPath("/media/out/clip.mov"), plain);
    // The identity is the readable path: spaces and non-ASCII letters come back as they are, not
    // percent-encoded.
    EXPECT_EQ(BackgroundActivityOutput::fromPath("/a b/ü.mov").id(), "/a b/ü.mov");
}

TEST(BackgroundActivityEquality, ThreeStateFlagsAndEveryField) {
    // An unset flag is a third value beside true and false, and equality must not fold it into
    // false.
    BackgroundActivityCapabilities unset;
    BackgroundActivityCapabilities falseRunNow;
    falseRunNow.canRunNow = false;
    BackgroundActivityCapabilities trueRunNow;
    trueRunNow.canRunNow = true;
    BackgroundActivityCapabilities falseSkip;
    falseSkip.canSkipCurrent = false;
    EXPECT_NE(unset, falseRunNow);
    EXPECT_NE(falseRunNow, trueRunNow);
    EXPECT_NE(unset, falseSkip);
    EXPECT_EQ(unset, BackgroundActivityCapabilities{});

    BackgroundActivityRecord base;
    base.id = Uuid::random();
    base.title = "Job";
    base.progress = 0.5;
    using Change = std::function<void(BackgroundActivityRecord&)>;
    // Each entry alters one field of a copy of the base record. Several set a value that is
    // present but empty or zero, such as an empty list or a total of 0, which must still differ
    // from an absent one. Progress is compared exactly, so 0.5000001 is a change.
    const std::pair<const char*, Change> changes[] = {
        {"progress", [](auto& r) { r.progress = 0.5000001; }},
        {"progress absent", [](auto& r) { r.progress.reset(); }},
        {"magnitude empty", [](auto& r) { r.magnitude = ""; }},
        {"phase", [](auto& r) { r.phase = "x"; }},
        {"outputs", [](auto& r) { r.outputs.push_back(BackgroundActivityOutput::fromPath("/a")); }},
        {"outcomes empty list", [](auto& r) { r.transcriptionOutcomes.emplace(); }},
        {"partial empty list", [](auto& r) { r.partialOutputPaths.emplace(); }},
        {"total", [](auto& r) { r.transcriptionOutcomeTotalCount = 0; }},
        {"canRunNow false", [](auto& r) { r.capabilities.canRunNow = false; }},
        {"failure", [](auto& r) { r.failure = failureWith({}); }},
        {"endedAt", [](auto& r) { r.endedAt = r.startedAt; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        auto other = base;
        change(other);
        EXPECT_NE(other, base);
        // Guards against a comparison that finds everything unequal, which would satisfy the line
        // above.
        EXPECT_EQ(other, other);
    }
    // A difference deep inside the failure's context has to reach the comparison of whole records.
    auto withContext = base;
    withContext.failure = failureWith({.attemptCount = 1});
    auto withOtherContext = base;
    withOtherContext.failure = failureWith({.attemptCount = 2});
    EXPECT_NE(withContext, withOtherContext);
}

TEST(BackgroundActivityOrders, StableAndByTheRightKey) {
    auto make = [](const char* title, double started, std::optional<double> ended) {
        BackgroundActivityRecord r;
        r.title = title;
        r.startedAt = at(started);
        if (ended) r.endedAt = at(*ended);
        return r;
    };
    // Settled jobs run from latest to earliest by their end, or by their start when no end is set:
    // C counts as 60, A, B and E as 50, D as 30.
    std::vector<BackgroundActivityRecord> settled = {
        make("A", 10, 50), make("B", 20, 50), make("C", 60, std::nullopt), make("D", 5, 30), make("E", 1, 50),
    };
    // The comparison leaves ties undecided, so the sort must be stable; std::sort could return A,
    // B and E in any order.
    std::stable_sort(settled.begin(), settled.end(), precedesInSettledOrder);
    std::string order;
    for (const auto& r : settled) order += r.title;
    EXPECT_EQ(order, "CABED");  // C by its start; A, B, E tie and keep their order

    std::vector<BackgroundActivityRecord> active = {make("A", 30, {}), make("B", 10, {}), make("C", 30, {}),
                                                    make("D", 10, {})};
    std::stable_sort(active.begin(), active.end(), precedesInActiveOrder);
    order.clear();
    for (const auto& r : active) order += r.title;
    // Active jobs run the other way, earliest start first: B and D at 10, then A and C at 30, each
    // pair in its original order.
    EXPECT_EQ(order, "BDAC");
}

}  // namespace
}  // namespace tovrin
