// The tag controller and time: the tagged ranges of one file read from a
// real tag database, the range rules of editing a Moment at a playhead, the
// trims and the split written through the store, and the tag sheet's
// opening.
#include "Tovrin/tags/tag_controller/moment_edit_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"

#include "tests/support/event_wait.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace tovrin {
namespace {

using test::TagStoreTest;
using Controller = UserTagController;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A rule's answer as its two bounds.
using Range = std::optional<std::pair<double, double>>;
// The bounds are compared exactly, with no tolerance. A rule must therefore return the playhead as
// it was given, 10.0006 and not a rounded 10.001, and no range at all when it refuses.
Range pairOf(const std::optional<MomentInterval>& r) {
    if (!r) return std::nullopt;
    return std::pair{r->startSeconds(), r->endSeconds()};
}

struct SplitCase {
    const char* what;
    double start, end, playhead;
    bool splits;
};
// The split rule over a table: two halves meeting at the playhead, or none.
void expectSplits(const std::vector<SplitCase>& cases) {
    // Both halves must use the playhead itself as their common bound, so splitting leaves neither
    // a gap nor an overlap between them.
    for (const auto& c : cases) {
        const auto halves = UserTagController::rangesSplitAtPlayhead(c.start, c.end, c.playhead);
        EXPECT_EQ(halves.has_value(), c.splits) << c.what;
        if (halves) {
            EXPECT_EQ(halves->first, MomentInterval(c.start, c.playhead)) << c.what;
            EXPECT_EQ(halves->second, MomentInterval(c.playhead, c.end)) << c.what;
        }
    }
}

// Keeps the order of the list, so that a comparison with the result also checks the sorting.
std::vector<std::pair<double, double>> bounds(const std::vector<ViewerTagRange>& ranges) {
    std::vector<std::pair<double, double>> out;
    for (const auto& r : ranges) out.emplace_back(r.interval.startSeconds(), r.interval.endSeconds());
    return out;
}

// The controller works on the fixture's real store. Its answers arrive through callbacks, so the
// helpers below start a call and then run the event loop until the answer is there.
class UserTagControllerMomentsTest : public TagStoreTest {
protected:
    // Declared before the controller that uses it: members are destroyed in reverse order, so the
    // controller goes first.
    TaskLauncher m_launcher{4};
    std::unique_ptr<Controller> m_controller;

    void SetUp() override {
        TagStoreTest::SetUp();
        m_controller = std::make_unique<Controller>(m_launcher, m_store);
    }

    // Writes the row straight to the database, past the controller, so preparing a test leaves no
    // undo entry. The tests store the source before assigning tags to it.
    void assign(const UserTagSource& source, const UserTag& tag, const UserTagExtent& extent) {
        m_store->write([&](Connection& db) { insertAssignment(db, {tag.id, {source.id, extent}, 700'000'100}); });
    }
    void store(const UserTagSource& source) {
        m_store->write([&](Connection& db) { insertSource(db, source); });
    }

    // The ranges of the file, or the failure's text.
    std::variant<std::vector<ViewerTagRange>, std::string> ranges(const std::string& path,
                                                                  std::stop_token stop = {}) {
        // Empty until the callback has run, which keeps "no answer yet" apart from an empty list
        // of ranges.
        std::optional<std::variant<std::vector<ViewerTagRange>, std::string>> answer;
        m_controller->mediaTagRanges(path, stop, [&](std::vector<ViewerTagRange> found, std::exception_ptr error) {
            if (!error) {
                answer = std::move(found);
                return;
            }
            // The error arrives as an exception pointer and has to be thrown again to learn its
            // type. Cancellation has its own handler ahead of the general one, so it reads
            // "cancelled" and not "failed: " with a text.
            try {
                std::rethrow_exception(error);
            } catch (const CancellationError&) {
                answer = std::string("cancelled");
            } catch (const std::exception& e) {
                answer = std::string("failed: ") + e.what();
            }
        });
        // A wait that times out is reported here, and the caller then gets the text "no answer"
        // and not a read of an empty optional.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, test::eventWaitMs()));
        return answer.value_or(std::string("no answer"));
    }
    std::vector<ViewerTagRange> rangesOf(const std::string& path) {
        auto found = ranges(path);
        // A failure is reported as a test failure before the empty list is returned. Without this,
        // a check that a file has no ranges would also pass when reading the file had failed.
        if (auto* failure = std::get_if<std::string>(&found)) ADD_FAILURE() << *failure;
        auto* list = std::get_if<std::vector<ViewerTagRange>>(&found);
        return list ? *list : std::vector<ViewerTagRange>{};
    }

    // Runs one edit and waits for its answer.
    std::optional<bool> edit(const std::function<void(Controller::EditDone)>& start) {
        // The optional keeps an edit that never answered apart from one that answered false. It
        // also works for an edit that is refused at once and answers before start returns.
        std::optional<bool> changed;
        start([&](bool made) { changed = made; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return changed.has_value(); }, test::eventWaitMs()));
        return changed;
    }
};

// The stored rows are chosen so that their order is wrong in every respect: tag "b" is assigned
// before "A", and the range 5 to 9 before the ones that start at 2.
TEST_F(UserTagControllerMomentsTest, AFilesRangesComeFromItsStoredSourceGroupedAndOrdered) {
    const UserTag lower = tag("b"), upper = tag("A"), whole = tag("Whole"), successor = tag("Successor");
    const Uuid retired = Uuid::random(), missing = Uuid::random();
    const UserTagSource clip = observe(file("Clips/clip.mov"));
    store(clip);
    // Two tags on one range, a whole-file tag, three ranges out of order.
    assign(clip, lower, UserTagExtent::range(MomentInterval(5, 9)));
    assign(clip, upper, UserTagExtent::range(MomentInterval(5, 9)));
    assign(clip, whole, UserTagExtent::wholeFile());
    assign(clip, lower, UserTagExtent::range(MomentInterval(2, 8)));
    assign(clip, upper, UserTagExtent::range(MomentInterval(2, 4)));

    // Another file's ranges stay out.
    const UserTagSource other = observe(file("Clips/other.mov", "other bytes"));
    store(other);
    assign(other, upper, UserTagExtent::range(MomentInterval(1, 2)));

    const auto found = rangesOf(clip.path);
    // Five assignments give three ranges: the two tags on 5 to 9 share one entry and the
    // whole-file tag gives none. Ranges go by start and then by end, so 2 to 4 comes before 2 to
    // 8.
    EXPECT_EQ(bounds(found), (std::vector<std::pair<double, double>>{{2, 4}, {2, 8}, {5, 9}}));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].tags, (std::vector<std::string>{"A", "b"}));
    // The ids follow the order of the names, so that the same index in both lists means the same
    // tag.
    EXPECT_EQ(found[2].tagIDs, (std::vector<std::string>{upper.id.string(), lower.id.string()}));
    EXPECT_EQ(found[0].id(), "2.0-4.0");

    // A retired tag's range shows under the tag that replaced it (one step);
    // a range whose tag the archive lacks is left out.
    UserTagArchive archive = m_store->archiveForObservedSources({clip});
    // The redirect and the two extra assignments are added to the local archive only; the store
    // never sees them. Reading the ranges from an archive is a static step, so it can be tested
    // without writing such rows.
    archive.redirects[retired] = successor.id;
    archive.assignments.push_back({retired, {clip.id, UserTagExtent::range(MomentInterval(12.5, 20))}, 0});
    archive.assignments.push_back({missing, {clip.id, UserTagExtent::range(MomentInterval(30, 31))}, 0});
    const auto redirected = Controller::tagRangesOfSource(archive, clip);
    // Three ranges from before and the retired tag's make four. The range 30 to 31 belongs to a
    // tag that is neither in the archive nor redirected, so it is left out.
    ASSERT_EQ(redirected.size(), 4u);
    EXPECT_EQ(std::vector<ViewerTagRange>(redirected.begin(), redirected.begin() + 3), found);
    EXPECT_EQ(redirected[3], (ViewerTagRange{MomentInterval(12.5, 20), {"Successor"}, {successor.id.string()}}));
}

// Three outcomes are kept apart: a file that can be read but is not a tagged one gives an empty
// list, a missing file gives an error, and a stopped request gives a cancellation.
TEST_F(UserTagControllerMomentsTest, AFileThatIsNotTheStoredOneHasNoRangesAndAMissingFileFails) {
    const UserTag beach = tag("Beach");
    const std::string path = file("Clips/clip.mov");
    const UserTagSource clip = tagged(observe(path), {beach}, MomentInterval(1, 2));
    ASSERT_EQ(rangesOf(path).size(), 1u);

    EXPECT_TRUE(rangesOf(file("Clips/untagged.mov", "other")).empty());
    // The same path rewritten: another size and date, so not the tagged file any more.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "a longer and different content";
    EXPECT_TRUE(rangesOf(path).empty());

    const auto gone = ranges((m_dir / "Clips/gone.mov").string());
    ASSERT_TRUE(std::holds_alternative<std::string>(gone));
    EXPECT_NE(std::get<std::string>(gone).find("failed"), std::string::npos);
    std::stop_source stopped;
    // The stop is requested before the call, so the result doesn't depend on how fast the file is
    // read.
    stopped.request_stop();
    EXPECT_EQ(std::get<std::string>(ranges(path, stopped.get_token())), "cancelled");
}

// Two different tolerances are at work. A playhead within half a millisecond of the bound being
// moved changes nothing, so 10.0004 is refused and 10.0006 accepted; a playhead less than one
// millisecond past the file's duration is moved onto it.
TEST_F(UserTagControllerMomentsTest, TheRangeRulesHoldAroundTheirTolerances) {
    // The start may move either way: a playhead at 4 extends the Moment to 4 to 20. It must stay
    // at or above zero and before the end, or no range is returned.
    const struct {
        const char* what;
        double playhead;
        Range starting;  // of a Moment 10 ... 20
    } startCases[] = {
        {"within the tolerance of the start", 10.0004, std::nullopt},
        {"just past the tolerance", 10.0006, std::pair{10.0006, 20.0}},
        {"inside", 12, std::pair{12.0, 20.0}},
        {"before the start", 4, std::pair{4.0, 20.0}},
        {"at the end", 20, std::nullopt},
        {"past the end", 21, std::nullopt},
        {"negative", -1, std::nullopt},
        {"not a number", kNaN, std::nullopt},
        {"infinite", kInf, std::nullopt},
    };
    for (const auto& c : startCases)
        EXPECT_EQ(pairOf(Controller::rangeStartingAtPlayhead(10, 20, c.playhead)), c.starting) << c.what;

    // For a 30 s file, 30.0005 is 0.5 ms too far and becomes 30, while 30.001 is a full
    // millisecond too far and is refused. A missing or zero duration sets no upper limit, so 40 is
    // accepted as it is.
    const struct {
        const char* what;
        std::optional<double> duration;
        double playhead;
        Range ending;
    } endCases[] = {
        {"inside a 30 s file", 30, 25, std::pair{10.0, 25.0}},
        {"just past the duration: onto it", 30, 30.0005, std::pair{10.0, 30.0}},
        {"past the duration by the tolerance", 30, 30.001, std::nullopt},
        {"further past the duration", 30, 30.002, std::nullopt},
        {"past it with no duration known", std::nullopt, 30.002, std::pair{10.0, 30.002}},
        {"a zero duration is unknown", 0, 40, std::pair{10.0, 40.0}},
        {"within the tolerance of the end", 30, 20.0003, std::nullopt},
        {"before the end", 30, 15, std::pair{10.0, 15.0}},
        {"at the start", 30, 10, std::nullopt},
        {"before the start", 30, 9, std::nullopt},
        {"not a number", 30, kNaN, std::nullopt},
    };
    for (const auto& c : endCases)
        EXPECT_EQ(pairOf(Controller::rangeEndingAtPlayhead(c.duration, 10, 20, c.playhead)), c.ending) << c.what;
    // A Moment past a shorter file's end moved onto the duration would end at or before its start.
    EXPECT_EQ(Controller::rangeEndingAtPlayhead(10, 10, 20, 10.0005), std::nullopt);

    // A split needs the playhead strictly between the two bounds; on a bound one half would have
    // no length. A Moment without length therefore can't be split at all.
    expectSplits({
        {"inside", 10, 20, 15, true},
        {"at the start", 10, 20, 10, false},
        {"at the end", 10, 20, 20, false},
        {"outside", 10, 20, 25, false},
        {"an instant", 10, 10, 10, false},
        {"not a number", 10, 20, kNaN, false},
    });
}

// One millisecond reads the same wherever it falls: the tolerances are
// whole microseconds, not a raw difference of two doubles (60.001 − 60 is
// 0.00099999999999767 but 3600.001 − 3600 is 0.0010000000000332).
TEST_F(UserTagControllerMomentsTest, TheRangeRulesCompareWholeMicrosecondsAtAnyTime) {
    // The same distances are tried near 60 s and near 3600 s, where doubles round differently. In
    // whole microseconds both playheads at 1 ms past the end are 1000 too far and refused, and
    // both at 0.8 ms are 800 too far and moved onto the duration.
    const struct {
        const char* what;
        std::optional<double> duration;
        double start, end, playhead;
        Range ending;
    } endCases[] = {
        {"1 ms past a 60 s file", 60, 10, 20, 60.001, std::nullopt},
        {"1 ms past a 3600 s file", 3600, 10, 20, 3600.001, std::nullopt},
        {"0.8 ms past a 60 s file: onto it", 60, 10, 20, 60.0008, std::pair{10.0, 60.0}},
        {"0.8 ms past a 3600 s file: onto it", 3600, 10, 20, 3600.0008, std::pair{10.0, 3600.0}},
        {"2 ms past a 60 s file", 60, 10, 20, 60.002, std::nullopt},
        {"exactly at a 60 s file's end", 60, 10, 20, 60, std::pair{10.0, 60.0}},
        {"just inside a 3600 s file", 3600, 10, 20, 3599.9996, std::pair{10.0, 3599.9996}},
        {"0.4 ms from the end at 3600 s", std::nullopt, 3500, 3600, 3600.0004, std::nullopt},
        {"0.6 ms from the end at 3600 s", std::nullopt, 3500, 3600, 3600.0006, std::pair{3500.0, 3600.0006}},
        {"0.6 ms before the end at 60 s", std::nullopt, 10, 60, 59.9994, std::pair{10.0, 59.9994}},
        {"a negative duration is unknown", -5, 10, 20, 40, std::pair{10.0, 40.0}},
        {"an infinite duration is unknown", kInf, 10, 20, 40, std::pair{10.0, 40.0}},
        {"a duration that is not a number is unknown", kNaN, 10, 20, 40, std::pair{10.0, 40.0}},
        {"an infinite playhead", 60, 10, 20, kInf, std::nullopt},
        {"a negative playhead", std::nullopt, 0, 20, -1, std::nullopt},
        {"a zero-length Moment extended", 60, 10, 10, 12, std::pair{10.0, 12.0}},
    };
    for (const auto& c : endCases)
        EXPECT_EQ(pairOf(Controller::rangeEndingAtPlayhead(c.duration, c.start, c.end, c.playhead)), c.ending)
            << c.what;

    // The half millisecond counts on both sides of the start: 59.9996 is 400 microseconds before
    // 60 and changes nothing, while 59.9994 is 600 before and moves it. Negative zero must count
    // as zero, not as a negative playhead.
    const struct {
        const char* what;
        double start, end, playhead;
        Range starting;
    } startCases[] = {
        {"0.4 ms after a start at 3600 s", 3600, 3700, 3600.0004, std::nullopt},
        {"0.6 ms after a start at 3600 s", 3600, 3700, 3600.0006, std::pair{3600.0006, 3700.0}},
        {"0.4 ms before a start at 60 s", 60, 70, 59.9996, std::nullopt},
        {"0.6 ms before a start at 60 s", 60, 70, 59.9994, std::pair{59.9994, 70.0}},
        {"at zero", 5, 10, 0, std::pair{0.0, 10.0}},
        {"a zero-length Moment", 10, 10, 5, std::pair{5.0, 10.0}},
        {"on a zero-length Moment", 10, 10, 10, std::nullopt},
        {"negative zero", 5, 10, -0.0, std::pair{0.0, 10.0}},
    };
    for (const auto& c : startCases)
        EXPECT_EQ(pairOf(Controller::rangeStartingAtPlayhead(c.start, c.end, c.playhead)), c.starting) << c.what;

    // Splitting doesn't use the half-millisecond tolerance of the trims. A playhead at 10.0001
    // would be too close to move the start of 10 to 20, yet it splits the Moment, and the first
    // half is 0.1 ms long.
    expectSplits({
        {"0.1 ms inside the start", 10, 20, 10.0001, true},
        {"0.1 ms inside the end", 10, 20, 19.9999, true},
        {"inside a Moment at an hour", 3600, 3600.002, 3600.001, true},
        {"a zero-length Moment at its point", 0, 0, 0, false},
        {"before the start", 10, 20, 9, false},
        {"a negative playhead", 0, 20, -1, false},
        {"an infinite playhead", 10, 20, kInf, false},
    });
}

// Each edit names the Moment by the range it has now, so the steps build on each other: 10 to 20
// becomes 12 to 20, then 12 to 30, then 12 to 15 and 15 to 30.
TEST_F(UserTagControllerMomentsTest, TrimsAndSplitsReplaceTheMomentInTheStore) {
    const UserTag beach = tag("Beach"), sunny = tag("Sunny");
    const std::string path = file("Clips/clip.mov");
    const UserTagSource clip = tagged(observe(path), {beach, sunny}, MomentInterval(10, 20));
    const MomentInterval moment(10, 20);

    // Beach and Sunny share the Moment, but only Beach is named in the edit. The stored range
    // belongs to each tag separately, so Sunny's must not move along.
    ASSERT_EQ(edit([&](auto done) { m_controller->trimMomentStart(path, {beach.id}, moment, 12, done); }), true);
    EXPECT_EQ(momentsOf(beach.id, clip.id), (std::vector<MomentInterval>{{12, 20}}));
    EXPECT_EQ(momentsOf(sunny.id, clip.id), (std::vector<MomentInterval>{{10, 20}})) << "the other tag keeps its range";
    EXPECT_EQ(m_controller->undoActionName(), "Trim Moment");

    // The playhead is 0.5 ms past the 30 s duration passed after it, so the stored end is 30 and
    // not 30.0005.
    ASSERT_EQ(edit([&](auto done) { m_controller->trimMomentEnd(path, {beach.id}, {12, 20}, 30.0005, 30.0, done); }),
              true);
    EXPECT_EQ(momentsOf(beach.id, clip.id), (std::vector<MomentInterval>{{12, 30}}));

    ASSERT_EQ(edit([&](auto done) { m_controller->splitMomentAtPlayhead(path, {beach.id}, {12, 30}, 15, done); }), true);
    EXPECT_EQ(momentsOf(beach.id, clip.id), (std::vector<MomentInterval>{{12, 15}, {15, 30}}));
    EXPECT_EQ(m_controller->undoActionName(), "Split Moment");
    EXPECT_FALSE(m_controller->errorMessage());
}

// The first three cases break a range rule, each with a message of its own. The last two pass the
// rules, since the playhead is inside the Moment, and are refused as stale because no stored tag
// on that file has that range.
TEST_F(UserTagControllerMomentsTest, RefusedEditsSayWhyAndChangeNothing) {
    const UserTag beach = tag("Beach");
    const std::string path = file("Clips/clip.mov");
    const UserTagSource clip = tagged(observe(path), {beach}, MomentInterval(10, 20));
    const std::string untagged = file("Clips/untagged.mov", "other bytes");
    const MomentInterval moment(10, 20);
    const struct {
        const char* what;
        std::function<void(Controller::EditDone)> start;
        // No value means the edit is refused silently: with no tag named there is nothing to edit
        // and nothing to explain.
        std::optional<std::string> message;
    } cases[] = {
        {"a start at the end", [&](auto d) { m_controller->trimMomentStart(path, {beach.id}, moment, 20, d); },
         Controller::kStartAfterEndMessage},
        {"an end before the start", [&](auto d) { m_controller->trimMomentEnd(path, {beach.id}, moment, 5, 30, d); },
         Controller::kEndBeforeStartMessage},
        {"a split at the start", [&](auto d) { m_controller->splitMomentAtPlayhead(path, {beach.id}, moment, 10, d); },
         Controller::kSplitOutsideMessage},
        {"no tag", [&](auto d) { m_controller->trimMomentStart(path, {}, moment, 12, d); }, std::nullopt},
        {"a file no source matches", [&](auto d) { m_controller->trimMomentStart(untagged, {beach.id}, moment, 12, d); },
         Controller::kStaleChangeMessage},
        {"a Moment that is not stored", [&](auto d) { m_controller->trimMomentStart(path, {beach.id}, {1, 5}, 2, d); },
         Controller::kStaleChangeMessage},
    };
    const UserTagArchive before = m_store->archive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that the silent case can't find a message left by the one
        // before it.
        m_controller->setErrorMessage(std::nullopt);
        EXPECT_EQ(edit(c.start), false);
        EXPECT_EQ(m_controller->errorMessage(), c.message);
    }
    EXPECT_EQ(m_store->archive(), before);

    // Made without a store and without a factory, so a trim that the rules allow still has nothing
    // to write to. The message says that the storage can't be read, not that the change is stale.
    Controller storeless(m_launcher);
    EXPECT_EQ(edit([&](auto d) { storeless.trimMomentStart(path, {beach.id}, moment, 12, d); }), false);
    EXPECT_EQ(storeless.errorMessage(), std::string(Controller::kStorageUnreadableChangeMessage));
    EXPECT_EQ(momentsOf(beach.id, clip.id), (std::vector<MomentInterval>{{10, 20}}));
}

TEST_F(UserTagControllerMomentsTest, AnEditWhileAnotherChangeRunsIsRefusedAndSaysSoUntilThatChangeEnds) {
    const UserTag beach = tag("Beach"), other = tag("Other");
    const std::string path = file("Clips/clip.mov");
    const UserTagSource clip = tagged(observe(path), {beach}, MomentInterval(10, 20));
    // Works through m_controller and is kept by the test beyond that controller's end, which the
    // last step relies on.
    UserTagMomentEditController edits(*m_controller);

    // A change that holds the controller busy until released.
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are read and written under the mutex: the operation sets started, and the test
    // sets release.
    bool started = false, release = false;
    QSignalSpy finished(m_controller.get(), &Controller::changeFinished);
    // The operation deletes a tag that has nothing to do with Beach, so an edit refused below is
    // refused because the controller is busy and not because its Moment is gone.
    ASSERT_TRUE(m_controller->performChange([&, id = other.id](UserTagStore& store) {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        // Waiting gives the mutex back, which lets the test see started and later set release. The
        // predicate covers a release that comes before the wait and wakeups without cause.
        changed.wait(lock, [&] { return release; });
        return store.deleteTag(id);
    }));
    {
        // Waits until the operation itself is running, so that the requests below meet a change
        // that is inside the store and not one still to start.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, test::eventWait(), [&] { return started; }));
    }
    bool secondRan = false;
    EXPECT_FALSE(m_controller->performChange([&](UserTagStore& store) {
        secondRan = true;
        return store.deleteTag(beach.id);
    })) << "refused while busy";

    EXPECT_EQ(edit([&](auto done) {
                  edits.replaceMomentRange(path, {beach.id}, {10, 20}, {11, 18}, Controller::kEditMomentActionName, done);
              }),
              false);
    // The busy message is on the main controller, where the end of the running change removes it,
    // as checked below. The stale message further down is on the edit controller.
    EXPECT_EQ(m_controller->errorMessage(), std::string(Controller::kBusyChangeMessage));
    EXPECT_EQ(edit([&](auto done) { m_controller->splitMomentAtPlayhead(path, {beach.id}, {10, 20}, 15, done); }), false)
        << "the playhead edits take the same path";
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(finished.wait(test::eventWaitMs()));
    EXPECT_FALSE(m_controller->errorMessage()) << "the change it waited on has ended";
    // The refused operation was dropped, not queued: it has not run although the controller has
    // become free.
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(momentsOf(beach.id, clip.id), (std::vector<MomentInterval>{{10, 20}}));
    EXPECT_EQ(m_controller->undoActionName(), "Delete Tag");

    // Tried again, the same save is stored under its own undo name.
    EXPECT_EQ(edit([&](auto done) {
                  // The arguments are the same as in the refused attempt. The Moment was left at
                  // 10 to 20, so the edit can simply be repeated.
                  edits.replaceMomentRange(path, {beach.id}, {10, 20}, {11, 18}, Controller::kEditMomentActionName, done);
              }),
              true);
    EXPECT_EQ(momentsOf(beach.id, clip.id), (std::vector<MomentInterval>{{11, 18}}));
    EXPECT_EQ(m_controller->undoActionName(), "Edit Moment");
    EXPECT_FALSE(edits.errorMessage());

    // A stale range (no longer stored) and a gone controller answer false.
    EXPECT_EQ(edit([&](auto done) {
                  // The Moment is now 11 to 18, so an edit that still names 10 to 20 finds nothing
                  // to replace. It must not fall back on the range that is there.
                  edits.replaceMomentRange(path, {beach.id}, {10, 20}, {12, 18}, Controller::kEditMomentActionName, done);
              }),
              false);
    EXPECT_EQ(edits.errorMessage(), std::string(Controller::kStaleChangeMessage));
    EXPECT_EQ(momentsOf(beach.id, clip.id), (std::vector<MomentInterval>{{11, 18}}));
    // From here the edit controller has nothing to work through. It must still call back with
    // false, or a view waiting for the answer would wait forever; the stale message from the step
    // before is gone as well.
    m_controller.reset();
    EXPECT_EQ(edit([&](auto done) {
                  edits.replaceMomentRange(path, {beach.id}, {11, 18}, {12, 18}, Controller::kEditMomentActionName, done);
              }),
              false);
    EXPECT_FALSE(edits.errorMessage());
}

// Presenting needs three things: at least one selection, a store or a factory that can make one,
// and no change running. Each is taken away in turn.
TEST_F(UserTagControllerMomentsTest, TheSheetOpensForSelectionsOnlyWithAStoreAndNotWhileBusy) {
    const Uuid host = Uuid::random();
    // Opening the sheet takes the selection as given; the path need not lead to a real file for
    // this test.
    const std::vector<UserTagSelection> moment{{"/m/a.mov", UserTagExtent::range(MomentInterval(1, 2))}};
    m_controller->presentSheet(moment, host);
    EXPECT_TRUE(m_controller->isPresented());
    EXPECT_EQ(m_controller->sheetSelections(), moment);
    EXPECT_EQ(m_controller->presentationHost(), host);

    m_controller->setPresented(false);
    m_controller->presentSheet({}, host);
    EXPECT_FALSE(m_controller->isPresented()) << "nothing to tag";

    Controller storeless(m_launcher);
    storeless.presentSheet(moment, host);
    EXPECT_FALSE(storeless.isPresented());
    // Only the factory is set and no store has been made yet, so it is the possibility of a store
    // that counts when the sheet is opened.
    storeless.setStoreFactory([this] { return m_store; });
    storeless.presentSheet(moment, std::nullopt);
    EXPECT_TRUE(storeless.isPresented()) << "a factory can make the store";
    EXPECT_EQ(storeless.presentationHost(), std::nullopt);

    // Busy: a change is running.
    QSignalSpy finished(m_controller.get(), &Controller::changeFinished);
    // The id belongs to no tag, because the outcome doesn't matter here; the change is only needed
    // to make the controller busy, which it is as soon as performChange() returns.
    m_controller->performChange([](UserTagStore& store) { return store.deleteTag(Uuid::random()); });
    ASSERT_TRUE(m_controller->isBusy());
    m_controller->presentSheet({{"/m/b.mov", UserTagExtent::wholeFile()}}, std::nullopt);
    EXPECT_FALSE(m_controller->isPresented());
    // The refused request leaves the earlier selections in place. Closing the sheet above didn't
    // clear them either.
    EXPECT_EQ(m_controller->sheetSelections(), moment);
    // QSignalSpy::wait() looks only for a new signal, so one that has already been counted has to
    // be checked first. Waiting here keeps the change from running on past the end of the test.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(test::eventWaitMs()));
}

}  // namespace
}  // namespace tovrin
