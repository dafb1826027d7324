/*
 * Shows one page at a time in the centre of the window, following the browser presentation's
 * viewer mode. refreshViewer turns the mode into a position, and placeViewer deletes the old
 * viewer and creates the next when the position changes; without a viewer, the browser column or
 * the title label shows. At most one viewer exists, and m_viewer, m_viewerOcclusion and m_position
 * must change together. Occlusion and focused values are kept here as well as passed on, because a
 * viewer created later has to be given them.
 */
#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/browserui/browser_content_widget.h"
#include "Tovrin/browserui/browser_gallery_widget.h"
#include "Tovrin/browserui/gallery_preview_pane_widget.h"
#include "Tovrin/browserui/gallery_video_preview.h"
#include "Tovrin/design/design.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/audio_viewer_view.h"
#include "Tovrin/mediaviewers/mediaviewers_ui/image_viewer_view.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/videoviewer/videoviewer_ui/video_viewer_view.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tovrin {

ViewerHostView::ViewerHostView(AppStateAreas& state, ImmersiveOverlayController& overlay, QWidget* parent)
    : QWidget(parent), m_state(state), m_overlay(overlay) {
    m_column = new BrowserContentWidget(state);

    m_viewerTitle = new QLabel;
    m_viewerTitle->setAlignment(Qt::AlignCenter);
    tovrinFont(m_viewerTitle, TovrinTypographyRole::windowTitle);

    // The column and the title stay in the stack as lasting pages; placeViewer adds and deletes
    // viewers beside them.
    m_pages = new QStackedWidget;
    m_pages->addWidget(m_column);
    m_pages->addWidget(m_viewerTitle);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_pages, 1);

    // Null in other run modes, so placeViewer tests it before writing.
    if (state.services().runtimeMode() == AppRuntimeMode::uiTesting) m_modeProbe = new Probe(QString::fromUtf8(kViewerModeProbe), this);
    // Set up last, because refreshViewer uses the pages, the title and the probe created above.
    m_binder.track(m_viewerTitle, [this] { refreshViewer(); });
}

ViewerHostView::~ViewerHostView() = default;

void ViewerHostView::setContentOcclusion(const AppPaneContentOcclusion& occlusion) {
    if (m_occlusion == occlusion) return;
    m_occlusion = occlusion;
    m_column->setContentOcclusion(occlusion);
    // At most one of these casts succeeds. A viewer made by the factory is reached through the
    // function it came with, so the host need not know its type.
    if (auto* video = videoViewer()) video->setContentOcclusion(occlusion);
    if (auto* image = imageViewer()) image->setContentOcclusion(occlusion);
    if (auto* audio = audioViewer()) audio->setContentOcclusion(occlusion);
    if (m_viewerOcclusion) m_viewerOcclusion(occlusion);
}

void ViewerHostView::setDocumentViewerFactory(ViewerFactory factory) {
    m_makeDocumentViewer = std::move(factory);
    // Until a factory is set, the document position shows the title and has no viewer; this
    // refresh then replaces the title. A document viewer that already exists is kept, and the new
    // factory serves the next one.
    if (m_position == ViewerHostPosition::document && !m_viewer) refreshViewer();
}

void ViewerHostView::setFocusedValues(FocusedValues* focused) {
    // Kept for video viewers created later. Null skips the column and the open video viewer, but
    // is still passed to the gallery's presenter below.
    m_focused = focused;
    // Edit > Select All and Ctrl+A of the listing, the search results and a
    // Moment Watch's results, while the column claims them.
    if (focused) m_column->publishSelectAll(*focused);
    if (auto* video = videoViewer(); video && focused) video->publishFocusedValues(*focused);
    // The gallery's video in place: its transcript answers the menu bar's find and tag commands.
    if (GalleryPreviewPaneWidget* pane = m_column->gallery() ? m_column->gallery()->previewPane() : nullptr)
        if (GalleryVideoPresenter* video = pane->videoPresenter()) video->setFocusedValues(focused);
}

// Null both when there is no viewer and when the viewer is of another type, so callers can try
// each accessor in turn.
VideoViewerView* ViewerHostView::videoViewer() const { return qobject_cast<VideoViewerView*>(m_viewer); }
ImageViewerView* ViewerHostView::imageViewer() const { return qobject_cast<ImageViewerView*>(m_viewer); }
AudioViewerView* ViewerHostView::audioViewer() const { return qobject_cast<AudioViewerView*>(m_viewer); }

QListView* ViewerHostView::listView() const { return m_column->tableHost()->listView(); }
const KeyedListModel<FileItem>& ViewerHostView::model() const { return m_column->tableHost()->model(); }
Probe* ViewerHostView::listingProbe() const { return m_column->tableHost()->listingProbe(); }

void ViewerHostView::refreshViewer() {
    // Read outside the scope below, so the mode is recorded as this host's own read and a change
    // of mode runs the refresh again.
    const auto position = viewerHostPosition(m_state.browserPresentation().viewerMode());
    m_created = false;
    {
        // What the viewers read while they go, come and show is theirs, not
        // this host's: recorded here, the host would subscribe to objects the
        // old viewer owned and has just destroyed.
        const ObservationReads::Scope viewersOwnReads(nullptr);
        placeViewer(position);
        // With a viewer in place the selection below is not read here, so moving to another item
        // does not rerun the host on that account.
        if (m_viewer) return;
    }
    const bool browsing = position == ViewerHostPosition::browser;
    // Read after the scope has closed, so the title follows the selection. While browsing it is
    // skipped, since the column shows instead.
    const auto item = browsing ? std::nullopt : m_state.browserSelection().selectedItem();
    m_viewerTitle->setText(item ? QString::fromStdString(item->displayName) : QString());
    // Pictures are shown on black, as their viewer shows them.
    const bool dark = position == ViewerHostPosition::image;
    m_viewerTitle->setAutoFillBackground(dark);
    QPalette palette = m_viewerTitle->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : this->palette().color(QPalette::WindowText));
    m_viewerTitle->setPalette(palette);
    // Set explicitly, because deleting the old viewer removed its page and left the stack to pick
    // another.
    m_pages->setCurrentWidget(browsing ? static_cast<QWidget*>(m_column) : m_viewerTitle);
}

void ViewerHostView::placeViewer(ViewerHostPosition position) {
    // True for positions that have a viewer to create. A document without a factory is false,
    // which keeps repeated refreshes from entering the block below for nothing.
    const bool made = position == ViewerHostPosition::video || position == ViewerHostPosition::image ||
                      position == ViewerHostPosition::audio ||
                      (position == ViewerHostPosition::document && m_makeDocumentViewer);
    // A second video after a first gives the same position with a viewer present, so the block is
    // skipped and the viewer stays. The second condition covers a document position reached before
    // its factory was set.
    if (position != m_position || (made && !m_viewer)) {
        // Hidden first, so the old viewer runs its leaving steps before the new one appears.
        if (m_viewer) {
            m_viewer->hide();
            delete m_viewer;
            m_viewer = nullptr;
            // Cleared with the widget it acts on; otherwise the next occlusion change would call
            // into a deleted viewer.
            m_viewerOcclusion = nullptr;
        }
        m_position = position;
        if (position == ViewerHostPosition::video) {
            auto* video = new VideoViewerView(m_state, viewerHostPositionTakesOverlay(position) ? &m_overlay : nullptr);
            // A new viewer starts with the current occlusion: setContentOcclusion returns early on
            // an equal value, so it would not hear of it until the widths next changed.
            video->setContentOcclusion(m_occlusion);
            // The QPointer is null if none were set or if they have been destroyed; the viewer
            // then starts without them.
            if (m_focused) video->publishFocusedValues(*m_focused);
            m_viewer = video;
            m_pages->addWidget(video);
            m_created = true;
        } else if (position == ViewerHostPosition::image) {
            // The view reads the state's image model on every change, so a replaced model needs no new view.
            auto* image = new ImageViewerView(m_state, viewerHostPositionTakesOverlay(position) ? &m_overlay : nullptr);
            image->setContentOcclusion(m_occlusion);
            m_viewer = image;
            m_pages->addWidget(image);
            m_created = true;
        } else if (position == ViewerHostPosition::audio) {
            // No play mode: the audio viewer takes no overlay controller.
            auto* audio = new AudioViewerView(m_state);
            audio->setContentOcclusion(m_occlusion);
            m_viewer = audio;
            m_pages->addWidget(audio);
            m_created = true;
        } else if (position == ViewerHostPosition::document && m_makeDocumentViewer) {
            auto made = m_makeDocumentViewer(m_state);
            m_viewer = made.widget;
            // Taken before the widget is shown, so the first layout already knows the covered
            // widths. The function may be empty, hence the test.
            m_viewerOcclusion = std::move(made.setContentOcclusion);
            if (m_viewerOcclusion) m_viewerOcclusion(m_occlusion);
            m_pages->addWidget(m_viewer);
            m_created = true;
        }
    }
    // fromUtf8 gets a bare pointer here, so the position names must end in a zero byte.
    if (m_modeProbe) m_modeProbe->setText(QString::fromUtf8(viewerHostPositionName(position).data()));
    // addWidget does not switch pages in a stack that already has some, so a new viewer has to be
    // made current.
    if (m_viewer) m_pages->setCurrentWidget(m_viewer);
}

}  // namespace tovrin
