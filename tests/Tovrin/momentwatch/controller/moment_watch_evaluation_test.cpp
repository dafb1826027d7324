// Evaluation of watches, the freshness they show, corpus-change invalidation
// and the debounced refresh, over held scripted operations and a fake clock.
#include "tests/Tovrin/momentwatch/controller/evaluation_fixture.h"
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>

#include <gmock/gmock.h>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_momentwatchcontroller_evaluation_tests")

namespace tovrin {
namespace {

using test::EvaluationFixture;
using test::moment;
using test::page;
using test::runUntil;
using test::watchDefinition;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Kind = MomentWatchFreshness::Kind;
using namespace std::chrono_literals;

// The tests share one rhythm. An evaluation issues a page call and a summary call, both held until
// the test takes them and resolves or fails their replies, so each test picks the order in which
// they end. Waits for a refresh elapse through advance().
class MomentWatchEvaluationTest : public EvaluationFixture {};

TEST_F(MomentWatchEvaluationTest, AnEvaluationAppliesItsFirstPageAndCountsAtTheRevisionSeenWhenItEnds) {
    const auto watch = watchDefinition("Budget", {"/m/a", "/m/z"});
    loadWatches({watch});
    // The missing file must still appear among the matches; it is only listed as unreachable as
    // well.
    ops->missingMedia = {"/m/a/gone.mov"};
    // The folder lies outside the watch's scopes, so this moves the known revision to 4 without
    // invalidating the watch.
    controller().handleCorpusChange(test::settledChange(4, {"/elsewhere"}));

    controller().startEvaluation(watch.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    EXPECT_EQ(freshness(watch), Kind::refreshing);
    const auto pageCall = ops.takePage();
    // The first page asks for 50 matches and passes no cursor, which is what marks it as the start
    // of the list.
    EXPECT_EQ(pageCall.request, (MomentPageRequest{50, std::nullopt}));
    EXPECT_EQ(pageCall.enabled, ops->enabled);
    // A revision announced while the evaluation runs is the one it is current for.
    controller().handleCorpusChange(test::settledChange(9, {"/elsewhere"}));

    const std::vector<MomentMatch> matches{moment("/m/a/gone.mov", 1, 2), moment("/m/a/here.mov", 3, 4)};
    pageCall.reply.resolve(page(matches, test::cursorAt("/m/a/here.mov")));
    ops.takeSummary().reply.resolve({7, 5, 2});
    // Replies are handled on the event loop, so the state has to be awaited before it is read.
    ASSERT_TRUE(runUntil([&] { return freshness(watch) == Kind::current; }));

    const auto& state = live(watch);
    EXPECT_EQ(state.matches, matches);
    EXPECT_EQ(state.summary, (MomentWatchExactSummary{7, 5, 2}));
    // Of the two scopes only /m/a is enabled, hence one of two.
    EXPECT_EQ(state.coverage, MomentWatchCoverage::partial(1, 2));
    EXPECT_THAT(state.unreachableMediaPaths, ElementsAre("/m/a/gone.mov"));
    // The value is 9, not the 4 that was known at the start: the revision is read when the
    // evaluation ends.
    EXPECT_EQ(state.evaluatedRevision, 9);
    EXPECT_EQ(state.nextCursor, test::cursorAt("/m/a/here.mov"));
    EXPECT_THAT(failures, IsEmpty());
}

TEST_F(MomentWatchEvaluationTest, AWatchWithoutSearchableFoldersKeepsItsMatchesAndListsThemUnreachable) {
    const auto watch = watchDefinition("Budget", {"/m/a"});
    loadWatches({watch}, {page({moment("/m/a/one.mov", 1, 2), moment("/m/a/two.mov", 3, 4)})});
    // This has to be a copy, because the live state is compared with it after the evaluation has
    // had its chance to change it.
    const auto before = live(watch);
    const auto generation = controller().generation(watch.id());

    // With no folder enabled the watch's only scope cannot be searched, so the evaluation ends as
    // stale before it issues any call.
    ops->enabled.clear();
    controller().startEvaluation(watch.id());
    ASSERT_TRUE(runUntil([&] { return freshness(watch) == Kind::stale; }));
    test::drainEvents();

    const auto& state = live(watch);
    EXPECT_EQ(state.coverage, MomentWatchCoverage::unavailable());
    EXPECT_EQ(state.matches, before.matches);
    EXPECT_EQ(state.summary, before.summary);
    // No file is marked missing in this test; both paths are listed because the folder that holds
    // them is no longer searchable.
    EXPECT_THAT(state.unreachableMediaPaths, UnorderedElementsAre("/m/a/one.mov", "/m/a/two.mov"));
    // An evaluation that stops at the coverage check does not advance the generation.
    EXPECT_EQ(controller().generation(watch.id()), generation);
    EXPECT_THAT(ops->log, IsEmpty()) << "nothing is evaluated";
    EXPECT_THAT(failures, IsEmpty());
}

TEST_F(MomentWatchEvaluationTest, AnOvertakenEvaluationLeavesNoTraceEvenWhenItFails) {
    const auto watch = watchDefinition("Budget", {"/m/a"});
    loadWatches({watch});
    controller().startEvaluation(watch.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    controller().startEvaluation(watch.id());
    // Two page calls and two summary calls are now held, because the restart does not wait for the
    // cancelled run to answer.
    ASSERT_TRUE(waitForEvaluationCalls(2, 2));

    // Calls are taken oldest first, so this pair belongs to the overtaken run and the next pair to
    // the restart.
    auto firstPage = ops.takePage();
    auto firstSummary = ops.takeSummary();
    EXPECT_TRUE(firstPage.stop.stop_requested()) << "the restart cancels the running evaluation";
    auto secondPage = ops.takePage();
    auto secondSummary = ops.takeSummary();
    EXPECT_FALSE(secondPage.stop.stop_requested());

    secondPage.reply.resolve(page({moment("/m/a/new.mov", 1, 2)}));
    secondSummary.reply.resolve({1, 1, 1});
    ASSERT_TRUE(runUntil([&] { return freshness(watch) == Kind::current; }));
    // The late replies are one failure and one success, since both kinds must be dropped. If
    // either were applied, the watch would show an error or the counts 9, 9, 9 in place of 1, 1,
    // 1.
    firstPage.reply.fail(test::queryFailure());
    firstSummary.reply.resolve({9, 9, 9});
    test::drainEvents();

    EXPECT_EQ(freshness(watch), Kind::current);
    EXPECT_EQ(live(watch).matches, std::vector<MomentMatch>{moment("/m/a/new.mov", 1, 2)});
    EXPECT_EQ(live(watch).summary, (MomentWatchExactSummary{1, 1, 1}));
    EXPECT_THAT(failures, IsEmpty());
    EXPECT_THAT(controller().pendingInvalidations(), IsEmpty());
}

TEST_F(MomentWatchEvaluationTest, AFailingFirstPageStopsTheSummaryAndShowsTheErrorOverThePreviousResults) {
    const auto watch = watchDefinition("Budget", {"/m/a"});
    loadWatches({watch}, {page({moment("/m/a/old.mov", 1, 2)})});
    const auto before = live(watch);

    controller().startEvaluation(watch.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    auto summary = ops.takeSummary();
    ops.takePage().reply.fail(test::queryFailure());
    // The failed page asks the summary to stop, but the evaluation does not end until the summary
    // has answered too.
    ASSERT_TRUE(runUntil([&] { return summary.stop.stop_requested(); }));
    test::drainEvents();
    EXPECT_EQ(freshness(watch), Kind::refreshing) << "the summary is awaited before the failure shows";

    // The summary's own cancellation is not reported: the single failure recorded below is the
    // query failure of the page.
    summary.reply.fail(test::cancelled());
    ASSERT_TRUE(runUntil([&] { return freshness(watch) == Kind::error; }));
    // The state's message joins the failure's text and its code, while the recorded failure keeps
    // title, text and advice apart.
    EXPECT_EQ(live(watch).freshness.message, "The Moment Watch could not be refreshed.\n\nCode: TVR-WAT-0003");
    EXPECT_EQ(live(watch).matches, before.matches);
    EXPECT_EQ(live(watch).summary, before.summary);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].code, TovrinErrorCode::watchQueryFailed);
    EXPECT_EQ(failures[0].operation, TovrinOperationID::watchQuery);
    EXPECT_EQ(failures[0].presentation,
              (TovrinFailurePresentation{"Moment Watch Refresh Failed", "The Moment Watch could not be refreshed.",
                                         "Try Refresh again."}));
    EXPECT_EQ(failures[0].diagnosticContext.stage(), TovrinDiagnosticStage::query);
}

TEST_F(MomentWatchEvaluationTest, AFailingSummaryStopsThePageAndIsTheFailureShown) {
    const auto watch = watchDefinition("Budget", {"/m/a"});
    loadWatches({watch});
    controller().startEvaluation(watch.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    auto pageCall = ops.takePage();
    ops.takeSummary().reply.fail(test::queryFailure());
    ASSERT_TRUE(runUntil([&] { return pageCall.stop.stop_requested(); }));
    // The page answers last and with a cancellation, yet the watch must end in error and not go
    // back to pending as a cancelled evaluation would.
    pageCall.reply.fail(test::cancelled());
    ASSERT_TRUE(runUntil([&] { return freshness(watch) == Kind::error; }));
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(MomentWatchEvaluationTest, SelectingAWatchEvaluatesItOnlyWhenTheChoiceChanges) {
    const auto first = watchDefinition("First", {"/m/a"});
    const auto second = watchDefinition("Second", {"/m/b"});
    loadWatches({first, second});

    controller().setActiveWatchID(first.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    EXPECT_EQ(ops->pages.back().definition.id(), first.id());
    // The first watch's calls are deliberately left untaken, so the count of one below is that
    // same call still being held.
    controller().setActiveWatchID(first.id());
    controller().setActiveWatchID(std::nullopt);
    test::drainEvents();
    EXPECT_EQ(ops->pages.size(), 1u) << "re-selecting or clearing the choice starts nothing";

    controller().setActiveWatchID(second.id());
    // The counts are two and two because the first watch's calls are still in the queue.
    ASSERT_TRUE(waitForEvaluationCalls(2, 2));
    EXPECT_EQ(ops->pages.back().definition.id(), second.id());
}

TEST_F(MomentWatchEvaluationTest, ASettledChangeRefreshesTheAffectedWatchesOnceTwoTenthsAfterTheLastOneActiveFirst) {
    const auto a = watchDefinition("A", {"/m/a"});
    const auto b = watchDefinition("B", {"/m/b"});
    // This watch shares /m/b with B, so one matching scope is enough to invalidate it.
    const auto c = watchDefinition("C", {"/m/c", "/m/b"});
    const auto alsoA = watchDefinition("Also A", {"/m/a"});
    const auto untouched = watchDefinition("Untouched", {"/m/c"});
    loadWatches({a, b, c, alsoA, untouched});
    // Choosing a watch evaluates it at once. That run is finished and the log cleared here, so
    // that anything logged later comes from the refresh.
    controller().setActiveWatchID(c.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    ops.takePage().reply.resolve({});
    ops.takeSummary().reply.resolve({});
    ASSERT_TRUE(runUntil([&] { return freshness(c) == Kind::current; }));
    ops->log.clear();

    controller().handleCorpusChange(test::settledChange(1, {"/m/b"}));
    // The first change alone would be due at 200 ms. The second arrives at 100 ms and moves the
    // start to 300 ms, so the 199 ms step below stops at 299 ms and the last 1 ms triggers the
    // refresh.
    advance(100ms);
    controller().handleCorpusChange(test::settledChange(2, {"/m/a"}));
    EXPECT_EQ(freshness(a), Kind::stale);
    EXPECT_EQ(freshness(b), Kind::stale);
    EXPECT_EQ(freshness(c), Kind::stale);
    EXPECT_EQ(freshness(alsoA), Kind::stale);
    EXPECT_EQ(freshness(untouched), Kind::current);
    EXPECT_EQ(controller().latestCorpusRevision(), 2);
    advance(199ms);
    test::drainEvents();
    EXPECT_THAT(ops->log, IsEmpty()) << "the first change's wait was replaced by the second's";
    advance(1ms);

    // One watch at a time: the active one, then the others in sidebar order.
    std::vector<Uuid> order;
    // Each turn answers one watch, which is what lets the next begin. A second page call in the
    // queue would mean that two watches were being evaluated at once.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(waitForEvaluationCalls()) << i;
        EXPECT_EQ(ops->pages.size(), 1u);
        order.push_back(ops->pages.front().definition.id());
        ops.takePage().reply.resolve({});
        ops.takeSummary().reply.resolve({});
    }
    // The order does not follow the changes: a was invalidated after b but is evaluated before it,
    // as it was loaded first.
    EXPECT_THAT(order, ElementsAre(c.id(), a.id(), b.id(), alsoA.id()));
    ASSERT_TRUE(runUntil([&] { return freshness(alsoA) == Kind::current; }));
    test::drainEvents();
    EXPECT_THAT(ops->pages, IsEmpty()) << "the unaffected watch is not evaluated";
    // Each change asked for its own wait of 200 ms, although only the second ran to its end.
    EXPECT_THAT(clock->requested, ElementsAre(200ms, 200ms));
    EXPECT_THAT(controller().pendingInvalidations(), IsEmpty());
    EXPECT_FALSE(controller().hasRefreshTask());
}

TEST_F(MomentWatchEvaluationTest, ChangesForUnusedFoldersAndOlderRevisions) {
    const auto watch = watchDefinition("Budget", {"/m/a"});
    loadWatches({watch});

    // Scopes are matched by exact path, so neither a sibling of /m/a nor its parent /m invalidates
    // the watch or starts a wait. The revision still moves to 5.
    controller().handleCorpusChange(test::settledChange(5, {"/m/other", "/m"}));
    EXPECT_EQ(freshness(watch), Kind::current) << "a folder above the scope is not the scope";
    EXPECT_THAT(clock->requested, IsEmpty());
    EXPECT_EQ(controller().latestCorpusRevision(), 5);

    // An older revision keeps the stored number at 5, but its folders still count: the watch turns
    // stale and a refresh is scheduled.
    controller().handleCorpusChange(test::settledChange(3, {"/m/a"}));
    EXPECT_EQ(controller().latestCorpusRevision(), 5) << "the revision never goes back";
    EXPECT_EQ(freshness(watch), Kind::stale);
    EXPECT_THAT(controller().pendingInvalidations(), ElementsAre(watch.id()));
    EXPECT_EQ(test::FakeDelayTimer::waiting(*clock), 1u);
}

TEST_F(MomentWatchEvaluationTest, ARebuildStopsEverythingUntilTheSettledChangeBringsTheWatchesBack) {
    const auto a = watchDefinition("A", {"/m/a"});
    const auto b = watchDefinition("B", {"/m/b"});
    loadWatches({a, b});
    // This leaves b waiting for its refresh while a is being evaluated, so the rebuild has both a
    // timer and a running evaluation to stop.
    controller().handleCorpusChange(test::settledChange(1, {"/m/b"}));
    controller().startEvaluation(a.id());
    ASSERT_TRUE(waitForEvaluationCalls());

    controller().handleCorpusChange(test::rebuildingChange(2));
    EXPECT_EQ(freshness(a), Kind::rebuilding);
    EXPECT_EQ(freshness(b), Kind::rebuilding);
    EXPECT_THAT(controller().pendingInvalidations(), IsEmpty());
    EXPECT_EQ(test::FakeDelayTimer::waiting(*clock), 0u) << "the scheduled refresh is cancelled";
    auto pageCall = ops.takePage();
    auto summaryCall = ops.takeSummary();
    ASSERT_TRUE(runUntil([&] { return pageCall.stop.stop_requested() && summaryCall.stop.stop_requested(); }));
    pageCall.reply.fail(test::cancelled());
    summaryCall.reply.fail(test::cancelled());
    test::drainEvents();
    // One second is well past the 200 ms wait, so a refresh that had survived the rebuild would
    // show up here.
    advance(1s);
    test::drainEvents();
    EXPECT_EQ(freshness(a), Kind::rebuilding) << "a cancelled evaluation of a rebuilding watch waits for the rebuild";
    EXPECT_THAT(ops->pages, IsEmpty());

    // Choosing a watch evaluates it even during a rebuild, and b becomes current while a stays as
    // it was.
    controller().setActiveWatchID(b.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    ops.takePage().reply.resolve({});
    ops.takeSummary().reply.resolve({});
    ASSERT_TRUE(runUntil([&] { return freshness(b) == Kind::current; }));

    // This change reaches both watches, including b, which had already become current.
    controller().handleCorpusChange(test::settledEverywhere(3));
    EXPECT_EQ(freshness(a), Kind::stale);
    EXPECT_EQ(freshness(b), Kind::stale);
    advance(200ms);
    ASSERT_TRUE(waitForEvaluationCalls());
    EXPECT_EQ(ops->pages.front().definition.id(), b.id()) << "the active watch first";
    ops.takePage().reply.resolve({});
    ops.takeSummary().reply.resolve({});
    ASSERT_TRUE(waitForEvaluationCalls());
    EXPECT_EQ(ops->pages.front().definition.id(), a.id());
    ops.takePage().reply.resolve({});
    ops.takeSummary().reply.resolve({});
    ASSERT_TRUE(runUntil([&] { return freshness(a) == Kind::current && freshness(b) == Kind::current; }));
    EXPECT_EQ(live(a).evaluatedRevision, 3);
}

// A newer refresh cancels the one still evaluating: the interrupted watch
// must not stay "refreshing" for good, and the watches that refresh had not
// reached yet must stay pending.
TEST_F(MomentWatchEvaluationTest, ARefreshInterruptedByANewerOneLosesNoWatch) {
    const auto a = watchDefinition("A", {"/m/a"});
    const auto b = watchDefinition("B", {"/m/b"});
    const auto c = watchDefinition("C", {"/m/c"});
    loadWatches({a, b, c});

    controller().handleCorpusChange(test::settledChange(1, {"/m/a", "/m/c"}));
    advance(200ms);
    ASSERT_TRUE(waitForEvaluationCalls());
    EXPECT_EQ(ops->pages.front().definition.id(), a.id());
    EXPECT_EQ(freshness(a), Kind::refreshing);
    // A watch leaves the pending list when its evaluation begins, so a is already gone from it.
    EXPECT_THAT(controller().pendingInvalidations(), ElementsAre(c.id())) << "c has not started yet";

    // The running refresh is cancelled as soon as the new change arrives, not when the new wait is
    // over.
    controller().handleCorpusChange(test::settledChange(2, {"/m/b"}));
    auto heldPage = ops.takePage();
    auto heldSummary = ops.takeSummary();
    ASSERT_TRUE(runUntil([&] { return heldPage.stop.stop_requested(); }));
    heldPage.reply.fail(test::cancelled());
    heldSummary.reply.fail(test::cancelled());
    ASSERT_TRUE(runUntil([&] { return freshness(a) == Kind::stale; }));
    // Each watch is here for a different reason: a was put back after its cancellation, b was
    // named by the new change and c was never reached.
    EXPECT_THAT(controller().pendingInvalidations(), UnorderedElementsAre(a.id(), b.id(), c.id()));

    advance(200ms);
    std::vector<Uuid> order;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitForEvaluationCalls()) << i;
        order.push_back(ops->pages.front().definition.id());
        ops.takePage().reply.resolve({});
        ops.takeSummary().reply.resolve({});
    }
    // No watch is active, so the order is the one in which they were loaded.
    EXPECT_THAT(order, ElementsAre(a.id(), b.id(), c.id()));
    ASSERT_TRUE(runUntil([&] {
        return freshness(a) == Kind::current && freshness(b) == Kind::current && freshness(c) == Kind::current;
    }));
    EXPECT_THAT(controller().pendingInvalidations(), IsEmpty());
    EXPECT_THAT(failures, IsEmpty());
}

TEST_F(MomentWatchEvaluationTest, AnInterruptedWatchRejoinsARefreshAlreadyUnderWay) {
    const auto a = watchDefinition("A", {"/m/a"});
    const auto b = watchDefinition("B", {"/m/b"});
    loadWatches({a, b});
    controller().handleCorpusChange(test::settledChange(1, {"/m/a"}));
    advance(200ms);
    ASSERT_TRUE(waitForEvaluationCalls());
    auto heldPage = ops.takePage();
    auto heldSummary = ops.takeSummary();

    // The newer refresh starts on b while a's cancelled evaluation has not answered yet.
    controller().handleCorpusChange(test::settledChange(2, {"/m/b"}));
    advance(200ms);
    ASSERT_TRUE(waitForEvaluationCalls());
    EXPECT_EQ(ops->pages.front().definition.id(), b.id());
    heldPage.reply.fail(test::cancelled());
    heldSummary.reply.fail(test::cancelled());
    // The late cancellation marks a as stale although the refresh that started it has been
    // replaced.
    ASSERT_TRUE(runUntil([&] { return freshness(a) == Kind::stale; }));
    EXPECT_EQ(test::FakeDelayTimer::waiting(*clock), 0u) << "the running refresh takes it; no new wait";

    ops.takePage().reply.resolve({});
    ops.takeSummary().reply.resolve({});
    // The clock has not been advanced since b started: the same refresh goes on to a once b is
    // done.
    ASSERT_TRUE(waitForEvaluationCalls());
    EXPECT_EQ(ops->pages.front().definition.id(), a.id());
    ops.takePage().reply.resolve({});
    ops.takeSummary().reply.resolve({});
    ASSERT_TRUE(runUntil([&] { return freshness(a) == Kind::current && freshness(b) == Kind::current; }));
}

TEST_F(MomentWatchEvaluationTest, ARestartedEvaluationIsNotSentBackToPending) {
    const auto watch = watchDefinition("Budget", {"/m/a"});
    loadWatches({watch});
    controller().startEvaluation(watch.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    auto oldPage = ops.takePage();
    auto oldSummary = ops.takeSummary();
    // The cancelled evaluation answers before the restarted one has begun.
    oldPage.reply.fail(test::cancelled());
    oldSummary.reply.fail(test::cancelled());
    controller().startEvaluation(watch.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    // Draining lets the end of the old run be handled. It must notice that it was replaced;
    // otherwise it would mark the watch stale, make it pending and ask for a wait, which the
    // checks below rule out.
    test::drainEvents();
    EXPECT_THAT(controller().pendingInvalidations(), IsEmpty());
    EXPECT_THAT(clock->requested, IsEmpty());
    EXPECT_EQ(freshness(watch), Kind::refreshing);
}

TEST_F(MomentWatchEvaluationTest, ALoadCancelledDuringAnEvaluationLeavesTheWatchPending) {
    const auto watch = watchDefinition("Budget", {"/m/a"});
    auto load = controller().load();
    ASSERT_TRUE(runUntil([&] { return !ops->loads.empty(); }));
    // The load evaluates the watches it reads, so the evaluation awaited next belongs to the load
    // and is cancelled with it.
    ops.takeLoad().reply.resolve({MomentWatchStoredRecord{watch.id().lowercase(), 0, watch}});
    ASSERT_TRUE(waitForEvaluationCalls());
    load->cancel();
    auto pageCall = ops.takePage();
    ASSERT_TRUE(pageCall.stop.stop_requested());
    pageCall.reply.fail(test::cancelled());
    ops.takeSummary().reply.fail(test::cancelled());
    ASSERT_TRUE(runUntil([&] { return freshness(watch) == Kind::stale; }));
    EXPECT_THAT(controller().pendingInvalidations(), ElementsAre(watch.id()));
    // The pending watch does not depend on another load: the usual wait is scheduled for it and
    // evaluates it again.
    advance(200ms);
    ASSERT_TRUE(waitForEvaluationCalls());
}

TEST_F(MomentWatchEvaluationTest, EveryBegunIntervalEnds) {
    const auto watch = watchDefinition("Budget", {"/m/a"});
    const auto unsearchable = watchDefinition("Elsewhere", {"/m/none"});
    // The cursor on this page is what gives the later request for a next page something to
    // continue from.
    loadWatches({watch, unsearchable}, {page({moment("/m/a/x.mov", 0, 1)}, test::cursorAt("/m/a/x.mov"))});

    controller().evaluate(Uuid::random(), {});  // no live state: no interval
    // A failed evaluation, a cancelled one, then a page that fails and a preview that cannot run.
    controller().startEvaluation(watch.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    ops.takePage().reply.fail(test::queryFailure());
    ops.takeSummary().reply.resolve({});
    ASSERT_TRUE(runUntil([&] { return freshness(watch) == Kind::error; }));
    controller().startEvaluation(watch.id());
    ASSERT_TRUE(waitForEvaluationCalls());
    controller().startEvaluation(watch.id());
    ASSERT_TRUE(waitForEvaluationCalls(2, 2));
    // Both the overtaken run and its replacement are answered as cancelled, so each has to close
    // its own interval.
    for (int i = 0; i < 2; ++i) {
        ops.takePage().reply.fail(test::cancelled());
        ops.takeSummary().reply.fail(test::cancelled());
    }
    ASSERT_TRUE(runUntil([&] { return controller().state(watch.id())->freshness.kind != Kind::refreshing; }));
    bool pageDone = false;
    controller().loadNextPage(watch.id(), [&] { pageDone = true; });
    // There is no wait before this check: the page call must be issued before loadNextPage
    // returns.
    ASSERT_EQ(ops->pages.size(), 1u);
    ops.takePage().reply.fail(test::queryFailure());
    ASSERT_TRUE(runUntil([&] { return pageDone; }));
    bool previewDone = false;
    // Nothing in this watch's scope is enabled, so the preview cannot search, but its callback
    // must still be called and its interval closed.
    controller().preview(unsearchable, [&](std::optional<MomentWatchPreview>, std::exception_ptr) { previewDone = true; });
    ASSERT_TRUE(runUntil([&] { return previewDone; }));

    const auto counts = intervals();
    ASSERT_TRUE(counts.contains("WatchEvaluation"));
    // Two come from loading both watches, one from the failed run and two from the restarted pair,
    // five in all. The call with a random id adds none.
    EXPECT_EQ(counts.at("WatchEvaluation").begun, 2 + 1 + 2) << "the unsearchable watch's load included";
    for (const auto& [name, count] : counts) {
        EXPECT_EQ(count.begun, count.ended) << name;
        EXPECT_EQ(count.endedTwice, 0) << name;
    }
    // This counts keys in a map, so it shows that the name was recorded, not that it was recorded
    // exactly once.
    EXPECT_EQ(counts.count("PageEvaluation"), 1u);
    EXPECT_EQ(counts.count("PreviewEvaluation"), 1u);
    for (const auto& event : trace->events()) EXPECT_EQ(event.category, "MomentWatchPerformance");
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

TEST(MomentWatchDelayTimerTest, APreciseSleepFiresOnTheEventLoopUnlessItsStopCameFirst) {
    auto timer = makePreciseDelayTimer();
    std::stop_source stopped;
    std::vector<std::string> fired;
    // The stopped sleep is the shorter one, 500 microseconds against 2 milliseconds. If its stop
    // were ignored it would be due first, so waiting for the longer sleep gives it time to show
    // up.
    timer->sleep(std::chrono::microseconds(500), stopped.get_token(), [&] { fired.push_back("stopped"); });
    // An empty stop token can never be triggered, so this sleep must fire.
    timer->sleep(std::chrono::milliseconds(2), {}, [&] { fired.push_back("kept"); });
    stopped.request_stop();
    EXPECT_THAT(fired, ::testing::IsEmpty()) << "never before the event loop runs";
    ASSERT_TRUE(test::runUntil([&] { return !fired.empty(); }));
    test::drainEvents();
    EXPECT_THAT(fired, ::testing::ElementsAre("kept"));
}

}  // namespace
}  // namespace tovrin
