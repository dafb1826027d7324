// The sticky selection reducer and the clip ranges of search matches.
#include "Tovrin/composition/merge_selection.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace {

using Reducer = StickySelectionReducer;
using Gesture = Reducer::Gesture;
using State = Reducer::State<int>;

// Holds one row of the reducer table: the state before a click, the click with its gesture, and
// the state expected after. Each State literal lists the selected set, then the anchor, then the
// focus, and empty braces in the last two places mean there is none.
struct ReduceCase {
    const char* name;
    State before;
    int click;
    Gesture gesture;
    State after;
};

// Plain and toggle clicks move both anchor and focus to the clicked item, even when toggle has
// just removed it. Extend replaces the selection with the run between pivot and click and keeps
// the pivot as anchor: from anchor 2 with 2 to 5 selected, a click on 1 leaves {1, 2}, anchor 2,
// focus 1.
TEST(StickySelectionReducerTest, ClicksOnASixItemList) {
    // Identifier 9 is left out on purpose, because the rows that click it or anchor on it need an
    // item with no position in the list.
    const std::vector<int> ordered = {0, 1, 2, 3, 4, 5};
    const std::vector<ReduceCase> cases = {
        {"plain on nothing selected", {{}, {}, {}}, 3, Gesture::plain, {{3}, 3, 3}},
        {"plain replaces a single selection", {{1}, 1, 1}, 4, Gesture::plain, {{4}, 4, 4}},
        {"plain never collapses a multi-selection", {{0, 1, 2}, 0, 2}, 4, Gesture::plain, {{0, 1, 2, 4}, 4, 4}},
        {"plain on a selected item of many", {{0, 1}, 0, 1}, 1, Gesture::plain, {{0, 1}, 1, 1}},
        {"toggle adds", {{1}, 1, 1}, 3, Gesture::toggle, {{1, 3}, 3, 3}},
        {"toggle removes the only item", {{2}, 2, 2}, 2, Gesture::toggle, {{}, 2, 2}},
        {"extend forwards from the anchor", {{2}, 2, 2}, 5, Gesture::extend, {{2, 3, 4, 5}, 2, 5}},
        {"extend back past the anchor drops the rest", {{2, 3, 4, 5}, 2, 5}, 1, Gesture::extend, {{1, 2}, 2, 1}},
        {"extend without an anchor pivots on the focus", {{4}, {}, 4}, 1, Gesture::extend, {{1, 2, 3, 4}, 4, 1}},
        {"extend with no pivot selects the item", {{3}, {}, {}}, 1, Gesture::extend, {{1}, 1, 1}},
        {"extend to an unlisted item selects it alone", {{2, 3}, 2, 3}, 9, Gesture::extend, {{9}, 9, 9}},
        {"extend from an unlisted anchor selects the item", {{9}, 9, 9}, 2, Gesture::extend, {{2}, 2, 2}},
        {"extend onto the pivot", {{0, 1}, 1, 0}, 1, Gesture::extend, {{1}, 1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(Reducer::reduce(c.click, ordered, c.before, c.gesture), c.after) << c.name;
}

// The anchor "b" sits at index 1 and "a" at indexes 0 and 3. Taking index 0 gives the run a, b;
// taking index 3 would give b, c, a and pull "c" into the selection.
TEST(StickySelectionReducerTest, ExtendUsesTheFirstOccurrenceOfRepeatedIdentifiers) {
    const std::vector<std::string> ordered = {"a", "b", "c", "a", "d"};
    const Reducer::State<std::string> before{{"b"}, std::string("b"), std::string("b")};
    const auto after = Reducer::reduce(std::string("a"), ordered, before, Gesture::extend);
    EXPECT_EQ(after.selected, (std::set<std::string>{"a", "b"}));
}

// The defaults describe the common match: a file duration of 0 means the end is not cut, and exact
// set to false means the padding applies to this match.
SelectedSearchMatch match(std::string path, double start, double end, double fileDuration = 0, bool exact = false) {
    return {std::move(path), start, end, fileDuration, exact};
}

struct MatchCase {
    const char* name;
    std::vector<SelectedSearchMatch> matches;
    double padding;
    std::vector<SourceClipRanges> expected;
};

// Padding is added before joining: with 0.5, 10 to 12 becomes 9.5 to 12.5 and 12.4 to 15 becomes
// 11.9 to 15.5, so they merge into 9.5 to 15.5. An exact match keeps its own bounds but still
// joins, since 12.4 lies before 12.5.
TEST(ClipRangesForSearchMatchesTest, GroupsPadsClampsAndJoins) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<MatchCase> cases = {
        {"no matches", {}, 0.5, {}},
        {"padding joins", {match("/m/a.mov", 10, 12), match("/m/a.mov", 12.4, 15)}, 0.5, {{"/m/a.mov", {{9.5, 15.5}}}}},
        {"exact bounds on one still overlap and join",
         {match("/m/a.mov", 10, 12), match("/m/a.mov", 12.4, 15, 0, true)},
         0.5,
         {{"/m/a.mov", {{9.5, 15}}}}},
        {"starts at 0", {match("/m/a.mov", 0.2, 1)}, 0.5, {{"/m/a.mov", {{0, 1.5}}}}},
        {"cut at the duration", {match("/m/a.mov", 28, 29.8, 30)}, 0.5, {{"/m/a.mov", {{27.5, 30}}}}},
        {"no duration, no cut", {match("/m/a.mov", 28, 29.8, 0)}, 0.5, {{"/m/a.mov", {{27.5, 30.3}}}}},
        {"negative padding is 0", {match("/m/a.mov", 5, 6)}, -2, {{"/m/a.mov", {{5, 6}}}}},
        {"NaN padding is 0", {match("/m/a.mov", 5, 6)}, nan, {{"/m/a.mov", {{5, 6}}}}},
        {"a file's only match beyond its duration leaves it out",
         {match("/m/a.mov", 40, 42, 30), match("/m/b.mov", 1, 2, 30)},
         0,
         {{"/m/b.mov", {{1, 2}}}}},
        {"the first match's duration holds",
         {match("/m/a.mov", 1, 2, 10), match("/m/a.mov", 15, 16, 60)},
         0,
         {{"/m/a.mov", {{1, 2}}}}},
        {"files in order of first appearance, paths not standardised",
         {match("/m/b.mov", 5, 6), match("/m/a.mov", 1, 2), match("/m/./b.mov", 7, 8), match("/m/b.mov", 1, 2)},
         0,
         {{"/m/b.mov", {{1, 2}, {5, 6}}}, {"/m/a.mov", {{1, 2}}}, {"/m/./b.mov", {{7, 8}}}}},
    };
    // Whole vectors are compared, so order counts as well: files by first appearance, and ranges
    // by start within a file, as when 5 to 6 is given before 1 to 2.
    for (const auto& c : cases) EXPECT_EQ(clipRangesForSearchMatches(c.matches, c.padding), c.expected) << c.name;
}

}  // namespace
}  // namespace tovrin
