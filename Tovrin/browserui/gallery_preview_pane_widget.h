#pragma once
// The gallery's large preview of the item in focus, over a rounded backdrop
// (the thin material, opaque with reduce transparency): the still image
// ("browser.gallery.preview") or the kind's symbol, the name truncated in
// the middle and the detail line; "No Selection" without an item. A double
// click activates the item; the measured width goes to the pane's state.
// The video preview fills its slots: the media area and the trailing
// column beside the preview.
//
//   auto* pane = new GalleryPreviewPaneWidget(state);
//   pane->setOnActivate([&state] { state.activateSelectedItem(); });
//   pane->setItem(state.selectedItem());
//
// The still image loads through the state's thumbnail service unless a
// source is given. Main thread only.

#include "Tovrin/browsercontent/gallery_preview.h"
#include "Tovrin/browsercontent/gallery_preview_image_load.h"
#include "Tovrin/browsercontent/gallery_preview_pane_state.h"
#include "Tovrin/design/material_role.h"
#include "Tovrin/files/file_item.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace tovrin {

class AppStateAreas;
class AppStateGalleryVideoActions;
class GalleryVideoPresenter;
class ContentUnavailableView;
class ElidingLabel;
class Probe;

class GalleryPreviewPaneWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBackdropRadius = 24;
    static constexpr int kImageRadius = 14;
    static constexpr int kContentPadding = 24;
    static constexpr int kSpacing = 16;
    static constexpr int kSymbolSize = 56;
    // "<media>:<detail>": "image:final", "image:provisional", "symbol:waveform", "video", "empty".
    static constexpr char kMediaProbe[] = "browser.gallery.media";

    explicit GalleryPreviewPaneWidget(AppStateAreas& state, std::shared_ptr<GalleryThumbnailSource> source = {},
                                      QWidget* parent = nullptr);
    ~GalleryPreviewPaneWidget() override;

    void setItem(const std::optional<FileItem>& item);
    const std::optional<FileItem>& item() const { return m_item; }
    void setOnActivate(std::function<void()> activate) { m_onActivate = std::move(activate); }

    GalleryPreviewPaneState& paneState() { return m_paneState; }
    GalleryPreviewImageLoad& imageLoad() { return *m_load; }
    AppStateAreas& appState() const { return m_state; }
    GalleryPreviewMedia shownMedia() const;
    Probe* mediaProbe() const { return m_probe; }
    // The backdrop's fill for the pane's design context: the thin material,
    // or solid with reduce transparency.
    TovrinShapeStyle backdropStyle() const;

    // The slots of the video preview: the media area's video page (shown
    // while the item is a video with a player) and the trailing column.
    void setVideoView(QWidget* view);
    void setTrailingView(QWidget* view);
    // The video in place that fills both slots.
    GalleryVideoPresenter* videoPresenter() const { return m_videoPresenter; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class StillImage;
    void refresh();
    void mountVideo();

    AppStateAreas& m_state;
    std::shared_ptr<GalleryThumbnailSource> m_source;
    GalleryPreviewPaneState m_paneState;
    std::unique_ptr<GalleryPreviewImageLoad> m_load;
    std::optional<FileItem> m_item;
    std::function<void()> m_onActivate;

    QStackedLayout* m_pages = nullptr;
    ContentUnavailableView* m_empty = nullptr;
    QWidget* m_content = nullptr;
    QHBoxLayout* m_contentRow = nullptr;
    QStackedLayout* m_media = nullptr;
    StillImage* m_image = nullptr;
    QLabel* m_symbol = nullptr;
    QWidget* m_video = nullptr;
    QWidget* m_trailing = nullptr;
    ElidingLabel* m_name = nullptr;
    QLabel* m_detail = nullptr;
    Probe* m_probe = nullptr;
    std::unique_ptr<AppStateGalleryVideoActions> m_videoActions;
    GalleryVideoPresenter* m_videoPresenter = nullptr;
};

}  // namespace tovrin
