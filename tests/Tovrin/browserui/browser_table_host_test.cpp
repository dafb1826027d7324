// The browser's table host over a real state of a temporary folder, on the
// offscreen platform: selection kept with the state without echoes, clicks
// during an update replayed, updates that keep selection and scroll, keys,
// drops, restoration on a revisit and the trace of a press and drag.
#include "Tovrin/browserui/browser_table_host.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/browserui/browser_table_cell.h"
#include "Tovrin/browserui/browser_table_view.h"
#include "Tovrin/menucommands/menucommands_ui/library_menu_bar.h"
#include "Tovrin/uikit/focused_values.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/support/app_state_services.h"
#include "tests/support/recording_browser_host_calls.h"
#include "tests/support/widget_harness.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

// Runs a real table host over an application state whose listing comes from files written to a
// temporary folder. A test writes its files, loads the folder and then lets the first host() call
// build and show the table with a call recorder attached. Input enters as Qt events on the view or
// as changes of the state, and settle() runs the bindings and the event loop that carry it across.
// Checks compare the state's selection, the view's rows, the host's report and the recorded calls.
// The tracking gate and the drag recorder are shared beyond one host, so a test that changes them
// puts them back.
class BrowserTableHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFixedFontAndLocale();
        // Ids are compared as m_folder plus a name, so the folder needs its resolved spelling in
        // case the temporary path runs through a link. Canonical needs an existing path, hence
        // "Clips" is appended afterwards.
        m_folder = fs::canonical(m_temporary.folder.path()) / "Clips";
        // Creates "Clips" and "Sub" in one call. "Sub" takes row 0 in the listing, which shifts
        // the files by one: f000.txt is row 1, and files(4) gives five rows.
        fs::create_directories(m_folder / "Sub");
    }

    AppStateAreas& state() { return *m_temporary.state; }

    void files(int count) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            // Padding to three digits keeps name order equal to number order, so f010.txt sorts
            // after f009.txt and row numbers can be worked out from file numbers.
            std::snprintf(name, sizeof name, "f%03d.txt", i);
            std::ofstream(m_folder / name) << name;
        }
    }

    void load(const fs::path& folder) {
        state().locationsDestination().setLibraryDestination(LibraryDestination::directory(folder));
        state().locationsDestination().setCurrentFolder(folder);
        auto loaded = state().browserListing().loadFolder(folder);
        // On a timeout the failure is recorded and only load returns; the calling test runs on.
        ASSERT_TRUE(waitFor([&] { return loaded.isFinished(); }));
        settle();
    }

    // Creates the table on first use, so some tests call it for that effect alone, to have the
    // listing shown before they change the state. The recorder goes in before the table is shown.
    BrowserTableHost& host() {
        if (!m_host) {
            m_host = std::make_unique<BrowserTableHost>(state());
            m_host->coordinator().setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(m_calls));
            // At 288 pixels high, the 41 rows of files(40) have to scroll, while the short lists
            // leave empty background under their last row.
            m_host->resize(420, 36 * 8);
            m_host->show();
            settle();
        }
        return *m_host;
    }
    BrowserTableView& view() { return *host().tableView(); }

    // The binder's refresh, the apply's finish and its second sync.
    void settle() {
        // One pass is not enough: work queued by a flush runs in that pass's event loop, and what
        // it changes may need another flush.
        for (int i = 0; i < 4; ++i) {
            // Uses the member and not host(), because load() settles before a table exists and
            // host() itself settles while building one.
            if (m_host) m_host->flushBindings();
            QCoreApplication::processEvents();
        }
    }

    // Enrichment patches the listing after the load (a new revision): let it
    // finish before counting applies or changed rows.
    bool enriched() {
        return waitFor([&] {
            settle();
            // Calling host() here builds the table if need be, so a test may go from load()
            // straight to enriched(). With no rows the loop passes and the listing's own flag
            // decides.
            for (const FileItem& item : host().model().items())
                if (item.metadataState != MetadataLoadState::enriched) return false;
            // Its last patches land after the items read as enriched.
            return !state().browserListing().isEnrichingMetadata();
        });
    }

    std::vector<std::string> callNames() {
        std::vector<std::string> names;
        for (const Json& call : m_calls) names.push_back(call.at("call").get<std::string>());
        return names;
    }
    // Counts from the start of the test or the last m_calls.clear(), so later expectations in a
    // test are running totals.
    int count(const std::string& call) {
        const auto names = callNames();
        return static_cast<int>(std::count(names.begin(), names.end(), call));
    }

    // This is a reference, so copy what is needed before the next settle, as an apply may change
    // the model's rows.
    const FileItem& itemAt(int row) { return host().coordinator().model().itemAt(row); }
    int rowOf(const std::string& name) { return *host().coordinator().indexByID(m_folder / name); }
    // Given in viewport coordinates and worked out afresh on each call. A row scrolled out of
    // sight yields a point outside the viewport, which a click cannot use.
    QPoint centreOf(int row) { return view().visualRect(view().model()->index(row, 0)).center(); }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers, centreOf(row));
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&view(), static_cast<Qt::Key>(key), modifiers);
    }
    // Four files listed, the row selected in the state, and the apply that
    // shows it run with its finish still waiting for the next turn.
    void selectWithAnApplyInFlight(int row) {
        files(4);
        load(m_folder);
        // Built and settled before the selection is made, so the apply left in flight is the
        // selection's and not the first listing's.
        host();
        state().browserSelection().selectSingleItem(itemAt(row));
        // Flushing without running the event loop is what keeps the apply open. A settle() here
        // would finish it and the deferral tests would test nothing.
        host().flushBindings();
        // A fatal failure leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        ASSERT_GT(host().coordinator().externalUpdateDepth(), 0);
    }
    // Rows are resolved against the model as it stands at the call, and the set drops their order,
    // as the state's selected ids do.
    std::set<fs::path> ids(std::initializer_list<int> rows) {
        std::set<fs::path> out;
        for (int row : rows) out.insert(itemAt(row).id);
        return out;
    }

    test::TemporaryAppState m_temporary;
    fs::path m_folder;
    std::vector<Json> m_calls;
    // Declared last so that it is destroyed first: the table refers to the state, and its recorder
    // writes into m_calls.
    std::unique_ptr<BrowserTableHost> m_host;
};

TEST_F(BrowserTableHostTest, ListsTheFolderWithRowIdentifiersAndTheListingProbe) {
    files(3);
    load(m_folder);
    // The probe joins the names in row order with slashes, the folder before the files.
    EXPECT_EQ(host().listingProbe()->text(), "Sub/f000.txt/f001.txt/f002.txt");
    EXPECT_EQ(test::find(&host(), InteractionID::Browser::tableSurface), &view());
    const QModelIndex first = view().model()->index(1, 0);
    EXPECT_EQ(first.data(KeyedItemModel::AccessibilityIdentifierRole).toString(), "browser.item.f000.txt");
    EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString(), "Select this row, or activate it to open f000.txt");
    EXPECT_EQ(view().visualRect(first).height(), BrowserTableCellView::kRowHeight);
}

TEST_F(BrowserTableHostTest, SelectionFromTheStateIsShownWithoutWritingBack) {
    files(4);
    load(m_folder);
    host();
    // Attached once the table has settled, so it counts the change caused by the selection below
    // and not those of the first listing.
    QSignalSpy changes(view().selectionModel(), &QItemSelectionModel::selectionChanged);
    state().browserSelection().selectSingleItem(itemAt(2));
    settle();
    EXPECT_EQ(view().selectedRows(), std::vector<int>{2});
    EXPECT_EQ(view().currentIndex().row(), 2);
    // Guards the zero counts below: without a real change in the view there would be nothing to
    // echo, and they would pass for the wrong reason.
    EXPECT_GE(changes.count(), 1) << "the view's selection did change";
    for (const char* echo : {"applyHostSelection", "updateBrowserSelection", "selectSingleItem"})
        EXPECT_EQ(count(echo), 0) << echo;
}

TEST_F(BrowserTableHostTest, ClickDuringAnApplyIsDeferredAndReplayedOnce) {
    ASSERT_NO_FATAL_FAILURE(selectWithAnApplyInFlight(1));
    click(3);
    EXPECT_EQ(view().selectedRows(), std::vector<int>{1}) << "the click waits for the update to end";
    EXPECT_EQ(count("updateBrowserSelection"), 0);
    settle();
    // Exactly one call: the held click is replayed when the apply ends, and showing its result
    // does not write to the state again. Row 1 gives way to row 3 on both sides.
    EXPECT_EQ(count("updateBrowserSelection"), 1);
    EXPECT_EQ(state().browserSelection().selectedItemIDs(), ids({3}));
    EXPECT_EQ(view().selectedRows(), std::vector<int>{3});
}

TEST_F(BrowserTableHostTest, CtrlADuringAnApplySelectsEverythingOnceItEnds) {
    ASSERT_NO_FATAL_FAILURE(selectWithAnApplyInFlight(1));
    // Select all reaches the state through applyHostSelection, whereas a click uses
    // updateBrowserSelection, so this covers a second deferred path.
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(count("applyHostSelection"), 0) << "the key waits for the update to end";
    settle();
    EXPECT_EQ(count("applyHostSelection"), 1);
    EXPECT_EQ(state().browserSelection().selectedItemIDs(), ids({0, 1, 2, 3, 4}));
    EXPECT_EQ(view().selectedRows(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(BrowserTableHostTest, UpdateThatInsertsRemovesAndChangesRowsKeepsSelectionCurrentAndScroll) {
    files(40);
    load(m_folder);
    host();
    // Without this wait, metadata patches from the load itself would be counted among the changed
    // rows.
    ASSERT_TRUE(enriched());
    // Rows 20 and 21 lie above every row edited below, so their numbers must stay the same. The
    // second argument makes row 21 the current one.
    state().browserSelection().applyHostSelection(ids({20, 21}), itemAt(21));
    settle();
    // Set after the selection has settled, so that showing the current row cannot move the
    // position under test.
    view().verticalScrollBar()->setValue(400);
    const int currentBefore = view().currentIndex().row();
    ASSERT_EQ(currentBefore, 21);

    // Below the view: one removed, one inserted, one changed in place.
    FolderSnapshot next = state().browserListing().folderSnapshot();
    auto& items = next.items;
    // With "Sub" at index 0, index 30 is f029.txt. Once it is gone, index 31 is f031.txt, and the
    // copy goes in at 32, right behind it. The list ends at 41 rows, as before.
    items.erase(items.begin() + 30);
    FileItem added = items[31];
    // The copy must get its own id, or two rows would share one and lookups by id would be
    // ambiguous.
    added.id = added.url = m_folder / "f031b.txt";
    added.displayName = "f031b.txt";
    items.insert(items.begin() + 32, added);
    // Index 25 comes before the removed row, so it still means f024.txt after the edits.
    items[25].fileSize = 12345;
    const fs::path changedID = items[25].id;
    // Counted from the model itself: the report keeps only the latest apply, and a later one (the
    // new row's metadata, on a busy machine) may replace the patch's before it is read.
    int insertedRows = 0;
    int removedRows = 0;
    std::set<int> changedRows;
    const auto* model = &host().model();
    // Signals carry an inclusive range, hence the plus one: first 32 and last 32 is one row.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                     [&](const QModelIndex&, int first, int last) { insertedRows += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model,
                     [&](const QModelIndex&, int first, int last) { removedRows += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row) changedRows.insert(row);
    });
    state().browserListing().setFolderSnapshot(next);
    // A patch of the items comes with a new revision, so the test raises it along with the
    // snapshot.
    state().browserListing().setBrowserItemsRevision(state().browserListing().browserItemsRevision() + 1);
    // Looked up before the new list has to be in the model, which is fine because row 25 keeps its
    // number either way.
    const int changedRow = *host().coordinator().indexByID(changedID);
    ASSERT_TRUE(test::waitFor([&] {
        settle();
        return insertedRows + removedRows >= 2 && changedRows.count(changedRow);
    }));
    // One more round after the condition holds, so that a surplus insert or change has time to
    // arrive before the exact counts are checked.
    settle();

    // A model reset would drop the view's selection, so the patch has to arrive as row changes.
    EXPECT_EQ(host().report().resets, 0);
    EXPECT_EQ(insertedRows, 1);
    EXPECT_EQ(removedRows, 1);
    // In place: the changed row, and at most the new row once its metadata arrives.
    const int addedRow = *host().coordinator().indexByID(added.id);
    for (int row : changedRows) EXPECT_TRUE(row == changedRow || row == addedRow) << "row " << row << " updated";
    EXPECT_EQ(state().browserSelection().selectedItemIDs().size(), 2u);
    EXPECT_EQ(view().selectedRows(), (std::vector<int>{20, 21}));
    EXPECT_EQ(view().currentIndex().row(), currentBefore);
    EXPECT_EQ(view().verticalScrollBar()->value(), 400);
}

TEST_F(BrowserTableHostTest, ArrowsMoveAndShiftExtends) {
    files(5);
    load(m_folder);
    host();
    const int last = view().model()->rowCount() - 1;
    struct Case {
        const char* name;
        // No value means that nothing is selected when the key is pressed.
        std::optional<int> focused;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"down with nothing focused selects the first row", std::nullopt, Qt::Key_Down, Qt::NoModifier, {0}},
        {"up with nothing focused selects the last row", std::nullopt, Qt::Key_Up, Qt::NoModifier, {last}},
        {"up on the first row stays", 0, Qt::Key_Up, Qt::NoModifier, {0}},
        {"down on the last row stays", last, Qt::Key_Down, Qt::NoModifier, {last}},
        {"right moves like down", 1, Qt::Key_Right, Qt::NoModifier, {2}},
        {"shift extends", 1, Qt::Key_Down, Qt::ShiftModifier, {1, 2}},
        {"ctrl is the view's own: the selection stays", 1, Qt::Key_Down, Qt::ControlModifier, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own starting selection, so none depends on the case before it. With
        // five files the last row is 5, and Down there must stay on 5.
        state().browserSelection().selectSingleItem(c.focused ? std::optional<FileItem>(itemAt(*c.focused))
                                                              : std::nullopt);
        settle();
        // Pressed between two settles: the first ends the selection's apply so that the key is not
        // deferred, the second brings the resulting selection back to the view.
        key(c.key, c.modifiers);
        settle();
        std::set<fs::path> expected;
        for (int row : c.rows) expected.insert(itemAt(row).id);
        EXPECT_EQ(state().browserSelection().selectedItemIDs(), expected);
        EXPECT_EQ(view().selectedRows(), c.rows);
    }
}

TEST_F(BrowserTableHostTest, ReturnEnterAndSpaceActivateAndDuringAnApplyOnceItEnds) {
    files(2);
    load(m_folder);
    host();
    state().browserSelection().selectSingleItem(itemAt(1));
    settle();
    // No settle is needed here: with no apply running, each key calls the state at once.
    for (int k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) key(k);
    EXPECT_EQ(count("activateSelectedItem"), 3);
    state().browserSelection().selectSingleItem(itemAt(2));
    // Leaves the apply for row 2 unfinished, so both keys below arrive in the middle of it.
    host().flushBindings();
    key(Qt::Key_Return);
    // Return is held and replayed, but Delete in the same gap is dropped: after settling there are
    // four activations and still no trash request.
    key(Qt::Key_Delete);
    EXPECT_EQ(count("activateSelectedItem"), 3) << "waits while the state's update is applied";
    EXPECT_EQ(count("requestMoveToTrash"), 0);
    settle();
    // The item just selected (a Down, then Return at once): opened, not lost.
    EXPECT_EQ(count("activateSelectedItem"), 4);
    EXPECT_EQ(state().browserSelection().selectedItemID(), std::optional(itemAt(2).id));
    EXPECT_EQ(count("requestMoveToTrash"), 0);
}

TEST_F(BrowserTableHostTest, OneDeletePressIsOneTrashRequestWithAndWithoutTheMenuBar) {
    files(2);
    load(m_folder);
    QMainWindow window;
    FocusedValues focused;
    // Built by hand because host() would show the table as a window of its own. Storing it in
    // m_host keeps view(), key() and settle() working on this one.
    m_host = std::make_unique<BrowserTableHost>(state());
    m_host->coordinator().setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(m_calls));
    window.setCentralWidget(m_host.get());
    window.resize(500, 300);
    // Shortcuts and focus need an active window, and the second half of the test relies on the
    // menu's shortcut.
    ASSERT_TRUE(test::showActive(&window));
    state().browserSelection().selectSingleItem(itemAt(1));
    settle();
    view().setFocus();

    key(Qt::Key_Delete);
    EXPECT_EQ(count("requestMoveToTrash"), 1) << "without a menu bar the view asks once";
    key(Qt::Key_Backspace);
    EXPECT_EQ(count("requestMoveToTrash"), 1) << "Backspace is the view's";

    m_calls.clear();
    LibraryMenuBar menus(state(), *window.menuBar(), focused, {});
    window.menuBar()->show();  // made after the window was shown
    menus.refresh();
    QAction* trash = menus.action("file.moveToTrash");
    ASSERT_NE(trash, nullptr);
    // A disabled action would not take the shortcut, and the key would reach the view instead, so
    // this must hold before the press.
    ASSERT_TRUE(trash->isEnabled());
    QSignalSpy triggered(trash, &QAction::triggered);
    key(Qt::Key_Delete);
    settle();
    EXPECT_EQ(triggered.count(), 1) << "the menu bar's shortcut takes the key first";
    // The recorder hears only the table's calls. One trigger and no recorded call therefore add up
    // to a single request.
    EXPECT_EQ(count("requestMoveToTrash"), 0);
    // The window owns its central widget and would delete it, while m_host owns it too. Taking it
    // back leaves one owner.
    window.takeCentralWidget();
}

TEST_F(BrowserTableHostTest, DropsOnAFolderRowAFileRowAndTheBackground) {
    files(2);
    fs::create_directories(m_temporary.folder.path() / "incoming");
    const fs::path incoming = fs::canonical(m_temporary.folder.path()) / "incoming" / "new.txt";
    std::ofstream(incoming) << "x";
    load(m_folder);
    host();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(incoming.string()))});
    // Thirty pixels below the last of the three rows, where there is no item.
    const QPoint below(20, view().visualRect(view().model()->index(2, 0)).bottom() + 30);
    struct Case {
        const char* name;
        QPoint at;
        bool accepted;
        std::optional<int> marked;
        std::optional<std::string> feedback;
    };
    const Case cases[] = {
        {"a folder row takes the drop and is marked", centreOf(0), true, 0, "Move to Sub"},
        {"a file row refuses it and clears the feedback", centreOf(1), false, std::nullopt, std::nullopt},
        {"the background drops into the folder shown", below, true, std::nullopt, "Move to Clips"},
    };
    // Entered over a file row on purpose: Qt sends moves only to a widget that accepted the enter,
    // so a row that refuses drops must not refuse the whole drag.
    QDragEnterEvent enter(centreOf(1), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    // The order matters. The folder row leaves a mark and a text behind, so the file row that
    // follows shows that a refusal clears both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDragMoveEvent move(c.at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &move);
        EXPECT_EQ(move.isAccepted(), c.accepted);
        if (c.accepted) { EXPECT_EQ(move.dropAction(), Qt::MoveAction); }
        EXPECT_EQ(view().markedDropRow(), c.marked);
        EXPECT_EQ(state().fileActions().browserDropFeedback(), c.feedback);
    }
    // The background case has just left "Move to Clips" in the state, so there is feedback for the
    // leave to clear.
    QDragLeaveEvent leave;
    QApplication::sendEvent(view().viewport(), &leave);
    EXPECT_EQ(state().fileActions().browserDropFeedback(), std::nullopt);

    QDragEnterEvent again(centreOf(0), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &again);
    QDropEvent drop(QPointF(centreOf(0)), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(count("transferDroppedItems"), 1);
    // The target is the folder under the pointer and not the folder being shown.
    EXPECT_EQ(m_calls.back().at("destination").get<std::string>(), (m_folder / "Sub").string());
}

TEST_F(BrowserTableHostTest, RightClickOffersTheItemMenuOnRowsAndNoneOnTheBackground) {
    files(2);
    load(m_folder);
    host();
    std::vector<QStringList> shown;
    // Takes the place of showing the menu, so the test only collects the names of its actions.
    // Separators are left out.
    view().presentMenu = [&](QMenu& menu, QPoint) {
        QStringList names;
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) names << action->objectName();
        shown.push_back(names);
    };
    // The second point is four pixels above the bottom edge, well below the three rows.
    for (const QPoint at : {centreOf(1), QPoint(10, view().viewport()->height() - 4)}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view().viewport()->mapToGlobal(at));
        QApplication::sendEvent(view().viewport(), &event);
    }
    // Stops the test when nothing was shown, since front() on an empty vector is undefined.
    ASSERT_EQ(shown.size(), 1u) << "the background has no menu";
    EXPECT_FALSE(shown.front().isEmpty());
}

TEST_F(BrowserTableHostTest, ShownTableTakesTheFocusUnlessAFieldIsBeingEdited) {
    files(1);
    load(m_folder);
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "a field is edited" : "nothing is edited");
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit;
        auto* other = new QPushButton(QStringLiteral("Other"));
        layout->addWidget(field);
        layout->addWidget(other);
        ASSERT_TRUE(test::showActive(&window));
        (editing ? static_cast<QWidget*>(field) : other)->setFocus();
        // Created after the focus is placed, because showing the table is what may claim it. The
        // layout hands it to the window, which deletes it.
        auto* table = new BrowserTableHost(state());
        layout->addWidget(table);
        table->show();
        // m_host is empty in this test, so this only runs the event loop.
        settle();
        EXPECT_EQ(QApplication::focusWidget() == table->tableView(), !editing);
    }
}

TEST_F(BrowserTableHostTest, DraggedRowsCarryTheirFileURLs) {
    files(2);
    load(m_folder);
    host();
    const auto data = view().dragData({1, 2});
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString((m_folder / "f000.txt").string())),
                                         QUrl::fromLocalFile(QString::fromStdString((m_folder / "f001.txt").string()))}));
    // Two files give rows 0 to 2, so row 7 has no item. The answer is a null pointer and not an
    // empty set of URLs.
    EXPECT_EQ(view().dragData({7}), nullptr) << "a row without an item writes nothing";
}

TEST_F(BrowserTableHostTest, RevisitedFolderRestoresItsScrollPositionOnce) {
    files(40);
    fs::create_directories(m_folder / "Sub" / "inner");
    load(m_folder);
    host();
    view().verticalScrollBar()->setValue(360);
    settle();
    // Earlier visits have counted already, so later checks are relative: "Sub" and the return to
    // "Clips" add two.
    const int before = host().report().restorations;

    load(m_folder / "Sub");
    EXPECT_EQ(view().verticalScrollBar()->value(), 0);
    load(m_folder);
    EXPECT_EQ(view().verticalScrollBar()->value(), 360);
    EXPECT_EQ(host().report().restorations, before + 2) << "one attempt per visit";

    // A selection change alone restores nothing.
    view().verticalScrollBar()->setValue(100);
    // This causes an apply within the same folder, which must not count as a visit and pull the
    // list back to 360.
    state().browserSelection().selectSingleItem(itemAt(5));
    settle();
    EXPECT_EQ(host().report().restorations, before + 2);
}

TEST_F(BrowserTableHostTest, UpdatesWhileTheGateIsHeldApplyOnceWithTheLatestInputs) {
    files(4);
    load(m_folder);
    ASSERT_TRUE(enriched());
    const int applies = host().report().applies;
    const auto revision = state().browserListing().browserItemsRevision();
    TrackingGate& gate = BrowserHostLifecycle::sharedTrackingGate();
    // Stands in for a press being tracked. Every host uses this gate, so it has to be opened again
    // before the test ends.
    gate.close();
    state().browserSelection().selectSingleItem(itemAt(1));
    host().flushBindings();
    // Replaces the waiting selection of row 1 instead of queuing behind it: after the gate opens
    // there is one apply, and it shows row 3.
    state().browserSelection().selectSingleItem(itemAt(3));
    host().flushBindings();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host().hasPendingApply());
    EXPECT_EQ(host().report().applies, applies);
    gate.open();
    settle();
    EXPECT_FALSE(host().hasPendingApply());
    // One apply for the held inputs; a late patch of the items (a busy
    // machine's type facts) is an apply of its own.
    if (state().browserListing().browserItemsRevision() == revision)
        EXPECT_EQ(host().report().applies, applies + 1);
    else EXPECT_GE(host().report().applies, applies + 1);
    EXPECT_EQ(view().selectedRows(), std::vector<int>{3});
}

// A press on the list holds the gate until its button is released; a press
// whose release never reaches the list (a drag, which takes the release; a
// release over another window) must not hold every host's apply back for
// good: the next folder is listed without a further click.
TEST_F(BrowserTableHostTest, APressEndedAwayFromTheListOrByADragLeavesTheGateOpen) {
    files(3);
    fs::create_directories(m_folder / "Other");
    // The second folder moves the files down once more, so row 2, pressed below, is f000.txt.
    std::ofstream(m_folder / "Other" / "elsewhere.txt") << "x";
    load(m_folder);
    host();
    TrackingGate& gate = BrowserHostLifecycle::sharedTrackingGate();
    QWidget elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    auto recorder = std::make_shared<UITestDragEventRecorder>(m_temporary.folder.path() / "trace");
    UITestDragEventRecorder::setShared(recorder);
    const auto traced = [&] {
        // Opened afresh on each call, so it sees what was written since the last one.
        std::ifstream log(recorder->fileURL());
        return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    };

    struct Case {
        const char* name;
        std::function<void()> endPress;
    };
    const std::vector<Case> cases = {
        {"a Ctrl+press that moves on into a drag",
         [&] {
             const QPoint from = centreOf(2);
             // Just past the distance at which Qt starts a drag: if that is 10 pixels, the pointer
             // moves 14 across and 6 down.
             const QPoint to = from + QPoint(QApplication::startDragDistance() + 4, 6);
             QMouseEvent moved(QEvent::MouseMove, QPointF(to), view().viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                               Qt::LeftButton, Qt::ControlModifier);
             QApplication::sendEvent(view().viewport(), &moved);  // the drag runs and ends here
             // Proves that a drag really ran. Otherwise the gate could be open simply because the
             // press had not turned into one.
             EXPECT_NE(traced().find("table-session-ended"), std::string::npos) << traced();
         }},
        {"a release over another window",
         [&] { QTest::mouseRelease(&elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ends in "Other", so each one returns to the first folder before it
        // presses.
        load(m_folder);
        ASSERT_TRUE(gate.isOpen());
        QTest::mousePress(view().viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(2));
        EXPECT_FALSE(gate.isOpen()) << "the press holds the gate";
        c.endPress();
        EXPECT_TRUE(gate.isOpen()) << "the press is over";
        load(m_folder / "Other");
        EXPECT_TRUE(waitFor([&] {
            settle();
            return host().listingProbe()->text() == "elsewhere.txt";
        })) << "the next folder's listing, without a click on the list";
    }
    UITestDragEventRecorder::setShared(nullptr);
}

// Search results stand in the listing's place: a hidden host leaves each
// typed key's filtered list unapplied, and applies the state's latest when
// the listing comes back or when it is shown in the middle of the search.
TEST_F(BrowserTableHostTest, AHostOutOfSightBehindSearchResultsAppliesOnlyWhenTheListingReturnsOrItShows) {
    files(4);
    load(m_folder);
    ASSERT_TRUE(enriched());
    host().hide();
    settle();
    // Read after hiding has settled, so only applies caused by typing can raise the count.
    const int applies = host().report().applies;
    state().search().setSearchScope(SearchScope::all);
    for (const char* typed : {"f", "f0", "f00", "f001"}) {
        state().search().setSearchText(typed);
        settle();
    }
    EXPECT_EQ(host().report().applies, applies) << "nothing applied while the results stand in its place";
    // Still "Sub" and four files, although "f001" matches one file: the model keeps its old rows.
    EXPECT_EQ(host().model().rowCount(), 5);

    // Clearing the text is enough, the table is still hidden when it applies again.
    state().search().setSearchText("");
    settle();
    EXPECT_GT(host().report().applies, applies);
    EXPECT_EQ(host().listingProbe()->text(), "Sub/f000.txt/f001.txt/f002.txt/f003.txt");

    // Typed while hidden, so the filtered list is held back until show() below.
    state().search().setSearchText("f001");
    settle();
    const int searching = host().report().applies;
    host().show();
    settle();
    EXPECT_GT(host().report().applies, searching);
    EXPECT_EQ(host().listingProbe()->text(), "f001.txt") << "shown, it lists the search's matches";
}

TEST_F(BrowserTableHostTest, PressDragAndReleaseWriteTheTableTraceInOrder) {
    files(3);
    load(m_folder);
    auto recorder = std::make_shared<UITestDragEventRecorder>(m_temporary.folder.path() / "trace");
    UITestDragEventRecorder::setShared(recorder);
    host();
    QTest::mousePress(view().viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    // One pixel is too short to start a drag, so the press stays a plain press and ends with its
    // own release.
    QMouseEvent moved(QEvent::MouseMove, QPointF(centreOf(1) + QPoint(1, 0)), view().viewport()->mapToGlobal(QPointF(centreOf(1))),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &moved);
    // Sent twice, yet the trace expects a single dragged line: further moves of one press add
    // nothing.
    QApplication::sendEvent(view().viewport(), &moved);
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, view().viewport()->height() - 4));
    // Detached before the log is read. The local pointer keeps the recorder alive for its file
    // path.
    UITestDragEventRecorder::setShared(nullptr);
    std::ifstream log(recorder->fileURL());
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The whole text is compared, so a surplus line or a changed order fails too. Row 1 is logged
    // as unselected because the press is recorded before it selects.
    EXPECT_EQ(text,
              "table-mouse-down row=1 selected=0\ntable-mouse-dragged\ntable-mouse-up\n"
              "table-mouse-down-background\ntable-mouse-up\n");
    settle();
    EXPECT_TRUE(state().browserSelection().selectedItemIDs().empty()) << "the background press cleared the selection";
}

}  // namespace
}  // namespace tovrin
