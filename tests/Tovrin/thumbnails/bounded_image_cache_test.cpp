// The bounded image cache: the count and cost limits evict the least recently
// used entries, a lookup makes an entry recent, an image larger than the whole
// limit is not kept, and a replacement counts its new cost.
#include "Tovrin/thumbnails/bounded_image_cache.h"

#include "tests/Tovrin/thumbnails/thumbnail_test_doubles.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::solidImage;

TEST(BoundedImageCache, TheCountLimitEvictsTheLeastRecentlyUsed) {
    BoundedImageCache cache(3, 1'000'000);
    for (const char* name : {"a", "b", "c"}) cache.insert(name, solidImage(2, 2, 0xff000000));
    ASSERT_TRUE(cache.find("a"));  // now the most recent: b is the oldest
    cache.insert("d", solidImage(2, 2, 0xff000000));
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_FALSE(cache.contains("b"));
    for (const char* name : {"a", "c", "d"}) EXPECT_TRUE(cache.contains(name)) << name;
    EXPECT_EQ(cache.totalCost(), 3 * 16);
}

TEST(BoundedImageCache, TheCostLimitCountsFourBytesAPixel) {
    BoundedImageCache cache(100, 4 * 100 * 100 * 2);  // two 100 × 100 pictures
    EXPECT_EQ(BoundedImageCache::cost(solidImage(100, 50, 0xff000000)), 20'000);
    EXPECT_EQ(BoundedImageCache::cost(QImage()), 0);
    cache.insert("a", solidImage(100, 100, 0xff000000));
    cache.insert("b", solidImage(100, 100, 0xff000000));
    EXPECT_EQ(cache.count(), 2u);
    cache.insert("c", solidImage(50, 50, 0xff000000));
    EXPECT_FALSE(cache.contains("a"));
    EXPECT_EQ(cache.totalCost(), 40'000 + 10'000);
    // Replacing an entry counts its new cost only.
    cache.insert("b", solidImage(10, 10, 0xff000000));
    EXPECT_EQ(cache.totalCost(), 400 + 10'000);
    // Alone over the limit: not kept, and nothing else is evicted for it.
    cache.insert("huge", solidImage(300, 300, 0xff000000));
    EXPECT_FALSE(cache.contains("huge"));
    EXPECT_EQ(cache.count(), 2u);
    // Empty pictures cost nothing and still count as entries.
    cache.insert("empty", QImage());
    EXPECT_EQ(cache.count(), 3u);
}

TEST(BoundedImageCache, TakeRemoveAndClear) {
    BoundedImageCache cache(10, 1'000'000);
    cache.insert("a", solidImage(3, 3, 0xff00ff00));
    const std::optional<QImage> taken = cache.take("a");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->pixel(0, 0), 0xff00ff00u);
    EXPECT_FALSE(cache.take("a"));
    EXPECT_EQ(cache.totalCost(), 0);
    cache.insert("b", solidImage(3, 3, 0xff00ff00));
    EXPECT_TRUE(cache.remove("b"));
    EXPECT_FALSE(cache.remove("b"));
    cache.insert("c", solidImage(3, 3, 0xff00ff00));
    cache.clear();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0);
    EXPECT_FALSE(cache.find("c"));
}

}  // namespace
}  // namespace tovrin
