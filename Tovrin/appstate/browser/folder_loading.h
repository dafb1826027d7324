#pragma once
// Loading a folder into the browser, as the areas above and the views ask
// for it: the load with its outcome, a location's kind, the loading
// overlay's Cancel, a load of the browser's own that makes a running one
// stale, and the refusals a load ends in. The browser area implements it;
// a caller takes a FolderLoading& and includes this header only.
//
//   loading.loadFolder("/home/me/Clips").then([](FolderLoadOutcome outcome) { ... });

#include "Tovrin/appstate/values/folder_load.h"

#include <QFuture>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tovrin {

class ObservableObject;
enum class LocationKind;

class FolderLoading {
public:
    using URL = std::filesystem::path;

    // The object whose changed() carries the browser's ids.
    virtual ObservableObject& observable() const = 0;

    // The listing published whole, or a failure shown; superseded by a newer load or a cancel.
    virtual QFuture<FolderLoadOutcome> loadFolder(const URL& folder, FolderLoadOptions options = {},
                                                  std::vector<URL> externalItems = {}) = 0;
    // Off the main thread; never fails.
    virtual QFuture<LocationKind> classifyLocation(const URL& url) = 0;
    // Nothing while no load runs.
    virtual void cancelFolderLoad() = 0;
    // The new generation.
    virtual std::int64_t supersedeFolderLoad() = 0;
    virtual void reportItemUnavailable() = 0;
    virtual void rejectFilePackageFolder(const URL& url) = 0;
    // "Restore Access…": the chooser in the failed folder's parent, a pick
    // loaded; a cancelled chooser changes nothing.
    virtual QFuture<void> restoreFolderAccess() = 0;
    // The watch of the browsed folder follows the destination.
    virtual void syncBrowsedFolderWatch() = 0;

protected:
    FolderLoading() = default;
    FolderLoading(const FolderLoading&) = delete;
    FolderLoading& operator=(const FolderLoading&) = delete;
    ~FolderLoading() = default;
};

}  // namespace tovrin
