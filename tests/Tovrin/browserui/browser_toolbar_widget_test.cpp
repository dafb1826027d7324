// The browser toolbar's widgets over a real state of a temporary folder,
// found by identifier: the tiers' layout, the focus handshake with the menu
// bar's Find, the delayed collapse on a fake clock, Escape and image drops
// on the field, the chip's remove order and one trash request for three.
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browserui/browser_toolbar_widget.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/browsercontent/toolbar_search_expansion.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/menucommands/menucommands_ui/library_menu_bar.h"
#include "Tovrin/searchresults/native_search_field.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/fake_delay_timer.h"
#include "tests/support/widget_harness.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, int milliseconds = test::eventWaitMs()) {
    return test::runEventsUntil(done, milliseconds);
}

QString id(const char* identifier) { return QString::fromUtf8(identifier); }

// The visible widget carrying the identifier (the picker and the mode menu share one).
QWidget* visible(QWidget* root, const char* identifier) {
    // The test is visibility relative to root, not on screen, so a hidden window above root does
    // not matter. A widget that exists but is hidden is skipped, and for this reason the tests
    // read nullptr as "not shown".
    for (QWidget* w : root->findChildren<QWidget*>())
        if (automationIdentifier(w) == id(identifier) && w->isVisibleTo(root)) return w;
    return nullptr;
}

// Unlike visible(), this also returns hidden buttons, so a test that cares has to ask
// isVisibleTo() itself.
QToolButton* byName(QWidget* root, const QString& name) {
    for (auto* b : root->findChildren<QToolButton*>())
        if (b->accessibleName() == name) return b;
    return nullptr;
}

// Escape key presses that the field let through to its parent.
class EscapeRecorder final : public QObject {
public:
    // A running total that is not reset between key presses: an Escape that the field consumes
    // shows as an unchanged number.
    int passed = 0;

protected:
    // Qt offers a key press to the parent when the focused child ignores it, so a filter on the
    // field's parent counts just the presses that the field let go. Returning false keeps the
    // event on its normal way.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) ++passed;
        return false;
    }
};

class BrowserToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A subfolder of its own keeps the "support" and "config" folders, which sit beside it in
        // the same root, out of the listing under test.
        m_folder = m_folderRoot.path() / "Clips";
        std::filesystem::create_directories(m_folder);
    }

    AppState& state() { return *m_state; }

    // The file's content is just its name, so a ".mov" made here is an entry to list and not a
    // playable video.
    void write(const std::string& name) { std::ofstream(m_folder / name) << name; }

    // Has to stay void, because ASSERT_TRUE leaves the function with a plain return. The current
    // folder is set first, then the same folder is loaded and the events run until that load has
    // finished.
    void load() {
        state().locationsDestination().setCurrentFolder(m_folder);
        auto loaded = state().browserListing().loadFolder(m_folder);
        ASSERT_TRUE(waitFor([&] { return loaded.isFinished(); }));
    }

    // The toolbar in a shown, active window (focus needs one).
    BrowserToolbarWidget& toolbar() {
        // Built on first use, so a test can set the layout tier or the selection before the
        // toolbar exists. Later calls return the same widget.
        if (!m_toolbar) {
            m_window = std::make_unique<QWidget>();
            auto* column = new QVBoxLayout(m_window.get());
            // Made before the toolbar because Qt's default Tab order follows creation: Tab from
            // here goes on into the toolbar, although the layout puts this field below it. It also
            // serves as the place to move the focus to when the search field must lose it.
            m_other = new QLineEdit(m_window.get());
            // The toolbar gets the fake clock, so its delayed collapse moves on when a test calls
            // advance() and does not depend on how fast the machine is.
            m_toolbar = new BrowserToolbarWidget(browserColumnModels(state()), m_clock, m_window.get());
            column->addWidget(m_toolbar);
            column->addWidget(m_other);
            m_window->resize(1000, 120);
            EXPECT_TRUE(test::showActive(m_window.get()));
            m_toolbar->flush();
        }
        return *m_toolbar;
    }

    NativeSearchField* field() { return toolbar().searchField(); }
    // Called after a state change and before looking at the widgets: events already queued run
    // first, then the toolbar's own pending update. As it goes through toolbar(), it builds the
    // toolbar if there is none yet.
    void settle() {
        QCoreApplication::processEvents();
        toolbar().flush();
    }

    // A visual search by a reference image of the folder, as Find Visually Similar leaves it.
    std::filesystem::path searchByReference() {
        const auto reference = m_folder / "Lighthouse.png";
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(QString::fromStdString(reference.string())));
        // The folder has to be enabled for visual search before the search is asked for.
        state().search().setVisualSearchEnabledDirectories({resolvedPath(standardizedPath(m_folder.string()))});
        (void)state().search().searchVisuallyByImage(reference);
        // The call's result is discarded; the controller holding the reference's path is the sign
        // that the search took the image. The scope check after it records that such a search also
        // moves the scope to images.
        EXPECT_TRUE(waitFor([&] { return state().visualSearch()->imageQueryURL() == reference; }));
        EXPECT_EQ(state().search().searchScope(), SearchScope::images);
        return reference;
    }

    // The order of these members matters. Each is built from those above it: the services need the
    // folder's path, the state needs the services. Destruction runs the other way, so the window
    // and its toolbar go before the clock, the state they read and the folder on disk.
    test::TempFolder m_folderRoot;
    test::AppStateServices m_services{m_folderRoot.path() / "support", m_folderRoot.path() / "config",
                                      {.withVisualSearch = true, .takesLease = false}};
    std::unique_ptr<AppState> m_state = m_services.makeState();
    std::filesystem::path m_folder;
    std::shared_ptr<test::FakeDelayTimer> m_clock = std::make_shared<test::FakeDelayTimer>();
    std::unique_ptr<QWidget> m_window;
    // Both raw pointers belong to m_window through Qt's parent link and stay null until toolbar()
    // runs.
    BrowserToolbarWidget* m_toolbar = nullptr;
    QLineEdit* m_other = nullptr;
};

TEST_F(BrowserToolbarTest, TierSwitchTradesTheLeadingControlsAndTheFieldForTheSearchButton) {
    write("a.mov");
    load();
    BrowserToolbarWidget& t = toolbar();
    struct Case {
        AppPaneLayoutTier tier;
        bool picker, menu, button;
        int fieldMaximum;
    };
    // The minimum tier stands in the middle on purpose: the step to compact then also checks that
    // the picker and the field come back after being hidden.
    for (const Case& c : std::vector<Case>{{AppPaneLayoutTier::wide, true, false, false, 220},
                                           {AppPaneLayoutTier::minimum, false, true, true, 0},
                                           {AppPaneLayoutTier::compact, true, false, false, 160}}) {
        SCOPED_TRACE(rawValue(c.tier));
        state().window().setPaneLayoutTier(c.tier);
        settle();
        QWidget* mode = visible(&t, InteractionID::Browser::mode);
        ASSERT_NE(mode, nullptr);
        // Picker and menu answer to the same identifier, so the cast tells them apart: it succeeds
        // for the minimum tier's menu and gives null for the picker of the other two.
        EXPECT_EQ(qobject_cast<QToolButton*>(mode) != nullptr, c.menu) << "the compact menu is a tool button";
        EXPECT_EQ(visible(&t, InteractionID::Browser::searchButton) != nullptr, c.button);
        EXPECT_EQ(field()->isPresented(), !c.button);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(field());
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(bool(spoken->state().invisible), c.button) << "a hidden field leaves the accessibility tree";
        // The width limit sits on the field's container, not on the field: 220 when wide, 160 when
        // compact, 0 when the button stands in for it.
        EXPECT_EQ(field()->parentWidget()->maximumWidth(), c.fieldMaximum);
        EXPECT_TRUE(byName(&t, "Up")->isVisibleTo(&t));
        EXPECT_NE(visible(&t, InteractionID::Browser::filter), nullptr);
        EXPECT_NE(visible(&t, InteractionID::Browser::folderIntelligence), nullptr);
    }
    // A query in the minimum tier: the accent button and Clear Search beside it.
    state().window().setPaneLayoutTier(AppPaneLayoutTier::minimum);
    settle();
    // This pointer is used again after the query changes, so the toolbar has to restyle the same
    // button and not replace it.
    QWidget* search = visible(&t, InteractionID::Browser::searchButton);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->property("tovrinColorRole").toString(), "primaryText");
    EXPECT_EQ(visible(&t, InteractionID::Browser::clearSearch), nullptr);
    state().search().setSearchText("harbour");
    settle();
    EXPECT_EQ(search->property("tovrinColorRole").toString(), "accent");
    EXPECT_EQ(search->toolTip(), "Search is active; open it to review or change the query");
    ASSERT_NE(visible(&t, InteractionID::Browser::clearSearch), nullptr);
    test::click(visible(&t, InteractionID::Browser::clearSearch));
    // Read straight from the state, so no settle() is needed after the click.
    EXPECT_EQ(state().search().searchText(), "");

    // Expanded, the leading group gives way to the mode menu and Collapse Search.
    t.expansion().expandSearch();
    settle();
    EXPECT_FALSE(byName(&t, "Up")->isVisibleTo(&t));
    EXPECT_NE(qobject_cast<QToolButton*>(visible(&t, InteractionID::Browser::mode)), nullptr);
    EXPECT_TRUE(byName(&t, "Collapse Search")->isVisibleTo(&t));
    EXPECT_EQ(field()->parentWidget()->maximumWidth(), 520);
}

// Keys alone change the mode: every segment of the picker is in the Tab
// chain and Space chooses it, also beside a pane that opens its focused item
// on a Space pressed anywhere in the window (the Moment Watch results do).
// A segment pressed again stays the chosen one.
TEST_F(BrowserToolbarTest, TabReachesEveryModeSegmentAndSpaceChoosesIt) {
    write("a.mov");
    load();
    state().window().setPaneLayoutTier(AppPaneLayoutTier::wide);
    BrowserToolbarWidget& t = toolbar();
    int opened = 0;
    // Stands in for such a pane and counts each Space it gets. It consumes the key, so a press
    // that ended here would not choose a segment. m_other exists only once toolbar() has run, so
    // this has to follow that call.
    new ViewerKeyHandling(m_other, [&opened](const QKeyEvent& key) {
        if (key.key() != Qt::Key_Space) return KeyDisposition::passOn;
        ++opened;
        return KeyDisposition::consume;
    });
    settle();
    QWidget* picker = visible(&t, InteractionID::Browser::mode);
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(qobject_cast<QToolButton*>(picker), nullptr) << "the wide tier shows the segmented picker";
    const QList<QToolButton*> segments = picker->findChildren<QToolButton*>();
    ASSERT_EQ(segments.size(), 3);
    // Joins the titles of all checked segments, so two checked at once would read "Grid,Gallery"
    // and none would read as empty; either fails the comparison with a single title.
    const auto checked = [&] {
        QStringList titles;
        for (QToolButton* segment : segments)
            if (segment->isChecked()) titles << segment->text();
        return titles.join(QLatin1Char(','));
    };
    struct Case {
        BrowserMode mode;
        const char* title;
    };
    // Gallery comes twice in a row: the second Space lands on a segment that is already checked
    // and must not uncheck it.
    for (const Case& c : std::vector<Case>{{BrowserMode::grid, "Grid"},
                                           {BrowserMode::gallery, "Gallery"},
                                           {BrowserMode::gallery, "Gallery"},
                                           {BrowserMode::table, "Table"}}) {
        SCOPED_TRACE(c.title);
        // From the control before the picker, as a keyboard user comes to it.
        m_other->setFocus(Qt::TabFocusReason);
        QWidget* reached = nullptr;
        // Each Tab goes to whichever widget has the focus now, as the focus moves with every
        // press. The limit of 20 ends the search when the chain never passes the wanted segment.
        for (int press = 0; press < 20 && !reached; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* now = qobject_cast<QToolButton*>(QApplication::focusWidget());
            if (now && segments.contains(now) && now->text() == c.title) reached = now;
        }
        ASSERT_NE(reached, nullptr) << "Tab never reached the segment";
        QTest::keyClick(reached, Qt::Key_Space);
        settle();
        EXPECT_EQ(rawValue(state().browserPresentation().browserMode()), rawValue(c.mode));
        EXPECT_EQ(checked().toStdString(), c.title);
    }
    EXPECT_EQ(opened, 0) << "the window's Space handler took a press meant for the picker";
}

TEST_F(BrowserToolbarTest, BlurThenRefocusWithinTheDelayKeepsTheSearchExpanded) {
    load();
    state().window().setPaneLayoutTier(AppPaneLayoutTier::compact);
    BrowserToolbarWidget& t = toolbar();
    field()->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_TRUE(t.expansion().expanded());
    m_other->setFocus(Qt::MouseFocusReason);
    // Focus is given up at once, while the collapse waits for the clock.
    EXPECT_FALSE(t.expansion().focused());
    m_clock->advance(100ms);
    field()->setFocus(Qt::MouseFocusReason);
    // Runs far past the delay. The blur 100 ms before the refocus must leave no collapse behind
    // that could still fire here.
    m_clock->advance(1000ms);
    EXPECT_TRUE(t.expansion().expanded());
    m_other->setFocus(Qt::MouseFocusReason);
    // With no refocus this time, 180 ms on the clock is enough for the collapse.
    m_clock->advance(180ms);
    EXPECT_FALSE(t.expansion().expanded());

    // The field's own scope menu taking focus is no blur.
    field()->setFocus(Qt::MouseFocusReason);
    QMenu* scopes = field()->scopeMenu();
    ASSERT_NE(scopes, nullptr);
    scopes->popup(field()->mapToGlobal(QPoint(0, field()->height())));
    ASSERT_TRUE(waitFor([&] { return scopes->isVisible(); }));
    EXPECT_TRUE(t.expansion().focused());
    scopes->close();
    // More than five times the 180 ms that sufficed above, so a collapse started by the menu would
    // have shown by now.
    m_clock->advance(1000ms);
    EXPECT_TRUE(t.expansion().expanded());
}

TEST_F(BrowserToolbarTest, MenuBarFindExpandsFocusesAndAcknowledges_AnAcknowledgedRequestDoesNothing) {
    load();
    state().window().setPaneLayoutTier(AppPaneLayoutTier::minimum);
    QMainWindow window;
    FocusedValues focused;
    // The window takes ownership through setCentralWidget(). This test must not call toolbar(),
    // field() or settle(), since they would build a second toolbar over the same state; it flushes
    // this one directly.
    auto* owned = new BrowserToolbarWidget(browserColumnModels(state()), m_clock);
    window.setCentralWidget(owned);
    LibraryMenuBar menus(state(), *window.menuBar(), focused, {});
    window.resize(600, 80);
    ASSERT_TRUE(test::showActive(&window));
    owned->flush();
    menus.refresh();
    EXPECT_FALSE(owned->searchField()->isPresented());

    QAction* find = menus.action("edit.find");
    ASSERT_NE(find, nullptr);
    // QAction::trigger() does nothing on a disabled action, so without this check the fault would
    // show up later as a timeout.
    ASSERT_TRUE(find->isEnabled());
    find->trigger();
    ASSERT_TRUE(waitFor([&] {
        // The flush is part of the condition, so the toolbar gets to handle the request on each
        // pass.
        owned->flush();
        return state().search().acknowledgedBrowserSearchFocusRequest() == state().search().browserSearchFocusRequest();
    }));
    // Equal numbers alone would also fit a Find that made no request; the count of 1 shows that
    // one was made.
    EXPECT_EQ(state().search().browserSearchFocusRequest(), 1);
    EXPECT_TRUE(owned->expansion().expanded());
    EXPECT_TRUE(owned->searchField()->isPresented());
    EXPECT_TRUE(owned->searchField()->hasFocus());

    // Collapsed again, a request equal to the acknowledged number changes nothing.
    byName(owned, "Collapse Search")->click();
    owned->flush();
    ASSERT_FALSE(owned->expansion().expanded());
    EXPECT_FALSE(owned->searchField()->hasFocus());
    // Request and acknowledgement are both 5 before the next flush. A flush between the two lines
    // would find 5 asked for and a lower number acknowledged, which is an open request.
    state().search().setBrowserSearchFocusRequest(5);
    state().search().setAcknowledgedBrowserSearchFocusRequest(5);
    owned->flush();
    EXPECT_FALSE(owned->expansion().expanded());
    EXPECT_FALSE(owned->searchField()->hasFocus());
}

TEST_F(BrowserToolbarTest, EscapeInTheEmptyFieldDropsAReferenceElseTheFieldHandlesIt) {
    load();
    BrowserToolbarWidget& t = toolbar();
    EscapeRecorder recorder;
    field()->parentWidget()->installEventFilter(&recorder);

    state().search().setSearchScope(SearchScope::folder);
    settle();
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(recorder.passed, 1) << "no reference: Escape goes on as usual";

    const auto reference = searchByReference();
    settle();
    ASSERT_NE(visible(&t, InteractionID::Browser::visualSearchQueryChip), nullptr);
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Escape);
    // Still the 1 from the first Escape: the second press did not get to the parent.
    EXPECT_EQ(recorder.passed, 1) << "the reference took the key";
    EXPECT_FALSE(state().visualSearch()->imageQueryURL());
    EXPECT_EQ(state().search().searchText(), "");
    settle();
    EXPECT_EQ(visible(&t, InteractionID::Browser::visualSearchQueryChip), nullptr);
    (void)reference;
}

TEST_F(BrowserToolbarTest, AnImageDroppedOnTheFieldSearchesByIt_OtherFilesAreRefused) {
    write("notes.txt");
    load();
    const auto image = m_folder / "Dropped.png";
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(image.string()));
    state().search().setVisualSearchEnabledDirectories({resolvedPath(standardizedPath(m_folder.string()))});
    toolbar();

    const auto drop = [&](const std::vector<std::filesystem::path>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
        data.setUrls(urls);
        const QPoint at = field()->rect().center();
        // The drag data has to outlive both events, which hold just a pointer to it.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field(), &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Follows Qt's own order: a widget that refuses the drag on entering is not sent the drop.
        if (accepted) QCoreApplication::sendEvent(field(), &dropped);
        return accepted;
    };
    EXPECT_FALSE(drop({m_folder / "notes.txt"}));
    // The image would be accepted alone, so the refusal comes from the second file.
    EXPECT_FALSE(drop({image, m_folder / "notes.txt"})) << "one file only";
    EXPECT_FALSE(state().visualSearch()->imageQueryURL());
    EXPECT_TRUE(drop({image}));
    EXPECT_TRUE(waitFor([&] { return state().visualSearch()->imageQueryURL() == image; }));
}

TEST_F(BrowserToolbarTest, ChipRemoveClearsTheTextBeforeTheVisualSearch) {
    load();
    BrowserToolbarWidget& t = toolbar();
    searchByReference();
    settle();
    QWidget* chip = visible(&t, InteractionID::Browser::visualSearchQueryChip);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->toolTip(), "Reference used to find visually similar media");

    std::vector<std::string> order;
    // Connected after the reference search is in place, so the signals of the setup are not
    // recorded.
    QObject::connect(&state().query(), &ObservableObject::followUpRan, &t, [&](PropertyId property) {
        if (property == SearchQueryProperty::searchText) order.push_back("searchText");
    });
    QObject::connect(state().visualSearch().get(), &VisualSearchController::imageQueryURLChanged, &t,
                     [&] { order.push_back("visualSearch.clear"); });
    QToolButton* remove = byName(chip, "Remove visual reference search");
    ASSERT_NE(remove, nullptr);
    remove->click();
    // Compared right after the click with no events run, so both steps must happen inside it, once
    // each and in this order. The test enters no search text, yet the text step is expected all
    // the same.
    EXPECT_EQ(order, (std::vector<std::string>{"searchText", "visualSearch.clear"}));
    settle();
    EXPECT_EQ(visible(&t, InteractionID::Browser::visualSearchQueryChip), nullptr);
}

TEST_F(BrowserToolbarTest, TrashWithThreeSelectedMakesOneBatchRequest) {
    for (const char* name : {"a.mov", "b.mov", "c.mov", "d.mov"}) write(name);
    load();
    const auto& items = state().browserListing().filteredItems();
    ASSERT_EQ(items.size(), 4u);
    // Three of the four files are selected and the fourth stays out, so a request for the whole
    // folder would differ in size. The single selected item is one of the three, as a current item
    // within a larger selection.
    state().browserSelection().setSelectedItemIDs({items[0].id, items[1].id, items[2].id});
    state().browserSelection().setSelectedItemID(items[0].id);
    BrowserToolbarWidget& t = toolbar();
    auto* trash = qobject_cast<QToolButton*>(visible(&t, InteractionID::Browser::trash));
    ASSERT_NE(trash, nullptr);
    EXPECT_EQ(trash->toolTip(), "Move to Trash");

    int requests = 0;
    QObject::connect(&state().fileActions(), &ObservableObject::changed, &t, [&](PropertyId property) {
        // Counts the batch and the single request together, so an extra single request for the
        // current item would make the total 2.
        if (property == FileActionsProperty::pendingBatchTrashRequest || property == FileActionsProperty::pendingTrashRequest)
            ++requests;
    });
    trash->click();
    EXPECT_EQ(requests, 1);
    ASSERT_TRUE(state().fileActions().pendingBatchTrashRequest());
    EXPECT_EQ(state().fileActions().pendingBatchTrashRequest()->items.size(), 3u);
    EXPECT_FALSE(state().fileActions().pendingTrashRequest());
    settle();
    EXPECT_EQ(visible(&t, InteractionID::Browser::trash), nullptr) << "a request is pending";
}

}  // namespace
}  // namespace tovrin
