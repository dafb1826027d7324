#pragma once
// The browser's table layout: the table view in its container, the
// coordinator that owns the rows (the keyed item model, keyed by item ID),
// and the two-way selection sync with the application state. Each new set
// of inputs from the state becomes one apply: equal inputs do nothing; new
// items move, insert, remove and reload only the rows that changed (never a
// reset); the selection is written under the sync counter so it does not
// echo back; a newly entered folder, or a return from a viewer, puts the
// saved scroll position back once. While a press, drag or resize holds the
// tracking gate only the latest inputs wait and are applied when it opens.
// The probe "browser.listing" holds the listed names in order joined by "/".
//
//   auto* table = new BrowserTableHost(state);   // follows the state's items and selection
//   table->flushBindings();                      // apply now (tests, tools)
//
// Main thread only.

#include "Tovrin/browserhost/browser_host_apply_runner.h"
#include "Tovrin/browserhost/browser_host_lifecycle.h"
#include "Tovrin/browserhost/browser_table_coordinator.h"
#include "Tovrin/design/design.h"
#include "Tovrin/observation/binder.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QListView;

namespace tovrin {

class BrowserTableCellDelegate;
class BrowserTableView;
class Probe;

class BrowserTableHost final : public QWidget, public BrowserViewportReporting {
    Q_OBJECT
public:
    static constexpr char kListingProbe[] = "browser.listing";
    // The spoken text of each row's tag badge: "a.mov=Tagged Travel / b.mov=1 tagged Moment".
    static constexpr char kTagBadgeProbe[] = "browser.tagBadge";
    static constexpr char kMainColumn[] = "BrowserTableMainColumn";

    using ItemsSource = std::function<std::vector<FileItem>()>;
    using ViewportProvider = std::function<std::optional<BrowserViewportState>()>;

    // Follows the state through its own binder unless `followState` is off
    // (then apply() is called by hand).
    explicit BrowserTableHost(AppStateAreas& state, QWidget* parent = nullptr, bool followState = true);
    ~BrowserTableHost() override;

    BrowserTableView* tableView() const { return m_view; }
    // The view as the plain list view it is, and its rows.
    QListView* listView() const;
    const KeyedListModel<FileItem>& model() const { return m_coordinator->model(); }
    BrowserTableCoordinator& coordinator() { return *m_coordinator; }
    const BrowserTableCoordinator& coordinator() const { return *m_coordinator; }
    BrowserHostLifecycle& lifecycle() { return *m_lifecycle; }
    Probe* listingProbe() const { return m_probe; }
    Probe* tagBadgeProbe() const { return m_tagBadgeProbe; }
    const AppKitDesignSnapshot& designSnapshot() const { return m_designSnapshot; }
    const std::optional<BrowserHostApplyInputs>& lastApplied() const { return m_runner->lastApplied(); }
    bool hasPendingApply() const { return m_runner->hasPendingApply(); }
    // Runs the binder's pending refresh now.
    void flushBindings();

    // Restyles the rows from the snapshot.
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

    // The selection written to the view under the sync counter.
    void syncNativeSelection(const std::vector<int>& rows);
    void applyDeferredPointerSelection(const std::vector<int>& rows);
    void scheduleRestoration(std::optional<BrowserViewportState> target, std::optional<std::filesystem::path> selectedItemID);
    void attemptRestoration(const std::optional<BrowserViewportState>& target,
                            const std::optional<std::filesystem::path>& selectedItemID);
    void revealSelectedItem(const std::optional<std::filesystem::path>& selectedItemID);
    void focusTable();

    // BrowserViewportReporting
    std::optional<int> leadingItemIndex(const std::optional<std::filesystem::path>& selectedItemID) const override;
    double viewportOffset() const override;
    bool shouldPersistViewport() const override;

    // What the last apply did to the model (tests, tools, benchmarks).
    struct ApplyReport {
        int applies = 0;
        int resets = 0;  // model resets seen since creation
        KeyedItemModel::Operations operations;
        std::vector<int> changedRows;
        int restorations = 0;
    };
    const ApplyReport& report() const { return m_report; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applied(const BrowserHostApplyRunner::Applied& applied);
    void finishApply(std::vector<int> rows, bool restores, std::optional<BrowserViewportState> target,
                     BrowserHostApplyInputs inputs);
    void installCallbacks();
    void scrollBoundsChanged();

    AppStateAreas& m_state;
    bool m_waitedOutOfSight = false;
    Binder m_binder;
    std::unique_ptr<BrowserTableCoordinator> m_coordinator;
    std::shared_ptr<BrowserHostLifecycle> m_lifecycle;
    std::unique_ptr<BrowserHostApplyRunner> m_runner;
    AppKitDesignSnapshot m_designSnapshot;
    BrowserTableView* m_view = nullptr;
    BrowserTableCellDelegate* m_delegate = nullptr;
    Probe* m_probe = nullptr;
    Probe* m_tagBadgeProbe = nullptr;
    ApplyReport m_report;
};

}  // namespace tovrin
