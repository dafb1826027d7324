/*
 * Feeds application state to a browser host's coordinator, at once or when the tracking gate
 * opens. apply either calls run or stores it as the single pending closure; applyFromState gathers
 * the inputs and sources for it. run updates the items, decides on restoring, and hands the result
 * to the callback while the external update is still open.
 */
#include "Tovrin/browserhost/browser_host_apply_runner.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/search/search_state.h"

#include <algorithm>

namespace tovrin {

BrowserHostApplyRunner::BrowserHostApplyRunner(BrowserHostCoordinatorBase& coordinator, BrowserHostLifecycle& lifecycle,
                                               std::function<void(const Applied&)> onApplied)
    : m_coordinator(coordinator), m_lifecycle(lifecycle), m_onApplied(std::move(onApplied)) {}

void BrowserHostApplyRunner::apply(ItemsSource items, const BrowserHostApplyInputs& inputs, ViewportProvider provider,
                                   QObject* context) {
    TrackingGate& gate = BrowserHostLifecycle::sharedTrackingGate();
    if (!gate.isOpen()) {
        // Only the latest inputs wait for the gate; one run is scheduled.
        const bool alreadyPending = static_cast<bool>(m_pending);
        // Only context is watched; the runner itself is captured as a bare pointer, so it has to
        // live as long as context does.
        QPointer<QObject> alive(context);
        m_pending = [this, alive, items = std::move(items), inputs, provider = std::move(provider)] {
            if (alive) run(items, inputs, provider);
        };
        // Three applies with the gate closed schedule one run, which uses the third call's inputs,
        // because the closure was replaced above.
        if (alreadyPending) return;
        gate.schedule([this, alive] {
            if (!alive) return;
            std::function<void()> pending;
            // Emptying m_pending before the call lets an apply made during the run queue itself
            // anew.
            pending.swap(m_pending);
            if (pending) pending();
        });
        return;
    }
    run(items, inputs, provider);
}

void BrowserHostApplyRunner::applyFromState(AppStateAreas& state, BrowserMode mode, QObject* context) {
    BrowserHostApplyInputs inputs;
    inputs.itemsRevision = state.browserListing().browserItemsRevision();
    inputs.selectedItemID = state.browserSelection().selectedItemID();
    inputs.selectedItemIDs = state.browserSelection().selectedItemIDs();
    inputs.folderID = state.locationsDestination().currentFolder();
    inputs.viewerMode = state.browserPresentation().viewerMode();
    inputs.restoreToken = state.browserPresentation().browserReturnToken();
    AppStateAreas* source = &state;
    const auto folder = inputs.folderID;
    // The inputs are a snapshot, but the items are fetched when the run happens, so the state must
    // outlive a waiting apply.
    apply([source] { return source->browserListing().filteredItems(); }, inputs,
          [source, folder, mode]() -> std::optional<BrowserViewportState> {
              if (auto pending = source->browserPresentation().takePendingBrowserRestore(folder, mode)) return pending;
              return source->browserPresentation().savedBrowserViewport(folder, mode);
          },
          context);
}

bool BrowserHostApplyRunner::waitsOutOfSight(const AppStateAreas& state) {
    return !state.search().isShowingFolderListing();
}

void BrowserHostApplyRunner::run(const ItemsSource& items, const BrowserHostApplyInputs& inputs,
                                 const ViewportProvider& provider) {
    // Returns before the external update begins, so the callback is not called and there is no
    // update to end.
    if (m_last && *m_last == inputs) return;
    Applied applied;
    applied.inputs = inputs;
    applied.itemsApplied = !m_last || m_last->itemsRevision != inputs.itemsRevision;
    m_last = inputs;
    m_coordinator.beginExternalUpdate();
    if (applied.itemsApplied && items) applied.changedIDs = m_coordinator.updateItems(items());
    // The second condition picks up a restore the previous run put off, once new items come in,
    // even if folder, mode and token are unchanged.
    bool restores = m_lifecycle.shouldRestore(inputs.folderID, inputs.viewerMode, inputs.restoreToken) ||
                    (m_restoreAwaitsListing && applied.itemsApplied);
    m_restoreAwaitsListing = false;
    // While the rows still belong to another folder the provider is not called, so the pending
    // viewport is not taken too early.
    if (restores && !listsFolder(inputs.folderID)) {
        m_restoreAwaitsListing = true;
        restores = false;
    }
    applied.restores = restores;
    if (restores && provider) applied.viewport = provider();
    // Selected items that are not listed have no row and drop out; the sort below then puts the
    // rest in row order.
    for (const auto& id : inputs.selectedItemIDs)
        if (const auto row = m_coordinator.indexByID(id)) applied.rows.push_back(*row);
    std::sort(applied.rows.begin(), applied.rows.end());
    if (m_onApplied) m_onApplied(applied);
    m_lifecycle.noteApplied(inputs);
}

bool BrowserHostApplyRunner::listsFolder(const std::filesystem::path& folder) const {
    const auto& model = m_coordinator.model();
    // Judges by the first item alone: /a/x.png lists /a. An empty model cannot show whose listing
    // it is and counts as not listed. The paths are compared as spelled, without resolving links.
    return model.rowCount() > 0 && model.itemAt(0).url.parent_path() == folder;
}

}  // namespace tovrin
