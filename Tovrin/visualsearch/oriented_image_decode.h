#pragma once
// The picture of an image file as it is meant to be seen: its orientation
// applied, at most maxPixelSize pixels on its longer side (never enlarged),
// or whole when the caller's pixel budget allows. Qt's readers do the work,
// and HEIC and HEIF, which Qt cannot read here, go through libheif with the
// file's rotation and mirroring applied. Visual Search embeds what this
// returns, the upright estimate looks at the same picture, and the image
// viewer shows it.
//
//   std::optional<QImage> picture = decodeOrientedImage(path);  // nullopt: no image
//   auto shown = decodeOrientedPicture(path, {.maxPixelSize = 5120, .fullSizePixelBudget = 80'000'000});
//   shown->storedSize;    // what the header says, before the orientation turns it
//
// Of Qt 6.4's readers JPEG (scaled in the DCT, then the rest of the way),
// PNG (row by row) and SVG (drawn at the size) make the smaller picture
// while decoding (QImageIOHandler::ScaledSize); WebP, TIFF, GIF, BMP, TGA,
// ICO, MNG and the others decode whole and are scaled afterwards, and so is
// every HEIF. A decode whose reader may hold more than Qt's allocation
// limit (128 MB by default in 6.4, one number for the process) raises it to
// cover the whole stored picture, up to kMaximumDecodeAllocationMB, for
// its own read; such decodes take turns, so one raise is held at a time.
// An MNG whose headers declare a picture over 16,777,216 pixels is refused
// before libmng, which allocates (and on failure leaks) outside that limit.
//
// Opens only regular files. Any thread.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

inline constexpr int kOrientedImageMaxPixelSize = 1024;
// The most one decode may allocate for a picture its reader holds whole;
// a larger one is not decoded.
inline constexpr int kMaximumDecodeAllocationMB = 1024;

struct OrientedImageDecodeOptions {
    int maxPixelSize = kOrientedImageMaxPixelSize;  // at least 1
    // A picture whose size is known and at most this many pixels (width ×
    // height) is decoded whole instead; 0 never. A picture whose header
    // gives no size is always held to maxPixelSize.
    std::int64_t fullSizePixelBudget = 0;
};

struct DecodedOrientedImage {
    QImage image;  // upright
    // The reader's format name ("jpeg", "png", ...), or "heic", "heif" or
    // "avif" when libheif read it; empty when neither said.
    std::string format;
    // The stored size before the orientation, when the header gives one
    // (libheif: the size of its upright picture).
    std::optional<QSize> storedSize;
    // The EXIF orientation (1-8) the header gives, 1 when none; libheif's
    // pictures count as 1, their transformations already applied.
    int orientation = 1;
    // The pixel format the reader said it makes; Format_Invalid when it did not.
    QImage::Format storedFormat = QImage::Format_Invalid;
    bool isFullSize = false;  // decoded whole, not held to maxPixelSize
};

// nullopt when the file is not a regular file or holds no image either
// reader can decode.
std::optional<DecodedOrientedImage> decodeOrientedPicture(const std::filesystem::path& file,
                                                          const OrientedImageDecodeOptions& options);

// The same from a descriptor the caller opened (and checked) and keeps:
// read from its start, whatever its offset; nullopt unless it is a regular file.
std::optional<DecodedOrientedImage> decodeOrientedPictureFromDescriptor(int descriptor,
                                                                        const OrientedImageDecodeOptions& options);

// The picture alone, at most maxPixelSize on its longer side.
std::optional<QImage> decodeOrientedImage(const std::filesystem::path& file, int maxPixelSize = kOrientedImageMaxPixelSize);

// The same from bytes in memory (a cover picture inside a media file), with
// Qt's readers only.
std::optional<QImage> decodeOrientedImageData(const QByteArray& bytes, int maxPixelSize = kOrientedImageMaxPixelSize);

}  // namespace tovrin
