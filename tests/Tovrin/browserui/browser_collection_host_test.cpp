// The grid and gallery strip hosts over a real state of a temporary folder,
// on the offscreen platform with fixture pictures: identifiers, selection
// and scroll kept through updates, the gate, keys and wheel steps, drops on
// each layout, restoration on a revisit and the trace of a drag.
#include "Tovrin/browserui/browser_gallery_widget.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browserui/browser_listing_hosts.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/browserui/browser_collection_view.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/support/app_state_services.h"
#include "tests/support/fake_delay_timer.h"
#include "tests/support/recording_browser_host_calls.h"
#include "tests/support/recording_gallery_thumbnails.h"
#include "tests/support/widget_harness.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

// Drives a grid or strip host with real Qt events and checks both ends: what the shared state
// holds and what the view shows. The fixture keeps a temporary state, builds the host on first use
// and replaces its thumbnails, delay timers and state calls with test doubles. A test normally
// creates files, loads the folder, touches the host and then alternates input with settle(), since
// state and view are brought together by binding flushes and queued events. Most expectations are
// shared, and the layout chooses only sizes, margins and a few names. A second fixture covers
// wheel steps, for the strip alone.
enum class Kind { grid, strip };

class BrowserCollectionHostTest : public ::testing::TestWithParam<Kind> {
protected:
    // The root is made canonical before other paths are built on it, so expected ids and
    // destinations contain no symlinks when they are compared. Sub gives the listing a folder card
    // at row 0, which puts file number i at row i + 1.
    void SetUp() override {
        test::useFixedFontAndLocale();
        m_folder = fs::canonical(m_temporary.folder.path()) / "Clips";
        fs::create_directories(m_folder / "Sub");
    }
    // The host is built on the state, so it is destroyed here while the fixture's other members
    // are still alive.
    void TearDown() override { m_host.reset(); }

    AppStateAreas& state() { return *m_temporary.state; }
    bool grid() const { return GetParam() == Kind::grid; }

    // Zero padding makes name order equal number order: f002.txt comes before f010.txt, and
    // files(3) fills rows 1 to 3. Call it before load(), which is what reads the folder.
    void files(int count) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%03d.txt", i);
            std::ofstream(m_folder / name) << name;
        }
    }
    // The destination and current folder are set before the listing is loaded, as in a real
    // navigation. It works with or without a host, so a test can also call it to move an existing
    // host to another folder. A failed ASSERT here leaves only this helper; the calling test
    // carries on.
    void load(const fs::path& folder) {
        state().locationsDestination().setLibraryDestination(LibraryDestination::directory(folder));
        state().locationsDestination().setCurrentFolder(folder);
        auto loaded = state().browserListing().loadFolder(folder);
        ASSERT_TRUE(waitFor([&] { return loaded.isFinished(); }));
        settle();
    }
    // The first call builds, sizes and shows the host, and later calls return the same one.
    // Helpers such as view(), itemAt() and centreOf() go through here, so whichever runs first
    // creates it.
    BrowserCollectionHostView& host() {
        if (!m_host) {
            if (grid())
                m_host = std::make_unique<BrowserGridHost>(state(), nullptr, m_source, m_timers);
            else
                m_host = std::make_unique<BrowserGalleryStripHost>(state(), nullptr, m_source, m_timers);
            state().browserPresentation().setBrowserMode(grid() ? BrowserMode::grid : BrowserMode::gallery);
            // The tester watches the model through the whole test and logs a warning when an
            // update breaks the item model rules, for instance with wrong row counts around an
            // insert.
            m_tester = std::make_unique<QAbstractItemModelTester>(&m_host->coordinator().model(),
                                                                  QAbstractItemModelTester::FailureReportingMode::Warning);
            m_host->coordinator().setStateCalls(std::make_shared<test::RecordingBrowserHostCalls>(m_calls));
            // A fixed size keeps positions predictable. A width of 720 takes three 200 pixel cards
            // with 16 pixel gaps (632) but not four (848), so rows 0 to 2 share the first grid
            // line.
            m_host->resize(grid() ? QSize(720, 500) : QSize(700, BrowserGalleryStripHost::kHeight));
            m_host->show();
            settle();
        }
        return *m_host;
    }
    BrowserCollectionView& view() { return *host().collectionView(); }
    void axisValue(int value) { host().axisBar()->setValue(value); }
    // One round may not be enough, because handling an event can change the state and call for
    // another flush. It tests m_host instead of calling host(), so load() can settle before a host
    // exists without creating one.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            if (m_host) m_host->flushBindings();
            QCoreApplication::processEvents();
        }
    }
    // Waits until the items shown are enriched and the listing has no enrichment running. Tests
    // that count applies or patch the snapshot call this first, so that late metadata does not mix
    // with the update they examine. It creates the host if there is none.
    bool enriched() {
        return waitFor([&] {
            settle();
            for (const FileItem& item : host().model().items())
                if (item.metadataState != MetadataLoadState::enriched) return false;
            return !state().browserListing().isEnrichingMetadata();
        });
    }
    // Counts recorded calls by name since the fixture was made. The total is never cleared, so a
    // second check within one test must allow for earlier calls.
    int count(const std::string& call) {
        return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(),
                                              [&](const Json& c) { return c.at("call") == call; }));
    }
    const FileItem& itemAt(int row) { return host().model().itemAt(row); }
    // The point is in viewport coordinates and depends on the scroll offset, so take it again
    // after scrolling.
    QPoint centreOf(int row) { return view().visualRect(view().model()->index(row, 0)).center(); }
    std::set<fs::path> ids(std::initializer_list<int> rows) {
        std::set<fs::path> out;
        for (int row : rows) out.insert(itemAt(row).id);
        return out;
    }
    // A point of the background: past the last card.
    QPoint background() {
        // The distance must exceed the gap between cards, which is 16 in the grid and 12 on the
        // strip, and the point must still fall inside the viewport. That holds for the handful of
        // cards in the tests that use it, not for a long strip.
        const QRect last = view().visualRect(view().model()->index(view().model()->rowCount() - 1, 0));
        return grid() ? QPoint(last.right() + 40, last.center().y()) : QPoint(last.right() + 30, last.center().y());
    }

    // Declared first and so destroyed last, after the members that work on its state.
    test::TemporaryAppState m_temporary;
    fs::path m_folder;
    // Filled through the recorder handed to the coordinator and read by count(), in the order the
    // calls were made.
    std::vector<Json> m_calls;
    std::shared_ptr<test::RecordingGalleryThumbnails> m_source = std::make_shared<test::RecordingGalleryThumbnails>();
    std::shared_ptr<test::FakeDelayTimer> m_timers = std::make_shared<test::FakeDelayTimer>();
    std::unique_ptr<BrowserCollectionHostView> m_host;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_P(BrowserCollectionHostTest, ListsTheFolderAsCardsWithTheirIdentifiers) {
    files(3);
    load(m_folder);
    EXPECT_EQ(host().listingProbe()->text(), "Sub/f000.txt/f001.txt/f002.txt");
    EXPECT_EQ(test::find(&host(), grid() ? InteractionID::Browser::gridSurface : InteractionID::Browser::gallerySurface),
              &view());
    const QModelIndex first = view().model()->index(1, 0);
    EXPECT_EQ(first.data(KeyedItemModel::AccessibilityIdentifierRole).toString(), "browser.item.f000.txt");
    EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString(), "Select this item, or activate it to open f000.txt");
    const QRect card = view().visualRect(first);
    // Widths and steps belong together: 200 + 16 = 216 in the grid and 136 + 12 = 148 on the
    // strip. Rows 1 and 2 are compared because both lie on the first grid line.
    EXPECT_EQ(card.width(), grid() ? 200 : 136);
    if (grid()) { EXPECT_EQ(card.height(), 220); }
    const QRect next = view().visualRect(view().model()->index(2, 0));
    EXPECT_EQ(next.top(), card.top()) << "cards run left to right";
    EXPECT_EQ(next.left() - card.left(), grid() ? 216 : 148) << "a card and the gap";
}

TEST_P(BrowserCollectionHostTest, AnUpdateThatMovesInsertsAndRemovesCardsKeepsSelectionAndScroll) {
    files(60);
    load(m_folder);
    host();
    ASSERT_TRUE(enriched());
    // The second argument is the focused item, checked below as the current row 21. Both selected
    // rows lie before the first edit at index 50, so their numbers must not change.
    state().browserSelection().applyHostSelection(ids({20, 21}), itemAt(21));
    settle();
    axisValue(200);
    FolderSnapshot next = state().browserListing().folderSnapshot();
    auto& items = next.items;
    // Index 50 is f049.txt. After its removal index 51 is f051.txt, whose copy becomes f051b.txt
    // and goes in right behind it at 52. The swap then exchanges f054.txt and f056.txt. The new
    // file exists only in the snapshot, not on disk.
    items.erase(items.begin() + 50);
    FileItem added = items[51];
    added.id = added.url = m_folder / "f051b.txt";
    added.displayName = "f051b.txt";
    items.insert(items.begin() + 52, added);
    std::swap(items[55], items[57]);
    // Counted from the model itself: the report keeps only the latest apply, and a later one (the
    // new row's metadata, on a busy machine) may replace the patch's before it is read.
    int insertedRows = 0;
    int removedRows = 0;
    QAbstractItemModel* model = &host().coordinator().model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                     [&](const QModelIndex&, int first, int last) { insertedRows += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model,
                     [&](const QModelIndex&, int first, int last) { removedRows += last - first + 1; });
    state().browserListing().setFolderSnapshot(next);
    state().browserListing().setBrowserItemsRevision(state().browserListing().browserItemsRevision() + 1);
    // The wait ends at the first two row changes. The settle() after it lets surplus ones arrive,
    // so the exact counts below can catch them.
    ASSERT_TRUE(waitFor([&] {
        settle();
        return insertedRows + removedRows >= 2;
    }));
    settle();
    // A model reset would clear the view's selection, so the patch has to arrive as row changes.
    // The swapped pair must add nothing to the insert and remove counts.
    EXPECT_EQ(host().report().resets, 0);
    EXPECT_EQ(insertedRows, 1);
    EXPECT_EQ(removedRows, 1);
    EXPECT_EQ(view().selectedRows(), (std::vector<int>{20, 21}));
    EXPECT_EQ(view().currentIndex().row(), 21);
    EXPECT_EQ(host().axisBar()->value(), 200);
}

TEST_P(BrowserCollectionHostTest, UpdatesWhileTheGateIsHeldApplyOnceWithTheLatest) {
    files(4);
    load(m_folder);
    ASSERT_TRUE(enriched());
    // Taken after enrichment, so that applies caused by metadata are already included in the
    // baseline.
    const int applies = host().report().applies;
    // The gate is shared between hosts, so it has to be open again when the test ends. The checks
    // made while it is closed are EXPECTs, since a failing ASSERT would return before gate.open().
    TrackingGate& gate = BrowserHostLifecycle::sharedTrackingGate();
    gate.close();
    state().browserSelection().selectSingleItem(itemAt(1));
    host().flushBindings();
    state().browserSelection().selectSingleItem(itemAt(3));
    host().flushBindings();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host().hasPendingApply());
    EXPECT_EQ(host().report().applies, applies);
    gate.open();
    settle();
    EXPECT_FALSE(host().hasPendingApply());
    // Only a lower bound is checked. That the latest update won is shown by row 3 being selected
    // and not row 1.
    EXPECT_GE(host().report().applies, applies + 1);
    EXPECT_EQ(view().selectedRows(), std::vector<int>{3});
    state().browserSelection().selectSingleItem(itemAt(2));
    settle();
    EXPECT_EQ(view().selectedRows(), std::vector<int>{2}) << "afterwards updates apply at once";
}

TEST_P(BrowserCollectionHostTest, ArrowsMoveTheFocusAtBothEndsAndShiftExtends) {
    files(5);
    load(m_folder);
    host();
    view().setFocus();
    // Five files and Sub make six rows, so this is 5. It is read before the table because two of
    // the cases use it.
    const int last = view().model()->rowCount() - 1;
    const struct {
        const char* name;
        std::optional<int> focused;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> rows;
    } cases[] = {
        {"right with nothing focused focuses the first", std::nullopt, Qt::Key_Right, Qt::NoModifier, {0}},
        {"left with nothing focused focuses the last", std::nullopt, Qt::Key_Left, Qt::NoModifier, {last}},
        {"right on the last does nothing", last, Qt::Key_Right, Qt::NoModifier, {last}},
        {"up on the first does nothing", 0, Qt::Key_Up, Qt::NoModifier, {0}},
        {"down steps one forward, as on the strip", 1, Qt::Key_Down, Qt::NoModifier, {2}},
        {"shift extends", 1, Qt::Key_Right, Qt::ShiftModifier, {1, 2}},
        {"ctrl is the view's own", 1, Qt::Key_Right, Qt::ControlModifier, {1}},
    };
    // Each case sets its own starting selection, or clears it, so the cases do not depend on their
    // order. The down case holds for the grid too: from row 1 it goes to row 2, the next card, and
    // not to the card one line below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state().browserSelection().selectSingleItem(c.focused ? std::optional<FileItem>(itemAt(*c.focused))
                                                              : std::nullopt);
        settle();
        QTest::keyClick(&view(), static_cast<Qt::Key>(c.key), c.modifiers);
        settle();
        std::set<fs::path> expected;
        for (int row : c.rows) expected.insert(itemAt(row).id);
        EXPECT_EQ(state().browserSelection().selectedItemIDs(), expected);
        EXPECT_EQ(view().selectedRows(), c.rows);
    }
    // The last case left row 1 selected, so these keys have an item to act on. The three keys are
    // counted together.
    for (int k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(&view(), static_cast<Qt::Key>(k));
    EXPECT_EQ(count("activateSelectedItem"), 3);
    QTest::keyClick(&view(), Qt::Key_Delete);
    EXPECT_EQ(count("requestMoveToTrash"), 1);
}

TEST_P(BrowserCollectionHostTest, ClicksSelectDoubleClicksActivateAndTheBackgroundClears) {
    files(3);
    load(m_folder);
    host();
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    settle();
    EXPECT_EQ(state().browserSelection().selectedItemIDs(), ids({1}));
    // The plain click on row 1 set the anchor, so shift-clicking row 3 takes in row 2 as well.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf(3));
    settle();
    EXPECT_EQ(view().selectedRows(), (std::vector<int>{1, 2, 3}));
    // A double click also contains ordinary presses and releases, yet it must activate just once.
    QTest::mouseDClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(3));
    EXPECT_EQ(count("activateSelectedItem"), 1);
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, background());
    settle();
    EXPECT_TRUE(state().browserSelection().selectedItemIDs().empty());
    EXPECT_TRUE(view().selectedRows().empty());
}

TEST_P(BrowserCollectionHostTest, DropsOnAFolderCardAFileCardAndTheBackground) {
    files(2);
    fs::create_directories(m_temporary.folder.path() / "incoming");
    // The file starts in a directory beside Clips, so dropping it on Clips or on Sub is a real
    // change of place.
    const fs::path incoming = fs::canonical(m_temporary.folder.path()) / "incoming" / "new.txt";
    std::ofstream(incoming) << "x";
    load(m_folder);
    host();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(incoming.string()))});
    const struct {
        const char* name;
        QPoint at;
        bool accepted;
        std::optional<int> marked;
        std::optional<std::string> feedback;
    } cases[] = {
        {"a folder card takes it and is marked", centreOf(0), true, 0, "Move to Sub"},
        {"a file card refuses it", centreOf(1), false, std::nullopt, std::nullopt},
        {"the background drops into the folder shown", background(), true, std::nullopt, "Move to Clips"},
    };
    // The enter lands on a file card, which refuses drops, and is accepted all the same. Qt sends
    // no moves to a widget that rejected the enter, so refusing here would also shut out the
    // folder cards.
    QDragEnterEvent enter(centreOf(1), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    // The order matters: the folder card is marked first, so the file card case also proves that
    // the mark and the feedback text are taken away again. The background gives feedback but marks
    // no card.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDragMoveEvent move(c.at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view().viewport(), &move);
        EXPECT_EQ(move.isAccepted(), c.accepted);
        EXPECT_EQ(host().coordinator().browserDropFeedbackView(), c.marked);
        EXPECT_EQ(state().fileActions().browserDropFeedback(), c.feedback);
    }
    EXPECT_EQ(view().model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
              "Select this item, or activate it to open Sub") << "the mark left the folder card";
    QDropEvent drop(QPointF(centreOf(0)), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Asserted before m_calls.back() is read, which would be undefined on an empty list.
    ASSERT_EQ(count("transferDroppedItems"), 1);
    EXPECT_EQ(m_calls.back().at("destination").get<std::string>(), (m_folder / "Sub").string());
    EXPECT_EQ(state().fileActions().browserDropFeedback(), std::nullopt);
    EXPECT_EQ(host().coordinator().browserDropFeedbackView(), std::nullopt);
}

TEST_P(BrowserCollectionHostTest, ADragLeftOrCancelledOverTheCardsMovesNothing) {
    files(2);
    const fs::path incoming = fs::canonical(m_temporary.folder.path()) / "new.txt";
    std::ofstream(incoming) << "x";
    load(m_folder);
    host();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(incoming.string()))});
    QDragEnterEvent enter(centreOf(0), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &enter);
    QDragMoveEvent move(centreOf(0), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &move);
    // The drag must have been taken first, otherwise the empty state checked after the leave would
    // prove nothing.
    ASSERT_TRUE(move.isAccepted());
    if (!grid()) { EXPECT_TRUE(host().currentDrop().has_value()); }
    QDragLeaveEvent leave;  // Escape over the view ends the drag this way
    QApplication::sendEvent(view().viewport(), &leave);
    EXPECT_EQ(count("transferDroppedItems"), 0);
    EXPECT_FALSE(host().currentDrop().has_value());
    EXPECT_FALSE(host().completedDropSession());
    EXPECT_EQ(state().fileActions().browserDropFeedback(), std::nullopt);
    EXPECT_EQ(host().coordinator().browserDropFeedbackView(), std::nullopt);
}

TEST_P(BrowserCollectionHostTest, ARevisitedFolderComesBackToItsOffset) {
    // The strip shows its cards in one line and needs fewer of them to scroll. At 148 pixels a
    // step, 41 cards run to about 6000 against a width of 700, well past the offset of 300 used
    // below.
    files(grid() ? 80 : 40);
    fs::create_directories(m_folder / "Sub" / "inner");
    load(m_folder);
    host();
    ASSERT_GT(host().axisBar()->maximum(), 300);
    axisValue(300);
    settle();
    load(m_folder / "Sub");
    EXPECT_EQ(host().axisBar()->value(), 0);
    load(m_folder);
    // The offset returns after the folder has loaded, over further rounds of events, so it is
    // waited for and not read at once.
    EXPECT_TRUE(waitFor([&] {
        settle();
        return host().axisBar()->value() == 300;
    }));
    const int attempts = host().report().restorationAttempts;
    // The bar is moved off the restored 300 first, so the view stands at a place of the user's own
    // when the selection changes.
    host().axisBar()->setValue(100);
    state().browserSelection().selectSingleItem(itemAt(2));
    settle();
    EXPECT_EQ(host().report().restorationAttempts, attempts) << "a selection change restores nothing";
}

TEST_P(BrowserCollectionHostTest, RestorationToAnItemKeepsItsMarginAndANewerOneStopsAnOlder) {
    files(80);
    load(m_folder);
    host();
    const int row = 40;
    BrowserViewportState toItem;
    toItem.leadingItemID = itemAt(row).id;
    // Loading the folder may already have caused attempts, so progress is measured against the
    // count so far.
    const int before = host().report().restorationAttempts;
    host().scheduleRestoration(toItem, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return host().report().restorationAttempts > before; }));
    settle();
    const auto frame = host().itemFrame(row);
    ASSERT_TRUE(frame);
    const double margin = grid() ? 18 : 16;
    const double start = grid() ? frame->top() : frame->left();
    // The card's start, less the margin, is clamped to the bar's range. A frame starting at 500
    // gives 482 in the grid and 484 on the strip; one starting at 10 gives 0. The tolerance of 1
    // allows for rounding to whole pixels.
    EXPECT_NEAR(host().axisBar()->value(), std::min<double>(host().axisBar()->maximum(), std::max(0.0, start - margin)), 1);

    // A newer restoration makes the older one stale (the lifecycle caps a
    // chain at three attempts).
    const int chain = host().report().restorationAttempts;
    // No events run between the two calls, so the older restoration is still waiting when the
    // newer one replaces it. Their targets differ, item 40 against offset 0, so the final bar
    // value also tells which one ran.
    host().scheduleRestoration(toItem, std::nullopt);
    BrowserViewportState top;
    top.contentOffset = 0;
    host().scheduleRestoration(top, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return host().report().restorationAttempts > chain; }));
    // These extra rounds give the older restoration a chance to run if it had not been stopped;
    // without them the count could be read too early.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(host().report().restorationAttempts, chain + 1) << "only the newer one ran, once";
    EXPECT_EQ(host().axisBar()->value(), 0);
}

TEST_P(BrowserCollectionHostTest, WithTheRecorderAPressDragAndDropWriteTheirLinesInOrder) {
    files(3);
    const fs::path incoming = fs::canonical(m_temporary.folder.path()) / "new.txt";
    std::ofstream(incoming) << "x";
    load(m_folder);
    auto recorder = std::make_shared<UITestDragEventRecorder>(m_temporary.folder.path() / "trace");
    // Installed before the host is built and before any event is sent, so the trace begins with
    // the first press.
    UITestDragEventRecorder::setShared(recorder);
    host();
    QTest::mousePress(view().viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    // The pointer moves by one pixel, well below Qt's default drag start distance of 10, so no
    // real drag loop starts and blocks the test. The event is sent twice, but one dragged line is
    // expected for the whole press.
    QMouseEvent moved(QEvent::MouseMove, QPointF(centreOf(1) + QPoint(1, 0)),
                      view().viewport()->mapToGlobal(QPointF(centreOf(1))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &moved);
    QApplication::sendEvent(view().viewport(), &moved);
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(1));
    QTest::mousePress(view().viewport(), Qt::LeftButton, Qt::NoModifier, background());
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, Qt::NoModifier, background());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(incoming.string()))});
    QDragEnterEvent enter(centreOf(0), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &enter);
    QDragMoveEvent move(centreOf(0), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &move);
    QDropEvent drop(QPointF(centreOf(0)), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &drop);
    // The recorder is shared, so it is taken out before the test ends and later tests write no
    // trace. The local pointer keeps it alive for fileURL().
    UITestDragEventRecorder::setShared(nullptr);
    std::ifstream log(recorder->fileURL());
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    const std::string prefix = grid() ? "collection-" : "collection-host-";
    // The whole text is compared, so an extra, missing or reordered line fails. Mouse lines read
    // the same on both layouts and only the drop lines change prefix. The drag enter leaves no
    // line of its own.
    EXPECT_EQ(text, "collection-mouse-down item=1\ncollection-mouse-dragged\ncollection-mouse-up\n"
                    "collection-mouse-down item=background\ncollection-mouse-up\n" +
                        prefix + "validate destination=Sub operation=move\n" +  // the move over the card
                        prefix + "validate destination=Sub operation=move\n" +  // the drop checks it again
                        prefix + "perform destination=Sub operation=move\n");
}

// Runs the shared tests once per layout. The suffix names the layout in the test output and must
// differ between the two.
INSTANTIATE_TEST_SUITE_P(Layouts, BrowserCollectionHostTest, ::testing::Values(Kind::grid, Kind::strip),
                         [](const auto& info) { return info.param == Kind::grid ? "Grid" : "Strip"; });

// A fixture of its own lets the wheel test be instantiated for the strip only, while it reuses the
// helpers above.
class BrowserGalleryStripWheelTest : public BrowserCollectionHostTest {};

TEST_P(BrowserGalleryStripWheelTest, AVerticalWheelMovesTheFocusOneItemPerStep) {
    files(6);
    load(m_folder);
    host();
    state().browserSelection().selectSingleItem(itemAt(1));
    settle();
    // The pixel delta is left empty, so only the angle can drive the step. Settling after each
    // event lets the next one start from the updated focus.
    const auto wheel = [&](QPoint angle) {
        QWheelEvent event(QPointF(centreOf(1)), view().viewport()->mapToGlobal(QPointF(centreOf(1))), QPoint(), angle,
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view().viewport(), &event);
        settle();
    };
    const int scrolled = host().axisBar()->value();
    // A notch is 120 units, so -360 goes from row 1 to row 4 and the +120 below goes back to row
    // 3. Then -1200 asks for ten steps, to row 13, and stops at row 6, the last of seven.
    wheel(QPoint(0, -360));  // three notches towards the bottom
    EXPECT_EQ(state().browserSelection().selectedItemID(), itemAt(4).id);
    EXPECT_EQ(host().axisBar()->value() >= scrolled, true);
    wheel(QPoint(0, 120));
    EXPECT_EQ(state().browserSelection().selectedItemID(), itemAt(3).id);
    wheel(QPoint(0, -1200));
    EXPECT_EQ(state().browserSelection().selectedItemID(), itemAt(view().model()->rowCount() - 1).id)
        << "clamped to the last";
}

// With Kind::strip as the only value, grid() is false here and host() builds the strip host.
INSTANTIATE_TEST_SUITE_P(Strip, BrowserGalleryStripWheelTest, ::testing::Values(Kind::strip));

}  // namespace
}  // namespace tovrin
