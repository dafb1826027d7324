/*
 * Brings a coordinator and its native view up to date with a new set of inputs, then reports what
 * changed. The last inputs are kept to skip equal ones and to tell whether the items must be
 * fetched again.
 */
#include "Tovrin/browserhost/browser_host_apply.h"

namespace tovrin {

BrowserHostApply::BrowserHostApply(BrowserHostCoordinatorBase& coordinator, std::shared_ptr<BrowserHostLifecycle> lifecycle)
    : m_coordinator(coordinator), m_lifecycle(lifecycle ? std::move(lifecycle) : std::make_shared<BrowserHostLifecycle>()) {}

BrowserHostApply::Result BrowserHostApply::apply(const BrowserHostApplyInputs& inputs,
                                                 const std::function<std::vector<FileItem>()>& items,
                                                 const std::function<void(const std::vector<int>& rows)>& writeSelection) {
    Result result;
    if (m_last && *m_last == inputs) return result;
    result.applied = true;
    // Has to be worked out before m_last is overwritten below, or the revisions would always
    // match.
    result.itemsApplied = !m_last || m_last->itemsRevision != inputs.itemsRevision;
    m_last = inputs;
    {
        BrowserHostCoordinatorBase::ExternalUpdate update(m_coordinator);
        if (result.itemsApplied && items) result.changedIDs = m_coordinator.updateItems(items());
        // Read after updateItems, so the row numbers fit the new items. The sync guard is created
        // later and therefore ends before the external update does.
        result.selectedRows = m_coordinator.selectedIndexes();
        BrowserHostCoordinatorBase::NativeSelectionSync sync(m_coordinator);
        if (writeSelection) writeSelection(result.selectedRows);
    }
    // The lifecycle is asked before it is told of these inputs, so its answer cannot already count
    // them as applied.
    result.restores = m_lifecycle->shouldRestore(inputs.folderID, inputs.viewerMode, inputs.restoreToken);
    m_lifecycle->noteApplied(inputs);
    return result;
}

}  // namespace tovrin
