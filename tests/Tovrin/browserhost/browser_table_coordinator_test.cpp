// The table host's headless rules: which key does what, where an arrow key
// moves, and the coordinator's key, clear and drop calls over a real state.
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browserhost/browser_table_coordinator.h"

#include "tests/Tovrin/browserhost/browser_host_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using namespace browserhost_test;

// Shift and the keypad flag leave a key's meaning as it is, while Control, Alt or Meta turn an
// arrow key into inherited. Left and Right act as Up and Down, and Backspace does not count as
// Delete.
TEST(BrowserTableKeysTest, KeysMapToTheirActions) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        BrowserTableKeyAction action;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, BrowserTableKeyAction::activate},
        {Qt::Key_Enter, Qt::KeypadModifier, BrowserTableKeyAction::activate},
        {Qt::Key_Space, Qt::NoModifier, BrowserTableKeyAction::activate},
        {Qt::Key_Delete, Qt::NoModifier, BrowserTableKeyAction::moveToTrash},
        {Qt::Key_Backspace, Qt::NoModifier, BrowserTableKeyAction::inherited},
        {Qt::Key_Up, Qt::NoModifier, BrowserTableKeyAction::moveUp},
        {Qt::Key_Left, Qt::ShiftModifier, BrowserTableKeyAction::moveUp},
        {Qt::Key_Down, Qt::ShiftModifier, BrowserTableKeyAction::moveDown},
        {Qt::Key_Right, Qt::KeypadModifier, BrowserTableKeyAction::moveDown},
        {Qt::Key_Down, Qt::ControlModifier, BrowserTableKeyAction::inherited},
        {Qt::Key_Up, Qt::AltModifier, BrowserTableKeyAction::inherited},
        {Qt::Key_Up, Qt::MetaModifier, BrowserTableKeyAction::inherited},
        {Qt::Key_A, Qt::ControlModifier, BrowserTableKeyAction::inherited},
        {Qt::Key_F, Qt::NoModifier, BrowserTableKeyAction::inherited},
    };
    for (const auto& c : cases)
        EXPECT_EQ(browserTableKeyAction(c.key, c.modifiers), c.action) << "key " << c.key << " modifiers " << c.modifiers;
}

// With no current row, a step down starts at row 0 and a step up at the last row, 5 - 1 = 4. A
// current row that no longer exists is clamped too: 7 + 1 = 8 becomes 4 in five rows. An empty
// table has no target.
TEST(BrowserTableKeysTest, MoveTargetsClampToTheRows) {
    const struct {
        std::optional<int> current;
        int step, rows;
        std::optional<int> target;
    } cases[] = {
        {std::nullopt, 1, 5, 0},  {std::nullopt, -1, 5, 4}, {0, -1, 5, 0}, {4, 1, 5, 4},
        {2, 1, 5, 3},             {2, -1, 5, 1},            {7, 1, 5, 4},  {std::nullopt, 1, 0, std::nullopt},
    };
    // The -1 only lets the failure message print a missing row; the function itself receives the
    // optional.
    for (const auto& c : cases)
        EXPECT_EQ(browserTableMoveTarget(c.current, c.step, c.rows), c.target)
            << "from " << c.current.value_or(-1) << " by " << c.step << " in " << c.rows;
}

class BrowserTableCoordinatorTest : public ::testing::Test {
protected:
    BrowserTableCoordinatorTest() {
        m_folder = fs::canonical(m_temp.path()) / "Clips";
        fs::create_directories(m_folder / "Sub");
        for (const char* name : {"a.mov", "b.mov"}) std::ofstream(m_folder / name) << name;
        // The dragged file lies outside "Clips", so both the folder and its subfolder are a new
        // place for it.
        std::ofstream(fs::canonical(m_temp.path()) / "incoming.txt") << "x";
        // The tests rely on these rows: 0 is the folder "Sub", 1 is a.mov and 2 is b.mov.
        m_items = {fileItem(m_folder / "Sub", MediaKind::folder, true), fileItem(m_folder / "a.mov"), fileItem(m_folder / "b.mov")};
        m_state.locationsDestination().setLibraryDestination(LibraryDestination::directory(m_folder));
        m_state.locationsDestination().setCurrentFolder(m_folder);
        // The state and the coordinator get the same items. The coordinator works with rows and
        // the state with item IDs, so differing lists would make the two disagree.
        m_state.browserListing().setFolderSnapshot(FolderSnapshot{m_folder, m_items});
        m_coordinator.setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(m_calls));
        m_coordinator.updateItems(m_items);
    }

    // Reading the names empties the record, so each check sees only the calls made since the one
    // before.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const Json& call : m_calls) out.push_back(call.at("call").get<std::string>());
        m_calls.clear();
        return out;
    }
    // The drag offers both copy and move with no modifier held, and validating it over "Sub"
    // yields the feedback for a move.
    BrowserDragInfo drag() const {
        return {{fs::canonical(m_temp.path()) / "incoming.txt"}, Qt::CopyAction | Qt::MoveAction, Qt::NoModifier};
    }

    // The order of the members matters: the services use the temporary folder, the state uses the
    // services' inputs and the coordinator points at the state. In reverse, the coordinator is
    // destroyed first.
    test::TempFolder m_temp;
    fs::path m_folder;
    std::vector<FileItem> m_items;
    test::AppStateServices m_services{m_temp / "support", m_temp / "config",
                                      {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    AppState m_state{m_services.inputs};
    std::vector<Json> m_calls;
    BrowserTableCoordinator m_coordinator{&m_state};
};

TEST_F(BrowserTableCoordinatorTest, KeysAndClearingAskTheStateOnlyOutsideAnUpdateReturnOnceItEnds) {
    m_state.browserSelection().selectSingleItem(m_items[1]);
    // Until the matching end call, Delete, clearing and moving are dropped for good, while Return
    // is remembered and carried out once the update ends.
    m_coordinator.beginExternalUpdate();
    m_coordinator.onActivationKey();
    m_coordinator.onDeleteKey();
    m_coordinator.onClearSelection();
    EXPECT_TRUE(m_coordinator.onMoveSelection(2, false).empty());
    EXPECT_TRUE(names().empty());
    m_coordinator.endExternalUpdate();
    // Return is not lost to the update: it opens the selection after it.
    EXPECT_EQ(names(), (std::vector<std::string>{"activateSelectedItem"}));
    // The selection is still a.mov, so the clear asked for during the update was not made up for
    // afterwards.
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), std::optional(m_items[1].id));

    m_coordinator.onActivationKey();
    m_coordinator.onDeleteKey();
    EXPECT_EQ(names(), (std::vector<std::string>{"activateSelectedItem", "requestMoveToTrash"}));
    // The extending move goes from the selected row 1 to row 2 and returns both rows.
    EXPECT_EQ(m_coordinator.onMoveSelection(2, true), (std::vector<int>{1, 2}));
    EXPECT_EQ(names(), (std::vector<std::string>{"updateBrowserSelection"}));
    // The active row is the one moved to, not row 1 where the selection began.
    EXPECT_EQ(m_coordinator.activeSelectionIndex(), 2);
    // A plain move keeps a multi-selection (the state's rule) and focuses the row.
    EXPECT_EQ(m_coordinator.onMoveSelection(0, false), (std::vector<int>{1, 2}));
    // The active row can lie outside the selection: it is 0 here while rows 1 and 2 stay selected.
    EXPECT_EQ(m_coordinator.activeSelectionIndex(), 0);
    EXPECT_EQ(m_coordinator.onMoveSelection(9, false), std::vector<int>{}) << "no item at the row";
    // Clearing has to reset the active row as well as the selected IDs, or a later move would
    // start from a row the user had left.
    m_coordinator.onClearSelection();
    EXPECT_TRUE(m_state.browserSelection().selectedItemIDs().empty());
    EXPECT_EQ(m_coordinator.activeSelectionIndex(), std::nullopt);
}

TEST_F(BrowserTableCoordinatorTest, DropsGoToAFolderRowOrTheBackgroundAndAFileRowRefusesThem) {
    // Validation does two things: it returns the destination and the row, and it puts the feedback
    // text into the state.
    const auto onFolder = m_coordinator.validateDrop(0, drag());
    ASSERT_TRUE(onFolder.has_value());
    EXPECT_EQ(onFolder->destination, m_folder / "Sub");
    EXPECT_EQ(onFolder->onRow, 0);
    EXPECT_EQ(m_state.fileActions().browserDropFeedback(), "Move to Sub");

    EXPECT_EQ(m_coordinator.validateDrop(1, drag()), std::nullopt);
    // A refusal must also remove the text left by the row before, or "Move to Sub" would still
    // show over a file.
    EXPECT_EQ(m_state.fileActions().browserDropFeedback(), std::nullopt);

    // No row means the background, which stands for the folder being shown; onRow stays empty
    // because no single row is the target.
    const auto background = m_coordinator.validateDrop(std::nullopt, drag());
    ASSERT_TRUE(background.has_value());
    EXPECT_EQ(background->destination, m_folder);
    EXPECT_EQ(background->onRow, std::nullopt);

    // Row 1 is a file, so the drop is refused and nothing is recorded. That is why the first
    // recorded call belongs to row 7 and the second to row 0.
    EXPECT_FALSE(m_coordinator.acceptDrop(1, drag()));
    EXPECT_TRUE(m_coordinator.acceptDrop(7, drag())) << "past the rows: the background";
    EXPECT_TRUE(m_coordinator.acceptDrop(0, drag()));
    // Asserted because both entries are read by index below.
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[0].at("destination").get<std::string>(), m_folder.string());
    EXPECT_EQ(m_calls[1].at("destination").get<std::string>(), (m_folder / "Sub").string());
    // Row 0 took a drop just before, so this refusal comes from the empty drag and not from the
    // row.
    EXPECT_FALSE(m_coordinator.acceptDrop(0, {})) << "a drag without files";
}

}  // namespace
}  // namespace tovrin
