// The merge review's model over injected checks: the sheet's size rule, the
// texts of the header and the destination row, the confirmation rule one
// condition at a time, results of a key that changed mid-flight dropped,
// what the checks wrote surviving undo and redo, the destination's one
// failure text, the list's sections and the edit actions.
#include "Tovrin/mergereview/merge_review_model.h"

#include "Tovrin/files/standardized_path.h"

#include "tests/support/event_wait.h"
#include "tests/support/test_gate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

namespace tovrin {
namespace {

using Review = MergeReviewModel;
using Command = MediaComposition::Command;
using Input = MediaComposition::Input;
using Condition = Review::Condition;

// Also handed to the review as its home folder, which is why /home/editor/Media appears as ~/Media
// in the destination row.
constexpr const char* kHome = "/home/editor";

std::string media(const std::string& name) { return std::string(kHome) + "/Media/" + name; }

// Checks that answer as the test says: the source check through a gate, the
// destination when answered (or at once).
class ReviewHarness {
public:
    explicit ReviewHarness(PendingMergeReview review) {
        Review::Services services;
        services.launcher = &m_launcher;
        services.outputs = &m_outputs;
        services.home = kHome;
        services.prepareSources = [this](const MediaComposition& composition, std::stop_token stop) {
            // Counted before the gate, so a run that is being held is already included in
            // prepareCalls().
            const int call = ++m_prepareCalls;
            m_gate.pass();
            // Looked at after the gate, so a stop requested while the run was held is noticed
            // before it produces an answer.
            checkCancellation(stop);
            MediaComposition probed = composition;
            for (auto& source : probed.sources) {
                std::lock_guard lock(m_mutex);
                // The first source found in the failing set ends the whole run, and nothing probed
                // so far is returned. The message is what the tests later expect as the source
                // status.
                if (m_failing.count(source.url)) throw std::runtime_error(source.url + " could not be read.");
                // The call's number as the width tells the runs apart.
                source.capabilities = MergeSourceSummary{source.kind != MediaKind::audio, source.kind != MediaKind::image,
                                                         {static_cast<double>(call), 1}};
            }
            return probed;
        };
        // The request is stored with its completion before anything is answered, because answer()
        // finds it by its index. With autoAnswer off it stays there, and the test decides when,
        // and in which order, answers arrive.
        services.compositionDestination = [this](const MediaComposition& composition,
                                                 OutputDestinationService::Completion<CompositionDestination> done) {
            m_destinations.push_back({composition, std::move(done)});
            if (autoAnswer) answer(m_destinations.size() - 1);
        };
        m_review = std::make_unique<Review>(std::move(review), std::move(services),
                                            Review::Callbacks{[this](MediaComposition c) { confirmed.push_back(std::move(c)); },
                                                              [this] { ++cancels; }});
    }
    // A test may end while a run still waits at a closed gate. Opening it first lets that run
    // leave, and the review goes while the launcher, the gate and the lists its callbacks use
    // still exist.
    ~ReviewHarness() {
        m_gate.open();
        m_review.reset();
    }

    Review& review() { return *m_review; }
    test::TestGate& gate() { return m_gate; }
    OutputDestinationService& outputs() { return m_outputs; }
    int prepareCalls() const { return m_prepareCalls; }
    std::size_t destinationCalls() const { return m_destinations.size(); }
    void fail(const std::string& url) {
        // The source check reads this set while a test may be changing it, so both sides take the
        // lock.
        std::lock_guard lock(m_mutex);
        m_failing.insert(url);
    }
    void recover(const std::string& url) {
        std::lock_guard lock(m_mutex);
        m_failing.erase(url);
    }

    // What the service would decide for the composition it was asked about.
    static CompositionDestination decided(const MediaComposition& composition) {
        CompositionDestination d;
        // The rule follows forceAsk of the composition that was asked about, which is how a test
        // recognizes which request an answer belongs to.
        d.rule = composition.forceAsk ? OutputRule{OutputRuleMode::askEveryTime, std::nullopt}
                                      : OutputRule{OutputRuleMode::nextToSource, std::nullopt};
        const auto urls = composition.orderedSourceURLs();
        // With no sources there is no first file, so the folder stays empty instead of reading
        // front() of an empty list.
        d.fallbackDirectory = urls.empty() ? "" : parentDirectoryPath(urls.front());
        d.sourceURLs = urls;
        d.forceAsk = composition.forceAsk;
        return d;
    }
    // Answers the destination call of that number (from 0), later on the main thread.
    void answer(std::size_t call, std::optional<OutputDestinationResult<CompositionDestination>> result = std::nullopt) {
        // A number that was never asked throws here, so a test that answers too early fails at
        // this spot and not through a later timeout.
        auto& asked = m_destinations.at(call);
        // Without a given result the answer is made from the composition stored with that request,
        // not from the review's current one. An answer to an old request therefore carries old
        // contents, as the tests for dropped answers need.
        OutputDestinationResult<CompositionDestination> given =
            result ? std::move(*result) : OutputDestinationResult<CompositionDestination>(decided(asked.composition));
        // Posted to the event loop and not called directly, so the completion does not run inside
        // the request that is still being made. It takes copies of the completion and the result,
        // so later requests may make the list grow before it runs.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done = asked.done, given] { done(given); },
                                  Qt::QueuedConnection);
    }

    // Both checks finished for the plan as it is.
    bool settle() {
        // Waits for both checks, so it cannot succeed while autoAnswer is off and the current
        // request is unanswered. Such tests call answer() first or wait for the source check
        // alone.
        return test::runEventsUntil([&] { return !review().isCheckingSources() && !review().isCheckingDestination(); });
    }

    bool autoAnswer = true;
    std::vector<MediaComposition> confirmed;
    int cancels = 0;

private:
    struct Asked {
        MediaComposition composition;
        OutputDestinationService::Completion<CompositionDestination> done;
    };

    // One worker: runs come in the order they start.
    TaskLauncher m_launcher{1};
    // The rule store is a null pointer, so no stored rules take part. The tests use this service
    // for its revision of the folder rules, while destinations come from the injected function
    // above.
    OutputDestinationService m_outputs{m_launcher, [] { return std::shared_ptr<OutputRuleStoring>(); }};
    test::TestGate m_gate;
    // Raised by the check and read by the test, which may be on different threads, hence atomic.
    std::atomic<int> m_prepareCalls{0};
    std::mutex m_mutex;
    std::set<std::string> m_failing;  // guarded by m_mutex
    std::vector<Asked> m_destinations;
    // The last member, so even without the explicit reset it would be destroyed before the
    // launcher, the outputs and the gate it refers to.
    std::unique_ptr<Review> m_review;
};

// Three Moments of two videos.
PendingMergeReview threeMoments() {
    // The pieces last 8, 30.5 and 12 seconds, 50.5 together. walk.mov is used twice, so there are
    // two sources, and removing pier.mp4 changes the set of sources while removing one piece of
    // walk.mov does not.
    return PendingMergeReview({Input::timed({media("walk.mov"), {2, 10}}), Input::timed({media("pier.mp4"), {0, 30.5}}),
                               Input::timed({media("walk.mov"), {40, 52}})},
                              ClipExportOptions{}, std::nullopt, false, SupercutIntent::selectedMoments);
}

// A whole sound file with two images over it.
PendingMergeReview soundtrack(int images = 2) {
    // The sound is a whole audio file of 60 seconds at entry 0. Each image has a path of its own
    // and so counts as a source of its own.
    std::vector<Input> inputs = {Input::timed({media("tone.m4a"), {0, 60}}, true)};
    for (int i = 0; i < images; ++i) inputs.push_back(Input::still(media("cover" + std::to_string(i) + ".png")));
    return PendingMergeReview(inputs, ClipExportOptions{}, std::nullopt, false, classifySupercutIntent(inputs));
}

TEST(MergeReviewSheetSize, TheWindowLessItsMarginsWithinBothClamps) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double width, height;
        Review::SheetSize sheet;
    };
    // The margins are 40 in width and 30 in height, so 900 x 600 gives 860 x 570. The result is
    // then held between 640 x 340 and 980 x 800. A side that is not a number takes its maximum,
    // while the infinities clamp to the end they point to; the sides are handled separately.
    const std::vector<Case> cases = {
        {500, 300, {640, 340}},      // below both minimums
        {680, 370, {640, 340}},      // exactly at them
        {900, 600, {860, 570}},      // inside
        {1020, 830, {980, 800}},     // exactly at the maximums
        {2000, 1200, {980, 800}},    // above both
        {nan, nan, {980, 800}},      // not a number: the largest
        {nan, 600, {980, 570}},      // one side unknown
        {-inf, inf, {640, 800}},
        {inf, -inf, {980, 340}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Review::sheetSize(c.width, c.height), c.sheet) << c.width << " x " << c.height;
}

TEST(MergeReviewModelTest, ChecksFirstThenTheTotalsAndWhereTheMergeGoes) {
    ReviewHarness h(threeMoments());
    Review& r = h.review();
    EXPECT_EQ(r.sourceStatusMessage(), Review::kCheckingSources);
    EXPECT_EQ(r.destinationText(), Review::kCheckingDestination);
    // The sources are unchecked as well at this point. What is reported is the first failing
    // condition in the rule's order, and the destination comes before the sources there.
    EXPECT_EQ(r.confirmationFailure(), Condition::destinationSet);
    EXPECT_EQ(h.prepareCalls(), 0) << "nothing starts before the sheet is shown";
    r.appear();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(r.sourceStatusMessage(), std::nullopt);
    EXPECT_EQ(r.destinationText(), std::string(kHome) + "/Media");
    EXPECT_EQ(r.destinationRowText(), "~/Media");
    EXPECT_EQ(r.changeDestinationTitle(), "Change\u2026");
    EXPECT_EQ(r.title(), "Merge 3 Moments");
    // 8, 30.5 and 12 seconds make 50.5, under a minute, so the minutes read 00.
    EXPECT_EQ(r.totalDurationText(), "Total 00:50.5");
    EXPECT_EQ(r.summaryText(), "3 entries \u00B7 2 source files");
    EXPECT_EQ(r.outputModeText(), "Web Playback");
    EXPECT_TRUE(r.canConfirm());
    // True means that the final check has started and not that the plan was handed on. The plan
    // arrives in confirmed later, once that check has answered through the event loop.
    EXPECT_TRUE(r.confirm());
    // Merge checks the sources once more before it hands the plan on.
    EXPECT_TRUE(r.confirming());
    EXPECT_FALSE(r.canConfirm());
    EXPECT_EQ(r.sourceStatusMessage(), Review::kCheckingSources);
    ASSERT_TRUE(test::runEventsUntil([&] { return !h.confirmed.empty(); }));
    EXPECT_FALSE(r.confirming());
    ASSERT_EQ(h.confirmed.size(), 1u);
    EXPECT_EQ(h.confirmed[0], r.editor().composition) << "the composition as edited, with what the checks wrote";
    EXPECT_TRUE(h.confirmed[0].destination.has_value());

    // One Moment of one file: still plural, and the title follows the edit.
    r.perform({Command::RemoveSelection{{r.entries()[1].id, r.entries()[2].id}}});
    // Removing pier.mp4 changed the sources, so both checks have to finish again before the texts
    // are read. What is left is the piece from 2 to 10, hence 00:08.
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(r.summaryText(), "1 entries \u00B7 1 source files");
    EXPECT_EQ(r.title(), "Merge 1 Moment");
    EXPECT_EQ(r.totalDurationText(), "Total 00:08");

    // Choosing after Merge: the row and its button switch; undo switches back.
    r.toggleForceAsk();
    // The row and its button follow the composition at once, before any answer. The longer
    // destination text needs the new answer, which is why it is read only after settling.
    EXPECT_EQ(r.destinationRowText(), Review::kAskAfterMerge);
    EXPECT_EQ(r.changeDestinationTitle(), "Use Default");
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(r.destinationText(), Review::kAskBeforeMerge);
    r.undo();
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(r.destinationRowText(), "~/Media");
}

// Each case starts from a review that could be confirmed and breaks one condition. Checking all
// the others as still true keeps a condition from hiding behind another, and ties each name to one
// cause.
TEST(MergeReviewModelTest, EachConditionOfTheConfirmationRuleFailsAlone) {
    struct Case {
        Condition failing;
        std::function<PendingMergeReview()> review;
        // Brings the settled review to a state where only `failing` fails.
        std::function<void(ReviewHarness&)> make;
    };
    const std::vector<Case> cases = {
        {Condition::scheduleSucceeds, [] { return threeMoments(); },
         [](ReviewHarness& h) {
             // A probe that finds no tracks at all: the plan cannot be made.
             auto editor = h.review().editor();
             // setEditor replaces the state directly and the source ids stay the same, so no new
             // check runs and refills the tracks. An empty summary counts as probed, which leaves
             // the schedule as the one failing condition.
             for (auto& source : editor.composition.sources) source.capabilities = MergeSourceSummary{};
             h.review().setEditor(editor);
         }},
        {Condition::destinationSet, [] { return threeMoments(); },
         [](ReviewHarness& h) {
             auto editor = h.review().editor();
             // The key of the destination does not change, so the review regards it as prepared
             // and does not ask again; the value alone is missing.
             editor.composition.destination.reset();
             h.review().setEditor(editor);
         }},
        {Condition::destinationPrepared, [] { return threeMoments(); },
         [](ReviewHarness& h) {
             // Switched off before the rules change, because that change asks for a destination at
             // once and an automatic answer would mend the condition.
             h.autoAnswer = false;
             h.outputs().noteDirectoryRulesChanged();  // a folder rule changed: asked again, not answered
         }},
        {Condition::noDestinationError, [] { return threeMoments(); },
         [](ReviewHarness& h) {
             // Copied before the failure arrives, since a failed answer leaves the composition
             // without a destination. Putting it back afterwards satisfies destinationSet and
             // leaves the error as the one thing wrong.
             const auto kept = *h.review().editor().composition.destination;
             h.autoAnswer = false;
             h.outputs().noteDirectoryRulesChanged();
             h.answer(h.destinationCalls() - 1, OutputDestinationFailure{OutputDestinationError{}});
             ASSERT_TRUE(h.settle());
             auto editor = h.review().editor();
             editor.composition.destination = kept;
             h.review().setEditor(editor);
         }},
        {Condition::sourcesPrepared, [] { return soundtrack(2); },
         [](ReviewHarness& h) {
             // Removing an image changes the sources, not the ordered sound.
             h.gate().close();
             h.review().perform({Command::Remove{h.review().imageEntries()[0].id}});
             // The second arrival is this new check, the first being the one from opening. Waiting
             // for it makes sure the run is under way and held when the conditions are read.
             ASSERT_TRUE(h.gate().waitForArrivals(2));
         }},
        {Condition::noSourceError, [] { return threeMoments(); },
         [](ReviewHarness& h) {
             h.fail(media("pier.mp4"));
             // Without the second video and back: the sources are checked again, and its probe fails.
             h.review().perform({Command::Remove{h.review().entries()[1].id}});
             // The removal and the undo each change the set of sources, so the last check covers
             // pier.mp4 again and meets the failure set above. Marking the file alone would change
             // nothing, as a finished check is not repeated.
             h.review().undo();
             ASSERT_TRUE(h.settle());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Review::conditionName(c.failing));
        ReviewHarness h(c.review());
        h.review().appear();
        ASSERT_TRUE(h.settle());
        // Without this a case could pass because the review was never confirmable, whatever its
        // make function did.
        ASSERT_TRUE(h.review().canConfirm());
        c.make(h);
        for (const Condition condition : Review::kConditions)
            EXPECT_EQ(h.review().holds(condition), condition != c.failing) << Review::conditionName(condition);
        EXPECT_EQ(h.review().confirmationFailure(), c.failing);
        // confirm() applies the same rule itself and refuses, so a caller that ignores
        // canConfirm() still hands nothing on.
        EXPECT_FALSE(h.review().confirm());
        EXPECT_TRUE(h.confirmed.empty());
    }
}

// Merge checks every source again at that moment: one that fails now (gone
// since the review opened) is the source check's error and nothing is
// handed on; once it is back and checked, Merge goes through. An edit while
// the check runs, or the sheet going, hands nothing on either.
TEST(MergeReviewModelTest, MergeChecksTheSourcesAgainAndAFailureHandsNothingOn) {
    ReviewHarness h(threeMoments());
    Review& r = h.review();
    r.appear();
    ASSERT_TRUE(h.settle());
    ASSERT_TRUE(r.canConfirm());
    const int checked = h.prepareCalls();
    h.fail(media("pier.mp4"));
    // The file became unreadable after the last check, so the review does not know yet and Merge
    // starts. The failure is found by the check that Merge itself runs.
    EXPECT_TRUE(r.confirm());
    // Waits for confirming to end and not for a result, because in this case no plan is handed on
    // and a wait for one would run out.
    ASSERT_TRUE(test::runEventsUntil([&] { return !r.confirming(); }));
    EXPECT_EQ(h.prepareCalls(), checked + 1);
    EXPECT_TRUE(h.confirmed.empty());
    EXPECT_EQ(r.sourceStatusMessage(), media("pier.mp4") + " could not be read.");
    EXPECT_EQ(r.confirmationFailure(), Condition::noSourceError);
    EXPECT_FALSE(r.confirm());

    // The file is back; an edit of the sources checks them again, and Merge goes through.
    h.recover(media("pier.mp4"));
    r.perform({Command::Remove{r.entries()[1].id}});
    // Taking the entry out and back changes the sources twice, which is what clears the old error:
    // the recovered file alone would not start a check.
    r.undo();
    ASSERT_TRUE(h.settle());
    ASSERT_TRUE(r.confirm());
    ASSERT_TRUE(test::runEventsUntil([&] { return !h.confirmed.empty(); }));
    EXPECT_EQ(h.confirmed[0].referencedSources().size(), 2u);

    struct Case {
        const char* name;
        std::function<void(Review&)> meanwhile;
    };
    // Both cases happen while Merge's check is held, after confirm() has already returned true.
    // Confirming must end in both without a hand-over, even though the check itself could succeed.
    for (const Case& c : {Case{"an edit", [](Review& review) { review.perform({Command::Remove{review.entries()[0].id}}); }},
                          Case{"the sheet gone", [](Review& review) { review.disappear(); }}}) {
        SCOPED_TRACE(c.name);
        ReviewHarness held(threeMoments());
        held.review().appear();
        ASSERT_TRUE(held.settle());
        held.gate().close();
        ASSERT_TRUE(held.review().confirm());
        ASSERT_TRUE(held.gate().waitForArrivals(1));
        c.meanwhile(held.review());
        held.gate().open();
        ASSERT_TRUE(test::runEventsUntil([&] { return !held.review().confirming(); }));
        // Lets events that are still queued run, so a hand-over arriving late would be seen by the
        // next line.
        test::awaitEvents();
        EXPECT_TRUE(held.confirmed.empty());
    }
}

TEST(MergeReviewModelTest, ASourceCheckForSourcesThatChangedMidFlightIsDropped) {
    ReviewHarness h(threeMoments());
    Review& r = h.review();
    // Closed before the review appears, so the first run is caught before it can answer.
    h.gate().close();
    r.appear();
    ASSERT_TRUE(h.gate().waitForArrivals(1));
    // The second video goes while its probe is held: a new check starts.
    const auto before = r.sourceIDs();
    r.perform({Command::Remove{r.entries()[1].id}});
    // The rest of the test means something only if the edit really changed the set of sources;
    // removing a piece of walk.mov would not have.
    ASSERT_NE(r.sourceIDs(), before);
    EXPECT_EQ(r.sourceStatusMessage(), Review::kCheckingSources);
    h.gate().open();
    ASSERT_TRUE(h.settle());
    // One run for the old sources and one for the new. Each writes its own number as the width, so
    // the 2 below proves that the first answer was not the one stored.
    EXPECT_EQ(h.prepareCalls(), 2);
    EXPECT_EQ(r.preparedSourceIDs(), r.sourceIDs());
    for (const auto& source : r.editor().composition.referencedSources()) {
        ASSERT_TRUE(source.capabilities.has_value());
        EXPECT_EQ(source.capabilities->displaySize.width, 2) << "the second run's answer, not the first's";
    }
}

TEST(MergeReviewModelTest, ASourceCheckLandsInTheCompositionAsEditedMeanwhile) {
    ReviewHarness h(threeMoments());
    Review& r = h.review();
    h.gate().close();
    r.appear();
    ASSERT_TRUE(h.gate().waitForArrivals(1));
    r.perform({Command::SetCanvas{MediaComposition::Canvas::square}});  // same sources: the run goes on
    h.gate().open();
    ASSERT_TRUE(h.settle());
    // The canvas is not part of what the source check depends on, so the held run stays valid. Its
    // result has to be merged into the edited composition; writing back the probed copy whole
    // would lose the square canvas.
    EXPECT_EQ(h.prepareCalls(), 1);
    EXPECT_EQ(r.editor().composition.canvas, MediaComposition::Canvas::square);
    EXPECT_EQ(r.editor().undoStack.size(), 1u) << "the check adds no undo step";
    for (const auto& source : r.editor().composition.referencedSources()) EXPECT_TRUE(source.capabilities.has_value());
}

TEST(MergeReviewModelTest, ADestinationForAnOlderKeyIsDropped) {
    ReviewHarness h(threeMoments());
    Review& r = h.review();
    h.autoAnswer = false;
    r.appear();
    // The request is made inside appear(), without waiting for the event loop, so it can be
    // counted right away.
    ASSERT_EQ(h.destinationCalls(), 1u);
    r.perform({Command::SetForceAsk{true}});
    ASSERT_EQ(h.destinationCalls(), 2u);
    h.answer(0);  // the answer for the old key arrives first
    // settle() would not return here because the second request is unanswered, so only the source
    // check is awaited.
    ASSERT_TRUE(test::runEventsUntil([&] { return !r.isCheckingSources(); }));
    // Makes sure the posted old answer has been delivered. Otherwise the checks below could pass
    // simply because it had not come in yet.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(r.editor().composition.destination.has_value());
    EXPECT_EQ(r.preparedDestinationKey(), std::nullopt);
    EXPECT_EQ(r.destinationText(), Review::kCheckingDestination);
    h.answer(1);
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(r.destinationText(), Review::kAskBeforeMerge);
    EXPECT_TRUE(r.editor().composition.destination->forceAsk);
    EXPECT_TRUE(r.canConfirm());

    // A folder rule stored meanwhile asks again; until answered Merge waits.
    h.outputs().noteDirectoryRulesChanged();
    ASSERT_EQ(h.destinationCalls(), 3u);
    // The sources and forceAsk are as before; the revision alone makes the key a new one, so a
    // changed folder rule asks again without any edit.
    EXPECT_EQ(r.destinationKey().revision, h.outputs().directoryRulesRevision());
    // The earlier destination is still in the composition, so the failing condition is that it no
    // longer matches the key, and not that it is missing.
    EXPECT_EQ(r.confirmationFailure(), Condition::destinationPrepared);
    h.answer(2);
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(r.canConfirm());
}

TEST(MergeReviewModelTest, ADestinationFailureShowsOneTextWhateverTheError) {
    // One failure of each form the type can be built from here. The user sees the same text for
    // all three, and the particular message is used only for the trace.
    const std::vector<OutputDestinationFailure> failures = {
        {OutputDestinationError{}},
        {MediaComposition::ValidationError::empty},
        {std::make_exception_ptr(std::runtime_error("disk on fire"))},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.message());
        ReviewHarness h(threeMoments());
        Review& r = h.review();
        h.autoAnswer = false;
        r.appear();
        h.answer(0, failure);
        ASSERT_TRUE(h.settle());
        EXPECT_EQ(r.destinationError(), Review::kDestinationUnavailable);
        EXPECT_EQ(r.destinationText(), Review::kDestinationUnavailable);
        EXPECT_EQ(r.destinationRowText(), Review::kDestinationUnavailable);
        EXPECT_FALSE(r.editor().composition.destination.has_value());
        // The error condition fails too, but the missing destination comes earlier in the rule's
        // order and is the one reported.
        EXPECT_EQ(r.confirmationFailure(), Condition::destinationSet);
        // A new key clears the text while it is asked again.
        r.toggleForceAsk();
        // This returns to the key that had failed. A failure is not kept as an answer for its key,
        // so it is asked once more and the old text disappears meanwhile.
        r.undo();
        EXPECT_EQ(r.destinationError(), std::nullopt);
        EXPECT_EQ(r.destinationText(), Review::kCheckingDestination);
        // Toggling and undoing made further requests. The newest one belongs to the current key,
        // and an answer to an earlier one would be dropped.
        h.answer(h.destinationCalls() - 1);
        ASSERT_TRUE(h.settle());
        EXPECT_TRUE(r.canConfirm());
    }
}

TEST(MergeReviewModelTest, WhatTheChecksWroteSurvivesUndoAndRedo) {
    ReviewHarness h(threeMoments());
    Review& r = h.review();
    r.appear();
    ASSERT_TRUE(h.settle());
    // Taken after both checks have written their results, so it is the standard for what undo and
    // redo must not lose.
    const auto prepared = r.editor().composition;
    r.perform({Command::SetCanvas{MediaComposition::Canvas::portrait}});
    for (const char* step : {"undo", "redo", "undo"}) {
        SCOPED_TRACE(step);
        std::string(step) == "undo" ? r.undo() : r.redo();
        EXPECT_EQ(r.editor().composition.sources, prepared.sources) << "capabilities kept";
        EXPECT_EQ(r.editor().composition.destination, prepared.destination);
        EXPECT_TRUE(r.canConfirm()) << "nothing to check again";
    }
    // Canvas changes touch neither the source ids nor the destination key, so the three steps
    // through the history start no check. Had undo dropped the checked values, Merge would have
    // stayed blocked.
    EXPECT_EQ(h.prepareCalls(), 1);
    EXPECT_EQ(h.destinationCalls(), 1u);
    EXPECT_EQ(r.editor().composition.canvas, MediaComposition::Canvas::automatic);
    EXPECT_EQ(r.editor().redoStack.size(), 1u);
}

TEST(MergeReviewModelTest, TheListHasSoundAndImagesOnlyForAReviewThatBeganWithImages) {
    ReviewHarness plain(threeMoments());
    EXPECT_FALSE(plain.review().showsImages());
    // The command is accepted for a review without images, yet the list stays a single section
    // without a heading, because the split depends on whether the review began with images.
    plain.review().perform({Command::SetBehavior{MediaComposition::Behavior::imagesOverSound}});
    auto sections = plain.review().listSections();
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].heading, "");
    EXPECT_EQ(sections[0].rows.size(), 3u);

    ReviewHarness pictured(soundtrack(2));
    Review& r = pictured.review();
    EXPECT_TRUE(r.showsImages());
    sections = r.listSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].heading, "Sound");
    EXPECT_EQ(sections[0].rows.size(), 1u);
    EXPECT_EQ(sections[1].heading, "Images");
    ASSERT_EQ(sections[1].rows.size(), 2u);
    EXPECT_EQ(sections[1].rows[1].position, 1);
    EXPECT_EQ(sections[1].rows[1].kind, Review::ListRow::Kind::image);
    EXPECT_FALSE(sections[1].showsNoImagesNote);
    // Every image removed: still shown as a review with images, with the note.
    std::set<Uuid> images;
    // The ids are collected first and removed with one command, so the list being walked does not
    // change under the loop.
    for (const auto& image : r.imageEntries()) images.insert(image.id);
    r.perform({Command::RemoveSelection{images}});
    ASSERT_TRUE(r.imageEntries().empty());
    // No image is left in the composition, so this cannot be derived from the current entries. It
    // reflects how the review began, which keeps the empty section and its note on screen.
    EXPECT_TRUE(r.showsImages());
    sections = r.listSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_TRUE(sections[1].rows.empty());
    EXPECT_TRUE(sections[1].showsNoImagesNote);
    // In order, the one run again.
    r.perform({Command::SetBehavior{MediaComposition::Behavior::inOrder}});
    EXPECT_EQ(r.listSections().size(), 1u);
}

TEST(MergeReviewModelTest, EditActionsGiveAFieldBeingEditedTheStepFirst) {
    ReviewHarness h(threeMoments());
    Review& r = h.review();
    r.perform({Command::SetCanvas{MediaComposition::Canvas::square}});
    bool fieldEditing = true;
    std::vector<bool> fieldSteps;
    // The function is asked before the review's own history, with true for redo and false for
    // undo. Returning true means that the field handled the step and the review must not move as
    // well.
    const auto actions = r.editActions([&](bool redo) {
        fieldSteps.push_back(redo);
        return fieldEditing;
    });
    actions.undo();
    EXPECT_EQ(r.editor().undoStack.size(), 1u) << "the field took it";
    fieldEditing = false;
    actions.undo();
    EXPECT_EQ(r.editor().composition.canvas, MediaComposition::Canvas::automatic);
    actions.redo();
    EXPECT_EQ(r.editor().composition.canvas, MediaComposition::Canvas::square);
    // The field is asked on all three calls, including the two it declines.
    EXPECT_EQ(fieldSteps, (std::vector<bool>{false, false, true}));
    // Without a field step the review's own history answers.
    MergeReviewEditActions::preferringField({}, [&] { r.undo(); }, {}).undo();
    // With an empty field function the call goes straight to the review: the redo above had made
    // the canvas square, and this undo takes it back to automatic. The redo action is left empty
    // too, so it must not be needed to run undo.
    EXPECT_EQ(r.editor().composition.canvas, MediaComposition::Canvas::automatic);
}

TEST(MergeReviewModelTest, ADetailPanelTakesTheKeyboardAndClosingItGivesItBack) {
    ReviewHarness h(threeMoments());
    Review& r = h.review();
    r.setReviewHasFocus(true);
    r.setDetail(Review::Detail::range(r.entries()[0]));
    // The panel takes the focus by being set, and clearing it gives the focus back, so callers do
    // not have to manage the flag around a panel.
    EXPECT_FALSE(r.reviewHasFocus());
    r.setDetail(std::nullopt);
    EXPECT_TRUE(r.reviewHasFocus());
    // Two panels for the same image get different ids, so opening it again is noticed as a new
    // panel. A range panel instead uses its entry's id and is the same panel when reopened for the
    // same entry.
    const auto first = Review::Detail::imageDuration({r.entries()[0].id});
    const auto again = Review::Detail::imageDuration({r.entries()[0].id});
    EXPECT_NE(first.id(), again.id()) << "reopening is a change";
    EXPECT_EQ(Review::Detail::range(r.entries()[1]).id(), r.entries()[1].id);
}

TEST(MergeReviewModelTest, KeysAndIdentitiesHashByTheirFields) {
    const Uuid id = Uuid::random();
    // 0.0 and -0.0 compare equal but differ in their bits. A hash taken from the raw bits would
    // give equal keys different hashes, and a hash container would then miss an entry it holds.
    EXPECT_EQ((Review::ThumbnailIdentity{id, 0.0}), (Review::ThumbnailIdentity{id, -0.0}));
    EXPECT_EQ((Review::ThumbnailIdentity{id, 0.0}).hash(), (Review::ThumbnailIdentity{id, -0.0}).hash());
    EXPECT_NE((Review::ThumbnailIdentity{id, 1.0}).hash(), (Review::ThumbnailIdentity{id, 2.0}).hash());
    const Review::DestinationKey key{{"/a.mov", "/b.mov"}, false, 3};
    EXPECT_EQ(key.hash(), (Review::DestinationKey{{"/a.mov", "/b.mov"}, false, 3}).hash());
    // Each of the three differs from key in one field: the sources, the force flag or the
    // revision. A field left out of the comparison or the hash would let one of them pass as the
    // same key, and a new question would not be asked.
    for (const auto& other : {Review::DestinationKey{{"/a.mov"}, false, 3}, Review::DestinationKey{{"/a.mov", "/b.mov"}, true, 3},
                              Review::DestinationKey{{"/a.mov", "/b.mov"}, false, 4}}) {
        EXPECT_NE(other, key);
        EXPECT_NE(other.hash(), key.hash());
    }
}

TEST(MergeReviewModelTest, SourceIDsAreSortedByTheirText) {
    ReviewHarness h(threeMoments());
    const auto ids = h.review().sourceIDs();
    ASSERT_EQ(ids.size(), 2u);
    // Three entries give two ids, one per file. Sorting makes the list independent of the entries'
    // order, so moving rows does not look like a change of sources and starts no new check.
    EXPECT_LT(ids[0].string(), ids[1].string());
}

TEST(MergeReviewModelTest, TheDetailPanelsResultsAreOneStepEachAndCloseThePanel) {
    ReviewHarness h(threeMoments());
    Review& r = h.review();
    r.appear();
    ASSERT_TRUE(h.settle());
    // A copy, so its range is still the old one when it is compared after the undo.
    const auto entry = r.entries()[0];
    r.setDetail(Review::Detail::range(entry));
    const auto depth = r.editor().undoStack.size();
    r.applyRange(entry.id, {1, 2.5}, 40);
    // The new range counts as one step although applying it also closes the panel; opening and
    // closing panels does not enter the history.
    EXPECT_EQ(r.editor().undoStack.size(), depth + 1);
    EXPECT_EQ(r.entries()[0].window.range, (ClipRange{1, 2.5}));
    EXPECT_FALSE(r.detail());
    r.undo();
    EXPECT_EQ(r.entries()[0].window.range, entry.window.range);
}

TEST(MergeReviewModelTest, TheImageDurationIsTakenOnlyWhenEveryImageGetsIt) {
    ReviewHarness h(soundtrack(2));
    Review& r = h.review();
    r.appear();
    ASSERT_TRUE(h.settle());
    const auto images = r.imageEntries();
    ASSERT_EQ(images.size(), 2u);
    const std::set<Uuid> both{images[0].id, images[1].id};
    const auto common = r.commonImageDuration(both);
    ASSERT_TRUE(common) << "the automatic spans are alike";
    // Without any image there is no shared duration, which is different from a shared duration of
    // zero.
    EXPECT_FALSE(r.commonImageDuration({}));

    r.setDetail(Review::Detail::imageDuration({images[0].id}));
    EXPECT_TRUE(r.applyImageDuration({images[0].id}, 4));
    EXPECT_FALSE(r.detail());
    // Only the first image was given 4, so asked alone it has a duration, while the pair below no
    // longer agrees and yields none.
    EXPECT_EQ(r.commonImageDuration({images[0].id}), 4.0);
    EXPECT_FALSE(r.commonImageDuration(both)) << "they differ now";

    // Together past the timeline's sample limit: refused, the panel stays.
    r.setDetail(Review::Detail::imageDuration(both));
    const auto depth = r.editor().undoStack.size();
    // The command covers both images and is refused as a whole, so neither keeps the new value.
    // The panel stays open so that the entered number can be corrected.
    EXPECT_FALSE(r.applyImageDuration(both, 1e14));
    EXPECT_TRUE(r.detail());
    EXPECT_EQ(r.editor().undoStack.size(), depth) << "a refused command adds no step";
    EXPECT_TRUE(r.applyImageDuration(both, 0));
    // Zero is an accepted duration and is reported as 0.0. Callers have to test whether the
    // optional holds a value and not whether the number is zero.
    EXPECT_EQ(r.commonImageDuration(both), 0.0);
}

}  // namespace
}  // namespace tovrin
