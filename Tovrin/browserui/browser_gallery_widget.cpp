/*
 * Builds the gallery: a preview of the selected item above a horizontal strip of cards, with the
 * preview wrapped in a drop area for the current folder. Two tracked closures carry state into the
 * widgets, one giving the drop area its folder and the other giving the pane its item. The pane
 * and the strip are handed the same thumbnail source. In the other direction, activating the pane
 * calls straight into the viewing state without naming an item. The widget keeps only a reference
 * to the state, which must outlive it.
 */
#include "Tovrin/browserui/browser_gallery_widget.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/browserui/browser_card_delegates.h"
#include "Tovrin/browserui/gallery_preview_pane_widget.h"
#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QFrame>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace tovrin {

namespace {

// Points the drop host at the current folder as a drag arrives and as it
// drops, so a drop right after navigating never lands in the folder left.
class CurrentFolderDestination final : public QObject {
public:
    // As a child of the drop view the filter is deleted with it, so m_drop stays valid for the
    // filter's whole life.
    CurrentFolderDestination(LibraryDirectoryDropView* drop, AppStateAreas& state) : QObject(drop), m_drop(drop), m_state(state) {
        drop->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter runs before the watched view handles the event, so the view already has the new
        // folder for this very event, even while the binder's refresh is still pending.
        if (watched == m_drop && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                                  event->type() == QEvent::Drop))
            m_drop->setDestination(m_state.locationsDestination().currentFolder());
        // False passes the event on to the view; true would swallow the drag.
        return false;
    }

private:
    LibraryDirectoryDropView* m_drop;
    AppStateAreas& m_state;
};

}  // namespace

// Static because the base constructor needs the layout before the strip itself exists.
BrowserCollectionHostView::Layout BrowserGalleryStripHost::stripLayout() {
    Layout layout;
    layout.axis = BrowserHostScrollAxis::horizontal;
    layout.browserMode = BrowserMode::gallery;
    layout.surfaceIdentifier = InteractionID::Browser::gallerySurface;
    layout.itemIdentifier = kItemIdentifier;
    layout.itemSize = BrowserCardMetrics::galleryStrip().itemSize;
    layout.spacing = 12;
    // The scroll bar under the cards stands in for the bottom margin (and
    // 4 points of the top one), so a card is never cut in the 148-point strip.
    layout.margins = QMargins(16, 6, 16, 0);
    return layout;
}

BrowserGalleryStripHost::BrowserGalleryStripHost(AppStateAreas& state, QWidget* parent,
                                                 std::shared_ptr<GalleryThumbnailSource> source,
                                                 std::shared_ptr<DelayTimer> timers, bool followState)
    : BrowserCollectionHostView(state, stripLayout(), std::move(source), std::move(timers), followState, parent) {
    setFixedHeight(kHeight);
}

BrowserGalleryWidget::BrowserGalleryWidget(AppStateAreas& state, std::shared_ptr<GalleryThumbnailSource> source, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setAutomationIdentifier(this, InteractionID::Browser::galleryContainer);
    m_pane = new GalleryPreviewPaneWidget(m_state, source);
    m_pane->setOnActivate([this] { m_state.browserViewing().activateSelectedItem(); });
    m_drop = new LibraryDirectoryDropView;
    m_drop->setContent(m_pane);
    m_drop->setFileActions(&m_state.fileActions());
    m_drop->setAccessibility(QString::fromUtf8(InteractionID::Browser::currentFolderDropTarget),
                             QStringLiteral("Current folder drop target"));
    new CurrentFolderDestination(m_drop, m_state);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    tovrinForeground(divider, TovrinColorRole::separator);
    m_strip = new BrowserGalleryStripHost(m_state, nullptr, source);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* padded = new QVBoxLayout;
    padded->setContentsMargins(kDropPadding, kDropPadding, kDropPadding, kDropPadding);
    padded->addWidget(m_drop);
    // The stretch of 1 gives this part all the height the divider and strip leave. In a 600-point
    // gallery that is 600 - 1 - 148 = 451, and 411 for the drop view inside its two 20-point
    // paddings.
    column->addLayout(padded, 1);
    column->addWidget(divider);
    column->addWidget(m_strip);

    m_binder.track(m_drop, [this] { m_drop->setDestination(m_state.locationsDestination().currentFolder()); });
    // The two discarded reads are there to be tracked: the pane is then also refreshed when the
    // listing's revision moves while the selected ID stays the same.
    m_binder.track(m_pane, [this] {
        (void)m_state.browserListing().browserItemsRevision();
        (void)m_state.browserSelection().selectedItemID();
        m_pane->setItem(m_state.browserSelection().selectedItem());
    });
}

BrowserGalleryWidget::~BrowserGalleryWidget() = default;

}  // namespace tovrin
