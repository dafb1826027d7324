// The library window in the ui shot gallery: the whole window over a
// fixture folder (`--width` picks the tier: 1200 both panes inline, 1000 the
// inspector floats, 700 both float), the immersive layout, the two drawers
// and the toolbar; the window with a document open in its centre.
#include "command_registry.h"

#include "tests/support/app_state_services.h"
#include "tests/support/wait_deadline.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/browserui/browser_sidebar_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/documentviewer/documentviewer_ui/state_document_viewer_view.h"
#include "Tovrin/documentviewer/webpage_ui/isolated_web_page.h"
#include "Tovrin/mainwindow/mainwindow.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/uikit/view_gallery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>

#include <fstream>

using namespace tovrin;

namespace {

// A state browsing a folder of a few files, with two favourites.
AppStateAreas& browsingState(ViewFixture& fixture) {
    // Made through the fixture and not as a local, because the state returned by reference has to
    // outlive this function.
    auto& temporary = fixture.make<test::TemporaryAppState>();
    AppStateAreas& state = *temporary.state;
    const auto root = temporary.folder.path() / "Library";
    const auto folder = root / "Interviews";
    // Missing parents are created too, so this one call also makes "Library" and "Interviews".
    std::filesystem::create_directories(folder / "Outtakes");
    std::filesystem::create_directories(root / "Field Notes");
    // Each file holds just its own name as text. That is enough for a listing, but the media files
    // among them cannot be decoded; a caller that needs real content writes it afterwards.
    for (const char* name : {"Opening.mov", "Harbour walk.mp4", "Room tone.wav", "Transcript notes.md", "Cover.png"})
        std::ofstream(folder / name) << name;
    state.locationsPlaces().setFavorites(
        {FavoriteLocation::fromURL(folder), FavoriteLocation::fromURL(root / "Field Notes")});
    state.locationsDestination().setCurrentFolder(folder);
    auto loaded = state.browserListing().loadFolder(folder);
    // The load finishes through the event loop, so events are handled in passes of up to 20 ms
    // until it is done or the deadline passes. A timeout is not reported: the state is returned
    // with whatever has been listed by then.
    QElapsedTimer clock;
    clock.start();
    while (!loaded.isFinished() && clock.elapsed() < test::eventWaitMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return state;
}

// What the centre of the window shows. libraryWindow has extra steps for the last two; browser
// leaves the window as it was first built.
enum class Centre { browser = 1, immersiveVideo, document };

// Builds the same window for each centre, then reaches the requested one by changing the
// application state, not by swapping widgets. The window is returned without being shown.
std::unique_ptr<QWidget> libraryWindow(ViewFixture& fixture, Centre centre) {
    AppStateAreas& state = browsingState(fixture);
    auto window = std::make_unique<QMainWindow>();
    ContentView::Options options;
    // The viewer is made on demand from the state handed in. The second member of the result
    // passes pane occlusion on to the viewer, so its caller needs no knowledge of the viewer's
    // type; it captures a plain pointer and may be called just while the viewer exists.
    options.makeDocumentViewer = [](AppStateAreas& shown) {
        StateDocumentViewerView::Options viewerOptions;
        viewerOptions.makeWebPage = makeIsolatedWebPage;
        auto* viewer = new StateDocumentViewerView(documentViewerModels(shown), std::move(viewerOptions));
        return ViewerHostView::MadeViewer{viewer, [viewer](const AppPaneContentOcclusion& occlusion) {
                                              viewer->setContentOcclusion(occlusion);
                                          }};
    };
    auto* content = new ContentView(state, std::move(options));
    // The main window takes ownership of its central widget, so the plain new above needs no
    // matching delete.
    window->setCentralWidget(content);
    window->addToolBar(content->toolbar());
    if (centre == Centre::document) {
        // browsingState put nothing but the file's name in here. Opening the stream again
        // truncates the file and writes real Markdown with headings, bold text and a list. The
        // stream is a temporary that closes at the end of the statement, so the text is written
        // out before the item is opened.
        const auto notes = state.locationsDestination().currentFolder() / "Transcript notes.md";
        std::ofstream(notes) << "# Transcript notes\n\nThe harbour walk opens on the **east pier**.\n\n"
                                "## Speakers\n\n- Ana, the harbour master\n- Tom, a ferry pilot\n";
        // The item is looked up by path, which is why the path is built from the folder that
        // browsingState has already loaded.
        state.browserViewing().openBrowserItem(state.browserViewing().snapshotItemMatching(notes));
    }
    if (centre == Centre::immersiveVideo) {
        // The file is selected and the mode switched to video before the video viewer state is
        // asked for; that state must exist by the time it is made immersive.
        state.browserSelection().setSelectedItemID(state.locationsDestination().currentFolder() / "Harbour walk.mp4");
        state.browserPresentation().setViewerMode(ViewerMode::video);
        state.viewers().videoViewerState()->setImmersive(true);
        // Play mode shows only the picture until the pointer moves; the shot shows its
        // controls, without the fade a shown window would start them with.
        // The viewer is made once the state's change has been handed on: settle first.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        // No condition ends this wait early: it runs for the full 400 ms, handling events in
        // passes of up to 50 ms.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        content->overlayController().setVisible(true);
    }
    return window;
}

// A drawer over a centre of placeholder rows, on its side.
std::unique_ptr<QWidget> drawer(ViewFixture& fixture, bool leading) {
    AppStateAreas& state = browsingState(fixture);
    auto host = std::make_unique<QWidget>();
    tovrinBackground(host.get(), TovrinColorRole::content);
    auto* rows = new QLabel(QStringLiteral("Opening.mov\nHarbour walk.mp4\nRoom tone.wav\nTranscript notes.md"), host.get());
    rows->setAlignment(Qt::AlignCenter);
    auto* row = new QHBoxLayout(host.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(rows);
    // The two branches make different widget classes, and a conditional expression needs one
    // common type; the cast to QWidget* supplies it.
    QWidget* inner = leading ? static_cast<QWidget*>(new BrowserSidebarView(state)) : new InspectorView(state);
    // The edge given is the one that faces the centre: right for a pane on the left, left for a
    // pane on the right. The chrome is a child of the host but not part of its row layout, so the
    // rows keep the full width and the pane can lie over them.
    auto* chrome = new ResponsivePaneChrome(inner, leading ? Qt::RightEdge : Qt::LeftEdge, host.get());
    chrome->setOverlay(true);
    chrome->setFixedWidth(230);
    // Placed over the centre as the window places it, 46 px down.
    struct Placer final : QObject {
        // Parented to the host, so it is deleted together with it. The event filter lets it follow
        // the host's size without a QWidget subclass.
        Placer(QWidget* host, QWidget* pane, bool leading) : QObject(host), m_pane(pane), m_leading(leading) {
            host->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize) {
                // The filter is installed on the host alone, so the watched object is that widget
                // and the static cast holds.
                auto* host = static_cast<QWidget*>(watched);
                // A leading pane starts at 0 and a trailing one ends at the host's right edge: in
                // a host 700 wide, the pane of 230 starts at 470. With the inset of 46, a host 480
                // high leaves the pane 434.
                const int x = m_leading ? 0 : host->width() - m_pane->width();
                m_pane->setGeometry(x, ContentView::kOverlayTopInset, m_pane->width(),
                                    host->height() - ContentView::kOverlayTopInset);
                // The label is a sibling of the pane, so the pane is raised to be drawn above it.
                m_pane->raise();
            }
            // False lets the event go on to the host, which still handles its own resize.
            return false;
        }
        QWidget* m_pane;
        bool m_leading;
    };
    // No pointer is kept: the host owns the placer. It is installed before the host is returned,
    // so a later resize to the shot's size places the pane.
    new Placer(host.get(), chrome, leading);
    return host;
}

// The entry holds a function, not a widget. These constants are constructed before main runs, when
// there is no QApplication yet and a QWidget could not be made.
const ViewGalleryEntry kMainWindow("main-window",
                                   "The library window over a fixture folder (--width 1200, 1000 or 700 for each tier)",
                                   QSize(1200, 720), [](ViewFixture& fixture) { return libraryWindow(fixture, Centre::browser); });
// Uses the same size and folder as the plain window, so the two shots differ through the state
// alone.
const ViewGalleryEntry kMainWindowImmersive("main-window.immersive",
                                            "The library window with the video viewer immersive: no panes, no toolbar",
                                            QSize(1200, 720),
                                            [](ViewFixture& fixture) { return libraryWindow(fixture, Centre::immersiveVideo); });
const ViewGalleryEntry kMainWindowDocument("main-window.document",
                                           "The library window with a Markdown document open in its centre's document viewer",
                                           QSize(1200, 720),
                                           [](ViewFixture& fixture) { return libraryWindow(fixture, Centre::document); });
const ViewGalleryEntry kOverlayLeading("pane-chrome.overlay-leading",
                                       "The library floating as a drawer: material, hairline and shadow on its trailing edge",
                                       QSize(700, 480), [](ViewFixture& fixture) { return drawer(fixture, true); });
const ViewGalleryEntry kOverlayTrailing("pane-chrome.overlay-trailing",
                                        "The inspector floating as a drawer: hairline and shadow on its leading edge",
                                        QSize(700, 480), [](ViewFixture& fixture) { return drawer(fixture, false); });
const ViewGalleryEntry kToolbar("window-toolbar", "The window toolbar: library toggle, Jobs button, inspector toggle",
                                QSize(900, 48), [](ViewFixture& fixture) -> std::unique_ptr<QWidget> {
                                    // The toolbar stands alone here, built from four models of a
                                    // fresh state; no folder is loaded and no ContentView is made
                                    // around it.
                                    auto& temporary = fixture.make<test::TemporaryAppState>();
                                    AppStateAreas& state = *temporary.state;
                                    return std::make_unique<AppWindowToolbar>(BackgroundActivityModels{
                                        state.services().backgroundActivities(), state.desktop(), state.window(),
                                        state.locationsNavigation()});
                                });

}  // namespace
