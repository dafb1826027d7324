#pragma once
// When a photo was taken, as its EXIF block says: the DateTimeOriginal text
// exactly as the file stores it ("2024:05:17 09:41:03"), never parsed. Read
// with libexiv2, which finds EXIF in JPEG, PNG, TIFF, WebP and, through its
// ISO media file support, HEIF and AVIF.
//
//   std::optional<std::string> taken = exifOriginalDateText("/photos/a.jpg");
//
// Opens only regular files. Any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

// None when the file is not a regular file, libexiv2 does not read its
// format, or its EXIF has no DateTimeOriginal. Never throws.
std::optional<std::string> exifOriginalDateText(const std::filesystem::path& file);

}  // namespace tovrin
