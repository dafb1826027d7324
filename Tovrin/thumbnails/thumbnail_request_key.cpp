/*
 * Builds the key of a thumbnail from a file item and a size class, and derives from it the text
 * that names a cache entry and the hash used by maps. One constant table answers the lookups
 * between bucket, name and size. The functions keep no state between calls, so their order does
 * not matter.
 */
#include "Tovrin/thumbnails/thumbnail_request_key.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>

namespace tovrin {
namespace {

struct BucketFacts {
    ThumbnailSizeBucket bucket;
    const char* name;
    QSize points;
};

// A new size class needs a row here besides its enum case. The names are literals, so pointers to
// them stay valid for the whole run.
constexpr std::array<BucketFacts, 3> kBuckets{{
    {ThumbnailSizeBucket::grid, "grid", {240, 180}},
    {ThumbnailSizeBucket::galleryStrip, "galleryStrip", {140, 100}},
    {ThumbnailSizeBucket::galleryPreview, "galleryPreview", {960, 720}},
}};

const BucketFacts& factsOf(ThumbnailSizeBucket bucket) {
    for (const BucketFacts& facts : kBuckets)
        if (facts.bucket == bucket) return facts;
    // A value without a row is treated as grid, so the returned reference is always bound to a
    // table entry.
    return kBuckets.front();
}

// 1 January 2001, 00:00 UTC on the Unix clock.
constexpr std::chrono::seconds kReferenceDate{978'307'200};

void appendTimeText(std::string& out, double seconds) {
    if (seconds == 0) {  // negative zero too: it is the same key
        out += "0.0";
        return;
    }
    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(seconds);
    // Beyond 2^53 not every integer is a double any more, and below 1e-4 the
    // fixed form grows zeros: both are written with an exponent.
    const bool exponential = !std::isfinite(seconds) || magnitude > 9007199254740992.0 || magnitude < 1e-4;
    const auto format = exponential ? std::chars_format::scientific : std::chars_format::fixed;
    // No precision is passed, so the digits are the shortest that read back exactly: 12 gives
    // "12", 1e17 gives "1e+17", 0.00005 gives "5e-05".
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, format);
    if (error != std::errc()) return;
    const std::string_view text(buffer.data(), std::size_t(end - buffer.data()));
    out += text;
    // A whole number such as 760000000 becomes "760000000.0". Infinity and NaN count as
    // exponential above, so they get no suffix.
    if (!exponential && text.find('.') == std::string_view::npos) out += ".0";
}

}  // namespace

const char* thumbnailSizeBucketName(ThumbnailSizeBucket bucket) { return factsOf(bucket).name; }

std::optional<ThumbnailSizeBucket> thumbnailSizeBucketFromName(std::string_view name) {
    for (const BucketFacts& facts : kBuckets)
        if (name == facts.name) return facts.bucket;
    return std::nullopt;
}

QSize thumbnailPointSize(ThumbnailSizeBucket bucket) { return factsOf(bucket).points; }

// For grid, 240 × 180 points become 480 × 360 pixels.
QSize thumbnailPixelSize(ThumbnailSizeBucket bucket) { return factsOf(bucket).points * kThumbnailScale; }

double secondsSinceReferenceDate(std::chrono::system_clock::time_point time) {
    // Subtracts in the clock's own integer ticks and converts to double only at the end, so
    // rounding happens once. Times before the reference date come out negative.
    const auto sinceReference = time.time_since_epoch() - std::chrono::duration_cast<std::chrono::system_clock::duration>(kReferenceDate);
    return std::chrono::duration<double>(sinceReference).count();
}

ThumbnailRequestKey ThumbnailRequestKey::forItem(const FileItem& item, ThumbnailSizeBucket bucket) {
    return {item.url, bucket, item.modifiedDate ? secondsSinceReferenceDate(*item.modifiedDate) : 0.0};
}

std::string ThumbnailRequestKey::cacheName() const {
    const std::string& path = url.native();
    std::string name;
    // The longest bucket name with its two bars takes 16 characters, which leaves 24 for the time.
    name.reserve(path.size() + 40);
    const auto doubled = [](char a, char b) { return a == '/' && b == '/'; };
    if (std::adjacent_find(path.begin(), path.end(), doubled) == path.end()) {
        name = path;  // the usual case: nothing to drop inside
    } else {
        for (const char c : path)
            if (c != '/' || name.empty() || name.back() != '/') name += c;
    }
    // "/media//a/" has become "/media/a/" by now and ends as "/media/a"; the size check keeps the
    // root "/" from turning empty.
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    name += '|';
    name += thumbnailSizeBucketName(bucket);
    name += '|';
    appendTimeText(name, modifiedTime);
    return name;
}

std::string thumbnailTimeText(double seconds) {
    std::string text;
    appendTimeText(text, seconds);
    return text;
}

std::size_t hashValue(const ThumbnailRequestKey& key) {
    std::size_t seed = std::filesystem::hash_value(key.url);
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::size_t(key.bucket));
    // Equal keys must hash alike, and 0.0 == -0.0, so both are hashed as 0.0.
    mix(std::hash<double>{}(key.modifiedTime == 0 ? 0.0 : key.modifiedTime));
    return seed;
}

}  // namespace tovrin
