#pragma once
// The key of a file thumbnail and its three size classes, used wherever the
// program asks for or caches a picture of a browsed file.
//
//   ThumbnailRequestKey key = ThumbnailRequestKey::forItem(item, ThumbnailSizeBucket::grid);
//   key.cacheName()           -> "/media/a.jpg|grid|760000000.25"
//   key.undated().cacheName() -> "/media/a.jpg|grid|0.0"
//
// Plain values; any thread.

#include "Tovrin/files/file_item.h"

#include <QSize>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

// Cases in this order; each is requested at its size in points and
// generated at twice that many pixels.
enum class ThumbnailSizeBucket {
    grid = 1,        // 240 × 180 points
    galleryStrip,    // 140 × 100 points
    galleryPreview,  // 960 × 720 points
};

inline constexpr int kThumbnailScale = 2;

// "grid", "galleryStrip" or "galleryPreview".
const char* thumbnailSizeBucketName(ThumbnailSizeBucket bucket);
// The case for a name; nullopt for anything else (exact match).
std::optional<ThumbnailSizeBucket> thumbnailSizeBucketFromName(std::string_view name);
QSize thumbnailPointSize(ThumbnailSizeBucket bucket);
// The point size at kThumbnailScale.
QSize thumbnailPixelSize(ThumbnailSizeBucket bucket);

// Seconds from 1 January 2001, 00:00 UTC to time.
double secondsSinceReferenceDate(std::chrono::system_clock::time_point time);

struct ThumbnailRequestKey {
    std::filesystem::path url;
    ThumbnailSizeBucket bucket = ThumbnailSizeBucket::grid;
    // The file's modification date in seconds since the reference date; 0
    // when the file has none.
    double modifiedTime = 0;

    // The item's url, the bucket, and its modification date (0 without one).
    static ThumbnailRequestKey forItem(const FileItem& item, ThumbnailSizeBucket bucket);

    // Dated: modifiedTime is not 0 (negative zero is undated too).
    bool isDated() const { return modifiedTime != 0; }
    ThumbnailRequestKey undated() const { return {url, bucket, 0}; }

    // The path with repeated slashes and a trailing slash dropped, "|", the
    // bucket's case name, "|", and modifiedTime as the shortest text that
    // reads back as the same double, always with a fraction or an exponent
    // (0 is "0.0", 1e+16 stays exponential as beyond 2^53). Both caches are
    // keyed by it.
    std::string cacheName() const;

    // Paths compare element by element, so "/a//b" and "/a/b" are one key.
    friend bool operator==(const ThumbnailRequestKey& a, const ThumbnailRequestKey& b) {
        return a.bucket == b.bucket && a.modifiedTime == b.modifiedTime && a.url == b.url;
    }
};

// The decimal text of a double as cache names write it ("0.0", "12.5",
// "760000000.0", "1e+16", "1e-05").
std::string thumbnailTimeText(double seconds);

// Combines the path, the bucket and the time; 0 and negative zero hash alike.
std::size_t hashValue(const ThumbnailRequestKey& key);

}  // namespace tovrin

template <>
struct std::hash<tovrin::ThumbnailRequestKey> {
    std::size_t operator()(const tovrin::ThumbnailRequestKey& key) const { return tovrin::hashValue(key); }
};
