#pragma once
// The browser's grid: the card host (browser_collection_host.h) scrolling
// vertically, 200 × 220 cards 16 points apart inside 18-point margins, its
// viewport remembered under the grid mode. The table host is
// browser_table_host.h's, the gallery strip browser_gallery_widget.h's.
//
//   auto* grid = new BrowserGridHost(state);
//
// Main thread only.

#include "Tovrin/browserui/browser_collection_host.h"
#include "Tovrin/browserui/browser_table_host.h"

namespace tovrin {

class BrowserGridHost final : public BrowserCollectionHostView {
    Q_OBJECT
public:
    static constexpr char kItemIdentifier[] = "BrowserGridItem";
    static Layout gridLayout();

    explicit BrowserGridHost(AppStateAreas& state, QWidget* parent = nullptr, std::shared_ptr<GalleryThumbnailSource> source = {},
                             std::shared_ptr<DelayTimer> timers = {}, bool followState = true);
};

}  // namespace tovrin
