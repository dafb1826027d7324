#pragma once
// The shown folder's listing as the views and the areas above read it: the
// snapshot and its revision, the load under way with its pending folder and
// its failure, the metadata enrichment's flag, the type facts inspected so
// far, and the indexes of the listed items. The browser area holds it for
// now; a view takes a ListingModel& and includes this header only.
//
//   for (const FileItem& item : listing.folderSnapshot().items) { ... }
//   binder.bind(this, listing.observable(), {ListingProperty::browserItemsRevision}, [&] { reload(); });

#include "Tovrin/files/file_item.h"
#include "Tovrin/files/file_type_facts.h"
#include "Tovrin/files/folder_load_failure.h"
#include "Tovrin/observation/observable.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace tovrin {

// The ids of these properties in the changed() of observable(): the browser
// area's own numbers, which tools print.
struct ListingProperty {
    enum Id : PropertyId {
        folderSnapshot = 6001,
        browserItemsRevision = 6005,
        isLoadingFolder = 6013,
        pendingFolderURL,
        isEnrichingMetadata,
        folderLoadFailure,
        inspectedTypeFactsByPath,
    };
};

class ListingModel {
public:
    using URL = std::filesystem::path;

    // The object whose changed() carries the ListingProperty ids.
    virtual ObservableObject& observable() const = 0;

    // ---- The listing
    virtual const FolderSnapshot& folderSnapshot() const = 0;
    virtual void setFolderSnapshot(FolderSnapshot value) = 0;
    // Grows whenever what the browser shows of the listing changes.
    virtual std::uint64_t browserItemsRevision() const = 0;
    virtual void setBrowserItemsRevision(std::uint64_t value) = 0;
    // Positions in the snapshot by canonical path, made on the first read after a new listing.
    virtual const std::unordered_map<std::string, std::int64_t>& itemIndexByCanonicalPath() const = 0;

    // ---- Its load
    virtual bool isLoadingFolder() const = 0;
    virtual void setLoadingFolder(bool value) = 0;
    virtual const std::optional<URL>& pendingFolderURL() const = 0;
    virtual void setPendingFolderURL(std::optional<URL> value) = 0;
    virtual const std::optional<FolderLoadFailure>& folderLoadFailure() const = 0;
    virtual void setFolderLoadFailure(std::optional<FolderLoadFailure> value) = 0;
    // Grows with every load, cancel and supersession: work of an older one changes nothing.
    virtual std::int64_t loadGeneration() const = 0;

    // ---- Enrichment and type facts
    virtual bool isEnrichingMetadata() const = 0;
    virtual void setEnrichingMetadata(bool value) = 0;
    virtual const std::map<std::string, FileTypeFacts>& inspectedTypeFactsByPath() const = 0;
    virtual void setInspectedTypeFactsByPath(std::map<std::string, FileTypeFacts> value) = 0;

protected:
    ListingModel() = default;
    ListingModel(const ListingModel&) = delete;
    ListingModel& operator=(const ListingModel&) = delete;
    ~ListingModel() = default;
};

}  // namespace tovrin
