/*
 * Checks the fixed Moment watch fixture at three levels: the text that selects a kind, the data
 * built from a kind, and a controller working on that data. A kind supplies the count per file,
 * the Moment length and the save-failure flag, which go either to MomentWatchFixture::make or,
 * through loadedController, to a controller whose first load has finished. Results that come
 * through the controller are awaited with runUntil, while calls made directly on its operations
 * are read as soon as they return. The clock is fixed and the save delay runs on a fake timer, so
 * no test depends on real time.
 */
#include "Tovrin/shell/moment_watch_fixture.h"

#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"
#include "tests/support/temp_folder.h"

#include "TovrinIntelligenceCore/foundation/cancellation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

using namespace tovrin;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const SystemTime kNow = test::at(1'750'000'000);
const std::function<SystemTime()> kClock = [] { return kNow; };

// Builds a controller from a kind and waits for its first load, so callers can read its state at
// once. The fixed clock is filled in only when the options carry none, which lets the failing-save
// test pass its own timer and stop token and still share the clock.
std::shared_ptr<MomentWatchController> loadedController(const fs::path& root, const MomentWatchFixtureKind& kind,
                                                        MomentWatchFixtureOptions options = {}) {
    if (!options.now) options.now = kClock;
    auto controller =
        makeMomentWatchFixtureController(root, kind.momentsPerFile, kind.failsSaves, kind.momentLength, std::move(options));
    bool loaded = false;
    controller->load([&] { loaded = true; });
    // EXPECT and not ASSERT, because ASSERT macros do not compile in a function that returns a
    // value.
    EXPECT_TRUE(test::runUntil([&] { return loaded; }));
    return controller;
}

// The error a completion was given: "ok", "mutationUnavailable", "cancelled" or its text.
std::string outcome(const std::exception_ptr& error) {
    // A null pointer means success. Cancellation is sorted out before the rethrow; otherwise it
    // would end up in one of the handlers below and be reported as a plain error. The controller's
    // own error is caught ahead of the general handler for the same reason.
    if (!error) return "ok";
    if (isCancellationError(error)) return "cancelled";
    try {
        std::rethrow_exception(error);
    } catch (const MomentWatchControllerError&) {
        return "mutationUnavailable";
    } catch (const std::exception& other) {
        return other.what();
    }
}

}  // namespace

TEST(MomentWatchFixtureTest, TheKindsAreComparedExactly) {
    struct Row {
        const char* value;
        // No value marks a text that must be refused; the length and flag of such a row are never
        // read.
        std::optional<std::int64_t> momentsPerFile;
        double length;
        bool failsSaves;
    };
    // The refused rows include near misses: "Controlled" differs in case and "controlled " by one
    // trailing space, so the lookup must neither fold case nor trim.
    const Row rows[] = {
        {"controlled", 10, 1.0, false},      {"controlled-save-failure", 10, 1.0, true},
        {"playlist", 1, 1.0, false},         {"playlist-navigation", 1, 18.0, false},
        {"Controlled", std::nullopt, 0, false}, {"controlled ", std::nullopt, 0, false},
        {"many-scopes", std::nullopt, 0, false}, {"", std::nullopt, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const auto kind = momentWatchFixtureKind(row.value);
        // Stops when the two sides disagree, so that below this line either both optionals hold a
        // value or the row is skipped.
        ASSERT_EQ(kind.has_value(), row.momentsPerFile.has_value());
        if (!kind) continue;
        EXPECT_EQ(kind->momentsPerFile, *row.momentsPerFile);
        EXPECT_EQ(kind->momentLength, row.length);
        EXPECT_EQ(kind->failsSaves, row.failsSaves);
    }
}

TEST(MomentWatchFixtureTest, EachKindBuildsItsMomentsInBothFilesOfTheStandardisedRoot) {
    struct Row {
        const char* kind;
        std::size_t count;
        // Starts are 1.5 seconds apart, so ten Moments in a file end with one at 9 * 1.5 = 13.5,
        // and a single Moment starts at 0.
        double lastStart;  // of each file
        double length;
    };
    const Row rows[] = {{"controlled", 20, 13.5, 1.0},
                        {"controlled-save-failure", 20, 13.5, 1.0},
                        {"playlist", 2, 0, 1.0},
                        {"playlist-navigation", 2, 0, 18.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        const auto kind = *momentWatchFixtureKind(row.kind);
        // The root carries a double slash, a dot segment and a trailing slash. All three must be
        // gone from the root path and from each path derived from it.
        const auto fixture = MomentWatchFixture::make("/media//tests/./Library/", kind.momentsPerFile, kind.momentLength, kClock);
        EXPECT_EQ(fixture.rootPath, "/media/tests/Library");
        ASSERT_EQ(fixture.moments.size(), row.count);
        const std::size_t perFile = row.count / 2;
        // The list holds all of alpha's Moments, then bravo's. For "controlled", n = 12 gives i =
        // 2 in bravo: interval 3.0 to 4.0, segment index 12 and summary number 3.
        for (std::size_t n = 0; n < row.count; ++n) {
            const MomentMatch& moment = fixture.moments[n];
            const std::size_t i = n % perFile;
            const bool alpha = n < perFile;
            EXPECT_EQ(moment.mediaPath, alpha ? "/media/tests/Library/watch-alpha.mov" : "/media/tests/Library/watch-bravo.mov");
            EXPECT_EQ(moment.directoryPath, "/media/tests/Library");
            // Multiples of 1.5 are exact in binary floating point, so the intervals can be
            // compared for equality without a tolerance.
            EXPECT_EQ(moment.interval, MomentInterval(i * 1.5, i * 1.5 + row.length));
            EXPECT_FALSE(moment.assetID || moment.firstObservedAt || moment.taggedExtent || moment.tagPresentation);
            ASSERT_EQ(moment.evidence.size(), 1u);
            const MomentEvidence& evidence = moment.evidence.front();
            EXPECT_EQ(evidence.source, MomentEvidenceSource::transcriptSegment);
            EXPECT_EQ(evidence.mediaPath, moment.mediaPath);
            EXPECT_EQ(evidence.directoryPath, moment.directoryPath);
            EXPECT_EQ(evidence.interval, moment.interval);
            // Bravo's offset is a fixed 10 and not the count per file: in the playlist kinds its
            // one Moment has index 10, not 1.
            EXPECT_EQ(evidence.segmentIndex, static_cast<std::int64_t>(alpha ? i : i + 10));
            // The summary counts from 1 within each file, so both files use the same texts. It
            // also contains the word the watch's rule looks for.
            EXPECT_EQ(evidence.summary, "momentfixture evidence " + std::to_string(i + 1));
            EXPECT_FALSE(evidence.rank || evidence.assetID);
        }
        EXPECT_EQ(fixture.moments[perFile - 1].interval.startSeconds(), row.lastStart);
        EXPECT_EQ(fixture.summary, (MomentWatchExactSummary{static_cast<std::int64_t>(row.count),
                                                            static_cast<std::int64_t>(row.count), 2}));
        EXPECT_EQ(fixture.enabledPaths, (std::set<std::string>{"/media/tests/Library"}));
    }
}

TEST(MomentWatchFixtureTest, TheRecordHoldsTheOneFixedWatch) {
    const auto fixture = MomentWatchFixture::make("/media/Library", 10, 1.0, kClock);
    // The same identifier appears in two spellings: the stored record uses lower case, the
    // definition's Uuid prints in upper case. Storage calls need the lower-case form, which is why
    // later tests pass id.lowercase().
    EXPECT_EQ(fixture.record.id, "b87a640d-6e03-46be-8454-48687a5d48ea");
    EXPECT_EQ(fixture.record.sidebarOrder, 0);
    // Must hold before definition() is used below, so the test stops here if the record carries no
    // valid one.
    ASSERT_TRUE(fixture.record.definition.isValid());
    const MomentWatchDefinition& watch = fixture.definition();
    EXPECT_EQ(watch.id().string(), "B87A640D-6E03-46BE-8454-48687A5D48EA");
    EXPECT_EQ(watch.name(), "Small Window Watch");
    EXPECT_EQ(watch.scopes(), std::vector<MomentWatchScope>{MomentWatchScope("/media/Library")});
    EXPECT_EQ(watch.rule(), TranscriptMomentRule(2, 1, "momentfixture"));
    EXPECT_FALSE(watch.rule().tagBindings() || watch.rule().followsTags());
    EXPECT_EQ(watch.resultPolicy(), MomentResultPolicy(0.5, 0.5, 0));
    EXPECT_EQ(watch.createdAt(), kNow);
    EXPECT_EQ(watch.updatedAt(), kNow);
}

TEST(MomentWatchFixtureTest, BadInputsThrowTheModelsErrorsUnchanged) {
    EXPECT_TRUE(MomentWatchFixture::make("/media/Library", 0, 1.0, kClock).moments.empty());
    // The last figure stays 2 with no Moments at all, so it does not depend on the length of the
    // list.
    EXPECT_EQ(MomentWatchFixture::make("/media/Library", 0, 1.0, kClock).summary, (MomentWatchExactSummary{0, 0, 2}));
    // A zero length is a valid instant.
    EXPECT_EQ(MomentWatchFixture::make("/media/Library", 1, 0, kClock).moments.front().interval, MomentInterval(0, 0));

    struct Row {
        const char* name;
        double length;
        MomentIntervalError::Kind kind;
    };
    // Infinity is refused for not being finite before the order of the endpoints matters. A length
    // of -1 is finite and gives an interval from 0 to -1, which ends before it starts.
    const Row rows[] = {{"not a number", std::nan(""), MomentIntervalError::Kind::nonFiniteEndpoint},
                        {"infinite", std::numeric_limits<double>::infinity(), MomentIntervalError::Kind::nonFiniteEndpoint},
                        {"negative", -1, MomentIntervalError::Kind::endBeforeStart}};
    // Goes through the controller factory and not make, to show that the model's error leaves the
    // factory itself, with the same type and kind, and is not held back until a load.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            (void)makeMomentWatchFixtureController("/media/Library", 1, false, row.length, {.now = kClock});
            ADD_FAILURE() << "built";
        } catch (const MomentIntervalError& error) {
            EXPECT_EQ(error.kind, row.kind);
        }
    }
    // The path is not empty but holds only a space and a line break, and that counts as an empty
    // scope path.
    try {
        (void)MomentWatchFixture::make(" \n", 1, 1.0, kClock);
        ADD_FAILURE() << "built";
    } catch (const MomentWatchModelError& error) {
        EXPECT_EQ(error.kind(), MomentWatchModelError::Kind::emptyScopePath);
    }
    // A clock that runs backwards between the two readings.
    int reads = 0;
    // The first reading gives kNow and the second kNow minus one second, so the update time would
    // lie before the creation time. This also fixes that the clock is read more than once.
    try {
        (void)MomentWatchFixture::make("/media/Library", 1, 1.0, [&] { return kNow - std::chrono::seconds(reads++); });
        ADD_FAILURE() << "built";
    } catch (const MomentWatchModelError& error) {
        EXPECT_EQ(error.kind(), MomentWatchModelError::Kind::invalidTimestamps);
    }
}

TEST(MomentWatchFixtureTest, TheControllerLoadsTheWatchWithEveryMomentOnOnePage) {
    test::TempFolder root;
    std::ofstream(root / "watch-alpha.mov") << "x";  // bravo is missing
    const auto controller = loadedController(root.path(), *momentWatchFixtureKind("controlled"));
    EXPECT_EQ(controller->orderedIDs(), std::vector<Uuid>{momentWatchFixtureID()});
    EXPECT_EQ(controller->orderedStorageIDs(), std::vector<std::string>{"b87a640d-6e03-46be-8454-48687a5d48ea"});
    EXPECT_FALSE(controller->loadErrorMessage());
    const MomentWatchLiveState* live = controller->state(momentWatchFixtureID());
    ASSERT_NE(live, nullptr);
    // All 20 Moments are there although one of the two files does not exist: a missing file is
    // listed as unreachable below, and its ten Moments stay in the results.
    EXPECT_EQ(live->matches.size(), 20u);
    EXPECT_EQ(live->summary, (MomentWatchExactSummary{20, 20, 2}));
    EXPECT_EQ(live->freshness, MomentWatchFreshness::current());
    EXPECT_EQ(live->coverage.kind, MomentWatchCoverage::Kind::available);
    EXPECT_EQ(live->unreachableMediaPaths, (std::set<std::string>{(fs::path(root.path()) / "watch-bravo.mov").string()}));
    EXPECT_FALSE(live->nextCursor);

    bool paged = false;
    // There is no cursor to continue from, but the completion must still be called, or a caller
    // waiting for the page would hang. The matches must not be added a second time.
    controller->loadNextPage(momentWatchFixtureID(), [&] { paged = true; });
    ASSERT_TRUE(test::runUntil([&] { return paged; }));
    EXPECT_EQ(controller->state(momentWatchFixtureID())->matches.size(), 20u);
    EXPECT_FALSE(controller->state(momentWatchFixtureID())->nextCursor);

    // Asked directly for a later page, the fixture answers none and no cursor.
    std::optional<MomentPage> later;
    // Sent straight to the operations because the controller has no cursor with which to ask for a
    // later page. The answer is read without running the event loop, so it has to arrive during
    // the call; std::get<0> throws if it is an error.
    controller->operations().evaluatePage(live->definition, {}, MomentPageRequest{50, MomentPageCursor{"/a", "/a/b"}}, {},
                                          MomentWatchReply<MomentPage>([&](auto answer) { later = std::get<0>(answer); }));
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, MomentPage{});
    EXPECT_EQ(controller->operations().debounceDuration, 200ms);
}

TEST(MomentWatchFixtureTest, OnlyEditingAndDeletingTheDefinitionSucceedAndNothingSavedSticks) {
    test::TempFolder root;
    const auto controller = loadedController(root.path(), *momentWatchFixtureKind("controlled"));
    const Uuid id = momentWatchFixtureID();
    // A copy, since the edit and the reload further down replace the definition in the
    // controller's state.
    const MomentWatchDefinition watch = controller->state(id)->definition;
    MomentWatchBoundOperations& ops = controller->operations();

    std::map<std::string, std::string> outcomes;
    // Makes a completion that files its result under the given name. The name is captured by value
    // because the parameter is gone once into returns; the map is captured by reference and
    // outlives the calls. Alternative 1 of the answer is the error, and anything else is turned
    // into a null pointer, which outcome reads as "ok".
    const auto into = [&](const char* name) {
        return MomentWatchDone([&outcomes, name](auto answer) {
            outcomes[name] = outcome(answer.index() == 1 ? std::get<1>(answer) : nullptr);
        });
    };
    ops.createDefinition(watch, into("create"));
    ops.renameDefinition(id, "Other", into("rename"));
    // Written out by hand because this reply carries a definition on success, so the completion
    // made by into does not fit its type.
    ops.duplicateDefinition(id, MomentWatchReply<MomentWatchDefinition>([&](auto answer) {
                                outcomes["duplicate"] = outcome(answer.index() == 1 ? std::get<1>(answer) : nullptr);
                            }));
    ops.deleteStoredRecord(id.lowercase(), into("deleteStoredRecord"));
    ops.reorderDefinitions({id.lowercase()}, into("reorder"));
    ops.deleteDefinition(id, into("delete"));
    // Comparing the whole map also proves that each operation has answered by now: one that stayed
    // silent would leave its entry out.
    EXPECT_EQ(outcomes, (std::map<std::string, std::string>{{"create", "mutationUnavailable"},
                                                            {"rename", "mutationUnavailable"},
                                                            {"duplicate", "mutationUnavailable"},
                                                            {"deleteStoredRecord", "mutationUnavailable"},
                                                            {"reorder", "mutationUnavailable"},
                                                            {"delete", "ok"}}));

    // A saved edit answers at once; the next evaluation still has the fixed Moments.
    const MomentWatchDefinition edited(id, "Edited", watch.scopes(), TranscriptMomentRule(2, 1, "other words"),
                                       watch.resultPolicy(), watch.createdAt(), watch.updatedAt());
    // Optional, so that no answer yet can be told apart from any answer given.
    std::optional<std::string> saved;
    controller->update(edited, [&](std::exception_ptr error) { saved = outcome(error); });
    // Waits for both the save and the evaluation that follows it. Stopping at the save could leave
    // the old matches in place, and the count below would prove nothing about the edited watch.
    ASSERT_TRUE(test::runUntil([&] { return saved.has_value() && !controller->isEvaluating(); }));
    EXPECT_EQ(*saved, "ok");
    EXPECT_EQ(controller->state(id)->definition.name(), "Edited");
    // The edited rule asks for other words, which no fixture evidence contains, yet all 20 Moments
    // remain: the fixture answers with its fixed list and does not apply the rule.
    EXPECT_EQ(controller->state(id)->matches.size(), 20u);

    // Reloading brings the fixed record back, whatever was saved.
    bool reloaded = false;
    controller->load([&] { reloaded = true; });
    ASSERT_TRUE(test::runUntil([&] { return reloaded; }));
    EXPECT_EQ(controller->state(id)->definition.name(), "Small Window Watch");
}

TEST(MomentWatchFixtureTest, AFailingSaveAnswersOnlyAfterThreeSecondsOrWhenStopped) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped during the wait" : "waited out");
        test::TempFolder root;
        // Shared by the timer inside the controller and by the test, which reads the requested
        // sleeps from it and moves it forward by hand.
        auto clock = std::make_shared<test::FakeDelayTimer::Clock>();
        std::stop_source stop;
        const auto controller = loadedController(root.path(), *momentWatchFixtureKind("controlled-save-failure"),
                                                 {.timer = std::make_shared<test::FakeDelayTimer>(clock), .stop = stop.get_token()});
        const Uuid id = momentWatchFixtureID();
        // A count and not a flag, so that a completion called twice is noticed.
        int answers = 0;
        std::string answer;
        // The definition is passed back unchanged: any save fails with this kind, so no edit is
        // needed to start the wait.
        controller->update(controller->state(id)->definition, [&](std::exception_ptr error) {
            ++answers;
            answer = outcome(error);
        });
        // The save must have reached its sleep before the clock moves, so that the full three
        // seconds are measured from there.
        ASSERT_TRUE(test::runUntil([&] { return clock->sleeps.size() == 1; }));
        EXPECT_EQ(clock->requested, std::vector<std::chrono::nanoseconds>{3s});
        // One millisecond short of the delay. The events are drained before the count is read, so
        // an answer that came too early would already have been delivered.
        test::FakeDelayTimer::advance(*clock, 2999ms);
        test::drainEvents();
        EXPECT_EQ(answers, 0);
        // In the stopped run the request comes while the save is still waiting. The last
        // millisecond then passes in both runs, so the stop has to win over the delay that runs
        // out right after it.
        if (stopped) stop.request_stop();
        test::FakeDelayTimer::advance(*clock, 1ms);
        ASSERT_TRUE(test::runUntil([&] { return answers > 0; }));
        // Drained once more after the first answer, to give a second one the chance to show up in
        // the count.
        test::drainEvents();
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer, stopped ? "cancelled" : "mutationUnavailable");
        // The failed save left the loaded watch as it was.
        EXPECT_EQ(controller->state(id)->definition.name(), "Small Window Watch");
    }
}
