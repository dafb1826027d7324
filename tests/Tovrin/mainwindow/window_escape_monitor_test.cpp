// Esc through the main window on the offscreen platform, one step per
// press, in a QMainWindow holding the real content view: the find bar first
// (focus back where it was), an overlay pane (the one focused last), the
// browser's selection then its tag filter then nothing, Moments, play mode
// then back or close, the other viewers, and what passes: a sheet, typing,
// the browser's search field with text, Ctrl+Esc, another window.
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/mainwindow/mainwindow.h"

#include "tests/support/app_state_services.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/documentviewer/document_find_session.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewerhost_ui.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin {
namespace {

// Handling one event can post another, so the queue is emptied three times. This does not wait for
// time to pass: a running animation needs a wait of its own, as in the overlay pane test.
void settleEscape() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The widgets' focus, for the find session's remembered first responder.
class FocusResponders final : public DocumentFindResponders {
public:
    QObject* keyWindow() const override { return QApplication::activeWindow(); }
    // A window's focusWidget is the child that last had focus there, even when the window is not
    // the active one. An object that is not a widget gives null.
    QObject* firstResponder(QObject* window) const override {
        auto* w = qobject_cast<QWidget*>(window);
        return w ? w->focusWidget() : nullptr;
    }
    // A responder that is not a widget is returned as its own window.
    QObject* windowOf(QObject* responder) const override {
        auto* w = qobject_cast<QWidget*>(responder);
        return w ? w->window() : responder;
    }
    // With no responder to go back to, the focus goes to the window itself.
    void makeFirstResponder(QObject* window, QObject* responder) override {
        if (auto* w = qobject_cast<QWidget*>(responder ? responder : window)) w->setFocus();
    }
};

class WindowEscapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFixedFontAndLocale();
        // Both panes start hidden so that no overlay pane takes a press meant for the step under
        // test.
        state().window().setSidebarVisibility(SidebarVisibility::hidden);
        state().window().setInspectorVisibility(InspectorVisibility::hidden);
        m_window = std::make_unique<QMainWindow>();
        // The window takes ownership through setCentralWidget, so this plain pointer is good only
        // until TearDown resets the window.
        m_content = new ContentView(state());
        m_window->setCentralWidget(m_content);
        m_window->addToolBar(m_content->toolbar());
        m_window->resize(1200, 700);
        // A window-level Esc shortcut fires only for a press the monitor passed on.
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), m_window.get());
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++m_passed; });
        // The shortcut that counts passed presses belongs to this window and fires only while the
        // window is active.
        ASSERT_TRUE(test::showActive(m_window.get()));
        settleEscape();
    }
    // The content view was built on the state, so the window goes while m_app still exists.
    void TearDown() override { m_window.reset(); }

    AppStateAreas& state() { return *m_app.state; }
    // Esc (with modifiers) to the focused widget, else the window; true when it went on.
    bool press(Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* target = nullptr) {
        const int before = m_passed;
        // An explicit target wins, then the focused widget, then the window. A test names the
        // target when the press must reach a certain widget wherever the focus is.
        QWidget* to = target ? target : (QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get());
        QTest::keyClick(to, Qt::Key_Escape, modifiers);
        settleEscape();
        // True means that the plain Esc shortcut of the main window fired. False alone does not
        // prove that a step was taken: Ctrl+Esc does not match the shortcut, and a press in
        // another window does not reach it. Tests of such presses check the state instead.
        return m_passed > before;
    }
    void openViewer(ViewerMode mode, bool immersive) {
        state().browserPresentation().setViewerMode(mode);
        // The change of viewer settles before play mode is set on that viewer's state.
        settleEscape();
        // Play mode is set to false as well as true, so a viewer does not keep the value of an
        // earlier case. For modes other than video and image the argument has no effect.
        if (mode == ViewerMode::video) state().viewers().videoViewerState()->setImmersive(immersive);
        if (mode == ViewerMode::image) state().viewers().imageViewerState()->setImmersive(immersive);
        settleEscape();
    }
    // Asks the state of the viewer now open. Any other mode, the browser included, gives false, so
    // false can mean that play mode was left or that the viewer was closed; where the difference
    // matters, a test also checks the viewer mode.
    bool immersive() {
        if (state().browserPresentation().viewerMode() == ViewerMode::video)
            return state().viewers().videoViewerState()->isImmersive();
        if (state().browserPresentation().viewerMode() == ViewerMode::image)
            return state().viewers().imageViewerState()->isImmersive();
        return false;
    }

    test::TemporaryAppState m_app;
    std::unique_ptr<QMainWindow> m_window;
    ContentView* m_content = nullptr;
    int m_passed = 0;
};

// The widgets are neither shown nor focused: focusKind judges a widget by its type, object name,
// text and read-only or editable setting.
TEST(WidgetWindowEscapeEnvironment, FocusKinds) {
    QLineEdit search;
    // The object name is what sets the browser's search field apart; the same class without it
    // counts as other text.
    search.setObjectName(QLatin1String(InteractionID::Browser::search));
    QLineEdit searchWithText("harbour");
    searchWithText.setObjectName(QLatin1String(InteractionID::Browser::search));
    QLineEdit line, readOnlyLine;
    readOnlyLine.setReadOnly(true);
    QTextEdit text, readOnlyText;
    readOnlyText.setReadOnly(true);
    // A QTextBrowser is read-only from the start, so it needs no setting to count as no text
    // focus.
    QTextBrowser browser;
    QPlainTextEdit plain;
    QSpinBox spin, readOnlySpin;
    readOnlySpin.setReadOnly(true);
    QComboBox editableCombo, combo;
    editableCombo.setEditable(true);
    QPushButton button;
    using F = WindowEscapeFocus;
    const struct {
        const char* name;
        const QWidget* widget;
        F expected;
    } cases[] = {
        {"nothing", nullptr, F::none},
        {"the empty browser search", &search, F::browserSearchEmpty},
        {"the browser search with text", &searchWithText, F::browserSearchWithText},
        {"another line edit", &line, F::otherText},
        {"a read-only line edit", &readOnlyLine, F::none},
        {"a text edit", &text, F::otherText},
        {"a read-only text edit", &readOnlyText, F::none},
        {"a text browser (read-only)", &browser, F::none},
        {"a plain text edit", &plain, F::otherText},
        {"a spin box", &spin, F::otherText},
        {"a read-only spin box", &readOnlySpin, F::none},
        {"an editable combo box", &editableCombo, F::otherText},
        {"a combo box", &combo, F::none},
        {"a button", &button, F::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WidgetWindowEscapeEnvironment::focusKind(c.widget), c.expected) << c.name;
}

TEST_F(WindowEscapeTest, PlayModeThenBackOrCloseAndTheOtherViewers) {
    struct Case {
        const char* name;
        ViewerMode mode;
        bool immersive;
        int pressesToBrowser;
    } cases[] = {
        {"video in play mode: leave it, then back", ViewerMode::video, true, 2},
        {"image in play mode: leave it, then close", ViewerMode::image, true, 2},
        {"audio goes back", ViewerMode::audio, false, 1},
        {"document closes", ViewerMode::document, false, 1},
        {"file preview closes", ViewerMode::filePreview, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openViewer(c.mode, c.immersive);
        ASSERT_EQ(immersive(), c.immersive);
        // Video in play mode takes two presses: the first leaves play mode with the viewer still
        // on video, the second returns to the browser. Audio needs only the second part. A further
        // press then finds no selection or filter and passes.
        if (c.immersive) {
            EXPECT_FALSE(press());
            EXPECT_FALSE(immersive());
            EXPECT_EQ(state().browserPresentation().viewerMode(), c.mode) << "one step per press";
        }
        EXPECT_FALSE(press());
        EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::browser);
        EXPECT_TRUE(press()) << "nothing left to do in an empty browser";
    }
}

TEST_F(WindowEscapeTest, ModifiersSheetsTypingAndOtherWindows) {
    QWidget other;
    other.resize(200, 100);
    other.show();
    auto* typing = new QPlainTextEdit(m_content);
    auto* readOnly = new QPlainTextEdit(m_content);
    readOnly->setReadOnly(true);
    auto* search = new QLineEdit(m_content);
    search->setObjectName(QLatin1String(InteractionID::Browser::search));
    // Children added to a window already on screen stay hidden until shown, and a hidden widget
    // cannot take the focus.
    for (QWidget* w : {static_cast<QWidget*>(typing), static_cast<QWidget*>(readOnly), static_cast<QWidget*>(search)})
        w->show();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Qt::KeyboardModifiers modifiers;
        QWidget* target;
        // Whether the press is expected to leave play mode, from which each case starts.
        bool acts;
    } cases[] = {
        {"Ctrl+Esc passes", [] {}, Qt::ControlModifier, nullptr, false},
        {"Alt+Esc passes", [] {}, Qt::AltModifier, nullptr, false},
        {"Shift+Esc acts", [] {}, Qt::ShiftModifier, nullptr, true},
        {"Esc in another window is not ours", [] {}, Qt::NoModifier, &other, false},
        {"typing keeps Esc", [typing] { typing->setFocus(); }, Qt::NoModifier, typing, false},
        {"read-only text is as nothing focused", [readOnly] { readOnly->setFocus(); }, Qt::NoModifier, readOnly, true},
        {"the search field with text keeps Esc", [search] { search->setText("harbour"); search->setFocus(); },
         Qt::NoModifier, search, false},
        {"the empty search field does not", [search] { search->clear(); search->setFocus(); }, Qt::NoModifier, search,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openViewer(ViewerMode::video, true);
        // Arranged after the viewer has opened, so that the focus set here is the one in place
        // when the key arrives.
        c.arrange();
        settleEscape();
        press(c.modifiers, c.target);
        EXPECT_EQ(!immersive(), c.acts);
        // Back to the browser with the focus off the text fields, so that the next case does not
        // inherit this one's focus.
        state().browserPresentation().setViewerMode(ViewerMode::browser);
        m_window->setFocus();
        settleEscape();
    }

    // A sheet on the window: the press goes on and nothing changes.
    openViewer(ViewerMode::video, true);
    QDialog sheet(m_window.get());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    settleEscape();
    // Sent to the main window by name, since the open sheet may hold the focus. The same press
    // after the sheet is hidden leaves play mode, which shows that the sheet was what held it
    // back.
    press(Qt::NoModifier, m_window.get());
    EXPECT_TRUE(immersive());
    sheet.hide();
    settleEscape();
    press(Qt::NoModifier, m_window.get());
    EXPECT_FALSE(immersive());
}

TEST_F(WindowEscapeTest, TheFindBarClosesFirstAndFocusGoesBack) {
    auto* viewerText = new QPlainTextEdit(m_content);
    viewerText->setReadOnly(true);
    auto* findField = new QLineEdit(m_content);
    viewerText->show();
    findField->show();
    // The responders must be in place before present(), when the session notes which widget to
    // give the focus back to.
    state().services().documentFind().setResponders(std::make_shared<FocusResponders>());
    openViewer(ViewerMode::document, false);
    // The read-only text is focused first so that it is the widget remembered. Being read-only, it
    // also does not keep the later Esc for itself.
    viewerText->setFocus();
    settleEscape();
    state().services().documentFind().present();
    findField->setFocus();  // as the find bar's field takes it
    settleEscape();
    ASSERT_TRUE(state().services().documentFind().isPresented());
    // This field is an ordinary line edit, which would keep Esc as typing does. The press closes
    // the find bar all the same, so that step comes before the check for typing.
    EXPECT_FALSE(press(Qt::NoModifier, findField));
    EXPECT_FALSE(state().services().documentFind().isPresented());
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::document) << "the find bar was the whole step";
    EXPECT_EQ(QApplication::focusWidget(), viewerText);
    EXPECT_FALSE(press());
    EXPECT_EQ(state().browserPresentation().viewerMode(), ViewerMode::browser);
}

TEST_F(WindowEscapeTest, OverlayPanesTheMostRecentlyFocusedFirstAndStored) {
    state().window().setSidebarVisibility(SidebarVisibility::shown);
    state().window().setInspectorVisibility(InspectorVisibility::shown);
    // At 700 pixels wide both panes lie over the content, while the fixture's 1200 leaves room for
    // more. The two placement checks below guard this, since a pane that is not an overlay would
    // not test this step.
    m_window->resize(700, 700);
    settleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test::runsAnimation(m_content); }, test::eventWaitMs()));
    ASSERT_EQ(m_content->paneLayout().libraryPlacement, AppPanePlacement::overlay);
    ASSERT_EQ(m_content->paneLayout().inspectorPlacement, AppPanePlacement::overlay);
    // The inspector was focused last, so the first press hides it and leaves the sidebar; the
    // second press hides the sidebar.
    state().window().setMostRecentlyFocusedPane(AppPane::inspector);
    EXPECT_FALSE(press());
    EXPECT_EQ(state().window().inspectorVisibility(), InspectorVisibility::hidden);
    EXPECT_EQ(state().window().sidebarVisibility(), SidebarVisibility::shown);
    EXPECT_FALSE(press());
    EXPECT_EQ(state().window().sidebarVisibility(), SidebarVisibility::hidden);
    // The hidden state must also reach the stored preferences, as the word "hidden" under each
    // pane's key.
    m_app.services.defaults->sync();
    EXPECT_EQ(m_app.services.defaults->value("preferences.inspectorVisibility").toString(), "hidden");
    EXPECT_EQ(m_app.services.defaults->value("preferences.sidebarVisibility").toString(), "hidden");
}

TEST_F(WindowEscapeTest, BrowserSelectionThenTagFilterThenNothing) {
    // The filter first: its setter refreshes the items and the selection.
    state().tags().setBrowserTagFilter({Uuid::random()});
    settleEscape();
    state().browserSelection().setSelectedItemIDs(
        {std::filesystem::path("/a.mp4"), std::filesystem::path("/b.mp4"), std::filesystem::path("/c.mp4")});
    settleEscape();
    // The first press clears all three selected items together and leaves the filter, the second
    // clears the filter, and the third has nothing left to do and passes.
    EXPECT_FALSE(press());
    EXPECT_TRUE(state().browserSelection().selectedItemIDs().empty());
    EXPECT_FALSE(state().tags().browserTagFilter().empty());
    EXPECT_FALSE(press());
    EXPECT_TRUE(state().tags().browserTagFilter().empty());
    EXPECT_TRUE(press());
}

TEST_F(WindowEscapeTest, MomentsAndSearchMatchSelectionsClearWithTheirAnchors) {
    state().locationsDestination().setLibraryDestination(LibraryDestination::momentWatch(Uuid::random()));
    MomentMatchID moment;
    // One match with an interval from 1 to 4 is enough to give a selection and its anchor.
    moment.interval = MomentInterval{1, 4};
    state().watches().selectMoments({moment});
    settleEscape();
    // The anchor must exist before the press; otherwise its absence afterwards would prove
    // nothing.
    ASSERT_TRUE(state().watches().momentSelectionAnchorID());
    EXPECT_FALSE(press());
    EXPECT_TRUE(state().watches().selectedMomentIDs().empty());
    EXPECT_FALSE(state().watches().momentSelectionAnchorID());
    EXPECT_TRUE(press()) << "an empty Moment selection passes";

    // Transcript matches have no public way in without a search: the step's action on its own.
    state().search().selectAllSearchMatches({"m1", "m2"});
    ASSERT_TRUE(state().search().searchSelectionAnchorID());
    // Calls the action without a key press, so this covers what clearing does to the matches and
    // their anchor, not how Esc comes to choose it.
    EXPECT_TRUE(performWindowEscape(state(), {false, EscapeKeyAction::clearSearchMatchSelection}));
    EXPECT_TRUE(state().search().selectedSearchMatchIDs().empty());
    EXPECT_FALSE(state().search().searchSelectionAnchorID());
}

}  // namespace
}  // namespace tovrin
