#pragma once
// The picture of an image file as it is meant to be seen: its orientation
// applied, at most maxPixelSize pixels on its longer side (never enlarged).
// Qt's readers decode JPEG straight to the smaller size (DCT scaling); HEIC
// and HEIF, which Qt cannot read here, go through libheif with the file's
// rotation and mirroring applied. Visual Search embeds what this returns,
// and the upright estimate looks at the same picture.
//
//   std::optional<QImage> picture = decodeOrientedImage(path);  // nullopt: no image
//
// Opens only regular files. Any thread.

#include <QByteArray>
#include <QImage>

#include <filesystem>
#include <optional>

namespace tovrin {

inline constexpr int kOrientedImageMaxPixelSize = 1024;

// nullopt when the file is not a regular file or holds no image either
// reader can decode. maxPixelSize must be at least 1.
std::optional<QImage> decodeOrientedImage(const std::filesystem::path& file, int maxPixelSize = kOrientedImageMaxPixelSize);

// The same from bytes in memory (a cover picture inside a media file), with
// Qt's readers only.
std::optional<QImage> decodeOrientedImageData(const QByteArray& bytes, int maxPixelSize = kOrientedImageMaxPixelSize);

}  // namespace tovrin
