/*
 * Chooses what the gallery preview shows for an item by plain decisions on its kind, on what is at
 * hand to display and on its metadata, keeping no state.
 */
#include "Tovrin/browsercontent/gallery_preview.h"

#include "Tovrin/browser/browser_vocabulary.h"

namespace tovrin {

GalleryKindSymbol galleryKindSymbol(MediaKind kind) {
    switch (kind) {
    case MediaKind::folder: return {"folder", "accent"};
    case MediaKind::image: return {"photo", "mediaImage"};
    case MediaKind::video: return {"play.rectangle", "mediaVideo"};
    case MediaKind::audio: return {"waveform", "mediaAudio"};
    case MediaKind::document: return {"doc.text", "mediaDocument"};
    // Leaves the switch for the question mark symbol, which a value outside the enumeration gets
    // too.
    case MediaKind::other: break;
    }
    return {"doc.questionmark", "mediaOther"};
}

std::optional<ThumbnailRequestKey> galleryThumbnailRequestKey(const std::optional<FileItem>& item) {
    // The empty item is ruled out first, since the kind is read through it.
    if (!item || !hasStillThumbnail(item->mediaKind)) return std::nullopt;
    return ThumbnailRequestKey::forItem(*item, kGalleryPreviewBucket);
}

GalleryPreviewMedia galleryPreviewMedia(const FileItem& item, bool hasPlayer, bool hasImage) {
    // A player counts only for a video. A video without one falls through: with a still image it
    // shows the image, with neither the symbol.
    if (item.mediaKind == MediaKind::video && hasPlayer) return GalleryPreviewMedia::video;
    if (hasImage) return GalleryPreviewMedia::image;
    return GalleryPreviewMedia::symbol;
}

const char* galleryPreviewMediaName(GalleryPreviewMedia media) {
    switch (media) {
    case GalleryPreviewMedia::video: return "video";
    case GalleryPreviewMedia::image: return "image";
    case GalleryPreviewMedia::symbol: break;
    }
    return "symbol";
}

std::string galleryPreviewDetailText(const FileItem& item) {
    // The summary is a local copy, so its text can be moved out.
    if (auto summary = item.metadataSummary()) return std::move(*summary);
    return item.detailText();
}

}  // namespace tovrin
