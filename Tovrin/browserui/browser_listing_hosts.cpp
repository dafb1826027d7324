/*
 * Supplies the fixed card layout of the grid and hands it, with the caller's state, thumbnail
 * source and timers, to the collection host, which does the rest.
 */
#include "Tovrin/browserui/browser_listing_hosts.h"

#include "Tovrin/browserui/browser_card_delegates.h"
#include "TovrinInteractionTypes/interaction_id.h"

namespace tovrin {

BrowserCollectionHostView::Layout BrowserGridHost::gridLayout() {
    Layout layout;
    layout.axis = BrowserHostScrollAxis::vertical;
    layout.browserMode = BrowserMode::grid;
    layout.surfaceIdentifier = InteractionID::Browser::gridSurface;
    layout.itemIdentifier = kItemIdentifier;
    layout.itemSize = BrowserCardMetrics::grid().itemSize;
    layout.spacing = 16;
    layout.margins = QMargins(18, 18, 18, 18);
    return layout;
}

// gridLayout() runs before the base class exists, which works because it is static and reads no
// member; it has to stay that way.
BrowserGridHost::BrowserGridHost(AppStateAreas& state, QWidget* parent, std::shared_ptr<GalleryThumbnailSource> source,
                                 std::shared_ptr<DelayTimer> timers, bool followState)
    : BrowserCollectionHostView(state, gridLayout(), std::move(source), std::move(timers), followState, parent) {}

}  // namespace tovrin
