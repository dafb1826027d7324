// Next pages of a watch and the builder's preview, over held scripted operations.
#include "tests/Tovrin/momentwatch/controller/evaluation_fixture.h"

#include <gmock/gmock.h>

namespace tovrin {
namespace {

using test::moment;
using test::page;
using test::runUntil;
using test::watchDefinition;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Kind = MomentWatchFreshness::Kind;

// The fixture hands out replies by hand: a page call sits in ops until a test takes it and
// resolves or fails it, so each test decides what happens between the request and its answer.
class MomentWatchPagingTest : public test::EvaluationFixture {
protected:
    // A watch whose first page ends at /m/a/b.mov with more to come.
    MomentWatchDefinition loadPagedWatch() {
        // The returned definition carries the id under which the tests later look up the live
        // state and the generation.
        auto watch = watchDefinition("Budget", {"/m/a"});
        loadWatches({watch}, {page({moment("/m/a/a.mov", 1, 2), moment("/m/a/b.mov", 3, 4)},
                                   test::cursorAt("/m/a/b.mov"))});
        return watch;
    }
    // Asks for the next page; true once done has run.
    std::shared_ptr<bool> askNextPage(const MomentWatchDefinition& watch) {
        // The flag lives on the heap and the callback holds its own reference, so it can still be
        // set after this helper has returned. The task that loadNextPage returns is dropped here;
        // a test that must cancel calls loadNextPage itself.
        auto done = std::make_shared<bool>(false);
        controller().loadNextPage(watch.id(), [done] { *done = true; });
        return done;
    }
};

TEST_F(MomentWatchPagingTest, ANextPageAppendsOnlyNewMomentsAndNotesEveryMissingFile) {
    const auto watch = loadPagedWatch();
    // b.mov goes missing after it was loaded with the first page, and c.mov before it is ever
    // seen. The two together show whether the check covers a whole arriving page or just the
    // Moments that are new.
    ops->missingMedia = {"/m/a/b.mov", "/m/a/c.mov"};
    // Revision 3 concerns a folder outside the watch. It gives the controller a newer revision
    // that the page below could wrongly take over as its evaluated one.
    controller().handleCorpusChange(test::settledChange(3, {"/elsewhere"}));
    const auto done = askNextPage(watch);
    ASSERT_EQ(ops->pages.size(), 1u);
    auto call = ops.takePage();
    // The page continues after the last loaded file, with a limit of 50, and no summary goes with
    // it, since the counts do not depend on how many pages are shown.
    EXPECT_EQ(call.request, (MomentPageRequest{50, test::cursorAt("/m/a/b.mov")}));
    EXPECT_THAT(ops->summaries, IsEmpty());

    // b.mov's Moment was on the first page already, and its file is gone meanwhile.
    call.reply.resolve(page({moment("/m/a/b.mov", 3, 4), moment("/m/a/c.mov", 5, 6)}, test::cursorAt("/m/a/c.mov")));
    ASSERT_TRUE(runUntil([&] { return *done; }));
    const auto& state = live(watch);
    // Two loaded Moments plus two arriving ones make three, because b.mov at 3 to 4 is in both and
    // is kept once, in its old position.
    EXPECT_EQ(state.matches, (std::vector<MomentMatch>{moment("/m/a/a.mov", 1, 2), moment("/m/a/b.mov", 3, 4),
                                                       moment("/m/a/c.mov", 5, 6)}));
    EXPECT_EQ(state.nextCursor, test::cursorAt("/m/a/c.mov"));
    // b.mov is listed although its Moment was not appended: a duplicate is still checked for its
    // file. a.mov stays out because it was not marked missing.
    EXPECT_THAT(state.unreachableMediaPaths, UnorderedElementsAre("/m/a/b.mov", "/m/a/c.mov"));
    EXPECT_EQ(state.freshness.kind, Kind::current);
    EXPECT_EQ(state.summary, (MomentWatchExactSummary{1, 1, 1})) << "the counts stay those of the evaluation";
    EXPECT_NE(state.evaluatedRevision, 3) << "a page is not an evaluation";

    // The last page clears the cursor; after it nothing more is asked.
    const auto last = askNextPage(watch);
    // This page is built without a cursor, which is how the end of the results is told. Its one
    // Moment brings the total from three to four.
    ops.takePage().reply.resolve(page({moment("/m/a/d.mov", 0, 1)}));
    ASSERT_TRUE(runUntil([&] { return *last; }));
    EXPECT_EQ(live(watch).nextCursor, std::nullopt);
    EXPECT_EQ(live(watch).matches.size(), 4u);
    // With the cursor gone the request ends without a page call, but its callback still runs, so a
    // caller waiting on it does not hang.
    const auto after = askNextPage(watch);
    ASSERT_TRUE(runUntil([&] { return *after; }));
    EXPECT_THAT(ops->pages, IsEmpty());
}

TEST_F(MomentWatchPagingTest, NothingIsAskedForAWatchWithoutLiveStateOrWhileItIsBeingEvaluated) {
    const auto watch = loadPagedWatch();
    // This definition was never loaded into the controller, so there is no cursor to continue
    // from. The request completes without touching the operations.
    const auto unknown = askNextPage(watchDefinition("Unknown", {"/m/a"}));
    ASSERT_TRUE(runUntil([&] { return *unknown; }));
    EXPECT_THAT(ops->log, IsEmpty());

    // A corpus change is being refreshed: a page now would overtake that
    // refresh and show the old results as current.
    controller().handleCorpusChange(test::settledChange(1, {"/m/a"}));
    // The refresh does not start with the change itself; the clock has to move on first. Waiting
    // for both evaluation calls then makes sure it is in flight when the page is asked for.
    advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(waitForEvaluationCalls());
    // The state and the generation are copied before the refused request, so that the comparisons
    // below show it left no trace.
    const auto before = live(watch);
    const auto generation = controller().generation(watch.id());
    const auto refused = askNextPage(watch);
    ASSERT_TRUE(runUntil([&] { return *refused; }));
    EXPECT_EQ(ops->pages.size(), 1u) << "only the refresh's first page";
    // The refused request leaves the generation as it was, and the refresh already under way still
    // lands when its replies are given below.
    EXPECT_EQ(controller().generation(watch.id()), generation);
    EXPECT_EQ(live(watch), before);

    // An evaluation has two halves, the first page and the summary, and both are answered here
    // before the watch is expected to be current again.
    ops.takePage().reply.resolve(page({moment("/m/a/new.mov", 0, 1)}, test::cursorAt("/m/a/new.mov")));
    ops.takeSummary().reply.resolve({2, 2, 2});
    ASSERT_TRUE(runUntil([&] { return freshness(watch) == Kind::current; }));
    // A refresh replaces the loaded Moments, where a next page appends to them: a.mov and b.mov
    // are gone and the new page stands alone.
    EXPECT_EQ(live(watch).matches, std::vector<MomentMatch>{moment("/m/a/new.mov", 0, 1)});

    // Once the new first page shows, the next page is asked from its cursor.
    askNextPage(watch);
    ASSERT_EQ(ops->pages.size(), 1u);
    EXPECT_EQ(ops->pages.front().request.after, test::cursorAt("/m/a/new.mov"));
}

// Four changes are made while a page is held. In each case the late page must leave the state as
// the change left it, and its callback must still run.
TEST_F(MomentWatchPagingTest, APageThatArrivesAfterTheWatchChangedIsDropped) {
    struct Case {
        const char* name;
        std::function<void(MomentWatchController&, const MomentWatchDefinition&)> change;
    };
    const std::vector<Case> cases{
        {"re-evaluated",
         [](MomentWatchController& c, const MomentWatchDefinition& w) { c.startEvaluation(w.id()); }},
        {"asked again", [](MomentWatchController& c, const MomentWatchDefinition& w) { c.loadNextPage(w.id()); }},
        {"deleted", [](MomentWatchController& c, const MomentWatchDefinition& w) { c.delete_(w.id()); }},
        {"edited",
         [](MomentWatchController& c, const MomentWatchDefinition& w) {
             // The edit keeps the id and replaces the rule, so matching a late page to its watch
             // by id alone would let results of the old query into the new one.
             c.update(MomentWatchDefinition(w.id(), w.name(), w.scopes(), TranscriptMomentRule(2, 1, "memo"),
                                            w.resultPolicy(), w.createdAt(), w.updatedAt()));
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto watch = loadPagedWatch();
        // Deleting and editing go through the store, and evaluations are prepared first. Answering
        // those steps at once lets each change run its course while the page calls stay held.
        ops.answerStoreAndPrepareAtOnce();
        const auto done = askNextPage(watch);
        // The page is taken off the queue before the change is made, so calls the change itself
        // causes cannot be mistaken for it.
        auto stalePage = ops.takePage();
        testCase.change(controller(), watch);
        // The change has to settle before the snapshot is taken; otherwise a difference found
        // later could come from the change and not from the stale page.
        test::drainEvents();
        const MomentWatchLiveState* before = controller().state(watch.id());
        // The state is copied because the pointer leads into the controller, whose entry may
        // change or go away. After a deletion there is no state, and the empty optional records
        // that.
        const std::optional<MomentWatchLiveState> snapshot = before ? std::optional(*before) : std::nullopt;

        stalePage.reply.resolve(page({moment("/m/a/stale.mov", 0, 1)}, test::cursorAt("/m/a/stale.mov")));
        ASSERT_TRUE(runUntil([&] { return *done; }));
        const MomentWatchLiveState* after = controller().state(watch.id());
        // A late page must not bring a deleted watch back, nor remove one that is still there.
        ASSERT_EQ(after != nullptr, snapshot.has_value());
        if (after) {
            EXPECT_EQ(*after, *snapshot);
            for (const auto& match : after->matches) EXPECT_NE(match.mediaPath, "/m/a/stale.mov");
        }
        // A dropped page is an expected outcome and is not reported as a failure.
        EXPECT_THAT(failures, IsEmpty());
        // Answer whatever the change itself asked for, so the next case starts clean.
        while (!ops->pages.empty()) ops.takePage().reply.resolve({});
        while (!ops->summaries.empty()) ops.takeSummary().reply.resolve({});
        test::drainEvents();
        // The automatic answers are switched off again because the next round loads its watch and
        // sets them anew.
        ops->autoStore = nullptr;
        ops->autoPrepare = nullptr;
    }
}

// A failed page marks the watch with an error but keeps both the Moments and the cursor, so the
// same page can be asked for again.
TEST_F(MomentWatchPagingTest, AFailedPageKeepsWhatIsLoadedSoItCanBeAskedForAgain) {
    const auto watch = loadPagedWatch();
    const auto before = live(watch);
    const auto failed = askNextPage(watch);
    ops.takePage().reply.fail(test::queryFailure());
    ASSERT_TRUE(runUntil([&] { return *failed; }));

    // The message kept in the state has the error code appended, while the presentation reported
    // below carries the same sentence without it.
    EXPECT_EQ(live(watch).freshness,
              MomentWatchFreshness::error("More Moment Watch results could not be loaded.\n\nCode: TVR-WAT-0003"));
    EXPECT_EQ(live(watch).matches, before.matches);
    EXPECT_EQ(live(watch).nextCursor, before.nextCursor);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].code, TovrinErrorCode::watchQueryFailed);
    EXPECT_EQ(failures[0].presentation,
              (TovrinFailurePresentation{"Moment Watch Refresh Failed", "More Moment Watch results could not be loaded.",
                                         "Refresh the Moment Watch."}));
    EXPECT_EQ(failures[0].diagnosticContext.stage(), TovrinDiagnosticStage::query);

    const auto again = askNextPage(watch);
    auto retry = ops.takePage();
    // The retry starts from the cursor the failed request used, so no file is skipped.
    EXPECT_EQ(retry.request.after, before.nextCursor);
    retry.reply.resolve(page({moment("/m/a/c.mov", 0, 1)}));
    ASSERT_TRUE(runUntil([&] { return *again; }));
    // A page that succeeds clears the error left by the failed one. Two kept Moments plus one new
    // make three, and the failure list still has its single entry.
    EXPECT_EQ(live(watch).freshness.kind, Kind::current);
    EXPECT_EQ(live(watch).matches.size(), 3u);
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(MomentWatchPagingTest, ACancelledPageRequestChangesNothingAndReportsNothing) {
    const auto watch = loadPagedWatch();
    const auto before = live(watch);
    bool done = false;
    // The task is kept here, unlike in askNextPage, because the test has to cancel it.
    auto task = controller().loadNextPage(watch.id(), [&] { done = true; });
    auto call = ops.takePage();
    task->cancel();
    // Cancelling reaches the running operation through its stop token. The scripted call does not
    // end by itself, so the test then answers it with the cancellation error.
    EXPECT_TRUE(call.stop.stop_requested());
    call.reply.fail(test::cancelled());
    ASSERT_TRUE(runUntil([&] { return done; }));
    // Freshness is part of the compared state, so this also shows that a cancellation is not
    // turned into an error as a failed query is.
    EXPECT_EQ(live(watch), before);
    EXPECT_THAT(failures, IsEmpty());
}

class MomentWatchPreviewTest : public test::EvaluationFixture {
protected:
    // done is separate from the two results so that a test can tell an answer still awaited from
    // one that has come.
    struct Answer {
        std::optional<MomentWatchPreview> preview;
        std::exception_ptr error;
        bool done = false;
    };
    std::shared_ptr<Answer> askPreview(const MomentWatchDefinition& definition) {
        auto answer = std::make_shared<Answer>();
        // The callback holds the answer through a shared pointer, so it can fill it in after
        // askPreview has returned.
        controller().preview(definition, [answer](std::optional<MomentWatchPreview> preview, std::exception_ptr error) {
            answer->preview = std::move(preview);
            answer->error = error;
            answer->done = true;
        });
        return answer;
    }
};

TEST_F(MomentWatchPreviewTest, APreviewIsTheCountsAndTheFirstThreeFilesAndChangesNoState) {
    const auto saved = watchDefinition("Saved", {"/m/a"});
    loadWatches({saved});
    // This is a copy, so comparing it with the controller's states afterwards shows whether the
    // preview altered them.
    const auto states = controller().states();
    const auto edited = watchDefinition("Being edited", {"/m/a", "/m/z"});
    const auto answer = askPreview(edited);
    ASSERT_TRUE(waitForEvaluationCalls());
    auto pageCall = ops.takePage();
    // The limit of 3 counts files and not Moments: the four Moments below come from three files,
    // since 1.mov has two, and all four reach the preview.
    EXPECT_EQ(pageCall.request, (MomentPageRequest{3, std::nullopt}));
    EXPECT_EQ(pageCall.definition, edited);
    const std::vector<MomentMatch> sample{moment("/m/a/1.mov", 0, 1), moment("/m/a/1.mov", 5, 6),
                                          moment("/m/a/2.mov", 0, 1), moment("/m/a/3.mov", 0, 1)};
    pageCall.reply.resolve(page(sample, test::cursorAt("/m/a/3.mov")));
    // Events are drained with just the page answered, to show that one half alone does not
    // complete the preview.
    test::drainEvents();
    EXPECT_FALSE(answer->done) << "the summary is still awaited";
    ops.takeSummary().reply.resolve({40, 30, 12});
    ASSERT_TRUE(runUntil([&] { return answer->done; }));

    ASSERT_TRUE(answer->preview);
    EXPECT_FALSE(answer->error);
    // The edited definition names two folders, /m/a and /m/z, and one of them can be searched,
    // hence a partial coverage of 1 out of 2.
    EXPECT_EQ(*answer->preview, (MomentWatchPreview{{40, 30, 12}, sample, MomentWatchCoverage::partial(1, 2)}));
    EXPECT_EQ(controller().states(), states);
    // The preview runs outside the bookkeeping of live watches: it raises no generation and leaves
    // no evaluation task under the definition's id.
    EXPECT_EQ(controller().generation(edited.id()), 0u);
    EXPECT_FALSE(controller().hasEvaluationTask(edited.id()));
}

TEST_F(MomentWatchPreviewTest, APreviewWithoutSearchableFoldersFailsBeforeAnyEvaluation) {
    const auto answer = askPreview(watchDefinition("Nowhere", {"/m/none"}));
    EXPECT_FALSE(answer->done) << "the answer comes in a later turn";
    ASSERT_TRUE(runUntil([&] { return answer->done; }));
    // Coverage is checked before the operations are used, so neither a page nor a summary is asked
    // for when no folder qualifies.
    EXPECT_THAT(ops->log, IsEmpty());
    ASSERT_TRUE(answer->error);
    // The exception is rethrown to check its type. One of another type would not be caught here
    // and would fail the test.
    try {
        std::rethrow_exception(answer->error);
    } catch (const MomentWatchQueryError& error) {
        EXPECT_EQ(error.kind(), MomentWatchQueryError::Kind::unavailable);
        EXPECT_STREQ(error.what(), "None of this Moment Watch\u2019s saved folders have Transcription enabled.");
    }
}

TEST_F(MomentWatchPreviewTest, AFailedHalfStopsTheOtherAndItsErrorIsThrownUnchanged) {
    const auto answer = askPreview(watchDefinition("Budget", {"/m/a"}));
    ASSERT_TRUE(waitForEvaluationCalls());
    auto pageCall = ops.takePage();
    // The summary fails while the page is still held, and that failure must request a stop on the
    // page's token.
    ops.takeSummary().reply.fail(std::make_exception_ptr(MomentWatchStoreError(MomentWatchStoreError::Kind::invalidOrdering)));
    ASSERT_TRUE(runUntil([&] { return pageCall.stop.stop_requested(); }));
    EXPECT_FALSE(answer->done) << "the stopped half is awaited";
    // The stopped half ends with an error of its own. The preview must deliver the summary's
    // error, which came first, and not this cancellation.
    pageCall.reply.fail(test::cancelled());
    ASSERT_TRUE(runUntil([&] { return answer->done; }));
    EXPECT_FALSE(answer->preview);
    try {
        std::rethrow_exception(answer->error);
    } catch (const MomentWatchStoreError& error) {
        // The store's exception arrives with its type and kind intact, not wrapped in a query
        // error.
        EXPECT_EQ(error.kind(), MomentWatchStoreError::Kind::invalidOrdering);
    }
    EXPECT_THAT(failures, IsEmpty()) << "the builder reports it";
}

}  // namespace
}  // namespace tovrin
