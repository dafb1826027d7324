#pragma once
// Patching the browser's cached item lists in place after a patch of the
// listing, so a patch that changes a few items rebuilds no list.

#include "Tovrin/files/file_item.h"

#include <optional>
#include <vector>

namespace tovrin::detail {

// Replaces, in a cached list, every item the patch rewrote: patchedCopy
// gives the rewritten item for an item, or null to keep it. An absent list
// stays absent.
template <typename Patched>
void replacePatched(std::optional<std::vector<FileItem>>& list, const Patched& patchedCopy) {
    if (!list) return;
    for (FileItem& item : *list)
        if (const FileItem* copy = patchedCopy(item)) item = *copy;
}

}  // namespace tovrin::detail
