#pragma once
// The gallery presentation of the browser: the preview pane of the item in
// focus inside the current folder's drop area (20 points of padding), a
// divider, and the strip of the folder's items, 148 points high. The whole
// is "browser.gallery.container"; a double click on the preview activates
// the selected item.
//
//   auto* gallery = new BrowserGalleryWidget(state);
//
// Main thread only.

#include "Tovrin/browserui/browser_collection_host.h"
#include "Tovrin/observation/binder.h"

#include <QWidget>

#include <memory>

namespace tovrin {

class AppStateAreas;
class GalleryPreviewPaneWidget;
class GalleryThumbnailSource;
class LibraryDirectoryDropView;

// The gallery's strip: the card host scrolling horizontally, 136 × 128
// cards 12 points apart inside margins of 10 above and below and 16 at the
// ends, its viewport remembered under the gallery mode. Drops on it go
// through the host.
class BrowserGalleryStripHost final : public BrowserCollectionHostView {
    Q_OBJECT
public:
    static constexpr int kHeight = 148;
    static constexpr char kItemIdentifier[] = "BrowserGalleryStripItem";
    static Layout stripLayout();

    explicit BrowserGalleryStripHost(AppStateAreas& state, QWidget* parent = nullptr,
                                     std::shared_ptr<GalleryThumbnailSource> source = {},
                                     std::shared_ptr<DelayTimer> timers = {}, bool followState = true);
};

class BrowserGalleryWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDropPadding = 20;

    explicit BrowserGalleryWidget(AppStateAreas& state, std::shared_ptr<GalleryThumbnailSource> source = {},
                                  QWidget* parent = nullptr);
    ~BrowserGalleryWidget() override;

    GalleryPreviewPaneWidget* previewPane() const { return m_pane; }
    LibraryDirectoryDropView* dropTarget() const { return m_drop; }
    BrowserGalleryStripHost* strip() const { return m_strip; }
    // Runs the pending refresh now (tests, tools).
    void flush() { m_binder.flush(); }

private:
    AppStateAreas& m_state;
    Binder m_binder;
    LibraryDirectoryDropView* m_drop = nullptr;
    GalleryPreviewPaneWidget* m_pane = nullptr;
    BrowserGalleryStripHost* m_strip = nullptr;
};

}  // namespace tovrin
