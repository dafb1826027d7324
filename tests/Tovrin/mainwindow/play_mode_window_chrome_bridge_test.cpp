// The play-mode chrome over a real QMainWindow on the offscreen platform:
// the toolbar leaves with play mode and comes back as it was, a window-modal
// dialog brings it back while it shows, full screen returns to the windowed
// geometry, a replaced toolbar is logged, and removing the bridge restores
// the window. The menu bar stays throughout.
#include "Tovrin/mainwindow/mainwindow.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/mediaviewers/viewerhost_ui/qt_play_mode_window.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewerhost_ui.h"
#include "Tovrin/shell/toolbar_diagnostics.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin {
namespace {

// Several rounds, because the chrome reacts to posted events that its own changes may follow with
// more.
void settleChrome() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Drops the details after the event's name. The leading space and the equals sign matter:
// "chrome.restore shows toolbar toolbar=..." is cut to "chrome.restore shows toolbar", keeping the
// first word "toolbar". An entry without that mark is returned whole.
std::string newestEvent(const ToolbarDiagnostics& diagnostics) {
    const std::string entry = diagnostics.newest();
    return entry.substr(0, entry.find(" toolbar="));
}

// Puts a real ContentView and its toolbar into a plain QMainWindow. The window owns the content,
// so m_content is valid only until TearDown.
class PlayModeWindowChromeTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFixedFontAndLocale();
        m_window = std::make_unique<QMainWindow>();
        m_window->menuBar()->addMenu("File");
        m_content = new ContentView(state());
        m_window->setCentralWidget(m_content);
        m_window->addToolBar(m_content->toolbar());
        m_window->setGeometry(120, 90, 1000, 640);
        // A fatal failure in SetUp keeps the test body from running on a window that never became
        // active.
        ASSERT_TRUE(test::showActive(m_window.get()));
        settleChrome();
    }
    // The window and its content go before the app state they refer to.
    void TearDown() override { m_window.reset(); }

    AppStateAreas& state() { return *m_app.state; }
    QToolBar* toolbar() { return m_content->toolbar(); }
    // The video viewer must be the current mode before immersive is switched on, hence the
    // settling in between. Switching off leaves the viewer mode as it is.
    void playMode(bool on) {
        if (on) {
            state().browserPresentation().setViewerMode(ViewerMode::video);
            settleChrome();
        }
        state().viewers().videoViewerState()->setImmersive(on);
        settleChrome();
    }

    test::TemporaryAppState m_app;
    std::unique_ptr<QMainWindow> m_window;
    ContentView* m_content = nullptr;
};

TEST_F(PlayModeWindowChromeTest, ToolbarLeavesWithPlayModeAndASheetBringsItBack) {
    // The log is shared by the whole process, so tests look at its newest entry or compare counts
    // and never expect it to start empty.
    ToolbarDiagnostics& log = ToolbarDiagnostics::shared();
    ASSERT_FALSE(toolbar()->isHidden());
    playMode(true);
    EXPECT_TRUE(toolbar()->isHidden());
    EXPECT_EQ(newestEvent(log), "chrome.windowedPlayMode hides toolbar");
    EXPECT_FALSE(m_window->menuBar()->isHidden()) << "the menu bar stays";

    // The sheet counts because this window is its parent; the dialog further down has none and
    // changes nothing.
    QDialog sheet(m_window.get());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    settleChrome();
    EXPECT_FALSE(toolbar()->isHidden());
    EXPECT_EQ(newestEvent(log), "chrome.sheet shows toolbar");
    // Hiding the sheet without ending play mode must hide the toolbar again.
    sheet.hide();
    settleChrome();
    EXPECT_TRUE(toolbar()->isHidden());
    EXPECT_EQ(newestEvent(log), "chrome.windowedPlayMode hides toolbar");

    // A window-modal dialog of no window of ours is no sheet of ours.
    QDialog elsewhere;
    elsewhere.setWindowModality(Qt::WindowModal);
    elsewhere.show();
    settleChrome();
    EXPECT_TRUE(toolbar()->isHidden());
    elsewhere.hide();

    playMode(false);
    EXPECT_FALSE(toolbar()->isHidden());
    EXPECT_EQ(newestEvent(log), "chrome.restore shows toolbar");
}

TEST_F(PlayModeWindowChromeTest, AToolbarHiddenBeforePlayModeStaysHidden) {
    toolbar()->hide();
    // Counted after the toolbar was hidden by hand, so only entries made by play mode itself would
    // show.
    const std::size_t before = ToolbarDiagnostics::shared().recent().size();
    playMode(true);
    playMode(false);
    EXPECT_TRUE(toolbar()->isHidden());
    EXPECT_EQ(ToolbarDiagnostics::shared().recent().size(), before) << "nothing to change, nothing recorded";
}

TEST_F(PlayModeWindowChromeTest, FullScreenReturnsToTheWindowedGeometry) {
    // Taken before play mode, since this is what leaving full screen has to bring back.
    const QRect windowed = m_window->geometry();
    playMode(true);
    ImmersiveOverlayController& overlay = m_content->overlayController();
    ASSERT_EQ(overlay.attachedWindow(), m_window.get());
    overlay.toggleNativeFullScreen();
    settleChrome();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->isFullScreen(); }, test::eventWaitMs()));
    // The window reports full screen before the chrome has necessarily answered the change, so the
    // events are drained once more.
    settleChrome();
    EXPECT_TRUE(overlay.isNativeFullScreen());
    EXPECT_TRUE(overlay.preservesImmersiveLayoutDuringNativeFullScreen());
    EXPECT_TRUE(toolbar()->isHidden());
    // Full screen takes over as the logged reason, though the toolbar was already hidden by
    // windowed play mode.
    EXPECT_EQ(newestEvent(ToolbarDiagnostics::shared()), "chrome.fullScreen hides toolbar");
    overlay.toggleNativeFullScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->isFullScreen(); }, test::eventWaitMs()));
    settleChrome();
    EXPECT_FALSE(overlay.isNativeFullScreen());
    EXPECT_EQ(m_window->geometry(), windowed);
    EXPECT_TRUE(toolbar()->isHidden()) << "still in play mode";
}

TEST_F(PlayModeWindowChromeTest, AReplacedToolbarIsLoggedWithTheOneBefore) {
    auto* replacement = new QToolBar("Other");
    QToolBar* old = toolbar();
    // The log names a toolbar by its address in hexadecimal without a prefix. It is worked out
    // here in the same form.
    const std::string oldIdentity = QString::number(reinterpret_cast<quintptr>(old), 16).toStdString();
    // removeToolBar hides the toolbar but does not delete it, which is why the entry below lists
    // the old one with visible=false.
    m_window->removeToolBar(old);
    m_window->addToolBar(replacement);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return newestEvent(ToolbarDiagnostics::shared()) == "window.toolbar changed"; }, test::eventWaitMs()));
    const std::string entry = ToolbarDiagnostics::shared().newest();
    const std::string replacementIdentity =
        QString::number(reinterpret_cast<quintptr>(replacement), 16).toStdString();
    // Position zero means that the entry begins with this text, so the new toolbar comes first and
    // the previous one follows.
    EXPECT_EQ(entry.find("window.toolbar changed toolbar=" + replacementIdentity + " visible="), 0U) << entry;
    EXPECT_NE(entry.find(" previous=" + oldIdentity + " visible=false items="), std::string::npos) << entry;
}

TEST_F(PlayModeWindowChromeTest, RemovingTheBridgeRestoresTheWindow) {
    auto* bridge = m_content->findChild<VisualPlayModeWindowChromeBridge*>();
    ASSERT_TRUE(bridge);
    playMode(true);
    ASSERT_TRUE(toolbar()->isHidden());
    // Deleted directly and not through deleteLater, so the restoring has to happen in the
    // destructor; the checks follow without any settling.
    delete bridge;
    EXPECT_FALSE(toolbar()->isHidden());
    EXPECT_EQ(m_content->overlayController().attachedWindow(), nullptr);
}

}  // namespace
}  // namespace tovrin
