#pragma once
// The service that copies or moves files dropped on a library folder. The
// application state hands each accepted drop to it and keeps one transfer
// running at a time.
//
//   state.setDroppedItemsTransfer(std::move(service));
//   state.transferDroppedItems({"/a/clip.mov"}, "/b", LibraryDropOperation::copy, [](bool ok) { ... });

#include "Tovrin/browser/library_drop_operation.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace tovrin {

class DroppedItemsTransferring {
public:
    using Completion = std::function<void(bool succeeded)>;
    virtual ~DroppedItemsTransferring() = default;
    // Copies or moves the items into the folder, showing and reporting the
    // transfer itself. Called on the main thread with at least one item;
    // `done` runs once, on the main thread.
    virtual void transfer(const std::vector<std::filesystem::path>& items, const std::filesystem::path& destination,
                          LibraryDropOperation operation, Completion done) = 0;
};

}  // namespace tovrin
