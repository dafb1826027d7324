/*
 * Puts a real ContentView into a QMainWindow over a temporary application state and checks how the
 * two follow each other. A test usually changes the state or sends an input event, lets the event
 * loop run through settle, then reads widget geometry, visibility or the state itself. Window
 * width is the main input: resizeContent sets it and waits for slides to end, and the pane layout
 * decides which panes dock beside the centre and which float over it. Other tests cover immersive
 * viewers, the resize handle, pane focus, settings requests, toolbar titles and Escape. State
 * changes reach the widgets through the event loop, so a check placed before settle may see the
 * old layout.
 */
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/mainwindow/mainwindow.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/browserui/browser_sidebar_view.h"
#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/jobsui/background_activity_button.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewerhost_ui.h"
#include "Tovrin/uikit/switch_toggle.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QListView>
#include <QPropertyAnimation>
#include <QMainWindow>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace tovrin {
namespace {

// Runs a fixed three rounds, because handling one posted event may post another, such as a refresh
// that then asks for a new layout. It does not wait for timers or animations to finish; a test
// that needs those has to poll with a timeout.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Each test gets its own state, window and content view. The visibility and width values set up
// here are the starting point the tests count on: both panes shown, inspector 300 wide.
class ContentViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFixedFontAndLocale();
        // These go in before the view is built, so its first layout already uses them.
        state().window().setSidebarVisibility(SidebarVisibility::shown);
        state().window().setInspectorVisibility(InspectorVisibility::shown);
        state().window().setInspectorPreferredWidth(300);
        m_window = std::make_unique<QMainWindow>();
        // The callback only counts, which lets a test tell one opening of the settings from two.
        m_content = new ContentView(state(), {.openSettings = [this] { ++m_settingsOpened; }});
        // The main window takes ownership of its central widget, so m_content is a plain pointer
        // that dies with m_window.
        m_window->setCentralWidget(m_content);
        m_window->addToolBar(m_content->toolbar());
        m_window->show();
        settle();
    }
    // The view refers to the state, so the window goes first, while m_app is still alive.
    void TearDown() override { m_window.reset(); }

    AppStateAreas& state() { return *m_app.state; }
    // Sets the content width through the window and returns once the layout is at rest. The ASSERT
    // lines leave only this helper when they fail; the calling test runs on.
    void resizeContent(int width) {
        m_window->resize(width, 700);
        settle();
        // The central widget spans the window, so the two widths agree unless something inside
        // forces a larger minimum. Then the test would be checking another layout than the one it
        // names.
        ASSERT_EQ(m_content->width(), width);
        // A drawer that appeared has slid in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !test::runsAnimation(m_content); }, test::eventWaitMs()));
    }

    // Declared before the window so that it is also destroyed after it.
    test::TemporaryAppState m_app;
    std::unique_ptr<QMainWindow> m_window;
    ContentView* m_content = nullptr;
    int m_settingsOpened = 0;
};

// As the window narrows, the inspector starts to float first and the library second. The three
// widths stand for the three arrangements: both docked, only the library docked, both floating.
TEST_F(ContentViewTest, PanesDockOrFloatByWidthWithTheHandleOnlyBesideAnInlineInspector) {
    struct Case {
        int width;
        AppPanePlacement library, inspector;
    } cases[] = {
        {1200, AppPanePlacement::inline_, AppPanePlacement::inline_},
        {1000, AppPanePlacement::inline_, AppPanePlacement::overlay},
        {700, AppPanePlacement::overlay, AppPanePlacement::overlay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        resizeContent(c.width);
        const AppPaneLayout& layout = m_content->paneLayout();
        EXPECT_EQ(layout.libraryPlacement, c.library);
        EXPECT_EQ(layout.inspectorPlacement, c.inspector);
        // The same checks run for both panes. The casts give both tuples one type, which the
        // braced list needs.
        for (auto [pane, placement, divider] :
             {std::tuple{m_content->libraryPane(), c.library, static_cast<QWidget*>(m_content->libraryDivider())},
              std::tuple{m_content->inspectorPane(), c.inspector, static_cast<QWidget*>(m_content->inspectorDivider())}}) {
            const bool overlay = placement == AppPanePlacement::overlay;
            EXPECT_EQ(pane->isOverlay(), overlay);
            // Floating is a change of parent: a drawer becomes a child of the centre and so covers
            // it, while a docked pane is a child of the content view and takes width from the
            // centre.
            EXPECT_EQ(pane->parentWidget(), overlay ? m_content->centre() : static_cast<QWidget*>(m_content));
            EXPECT_EQ(divider->isVisible(), !overlay);
            // A drawer has its hairline and shadow; an inline pane neither.
            EXPECT_EQ(pane->hairline()->isVisible(), overlay);
            EXPECT_EQ(pane->shadow() != nullptr, overlay);
            if (overlay) {
                EXPECT_EQ(pane->y(), ContentView::kOverlayTopInset);
            }
        }
        // Only a docked inspector can be resized, so the handle goes away with its divider.
        EXPECT_EQ(m_content->resizeHandle()->isVisible(), c.inspector == AppPanePlacement::inline_);
        // The tier kept in the window state has to match the layout on screen, since other code
        // can read it without seeing the widgets.
        EXPECT_EQ(state().window().paneLayoutTier(), WindowState::centerWidthTier(layout));
    }
    // At 1200 the handle straddles the inspector's divider.
    resizeContent(1200);
    const QRect handle = m_content->resizeHandle()->geometry();
    const QRect line = m_content->inspectorDivider()->geometry();
    EXPECT_EQ(handle.width(), 8);
    // The 8 wide handle reaches at least to both edges of the thin divider, which leaves the
    // pointer more to hit than the line itself.
    EXPECT_LE(handle.left(), line.left());
    EXPECT_GE(handle.right(), line.right());
    // The overlay inspector sits on the centre's trailing edge; its hairline faces the centre.
    resizeContent(1000);
    const auto* inspector = m_content->inspectorPane();
    // QRect::right() is the last column inside the rectangle, x + width - 1. A pane flush with the
    // edge of a centre 700 wide therefore ends at 699.
    EXPECT_EQ(inspector->geometry().right(), m_content->centre()->width() - 1);
    EXPECT_EQ(inspector->hairline()->x(), 0);
    // The shadow falls towards the centre, so its offset is negative for the inspector on the
    // trailing side and positive for the library on the leading side.
    EXPECT_LT(inspector->shadow()->offset().x(), 0);
    resizeContent(700);
    EXPECT_EQ(m_content->libraryPane()->hairline()->x(), m_content->libraryPane()->width() - 1);
    EXPECT_GT(m_content->libraryPane()->shadow()->offset().x(), 0);
}

// Every visible widget of a drawer, as far as it lies outside the drawer
// (mapped to it) or is narrower than it needs: what the drawer cuts.
std::vector<std::string> cutWithin(QWidget* pane) {
    // Returns one readable line per cut widget, so that comparing with an empty list prints the
    // culprits when it fails.
    std::vector<std::string> cut;
    for (QWidget* child : pane->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the child would show if the pane did, which leaves out what is
        // hidden inside it. A child of width 0 has nothing to cut.
        if (!child->isVisibleTo(pane) || child->width() == 0) continue;
        const QRect shown(child->mapTo(pane, QPoint(0, 0)), child->size());
        const int needed = child->minimumSizeHint().width();
        // In a pane 300 wide the last column is 299: a child at 290 with width 10 ends there and
        // fits, while width 11 ends at 300 and is cut. The third condition catches a child that
        // lies inside but was squeezed below its minimum size hint.
        if (shown.left() < 0 || shown.right() >= pane->width() || child->width() < needed)
            cut.push_back(child->metaObject()->className() + (" " + child->objectName().toStdString()) + " at " +
                          std::to_string(shown.left()) + "…" + std::to_string(shown.right()) + ", needs " +
                          std::to_string(needed));
    }
    return cut;
}

// Long names are the hard case, since a label that refuses to wrap or elide would push its drawer
// wider or be cut at the edge. Every width is tried with the folder and with the file inspected.
TEST_F(ContentViewTest, AFloatingDrawerFitsItsSpaceAndLaysItsContentOutInsideIt) {
    // A folder and a file whose names and paths are longer than any drawer
    // is wide, one word of each longer than a line.
    const auto folder = m_app.folder.path() / "Interviews_recorded_along_the_harbour_front in the winter";
    const auto file = folder / "Harbour_walk_recorded_at_dawn_on_the_east_pier_with_the_ferry_pilot.md";
    std::filesystem::create_directories(folder / "Outtakes");
    std::ofstream(file) << "# Harbour walk\n";
    state().locationsDestination().setCurrentFolder(folder);
    auto loaded = state().browserListing().loadFolder(folder);
    // The listing loads asynchronously and needs the event loop to finish, so events run until the
    // future is done.
    ASSERT_TRUE(test::runEventsUntil([&] { return loaded.isFinished(); }));
    settle();
    // No selection means that the inspector describes the current folder.
    const struct {
        const char* inspected;
        std::optional<std::filesystem::path> selection;
    } inspected[] = {{"the current folder", std::nullopt}, {"a selected file", file}};
    for (const auto& shown : inspected) {
        SCOPED_TRACE(shown.inspected);
        state().browserSelection().setSelectedItemID(shown.selection);
        settle();
        // The window's tiers down to its 720 minimum.
        for (int width : {1000, 900, 860, 800, 720}) {
            SCOPED_TRACE(width);
            resizeContent(width);
            QWidget* centre = m_content->centre();
            int drawers = 0;
            for (QWidget* pane :
                 {static_cast<QWidget*>(m_content->libraryPane()), static_cast<QWidget*>(m_content->inspectorPane())}) {
                // A pane that is not a child of the centre is docked and is not checked here. At
                // 1000 that leaves the inspector alone.
                if (pane->parentWidget() != centre) continue;
                ++drawers;
                ASSERT_TRUE(pane->isVisible());
                EXPECT_GE(pane->x(), 0);
                EXPECT_LE(pane->geometry().right(), centre->width() - 1);
                EXPECT_EQ(cutWithin(pane), std::vector<std::string>{});
            }
            // Without this the loop could pass by skipping both panes.
            EXPECT_GE(drawers, 1);
            // The folder's switches are there, whole.
            const auto switches = m_content->inspectorPane()->findChildren<SwitchToggle*>();
            // Only the folder case must have switches; for a file the list may be empty, and the
            // loop below then checks nothing.
            if (!shown.selection) { EXPECT_FALSE(switches.isEmpty()); }
            for (SwitchToggle* toggle : switches) EXPECT_GE(toggle->width(), toggle->sizeHint().width());
        }
    }
}

TEST_F(ContentViewTest, HidingTheLibraryRemovesItsPaneAndDivider) {
    resizeContent(1200);
    const int centre = m_content->centre()->width();
    state().window().setSidebarVisibility(SidebarVisibility::hidden);
    settle();
    EXPECT_FALSE(m_content->libraryPane()->isVisible());
    EXPECT_FALSE(m_content->libraryDivider()->isVisible());
    // The centre gains exactly what went away: the library's 230 and its divider's 1.
    EXPECT_EQ(m_content->centre()->width(), centre + 230 + 1);
    state().window().toggleSidebar();
    settle();
    EXPECT_TRUE(m_content->libraryPane()->isVisible());
    // Showing the library also makes it the most recently focused pane.
    EXPECT_EQ(state().window().mostRecentlyFocusedPane(), AppPane::library);
}

// Runs the full round trip for both viewers, as each keeps its own immersive flag. The second pass
// also starts from what the first one restored.
TEST_F(ContentViewTest, AnImmersiveViewerHidesPanesAndToolbarAndLeavingRestoresThem) {
    resizeContent(1200);
    AppWindowToolbar* toolbar = m_content->toolbar();
    EXPECT_GT(toolbar->visibleItemCount(), 0);
    struct Case {
        ViewerMode mode;
    } cases[] = {{ViewerMode::video}, {ViewerMode::image}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // The count is taken before the change because it keeps growing over the passes; only an
        // increase within this pass proves a reset.
        const int resets = m_content->overlayController().resetCount();
        state().browserPresentation().setViewerMode(c.mode);
        settle();  // the viewer comes on screen and loads the selection (here none) before going immersive
        if (c.mode == ViewerMode::video) state().viewers().videoViewerState()->setImmersive(true);
        else state().viewers().imageViewerState()->setImmersive(true);
        settle();
        EXPECT_TRUE(m_content->isImmersiveViewerActive());
        EXPECT_GT(m_content->overlayController().resetCount(), resets);
        EXPECT_FALSE(m_content->libraryPane()->isVisible());
        EXPECT_FALSE(m_content->inspectorPane()->isVisible());
        EXPECT_FALSE(m_content->resizeHandle()->isVisible());
        EXPECT_EQ(toolbar->visibleItemCount(), 0);
        EXPECT_FALSE(toolbar->jobsButton()->isVisible());
        if (c.mode == ViewerMode::video) state().viewers().videoViewerState()->setImmersive(false);
        else state().viewers().imageViewerState()->setImmersive(false);
        settle();
        EXPECT_FALSE(m_content->isImmersiveViewerActive());
        EXPECT_TRUE(m_content->libraryPane()->isVisible());
        EXPECT_TRUE(m_content->inspectorPane()->isVisible());
        EXPECT_TRUE(toolbar->jobsButton()->isVisible());
        EXPECT_GT(toolbar->visibleItemCount(), 0);
    }
    // A full-screen change that keeps the immersive layout keeps the panes away.
    m_content->overlayController().setPreservesImmersiveLayoutDuringNativeFullScreen(true);
    // Both viewers have left immersive mode by now, so the preserved layout alone accounts for the
    // hidden panes.
    settle();
    EXPECT_FALSE(m_content->libraryPane()->isVisible());
    EXPECT_EQ(toolbar->visibleItemCount(), 0);
}

// The inspector lies to the right of its handle, so moving left widens it. The width is the start
// width plus the distance moved left, held between 240 and 400.
TEST_F(ContentViewTest, DragsMeasureFromTheStartWidthAndAssistiveStepsClamp) {
    resizeContent(1200);
    InspectorResizeHandle* handle = m_content->resizeHandle();
    // The first move is also where the drag begins. In the second row, 300 - 100 = 200 already
    // falls below the minimum at 600, so the width stays at 240 to the end.
    struct Drag {
        double from;
        std::vector<double> moves;
        double expected;
    } drags[] = {
        {300, {500, 450, 400}, 400},  // 100 left, through two changes: measured from 300 each time
        {300, {500, 600, 700}, 240},  // 200 right
        {300, {500, 480}, 320},
    };
    for (const auto& d : drags) {
        state().window().setInspectorPreferredWidth(d.from);
        settle();
        handle->beginDrag(d.moves.front());
        for (double x : d.moves) {
            handle->dragTo(x);
            settle();
            // The start width must not follow the preferred width, which changes with every move.
            // At 450 the width is 300 + 50 = 350, and at 400 it is 300 + 100 = 400, not 350 + 100.
            ASSERT_EQ(handle->dragStartWidth(), d.from);
        }
        handle->endDrag();
        // Ending the drag clears the start width, so an empty value means that no drag is running.
        EXPECT_FALSE(handle->dragStartWidth().has_value());
        EXPECT_EQ(state().window().inspectorPreferredWidth(), d.expected);
        EXPECT_EQ(m_content->inspectorPane()->width(), static_cast<int>(d.expected));
    }
    // Real presses and moves go the same way.
    state().window().setInspectorPreferredWidth(300);
    settle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(4, 100));
    // The move goes from 4 to -36, which is 40 to the left, and so turns 300 into 340. The event
    // names the left button as held and carries a global position matching the local one.
    QMouseEvent move(QEvent::MouseMove, QPointF(-36, 100), handle->mapToGlobal(QPointF(-36, 100)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-36, 100));
    settle();
    EXPECT_EQ(state().window().inspectorPreferredWidth(), 340);

    // Assistive technology reaches the handle through this interface, which has to offer both
    // actions and a value.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(handle);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Resize Inspector"));
    EXPECT_EQ(accessible->childCount(), 0);
    // One step is 20, with the same limits as a drag: 390 + 20 would be 410 and stops at 400, and
    // 250 - 20 would be 230 and stops at 240.
    struct Step {
        double from;
        QString action;
        double expected;
    } steps[] = {
        {390, QAccessibleActionInterface::increaseAction(), 400},
        {250, QAccessibleActionInterface::decreaseAction(), 240},
        {300, QAccessibleActionInterface::increaseAction(), 320},
        {300, QAccessibleActionInterface::pressAction(), 300},  // any other action does nothing
    };
    for (const auto& s : steps) {
        state().window().setInspectorPreferredWidth(s.from);
        settle();
        accessible->actionInterface()->doAction(s.action);
        settle();
        EXPECT_EQ(state().window().inspectorPreferredWidth(), s.expected) << s.action.toStdString();
        // The spoken value has to follow the width just set, as whole points.
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::number(static_cast<int>(s.expected)) + " points");
    }
}

TEST_F(ContentViewTest, AClickInAPaneMarksItFocusedWithoutTakingTheClick) {
    resizeContent(1200);
    const auto folder = m_app.folder.path() / "Clips";
    std::filesystem::create_directories(folder);
    // The single favourite gives the sidebar exactly one row to click.
    state().locationsPlaces().setFavorites({FavoriteLocation::fromURL(folder)});
    settle();
    ASSERT_EQ(m_content->sidebar()->rows().size(), 1u);
    auto* row = qobject_cast<QToolButton*>(m_content->sidebar()->rows().front()->content());
    ASSERT_NE(row, nullptr);
    // Starting from the other pane makes sure that the change to the library comes from the click.
    state().window().setMostRecentlyFocusedPane(AppPane::inspector);
    QSignalSpy clicked(row, &QToolButton::clicked);
    QTest::mouseClick(row, Qt::LeftButton);
    // The pane notices the press but must pass it on, so the row's button still gets its one
    // click.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(state().window().mostRecentlyFocusedPane(), AppPane::library);
    // An empty area of the inspector.
    QTest::mouseClick(m_content->inspector(), Qt::LeftButton, {}, QPoint(40, 300));
    EXPECT_EQ(state().window().mostRecentlyFocusedPane(), AppPane::inspector);
    // The centre is no pane.
    QTest::mouseClick(m_content->viewerHost(), Qt::LeftButton, {}, QPoint(40, 300));
    EXPECT_EQ(state().window().mostRecentlyFocusedPane(), AppPane::inspector);
}

// Both ways of asking, with and without a panel, count as a new request each time.
TEST_F(ContentViewTest, EachSettingsRequestOpensSettingsOnce) {
    state().window().incrementSettingsPresentationRequest();
    settle();
    EXPECT_EQ(m_settingsOpened, 1);
    state().window().requestSettingsPresentation(SettingsPanel::background);
    settle();
    EXPECT_EQ(m_settingsOpened, 2);
    // Writing back the request already held is no new one, so the count stays at 2.
    state().window().setSettingsPresentationRequest(state().window().settingsPresentationRequest());
    settle();
    EXPECT_EQ(m_settingsOpened, 2);
}

// The marker lets automation find out that the preparation is done. It must not exist earlier,
// because finding it is the signal.
TEST_F(ContentViewTest, TheDemoMarkerExistsOnlyOncePreparationCompletes) {
    EXPECT_EQ(m_content->demoPreparationMarker(), nullptr);
    EXPECT_EQ(findByIdentifier(m_window.get(), InteractionID::DemoStudio::preparationComplete), nullptr);
    state().desktop().setDemoStudioPreparationComplete(true);
    settle();
    QLabel* marker = m_content->demoPreparationMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(findByIdentifier(m_window.get(), InteractionID::DemoStudio::preparationComplete), marker);
    EXPECT_EQ(marker->text(), QStringLiteral("Demo Studio preparation complete"));
    // The marker has to be a real, visible widget to be found, so it is kept to one point and
    // almost transparent instead of hidden.
    EXPECT_EQ(marker->size(), QSize(1, 1));
    auto* faint = qobject_cast<QGraphicsOpacityEffect*>(marker->graphicsEffect());
    ASSERT_NE(faint, nullptr);
    EXPECT_DOUBLE_EQ(faint->opacity(), 0.01);
}

// A toggle's title names what the next click will do, so it reads Hide while the pane is shown.
// The automation identifiers are separate from these titles.
TEST_F(ContentViewTest, ToggleTitlesNameTheClickAndTheTitleFollowsTheFolder) {
    AppWindowToolbar* toolbar = m_content->toolbar();
    EXPECT_EQ(toolbar->libraryToggle()->toolTip(), QStringLiteral("Hide Library"));
    EXPECT_EQ(toolbar->inspectorToggle()->toolTip(), QStringLiteral("Hide Inspector"));
    EXPECT_EQ(automationIdentifier(toolbar->libraryToggle()), QString::fromUtf8(InteractionID::Pane::libraryToggle));
    EXPECT_EQ(automationIdentifier(toolbar->inspectorToggle()), QString::fromUtf8(InteractionID::Pane::inspectorToggle));
    state().window().setSidebarVisibility(SidebarVisibility::hidden);
    // With the inspector focused beforehand, the library can only become the focused pane through
    // the click below.
    state().window().setMostRecentlyFocusedPane(AppPane::inspector);
    settle();
    EXPECT_EQ(toolbar->libraryToggle()->text(), QStringLiteral("Show Library"));
    EXPECT_EQ(toolbar->libraryToggle()->toolTip(), QStringLiteral("Show Library"));
    QTest::mouseClick(toolbar->libraryToggle(), Qt::LeftButton);
    settle();
    EXPECT_EQ(state().window().sidebarVisibility(), SidebarVisibility::shown);
    EXPECT_EQ(toolbar->libraryToggle()->toolTip(), QStringLiteral("Hide Library"));
    EXPECT_EQ(state().window().mostRecentlyFocusedPane(), AppPane::library);
    // Hiding the inspector leaves the focused pane as it was.
    QTest::mouseClick(toolbar->inspectorToggle(), Qt::LeftButton);
    settle();
    EXPECT_EQ(state().window().inspectorVisibility(), InspectorVisibility::hidden);
    EXPECT_EQ(state().window().mostRecentlyFocusedPane(), AppPane::library);

    // The folder is not created on disk here. The title is built from the path: the last part
    // first, then the parent's path.
    const auto folder = m_app.folder.path() / "Movies" / "Clips";
    state().locationsDestination().setCurrentFolder(folder);
    settle();
    EXPECT_EQ(m_window->windowTitle(), QString::fromStdString("Clips \u2014 " + (m_app.folder.path() / "Movies").string()));
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

// Escape closes a floating pane even though the key goes to the viewer's list. At 1000 the library
// is docked, so it has to stay.
TEST_F(ContentViewTest, EscapeDismissesTheFloatingPaneAndLeavesTheRestToTheFocusedControl) {
    resizeContent(1000);  // the inspector floats
    state().window().setMostRecentlyFocusedPane(AppPane::inspector);
    settle();
    QTest::keyClick(m_content->viewerHost()->listView(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(state().window().inspectorVisibility(), InspectorVisibility::hidden);
    EXPECT_EQ(state().window().sidebarVisibility(), SidebarVisibility::shown);
    // Ctrl+Escape is not Escape.
    resizeContent(700);
    // At 700 the library floats too, and the inspector is already hidden, so the library is the
    // pane that Escape can close.
    state().window().setMostRecentlyFocusedPane(AppPane::library);
    QTest::keyClick(m_content->viewerHost()->listView(), Qt::Key_Escape, Qt::ControlModifier);
    settle();
    EXPECT_EQ(state().window().sidebarVisibility(), SidebarVisibility::shown);
    QTest::keyClick(m_content->viewerHost()->listView(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(state().window().sidebarVisibility(), SidebarVisibility::hidden);
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

TEST_F(ContentViewTest, AFloatingPaneSlidesInFromItsEdgeUnlessMotionIsReduced) {
    resizeContent(1200);
    // The resize lays the window out at once; nothing has run since.
    m_window->resize(1000, 700);
    // There is no settle between the resize and these checks, so the pane is caught at the very
    // start of its slide. Running events first would let it move.
    auto* inspector = m_content->inspectorPane();
    EXPECT_TRUE(inspector->isOverlay());
    EXPECT_GE(inspector->x(), m_content->centre()->width());  // coming in from beyond the trailing edge
    settle();
    // The pane is a child of the centre, so its resting x is the centre's width less its own.
    const int slidIn = m_content->centre()->width() - inspector->width();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inspector->x() == slidIn; }, test::eventWaitMs())) << inspector->x();

    // Docks the inspector again, so that the next narrowing makes it float anew.
    resizeContent(1200);
    new TovrinDesignRootModifier(m_window.get(), nullptr, {}, true);
    settle();
    // A plain resize on purpose: resizeContent waits for animations to end, and the check below
    // would then pass even if the pane had slid.
    m_window->resize(1000, 700);
    settle();
    EXPECT_EQ(inspector->x(), m_content->centre()->width() - inspector->width());
}

}  // namespace
}  // namespace tovrin
