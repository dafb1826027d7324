/*
 * Drives the image viewer's widgets in a real window and compares what they show with the shared
 * application state and image model behind them. A test usually shows the window, opens a file by
 * writing to the state, waits for the model to finish loading, and then waits for the widgets to
 * catch up. The model and the widgets change at different moments, so a loaded model does not yet
 * mean an updated view. Keys are sent to a button beside the viewer, which shows that the viewer
 * handles them wherever the focus is in its window. The overlay controller belongs to the fixture
 * and is passed to the viewer, so tests can set and read its visibility and pins from outside.
 */
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_view.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/desktop/desktop_state.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/mediaviewers/image_viewer_state.h"
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_controller.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_surface.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_toolbar.h"
#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"
#include "Tovrin/uikit/content_unavailable_view.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/videoviewer/videoviewer_ui/live_text_overlay_host_view.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/viewer_buttons.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_harness.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace tovrin {
namespace {

// The media kind is given here and not worked out from the contents, so even a file that cannot be
// decoded is offered to the viewer as an image.
FileItem imageItem(const std::filesystem::path& path) {
    return FileItem::placeholder(path, path.filename().string(), false, MediaKind::image, false, std::nullopt);
}

// Qt picks the format from the path's extension. The path is handed back so that a test can write
// and name its file in one expression.
std::filesystem::path writePicture(const std::filesystem::path& path, QSize size) {
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(QColor(30, 120, 200, 180));
    picture.save(QString::fromStdString(path.string()));
    return path;
}

class ImageViewerViewTest : public ::testing::Test {
protected:
    // The font and locale are fixed before any widget exists, because text widths affect the
    // layout. The image pointer shares ownership of the model the state starts with, so that model
    // outlives its replacement in the state.
    ImageViewerViewTest() {
        test::useFixedFontAndLocale();
        appState = std::make_unique<AppState>(services.inputs);
        image = appState->viewers().imageViewerState();
    }
    // Deleting the window deletes the viewer inside it while the overlay and application state it
    // was given still exist.
    ~ImageViewerViewTest() override { window.reset(); }

    // Must run before a test uses viewer or button, which are null until then. The layout hands
    // both to the window, so the raw pointers last only as long as it does. The viewer has the
    // stretch and takes all the height the button leaves. The wait for activation matters because
    // the tests send key presses to this window.
    void showWindow(LiveTextSession::Analyzer analyzer = {}) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        viewer = new ImageViewerView(*appState, &overlay, std::move(analyzer));
        button = new QPushButton("Elsewhere");
        layout->addWidget(viewer, 1);
        layout->addWidget(button);
        window->resize(900, 640);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), test::eventWaitMs()));
    }

    // Opens the file in the image viewer through the state, as the browser does.
    void open(const std::filesystem::path& file) {
        // Only state is written here and the viewer is not told directly, so callers have to wait
        // before they look at the model or the widgets.
        appState->viewers().setDetachedViewerItem(imageItem(file));
        appState->browserSelection().setSelectedItemID(file);
        appState->browserPresentation().setViewerMode(ViewerMode::image);
    }
    // The path is compared because the model may still hold the previous picture when another file
    // is opened. A file that cannot be decoded never satisfies this, so tests of failures wait on
    // the surface instead.
    bool shown(const std::filesystem::path& file) {
        // Only a bound: the decode and the upright estimate took over 8 s on two busy cores under ASan.
        return test::runEventsUntil([&] { return image->loadedURL() == file && image->image() && !image->isLoading(); });
    }

    // Members are built in this order and destroyed in reverse: the services need the folder's
    // paths, and the application state needs the services' inputs.
    test::TempFolder folder;
    test::AppStateServices services{folder / "support", folder / "config", {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> appState;
    std::shared_ptr<ImageViewerState> image;
    ImmersiveOverlayController overlay{std::make_shared<ManualImmersiveOverlayHideScheduler>()};
    std::unique_ptr<QWidget> window;
    ImageViewerView* viewer = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(ImageViewerViewTest, ContentFollowsTheModelFromNothingToPictureToFailure) {
    showWindow();
    ImageViewerSurface* surface = viewer->surface();
    EXPECT_TRUE(test::runEventsUntil([&] { return surface->unavailableView()->isVisible(); }));
    EXPECT_EQ(surface->unavailableView()->title(), "No Image");
    EXPECT_EQ(surface->unavailableView()->description(), "Choose an image from the browser.");

    const auto file = writePicture(folder / "a.png", {400, 300});
    open(file);
    ASSERT_TRUE(shown(file));
    ASSERT_TRUE(test::runEventsUntil([&] { return surface->picture()->isVisible(); }));
    EXPECT_FALSE(surface->unavailableView()->isVisible());
    EXPECT_TRUE(surface->picture()->hasPicture());
    // Framed at the fitted scale, centred in a content never smaller than the viewport.
    const auto& g = viewer->geometry();
    // The expected size is the picture's pixels times the model's zoom, rounded to whole pixels as
    // toSize does it.
    EXPECT_EQ(surface->picture()->size(), QSizeF(image->zoomScale() * 400, image->zoomScale() * 300).toSize());
    EXPECT_GE(surface->canvas()->width(), int(g.viewport.width() + 32));

    const auto broken = folder / "broken.png";
    std::ofstream(broken) << "not a picture";
    open(broken);
    // Waits for the message to replace the picture, which was visible until now. The text must be
    // the model's own error, including its code.
    ASSERT_TRUE(test::runEventsUntil([&] { return surface->unavailableView()->isVisible(); }));
    EXPECT_EQ(surface->unavailableView()->title(), "Image Unavailable");
    EXPECT_EQ(surface->unavailableView()->description().toStdString(), *image->errorMessage());
    EXPECT_NE(surface->unavailableView()->description().indexOf("TVR-MED-0002"), -1);
}

// A fitted picture is whole inside the surface's scroll viewport, however
// the window is sized, and the readout gives the scale it fits at there.
TEST_F(ImageViewerViewTest, AFittedPictureFitsTheSurfaceItIsShownIn) {
    // The limiting side differs between cases. A 2000 by 1333 picture in a 900 by 640 window is a
    // close one: the width allows 868 / 2000 = 0.434, while the height, after the 47 of toolbar
    // and the margins, allows at most 561 / 1333 = 0.421, and less once the button has its share.
    const struct {
        const char* name;
        QSize window;
        QSize picture;
        AppPaneContentOcclusion occlusion;
    } cases[] = {
        {"wide picture, limited by its height", {900, 640}, {480, 320}, {}},
        {"tall picture", {900, 640}, {300, 1200}, {}},
        {"wide window, wide picture", {1400, 500}, {2000, 500}, {}},
        {"panes over both sides", {1200, 700}, {800, 600}, {200, 150}},
        {"shrunk from above the viewport", {900, 640}, {2000, 1333}, {}},
    };
    showWindow();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->resize(c.window);
        viewer->setContentOcclusion(c.occlusion);
        // The counter gives each case a path of its own. With a repeated path the wait below could
        // be satisfied by the picture from the case before.
        const auto file = writePicture(folder / ("picture " + std::to_string(++n) + ".png"), c.picture);
        open(file);
        ASSERT_TRUE(shown(file));
        ImageViewerSurface* surface = viewer->surface();
        ImagePictureView* picture = surface->picture();
        // The readout the fit gives in the viewport the surface really has.
        const auto fitted = [&] {
            // Qt gives this size as if no scroll bar were needed, so a bar that shows briefly
            // during a resize does not alter the expected fit. The 32 is the margin of both sides
            // together, and the smaller ratio wins so that the whole picture fits.
            const QSize area = surface->maximumViewportSize();
            const double scale = std::min((area.width() - 32.0) / c.picture.width(),
                                          (area.height() - 32.0) / c.picture.height());
            return imageZoomReadout(scale);
        };
        // The expected text is worked out again on each try, since the surface may still be
        // changing size. Comparing readouts means that two scales which read the same count as
        // equal.
        ASSERT_TRUE(test::runEventsUntil([&] {
            return picture->isVisible() && viewer->toolbar()->state().zoomReadout == fitted();
        })) << viewer->toolbar()->state().zoomReadout.toStdString() << " shown, " << fitted().toStdString()
            << " fits";
        // The wait above looks at visibility and the readout, not at placement, so events get
        // another turn before positions are read.
        test::awaitEvents(0);
        // Mapping to the viewport takes the scroll position and centring into account, so a
        // picture of the right size in the wrong place fails as well.
        const QRect inViewport(picture->mapTo(surface->viewport(), QPoint(0, 0)), picture->size());
        EXPECT_TRUE(surface->viewport()->rect().contains(inViewport))
            << inViewport.x() << "," << inViewport.y() << " " << inViewport.width() << "x" << inViewport.height()
            << " in " << surface->viewport()->width() << "x" << surface->viewport()->height();
        EXPECT_FALSE(surface->verticalScrollBar()->isVisible());
        EXPECT_FALSE(surface->horizontalScrollBar()->isVisible());
    }
}

TEST_F(ImageViewerViewTest, LoadingHidesThePreviousPictureAndPlayModeTintsTheSpinnerWhite) {
    // A decode that waits until it is superseded: the model stays loading.
    ImageViewerState::Services slow;
    slow.decode = [](const std::filesystem::path&, std::int64_t, const std::shared_ptr<ImageRotationStore>&,
                     std::stop_token stop) -> std::optional<ImageViewerState::DecodedImage> {
        // The time limit ends the loop even if no stop is ever requested. The model has to run
        // this away from the event loop, or the waits below could not see it loading.
        const auto until = std::chrono::steady_clock::now() + test::eventWait();
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::nullopt;
    };
    showWindow();
    const auto first = writePicture(folder / "a.png", {200, 100});
    open(first);
    ASSERT_TRUE(shown(first));
    // Replacing the state's model reaches the viewer without a new one.
    auto replacement = std::make_shared<ImageViewerState>(image->presentationMemory(), image->manualRotations(),
                                                          image->uprightGuesses(), slow);
    // The replacement shares the old model's memory, rotations and guesses and differs in its
    // decode. Nothing opens the file again, so the load has to start from the selection already in
    // the state.
    appState->viewers().setImageViewerState(replacement);
    ASSERT_TRUE(test::runEventsUntil([&] { return replacement->isLoading(); }));
    ImageViewerSurface* surface = viewer->surface();
    ASSERT_TRUE(test::runEventsUntil([&] { return surface->loadingView()->isVisible(); }));
    EXPECT_FALSE(surface->picture()->isVisible());
    EXPECT_EQ(surface->loadingLabel()->text(), QString::fromUtf8("Loading image…"));
    // Taken before play mode begins, so that the white found below is known to come from the
    // switch.
    EXPECT_NE(surface->loadingLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    replacement->setImmersive(true);
    // The toolbar's disappearance shows that the viewer has taken in the new mode, so the label's
    // colour can be read right after it.
    ASSERT_TRUE(test::runEventsUntil([&] { return !viewer->toolbar()->isVisible(); }));
    EXPECT_EQ(surface->loadingLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    // Without this the decode could go on sleeping until its time limit.
    replacement->cancelLoad();
}

TEST_F(ImageViewerViewTest, ToolbarStepsThroughItsVariantsAsItNarrowsAndBack) {
    // The toolbar stands alone here, with no viewer or model, and is fed a state made from plain
    // facts.
    ImageViewerToolbar toolbar({});
    ImageToolbarFacts facts;
    facts.hasImage = true;
    facts.rotationDegrees = 90;
    toolbar.setState(imageToolbarState(facts));
    toolbar.show();
    std::vector<int> seen;
    for (int width : {2400, 2000, 1500, 1200, 900, 700, 560, 480, 400, 300, 260, 300, 480, 900, 2400}) {
        toolbar.resize(width, 46);
        test::awaitEvents(0);
        // Only changes are recorded, so fifteen widths come down to seven entries. The test fixes
        // the order of the variants and their return, not the exact width at which each one gives
        // way.
        if (seen.empty() || seen.back() != toolbar.currentVariant()) seen.push_back(toolbar.currentVariant());
    }
    EXPECT_EQ(seen, (std::vector<int>{ImageViewerToolbar::full, ImageViewerToolbar::mediumWithSlider,
                                      ImageViewerToolbar::medium, ImageViewerToolbar::compact,
                                      ImageViewerToolbar::medium, ImageViewerToolbar::mediumWithSlider,
                                      ImageViewerToolbar::full}));
}

// Every rotation control and Play Mode, in the four variants, their menus and the play-mode bar.
TEST_F(ImageViewerViewTest, RotateAndPlayModeAreDisabledWithoutAnImageInEveryPlaceAndResetAtZero) {
    showWindow();
    // Looks through all the places at once, including variants that are not on display, since
    // findChildren also returns hidden widgets. Play Mode is held to the same flag as rotation
    // because both need only an image.
    const auto check = [&](bool expectRotate, bool expectReset) {
        std::vector<QWidget*> places;
        // Counts through the enum's values, so the variants must stay consecutive, with full first
        // and compact last.
        for (int v = ImageViewerToolbar::full; v <= ImageViewerToolbar::compact; ++v)
            places.push_back(viewer->toolbar()->variant(ImageViewerToolbar::Variant(v)));
        places.push_back(viewer->playModeControls()->bar());
        int rotateSeen = 0, resetSeen = 0, playSeen = 0;
        for (QWidget* place : places) {
            for (auto* button : place->findChildren<QToolButton*>()) {
                // A button may show only an icon, so the accessible name is tried first and the
                // text is the fallback.
                const QString name = button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
                if (name == "Rotate Left" || name == "Rotate Right") {
                    EXPECT_EQ(button->isEnabled(), expectRotate) << name.toStdString();
                    ++rotateSeen;
                }
                if (name == "Reset Rotation") {
                    EXPECT_EQ(button->isEnabled(), expectReset);
                    ++resetSeen;
                }
                if (name == "Enter Play Mode" || name == "Play Mode") {
                    EXPECT_EQ(button->isEnabled(), expectRotate);
                    ++playSeen;
                }
                if (QMenu* menu = button->menu())
                    for (QAction* action : menu->actions()) {
                        if (action->text() == "Rotate Left" || action->text() == "Rotate Right") {
                            EXPECT_EQ(action->isEnabled(), expectRotate) << action->text().toStdString();
                            ++rotateSeen;
                        }
                        if (action->text() == "Reset Rotation") {
                            EXPECT_EQ(action->isEnabled(), expectReset);
                            ++resetSeen;
                        }
                    }
            }
        }
        // Two in the full row, two in each of three menus, two in the bar.
        EXPECT_EQ(rotateSeen, 10);
        // The counts keep the checks from passing on nothing: if a control were renamed or
        // dropped, no name would match and no expectation would run.
        EXPECT_EQ(resetSeen, 4);
        EXPECT_EQ(playSeen, 4);
    };
    check(false, false);
    const auto file = writePicture(folder / "a.png", {300, 200});
    open(file);
    ASSERT_TRUE(shown(file));
    // shown() looks only at the model, so the toolbar gets a little time to take up the new state
    // before it is checked.
    test::awaitEvents(20);
    check(true, false);
    image->rotate(90, 100, 100);
    // The turn reaches the toolbar through events. Waiting for Reset Rotation covers the controls
    // as well, because they follow the same state.
    test::runEventsUntil([&] { return viewer->toolbar()->state().resetRotationEnabled; });
    check(true, true);
    image->rotate(-90, 100, 100);
}

TEST_F(ImageViewerViewTest, PlayModeChangesTheViewportAndTheModelsFitFollows) {
    showWindow();
    // Play mode adds only height, so the fit can change only for a picture limited by its height.
    // Here 47 more points raise the scale by 47 / 4000, about 0.012, while the width would allow
    // far more.
    const auto file = writePicture(folder / "tall.png", {1000, 4000});  // fitted by its height
    open(file);
    ASSERT_TRUE(shown(file));
    ASSERT_TRUE(test::runEventsUntil([&] { return image->isZoomedToFit() && image->fitScale() < 1; }));
    // Both values are taken before the switch, since the model and controller keep only the
    // current ones.
    const double regular = image->fitScale();
    const QSizeF regularViewport = viewer->controller().viewport();
    appState->viewers().toggleImageImmersive();
    ASSERT_TRUE(image->isImmersive());
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->controller().viewport() != regularViewport; }))
        << regularViewport.width() << "x" << regularViewport.height() << " " << viewer->controller().viewport().width()
        << "x" << viewer->controller().viewport().height();
    // The toolbar row and divider are gone: the same width, 47 points taller.
    EXPECT_EQ(viewer->controller().viewport().height(), regularViewport.height() + 47);
    // The viewport changes first and the model's fit follows, so this is a second wait. The zoom
    // has to move along because the picture was zoomed to fit.
    EXPECT_TRUE(test::runEventsUntil([&] { return image->fitScale() != regular; }));
    EXPECT_DOUBLE_EQ(image->zoomScale(), image->fitScale());
    EXPECT_FALSE(viewer->toolbar()->isVisible());

    // The controls show while the overlay says so, never pinned by Tab outside play mode.
    overlay.setVisible(true);
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->playModeControls()->bar()->isVisible(); }));
    EXPECT_TRUE(viewer->immersiveBack()->isVisible());
    // Hiding fades: still drawn, fading, until the fade ends.
    overlay.setVisible(false);
    // Refreshing at once makes the hide begin here, so the next two checks catch the bar at the
    // start of its fade. The graphics effect is present while it fades.
    viewer->refresh();
    EXPECT_TRUE(viewer->playModeControls()->bar()->isVisible());
    EXPECT_NE(viewer->playModeControls()->bar()->graphicsEffect(), nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return !viewer->playModeControls()->bar()->isVisible(); }));
    EXPECT_FALSE(viewer->immersiveBack()->isVisible());
    overlay.setVisible(true);
    ASSERT_TRUE(test::runEventsUntil([&] { return viewer->playModeControls()->bar()->isVisible(); }));
    // The key goes to the button outside the viewer and still pins the overlay.
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_TRUE(overlay.isPinned(ImmersiveOverlayController::PinReason::focus));
    appState->viewers().exitImageImmersive();
    // Clears the pin left by the first Tab. Otherwise the last check would find that old pin and
    // not what the second Tab did.
    overlay.reset();
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_FALSE(overlay.isPinned(ImmersiveOverlayController::PinReason::focus));
}

TEST_F(ImageViewerViewTest, RotationDropsTheLiveTextAnalysisAndRotatingBackAsksAgain) {
    int analyses = 0;
    appState->desktop().setLiveTextEnabled(true);
    showWindow([&](const QImage&, std::function<void(LiveTextSession::Analysis)> done) {
        ++analyses;
        done(LiveTextAnalysis::fromWords({300, 200}, {{"Harbour", QRectF(30, 20, 150, 40), 1, 0}}));
    });
    const auto file = writePicture(folder / "text.png", {300, 200});
    open(file);
    ASSERT_TRUE(shown(file));
    LiveTextOverlayHostView* host = viewer->surface()->picture()->liveTextHost();
    ASSERT_TRUE(test::runEventsUntil([&] { return host->analysis() != nullptr; }));
    EXPECT_EQ(analyses, 1);

    QTest::keyClick(button, Qt::Key_R);
    // The model turns during the key press itself, so it is checked without waiting. The overlay
    // drops its analysis later, through events.
    ASSERT_EQ(image->rotationDegrees(), 90);
    ASSERT_TRUE(test::runEventsUntil([&] { return host->analysis() == nullptr; }));
    EXPECT_FALSE(viewer->liveText().currentAnalysis());
    QTest::keyClick(button, 'R', Qt::ShiftModifier);
    ASSERT_EQ(image->rotationDegrees(), 0);
    ASSERT_TRUE(test::runEventsUntil([&] { return host->analysis() != nullptr; }));
    // Two and not one: the first result is not kept through the turn, and returning to zero asks
    // for it afresh.
    EXPECT_EQ(analyses, 2);
}

TEST_F(ImageViewerViewTest, ModifiedKeysPassAndDeleteMovesTheViewedImageToTrash) {
    showWindow();
    const auto file = writePicture(folder / "a.png", {300, 200});
    open(file);
    ASSERT_TRUE(shown(file));
    QTest::keyClick(button, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(button, Qt::Key_R, Qt::AltModifier);
    QTest::keyClick(button, Qt::Key_R, Qt::MetaModifier);
    // One check covers all three keys, because quarter turns would add up: one taken by mistake
    // gives 90, and all three give 270.
    EXPECT_EQ(image->rotationDegrees(), 0);
    QTest::keyClick(button, Qt::Key_Backspace);
    // Backspace must not count as Delete. This is read directly after the key, while the request
    // from Delete below is given time to arrive.
    EXPECT_FALSE(appState->fileActions().pendingTrashRequest());
    QTest::keyClick(button, Qt::Key_Delete);
    ASSERT_TRUE(test::runEventsUntil([&] { return appState->fileActions().pendingTrashRequest().has_value(); }));
    EXPECT_EQ(appState->fileActions().pendingTrashRequest()->source, CullingSource::imageViewer);
}

TEST_F(ImageViewerViewTest, ContextMenuOffersTagsAndFindVisuallySimilar) {
    showWindow();
    const auto file = writePicture(folder / "a.png", {300, 200});
    open(file);
    ASSERT_TRUE(shown(file));
    // The caller owns the menu it gets, so it is held in a unique pointer.
    std::unique_ptr<QMenu> menu(viewer->makeContextMenu());
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) titles << action->text();
    // Whether tags are offered depends on the state being able to make a store, so the expectation
    // is asked of the same state and not fixed.
    const bool tags = bool(appState->userTags().makeStore());
    EXPECT_EQ(titles.contains(QString::fromUtf8("Tags…")), tags);
    ASSERT_TRUE(titles.contains("Find Visually Similar"));
    // Found by object name, which does not change with the title's wording.
    QAction* similar = menu->findChild<QAction*>(QString::fromUtf8(InteractionID::Viewer::findSimilarImages));
    ASSERT_NE(similar, nullptr);
    // This state has no Visual Search.
    EXPECT_EQ(similar->isEnabled(), appState->search().canFindVisuallySimilar(MediaKind::image));
}

TEST_F(ImageViewerViewTest, HidingTheViewResetsTheOverlayController) {
    showWindow();
    overlay.setVisible(true);
    overlay.setPinned(ImmersiveOverlayController::PinReason::focus, true);
    // The count may already be above zero after showing the window, so only the difference is
    // compared. No events run between hiding and checking, so the reset has to happen inside
    // hide(), and exactly once.
    const int resets = overlay.resetCount();
    viewer->hide();
    EXPECT_EQ(overlay.resetCount(), resets + 1);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_TRUE(overlay.pinReasons().empty());
}

TEST_F(ImageViewerViewTest, TheHostShowsTheImageViewerAndCreatesItAfreshAfterVideo) {
    ViewerHostView host(*appState, overlay);
    host.resize(900, 600);
    host.show();
    // Refreshes the host directly, so the result does not depend on when the change of mode would
    // be delivered. The returned pointer is that of the viewer now in place.
    const auto step = [&](ViewerMode mode) {
        appState->browserPresentation().setViewerMode(mode);
        host.refreshViewer();
        return host.viewer();
    };
    QWidget* first = step(ViewerMode::image);
    ASSERT_NE(host.imageViewer(), nullptr);
    EXPECT_TRUE(host.createdOnLastRefresh());
    EXPECT_EQ(host.imageViewer()->overlayController(), &overlay);
    // Asking for the same mode again must keep the widget, and with it whatever state it holds.
    EXPECT_EQ(step(ViewerMode::image), first);
    EXPECT_FALSE(host.createdOnLastRefresh());
    step(ViewerMode::video);
    ASSERT_NE(host.videoViewer(), nullptr);
    EXPECT_EQ(host.videoViewer()->overlayController(), &overlay);
    step(ViewerMode::image);
    // The flag is checked and not the pointer, because a new widget can be given the address of
    // the deleted one.
    EXPECT_TRUE(host.createdOnLastRefresh());
    EXPECT_NE(host.imageViewer(), nullptr);
    EXPECT_EQ(host.imageViewer()->overlayController(), &overlay);
}

}  // namespace
}  // namespace tovrin
