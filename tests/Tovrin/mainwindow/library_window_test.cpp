/*
 * Takes library windows from first show to close and checks which one becomes primary, when its
 * content exists, what size it takes and how its dialogs behave. Every fixture test gets its own
 * temporary app state and one PrimarySceneAdmission, handed to a window through its options where
 * the primary role matters. Admission and content arrive on later event-loop turns, so a test
 * shows the window, drains the loop with settleWindows and only then asserts. Slower work, such as
 * listing a folder, loading a clip or trashing it, is awaited with a bounded qWaitFor.
 */
#include "Tovrin/mainwindow/mainwindow.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/ffmpeg_tool.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/search/image_file_chooser.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"
#include "Tovrin/uikit/viewer_key_handling.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"
#include "Tovrin/shell/primary_scene_admission.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tovrin {
namespace {

// Three rounds, because handling one event can post another that a single pass would leave in the
// queue.
void settleWindows() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Objects given to deleteLater are not destroyed by processEvents while no event loop is
    // running, so they are flushed by type. Without this a QPointer to a window that deletes
    // itself could still be set when the test looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PrimarySceneAdmissionTest, TheFirstWindowIsPrimaryAndASecondOnlyTakesOverFromAnUnseenOne) {
    QObject first, second;
    // The first window keeps the role if it is visible or was ever activated. Only the third row,
    // neither seen nor activated, lets the second window take over.
    struct Case {
        bool firstVisible;
        bool firstActivated;
        bool secondAdmitted;
    } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        // A new admission for each row, since a role or activation left from the row before would
        // decide the next one.
        PrimarySceneAdmission admission;
        const auto visible = [&](QObject* window) { return window == &first && c.firstVisible; };
        ASSERT_TRUE(admission.admit(&first, visible));
        if (c.firstActivated) admission.windowBecameActive(&first);
        EXPECT_EQ(admission.admit(&second, visible), c.secondAdmitted);
        EXPECT_EQ(admission.primaryWindow(), c.secondAdmitted ? &second : &first);
        // Asking again answers the same; the primary window's close frees the role.
        EXPECT_TRUE(admission.admit(admission.primaryWindow(), visible));
        admission.windowDidClose(admission.primaryWindow());
        EXPECT_EQ(admission.primaryWindow(), nullptr);
        // With the role free, the second window is admitted even in the rows that refused it
        // above.
        EXPECT_TRUE(admission.admit(&second, visible));
    }
    // A primary window that is gone frees the role too.
    PrimarySceneAdmission admission;
    {
        QObject gone;
        // The predicate calls every window visible and this one is activated as well, so nothing
        // but its destruction at the end of the block can let the next window in. No
        // windowDidClose is sent for it.
        ASSERT_TRUE(admission.admit(&gone, [](QObject*) { return true; }));
        admission.windowBecameActive(&gone);
    }
    EXPECT_TRUE(admission.admit(&first, [](QObject*) { return true; }));
}

class LibraryWindowTest : public ::testing::Test {
protected:
    // Runs before a test makes its first widget, so that text widths and formats do not depend on
    // the machine.
    void SetUp() override { test::useFixedFontAndLocale(); }
    AppStateAreas& state() { return *m_app.state; }

    test::TemporaryAppState m_app;
    // Windows receive a pointer to this. They are locals of the test body or delete themselves, so
    // the member outlives them.
    PrimarySceneAdmission m_admission;
};

TEST_F(LibraryWindowTest, ASecondLibraryWindowIsClosedBeforeItsContentExists) {
    LibraryWindow first(state(), {.admission = &m_admission});
    // Construction alone builds no content; it is there only after show and the turns in
    // settleWindows.
    EXPECT_EQ(first.content(), nullptr);
    first.show();
    settleWindows();
    ASSERT_TRUE(first.isAdmitted());
    EXPECT_EQ(first.centralWidget(), first.content());

    int built = 0;
    // On the heap, because a refused window deletes itself, which a stack object must not do. The
    // QPointer turns null when that happens.
    QPointer<LibraryWindow> second = new LibraryWindow(
        state(), {.admission = &m_admission, .contentBuilt = [&](LibraryWindow&) { ++built; }});
    second->show();
    EXPECT_EQ(second->content(), nullptr);  // asked on the next turn
    settleWindows();
    EXPECT_TRUE(second.isNull());
    // The callback would have counted a build, so zero shows that the refusal came first.
    EXPECT_EQ(built, 0);
    EXPECT_EQ(m_admission.primaryWindow(), &first);
}

TEST_F(LibraryWindowTest, TheReadyProbeWaitsForTheContentAndTheFirstListing) {
    LibraryWindow window(state(), {.admission = &m_admission});
    EXPECT_EQ(window.readyProbe()->identifier(), QStringLiteral("main-window"));
    EXPECT_NE(window.readyProbe()->text(), QStringLiteral("ready"));
    window.show();
    settleWindows();
    ASSERT_TRUE(window.isAdmitted());
    // No folder is loaded in this test, so the listing is reported by hand once the window has its
    // content.
    window.noteFirstFolderListed();
    EXPECT_EQ(window.readyProbe()->text(), QStringLiteral("ready"));
}

TEST_F(LibraryWindowTest, ChooseReferenceImageAsksOverTheWindowAndACancelReturnsToTheSearchField) {
    installWindowChoosers(state(), std::make_shared<FileDialogFolders>());
    LibraryWindow window(state(), {.admission = &m_admission});
    window.show();
    settleWindows();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The request is a running count, so the test compares with the value before the dialog and
    // expects exactly one more.
    const std::int64_t focusRequests = state().search().browserSearchFocusRequest();

    state().search().chooseImageForVisualSearch();
    // Looking among the window's children, with no wait in between, shows both that the dialog
    // belongs to this window and that it is made within the call.
    QPointer<QFileDialog> dialog = window.findChild<QFileDialog*>();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(ImageFileChooser::kMessage));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);

    dialog->reject();
    // reject() hides the dialog at once but its deletion comes later, hence the wait for the
    // pointer to clear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, test::eventWaitMs()));
    EXPECT_EQ(state().search().browserSearchFocusRequest(), focusRequests + 1);
}

TEST_F(LibraryWindowTest, TheDemoWindowCannotBeClosedFromItsTitleBar) {
    LibraryWindow window(state(), {.usesUITestWindowGeometry = true, .preventsClosing = true});
    window.show();
    settleWindows();
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    // A QCloseEvent starts out accepted, so a false answer can only come from the window's own
    // handling. This covers a close event that does not come through close().
    QCloseEvent event;
    QApplication::sendEvent(&window, &event);
    EXPECT_FALSE(event.isAccepted());

    // The counterpart: over the same state, a window without preventsClosing does close.
    LibraryWindow ordinary(state(), {});
    ordinary.show();
    settleWindows();
    EXPECT_TRUE(ordinary.close());
}

TEST_F(LibraryWindowTest, AutomationWindowsTakeTheAskedSizeWithinTheScreenCentred) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // What fits is the screen less the window's frame.
    QSize fitting;
    {
        // A plain window is shown to measure the frame, as windowHandle() is null until the native
        // window exists.
        QWidget probe;
        probe.show();
        settleWindows();
        const QMargins frame = probe.windowHandle()->frameMargins();
        fitting = screen.size().shrunkBy(frame);
    }
    // The rows cover the bounds in turn. 600 x 300 is raised to the minimum 720 x 420; "word" and
    // " 500", with its leading space, are not taken as numbers and give the defaults 1280 and 800,
    // cut to what fits; 5000 is cut to the screen less the frame; 730 x 430 lies just above the
    // minimum and is kept.
    struct Case {
        QString width, height;
        QSize expected;
    } cases[] = {
        {"600", "300", QSize(720, 420)},
        {"word", " 500", QSize(std::min(1280, fitting.width()), std::min(800, fitting.height()))},
        {"5000", "5000", fitting},
        {"730", "430", QSize(730, 430)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width.toStdString() + " x " + c.height.toStdString());
        LibraryWindow window(state(), {.usesUITestWindowGeometry = true, .requestedWidth = c.width, .requestedHeight = c.height});
        window.show();
        settleWindows();
        EXPECT_EQ(window.size(), c.expected);
        // Halving absorbs some of the one-pixel differences that integer centres produce: 360 and
        // 361 both become 180. Only the horizontal centre is compared.
        EXPECT_EQ(window.geometry().center().x() / 2, screen.center().x() / 2);
        EXPECT_EQ(automationIdentifier(&window), QStringLiteral("tovrin-automation-library"));
        // With an empty key there is no entry for this size, unlike the ordinary window, which
        // stores under its identifier.
        EXPECT_TRUE(window.geometryKey().isEmpty());
    }
}

TEST_F(LibraryWindowTest, AnOrdinaryWindowKeepsItsGeometryAcrossRuns) {
    // An ini file in the temporary folder keeps the user's own settings out of the test. Both
    // windows share the object, which stands for two runs.
    auto defaults = std::make_shared<QSettings>(QString::fromStdString((m_app.folder.path() / "window.ini").string()),
                                                QSettings::IniFormat);
    {
        LibraryWindow window(state(), {.defaults = defaults});
        window.show();
        settleWindows();
        EXPECT_EQ(automationIdentifier(&window), QStringLiteral("tovrin-library"));
        // This size must differ from the one a window opens with, or the last check would pass
        // without anything being restored.
        window.resize(760, 500);
        settleWindows();
    }
    EXPECT_TRUE(defaults->contains(QStringLiteral("SceneGeometry/tovrin-library")));
    LibraryWindow again(state(), {.defaults = defaults});
    again.show();
    settleWindows();
    EXPECT_EQ(again.size(), QSize(760, 500));
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

// Delete in the video viewer asks through the window's Trash sheet, the one
// the browser's Delete uses; confirming it moves the shown clip.
TEST_F(LibraryWindowTest, DeleteInTheVideoViewerAsksThroughTheWindowsTrashSheet) {
    // Set before anything is trashed, so that the home Trash resolves to data/Trash in the
    // temporary folder. The old value returns at the end of the scope.
    const test::ScopedEnvironment data("XDG_DATA_HOME", (m_app.folder / "data").string());
    const std::filesystem::path media = m_app.folder / "Clips";
    std::filesystem::create_directories(media);
    const auto clip = media / "a.mp4";
    // One second at 25 frames per second gives a real clip of 25 small frames for the viewer to
    // load.
    test::runFfmpeg("-f lavfi -i testsrc2=size=160x90:rate=25:duration=1 -pix_fmt yuv420p " +
                    test::shellQuote(clip.string()));
    QFuture<FolderLoadOutcome> loading = state().browserListing().loadFolder(media);
    // The listing must be finished before the snapshot is asked for the clip. qWaitFor keeps the
    // event loop turning meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loading.isFinished(); }, test::eventWaitMs()));
    const std::optional<FileItem> item = state().browserViewing().snapshotItemMatching(clip);
    ASSERT_TRUE(item);

    LibraryWindow window(state(), {.admission = &m_admission});
    window.resize(1100, 700);
    window.show();
    settleWindows();
    ASSERT_TRUE(window.isAdmitted());
    state().browserViewing().openBrowserItem(*item);
    const auto& video = state().viewers().videoViewerState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->loadedURL() == clip; }, test::eventWaitMs()));
    // Being visible is not enough: until key handling is monitoring, the Delete below could be
    // lost. The null check covers the time before the viewer is created.
    const auto viewerShown = [&] {
        const VideoViewerView* viewer = window.content()->viewerHost()->videoViewer();
        return viewer && viewer->isVisible() && viewer->keyHandling()->isMonitoring();
    };
    ASSERT_TRUE(QTest::qWaitFor(viewerShown, test::eventWaitMs()));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::eventWaitMs()));

    // With no focus widget the key goes to the window itself, so the test does not depend on which
    // child took the focus.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(focus, Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.dialogs()->shownKind() == DialogKind::trashConfirmation; }, test::eventWaitMs()));
    ASSERT_TRUE(state().fileActions().pendingTrashRequest());
    EXPECT_EQ(state().fileActions().pendingTrashRequest()->url, clip.string());
    // The source tells this request from one made by the browser's Delete, which uses the same
    // sheet.
    EXPECT_EQ(state().fileActions().pendingTrashRequest()->source, CullingSource::videoViewer);
    QDialog* sheet = window.dialogs()->currentDialog();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    auto* confirm = test::find<QPushButton>(sheet, "confirmation.trash.batch-confirm");
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(clip); }, test::eventWaitMs()));
    // The freedesktop Trash keeps the files under files/, so finding the clip there shows it was
    // moved and not erased.
    EXPECT_TRUE(std::filesystem::exists(m_app.folder / "data" / "Trash" / "files" / "a.mp4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.dialogs()->currentDialog() == nullptr; }, test::eventWaitMs()));
}

}  // namespace
}  // namespace tovrin
