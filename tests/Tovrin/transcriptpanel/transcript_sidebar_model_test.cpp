/*
 * Drives the sidebar model through loading, searching, selecting and tagging, then checks the free
 * functions that decide row taps, menus, quotes and output ranges. A load starts with setMediaURL
 * or a reload, waits on a promise that the test answers, is tokenized on a worker and is applied
 * on the test's thread while events run. The find text settles on a virtual clock, whereas worker
 * results need real event processing, so tests advance the clock first and then wait for the
 * rebuild. Rows, visible identifiers and selection meet in the interaction object that the model
 * shares with the list.
 */
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"

#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QPromise>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

namespace tovrin {
namespace {

using namespace std::chrono_literals;
using ID = std::int64_t;

TranscriptSegment seg(ID index, double start, std::string text) { return {index, start, 2, std::nullopt, std::move(text)}; }

// Loads stay open until the test answers them, one promise per request.
struct HeldSource {
    // Promises are kept here for as long as the source lives, because a QPromise destroyed before
    // it finishes cancels its future, which would end the load on its own.
    std::vector<std::pair<std::string, std::shared_ptr<QPromise<std::vector<TranscriptSegment>>>>> requests;

    // The returned function captures this object by address, so the source must outlive the model
    // that calls it and must not be moved in between.
    TranscriptSidebarModel::SegmentSource source() {
        return [this](const std::string& path) {
            auto promise = std::make_shared<QPromise<std::vector<TranscriptSegment>>>();
            promise->start();
            requests.emplace_back(path, promise);
            return promise->future();
        };
    }
    // Requests are numbered in the order the model made them, which lets a test answer them late
    // or out of order. Adding the result alone would leave the future running; finish is what
    // completes it. A request that was never made throws from at().
    void answer(std::size_t request, std::vector<TranscriptSegment> segments) {
        requests.at(request).second->addResult(std::move(segments));
        requests.at(request).second->finish();
    }
};

class TranscriptSidebarModelTest : public ::testing::Test {
protected:
    // The files really exist because the model resolves media to a canonical path, and "other"
    // gives the change test a folder that does not hold the open file.
    void SetUp() override {
        for (const char* name : {"one.mov", "two.mov"}) std::ofstream(folder.path() / name) << "x";
        std::filesystem::create_directory(folder.path() / "other");
    }
    std::filesystem::path media(const char* name) const { return folder.path() / name; }
    // Runs the event loop until the condition holds, since results from the worker reach the model
    // through events. Reading the model straight after an answer would still show the old state.
    bool settles(const std::function<bool()>& condition) { return test::runEventsUntil(condition); }
    // The presentation is rebuilt off the main thread.
    bool rebuilt() { return settles([&] { return !model.isRebuildPending(); }); }

    // Members are built in the order of declaration and destroyed in reverse. The model takes the
    // interaction, the source and the clock's timer, so it has to stay below them.
    test::TempFolder folder;
    VirtualContinuousClock clock;
    HeldSource held;
    TranscriptPanelInteraction interaction;
    TranscriptSidebarModel model{interaction, held.source(), clock.timer()};
    // Rows start three seconds apart and last two. "budget" stands in rows 0 and 2, "plan" in row
    // 1 and "thanks" in row 3, and the search tests count on exactly these positions.
    const std::vector<TranscriptSegment> rows = {seg(0, 0, "hello budget"), seg(1, 3, "the plan"),
                                                 seg(2, 6, "budget again"), seg(3, 9, "thanks")};
};

TEST_F(TranscriptSidebarModelTest, AFirstLoadShowsLoadingThenTheRowsWithTheirStartsAndPreparedDocuments) {
    EXPECT_FALSE(model.isLoading());
    model.setMediaURL(media("one.mov"));
    ASSERT_EQ(held.requests.size(), 1u);
    // The source receives the path as it was given, while the model keeps the canonical form
    // separately; on a system where the temporary folder is a link the two differ.
    EXPECT_EQ(held.requests[0].first, media("one.mov").string());
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.canonicalMediaPath(), std::filesystem::canonical(media("one.mov")).string());
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.segments(), rows);
    EXPECT_EQ(model.preparedDocuments().size(), rows.size());
    EXPECT_EQ(interaction.visibleSegmentIDs(), (std::vector<ID>{0, 1, 2, 3}));
    EXPECT_EQ(interaction.startSecondsByID().at(2), 6);
    EXPECT_TRUE(model.publishesFindActions());
    // With rows present the find commands are offered, but stepping needs matches and no search is
    // running yet.
    EXPECT_FALSE(model.findActionsCanStep());
}

TEST_F(TranscriptSidebarModelTest, AnotherFileWhileTheFirstLoadsNeverShowsTheFirstFilesRows) {
    model.setMediaURL(media("one.mov"));
    model.setSearchText("budget");
    model.setMediaURL(media("two.mov"));
    // Moving from one file to another clears the find text at once, unlike removing the media,
    // which keeps it.
    EXPECT_EQ(model.searchText(), "");
    const std::vector<TranscriptSegment> second = {seg(5, 1, "second file")};
    // Both answers are delivered before any wait, so the outdated one is already there when events
    // run and has every chance to be applied by mistake.
    held.answer(0, rows);  // late answer for the first file
    held.answer(1, second);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    EXPECT_EQ(model.segments(), second);
    clock.advance(1s);  // the first file's find text never settles
    EXPECT_EQ(model.settledSearchText(), "");
}

TEST_F(TranscriptSidebarModelTest, EveryLoadOpensAndClosesItsIntervalAndOnlyAppliedLoadsTokenize) {
    auto sink = std::make_shared<MemoryTraceSink>();
    model.setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", sink));
    model.setMediaURL(media("one.mov"));
    model.setMediaURL(media("two.mov"));
    held.answer(0, rows);
    held.answer(1, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    // Counting by name and phase makes the check independent of how the two loads interleave. The
    // replaced load must still give one begin and one end, but its rows are not worth tokenizing,
    // hence two pairs for loading and a single pair for tokenization.
    std::map<std::pair<std::string, char>, int> counts;
    for (const TraceEvent& event : sink->events()) {
        EXPECT_EQ(event.category, "TranscriptPerformance");
        EXPECT_TRUE(event.message.empty()) << event.message;  // nothing ended twice
        ++counts[{event.name, event.phase}];
    }
    EXPECT_EQ(counts, (std::map<std::pair<std::string, char>, int>{{{"Transcript load", 'b'}, 2},
                                                                   {{"Transcript load", 'e'}, 2},
                                                                   {{"Row tokenization", 'b'}, 1},
                                                                   {{"Row tokenization", 'e'}, 1}}));
}

// Holds the worker at the end of row tokenization until released.
class GateSink final : public TraceSink {
public:
    void record(const TraceEvent& event) override {
        // Blocking happens at the end of tokenization, when the documents are done but the load
        // has not been applied. Other events pass straight through, so the calls made on the
        // test's thread do not block.
        if (event.name != "Row tokenization" || event.phase != 'e') return;
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        // The wait releases the mutex, which is what lets holding() and open() enter meanwhile.
        // Once opened, the gate stays open, so later tokenizations with the same sink are not
        // held.
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool holding() {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};

// A load builds its presentation off the GUI thread from the inputs of its
// start; inputs that change while it runs make that build stale: it is
// dropped and the shown presentation has the new inputs.
TEST_F(TranscriptSidebarModelTest, ALoadsPresentationBuiltForOutdatedInputsIsDropped) {
    struct Case {
        const char* name;
        bool changeWhileBuilding;
        std::vector<std::string> expectedTags;
    };
    // The first case is the control: with the same inputs the worker's build is good and "Old"
    // stays. The second proves that the finished rows appear with "New" and not with the tags
    // captured at the start.
    const Case cases[] = {{"inputs unchanged", false, {"Old"}}, {"tags changed while building", true, {"New"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<GateSink>();
        HeldSource source;
        TranscriptPanelInteraction panel;
        TranscriptSidebarModel loading(panel, source.source(), clock.timer());
        loading.setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", gate));
        // The range 3–4 falls inside row 1, which runs from 3 to 5, so the tag must appear on that
        // row.
        loading.setTagRanges({{MomentInterval(3, 4), {"Old"}, {}}});
        loading.setMediaURL(media("one.mov"));
        source.answer(0, rows);
        ASSERT_TRUE(settles([&] { return gate->holding(); }));
        // The worker is known to be held here, so the change surely lands between the start of the
        // load and its application. Without the gate this would depend on timing.
        if (c.changeWhileBuilding) loading.setTagRanges({{MomentInterval(3, 4), {"New"}, {}}});
        gate->open();
        // Rows alone are not enough to wait for: after a dropped build the rows may be in place
        // while the replacement with the new tags is still being made.
        ASSERT_TRUE(settles([&] { return loading.segments() == rows && !loading.isRebuildPending(); }));
        const auto& tags = loading.presentation().rowTags;
        ASSERT_TRUE(tags.contains(1));
        EXPECT_EQ(tags.at(1), c.expectedTags);
        EXPECT_EQ(loading.presentation().segments, rows);
    }
}

// The first file's rows are being tokenised when the second is opened: its
// rows and documents never reach the model, and its interval still closes.
TEST_F(TranscriptSidebarModelTest, SwitchingFilesDuringTokenizationNeverShowsTheOldRows) {
    auto gate = std::make_shared<GateSink>();
    model.setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", gate));
    // Takes a copy of the rows at each change notice. Looking at the final state would miss old
    // rows that were shown for a moment and then replaced.
    std::vector<std::vector<TranscriptSegment>> shown;
    QObject::connect(&model, &ObservableObject::changed, [&](PropertyId id) {
        if (id == TranscriptSidebarModel::segmentsKey) shown.push_back(model.segments());
    });
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return gate->holding(); }));
    model.setMediaURL(media("two.mov"));
    const std::vector<TranscriptSegment> second = {seg(5, 1, "second file"), seg(6, 4, "more")};
    // The second file is answered while the first one's worker is still blocked, so the outdated
    // result comes back when a newer load is already under way.
    held.answer(1, second);
    gate->open();
    ASSERT_TRUE(settles([&] { return !model.isLoading() && !model.isRebuildPending(); }));
    EXPECT_EQ(model.segments(), second);
    EXPECT_EQ(model.preparedDocuments().size(), second.size());
    EXPECT_EQ(interaction.visibleSegmentIDs(), (std::vector<ID>{5, 6}));
    for (const auto& rowsShown : shown) EXPECT_NE(rowsShown, rows);
}

TEST_F(TranscriptSidebarModelTest, AnEmptyTranscriptIsStillTokenizedInsideItsInterval) {
    auto sink = std::make_shared<MemoryTraceSink>();
    model.setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", sink));
    model.setMediaURL(media("one.mov"));
    held.answer(0, {});
    // Rows are empty before and after this load, so they cannot show that it was applied; the
    // count of applied loads can.
    ASSERT_TRUE(settles([&] { return model.appliedLoadCount() == 1; }));
    EXPECT_TRUE(model.preparedDocuments().empty());
    std::vector<std::string> order;
    // Presentation builds are left out because the test is about nesting: tokenization has to
    // begin and end inside the load's own interval, even with no rows to tokenize.
    for (const TraceEvent& event : sink->events())
        if (event.name != "Presentation build") order.push_back(event.name + " " + event.phase);
    EXPECT_EQ(order, (std::vector<std::string>{"Transcript load b", "Row tokenization b", "Row tokenization e",
                                               "Transcript load e"}));
}

// A load the source cancels or fails, or one the model does not live to see,
// still closes its interval; one that was current ends the loading state and
// leaves the rows on screen, and the next reload asks again.
TEST_F(TranscriptSidebarModelTest, ACancelledFailedOrAbandonedLoadClosesItsInterval) {
    enum class End { cancelled, failed, modelGone };
    for (const End end : {End::cancelled, End::failed, End::modelGone}) {
        SCOPED_TRACE(int(end));
        auto sink = std::make_shared<MemoryTraceSink>();
        // Each round has its own source and panel, declared before the model so that they outlive
        // it, and its own sink, so events of one ending cannot be counted in another.
        HeldSource source;
        TranscriptPanelInteraction panel;
        auto loading = std::make_unique<TranscriptSidebarModel>(panel, source.source(), clock.timer());
        loading->setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", sink));
        loading->setMediaURL(media("one.mov"));
        ASSERT_EQ(source.requests.size(), 1u);
        // A first load is completed normally, so there are rows on screen that the broken reload
        // must leave alone.
        source.answer(0, rows);
        ASSERT_TRUE(settles([&] { return loading->segments() == rows; }));
        loading->reload();
        ASSERT_EQ(source.requests.size(), 2u);
        // This is a reference into the vector of requests, which may reallocate when another
        // request is added. It is therefore used up before the last reload of the round.
        const auto& promise = source.requests[1].second;
        if (end == End::modelGone) {
            // The model goes first and the promise finishes afterwards without a result, so
            // closing the interval cannot depend on the model still being there.
            loading.reset();
            promise->finish();
        } else {
            if (end == End::cancelled) promise->future().cancel();
            else promise->setException(std::make_exception_ptr(std::runtime_error("unreadable")));
            promise->finish();
        }
        // Two ends are expected: one from the load that succeeded and one from the reload that was
        // cut short.
        ASSERT_TRUE(settles([&] {
            int ends = 0;
            for (const TraceEvent& event : sink->events()) ends += event.name == "Transcript load" && event.phase == 'e';
            return ends == 2;
        }));
        int begins = 0;
        for (const TraceEvent& event : sink->events()) {
            EXPECT_TRUE(event.message.empty()) << event.message;  // nothing ended twice
            begins += event.name == "Transcript load" && event.phase == 'b';
        }
        EXPECT_EQ(begins, 2);
        if (!loading) continue;
        EXPECT_FALSE(loading->isLoading());
        EXPECT_EQ(loading->segments(), rows);
        // A third request shows that the broken load no longer counts as running and does not hold
        // back the next one.
        loading->reload();
        EXPECT_EQ(source.requests.size(), 3u);
    }
}

TEST_F(TranscriptSidebarModelTest, AReloadKeepsRowsAndFindTextOnScreenThenResetsTheSelection) {
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    model.setSearchText("plan");
    // Long enough for the find text to settle, so the reload can be checked against both the typed
    // and the settled text.
    clock.advance(200ms);
    interaction.select(1, SelectionClickModifier::plain);
    interaction.select(2, SelectionClickModifier::toggle);

    TranscriptCorpusChange change;
    // The phase is left at its default, which the model treats as a finished change. The scope
    // names the folder of the open file, and so the model asks for the transcript again.
    change.affectedScope = TranscriptCorpusAffectedScope::directories({folder.path().string()});
    model.corpusChanged(change);
    ASSERT_EQ(held.requests.size(), 2u);
    EXPECT_EQ(model.transcriptLoadRevision(), 1u);
    EXPECT_FALSE(model.isLoading());  // the rows stay
    EXPECT_EQ(model.segments(), rows);
    // The selection survives while the reload is only pending. It is cleared when the new rows are
    // applied, because identifiers from the old rows need not mean the same rows any more.
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<ID>{1, 2}));
    auto updated = rows;
    updated.push_back(seg(4, 12, "more"));
    held.answer(1, updated);
    ASSERT_TRUE(settles([&] { return model.segments() == updated; }));
    EXPECT_TRUE(interaction.selectedSegmentIDs().empty());
    EXPECT_EQ(model.searchText(), "plan");
    EXPECT_EQ(model.settledSearchText(), "plan");
}

TEST_F(TranscriptSidebarModelTest, OnlyASettledChangeOfTheFilesFolderOrAllFoldersReloads) {
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    struct Case {
        const char* name;
        std::optional<TranscriptCorpusChange> change;
        bool reloads;
    };
    TranscriptCorpusChange all;
    TranscriptCorpusChange other;
    other.affectedScope = TranscriptCorpusAffectedScope::directories({(folder.path() / "other").string()});
    TranscriptCorpusChange rebuilding;
    rebuilding.phase = TranscriptCorpusChangePhase::rebuilding;
    // The reloading case stands last, as it leaves its request unanswered. Each case compares with
    // the count taken just before it, so the requests of earlier steps do not matter.
    const Case cases[] = {
        {"none", std::nullopt, false},
        {"another folder", other, false},
        {"rebuilding", rebuilding, false},
        {"all folders", all, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = held.requests.size();
        model.corpusChanged(c.change);
        EXPECT_EQ(held.requests.size(), before + (c.reloads ? 1 : 0));
    }
}

TEST_F(TranscriptSidebarModelTest, NoMediaClearsRowsAndSelectionButKeepsTheFindText) {
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    model.setSearchText("thanks");
    interaction.select(3, SelectionClickModifier::plain);
    // Rows, documents, selection and start times must go together: a start time or visible
    // identifier left behind would let keyboard commands act on rows that are gone.
    model.setMediaURL(std::nullopt);
    EXPECT_TRUE(model.segments().empty());
    EXPECT_TRUE(model.preparedDocuments().empty());
    EXPECT_TRUE(interaction.selectedSegmentIDs().empty());
    EXPECT_TRUE(interaction.startSecondsByID().empty());
    EXPECT_TRUE(interaction.visibleSegmentIDs().empty());  // Down finds no row of the old file
    EXPECT_EQ(model.canonicalMediaPath(), std::nullopt);
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.searchText(), "thanks");
    EXPECT_FALSE(model.publishesFindActions());
}

TEST_F(TranscriptSidebarModelTest, RemovingTheMediaDuringAFirstLoadEndsLoading) {
    model.setMediaURL(media("one.mov"));
    EXPECT_TRUE(model.isLoading());
    model.setMediaURL(std::nullopt);
    EXPECT_FALSE(model.isLoading());
    held.answer(0, rows);
    // Gives the late answer a chance to arrive; without it the check would pass merely because
    // nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.segments().empty());
}

TEST_F(TranscriptSidebarModelTest, AFileWithoutTranscriptEndsWithNoRows) {
    model.setMediaURL(media("one.mov"));
    held.answer(0, {});
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    EXPECT_TRUE(model.segments().empty());
    EXPECT_FALSE(model.publishesFindActions());
}

TEST_F(TranscriptSidebarModelTest, TypingSettlesOnceAfterThePauseAndBlankTextAtOnce) {
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    std::vector<std::string> settled;
    QObject::connect(&model, &ObservableObject::changed, [&](PropertyId id) {
        if (id == TranscriptSidebarModel::settledSearchTextKey) settled.push_back(model.settledSearchText());
    });
    // Each keystroke restarts the pause. After three steps of 100 ms nothing has settled although
    // 300 ms have gone by, and 60 ms later "bud" settles alone, 160 ms after it was typed.
    for (const char* text : {"b", "bu", "bud"}) {
        model.setSearchText(text);
        clock.advance(100ms);
    }
    EXPECT_TRUE(settled.empty());
    clock.advance(60ms);
    EXPECT_EQ(settled, std::vector<std::string>{"bud"});
    model.setSearchText("  ");
    EXPECT_EQ(settled, (std::vector<std::string>{"bud", "  "}));  // untrimmed, without waiting
    // Blank text settles directly and leaves no timer behind, so nothing can fire later and report
    // a second change.
    EXPECT_EQ(clock.pendingSleeps(), 0u);
}

TEST_F(TranscriptSidebarModelTest, MatchSteppingWrapsAndReportsMarks) {
    std::vector<std::vector<TranscriptMatchMark>> reported;
    model.setOnSearchMatches([&](const std::vector<TranscriptMatchMark>& marks) { reported.push_back(marks); });
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    model.stepMatch(1);  // no matches: nothing
    EXPECT_EQ(model.activeMatchPosition(), 0);
    model.setSearchText("budget");
    clock.advance(150ms);
    ASSERT_TRUE(rebuilt());
    ASSERT_EQ(model.presentation().matchIDs, (std::vector<ID>{0, 2}));
    ASSERT_FALSE(reported.empty());
    // A mark carries the start in seconds and the text of the row, so rows 0 and 2 are reported at
    // 0 and 6.
    EXPECT_EQ(reported.back(), (std::vector<TranscriptMatchMark>{{0, "hello budget"}, {6, "budget again"}}));
    EXPECT_TRUE(model.findActionsCanStep());
    EXPECT_EQ(model.scrollTargetID(), 0);
    struct Step {
        int step;
        int position;
        ID target;
    };
    // With two matches the position runs 0, 1 and back to 0. Stepping back from 0 wraps to 1,
    // which is row 2, so the position counts matches while the target is a row identifier.
    for (const Step s : {Step{1, 1, 2}, Step{1, 0, 0}, Step{-1, 1, 2}, Step{-1, 0, 0}}) {
        model.stepMatch(s.step);
        EXPECT_EQ(model.activeMatchPosition(), s.position);
        EXPECT_EQ(model.scrollTargetID(), s.target);
    }
    model.setSearchText("thanks");
    clock.advance(150ms);
    ASSERT_TRUE(rebuilt());
    int reveals = 0;
    // Connected after the rebuild, so the reveal caused by the search itself is not counted. The
    // target stays at row 3 on both steps, yet a notice must go out each time, or a list scrolled
    // away would not return to the match.
    QObject::connect(&model, &ObservableObject::changed, [&](PropertyId id) {
        if (id == TranscriptSidebarModel::scrollTargetKey && model.scrollTargetID() == 3) ++reveals;
    });
    model.stepMatch(1);
    model.stepMatch(-1);
    EXPECT_EQ(model.activeMatchPosition(), 0);
    EXPECT_EQ(reveals, 2);  // one match: revealed again each time
}

TEST_F(TranscriptSidebarModelTest, SelectAllTakesEveryRowOrDuringASearchOnlyTheMatches) {
    EXPECT_FALSE(model.selectAllRows());
    EXPECT_TRUE(interaction.selectedSegmentIDs().empty());
    EXPECT_EQ(interaction.selectionFocusID(), std::nullopt);
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    // The result tells whether the selection was limited to matches, not whether anything was
    // selected: it is false here although all four rows are taken.
    EXPECT_FALSE(model.selectAllRows());
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<ID>{0, 1, 2, 3}));
    // Anchor and focus both land on the last row taken, so a following range selection starts from
    // there.
    EXPECT_EQ(interaction.selectionAnchorID(), 3);
    EXPECT_EQ(interaction.selectionFocusID(), 3);
    model.setSearchText("budget");
    clock.advance(150ms);
    ASSERT_TRUE(rebuilt());
    EXPECT_TRUE(model.selectAllRows());  // matches only, with showsMatchesOnly off
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<ID>{0, 2}));
    EXPECT_EQ(interaction.selectionFocusID(), 2);
}

TEST_F(TranscriptSidebarModelTest, MatchesOnlyShowsTheMatchingRowsToTheKeyboard) {
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    model.setSearchText("budget");
    clock.advance(150ms);
    ASSERT_TRUE(rebuilt());
    // The filter changes the identifiers handed to the interaction, so arrow keys skip hidden
    // rows, while the model's own rows stay complete.
    model.setShowsMatchesOnly(true);
    EXPECT_EQ(interaction.visibleSegmentIDs(), (std::vector<ID>{0, 2}));
    model.setShowsMatchesOnly(false);
    EXPECT_EQ(interaction.visibleSegmentIDs(), (std::vector<ID>{0, 1, 2, 3}));
}

TEST_F(TranscriptSidebarModelTest, PlayingFromARowMovesFocusAndActivationOnlyAndResumesFollowing) {
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    interaction.select(0, SelectionClickModifier::plain);
    model.setSearchText("plan");
    // Typing is enough to stop following playback; the clock has not moved, so the text has not
    // even settled.
    EXPECT_FALSE(model.followsPlaybackDuringSearch());
    // The returned value is the time to seek to, here the start of row 2. Focus and activation
    // move to that row, but the selection made before stays on row 0.
    EXPECT_EQ(model.playFromSegment(2, 6), 6);
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<ID>{0}));
    EXPECT_EQ(interaction.selectionFocusID(), 2);
    EXPECT_EQ(interaction.lastActivatedSegmentID(), 2);
    EXPECT_TRUE(model.followsPlaybackDuringSearch());
    EXPECT_FALSE(model.isFollowSuspended());
}

TEST_F(TranscriptSidebarModelTest, TheTimeColumnOnlyGrowsUntilTheNextLoad) {
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    // The narrower 24 after 30 must not shrink the column, which would make the rows jump sideways
    // while scrolling. The widest value seen, 41, remains.
    for (const double width : {30.0, 24.0, 41.0}) model.recordTimeColumnWidth(width);
    EXPECT_EQ(model.timeColumnWidth(), 41);
    model.reload();
    held.answer(1, rows);
    // Once the reloaded rows are applied the width returns to 0, so a transcript with shorter
    // times is not stuck with the old width.
    ASSERT_TRUE(settles([&] { return model.timeColumnWidth() == 0; }));
}

TEST_F(TranscriptSidebarModelTest, TheTagActionNeedsListFocusASelectionAndATagHandler) {
    model.setMediaURL(media("one.mov"));
    held.answer(0, rows);
    ASSERT_TRUE(settles([&] { return !model.isLoading(); }));
    EXPECT_FALSE(model.publishesTagAction(true));
    interaction.select(1, SelectionClickModifier::plain);
    // The three conditions are switched on one after the other, so each refusal comes from a
    // single missing one: first the selection, then the keyboard focus, and at the end the
    // argument that stands for the handler.
    EXPECT_FALSE(model.publishesTagAction(true));  // the find field has the focus
    interaction.setKeyboardFocused(true);
    EXPECT_TRUE(model.publishesTagAction(true));
    EXPECT_FALSE(model.publishesTagAction(false));
}

TEST(TranscriptRowDecisions, TapsPlayOrSelect) {
    using M = SelectionClickModifier;
    struct Case {
        const char* name;
        bool doubleTap;
        double x;
        double column;
        Qt::KeyboardModifiers held;
        TranscriptRowTap tap;
    };
    // The time reacts up to 8 points past the measured column: with a width of 34 a tap at 40
    // plays and one at 43 selects, and with width 0 the limit is 8 itself. A held Shift or Ctrl
    // turns a single tap on the time into a selection, whereas a double tap plays whatever is
    // held.
    const Case cases[] = {
        {"on the time", false, 40, 34, Qt::NoModifier, {true}},
        {"just past the time", false, 43, 34, Qt::NoModifier, {false, M::plain}},
        {"unmeasured column: first 8 points play", false, 8, 0, Qt::NoModifier, {true}},
        {"unmeasured column past 8", false, 9, 0, Qt::NoModifier, {false, M::plain}},
        {"shift on the time extends", false, 4, 34, Qt::ShiftModifier, {false, M::range}},
        {"ctrl on the time toggles", false, 4, 34, Qt::ControlModifier, {false, M::toggle}},
        {"ctrl wins over shift", false, 90, 34, Qt::ControlModifier | Qt::ShiftModifier, {false, M::toggle}},
        {"double tap anywhere plays", true, 200, 34, Qt::ShiftModifier | Qt::ControlModifier, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transcriptRowTap(c.doubleTap, c.x, c.column, c.held), c.tap);
    }
}

TEST(TranscriptRowDecisions, AccessibilityValueNamesTheFlagsThatHold) {
    EXPECT_EQ(transcriptRowAccessibilityValue(false, false, false, false), "");
    // Flags are joined with a comma in a fixed order, and those that are off leave no gap.
    EXPECT_EQ(transcriptRowAccessibilityValue(true, false, false, true), "Selected, Current");
    EXPECT_EQ(transcriptRowAccessibilityValue(true, true, true, true), "Selected, Focused, Activated, Current");
}

TEST(TranscriptRowDecisions, TheRowMenuListsItsEntriesByTheirInputs) {
    using K = TranscriptRowMenuEntry::Kind;
    const TranscriptSegment row = seg(4, 10, "row");  // 10 to 12
    const ViewerTagRange named{MomentInterval(11, 15), {"Beach", "Sun"}, {}};
    const ViewerTagRange unnamed{MomentInterval(9, 10.5), {}, {}};
    const ViewerTagRange pointAtEnd{MomentInterval(12, 12), {"Pin"}, {}};
    const ViewerTagRange startsAtEnd{MomentInterval(12, 14), {"Later"}, {}};
    const ViewerTagRange before{MomentInterval(2, 10), {"Early"}, {}};
    // The row runs from 10 to 12. A point at 12 still belongs to it, but a longer range that
    // starts at 12 does not, nor does one that ends at 10. Three of the five ranges therefore
    // become entries, in the order given.
    TranscriptRowMenuInputs everything{true, true, true, true, {named, unnamed, pointAtEnd, startsAtEnd, before}};
    const auto kinds = [](const std::vector<TranscriptRowMenuEntry>& entries) {
        std::vector<K> out;
        for (const auto& e : entries) out.push_back(e.kind);
        return out;
    };
    const auto full = rowContextMenu(row, everything);
    EXPECT_EQ(kinds(full), (std::vector<K>{K::tags, K::taggedRange, K::taggedRange, K::taggedRange, K::exportSegment,
                                           K::copyText, K::copyQuote}));
    EXPECT_EQ(full[0].title, "Tags\u2026");
    EXPECT_EQ(full[0].identifier, "tags.transcriptContext");
    EXPECT_EQ(full[1].title, "Beach, Sun (" + preciseTimeCode(11) + "\u2013" + preciseTimeCode(15) + ")");
    EXPECT_EQ(full[2].title, "Moment (" + preciseTimeCode(9) + "\u2013" + preciseTimeCode(10.5) + ")");
    // A range without length shows one time instead of a start and an end.
    EXPECT_EQ(full[3].title, "Pin (" + preciseTimeCode(12) + ")");
    EXPECT_EQ(full[4].title, "Export Segment as Moment");
    EXPECT_EQ(full[5].title, "Copy Text");
    EXPECT_EQ(full[6].title, "Copy Quote");
    // Names that join to nothing read as an untagged Moment.
    EXPECT_EQ(rangeMenuTitle({MomentInterval(11, 12.25), {""}, {}}),
              "Moment (" + preciseTimeCode(11) + "\u2013" + preciseTimeCode(12.25) + ")");
    EXPECT_EQ(rangeMenuTitle({MomentInterval(11, 11), {"", "Sun"}, {}}), ", Sun (" + preciseTimeCode(11) + ")");

    struct Case {
        const char* name;
        TranscriptRowMenuInputs inputs;
        std::vector<K> kinds;
    };
    // Copying the text is offered in every case, even with all flags off. The first flag adds the
    // tags entry, the second the export and the third the quote. Tagged ranges stay away in the
    // second case because its fourth flag is off, and in the third because 2–10 merely touches the
    // row.
    const Case cases[] = {
        {"nothing given", {false, false, false, false, {named}}, {K::copyText}},
        {"ranges need the media and the tag store", {true, false, true, false, {named}},
         {K::tags, K::copyText, K::copyQuote}},
        {"no overlapping range", {false, false, true, true, {before}}, {K::copyText, K::copyQuote}},
        {"clip exports only", {false, true, false, false, {}}, {K::exportSegment, K::copyText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kinds(rowContextMenu(row, c.inputs)), c.kinds);
    }
}

TEST(TranscriptRowDecisions, AQuoteNeedsAFileAndRowsAndCitesTheFileName) {
    const std::vector<TranscriptSegment> one = {seg(4, 65, " the budget ")};
    EXPECT_EQ(transcriptQuote(one, std::nullopt), std::nullopt);
    EXPECT_EQ(transcriptQuote({}, std::filesystem::path("/m/Talk.mov")), std::nullopt);
    // The text is trimmed before it is put in quotes, the folder is dropped from the path, and the
    // start of 65 seconds is written as 01:05.
    EXPECT_EQ(transcriptQuote(one, std::filesystem::path("/m/Talk.mov")),
              "\u201cthe budget\u201d \u2014 Talk.mov @ 01:05");
}

TEST(TranscriptRowDecisions, TagsActOnTheSelectionOnlyWhenItHoldsTheRow) {
    EXPECT_EQ(tagRowIDs({1, 2, 3}, 2), (std::set<ID>{1, 2, 3}));
    // Row 7 lies outside the selection, so the action applies to that row alone and leaves the
    // selected rows untouched.
    EXPECT_EQ(tagRowIDs({1, 2, 3}, 7), (std::set<ID>{7}));
    EXPECT_EQ(tagRowIDs({}, 0), (std::set<ID>{0}));
}

TEST(TranscriptRowDecisions, APointRangeWidensBySecondWithinTheMedia) {
    struct Case {
        MomentInterval range;
        double duration;
        MomentInterval output;
    };
    // A point grows by one second on each side and is cut to the media: 0.5 would reach -0.5 and
    // becomes 0–1.5, and 59.5 would reach 60.5 and becomes 58.5–60. With a duration of 0 or
    // infinity there is no usable end, so the point is returned as it came, as is a range that
    // already has length.
    const Case cases[] = {
        {{5, 5}, 60, {4, 6}},
        {{0.5, 0.5}, 60, {0, 1.5}},
        {{59.5, 59.5}, 60, {58.5, 60}},
        {{5, 5}, 0, {5, 5}},
        {{5, 5}, std::numeric_limits<double>::infinity(), {5, 5}},
        {{2, 8}, 60, {2, 8}},
    };
    for (const Case& c : cases) {
        const MomentInterval out = rangeMenuOutputRange(c.range, c.duration);
        EXPECT_EQ(out.startSeconds(), c.output.startSeconds());
        EXPECT_EQ(out.endSeconds(), c.output.endSeconds());
    }
}

}  // namespace
}  // namespace tovrin
