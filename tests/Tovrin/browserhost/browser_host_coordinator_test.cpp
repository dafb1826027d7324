// The coordinator between a host's rows and the state's item IDs: the one
// item index and its in-place changes, clicks deferred during an external
// update and replayed after it, native selections and their echo rules,
// activation and the viewport recorded before each change.
#include "tests/Tovrin/browserhost/browser_host_test_support.h"
#include "Tovrin/appstate/browser/browser_selection.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace tovrin::browserhost_test {
namespace {

// The folder is only a name: items are made from paths below it and compared by path.
const URL kFolder = "/m/Trip";

// An item's ID is its full path, so this gives the ID of the item with that name.
URL at(const std::string& name) { return kFolder / name; }

std::vector<FileItem> itemsNamed(std::initializer_list<const char*> names) {
    std::vector<FileItem> items;
    for (const char* name : names) items.push_back(fileItem(at(name)));
    return items;
}

std::vector<std::string> namesOf(const std::vector<URL>& ids) {
    std::vector<std::string> names;
    for (const URL& id : ids) names.push_back(id.filename().string());
    return names;
}

// The coordinator hands out its order as string keys. Turning each key back into an ID before
// taking the name also checks that the keys can be converted back.
std::vector<std::string> orderedNames(const BrowserHostCoordinatorBase& coordinator) {
    std::vector<std::string> names;
    for (const QString& key : coordinator.orderedItemIDs()) names.push_back(browserItemID(key).filename().string());
    return names;
}

// Five items, a to e, in rows 0 to 4. The host is declared first because the reference and the
// model tester both reach into it, and the tester is destroyed before the model it watches.
class CoordinatorTest : public ::testing::Test {
protected:
    HostFixture host{kFolder, itemsNamed({"a", "b", "c", "d", "e"})};
    BrowserHostCoordinatorBase& coordinator = host.coordinator;
    // The tester checks the model after each change signal and aborts the run on an inconsistency,
    // so every test here also covers the row inserts, moves and removals behind updateItems.
    QAbstractItemModelTester tester{&coordinator.model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(CoordinatorTest, UpdateItemsReportsOnlyItemsChangedInPlaceAndKeepsOneIndex) {
    // Works on its own copy and changes only the file size, so the ID stays the same while the
    // content differs.
    const auto sized = [](std::vector<FileItem> items, const char* name, std::int64_t size) {
        for (auto& item : items)
            if (item.id.filename() == name) item.fileSize = size;
        return items;
    };
    const struct {
        const char* what;
        std::vector<FileItem> items;
        // Reported are the items that were listed before and now differ in content, wherever they
        // stand: "a" goes from row 0 to row 2 with a new size and is reported. The inserted "x" is
        // not, nor are items that only changed place.
        std::vector<std::string> order, changed;
    } cases[] = {
        {"the same items", itemsNamed({"a", "b", "c", "d", "e"}), {"a", "b", "c", "d", "e"}, {}},
        {"one changed in place", sized(itemsNamed({"a", "b", "c", "d", "e"}), "c", 9), {"a", "b", "c", "d", "e"}, {"c"}},
        {"reordered", itemsNamed({"e", "d", "c", "b", "a"}), {"e", "d", "c", "b", "a"}, {}},
        {"moved and changed, one inserted", sized(itemsNamed({"b", "x", "a", "c", "d", "e"}), "a", 4),
         {"b", "x", "a", "c", "d", "e"}, {"a"}},
        {"an ID repeated keeps its first place", itemsNamed({"b", "a", "b", "c"}), {"b", "a", "c"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts again from the same five items, because the answer of the second update
        // depends on what was listed before it.
        coordinator.updateItems(itemsNamed({"a", "b", "c", "d", "e"}));
        EXPECT_EQ(namesOf(coordinator.updateItems(c.items)), c.changed);
        EXPECT_EQ(orderedNames(coordinator), c.order);
        for (std::size_t row = 0; row < c.order.size(); ++row) {
            // The ID lookup and the row lookup must be exact inverses. A duplicate counted twice
            // would shift the rows behind it: in b, a, b, c the item "c" has to be in row 2, not
            // 3.
            EXPECT_EQ(coordinator.indexByID(at(c.order[row])), std::optional<int>(static_cast<int>(row)));
            EXPECT_EQ(coordinator.item(static_cast<int>(row))->id, at(c.order[row]));
        }
        EXPECT_EQ(coordinator.indexByID(at("gone")), std::nullopt);
        // The first row past the end, a negative row and an unknown ID all answer with nothing, so
        // callers need no range check of their own.
        EXPECT_EQ(coordinator.item(static_cast<int>(c.order.size())), std::nullopt);
        EXPECT_EQ(coordinator.item(-1), std::nullopt);
    }
}

TEST_F(CoordinatorTest, AClickRecordsTheViewportThenSelectsAndAnswersTheRows) {
    // Row 1 is the leading visible item, so the recorded viewport must name "b" and not the
    // clicked "c".
    host.viewport.leading = 1;
    auto rows = coordinator.pointerSelection(2, Qt::NoModifier);
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, std::vector<int>{2});
    // The order counts: the viewport is recorded first, while it still describes what was on
    // screen before the selection changed.
    ASSERT_EQ(host.calls.size(), 2U);
    EXPECT_EQ(host.calls[0].at("call"), "recordBrowserViewport");
    EXPECT_EQ(host.calls[0].at("leading"), at("b").string());
    EXPECT_EQ(host.calls[0].at("offset"), 120.0);
    EXPECT_EQ(host.calls[1].at("call"), "updateBrowserSelection");
    EXPECT_EQ(host.calls[1].at("ordered"), 5);
    host.calls.clear();

    // Shift extends from the anchor, Ctrl adds (and wins over Shift).
    EXPECT_EQ(coordinator.pointerSelection(0, Qt::ShiftModifier), std::optional(std::vector<int>{0, 1, 2}));
    // Shift moves the focus to the clicked "a" while the anchor stays at row 2, which is how rows
    // 0 to 2 come to be selected.
    EXPECT_EQ(host.state.browserSelection().selectedItemID(), std::optional(at("a")));
    // Row 3 is missing from the result, which proves that Ctrl won: extending with Shift would
    // have filled the gap up to row 4.
    EXPECT_EQ(coordinator.pointerSelection(4, Qt::ControlModifier | Qt::ShiftModifier),
              std::optional(std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(host.calls.back().at("ctrl"), true);

    // Past the items: nothing at all.
    host.calls.clear();
    EXPECT_EQ(coordinator.pointerSelection(5, Qt::NoModifier), std::nullopt);
    EXPECT_TRUE(host.calls.empty());
    // The click was dropped, not put off, so it cannot come back after a later update.
    EXPECT_EQ(coordinator.deferredPointerSelectionCount(), 0U);
}

TEST_F(CoordinatorTest, AViewportAnswerOutsideTheItemsRecordsNothingButTheClickStillSelects) {
    // With five items, 5 is the first invalid row; -1 and no answer at all are the other ways a
    // viewport can fail to name an item.
    for (const std::optional<int> leading : {std::optional<int>(5), std::optional<int>(-1), std::optional<int>()}) {
        host.viewport.leading = leading;
        host.calls.clear();
        coordinator.pointerSelection(3, Qt::NoModifier);
        EXPECT_EQ(host.takeCallNames(), std::vector<std::string>{"updateBrowserSelection"});
        EXPECT_EQ(host.state.browserSelection().selectedItemIDs(), std::set<URL>{at("d")});
    }
    // The host view gone: no viewport either.
    host.viewport.leading = 0;
    auto gone = std::make_unique<QObject>();
    // The second argument ties the source to the life of a host view. Once that object is
    // destroyed the source is no longer asked, although its leading row 0 would be valid.
    coordinator.setViewportSource(&host.viewport, gone.get());
    gone.reset();
    coordinator.pointerSelection(1, Qt::NoModifier);
    EXPECT_EQ(host.takeCallNames(), std::vector<std::string>{"updateBrowserSelection"});
}

TEST_F(CoordinatorTest, ClicksDuringAnExternalUpdateReplayAfterItInOrderWithTheirModifiers) {
    std::vector<std::vector<int>> shown;
    coordinator.onDeferredPointerSelection = [&](const std::vector<int>& rows) { shown.push_back(rows); };
    coordinator.beginExternalUpdate();
    coordinator.beginExternalUpdate();  // nested
    // An empty answer during an update means the click was queued, so there are no rows to show
    // yet. The same answer outside an update means a row past the items.
    EXPECT_EQ(coordinator.pointerSelection(1, Qt::NoModifier), std::nullopt);
    EXPECT_EQ(coordinator.pointerSelection(3, Qt::ControlModifier), std::nullopt);
    EXPECT_EQ(coordinator.pointerSelection(4, Qt::NoModifier), std::nullopt);
    EXPECT_EQ(coordinator.deferredPointerSelectionCount(), 3U);
    // The update removes e: its click goes.
    coordinator.updateItems(itemsNamed({"a", "b", "c", "d"}));
    // This ends only the inner update. Nothing may be replayed before the depth is back at 0,
    // since the items could still change.
    coordinator.endExternalUpdate();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(shown.empty());

    coordinator.endExternalUpdate();
    // Two pairs of calls for three clicks: row 1, then row 3 with Ctrl. The click on "e" found its
    // item gone and was left out.
    EXPECT_EQ(host.takeCallNames(), (std::vector<std::string>{"recordBrowserViewport", "updateBrowserSelection",
                                                              "recordBrowserViewport", "updateBrowserSelection"}));
    ASSERT_EQ(shown.size(), 1U);
    // The closure is called once after the whole replay, with the final rows 1 and 3, and not
    // after each click.
    EXPECT_EQ(shown[0], (std::vector<int>{1, 3}));
    EXPECT_EQ(coordinator.deferredPointerSelectionCount(), 0U);

    // Unbalanced ends stay at 0; with nothing deferred the closure is not called.
    coordinator.endExternalUpdate();
    // An end without a begin must not take the depth below 0, or the next update would count as
    // finished while still running.
    EXPECT_EQ(coordinator.externalUpdateDepth(), 0);
    EXPECT_EQ(shown.size(), 1U);

    // Every deferred click vanished: the closure still hears the selection.
    coordinator.beginExternalUpdate();
    coordinator.pointerSelection(0, Qt::NoModifier);
    coordinator.updateItems(itemsNamed({"b", "c", "d"}));
    coordinator.endExternalUpdate();
    EXPECT_TRUE(host.calls.empty());
    ASSERT_EQ(shown.size(), 2U);
    // "b" and "d" were still selected from the replay above. With "a" removed they moved from rows
    // 1 and 3 to rows 0 and 2, so the closure has to report the new rows even though no click was
    // left to replay.
    EXPECT_EQ(shown[1], (std::vector<int>{0, 2}));
}

// A native selection reported during the host's own selection write or during an update is dropped
// for good. Unlike a click it is not queued: the calls are still empty after both scopes have
// closed.
TEST_F(CoordinatorTest, NativeSelectionsReachTheStateOnlyOutsideUpdatesAndSelectionWrites) {
    {
        BrowserHostCoordinatorBase::NativeSelectionSync sync(coordinator);
        coordinator.nativeSelectionChanged(1, {1});
    }
    {
        BrowserHostCoordinatorBase::ExternalUpdate update(coordinator);
        coordinator.nativeSelectionChanged(1, {1});
    }
    EXPECT_TRUE(host.calls.empty());

    const struct {
        const char* what;
        // The given primary takes the focus if it is a listed row; otherwise the lowest valid row
        // does. With primary 9 and rows 3, 1 and 7, both 9 and 7 lie outside the five items, which
        // leaves "b" and "d" with the focus on "b".
        std::optional<int> primary;
        std::vector<int> rows;
        std::set<URL> selected;
        std::optional<URL> focus;
    } cases[] = {
        {"the primary index given", 3, {4, 1, 3}, {at("b"), at("d"), at("e")}, at("d")},
        {"no primary: the lowest row", std::nullopt, {4, 2}, {at("c"), at("e")}, at("c")},
        {"a primary outside the items: the lowest row", 9, {3, 1, 7}, {at("b"), at("d")}, at("b")},
        {"empty clears", std::nullopt, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.calls.clear();
        coordinator.nativeSelectionChanged(c.primary, c.rows);
        // The same two calls are made for the empty selection too: clearing is a change like the
        // others and records the viewport first.
        EXPECT_EQ(host.takeCallNames(), (std::vector<std::string>{"recordBrowserViewport", "applyHostSelection"}));
        EXPECT_EQ(host.state.browserSelection().selectedItemIDs(), c.selected);
        EXPECT_EQ(host.state.browserSelection().selectedItemID(), c.focus);
    }
}

// A selection made by key is meant by the user, so during an update it is queued like a click,
// where a plain native selection would be dropped.
TEST_F(CoordinatorTest, AKeyedSelectionDuringAnUpdateReachesTheStateWhenItEndsInTurnWithTheClicks) {
    // Outside an update it is a native selection at once.
    coordinator.deferKeyedSelection(1, {1});
    EXPECT_EQ(host.takeCallNames(), (std::vector<std::string>{"recordBrowserViewport", "applyHostSelection"}));
    EXPECT_EQ(host.state.browserSelection().selectedItemIDs(), std::set<URL>{at("b")});

    // Inside the host's own write it is the write's echo.
    {
        BrowserHostCoordinatorBase::NativeSelectionSync sync(coordinator);
        coordinator.deferKeyedSelection(0, {0});
    }
    // Checked after the scope has closed: the echo was dropped and not kept for later.
    EXPECT_TRUE(host.calls.empty());

    // During an update: a click, then Ctrl+A twice (the later one stands),
    // and the update takes "e" away: "a" selected first, then all still listed.
    coordinator.beginExternalUpdate();
    coordinator.pointerSelection(0, Qt::NoModifier);
    coordinator.deferKeyedSelection(std::nullopt, {0, 1});
    coordinator.deferKeyedSelection(4, {0, 1, 2, 3, 4});
    EXPECT_TRUE(host.calls.empty());
    // Two entries for three inputs, as the second keyed selection replaced the first. The click
    // before them keeps its own place in the queue.
    EXPECT_EQ(coordinator.deferredPointerSelectionCount(), 2U);
    coordinator.updateItems(itemsNamed({"a", "b", "c", "d"}));
    coordinator.endExternalUpdate();
    // The click is replayed before the keyed selection. In the other order the click on "a" would
    // have reduced the full selection to one item.
    EXPECT_EQ(host.takeCallNames(), (std::vector<std::string>{"recordBrowserViewport", "updateBrowserSelection",
                                                              "recordBrowserViewport", "applyHostSelection"}));
    EXPECT_EQ(host.state.browserSelection().selectedItemIDs(), (std::set<URL>{at("a"), at("b"), at("c"), at("d")}));
    EXPECT_EQ(host.state.browserSelection().selectedItemID(), at("a"))
        << "the primary went with e: the first still listed";
}

// Activation takes no row and acts on whatever is selected. The viewport goes first here too, as
// it has to be recorded before the view is left.
TEST_F(CoordinatorTest, ADoubleClickRecordsTheViewportThenActivates) {
    coordinator.handleDoubleClick();
    EXPECT_EQ(host.takeCallNames(), (std::vector<std::string>{"recordBrowserViewport", "activateSelectedItem"}));
}

TEST_F(CoordinatorTest, ActivationsDuringAnExternalUpdateOpenOnceItEndsAfterTheClicksBeforeThem) {
    // Steps: a row clicked, 'A' an activation (the Return key), 'D' a
    // double-click; then the calls when the updates end and the item focused.
    const std::vector<std::string> activated = {"recordBrowserViewport", "activateSelectedItem"};
    // Each step makes a pair of calls, so the expected lists can be put together from these two
    // pairs.
    const std::vector<std::string> selected = {"recordBrowserViewport", "updateBrowserSelection"};
    // Joins two call lists in order; nested, it describes longer runs, such as select, activate,
    // select.
    const auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Activations share one queue with the clicks, so each acts on the selection as it stood at
    // its turn. For "1A3" row 1 is selected and opened before row 3 is selected, which ends with
    // the focus on "d". Activations in a row count as one: "AAD" opens once.
    const struct {
        const char* what;
        int depth;
        std::string steps;
        std::vector<std::string> calls;
        std::string focused;
    } cases[] = {
        {"Return alone opens the item already selected", 1, "A", activated, "c"},
        {"a double-click opens the row it clicked, not the one selected before", 1, "1D", then(selected, activated), "b"},
        {"a run of activations opens once, after the outermost update", 2, "AAD", activated, "c"},
        {"an activation between two clicks opens the first", 1, "1A3",
         then(then(selected, activated), selected), "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Row 2 is selected before any update begins, so "c" is the item that an activation
        // without a click before it opens.
        coordinator.pointerSelection(2, Qt::NoModifier);
        host.calls.clear();
        for (int level = 0; level < c.depth; ++level) coordinator.beginExternalUpdate();
        for (const char step : c.steps) {
            if (step == 'A')
                coordinator.onActivationKey();
            else if (step == 'D')
                coordinator.handleDoubleClick();
            else
                coordinator.pointerSelection(step - '0', Qt::NoModifier);
        }
        // Starts at 1 to leave the outermost update open. With a depth of 1 it does nothing, and
        // the check below then covers the time before the only end.
        for (int level = 1; level < c.depth; ++level) coordinator.endExternalUpdate();
        EXPECT_TRUE(host.calls.empty());
        coordinator.endExternalUpdate();
        EXPECT_EQ(host.takeCallNames(), c.calls);
        EXPECT_EQ(host.state.browserSelection().selectedItemID(), std::optional(at(c.focused)));
        // An entry left in the queue would be replayed in the next row of the table.
        EXPECT_EQ(coordinator.deferredPointerSelectionCount(), 0U);
    }
}

// The items live in the coordinator, so they can be set and looked up without a state; only what
// has to read or change the state falls away.
TEST(CoordinatorWithoutState, EveryOperationDoesNothingOnceTheStateIsGone) {
    BrowserHostCoordinatorBase coordinator(nullptr);
    coordinator.updateItems(itemsNamed({"a", "b"}));
    // The answer holds a list of rows that is empty. That differs from no answer, which would mean
    // a queued click or a row past the items.
    EXPECT_EQ(coordinator.pointerSelection(0, Qt::NoModifier), std::optional(std::vector<int>{}));
    EXPECT_TRUE(coordinator.selectedIndexes().empty());
    // These two calls return nothing to check; the test passes if they come back without touching
    // the missing state.
    coordinator.nativeSelectionChanged(0, {0});
    coordinator.handleDoubleClick();
    EXPECT_EQ(coordinator.dropDestination(std::nullopt), std::nullopt);
    EXPECT_FALSE(coordinator.performDrop({{at("a")}, Qt::CopyAction, {}}, kFolder, LibraryDropOperation::copy));
    EXPECT_FALSE(coordinator.contextMenu(0)->entries.empty());  // the menu still builds, without its conditional parts
}

}  // namespace
}  // namespace tovrin::browserhost_test
