#pragma once
// The image viewer in the library window ("viewer.image"): the toolbar row
// over the scrolling checkerboard surface, or in play mode the surface alone
// on black with the floating controls, shown while the overlay controller
// says so. It loads the selected item into the application state's image
// model (re-read on every change, so a replaced model is followed), gives
// the model each new viewport, asks Live Text for the shown picture when it
// is not rotated, offers "Tags…" and "Find Visually Similar" on the
// surface's context menu, and takes its keys wherever focus is in its
// window, except while text is typed.
//
//   auto* viewer = new ImageViewerView(appState, &overlay);
//   viewer->setContentOcclusion(occlusion);
//
// Leaving the screen resets the overlay controller. In the UI-testing run
// mode the probe "viewer.image.rotation" carries the shown rotation in
// degrees and "livetext.words" the number of words Live Text shows. Main
// thread only.

#include "Tovrin/livetext/live_text_session.h"
#include "Tovrin/mediaviewers/imageviewer_control/image_viewer_decisions.h"
#include "Tovrin/panelayout/app_pane_layout.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QFrame;
class QMenu;

namespace tovrin {

class AppImageKeyCommands;
class AppStateAreas;
class ImageViewerController;
class ImageViewerSurface;
class ImageViewerToolbar;
class ImagePlayModeControls;
class ImmersiveBackButton;
class ImmersiveOverlayController;
class Probe;
class ViewerKeyHandling;

inline constexpr char kImageViewerID[] = "viewer.image";
inline constexpr char kImageRotationProbe[] = "viewer.image.rotation";
inline constexpr char kLiveTextWordsProbe[] = "livetext.words";

class ImageViewerView final : public QWidget {
    Q_OBJECT
public:
    // No analyser: nothing is recognised (the session's stand-in).
    ImageViewerView(AppStateAreas& appState, ImmersiveOverlayController* overlay,
                    LiveTextSession::Analyzer liveTextAnalyzer = {}, QWidget* parent = nullptr);
    ~ImageViewerView() override;

    void setContentOcclusion(const AppPaneContentOcclusion& occlusion);

    ImmersiveOverlayController* overlayController() const { return m_overlay; }
    ImageViewerController& controller() const { return *m_controller; }
    LiveTextSession& liveText() const { return *m_liveText; }
    ViewerKeyHandling* keyHandling() const { return m_keys; }
    ImageViewerSurface* surface() const { return m_surface; }
    ImageViewerToolbar* toolbar() const { return m_toolbar; }
    ImagePlayModeControls* playModeControls() const { return m_playMode; }
    ImmersiveBackButton* immersiveBack() const { return m_immersiveBack; }
    Probe* rotationProbe() const { return m_rotationProbe; }  // null outside the UI-testing run mode
    const ImageViewerGeometry& geometry() const { return m_geometry; }
    // The context menu as the surface would open it now; the caller owns it.
    QMenu* makeContextMenu();
    // Lays out for the state now (the view also does on every change).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();

    AppStateAreas& m_appState;
    ImmersiveOverlayController* m_overlay;  // the window's, outlives the viewer
    std::unique_ptr<LiveTextSession> m_liveText;
    std::unique_ptr<ImageViewerController> m_controller;
    std::unique_ptr<AppImageKeyCommands> m_commands;
    AppPaneContentOcclusion m_occlusion;
    ImageViewerGeometry m_geometry;
    ImageViewerToolbar* m_toolbar = nullptr;
    QFrame* m_divider = nullptr;
    QWidget* m_surfaceHolder = nullptr;
    ImageViewerSurface* m_surface = nullptr;
    ImagePlayModeControls* m_playMode = nullptr;
    ImmersiveBackButton* m_immersiveBack = nullptr;
    ViewerKeyHandling* m_keys = nullptr;
    Probe* m_rotationProbe = nullptr;
    Probe* m_liveTextProbe = nullptr;
    bool m_refreshScheduled = false;
    bool m_wasImmersive = false;
};

}  // namespace tovrin
