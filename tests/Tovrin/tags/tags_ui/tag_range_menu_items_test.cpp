/*
 * Builds the Moment rows of a menu for one file and playhead time, checks their titles and enabled
 * state, then runs their actions against a real but temporary app state. The pending start in that
 * state links the steps: "Start Moment" writes it, later calls read it to offer the move, end and
 * clear rows, and tagging or clearing drops it. Rows are a snapshot, so the tests build them again
 * after a change. Tagging must also pause playback, which a counter records, and opens the tag
 * sheet some time later.
 */
#include "Tovrin/tags/tags_ui/tag_range_menu_items.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// The members depend on each other in the order declared: services need the folder, the state
// needs the services. Destruction runs backwards, so the state goes first.
class TagRangeMenuItemsTest : public ::testing::Test {
protected:
    test::TempFolder m_folder;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state = m_services.makeState();
    const std::filesystem::path m_url = m_folder / "media" / "clip.mov";
    int m_pauses = 0;

    // Each call reads the pending start afresh for the fixture's file and the given playhead. The
    // pause callback only counts, so a test can tell which rows pause.
    std::vector<TagRangeMenuItem> items(double t) {
        return tagRangeMenuItems({m_state->tags(), m_state->services().userTags(), m_url, t, std::nullopt, [this] { ++m_pauses; }});
    }
    // The result points into the vector passed in and is null when no row has the identifier, so
    // it must not be kept longer than the vector.
    static const TagRangeMenuItem* find(const std::vector<TagRangeMenuItem>& items, const std::string& id) {
        for (const auto& item : items)
            if (item.identifier == id) return &item;
        return nullptr;
    }
};

TEST_F(TagRangeMenuItemsTest, RowsFollowThePendingStartOfThisFile) {
    struct Case {
        std::string name;
        std::optional<PendingTagRangeStart> pending;
        double t;
        std::vector<std::string> titles;
        std::vector<bool> enabled;
    };
    // The end row needs a playhead strictly past the start: 72 after 5 enables it, while 5 after 5
    // and 12 after 20 leave it in place but disabled. A start in another file counts as none, and
    // a playhead that is not a number reads 00:00.
    const std::vector<Case> cases{
        {"no start", std::nullopt, 12.4, {"Tags…", "Tag at Playhead (00:12)…", "Start Moment"}, {true, true, true}},
        {"a start of another file", PendingTagRangeStart{m_folder / "other.mov", 3}, 12,
         {"Tags…", "Tag at Playhead (00:12)…", "Start Moment"}, {true, true, true}},
        {"past the start",
         PendingTagRangeStart{m_url, 5},
         72,
         {"Tags…", "Tag at Playhead (01:12)…", "Move Moment Start (00:05)", "Tag Moment 00:05\u201301:12…",
          "Clear Moment Start"},
         {true, true, true, true, true}},
        {"at the start the end is offered disabled",
         PendingTagRangeStart{m_url, 5},
         5,
         {"Tags…", "Tag at Playhead (00:05)…", "Move Moment Start (00:05)", "Tag Moment 00:05\u201300:05…",
          "Clear Moment Start"},
         {true, true, true, false, true}},
        {"a start after the playhead: the end disabled",
         PendingTagRangeStart{m_url, 20},
         12,
         {"Tags…", "Tag at Playhead (00:12)…", "Move Moment Start (00:20)", "Tag Moment 00:20–00:12…",
          "Clear Moment Start"},
         {true, true, true, false, true}},
        {"a playhead not a number reads as the start", std::nullopt, std::numeric_limits<double>::quiet_NaN(),
         {"Tags…", "Tag at Playhead (00:00)…", "Start Moment"}, {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the start even when the case has none, which clears what the previous case left in
        // the shared state.
        m_state->tags().setPendingTagRangeStart(c.pending);
        std::vector<std::string> titles;
        std::vector<bool> enabled;
        for (const auto& item : items(c.t)) {
            titles.push_back(item.title);
            enabled.push_back(item.isEnabled);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(enabled, c.enabled);
    }
    // The last case left no pending start, so these rows are the short list without an end.
    const auto rows = items(20);
    EXPECT_NE(find(rows, "tags.moment"), nullptr);
    EXPECT_NE(find(rows, "tags.rangeStart"), nullptr);
    EXPECT_EQ(find(rows, "tags.rangeEnd"), nullptr) << "no end without a start";
}

TEST_F(TagRangeMenuItemsTest, TheTwoStepMomentStartsMovesTagsAndClears) {
    // Start: the playhead (clamped to 0), no pause.
    find(items(-3), "tags.rangeStart")->action();
    EXPECT_EQ(m_state->tags().pendingTagRangeStartSeconds(m_url), 0.0);
    // The temporary vector lives until the end of the full expression, so the row is still valid
    // while its action runs. A second start replaces the first: 0 becomes 7.5.
    find(items(7.5), "tags.rangeStart")->action();
    EXPECT_EQ(m_state->tags().pendingTagRangeStartSeconds(m_url), 7.5);
    EXPECT_EQ(m_pauses, 0);

    // Clear abandons it.
    items(9).back().action();
    // The clear row is the last one while a start is pending, which is why back() reached it.
    EXPECT_FALSE(m_state->tags().pendingTagRangeStartSeconds(m_url));

    // Past the start the end pauses, clears the start and opens the sheet for the range.
    m_state->tags().setPendingTagRangeStart(PendingTagRangeStart{m_url, 2});
    // The action has to read the start before clearing it: with 2 pending and the playhead at 9,
    // the sheet must get the range 2 to 9.
    find(items(9), "tags.rangeEnd")->action();
    EXPECT_EQ(m_pauses, 1);
    EXPECT_FALSE(m_state->tags().pendingTagRangeStartSeconds(m_url));
    // The start is already gone when the action returns, but the sheet's selection arrives later
    // through the event loop.
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_state->userTags().sheetSelections().empty(); }));
    EXPECT_EQ(m_state->userTags().sheetSelections(),
              (std::vector<UserTagSelection>{{m_url, UserTagExtent::range(MomentInterval(2, 9))}}));
}

TEST_F(TagRangeMenuItemsTest, TagAtPlayheadPausesAndClearsTheStart) {
    m_state->tags().setPendingTagRangeStart(PendingTagRangeStart{m_url, 2});
    // Tagging a single point abandons a half-made range too, so the start at 2 must not survive
    // it.
    find(items(4), "tags.moment")->action();
    EXPECT_EQ(m_pauses, 1);
    EXPECT_FALSE(m_state->tags().pendingTagRangeStartSeconds(m_url));
}

TEST_F(TagRangeMenuItemsTest, ActionsOutlivingTheirStateDoNothing) {
    auto rows = items(4);
    // A menu can still be open when the state goes away. The rows were built before, so every
    // action has to notice that its state is gone before it touches it, and before it pauses.
    m_state.reset();
    for (const auto& row : rows) row.action();
    EXPECT_EQ(m_pauses, 0) << "nothing to tag, so nothing pauses";
}

}  // namespace
}  // namespace tovrin
