/*
 * Checks searching within a transcript, mostly by replaying scripted steps against four fixed rows
 * and comparing chosen fields of the record each step leaves. The replays cover stepping through
 * matches, showing only matches, and the time ranges built from them. The word helpers are tested
 * directly. The last test drives the sidebar model itself with a virtual clock, because it needs
 * two searches to overlap, which it arranges by starting the second before any events are run.
 */
#include "Tovrin/transcriptpanel/transcript_find_status.h"
#include "Tovrin/transcriptpanel/transcript_panel_replay.h"
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"

#include "tests/support/event_wait.h"


#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

// The word "budget" is in rows 0 and 2, "plan" in row 1 and "thanks" in row 3. Every row lasts 2
// seconds and is followed by a 1 second gap, and the time ranges expected below depend on those
// numbers.
const Json kFindRows = Json::parse(R"([
    {"index": 0, "startSeconds": 0, "durationSeconds": 2, "text": "hello budget"},
    {"index": 1, "startSeconds": 3, "durationSeconds": 2, "text": "the plan"},
    {"index": 2, "startSeconds": 6, "durationSeconds": 2, "text": "budget again"},
    {"index": 3, "startSeconds": 9, "durationSeconds": 2, "text": "thanks"}
])");

// Both scripts are JSON arrays held as text. An empty object in the expected array checks nothing
// for its step but must be there to keep the two arrays in line.
struct FindTimeline {
    const char* name;
    const char* steps;
    const char* expected;  // one object per step, only the fields to check
};

// Runs each timeline from a freshly opened and completed transcript. A failed ASSERT leaves this
// helper, so the timelines after it are skipped.
void runFindTimelines(const std::vector<FindTimeline>& timelines) {
    for (const FindTimeline& t : timelines) {
        SCOPED_TRACE(t.name);
        // These two steps come before the script of every timeline, which is why the sizes differ
        // by 2 and records are read from i + 2.
        Json steps = Json::parse(R"([{"open":"a.mov"},{"complete":true}])");
        for (const Json& step : Json::parse(t.steps)) steps.push_back(step);
        const Json expected = Json::parse(t.expected);
        // A script and expectation of different lengths must stop here, because the loop below
        // indexes the records by the expected position.
        ASSERT_EQ(steps.size(), expected.size() + 2);
        const Json records = runTranscriptPanelReplay(kFindRows, {{"steps", steps}});
        ASSERT_EQ(records.size(), steps.size());
        // The step number in the failure text counts from one and includes the two opening steps,
        // so the first scripted step is reported as step 3.
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (const auto& [field, value] : expected[i].items())
                EXPECT_EQ(records[i + 2].at(field), value) << "step " << i + 3 << " " << field;
    }
}

// The typed text takes effect after 0.15 seconds. Until then the status is an empty string, which
// means a search is on its way; null means there is no search at all, as with a field of spaces.
TEST(TranscriptFind, StatusSubmitSteppingAndTheMatchPart) {
    // In the first timeline two matches give 1 of 2, then 2 of 2; another Return wraps to 1 and
    // going backward wraps to 2 again. In the second, Return applies the text early, and the later
    // second of waiting must not move the active match. After the first Escape the Down key still
    // has no row to move; it takes the second to reach row 0. Up after Select All lands on row 0,
    // not on row 1 just above.
    runFindTimelines({
        {"the status is empty until the text settles, then counts; Return steps and wraps",
         R"([{"type":"budget"},{"advance":0.15},{"submit":"forward"},{"submit":"forward"},{"submit":"backward"},
             {"submit":"backward"}])",
         R"([{"findStatus":"","canStep":false,"matchSummary":null},
             {"findStatus":"1 of 2","canStep":true,"matchSummary":"2 matches","actionRow":true},
             {"findStatus":"2 of 2","reveal":"center 2 animated"},{"findStatus":"1 of 2"},
             {"findStatus":"2 of 2"},{"findStatus":"1 of 2"}])"},
        {"Return before the text settles applies it at once at the first match",
         R"([{"type":"budget"},{"submit":"forward"},{"advance":1}])",
         R"([{"settledText":""},{"settledText":"budget","findStatus":"1 of 2","activeMatch":0,
             "reveal":"center 0 animated"},{"findStatus":"1 of 2","activeMatch":0}])"},
        {"one match reads 1 of 1 and cannot step",
         R"([{"type":"thanks"},{"advance":0.15},{"submit":"forward"}])",
         R"([{},{"findStatus":"1 of 1","canStep":false,"matchSummary":"1 match"},{"findStatus":"1 of 1"}])"},
        {"spaces only show no status and no search",
         R"([{"type":"   "}])", R"([{"findStatus":null,"actionRow":false,"matchSummary":null,"footer":"4 rows"}])"},
        {"another field, an unbalanced quote and a term inside a word match nothing",
         R"([{"type":"tag:x"},{"advance":0.15},{"type":"\"budget"},{"advance":0.15},{"type":"udget"},{"advance":0.15}])",
         R"([{},{"findStatus":"No matches","actionRow":false,"matchSummary":null},{},{"findStatus":"No matches"},
             {},{"findStatus":"No matches"}])"},
        {"Escape empties the field, then moves the keyboard to the rows",
         R"([{"type":"budget"},{"advance":0.15},{"cancel":true},{"key":"Down"},{"cancel":true},{"key":"Down"}])",
         R"([{},{},{"searchText":"","findStatus":null},{"focus":null},{"searchText":""},{"focus":0}])"},
        {"Select All takes the matches and the rows' keyboard; with two selected Matches only is off",
         R"([{"type":"budget"},{"advance":0.15},{"selectAllMatches":true},{"key":"Up"}])",
         R"([{},{"matchesOnlyEnabled":true},
             {"selected":[0,2],"anchor":2,"focus":2,"matchesOnlyEnabled":false,"actionRow":true},{"focus":0}])"},
        {"a selection alone shows the action row without the match part",
         R"([{"click":1},{"click":1,"modifiers":["ctrl"]}])",
         R"([{"actionRow":true,"matchSummary":null},{"actionRow":false}])"},
    });
}

// The filter and the search text are separate: the filter stays on when the text is cleared, but
// without a text it hides nothing.
TEST(TranscriptFind, MatchesOnlyFooterExportQueryAndDisplayedRows) {
    // With rows 0 and 2 showing, Down goes from 0 straight to 2, past the hidden row 1. The export
    // query is the trimmed text, "budget" for "  budget ", and returns to null once the search is
    // cleared. Emptying the field takes effect in the same step, with no wait. A text without
    // matches shows no rows, unlike an empty one.
    runFindTimelines({
        {"Matches only shows and steps through the matches; clearing shows every row and keeps it on",
         R"([{"type":"  budget "},{"advance":0.15},{"matchesOnly":true},{"focus":true},{"key":"Down"},{"key":"Down"},
             {"clearSearch":true},{"type":"plan"},{"advance":0.15}])",
         R"([{"exportQuery":null},{"footer":"4 rows","displayed":[0,1,2,3]},
             {"footer":"2 of 4 rows","displayed":[0,2],"rows":[0,2],"exportQuery":"budget"},{},{"focus":0},
             {"focus":2},{"footer":"4 rows","displayed":[0,1,2,3],"exportQuery":null,"findStatus":null},{},
             {"footer":"1 of 4 rows","displayed":[1],"exportQuery":"plan"}])"},
        {"clearing the field after a Return that applied the text shows every row again",
         R"([{"matchesOnly":true},{"type":"budget"},{"submit":"forward"},{"type":""}])",
         R"([{},{},{"displayed":[0,2]},{"displayed":[0,1,2,3],"findStatus":null,"footer":"4 rows"}])"},
        {"one row says rows too; no matches with Matches only shows none",
         R"([{"matchesOnly":true},{"type":"nothing"},{"advance":0.15}])",
         R"([{},{},{"displayed":[],"footer":"0 of 4 rows","findStatus":"No matches"}])"},
    });
}

// Ranges are padded first, then clipped to zero and the media length, and merged when they touch.
// The total is taken from the merged ranges, so overlapping time is not counted twice.
TEST(TranscriptFind, MatchMomentsArePaddedClippedMergedAndSummed) {
    // With padding 0.5 and a length of 7.8 the ranges are 0 to 2.5 and 5.5 to 7.8, together 4.8
    // seconds, shown as 00:04 because fractions are dropped. Padding 2 gives 0 to 4 and 4 to 7.8,
    // which touch and become one Moment. The row at 9 seconds starts past the media length, and
    // only its padding, 7 to 7.8, remains. The Moments part of the summary appears once clip
    // export is on.
    runFindTimelines({
        {"padding widens each match, the media length and zero clip, touching ranges merge",
         R"([{"type":"budget"},{"advance":0.15},{"padding":0.5},{"mediaDuration":7.8},{"clipExports":true},
             {"padding":2},{"type":"thanks"},{"advance":0.15}])",
         R"([{},{"matchRanges":[[0,2],[6,8]],"matchSummary":"2 matches"},{"matchRanges":[[0,2.5],[5.5,8.5]]},
             {"matchRanges":[[0,2.5],[5.5,7.8]]},{"matchSummary":"2 matches \u00b7 2 Moments \u00b7 00:04"},
             {"matchRanges":[[0,7.8]],"matchSummary":"2 matches \u00b7 1 Moment \u00b7 00:07"},{},
             {"matchRanges":[[7,7.8]],"matchSummary":"1 match \u00b7 1 Moment \u00b7 00:00"}])"},
        {"no matches: no Moments",
         R"([{"padding":1},{"type":"nothing"},{"advance":0.15}])", R"([{},{},{"matchRanges":[]}])"},
    });
}

// The steps cover wrong types, an unknown direction, a negative padding and a null length. Each
// must throw and not be ignored, or a mistyped script could pass without testing anything.
TEST(TranscriptFind, MalformedFindStepsAreRefused) {
    for (const char* step : {R"({"submit":true})", R"({"submit":"sideways"})", R"({"padding":-1})",
                             R"({"padding":"1"})", R"({"clipExports":"yes"})", R"({"mediaDuration":null})"}) {
        SCOPED_TRACE(step);
        const Json steps = Json::array({Json::parse(step)});
        EXPECT_THROW(runTranscriptPanelReplay(kFindRows, {{"steps", steps}}), std::invalid_argument);
    }
}

// Without ranges the summary has the match count alone; with them it gains the number of Moments
// and their total length.
TEST(TranscriptFind, MatchSummaryAndRowCountWords) {
    const struct {
        std::size_t matches;
        std::optional<std::vector<ClipRange>> ranges;
        const char* expected;
    } summaries[] = {
        {1, std::nullopt, "1 match"},
        {3, std::nullopt, "3 matches"},
        {1, std::vector<ClipRange>{{2, 5}}, "1 match \u00b7 1 Moment \u00b7 00:03"},
        // A range ending before it starts counts nothing.
        {2, std::vector<ClipRange>{{10, 4}, {60, 130.5}}, "2 matches \u00b7 2 Moments \u00b7 01:10"},
    };
    // In the last row the range from 10 to 4 adds no time but still counts as a Moment, so the
    // total is 70.5 seconds, shown as 01:10. Subtracting its 6 seconds would give 01:04.
    for (const auto& c : summaries) EXPECT_EQ(transcriptMatchSummary(c.matches, c.ranges), c.expected);
    // The second argument is the number of rows on show; without it only the total is written. The
    // word stays "rows" even for 1.
    EXPECT_EQ(transcriptRowCountText(1, std::nullopt), "1 rows");
    EXPECT_EQ(transcriptRowCountText(12, 1), "1 of 12 rows");
    // Trimming has to cover Unicode spaces such as the em space as well as tabs and line breaks.
    EXPECT_EQ(trimmedFindText("\u2003 plan\n\t"), "plan");
}

// The rebuild runs off the main thread: until the newest one lands the
// status is empty, and a rebuild overtaken by a newer request is dropped.
TEST(TranscriptFind, OnlyTheNewestRebuildIsAppliedAndItIsMeasured) {
    // The model's delay runs on this clock, so 150 ms pass without real waiting. The clock is
    // declared before the model and is therefore destroyed after it.
    VirtualContinuousClock clock;
    TranscriptPanelInteraction interaction;
    TranscriptSidebarModel model(interaction, nullptr, clock.timer());
    auto sink = std::make_shared<MemoryTraceSink>();
    model.setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", sink));
    model.showSegments({{0, 0, 2, std::nullopt, "hello budget"}, {1, 3, 2, std::nullopt, "the plan"}});
    // The baselines are read after the segments are shown, so the differences checked at the end
    // come from the two searches alone.
    const std::uint64_t revision = model.presentationRevision();
    const std::uint64_t generation = model.presentationGeneration();
    model.setSearchText("budget");
    clock.advance(150ms);
    EXPECT_TRUE(model.isRebuildPending());
    // The text has settled by now, but the status stays empty while its rebuild is pending, so no
    // old count is shown for a new text.
    EXPECT_EQ(model.findView(false).status, "");
    // No events are run between the two searches, so the first answer cannot be applied before the
    // second request replaces it.
    model.setSearchText("plan");
    clock.advance(150ms);
    // Counts the trace events of the rebuilds by phase, 'b' for a begin and 'e' for an end. It
    // reads the sink afresh on each call because ends arrive while events run.
    const auto builds = [&] {
        std::map<char, int> phases;
        for (const TraceEvent& event : sink->events())
            if (event.name == "Presentation build") ++phases[event.phase];
        return phases;
    };
    ASSERT_TRUE(test::runEventsUntil([&] { return !model.isRebuildPending(); }));
    // Both builds end, the first one's answer arriving late.
    ASSERT_TRUE(test::runEventsUntil([&] { return builds()['e'] >= 2; })) << "builds ended: " << builds()['e'];
    // The condition never holds, so this waits out its full limit and its result is ignored on
    // purpose. Without the wait a late first answer could still replace the rows after the checks.
    test::runEventsUntil([] { return false; }, 100);  // the first build's answer has come and gone
    // Row 1 is the match for "plan"; had the overtaken build been applied, rows 0 and 2 would be
    // here.
    EXPECT_EQ(model.presentation().matchIDs, (std::vector<std::int64_t>{1}));
    // The revision moves once per applied build and the generation once per request, so two
    // requests with one dropped give 1 and 2.
    EXPECT_EQ(model.presentationRevision(), revision + 1);
    EXPECT_EQ(model.presentationGeneration(), generation + 2);
    EXPECT_EQ(model.findView(false).status, "1 of 1");
    // The dropped build is measured too, hence two begins and two ends. Comparing the whole map
    // also fails on an event of another phase.
    EXPECT_EQ(builds(), (std::map<char, int>{{'b', 2}, {'e', 2}}));
}

}  // namespace
}  // namespace tovrin
