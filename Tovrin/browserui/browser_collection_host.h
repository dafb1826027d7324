#pragma once
// The browser's card layouts: the grid (vertical, wrapping) and the gallery
// strip (one horizontal row) are one host over a card view, the shared
// coordinator's keyed model and the thumbnail cards. Each new set of inputs
// from the state becomes one apply, as in the table: equal inputs do
// nothing; new items move, insert, remove and reload only the cards that
// changed (never a reset); the selection is written under the sync counter;
// while the tracking gate is closed only the latest inputs wait. Arrow keys
// (and on the strip the wheel, one item per 25 points) move the focus and
// bring it into view with 24 points to spare. A newly entered folder, a
// mode change or a return from a viewer puts the saved viewport back: the
// saved offset, else the leading item 18 points below the top (16 from the
// strip's leading edge), tried up to three times while the cards are laid
// out. Drops on a folder card go into it, on the background into the
// folder shown; the grid's go through the coordinator, the strip's through
// the host (a drag that leaves or is cancelled drops nothing).
//
//   auto* grid = new BrowserGridHost(state);            // browser_listing_hosts.h
//   auto* strip = new BrowserGalleryStripHost(state);   // browser_gallery_widget.h
//   grid->flushBindings();                              // apply now (tests, tools)
//
// Main thread only.

#include "Tovrin/browserhost/browser_collection_coordinator.h"
#include "Tovrin/browserhost/browser_host_apply_runner.h"
#include "Tovrin/browserhost/browser_host_lifecycle.h"
#include "Tovrin/design/design.h"
#include "Tovrin/observation/binder.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QScrollBar;

namespace tovrin {

class BrowserCardDelegate;
class BrowserCollectionView;
class BrowserThumbnailCellPool;
class DelayTimer;
class GalleryThumbnailSource;
class Probe;

class BrowserCollectionHostView : public QWidget, public BrowserViewportReporting {
    Q_OBJECT
public:
    static constexpr char kListingProbe[] = "browser.listing";

    using ItemsSource = std::function<std::vector<FileItem>()>;
    using ViewportProvider = std::function<std::optional<BrowserViewportState>()>;

    // The layout's numbers, given by the wrapper.
    struct Layout {
        BrowserHostScrollAxis axis = BrowserHostScrollAxis::vertical;
        BrowserMode browserMode = BrowserMode::grid;
        const char* surfaceIdentifier = "";
        const char* itemIdentifier = "";
        QSize itemSize;
        int spacing = 0;  // between neighbouring cards
        QMargins margins;
    };

    ~BrowserCollectionHostView() override;

    BrowserCollectionView* collectionView() const { return m_view; }
    BrowserCollectionCoordinator& coordinator() { return *m_coordinator; }
    const BrowserCollectionCoordinator& coordinator() const { return *m_coordinator; }
    const KeyedListModel<FileItem>& model() const { return m_coordinator->model(); }
    BrowserHostLifecycle& lifecycle() { return *m_lifecycle; }
    BrowserThumbnailCellPool& pool() const { return *m_pool; }
    BrowserCardDelegate& cards() const { return *m_cards; }
    const Layout& layout() const { return m_layout; }
    BrowserHostScrollAxis axis() const { return m_layout.axis; }
    Probe* listingProbe() const { return m_probe; }
    const AppKitDesignSnapshot& designSnapshot() const { return m_designSnapshot; }
    const std::optional<BrowserHostApplyInputs>& lastApplied() const { return m_runner->lastApplied(); }
    bool hasPendingApply() const { return m_runner->hasPendingApply(); }
    // Runs the binder's pending refresh now.
    void flushBindings();

    // Restyles every card from the snapshot.
    void applyDesign(const AppKitDesignSnapshot& snapshot);
    // The inputs applied (items taken from `items` only when the revision
    // moved); deferred while the tracking gate is closed.
    void apply(ItemsSource items, const BrowserHostApplyInputs& inputs, ViewportProvider provider);
    // The state's inputs now, applied.
    void applyFromState();
    // What the binding to the state runs: applyFromState, unless this host is
    // out of sight behind search results; then it applies when shown again
    // or when the listing comes back.
    void followState();

    void syncNativeSelection(const std::vector<int>& rows);
    void applyDeferredPointerSelection(const std::vector<int>& rows);
    // Focus moved by `step` items (extending the selection with `extend`)
    // and brought into view.
    void moveSelection(int step, bool extend);
    void scrollItemIntoView(int row);

    // The strip's drop road.
    std::optional<BrowserHostDropTarget> dropTarget(std::optional<int> row, const BrowserDragInfo& drag) const;
    std::optional<Qt::DropAction> validateDrop(std::optional<int> row, const BrowserDragInfo& drag);
    bool performDrop(const BrowserDragInfo& drag);
    void dragExited();
    void resetDrop();
    const std::optional<std::pair<std::filesystem::path, LibraryDropOperation>>& currentDrop() const { return m_currentDrop; }
    bool completedDropSession() const { return m_completedDropSession; }

    void scheduleRestoration(std::optional<BrowserViewportState> viewport, std::optional<std::filesystem::path> selectedItemID);
    // True when the target item is not laid out yet (try again).
    bool attemptRestoration(const std::optional<BrowserViewportState>& viewport,
                            const std::optional<std::filesystem::path>& selectedItemID);
    void revealSelectedItem(const std::optional<std::filesystem::path>& selectedItemID,
                            const std::optional<BrowserViewportState>& viewport);
    void scrollToItem(int row, const std::optional<BrowserViewportState>& viewport);

    // The item's frame in content coordinates; none when not laid out.
    std::optional<QRectF> itemFrame(int row) const;
    // The scroll offset along the axis, and its bar.
    QScrollBar* axisBar() const;

    // BrowserViewportReporting
    std::optional<int> leadingItemIndex(const std::optional<std::filesystem::path>& selectedItemID) const override;
    double viewportOffset() const override;
    bool shouldPersistViewport() const override;

    // What the host did (tests, tools, benchmarks).
    struct ApplyReport {
        int applies = 0;
        int resets = 0;  // model resets seen since creation
        KeyedItemModel::Operations operations;
        int restorationAttempts = 0;
    };
    const ApplyReport& report() const { return m_report; }

protected:
    // Follows the state through its own binder unless `followState` is off.
    BrowserCollectionHostView(AppStateAreas& state, Layout layout, std::shared_ptr<GalleryThumbnailSource> source,
                              std::shared_ptr<DelayTimer> timers, bool followState, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    void configure();
    void installCallbacks();
    void applied(const BrowserHostApplyRunner::Applied& applied);
    void finishApply(std::vector<int> rows, bool restores, std::optional<BrowserViewportState> viewport,
                     BrowserHostApplyInputs inputs);
    void scrollBoundsChanged();

    AppStateAreas& m_state;
    Layout m_layout;
    bool m_waitedOutOfSight = false;
    Binder m_binder;
    std::unique_ptr<BrowserCollectionCoordinator> m_coordinator;
    std::shared_ptr<BrowserHostLifecycle> m_lifecycle;
    std::unique_ptr<BrowserHostApplyRunner> m_runner;
    std::shared_ptr<GalleryThumbnailSource> m_source;
    AppKitDesignSnapshot m_designSnapshot;
    BrowserCollectionView* m_view = nullptr;
    std::unique_ptr<BrowserThumbnailCellPool> m_pool;
    BrowserCardDelegate* m_cards = nullptr;
    Probe* m_probe = nullptr;
    std::optional<std::pair<std::filesystem::path, LibraryDropOperation>> m_currentDrop;
    bool m_completedDropSession = false;
    ApplyReport m_report;
};

}  // namespace tovrin
