#pragma once
// The video play mode's floating controls over the picture: the back
// button (top leading), the control cluster (top trailing: Exit Play Mode,
// Toggle Fullscreen, the transcript toggle, Move to Trash), the control bar
// at the bottom (a grab handle, the timeline and one reduced row: play,
// volume, speed, zoom, time) and the floating transcript panel at the trailing edge. The bar and the panel can
// be dragged and stay inside the picture; the immersive overlay controller
// decides when the bar, back button and cluster show, the transcript
// visibility when the panel shows.
//
//   auto* layer = new VideoPlayModeLayer(appState, overlay, viewState, interaction, surface);
//   layer->setActive(video.isImmersive());
//
// The controls are children of the host (the player surface), so clicks
// on the picture still reach it. The drag offsets live as long as the
// layer, so leaving and re-entering play mode keeps them. The owner deletes
// the layer before what it was given (its controls go with it). Main thread only.

#include "Tovrin/uikit/floating_overlay_drag.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

class QGraphicsOpacityEffect;
class QWidget;

namespace tovrin {

class AppStateAreas;
class FloatingOverlayGrabHandle;
class ImmersiveBackButton;
class ImmersiveOverlayController;
class TranscriptPanelInteraction;
class VideoTransportCard;
class VideoViewerViewState;
class ViewerSymbolButton;
class ViewerTranscriptPanel;
class ViewerTrashButton;

class VideoPlayModeLayer final : public QObject {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;

    VideoPlayModeLayer(AppStateAreas& appState, ImmersiveOverlayController* overlay, VideoViewerViewState& viewState,
                       TranscriptPanelInteraction& interaction, QWidget* host);
    ~VideoPlayModeLayer() override;

    bool isActive() const { return m_active; }
    // Shows or hides the whole layer (play mode on or off).
    void setActive(bool active);

    const FloatingOverlayDragState& barDrag() const { return m_barDrag; }
    const FloatingOverlayDragState& transcriptPanelDrag() const { return m_panelDrag; }
    // The surface size the clamps use.
    QSizeF surfaceSize() const;
    double topInset() const;

    QWidget* host() const { return m_host; }
    ImmersiveBackButton* backButton() const { return m_back; }
    QWidget* cluster() const { return m_cluster; }
    ViewerSymbolButton* exitButton() const { return m_exit; }
    ViewerSymbolButton* fullScreenButton() const { return m_fullScreen; }
    ViewerTrashButton* trashButton() const { return m_trash; }
    QWidget* controlBar() const { return m_bar; }
    FloatingOverlayGrabHandle* barHandle() const { return m_barHandle; }
    VideoTransportCard* transport() const { return m_transport; }
    ViewerSymbolButton* zoomOutButton() const { return m_zoomOut; }
    ViewerSymbolButton* zoomInButton() const { return m_zoomIn; }
    ViewerSymbolButton* zoomToggle() const { return m_zoomToggle; }
    QWidget* transcriptSurface() const { return m_panelSurface; }
    FloatingOverlayGrabHandle* transcriptHandle() const { return m_panelHandle; }
    ViewerTranscriptPanel* transcriptPanel() const { return m_panel; }

    // Reads the state again: which controls show, the zoom toggle, the trash, the places.
    void refresh();
    // Places the controls for the host's size, clamping the stored offsets.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchPointer(QWidget* widget);
    void setShown(QWidget* widget, bool shown, bool animated);
    void reclampBar();
    void pin(bool pinned);

    AppStateAreas& m_appState;
    QPointer<ImmersiveOverlayController> m_overlay;
    QWidget* m_host;
    bool m_active = false;
    bool m_lastFullScreen = false;
    FloatingOverlayDragState m_barDrag;
    FloatingOverlayDragState m_panelDrag;
    ImmersiveBackButton* m_back = nullptr;
    QWidget* m_cluster = nullptr;
    ViewerSymbolButton* m_exit = nullptr;
    ViewerSymbolButton* m_fullScreen = nullptr;
    ViewerTrashButton* m_trash = nullptr;
    QWidget* m_bar = nullptr;
    FloatingOverlayGrabHandle* m_barHandle = nullptr;
    VideoTransportCard* m_transport = nullptr;
    ViewerSymbolButton* m_zoomOut = nullptr;
    ViewerSymbolButton* m_zoomIn = nullptr;
    ViewerSymbolButton* m_zoomToggle = nullptr;
    QWidget* m_panelSurface = nullptr;
    FloatingOverlayGrabHandle* m_panelHandle = nullptr;
    ViewerTranscriptPanel* m_panel = nullptr;
};

}  // namespace tovrin
