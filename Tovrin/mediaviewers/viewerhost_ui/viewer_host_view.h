#pragma once
// The centre of the library window: the browser column (BrowserContentWidget)
// while browsing, the video viewer (VideoViewerView) for a video, the image
// viewer (ImageViewerView) for a picture, the audio viewer (AudioViewerView)
// for a sound file, the document viewer its factory
// makes for a document or file preview, else the
// open item's name until that viewer exists. A change of position (document
// and file preview share one) deletes the old viewer and creates the new
// one; the next item in the same position keeps it. The column's table host
// keeps the probe "browser.listing" (the listed names in display order
// joined by "/"); in the UI-testing run mode the probe "viewer.mode" names
// the position shown.
//
//   auto* centre = new ViewerHostView(state, overlay);
//   centre->setDocumentViewerFactory(makeDocumentViewer);  // before it is shown
//   centre->setContentOcclusion(layout.contentOcclusion());
//
// Main thread only.

#include "Tovrin/files/file_item.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/browserui/browser_listing_hosts.h"
#include "Tovrin/mediaviewers/viewer_host_position.h"
#include "Tovrin/panelayout/app_pane_layout.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListView;
class QStackedWidget;

namespace tovrin {

class AppStateAreas;
class BrowserContentWidget;
class FocusedValues;
class ImmersiveOverlayController;
class Probe;
class AudioViewerView;
class ImageViewerView;
class VideoViewerView;

inline constexpr char kViewerModeProbe[] = "viewer.mode";

class ViewerHostView final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kListingProbe = BrowserCollectionHostView::kListingProbe;

    ViewerHostView(AppStateAreas& state, ImmersiveOverlayController& overlay, QWidget* parent = nullptr);
    ~ViewerHostView() override;

    // A viewer made elsewhere (the document viewer lives with the web
    // views): the widget, which the host owns, and how it takes occlusion.
    struct MadeViewer {
        QWidget* widget = nullptr;
        std::function<void(const AppPaneContentOcclusion&)> setContentOcclusion;
    };
    using ViewerFactory = std::function<MadeViewer(AppStateAreas&)>;
    // The document position's viewer; without one that position shows the name.
    void setDocumentViewerFactory(ViewerFactory factory);
    // Where the video viewer publishes its menu values (Save Snapshot As…).
    void setFocusedValues(FocusedValues* focused);

    // The widths overlay panes cover on each side; the rows stay clear of them.
    void setContentOcclusion(const AppPaneContentOcclusion& occlusion);
    const AppPaneContentOcclusion& contentOcclusion() const { return m_occlusion; }

    BrowserContentWidget* browserColumn() const { return m_column; }
    QListView* listView() const;
    const KeyedListModel<FileItem>& model() const;
    Probe* listingProbe() const;

    // The position shown, the viewer there (null for the browser and the
    // stand-ins) and whether the last refresh created it.
    ViewerHostPosition position() const { return m_position; }
    QWidget* viewer() const { return m_viewer; }
    VideoViewerView* videoViewer() const;
    ImageViewerView* imageViewer() const;
    AudioViewerView* audioViewer() const;
    bool createdOnLastRefresh() const { return m_created; }
    Probe* modeProbe() const { return m_modeProbe; }
    // Applies the state's mode now (the host also does on every change).
    void refreshViewer();

private:
    // Replaces the viewer when the position changed (or its viewer is still
    // to be made) and shows it.
    void placeViewer(ViewerHostPosition position);

    AppStateAreas& m_state;
    ImmersiveOverlayController& m_overlay;
    Binder m_binder;
    AppPaneContentOcclusion m_occlusion;
    QStackedWidget* m_pages = nullptr;
    ViewerFactory m_makeDocumentViewer;
    QPointer<FocusedValues> m_focused;
    std::function<void(const AppPaneContentOcclusion&)> m_viewerOcclusion;
    BrowserContentWidget* m_column = nullptr;
    QLabel* m_viewerTitle = nullptr;
    ViewerHostPosition m_position = ViewerHostPosition::browser;
    QWidget* m_viewer = nullptr;
    bool m_created = false;
    Probe* m_modeProbe = nullptr;
};

}  // namespace tovrin
