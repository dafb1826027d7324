/*
 * Captures a listed item as a plain record and later compares that record with the item as found
 * again. The two summaries work over a list of such records and read nothing from disk.
 */
#include "Tovrin/fileops/pending_trash_request.h"

#include <array>

namespace tovrin {

namespace {

struct KindNoun {
    MediaKind kind;
    const char* singular;
    const char* plural;
};

// The row order is the order of the phrases in kindSummary. A kind without a row would be left out
// of the summary without any error.
constexpr std::array<KindNoun, 6> kKindNouns{{
    {MediaKind::image, "Image", "Images"},
    {MediaKind::video, "Video", "Videos"},
    {MediaKind::audio, "Audio File", "Audio Files"},
    {MediaKind::document, "Document", "Documents"},
    {MediaKind::other, "Other File", "Other Files"},
    {MediaKind::folder, "Folder", "Folders"},
}};

}  // namespace

PendingTrashRequest PendingTrashRequest::forItem(const FileItem& item, CullingSource source) {
    return {item.id.string(),
            item.url.string(),
            item.displayName,
            item.isDirectory ? std::nullopt : item.fileSize,
            item.modifiedDate,
            item.mediaKind,
            source};
}

// The last condition means that a request made for a folder never matches, even when nothing
// changed.
bool PendingTrashRequest::matches(const FileItem& item) const {
    return itemID == item.id.native() && url == item.url.native() && displayName == item.displayName &&
           fileSize == item.fileSize && modifiedDate == item.modifiedDate && mediaKind == item.mediaKind &&
           !item.isDirectory;
}

std::optional<std::int64_t> PendingTrashRequest::totalFileSize(const std::vector<PendingTrashRequest>& requests) {
    std::int64_t total = 0;
    for (const auto& request : requests) {
        // One unknown size voids the whole sum rather than understating it; a known size of 0
        // still counts.
        if (!request.fileSize) return std::nullopt;
        total += *request.fileSize;
    }
    return total;
}

std::string PendingTrashRequest::kindSummary(const std::vector<PendingTrashRequest>& requests) {
    std::string summary;
    // One pass over the requests per row, so video, image, video gives "1 Image, 2 Videos".
    for (const auto& noun : kKindNouns) {
        std::int64_t count = 0;
        for (const auto& request : requests)
            if (request.mediaKind == noun.kind) ++count;
        if (count == 0) continue;
        if (!summary.empty()) summary += ", ";
        summary += std::to_string(count) + " " + (count == 1 ? noun.singular : noun.plural);
    }
    return summary;
}

}  // namespace tovrin
