/*
 * These tests drive one TranscriptPanelInteraction at a time, in memory and without a window.
 * Input arrives as keyboard commands through perform or as clicks through select, and the results
 * are read back through the getters for selection, anchor, focus and last activated row. Most
 * tests are tables whose entries put the object in a known state, apply one input and compare
 * everything that input may touch. The setup order matters, because reset clears the state that
 * the setters then install. The last test covers the step before that, from a key name to a
 * command.
 */
#include "Tovrin/transcriptpanel/transcript_panel_interaction.h"

#include <gtest/gtest.h>

#include <set>

namespace tovrin {
namespace {

using ID = std::int64_t;
using Cmd = TranscriptPanelCommand;
using T = TranscriptJumpTarget;

// Row n starts at n * 10 seconds, so an expected time names the row that plays: 50.0 is row 5 and
// 90.0 is row 9.
std::vector<TranscriptSegment> rows(std::initializer_list<ID> ids) {
    std::vector<TranscriptSegment> out;
    for (const ID id : ids) out.push_back({id, double(id) * 10, 5, std::nullopt, "row " + std::to_string(id)});
    return out;
}

// State installed before the input. An empty {} means nothing selected, no anchor and no focus,
// which is how the cases "without focus" begin.
struct Start {
    std::set<ID> selected;
    std::optional<ID> anchor;
    std::optional<ID> focus;
};

struct Expect {
    // The value perform returns: the start of the row to play, or nullopt when the command only
    // moves the focus or changes the selection.
    std::optional<double> time;
    std::set<ID> selected;
    std::optional<ID> anchor;
    std::optional<ID> focus;
    std::optional<ID> lastActivated;
};

struct CommandCase {
    const char* name;
    std::vector<TranscriptSegment> shown;
    Start start;
    Cmd command;
    Expect expect;
    // Kept last with a default so that most entries can leave it out. Ten is larger than the
    // distance from row 3 to either end of the ten rows, which forces the clamp to 9 or 0. Sizes 0
    // and 1 both move by one row, and size 3 takes the focus from 3 to 6.
    int pageSize = 10;
};

TEST(TranscriptPanelInteraction, CommandsFromTheKeyboard) {
    const auto ten = rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The gaps separate stepping by position from stepping by ID: shift-down from 5 reaches 7, the
    // next shown row, not 6.
    const auto sparse = rows({1, 2, 5, 7, 9, 10});
    // A plain move shifts the focus by one shown row and plays nothing, until several shown rows
    // are selected. Then it goes to the nearest selected row in that direction and plays it: with
    // {2, 5, 9} and focus 7, down gives 9 and 90.0, up gives 5 and 50.0. Past the outermost
    // selected row it stays on, or returns to, that row. A shifted move replaces the selection
    // with the range from the anchor, so {2, 5, 9} with anchor 5 becomes {5, 7}. Selected rows
    // that are not shown don't count, but they stay selected.
    const CommandCase cases[] = {
        {"down without focus goes to the first row", ten, {}, Cmd::move(1, false), {std::nullopt, {}, {}, 0, {}}},
        {"up without focus goes to the last row", ten, {}, Cmd::move(-1, false), {std::nullopt, {}, {}, 9, {}}},
        {"down moves the focus only", ten, {{4}, 4, 4}, Cmd::move(1, false), {std::nullopt, {4}, 4, 5, {}}},
        {"up at the top stays", ten, {{}, {}, 0}, Cmd::move(-1, false), {std::nullopt, {}, {}, 0, {}}},
        {"shift-down with nothing selects the first row", ten, {}, Cmd::move(1, true), {std::nullopt, {0}, 0, 0, {}}},
        {"shift-down extends from the anchor", ten, {{2}, 2, 3}, Cmd::move(1, true),
         {std::nullopt, {2, 3, 4}, 2, 4, {}}},
        {"home on an empty list", {}, {}, Cmd::jump(T::first, false), {std::nullopt, {}, {}, {}, {}}},
        {"end on an empty list", {}, {}, Cmd::jump(T::last, false), {std::nullopt, {}, {}, {}, {}}},
        {"page up on an empty list", {}, {}, Cmd::jump(T::pageUp, false), {std::nullopt, {}, {}, {}, {}}},
        {"page down on an empty list", {}, {}, Cmd::jump(T::pageDown, false), {std::nullopt, {}, {}, {}, {}}},
        {"page down clamps to the last row", ten, {{}, {}, 3}, Cmd::jump(T::pageDown, false),
         {std::nullopt, {}, {}, 9, {}}},
        {"page up clamps to the first row", ten, {{}, {}, 3}, Cmd::jump(T::pageUp, false),
         {std::nullopt, {}, {}, 0, {}}},
        {"page down without focus goes to the first row", ten, {}, Cmd::jump(T::pageDown, false),
         {std::nullopt, {}, {}, 0, {}}},
        {"page up without focus goes to the first row", ten, {}, Cmd::jump(T::pageUp, false),
         {std::nullopt, {}, {}, 0, {}}},
        {"page size 0 pages by one", ten, {{}, {}, 3}, Cmd::jump(T::pageDown, false), {std::nullopt, {}, {}, 4, {}}, 0},
        {"page size 1 pages by one", ten, {{}, {}, 3}, Cmd::jump(T::pageUp, false), {std::nullopt, {}, {}, 2, {}}, 1},
        {"page size 3", ten, {{}, {}, 3}, Cmd::jump(T::pageDown, false), {std::nullopt, {}, {}, 6, {}}, 3},
        {"shift-end selects to the last row", ten, {{7}, 7, 7}, Cmd::jump(T::last, true),
         {std::nullopt, {7, 8, 9}, 7, 9, {}}},
        {"return without focus", ten, {{3}, 3, {}}, Cmd::activate(), {std::nullopt, {3}, 3, {}, {}}},
        {"return plays the focused row", ten, {{3}, 3, 5}, Cmd::activate(), {50.0, {3}, 3, 5, 5}},
        // Several rows selected: arrows step through the selection and play.
        {"down from a selected focus", sparse, {{2, 5, 9}, 5, 5}, Cmd::move(1, false), {90.0, {2, 5, 9}, 5, 9, 9}},
        {"down at the last selected row stays", sparse, {{2, 5, 9}, 5, 9}, Cmd::move(1, false),
         {90.0, {2, 5, 9}, 5, 9, 9}},
        {"up from the last selected row", sparse, {{2, 5, 9}, 5, 9}, Cmd::move(-1, false), {50.0, {2, 5, 9}, 5, 5, 5}},
        {"down from an unselected focus", sparse, {{2, 5, 9}, 5, 7}, Cmd::move(1, false), {90.0, {2, 5, 9}, 5, 9, 9}},
        {"up from an unselected focus", sparse, {{2, 5, 9}, 5, 7}, Cmd::move(-1, false), {50.0, {2, 5, 9}, 5, 5, 5}},
        {"down below every selected row", sparse, {{2, 5, 9}, 5, 10}, Cmd::move(1, false),
         {90.0, {2, 5, 9}, 5, 9, 9}},
        {"up above every selected row", sparse, {{2, 5, 9}, 5, 1}, Cmd::move(-1, false), {20.0, {2, 5, 9}, 5, 2, 2}},
        {"down with no focus takes the first selected", sparse, {{2, 5, 9}, 5, {}}, Cmd::move(1, false),
         {20.0, {2, 5, 9}, 5, 2, 2}},
        {"up with no focus takes the last selected", sparse, {{2, 5, 9}, 5, {}}, Cmd::move(-1, false),
         {90.0, {2, 5, 9}, 5, 9, 9}},
        {"shift-down extends instead of stepping", sparse, {{2, 5, 9}, 5, 5}, Cmd::move(1, true),
         {std::nullopt, {5, 7}, 5, 7, {}}},
        {"selected rows all hidden: the focus moves", rows({0, 1}), {{5, 9}, 5, {}}, Cmd::move(1, false),
         {std::nullopt, {5, 9}, 5, 0, {}}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptPanelInteraction interaction;
        // Must come before the setters, since reset clears selection, anchor and focus. It
        // supplies starts for IDs 0 to 10, which covers the rows shown in every case, so a missing
        // time never comes from a missing start.
        interaction.reset(rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        interaction.setVisibleSegments(c.shown);
        interaction.setPageSize(c.pageSize);
        interaction.setSelectedSegmentIDs(c.start.selected);
        interaction.setSelectionAnchorID(c.start.anchor);
        interaction.setSelectionFocusID(c.start.focus);
        // perform has to run before the getters below, because they read the state it leaves
        // behind.
        EXPECT_EQ(interaction.perform(c.command), c.expect.time);
        EXPECT_EQ(interaction.selectedSegmentIDs(), c.expect.selected);
        EXPECT_EQ(interaction.selectionAnchorID(), c.expect.anchor);
        EXPECT_EQ(interaction.selectionFocusID(), c.expect.focus);
        EXPECT_EQ(interaction.lastActivatedSegmentID(), c.expect.lastActivated);
    }
}

TEST(TranscriptPanelInteraction, ReturnOnARowWithoutAStartActivatesItAndPlaysNothing) {
    TranscriptPanelInteraction interaction;
    interaction.reset(rows({1, 2}));
    interaction.setVisibleSegments(rows({1, 2, 3}));  // 3 has no start in this transcript
    interaction.setSelectionFocusID(3);
    // Activation and playback are separate results: the row is recorded as last activated even
    // though there is no start to return.
    EXPECT_EQ(interaction.perform(Cmd::activate()), std::nullopt);
    EXPECT_EQ(interaction.lastActivatedSegmentID(), 3);
}

// A plain click replaces a single selected row but adds to a selection of two, so {1, 2} and a
// click on 4 give {1, 2, 4}. Toggling a row off still leaves the anchor and focus on it. A range
// drops whatever lay outside it: {0, 5} with anchor 1 and a click on 3 becomes {1, 2, 3}. It
// starts at the anchor, or at the focus if there is no anchor, and that origin stays the anchor.
// With a hidden origin or none, the clicked row is selected alone and becomes the anchor.
TEST(TranscriptPanelInteraction, ClicksFollowTheStickySelectionRules) {
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> shown;
        Start start;
        ID clicked;
        SelectionClickModifier modifier;
        std::set<ID> selected;
        std::optional<ID> anchor;
        std::optional<ID> focus;
    };
    using M = SelectionClickModifier;
    const auto shown = rows({0, 1, 2, 3, 4, 5});
    const Case cases[] = {
        {"plain with one selected replaces it", shown, {{1}, 1, 1}, 3, M::plain, {3}, 3, 3},
        {"plain with two selected adds", shown, {{1, 2}, 2, 2}, 4, M::plain, {1, 2, 4}, 4, 4},
        {"toggle removes a selected row", shown, {{1, 2}, 2, 2}, 2, M::toggle, {1}, 2, 2},
        {"toggle adds", shown, {{1}, 1, 1}, 4, M::toggle, {1, 4}, 4, 4},
        {"range from the anchor replaces", shown, {{0, 5}, 1, 5}, 3, M::range, {1, 2, 3}, 1, 3},
        {"range upwards", shown, {{4}, 4, 4}, 2, M::range, {2, 3, 4}, 4, 2},
        {"range from the focus without an anchor", shown, {{}, {}, 2}, 4, M::range, {2, 3, 4}, 2, 4},
        {"range with a hidden anchor selects the row alone", rows({0, 1, 3}), {{2}, 2, 2}, 3, M::range, {3}, 3, 3},
        {"range without origin", shown, {}, 3, M::range, {3}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptPanelInteraction interaction;
        interaction.reset(shown);
        interaction.setVisibleSegments(c.shown);
        interaction.setSelectedSegmentIDs(c.start.selected);
        interaction.setSelectionAnchorID(c.start.anchor);
        interaction.setSelectionFocusID(c.start.focus);
        // No case clicks row 0, so a click that recorded an activation would change this value and
        // fail the check below.
        interaction.setLastActivatedSegmentID(0);
        // Set to true beforehand so that a click which dropped the keyboard focus would show up.
        interaction.setKeyboardFocused(true);
        interaction.select(c.clicked, c.modifier);
        EXPECT_EQ(interaction.selectedSegmentIDs(), c.selected);
        EXPECT_EQ(interaction.selectionAnchorID(), c.anchor);
        EXPECT_EQ(interaction.selectionFocusID(), c.focus);
        EXPECT_EQ(interaction.lastActivatedSegmentID(), 0);  // a click plays nothing
        EXPECT_TRUE(interaction.isKeyboardFocused());
    }
}

// The new transcript has IDs 7 and 8, none of them among the displayed rows 0 to 2. That makes it
// visible which state follows the transcript (starts, selection, anchor, focus, last activated,
// keyboard focus) and which waits for its own setter (displayed rows, page size).
TEST(TranscriptPanelInteraction, ResetClearsTheSelectionAndKeepsTheDisplayedRowsAndPageSize) {
    TranscriptPanelInteraction interaction;
    interaction.reset(rows({0, 1, 2}));
    interaction.setVisibleSegments(rows({0, 1, 2}));
    interaction.setPageSize(4);
    interaction.select(1, SelectionClickModifier::plain);
    interaction.setLastActivatedSegmentID(1);
    interaction.setKeyboardFocused(true);
    interaction.reset(rows({7, 8}));
    // The whole map is compared, so starts left over from rows 0 to 2 would fail as well as wrong
    // new ones.
    EXPECT_EQ(interaction.startSecondsByID(), (std::map<ID, double>{{7, 70}, {8, 80}}));
    EXPECT_TRUE(interaction.selectedSegmentIDs().empty());
    EXPECT_EQ(interaction.selectionAnchorID(), std::nullopt);
    EXPECT_EQ(interaction.selectionFocusID(), std::nullopt);
    EXPECT_EQ(interaction.lastActivatedSegmentID(), std::nullopt);
    EXPECT_FALSE(interaction.isKeyboardFocused());
    EXPECT_EQ(interaction.visibleSegmentIDs(), (std::vector<ID>{0, 1, 2}));
    EXPECT_EQ(interaction.pageSize(), 4);
}

TEST(TranscriptPanelInteraction, ARepeatedIndexKeepsItsFirstStartAndOneDisplayedRow) {
    TranscriptPanelInteraction interaction;
    // Index 1 occurs twice, starting at 2 and then at 9. The first start has to win; a plain
    // overwrite while filling the map would leave 9.
    const std::vector<TranscriptSegment> repeated = {
        {0, 0, 1, std::nullopt, "a"}, {1, 2, 1, std::nullopt, "b"}, {1, 9, 1, std::nullopt, "b again"}};
    interaction.reset(repeated);
    interaction.setVisibleSegments(repeated);
    EXPECT_EQ(interaction.startSecondsByID().at(1), 2);
    EXPECT_EQ(interaction.visibleSegmentIDs(), (std::vector<ID>{0, 1}));
    // The first jump only places the focus on row 0. The shifted jump then uses that focus as the
    // origin of the range and selects through the last row, 1, which shows that the duplicate
    // doesn't disturb range selection.
    interaction.perform(Cmd::jump(T::first, false));
    interaction.perform(Cmd::jump(T::last, true));
    EXPECT_EQ(interaction.selectedSegmentIDs(), (std::set<ID>{0, 1}));
}

TEST(TranscriptPanelInteraction, AnEqualValueNotifiesNoObserver) {
    TranscriptPanelInteraction interaction;
    std::vector<PropertyId> changes;
    // A functor connected without a context object is called directly during the emit, so the list
    // is complete when it is compared and no event loop is needed.
    QObject::connect(&interaction, &ObservableObject::changed, [&](PropertyId id) { changes.push_back(id); });
    interaction.setSelectedSegmentIDs({1, 2});
    // Sets ignore insertion order, so this equals the value already held and must not notify.
    interaction.setSelectedSegmentIDs({2, 1});
    interaction.setVisibleSegments(rows({1, 2}));
    interaction.setVisibleSegments(rows({1, 2}));
    interaction.setPageSize(3);  // not observed
    // Comparing the full list checks the order and the number of notifications: five setter calls
    // leave two entries.
    EXPECT_EQ(changes, (std::vector<PropertyId>{TranscriptPanelInteraction::selectedKey,
                                                TranscriptPanelInteraction::visibleKey}));
}

TEST(TranscriptPanelInteraction, KeysMapToCommandsWithoutCtrlAltOrMeta) {
    struct Case {
        const char* name;
        std::optional<Cmd> command;
    };
    // Shift becomes the extend flag of moves and jumps but has no effect on activation, so
    // Shift+Space equals Space. Ctrl, Alt or Meta rules a key out even alongside Shift or the
    // keypad flag.
    const Case cases[] = {
        {"Left", Cmd::move(-1, false)},
        {"Up", Cmd::move(-1, false)},
        {"Right", Cmd::move(1, false)},
        {"Shift+Down", Cmd::move(1, true)},
        {"Home", Cmd::jump(T::first, false)},
        {"Shift+End", Cmd::jump(T::last, true)},
        {"PageUp", Cmd::jump(T::pageUp, false)},
        {"Shift+PageDown", Cmd::jump(T::pageDown, true)},
        {"Return", Cmd::activate()},
        {"Enter", Cmd::activate()},
        {"Space", Cmd::activate()},
        {"Shift+Space", Cmd::activate()},
        {"Shift+Return", Cmd::activate()},
        // Arrows and Enter on the keypad carry its flag; it never disqualifies.
        {"Keypad+Down", Cmd::move(1, false)},
        {"Keypad+Shift+Left", Cmd::move(-1, true)},
        {"Keypad+Enter", Cmd::activate()},
        {"Ctrl+Down", std::nullopt},
        {"Keypad+Ctrl+Up", std::nullopt},
        {"Alt+Left", std::nullopt},
        {"Meta+Space", std::nullopt},
        {"Tab", std::nullopt},
        {"Escape", std::nullopt},
        {"Shift+Tab", std::nullopt},
        {"Alt+Home", std::nullopt},
        {"Meta+Return", std::nullopt},
        {"Shift+Ctrl+Up", std::nullopt},
        {"A", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = transcriptKeyByName(c.name);
        // Must be an ASSERT, since the next line dereferences the optional. Names such as Tab and
        // Ctrl+Down have to parse too; it is the mapping to a command that yields nothing for
        // them.
        ASSERT_TRUE(key);
        const auto command = transcriptKeyCommand(key->first, key->second);
        // The key mapping has its own result type, which panelCommand converts. The explicit
        // optional gives both branches of the conditional a common type with nullopt.
        EXPECT_EQ(command ? std::optional<Cmd>(panelCommand(*command)) : std::nullopt, c.command);
    }
    EXPECT_EQ(transcriptKeyByName("Hyper+Down"), std::nullopt);
    EXPECT_EQ(transcriptKeyByName(""), std::nullopt);
}

}  // namespace
}  // namespace tovrin
