/*
 * Checks when playback may move the transcript list and what an empty panel says. FollowTimeline
 * holds a model over twenty rows and runs text steps against it; a step changes the time, the
 * visible rows or the user's input, then asks the model for a pending scroll, and the answers
 * build up in one string. Comparing that string with the expected one checks the order of events
 * as well as the absence of a scroll. The later tests call the model, or the free functions for
 * the empty panel, directly.
 */
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"

#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "tests/support/event_wait.h"

#include <gtest/gtest.h>

#include <chrono>

#include <memory>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using ID = std::int64_t;

// A row lasts one second and starts two seconds after the last, so 10 to 11 lies inside row 5 and
// 11 to 12 in the gap behind it. Each text contains "row", so that search matches the whole list.
TranscriptSegment seg(ID index, double start) { return {index, start, 1, std::nullopt, "row " + std::to_string(index)}; }

// One panel's follow state driven through a timeline; every scroll command
// and signpost event is written to the log in order.
class FollowTimeline {
public:
    FollowTimeline() {
        model.setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", sink));
        // Rows at 0, 2, 4, ... 38 seconds; a gap of a second after each.
        std::vector<TranscriptSegment> rows;
        for (ID i = 0; i < 20; ++i) rows.push_back(seg(i, double(i) * 2));
        model.showSegments(rows);
        // Visibility changes only when a step says so: a logged scroll does not bring its row on
        // screen. Time 8 lands on visible row 4, time 10 on hidden row 5.
        model.updateVisibleRows({0, 1, 2, 3, 4});
    }
    std::optional<ID> current() const { return model.presentation().segmentIndex(time); }
    // Drains the sink on each call, so an event is printed once and ahead of the command it came
    // with. Without the clear, the next step would print it again.
    void log(const std::optional<TranscriptScrollCommand>& command) {
        // Single events only; the load's intervals are not ours.
        for (const TraceEvent& event : sink->events())
            if (event.phase == 'n') out += "[" + event.name + "]";
        sink->clear();
        if (command) out += "<" + describeScrollCommand(*command) + ">";
    }
    // Steps: "t SECONDS", "visible A-B", "scroll", "toggle", "jump", "external SECONDS",
    // "focus ID" (keyboard focus on the list), "activate ID", "search TEXT", "step" (next match),
    // "play ID" (a double click: the time moves to the row's start), "reduce".
    void run(const std::string& step) {
        const std::string verb = step.substr(0, step.find(' '));
        const std::string arg = step.find(' ') == std::string::npos ? "" : step.substr(step.find(' ') + 1);
        if (verb == "t") {
            // The model is asked only when the row changes, not on every tick. Going from 11 to
            // 11.9 stays on row 5, so the second step asks nothing.
            const std::optional<ID> before = current();
            time = std::stod(arg);
            if (current() != before) log(model.revealFollowedRow(current(), reduceMotion));
        } else if (verb == "visible") {
            std::set<ID> ids;
            for (ID i = std::stoll(arg.substr(0, arg.find('-'))); i <= std::stoll(arg.substr(arg.find('-') + 1)); ++i)
                ids.insert(i);
            model.updateVisibleRows(ids);
        } else if (verb == "scroll") {
            model.suspendFollowOnUserScroll();
        } else if (verb == "toggle") {
            model.toggleFollowPlayback(current());
        } else if (verb == "jump") {
            model.jumpToCurrent(current());
        } else if (verb == "external") {
            model.handleExternalScrollRequest(std::stod(arg));
        } else if (verb == "focus") {
            // Focus must be set before the call: followKeyboardFocus is given only the current row
            // and has to take the focused one from the shared interaction object.
            interaction.setKeyboardFocused(true);
            interaction.setSelectionFocusID(std::stoll(arg));
            log(model.followKeyboardFocus(current()));
        } else if (verb == "activate") {
            interaction.setLastActivatedSegmentID(std::stoll(arg));
            model.resumeFollowOnActivation();
        } else if (verb == "search") {
            model.setSearchText(arg);
            // The model's timer runs on the virtual clock, so the search delay passes without real
            // waiting. The rebuild is real asynchronous work and still needs the event loop.
            clock.advance(std::chrono::milliseconds(200));
            // The presentation is rebuilt off the main thread.
            test::runEventsUntil([&] { return !model.isRebuildPending(); });
            if (!model.presentation().isSearchActive) FAIL() << "the search never settled";
        } else if (verb == "step") {
            model.stepMatch(1);
        } else if (verb == "play") {
            const ID id = std::stoll(arg);
            // The id doubles as a position in the segment list, which holds because the
            // constructor numbers rows from 0 without gaps. The time moves here without a follow
            // reveal; the next "t" step compares against the new row.
            time = model.playFromSegment(id, model.segments()[std::size_t(id)].startSeconds);
        } else if (verb == "reduce") {
            reduceMotion = true;
        } else {
            FAIL() << "unknown step " << step;
        }
        // The view answers every change of the target at once.
        log(model.revealRequestedRow(reduceMotion));
    }

    std::shared_ptr<MemoryTraceSink> sink = std::make_shared<MemoryTraceSink>();
    TranscriptPanelInteraction interaction;
    VirtualContinuousClock clock;
    // Uses interaction and clock, so both are declared above it: members are built in order and
    // destroyed in reverse. The function passed in yields an empty list; the rows under test come
    // from showSegments.
    TranscriptSidebarModel model{interaction, [](const std::string&) {
                                     return QtFuture::makeReadyFuture(std::vector<TranscriptSegment>{});
                                 }, clock.timer()};
    double time = -1;
    bool reduceMotion = false;
    std::string out;
};

TEST(TranscriptFollowTest, TimelinesScrollOnlyWhereTheRulesSay) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::string log;
        std::string state;
        std::optional<ID> target = std::nullopt;
    };
    // For "t 10" the row changes from none to 5, which is hidden, so an event and a follow scroll
    // are logged. Requests such as a jump write "Requested reveal" and centre the row, while a
    // focus move logs "least" with no event. After "reduce" the word "animated" is missing from
    // both follow and request scrolls.
    const std::vector<Case> cases = {
        {"on-screen rows never scroll", {"t 0", "t 2.5", "t 8"}, "", "following"},
        {"a row below the fold comes to rest a quarter down", {"t 10"}, "[Follow reveal]<follow 5 animated>", "following"},
        {"the gap after a row keeps it current", {"t 11", "t 11.9"}, "[Follow reveal]<follow 5 animated>", "following"},
        {"before the first row there is nothing to follow", {"visible 10-14", "t -0.5"}, "", "following"},
        {"reduce motion jumps", {"reduce", "t 12"}, "[Follow reveal]<follow 6>", "following"},
        {"a user scroll suspends; ticks stop scrolling", {"scroll", "t 12", "t 14"}, "", "suspended"},
        {"jump to current centres at once",
         {"scroll", "t 12", "jump"}, "[Requested reveal]<center 6 animated>", "following"},
        {"jump to a visible row clears the target without scrolling", {"t 4", "scroll", "jump"}, "", "following"},
        {"an activation resumes without scrolling; the next change scrolls",
         {"scroll", "t 12", "activate 2", "t 14"}, "[Follow reveal]<follow 7 animated>", "following"},
        {"toggle off then on requests the current row",
         {"toggle", "t 16", "toggle"}, "[Requested reveal]<center 8 animated>", "following"},
        {"off stays still", {"toggle", "t 16"}, "", "off"},
        {"a user scroll while off still records the suspension", {"toggle", "scroll"}, "", "off"},
        {"toggle clears the suspension", {"scroll", "toggle"}, "", "off"},
        {"focus on the current row keeps following", {"t 4", "focus 2"}, "", "following"},
        {"focus on the last activated row keeps following", {"activate 3", "t 4", "focus 3"}, "", "following"},
        {"focus elsewhere suspends and shows it by the least amount", {"t 4", "focus 9"}, "<least 9>", "suspended"},
        {"an external request centres the row at its time and resumes",
         {"scroll", "external 30.5"}, "[Requested reveal]<center 15 animated>", "following"},
        {"an external request before the first row only resumes", {"scroll", "external -3"}, "", "following"},
        {"during a search following waits", {"search row", "t 12"}, "", "following"},
        {"stepping through matches keeps following off; playing a row turns it on",
         {"search row", "step", "t 12", "play 3", "t 14"}, "[Follow reveal]<follow 7 animated>", "following"},
        {"stepping to a hidden match centres it and still does not follow",
         {"search row", "visible 10-14", "step", "t 4"}, "[Requested reveal]<center 1 animated>", "following"},
        {"playing a row after a user scroll resumes following", {"scroll", "play 3", "t 16"},
         "[Follow reveal]<follow 8 animated>", "following"},
        {"reduce motion also jumps for a request", {"reduce", "external 30"}, "[Requested reveal]<center 15>",
         "following"},
        {"toggling twice follows during the search",
         {"search row", "toggle", "toggle", "t 12"}, "[Follow reveal]<follow 6 animated>", "following"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowTimeline timeline;
        for (const std::string& step : c.steps) timeline.run(step);
        EXPECT_EQ(timeline.out, c.log);
        EXPECT_EQ(timeline.model.followStateName(), c.state);
        // Every request is cleared once answered.
        EXPECT_EQ(timeline.model.scrollTargetID(), std::nullopt);
    }
}

// Time 20 is the start of row 10. A request is cleared once answered, so asking for the same time
// again must not be dropped as unchanged. With rows 8 to 12 visible the third request finds row 10
// on screen and logs nothing.
TEST(TranscriptFollowTest, TheSameRequestTwiceFiresTwiceAndScrollsOnlyWhileTheRowIsHidden) {
    FollowTimeline timeline;
    timeline.run("external 20");
    timeline.run("external 20");
    EXPECT_EQ(timeline.out, "[Requested reveal]<center 10 animated>[Requested reveal]<center 10 animated>");
    timeline.out.clear();
    timeline.run("visible 8-12");
    timeline.run("external 20");
    EXPECT_EQ(timeline.out, "");
}

// A page is one row fewer than are visible, but at least 1: twelve visible rows give 11, two give
// 1, and none still gives 1.
TEST(TranscriptFollowTest, PageSizeFollowsTheVisibleRows) {
    struct Case {
        std::set<ID> visible;
        int pageSize;
    };
    for (const Case& c : std::vector<Case>{{{}, 1}, {{1, 2}, 1}, {{1, 2, 3}, 2}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 11}}) {
        FollowTimeline timeline;
        timeline.model.updateVisibleRows(c.visible);
        EXPECT_EQ(timeline.interaction.pageSize(), c.pageSize) << c.visible.size();
        EXPECT_EQ(timeline.model.scrollTracker().visibleIDs, c.visible);
    }
}

// Tests the size through the key command: from row 0, four visible rows take the focus to row 3,
// and none still moves it to row 1.
TEST(TranscriptFollowTest, PageKeysMoveOneRowFewerThanTheRowsOnScreen) {
    struct Case {
        std::set<ID> visible;
        ID afterPageDown;
    };
    for (const Case& c : std::vector<Case>{{{}, 1}, {{0}, 1}, {{0, 1}, 1}, {{0, 1, 2}, 2}, {{0, 1, 2, 3}, 3}}) {
        FollowTimeline timeline;
        timeline.model.updateVisibleRows(c.visible);
        timeline.interaction.setSelectionFocusID(0);
        timeline.interaction.perform(TranscriptPanelCommand::jump(TranscriptJumpTarget::pageDown, false));
        EXPECT_EQ(timeline.interaction.selectionFocusID(), c.afterPageDown) << c.visible.size() << " visible";
    }
}

// Scrolling and row layout report on every frame: none of it may reach an observer.
TEST(TranscriptFollowTest, VisibilityAndTimeLabelReportsNotifyNoObserver) {
    FollowTimeline timeline;
    int changes = 0;
    // Both objects are watched because updateVisibleRows changes the tracker on the model and also
    // the page size on interaction.
    QObject::connect(&timeline.model, &ObservableObject::changed, [&](PropertyId) { ++changes; });
    QObject::connect(&timeline.interaction, &ObservableObject::changed, [&](PropertyId) { ++changes; });
    for (ID top = 0; top < 15; ++top) timeline.model.updateVisibleRows({top, top + 1, top + 2, top + 3});
    for (const double width : {20.0, 34.0, 28.0}) timeline.model.recordTimeColumnWidth(width);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(timeline.model.scrollTracker().visibleIDs, (std::set<ID>{14, 15, 16, 17}));
    EXPECT_EQ(timeline.model.scrollTracker().timeColumnWidth, 34);
    EXPECT_EQ(timeline.interaction.pageSize(), 3);
    // A second user scroll writes nothing.
    timeline.model.suspendFollowOnUserScroll();
    timeline.model.suspendFollowOnUserScroll();
    // The first suspension is a real change and notifies once, which also proves that the
    // connections work and the zero above means silence.
    EXPECT_EQ(changes, 1);
}

// A missing row prints as -1. The row passed in is printed as given: 7 appears although the
// timeline's time is still -1. The scroll must come after the activation, which would otherwise
// resume following and end the pause.
TEST(TranscriptFollowTest, HeaderValueNamesTheStateAndTheRows) {
    FollowTimeline timeline;
    EXPECT_EQ(timeline.model.headerValue(std::nullopt), "Following, current interval -1, activated -1");
    timeline.run("activate 4");
    timeline.run("scroll");
    EXPECT_EQ(timeline.model.headerValue(7), "Paused, current interval 7, activated 4");
}

// No media outranks any status, and a queued or unreadable status keeps its own message even with
// the folder off. With no status at all the folder's setting decides: on gives the "not yet" text,
// off the hint to turn it on.
TEST(TranscriptEmptyStateTest, TheMessageSaysWhyThereAreNoRows) {
    TranscriptSummary summary;
    summary.filePath = "/media/a.mov";
    struct Case {
        bool hasMedia;
        std::optional<TranscriptStatus> status;
        bool folderOn;
        std::string message;
    };
    const std::string notYet = "This file hasn\u2019t been transcribed yet.";
    const std::string folderOff = "Turn on Transcription in Folder Intelligence to index this folder\u2019s audio.";
    const std::vector<Case> cases = {
        {false, TranscriptStatus::queued(), true, "No media file is loaded."},
        {true, TranscriptStatus::queued(), false, "This file is queued for transcription."},
        {true, TranscriptStatus::transcribing(), true, "Transcribing now. Segments appear when it finishes."},
        {true, TranscriptStatus::noAudio(), true, "This file has no audio track to transcribe."},
        {true, TranscriptStatus::failed("decoder gave up"), true, "Transcription failed: decoder gave up"},
        {true, TranscriptStatus::failed(""), true, "Transcription failed: "},
        {true, TranscriptStatus::transcribed(summary), true, notYet},
        {true, TranscriptStatus::partial(summary), false, folderOff},
        {true, std::nullopt, true, notYet},
        {true, std::nullopt, false, folderOff},
        {true, TranscriptStatus::none(), false, folderOff},
        // Whatever the folder's setting: the sidecar is there and cannot be read.
        {true, TranscriptStatus::unreadable("Permission denied."), false,
         "This file\u2019s transcript can\u2019t be read: Permission denied.\nTranscribe the file again to replace "
         "it.\n\nCode: TVR-TRN-0006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(noTranscriptMessage(c.hasMedia, c.status, c.folderOn), c.message);
        const bool unreadable = c.hasMedia && c.status && c.status->kind() == TranscriptStatus::Kind::unreadable;
        EXPECT_EQ(noTranscriptTitle(c.hasMedia, c.status), unreadable ? "Transcript Unavailable" : "No Transcript");
    }
    EXPECT_EQ(noTranscriptTitle(false, TranscriptStatus::unreadable("x")), "No Transcript");
}

}  // namespace
}  // namespace tovrin
