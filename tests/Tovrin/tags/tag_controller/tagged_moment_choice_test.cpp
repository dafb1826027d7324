// The tag editor's Moments list without a window: chosen Moments as values
// (equality, hash, order), the range editor's target text, the identifier
// prefix of the two forms, the choice that Shift and Ctrl clicks make over
// fixture groups, and the widening of point Moments for range actions.
#include "Tovrin/tags/tag_controller/tagged_moment_actions.h"
#include "Tovrin/tags/tag_controller/tagged_moment_choice.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <unordered_set>

namespace tovrin {
namespace {

using Group = TaggedMomentChoice::Group;

// The id must be a valid UUID text, as the parse result is dereferenced without a check.
UserTag makeTag(const char* id, const char* name) { return {*Uuid::parse(id), UserTagName::make(name), 1, 2}; }

TEST(ChosenRangeTest, EqualityHashAndOrderAcrossTags) {
    const Uuid low = *Uuid::parse("0A000000-0000-4000-8000-000000000000");
    const Uuid mid = *Uuid::parse("9F000000-0000-4000-8000-000000000000");
    const Uuid high = *Uuid::parse("a0000000-0000-4000-8000-000000000000");
    const ChosenRange zero{low, MomentInterval(0, 5)};
    // Minus zero compares equal to zero but has a different bit pattern, so a hash taken from the
    // raw bits would split two equal ranges and break lookups in unordered containers.
    const ChosenRange negativeZero{low, MomentInterval(-0.0, 5)};
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<ChosenRange>()(zero), std::hash<ChosenRange>()(negativeZero));
    EXPECT_NE(zero, (ChosenRange{mid, MomentInterval(0, 5)}));
    EXPECT_NE(zero, (ChosenRange{low, MomentInterval(0, 5.5)}));
    const std::unordered_set<ChosenRange> set{zero, negativeZero, {mid, MomentInterval(0, 5)}};
    // Of the three values inserted, the two zeros collapse into one.
    EXPECT_EQ(set.size(), 2u);

    // Start, then end, then the tag id's upper-case text ("0A…" < "9F…" < "A0…").
    std::vector<ChosenRange> sorted{{high, MomentInterval(1, 2)}, {low, MomentInterval(1, 3)}, {mid, MomentInterval(1, 2)},
                                    {low, MomentInterval(1, 2)},  {high, MomentInterval(0, 9)}};
    std::sort(sorted.begin(), sorted.end());
    // The highest tag id comes first here because its range starts at 0, and the range 1 to 3
    // comes last because its end is later. The tag id decides only among the three ranges from 1
    // to 2.
    EXPECT_EQ(sorted, (std::vector<ChosenRange>{{high, MomentInterval(0, 9)},
                                                {low, MomentInterval(1, 2)},
                                                {mid, MomentInterval(1, 2)},
                                                {high, MomentInterval(1, 2)},
                                                {low, MomentInterval(1, 3)}}));
}

TEST(ChosenRangeTest, RetimeTargetIdentityAndEquality) {
    const UserTag beach = makeTag("6b1f0e2a-0000-4000-8000-00000000000c", "Beach");
    // Seconds are written with the digits needed to read the same double back, whole numbers keep
    // ".0", and minus zero loses its sign. That is why 0.1 + 0.2 appears as 0.30000000000000004.
    const std::vector<std::pair<MomentInterval, std::string>> cases = {
        {MomentInterval(30, 45.5), "30.0-45.5"},
        {MomentInterval(0.1 + 0.2, 12), "0.30000000000000004-12.0"},
        {MomentInterval(-0.0, 0), "0.0-0.0"},
    };
    // The id is upper-cased although it was parsed from lower case, and the range follows it with
    // no separator.
    for (const auto& [range, tail] : cases)
        EXPECT_EQ((RetimeTarget{beach, range}.identityText()), "6B1F0E2A-0000-4000-8000-00000000000C" + tail);
    // Equality covers the whole tag, not only its id: a new name or a new update time makes a
    // different target even with the same range. The identity text checked above carries just the
    // id and the range.
    UserTag renamed = beach;
    renamed.name = UserTagName::make("Shore");
    EXPECT_NE((RetimeTarget{beach, MomentInterval(1, 2)}), (RetimeTarget{renamed, MomentInterval(1, 2)}));
    UserTag touched = beach;
    touched.updatedAt = 3;
    EXPECT_NE((RetimeTarget{beach, MomentInterval(1, 2)}), (RetimeTarget{touched, MomentInterval(1, 2)}));
}

TEST(ChosenRangeTest, IdentifierPrefixPerForm) {
    EXPECT_EQ(tagEditorIdentifierPrefix(true), "inspector.tags");
    EXPECT_EQ(tagEditorIdentifierPrefix(false), "tags");
    // The suffix brings its own leading dot, whereas the ranges form below takes a bare tag name
    // and adds ".ranges." itself. A space in the name is kept as it is.
    EXPECT_EQ(tagEditorIdentifier(true, ".range.summary"), "inspector.tags.range.summary");
    EXPECT_EQ(tagEditorIdentifier(false, ".addToAll.beach"), "tags.addToAll.beach");
    EXPECT_EQ(tagEditorRangesIdentifier(true, "beach"), "inspector.tags.ranges.beach");
    EXPECT_EQ(tagEditorRangesIdentifier(false, "road trip"), "tags.ranges.road trip");
}

// ---- The choice over fixture groups ------------------------------------------

// Alpha with three Moments, Beta with two, in the editor's order; rows are
// named "A1".."A3", "B1", "B2".
class TaggedMomentChoiceTest : public ::testing::Test {
protected:
    const UserTag alpha = makeTag("00000000-0000-4000-8000-0000000000a1", "Alpha");
    const UserTag beta = makeTag("00000000-0000-4000-8000-0000000000b2", "Beta");
    // Screen order and ChosenRange order differ on purpose. On screen the rows run A1 A2 A3 B1 B2,
    // but sorted by start they run B1 A1 A2 A3 B2, so a mix-up of the two shows in the results. A3
    // is a point Moment.
    const std::vector<Group> groups{{alpha, {MomentInterval(1, 2), MomentInterval(3, 4), MomentInterval(5, 5)}},
                                    {beta, {MomentInterval(0, 10), MomentInterval(6, 7)}}};
    TaggedMomentChoice choice;
    std::vector<std::optional<TaggedMomentChoice::Moment>> reports;
    std::vector<MomentInterval> played;

    void SetUp() override {
        choice.setSingleFileURL("/m/a.mov");
        choice.setGroups(groups);
        // Connected last, so nothing that the setup itself causes lands in the reports and tests
        // can count them from zero.
        choice.onSelectedMomentChange = [this](const auto& moment) { reports.push_back(moment); };
    }
    const Group& group(char letter) const { return groups[letter == 'A' ? 0 : 1]; }
    ChosenRange row(const std::string& name) const {
        const Group& g = group(name[0]);
        // The digit is turned into an index, so "A3" reads range 2; a row that does not exist
        // throws instead of reading past the end.
        return {g.tag.id, g.ranges.at(static_cast<std::size_t>(name[1] - '1'))};
    }
    // The inverse of row, found by comparing with each fixture row. A range that belongs to none
    // of them, such as a retimed one, becomes "?" and fails the comparison visibly.
    std::string nameOf(const ChosenRange& value) const {
        for (char letter : {'A', 'B'})
            for (std::size_t i = 0; i < group(letter).ranges.size(); ++i)
                if (row(std::string{letter, static_cast<char>('1' + i)}) == value)
                    return std::string{letter, static_cast<char>('1' + i)};
        return "?";
    }
    std::string chosenNames() const {
        std::string out;
        // Names come out in ChosenRange order, not in the order of clicks, so B1 precedes A1 in
        // the expected texts.
        for (const ChosenRange& value : choice.sortedChosenRanges()) out += (out.empty() ? "" : " ") + nameOf(value);
        return out;
    }
    // One step: "+A" / "-A" toggles a group, "all B" selects a group,
    // "click A2", "shift A2", "ctrl A2", "ctrl+shift A2" click a row's play button.
    void run(const std::string& step) {
        // A toggle step has no space, so the search gives npos and the verb is the whole step.
        // Those steps must return before the target is cut out below.
        const auto space = step.find(' ');
        const std::string verb = step.substr(0, space);
        if (verb == "+A" || verb == "-A" || verb == "+B" || verb == "-B") {
            // Guards the script itself: "+" requires a collapsed group and "-" an expanded one,
            // because the call underneath only toggles. A failure here leaves this helper, not the
            // calling test.
            ASSERT_EQ(choice.isExpanded(group(verb[1]).tag.id), verb[0] == '-') << step;
            choice.toggleExpansion(group(verb[1]).tag.id);
            return;
        }
        const std::string target = step.substr(space + 1);
        if (verb == "all") {
            choice.selectAllMoments(group(target[0]));
            return;
        }
        Qt::KeyboardModifiers modifiers;
        // Searching for the words separately lets "ctrl+shift" set both modifiers, while "click"
        // sets none.
        if (verb.find("shift") != std::string::npos) modifiers |= Qt::ShiftModifier;
        if (verb.find("ctrl") != std::string::npos) modifiers |= Qt::ControlModifier;
        const ChosenRange clicked = row(target);
        // The clicked row is passed as its start and end in seconds. The callback only records the
        // range, so the size of the played list tells whether a click played or just changed the
        // choice.
        choice.openRange(group(target[0]), [this](const auto&, const MomentInterval& range) { played.push_back(range); },
                         "/m/a.mov", clicked.range.startSeconds(), clicked.range.endSeconds(), modifiers);
    }
};

TEST_F(TaggedMomentChoiceTest, ClicksChooseAsTheTableSays) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::string chosen;  // in ChosenRange order
        std::string anchor;  // "" for none
        int plays;
    };
    // A shift click spans from the anchor and leaves it in place. In the row with two shifts, the
    // anchor A3 first gives A3 B1 B2 with B2, then A1 A2 A3 with A1, since the second span
    // replaces the first. Adding ctrl keeps what was chosen before. A ctrl click moves the anchor
    // even when it removes the row.
    const std::vector<Case> cases = {
        {"plain click plays, keeps the choice, moves the anchor", {"+A", "ctrl A1", "click A2"}, "A1", "A2", 1},
        {"shift without an anchor chooses the row alone", {"+A", "shift A2"}, "A2", "A2", 0},
        {"shift from an anchor collapsed away falls back to one row",
         {"+A", "+B", "ctrl A1", "-A", "shift B2"}, "B2", "B2", 0},
        {"shift spans two expanded groups in screen order", {"+A", "+B", "click A2", "shift B1"}, "B1 A2 A3", "A2", 1},
        {"shift backwards from the anchor", {"+A", "+B", "click B1", "shift A2"}, "B1 A2 A3", "B1", 1},
        {"a second shift replaces the span", {"+A", "+B", "click A3", "shift B2", "shift A1"}, "A1 A2 A3", "A3", 1},
        {"ctrl+shift adds the span", {"+A", "+B", "ctrl B2", "click A1", "ctrl+shift A2"}, "A1 A2 B2", "A1", 1},
        {"ctrl+shift without an anchor is a single choice", {"+A", "ctrl+shift A3"}, "A3", "A3", 0},
        {"ctrl toggles and moves the anchor", {"+A", "ctrl A1", "ctrl A2", "ctrl A1"}, "A2", "A1", 0},
        {"collapsing drops the group's rows, the anchor stays", {"+A", "+B", "ctrl B2", "ctrl A1", "-A"}, "B2", "A1", 0},
        {"select all expands and chooses the group", {"all B"}, "B1 B2", "B1", 0},
        {"collapse then shift after select all", {"all A", "-A", "+B", "shift B2"}, "B2", "B2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset also collapses the groups and drops the anchor, so each case starts from the
        // same state. The played list belongs to the fixture and has to be cleared separately.
        choice.resetMomentSelection();
        played.clear();
        for (const std::string& step : c.steps) run(step);
        EXPECT_EQ(chosenNames(), c.chosen);
        EXPECT_EQ(choice.chosenRangeAnchor() ? nameOf(*choice.chosenRangeAnchor()) : "", c.anchor);
        EXPECT_EQ(static_cast<int>(played.size()), c.plays);
    }
}

TEST_F(TaggedMomentChoiceTest, VisibleRowsFollowExpansionInEditorOrder) {
    EXPECT_TRUE(choice.visibleChosenRanges().empty());
    // Beta is expanded first, yet its rows come last: the order is that of the groups, not of the
    // expansions.
    run("+B");
    run("+A");
    EXPECT_EQ(choice.visibleChosenRanges(), (std::vector<ChosenRange>{row("A1"), row("A2"), row("A3"), row("B1"), row("B2")}));
}

TEST_F(TaggedMomentChoiceTest, ReportsExactlyOneChosenMomentOfTheSingleFile) {
    run("+A");
    run("ctrl A2");
    // Expanding the group reported nothing; only the click that changed the choice did.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), (TaggedMomentChoice::Moment{"/m/a.mov", alpha.id, MomentInterval(3, 4)}));
    run("ctrl A3");
    EXPECT_EQ(reports.back(), std::nullopt);  // two chosen
    run("click A1");                          // the choice unchanged: nothing new to say
    EXPECT_EQ(reports.size(), 2u);
    // Removes A3 again, which leaves A2 as the single chosen Moment, so it is reported a second
    // time.
    run("ctrl A3");
    ASSERT_TRUE(reports.back());
    EXPECT_EQ(reports.back()->range, MomentInterval(3, 4));
    run("ctrl A2");
    EXPECT_EQ(reports.back(), std::nullopt);  // none chosen

    // Several entries of one file: no single file, so nothing is reported.
    run("ctrl A1");
    // A1 is now the only chosen Moment, but a report has to name a file, and without a single file
    // there is none to name.
    choice.setSingleFileURL(std::nullopt);
    choice.notifySelectedMoment();
    EXPECT_EQ(reports.back(), std::nullopt);
    choice.setSingleFileURL("/m/a.mov");

    // A reset reports nothing chosen, once.
    const std::size_t before = reports.size();
    choice.resetMomentSelection();
    // One report for the whole reset, although it clears the choice, the expansion and the anchor.
    EXPECT_EQ(reports.size(), before + 1);
    EXPECT_EQ(reports.back(), std::nullopt);
    EXPECT_TRUE(choice.expandedTags().empty());
    EXPECT_FALSE(choice.chosenRangeAnchor());
}

TEST_F(TaggedMomentChoiceTest, PruneKeepsWhatStillExists) {
    run("all A");
    run("+B");
    run("ctrl+shift B1");  // the anchor A1 to B1 added
    ASSERT_EQ(chosenNames(), "B1 A1 A2 A3");

    // A2 retimed to 3..3.5 and Beta gone.
    const MomentInterval retimed(3, 3.5);
    // A Moment is known by its tag and its exact range, so the retimed 3 to 3.5 does not stand in
    // for the chosen 3 to 4, and A2 drops out. Beta's absence removes both B1 and its expansion.
    choice.pruneMomentSelection({{alpha, {MomentInterval(1, 2), retimed, MomentInterval(5, 5)}}});
    EXPECT_EQ(chosenNames(), "A1 A3");
    EXPECT_EQ(choice.expandedTags(), std::set<Uuid>{alpha.id});
    ASSERT_TRUE(choice.chosenRangeAnchor());
    EXPECT_EQ(*choice.chosenRangeAnchor(), row("A1"));
    // A1 and A3 are still chosen, and two Moments are not reported as one.
    EXPECT_EQ(reports.back(), std::nullopt);

    // The anchor's own Moment gone: the anchor goes too; one left is reported.
    choice.pruneMomentSelection({{alpha, {retimed, MomentInterval(5, 5)}}});
    EXPECT_FALSE(choice.chosenRangeAnchor());
    ASSERT_TRUE(reports.back());
    EXPECT_EQ(reports.back()->range, MomentInterval(5, 5));
}

TEST_F(TaggedMomentChoiceTest, RowMenuTargetsAreTheChoiceOrTheRowAlone) {
    run("+A");
    run("+B");
    // The rows are chosen in the order B1, A2, A1, so the expected B1, A1, A2 shows that targets
    // are sorted by start and do not follow the clicks.
    run("ctrl B1");
    run("ctrl A2");
    run("ctrl A1");
    // A chosen row acts on every chosen Moment, in order across tags.
    EXPECT_EQ(choice.rowMenuTargets(alpha.id, MomentInterval(3, 4)),
              (std::vector<ChosenRange>{row("B1"), row("A1"), row("A2")}));
    // An unchosen row acts on itself alone.
    EXPECT_EQ(choice.rowMenuTargets(beta.id, MomentInterval(6, 7)), std::vector<ChosenRange>{row("B2")});
}

TEST(TaggedMomentActionsTest, PointMomentsWidenForRangeActions) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        MomentInterval range;
        std::optional<double> duration;
        MomentInterval expected;
    };
    // A point grows by one second on each side and is then cut to the file: 0.5 would give -0.5 to
    // 1.5 and becomes 0 to 1.5, and 9.7 ends at 10, not 10.7. It stays a point when the duration
    // is absent, zero or infinite, or when it lies past the end. A range that already has a length
    // is left alone, however short.
    const std::vector<Case> cases = {
        {"near 0", MomentInterval(0.5, 0.5), 10, MomentInterval(0, 1.5)},
        {"at 0", MomentInterval(0, 0), 10, MomentInterval(0, 1)},
        {"near the end", MomentInterval(9.7, 9.7), 10, MomentInterval(8.7, 10)},
        {"in the middle", MomentInterval(4, 4), 10, MomentInterval(3, 5)},
        {"without a duration", MomentInterval(4, 4), std::nullopt, MomentInterval(4, 4)},
        {"a zero duration", MomentInterval(4, 4), 0, MomentInterval(4, 4)},
        {"an infinite duration", MomentInterval(4, 4), inf, MomentInterval(4, 4)},
        {"beyond a shorter duration", MomentInterval(12, 12), 10, MomentInterval(12, 12)},
        {"a span", MomentInterval(0.5, 0.7), 10, MomentInterval(0.5, 0.7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MomentInterval> padded = TaggedMomentActions::paddedForRangeAction({c.range}, c.duration);
        // Stops the case before the first element is read from an empty result.
        ASSERT_EQ(padded.size(), 1u);
        EXPECT_EQ(padded[0], c.expected);
        // Needed next to the comparison above, because minus zero equals zero there and would pass
        // unnoticed.
        EXPECT_FALSE(std::signbit(padded[0].startSeconds()));
    }
    // Order kept, each range on its own.
    EXPECT_EQ(TaggedMomentActions::paddedForRangeAction({MomentInterval(6, 7), MomentInterval(2, 2)}, 30),
              (std::vector<MomentInterval>{MomentInterval(6, 7), MomentInterval(1, 3)}));
}

}  // namespace
}  // namespace tovrin
