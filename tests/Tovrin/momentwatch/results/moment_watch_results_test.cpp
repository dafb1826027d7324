/*
 * Checks how a live state and the view settings become the results shown, and the small state
 * machines around them. computeMomentWatchResults is the plain calculation, and the cache is held
 * to give the same answer while counting how often it really computes. Paging is driven by appear,
 * disappear, change and finish calls, whose order decides whether a next page is requested. The
 * reveal test replaces real timers with a list of stored callbacks, so it runs without waiting.
 */
#include "tests/Tovrin/momentwatch/results/results_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using namespace tovrin::test::results;

// The two Moments of a.mov stand first and last, at indexes 0 and 4, so a result that follows
// input order instead of grouping by file is caught.
MomentWatchLiveState threeSources() {
    return liveState({moment("/m/a.mov", 0, 1), moment("/m/b.mov", 0, 1), moment("/m/b.mov", 2, 3),
                      moment("/m/c.mov", 5, 6), moment("/m/a.mov", 4, 5)});
}

TEST(MomentWatchResultsTest, VisibleOrderSkipsCollapsedGroupsExceptInTheGallery) {
    const auto state = threeSources();
    const auto& m = state.matches;
    const FileNameCollator names = pinnedNames();
    // Settings are sort, reversed, search text, collapsed paths and mode. In the searched row the
    // search removes c and the collapse hides a, leaving only the two Moments of b. In the
    // reversed row the starts 5, 4 and 2 put the groups in the order c, a, b. The gallery row has
    // no grouping, so the starts run 0, 0, 2, 4, 5 across files.
    const struct {
        const char* what;
        MomentWatchResultsSettings settings;
        std::vector<MomentMatch> expected;
    } cases[] = {
        {"table by name", {BrowserSort::name, false, "", {}, BrowserMode::table}, {m[0], m[4], m[1], m[2], m[3]}},
        {"middle collapsed", {BrowserSort::name, false, "", {"/m/b.mov"}, BrowserMode::grid}, {m[0], m[4], m[3]}},
        {"searched and collapsed", {BrowserSort::name, false, "NOT c", {"/m/a.mov"}, BrowserMode::table}, {m[1], m[2]}},
        // Groups in the order of their first sorted Moment, each in sort order.
        {"reversed start", {BrowserSort::modifiedDate, true, "", {}, BrowserMode::table}, {m[3], m[4], m[0], m[2], m[1]}},
        {"gallery ignores search and collapse", {BrowserSort::modifiedDate, false, "c", {"/m/a.mov"}, BrowserMode::gallery},
         {m[0], m[1], m[2], m[4], m[3]}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(computeMomentWatchResults(&state, c.settings, names).orderedVisibleIDs, idsOf(c.expected)) << c.what;
    // Without a live state the result is empty for default settings too.
    EXPECT_TRUE(computeMomentWatchResults(nullptr, {}, names).orderedVisibleIDs.empty());
}

// a and b have one Moment each and give bare cells, while c has three and gives a header followed
// by three cells.
TEST(MomentWatchResultsTest, GalleryStripItemsFollowTheSections) {
    auto state = liveState({moment("/m/a.mov", 0, 1), moment("/m/b.mov", 0, 1), moment("/m/c.mov", 0, 1),
                            moment("/m/c.mov", 2, 3), moment("/m/c.mov", 4, 5)});
    MomentWatchResultsSettings settings{BrowserSort::name, false, "", {"/m/c.mov"}, BrowserMode::gallery};
    const auto results = computeMomentWatchResults(&state, settings, pinnedNames());
    std::vector<std::string> kinds;
    for (const auto& item : results.stripItems) kinds.push_back(item.isHeader() ? "header" : "cell");
    // Collapsing does not apply to the strip.
    EXPECT_EQ(kinds, (std::vector<std::string>{"cell", "cell", "header", "cell", "cell", "cell"}));
    // Now c sorts first, so its header leads and the cells of the two single files follow the last
    // cell of c without a header of their own.
    settings.reversed = true;
    kinds.clear();
    for (const auto& item : computeMomentWatchResults(&state, settings, pinnedNames()).stripItems)
        kinds.push_back(item.isHeader() ? "header" : "cell");
    EXPECT_EQ(kinds, (std::vector<std::string>{"header", "cell", "cell", "cell", "cell", "cell"}));
}

TEST(MomentWatchResultsTest, CacheEqualsARecomputationAndRecomputesOnlyOnChange) {
    auto state = threeSources();
    MomentWatchResultsCache cache(pinnedNames());
    MomentWatchResultsSettings settings{BrowserSort::name, false, "", {}, BrowserMode::table};
    // The second argument is the running total of computations, not the number for this step.
    // Comparing with a fresh calculation as well catches a cache that counts correctly but returns
    // an old result.
    const auto check = [&](const char* what, std::size_t computations) {
        EXPECT_EQ(cache.results(&state, settings), computeMomentWatchResults(&state, settings, pinnedNames())) << what;
        EXPECT_EQ(cache.computations(), computations) << what;
    };
    check("cold", 1);
    check("unchanged", 1);
    state.freshness = MomentWatchFreshness::refreshing();  // not an input of the results
    check("freshness", 1);
    settings.collapsed = {"/m/b.mov"};
    check("collapsed", 2);
    settings.searchText = "a";
    check("search", 3);
    settings.sort = BrowserSort::fileSize;
    check("sort", 4);
    settings.reversed = true;
    check("direction", 5);
    settings.mode = BrowserMode::gallery;
    check("mode", 6);
    // The revision is left alone here, so the cache cannot rely on it alone to notice added
    // Moments.
    state.matches.push_back(moment("/m/d.mov", 0, 1));  // a next page
    check("page", 7);
    // The number of Moments stays the same here, so counting them would not reveal the change.
    state.evaluatedRevision = 2;
    state.matches.back() = moment("/m/e.mov", 0, 1);  // a refresh with as many Moments
    check("revision", 8);
    // The new watch has its own random id but the same Moments and revision, so a cache that
    // ignored the watch would hand back the previous watch's result.
    MomentWatchLiveState other(resultsDefinition("budget", 1, "Other", Uuid::random()));
    other.matches = state.matches;  // only the watch differs
    other.evaluatedRevision = state.evaluatedRevision;
    EXPECT_EQ(cache.results(&other, settings), computeMomentWatchResults(&other, settings, pinnedNames()));
    EXPECT_EQ(cache.computations(), 9u);
    EXPECT_TRUE(cache.results(nullptr, settings).sorted.empty());
}

TEST(MomentWatchResultsTest, PagingAsksOncePerLoadAndAgainAfterADroppedRequest) {
    const auto last = moment("/m/z.mov", 0, 1);
    const auto other = moment("/m/a.mov", 0, 1);
    MomentWatchPaging paging;
    // The fields are the last sorted Moment, whether the watch itself is shown, and whether a
    // cursor for a next page exists. All three are needed before a page is asked for.
    MomentWatchPaging::Context context{last.id(), true, true};
    EXPECT_FALSE(paging.momentAppeared(other.id(), context));  // not the last sorted Moment
    // True tells the caller to send the request now, and paging counts as loading from here until
    // loadFinished.
    EXPECT_TRUE(paging.momentAppeared(last.id(), context));
    EXPECT_TRUE(paging.isLoadingNextPage());
    EXPECT_FALSE(paging.liveStateChanged(context));  // one load at a time
    // The controller dropped the request (an evaluation ran) and answered.
    paging.loadFinished();
    EXPECT_FALSE(paging.isLoadingNextPage());
    // The evaluation's change asks again while the last Moment is on screen.
    EXPECT_TRUE(paging.liveStateChanged(context));
    paging.loadFinished();
    // The page arrived: a new last Moment, off screen.
    context.lastSorted = moment("/m/zz.mov", 0, 1).id();
    // The Moment on screen is the old last one, and the new last one has not appeared, so nothing
    // is requested.
    EXPECT_FALSE(paging.liveStateChanged(context));
    // After this the old Moment is made the last one again. Still no request follows, which proves
    // that the disappearance was recorded.
    paging.momentDisappeared(last.id());
    context.lastSorted = last.id();
    EXPECT_FALSE(paging.liveStateChanged(context));

    const struct {
        const char* what;
        MomentWatchPaging::Context context;
    } refusals[] = {
        {"no cursor", {last.id(), true, false}},
        {"a folder is shown", {last.id(), false, true}},
        {"no Moments", {std::nullopt, true, true}},
    };
    for (const auto& r : refusals) {
        // A new object for each row, so a load started in one row cannot be the reason for a
        // refusal in the next.
        MomentWatchPaging fresh;
        EXPECT_FALSE(fresh.momentAppeared(last.id(), r.context)) << r.what;
        EXPECT_FALSE(fresh.isLoadingNextPage()) << r.what;
    }
}

// With the group collapsed its cells never appear, so the header stands in for them: it counts as
// showing the group's last Moment. A group without Moments has none to offer and asks for nothing.
TEST(MomentWatchResultsTest, ACollapsedLastGroupPagesWhenItsHeaderAppears) {
    const auto groups = MomentWatchPresentation::sourceGroups({moment("/m/z.mov", 0, 1), moment("/m/z.mov", 2, 3)});
    MomentWatchPaging paging;
    const MomentWatchPaging::Context context{groups[0].matches.back().id(), true, true};
    EXPECT_FALSE(paging.sourceGroupAppeared({"/m/empty.mov", "/m", {}}, context));
    EXPECT_TRUE(paging.sourceGroupAppeared(groups[0], context));
    paging.loadFinished();
    // Once the header is gone the same context no longer asks, although the load has finished and
    // a cursor remains.
    paging.sourceGroupDisappeared(groups[0]);
    EXPECT_FALSE(paging.liveStateChanged(context));
}

TEST(MomentWatchResultsTest, RevealScrollsFourTimesAndCancelRunsTheRestAtOnce) {
    const auto id = moment("/m/a.mov", 0, 1).id();
    std::vector<std::function<void()>> timers;
    std::vector<std::chrono::milliseconds> delays;
    int scrolls = 0;
    // Stands in for a timer: it records the delay and keeps the callback for the test to fire by
    // hand.
    const auto after = [&](std::chrono::milliseconds delay, std::function<void()> fire) {
        delays.push_back(delay);
        timers.push_back(std::move(fire));
    };
    {
        // Adds 1 only when the target is the requested Moment, so a scroll to another one would
        // leave the count short.
        MomentReveal reveal(id, [&](const MomentMatchID& target) { scrolls += target == id; }, after);
        reveal.start();
        EXPECT_EQ(scrolls, 1);
        while (!timers.empty()) {
            // The callback is moved out and erased before it runs, because running it can append
            // the next one to the same vector.
            auto fire = std::move(timers.front());
            timers.erase(timers.begin());
            fire();
        }
        EXPECT_EQ(scrolls, 4);
        EXPECT_TRUE(reveal.isFinished());
        // The first scroll is immediate, so four scrolls need only three waits.
        EXPECT_EQ(delays, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(70)));
    }
    scrolls = 0;
    timers.clear();
    {
        // The stored callbacks outlive this object, which is destroyed at the end of the block.
        // They are fired once more afterwards and must not scroll.
        MomentReveal reveal(id, [&](const MomentMatchID&) { ++scrolls; }, after);
        reveal.start();
        timers.front()();
        EXPECT_EQ(scrolls, 2);
        // Two scrolls are done, from start and one timer, so cancel performs the remaining two
        // immediately instead of dropping them.
        reveal.cancel();
        EXPECT_EQ(scrolls, 4);
        for (auto& fire : timers) fire();  // the pending wait ends without a fifth scroll
        EXPECT_EQ(scrolls, 4);
    }
    for (auto& fire : timers) fire();  // after the reveal is gone
    EXPECT_EQ(scrolls, 4);
}

}  // namespace
}  // namespace tovrin
