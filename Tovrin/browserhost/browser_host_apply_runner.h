#pragma once
// The apply road every browser host's view takes: while the tracking gate is
// closed only the latest inputs wait, and run once when it opens; equal
// inputs do nothing; otherwise an external update begins (the host ends it
// once its view has caught up), the items go to the coordinator when their
// revision moved, and a restoration is due on a new folder, mode or token.
// A folder entered before its listing arrives restores once the items are
// its own, so a saved offset never meets the last folder's items.
//
//   BrowserHostApplyRunner runner(coordinator, lifecycle, [&](const BrowserHostApplyRunner::Applied& a) {
//       selectRows(a.rows);  QTimer::singleShot(0, ..., [&] { finish(a); coordinator.endExternalUpdate(); });
//   });
//   runner.apply(items, inputs, provider, hostObject);
//
// Main thread only.

#include "Tovrin/browserhost/browser_host_coordinator.h"
#include "Tovrin/browserhost/browser_host_lifecycle.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

class AppStateAreas;

class BrowserHostApplyRunner final {
public:
    using ItemsSource = std::function<std::vector<FileItem>()>;
    using ViewportProvider = std::function<std::optional<BrowserViewportState>()>;

    // What one apply that ran did; the external update is still open.
    struct Applied {
        BrowserHostApplyInputs inputs;
        bool itemsApplied = false;
        std::vector<std::filesystem::path> changedIDs;
        std::vector<int> rows;  // the selected rows, ascending
        bool restores = false;
        std::optional<BrowserViewportState> viewport;  // from the provider, when restoring
    };

    BrowserHostApplyRunner(BrowserHostCoordinatorBase& coordinator, BrowserHostLifecycle& lifecycle,
                           std::function<void(const Applied&)> onApplied);

    // Runs now, or (the gate closed) keeps these inputs as the one pending
    // apply, run once while `context` lives.
    void apply(ItemsSource items, const BrowserHostApplyInputs& inputs, ViewportProvider provider, QObject* context);
    // The state's inputs now, its filtered items and its restore for the
    // mode (the pending one for this folder, else the saved one), applied.
    void applyFromState(AppStateAreas& state, BrowserMode mode, QObject* context);
    // Whether a host out of sight may leave the state's items unapplied for
    // now: the state shows no folder listing (search results stand in its
    // place). It reads what decides that, so a binding that asks refreshes
    // once the listing shows again.
    static bool waitsOutOfSight(const AppStateAreas& state);
    bool hasPendingApply() const { return static_cast<bool>(m_pending); }
    const std::optional<BrowserHostApplyInputs>& lastApplied() const { return m_last; }

private:
    void run(const ItemsSource& items, const BrowserHostApplyInputs& inputs, const ViewportProvider& provider);
    bool listsFolder(const std::filesystem::path& folder) const;

    BrowserHostCoordinatorBase& m_coordinator;
    BrowserHostLifecycle& m_lifecycle;
    std::function<void(const Applied&)> m_onApplied;
    std::function<void()> m_pending;
    std::optional<BrowserHostApplyInputs> m_last;
    bool m_restoreAwaitsListing = false;
};

}  // namespace tovrin
