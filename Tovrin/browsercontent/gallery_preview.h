#pragma once
// What the gallery's preview pane shows for the item in focus, as plain
// functions: the still-image key, the media shown (video, image or the
// kind's symbol), the symbol and colour role of each kind, and the detail
// line under the name.
//
//   auto key = galleryThumbnailRequestKey(item);        // images and documents only
//   GalleryKindSymbol symbol = galleryKindSymbol(MediaKind::audio);   // "waveform", "mediaAudio"
//   galleryPreviewDetailText(item)                       -> "2m 5s • 3 Jan 2026 at 10:04 • 12 MB"
//
// Pure; any thread.

#include "Tovrin/files/file_item.h"
#include "Tovrin/thumbnails/thumbnail_request_key.h"

#include <optional>
#include <string>

namespace tovrin {

// The size class the preview's still image is asked at.
inline constexpr ThumbnailSizeBucket kGalleryPreviewBucket = ThumbnailSizeBucket::galleryPreview;

// The symbol of a kind and the colour role it is drawn in, by the role's
// case name ("accent", "mediaImage", ...), which the widgets resolve.
struct GalleryKindSymbol {
    const char* symbol;
    const char* colorRole;
};
GalleryKindSymbol galleryKindSymbol(MediaKind kind);

// The item's url, the preview bucket and its modification date in seconds
// since 1 January 2001 (0 without one), for images and documents; nothing
// for every other kind and without an item.
std::optional<ThumbnailRequestKey> galleryThumbnailRequestKey(const std::optional<FileItem>& item);

// What the media area shows, in this order: the video player (a video with
// a player), the still image (when there is one), else the kind's symbol.
enum class GalleryPreviewMedia { video = 1, image, symbol };
GalleryPreviewMedia galleryPreviewMedia(const FileItem& item, bool hasPlayer, bool hasImage);
// "video", "image" or "symbol".
const char* galleryPreviewMediaName(GalleryPreviewMedia media);

// The line under the name: duration, date and size that are known joined by
// " • ", else the item's detail text.
std::string galleryPreviewDetailText(const FileItem& item);

}  // namespace tovrin
