#pragma once
// Completing the shown listing in place, as the areas above do it: merged
// metadata, a file's availability, the first-observation dates, transcript
// statuses and the folders' intelligence flags, and a listing edited as one
// quiet change. Each patch of a generation that is no longer the listing's
// changes nothing. The browser area implements it; a caller takes a
// FolderPatching& and includes this header only.
//
//   patching.applyEnrichedItems(measured, generation);

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovrin {

class ObservableObject;
class TranscriptStatus;
struct FileAvailabilityState;
struct FileItem;
struct FolderSnapshot;

class FolderPatching {
public:
    using URL = std::filesystem::path;

    // The object whose changed() carries the browser's ids.
    virtual ObservableObject& observable() const = 0;

    virtual void applyEnrichedItems(const std::vector<FileItem>& items, std::int64_t generation) = 0;
    virtual void updateItemAvailability(const FileAvailabilityState& state, const URL& url) = 0;
    virtual void startFirstObservationLookup(const std::vector<FileItem>& items, std::int64_t generation) = 0;
    virtual void startFirstObservationLookup(std::shared_ptr<const std::vector<FileItem>> items,
                                             std::int64_t generation) = 0;
    virtual void patchTranscriptStatus(const std::string& resolvedItemPath, const TranscriptStatus& status) = 0;
    virtual void patchFolderIntelligenceFlags() = 0;
    // copyOf names the copy of an item the cached lists take (none: the item stays).
    virtual void patchListing(const std::function<void(FolderSnapshot&)>& edit,
                              const std::function<const FileItem*(const FileItem&)>& copyOf) = 0;
    virtual void bumpBrowserItemsRevision() = 0;

protected:
    FolderPatching() = default;
    FolderPatching(const FolderPatching&) = delete;
    FolderPatching& operator=(const FolderPatching&) = delete;
    ~FolderPatching() = default;
};

}  // namespace tovrin
