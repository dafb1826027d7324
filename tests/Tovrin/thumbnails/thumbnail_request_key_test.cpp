// Thumbnail keys: buckets and their sizes, cache names (paths as written,
// shortest round-trip times), equality and hashing.
#include "Tovrin/thumbnails/thumbnail_request_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace tovrin {
namespace {

// The pixel expectation is derived from the point size, so the three rows also fix the scale at
// two: the grid's 240 by 180 points must give 480 by 360 pixels. A name has to lead back to the
// bucket it came from, because the cache name carries that text.
TEST(ThumbnailRequestKey, BucketsHaveTheirNamesAndSizes) {
    struct Case {
        ThumbnailSizeBucket bucket;
        const char* name;
        QSize points;
    } const cases[] = {
        {ThumbnailSizeBucket::grid, "grid", {240, 180}},
        {ThumbnailSizeBucket::galleryStrip, "galleryStrip", {140, 100}},
        {ThumbnailSizeBucket::galleryPreview, "galleryPreview", {960, 720}},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(thumbnailSizeBucketName(c.bucket), c.name);
        EXPECT_EQ(thumbnailSizeBucketFromName(c.name), c.bucket);
        EXPECT_EQ(thumbnailPointSize(c.bucket), c.points);
        EXPECT_EQ(thumbnailPixelSize(c.bucket), c.points * 2);
    }
    // Lookup by name is exact: a capital letter or an empty string yields no bucket instead of
    // falling back to one of them.
    EXPECT_FALSE(thumbnailSizeBucketFromName("Grid"));
    EXPECT_FALSE(thumbnailSizeBucketFromName(""));
}

TEST(ThumbnailRequestKey, CacheNamesJoinThePathTheBucketAndTheShortestTime) {
    // The rows pin the text of the time: whole numbers keep a trailing .0, negative zero loses its
    // sign, 9007199254740992.0 is still written out while 1e16 turns to an exponent. Repeated and
    // trailing slashes vanish from the path, but the root keeps its single slash. A bar inside a
    // path is not escaped, so the fields can only be told apart from the right-hand end.
    struct Case {
        std::string path;
        ThumbnailSizeBucket bucket;
        double time;
        std::string name;
    } const cases[] = {
        {"/m/a.jpg", ThumbnailSizeBucket::grid, 0, "/m/a.jpg|grid|0.0"},
        {"/m/a.jpg", ThumbnailSizeBucket::grid, -0.0, "/m/a.jpg|grid|0.0"},
        {"/m/a.jpg", ThumbnailSizeBucket::galleryStrip, 12.5, "/m/a.jpg|galleryStrip|12.5"},
        {"/m/a.jpg", ThumbnailSizeBucket::galleryPreview, 760000000, "/m/a.jpg|galleryPreview|760000000.0"},
        {"/m/a.jpg", ThumbnailSizeBucket::grid, 760000000.123456, "/m/a.jpg|grid|760000000.123456"},
        {"/m/a.jpg", ThumbnailSizeBucket::grid, 0.1, "/m/a.jpg|grid|0.1"},
        {"/m/a.jpg", ThumbnailSizeBucket::grid, -3600.25, "/m/a.jpg|grid|-3600.25"},
        {"/m/a.jpg", ThumbnailSizeBucket::grid, 1e16, "/m/a.jpg|grid|1e+16"},
        {"/m/a.jpg", ThumbnailSizeBucket::grid, 9007199254740992.0, "/m/a.jpg|grid|9007199254740992.0"},
        {"/m/a.jpg", ThumbnailSizeBucket::grid, 0.00001, "/m/a.jpg|grid|1e-05"},
        {"/m//a.jpg", ThumbnailSizeBucket::grid, 1, "/m/a.jpg|grid|1.0"},
        {"/m/folder/", ThumbnailSizeBucket::grid, 1, "/m/folder|grid|1.0"},
        {"/", ThumbnailSizeBucket::grid, 1, "/|grid|1.0"},
        {"/m/a|b.jpg", ThumbnailSizeBucket::grid, 2, "/m/a|b.jpg|grid|2.0"},
        {"/m/caf\xe9.jpg", ThumbnailSizeBucket::grid, 2, "/m/caf\xe9.jpg|grid|2.0"},  // not UTF-8: bytes kept
    };
    for (const Case& c : cases) {
        const ThumbnailRequestKey key{c.path, c.bucket, c.time};
        EXPECT_EQ(key.cacheName(), c.name) << c.path << " " << c.time;
        // The shortest text still reads back as the same value.
        const std::string text = thumbnailTimeText(c.time);
        // The comparison is exact, with no tolerance, so a text that dropped digits from
        // 760000000.123456 would fail here.
        EXPECT_EQ(std::stod(text), c.time == 0 ? 0.0 : c.time) << text;
    }
}

TEST(ThumbnailRequestKey, EqualityAndHashCoverAllThreeFields) {
    const ThumbnailRequestKey key{"/m/a.jpg", ThumbnailSizeBucket::grid, 5};
    // Each of these differs from the key in one field: the path, the bucket, or the time, where
    // the undated copy has 0 in place of 5. An equality that ignored a field would call at least
    // one of them equal.
    const ThumbnailRequestKey others[] = {
        {"/m/b.jpg", ThumbnailSizeBucket::grid, 5},
        {"/m/a.jpg", ThumbnailSizeBucket::galleryStrip, 5},
        {"/m/a.jpg", ThumbnailSizeBucket::grid, 6},
        key.undated(),
    };
    for (const ThumbnailRequestKey& other : others) EXPECT_FALSE(key == other) << other.cacheName();
    EXPECT_TRUE(key.isDated());
    EXPECT_FALSE(key.undated().isDated());

    // The two zeros compare equal as doubles but have different bits. A hash over the raw bits
    // would separate equal keys, which a hashed container does not allow.
    const ThumbnailRequestKey zero{"/m/a.jpg", ThumbnailSizeBucket::grid, 0.0};
    const ThumbnailRequestKey negativeZero{"/m/a.jpg", ThumbnailSizeBucket::grid, -0.0};
    EXPECT_TRUE(zero == negativeZero);
    EXPECT_EQ(hashValue(zero), hashValue(negativeZero));
    EXPECT_FALSE(negativeZero.isDated());
    // Another spelling of the same path is the same key.
    const ThumbnailRequestKey doubled{"/m//a.jpg", ThumbnailSizeBucket::grid, 5};
    EXPECT_TRUE(key == doubled);
    EXPECT_EQ(hashValue(key), hashValue(doubled));

    // Four distinct others plus the key itself make five entries. Fewer would mean that equality
    // had merged two different keys.
    std::unordered_set<ThumbnailRequestKey> set(std::begin(others), std::end(others));
    set.insert(key);
    EXPECT_EQ(set.size(), 5u);
}

TEST(ThumbnailRequestKey, AnItemGivesItsDateInSecondsSinceTheReferenceDate) {
    // An item without a modification date gets time 0, which is the same value an undated key
    // holds.
    FileItem item = FileItem::placeholder("/m/a.jpg", "a.jpg", false, MediaKind::image, false, std::nullopt);
    EXPECT_EQ(ThumbnailRequestKey::forItem(item, ThumbnailSizeBucket::grid).modifiedTime, 0);
    // The reference offset is subtracted and the fraction kept: one day of 86,400 seconds plus 250
    // milliseconds gives 86,400.25. That value is exact in binary, so plain equality works.
    item.modifiedDate = std::chrono::system_clock::time_point(std::chrono::seconds(978'307'200 + 86'400)) +
                        std::chrono::milliseconds(250);
    const ThumbnailRequestKey key = ThumbnailRequestKey::forItem(item, ThumbnailSizeBucket::galleryPreview);
    EXPECT_EQ(key.modifiedTime, 86'400.25);
    EXPECT_EQ(key.url, "/m/a.jpg");
    EXPECT_EQ(key.bucket, ThumbnailSizeBucket::galleryPreview);
    // Before the reference date: negative.
    EXPECT_EQ(secondsSinceReferenceDate(std::chrono::system_clock::time_point(std::chrono::seconds(978'307'200 - 10))), -10);
}

}  // namespace
}  // namespace tovrin
