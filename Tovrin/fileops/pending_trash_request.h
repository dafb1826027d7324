#pragma once
// What a Move to Trash waiting for the user's confirmation records: the item
// as it was listed, so the confirmation can be refused when it changed, and
// the two summaries the batch sheet shows.
//
//   PendingTrashRequest::kindSummary(requests)    // "1 Image, 2 Videos"
//   PendingTrashRequest::totalFileSize(requests)  // nullopt when a size is unknown
//   auto request = PendingTrashRequest::forItem(item, CullingSource::browser);
//   request.matches(itemListedNow)                // false once its size, date, name or kind changed

#include "Tovrin/files/file_item.h"
#include "Tovrin/files/media_kind.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// Where a request came from; batches and hand-offs always come from the browser.
enum class CullingSource { browser = 1, imageViewer, videoViewer, audioViewer, fileViewer };

struct PendingTrashRequest {
    std::string itemID;  // the browsed item's identity
    std::string url;
    std::string displayName;
    std::optional<std::int64_t> fileSize;  // absent for folders and unknown sizes
    std::optional<SystemTime> modifiedDate;
    MediaKind mediaKind = MediaKind::other;
    CullingSource source = CullingSource::browser;

    friend bool operator==(const PendingTrashRequest&, const PendingTrashRequest&) = default;

    // The request for the item as it is listed now; a folder's carries no size.
    static PendingTrashRequest forItem(const FileItem& item, CullingSource source);
    // The item found now is still the file the user confirmed: the same
    // identity, location, name, size (both absent or equal), modification
    // date (likewise) and kind, and no folder. The source is not compared. Pure.
    bool matches(const FileItem& item) const;

    // The sum of the sizes, 0 for none; nothing when any request lacks a size.
    static std::optional<std::int64_t> totalFileSize(const std::vector<PendingTrashRequest>& requests);
    // Counts by kind in the order image, video, audio, document, other,
    // folder, joined with ", "; empty for no requests.
    static std::string kindSummary(const std::vector<PendingTrashRequest>& requests);
};

struct PendingBatchTrashRequest {
    std::vector<PendingTrashRequest> items;
    friend bool operator==(const PendingBatchTrashRequest&, const PendingBatchTrashRequest&) = default;
};

// Folders are shown in the file manager for the user to delete there; the
// files can still go to the Trash.
struct PendingFolderTrashHandoff {
    std::vector<PendingTrashRequest> folders;
    std::vector<PendingTrashRequest> files;
    friend bool operator==(const PendingFolderTrashHandoff&, const PendingFolderTrashHandoff&) = default;
};

}  // namespace tovrin
