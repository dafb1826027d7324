#pragma once
// A host's apply of the inputs it is handed: nothing when they equal the last
// ones; else, inside one external update, the items (only when their
// revision moved, so a selection-only apply walks no items) and the native
// selection written under the sync counter, and whether to restore.
//
//   BrowserHostApply apply(coordinator, lifecycle);
//   auto done = apply.apply(inputs, [&] { return state.filteredItems(); }, [&](auto rows) { selectRows(rows); });
//   if (done.restores) lifecycle->startRestore(attempt);
//
// Main thread only.

#include "Tovrin/browserhost/browser_host_coordinator.h"
#include "Tovrin/browserhost/browser_host_lifecycle.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

class BrowserHostApply final {
public:
    struct Result {
        bool applied = false;       // the inputs differed
        bool itemsApplied = false;  // the item revision moved (or first apply)
        std::vector<std::filesystem::path> changedIDs;
        std::vector<int> selectedRows;
        bool restores = false;
    };

    BrowserHostApply(BrowserHostCoordinatorBase& coordinator, std::shared_ptr<BrowserHostLifecycle> lifecycle);

    Result apply(const BrowserHostApplyInputs& inputs, const std::function<std::vector<FileItem>()>& items,
                 const std::function<void(const std::vector<int>& rows)>& writeSelection);
    const std::optional<BrowserHostApplyInputs>& lastInputs() const { return m_last; }
    BrowserHostLifecycle& lifecycle() { return *m_lifecycle; }

private:
    BrowserHostCoordinatorBase& m_coordinator;
    std::shared_ptr<BrowserHostLifecycle> m_lifecycle;
    std::optional<BrowserHostApplyInputs> m_last;
};

}  // namespace tovrin
