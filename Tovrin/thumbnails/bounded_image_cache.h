#pragma once
// A memory cache of pictures by name, bounded by a count and by a total cost
// (4 bytes per pixel); the least recently used entries go first when either
// limit is exceeded.
//
//   BoundedImageCache cache(600, 512 * 1024 * 1024);
//   cache.insert("/media/a.jpg|grid|0.0", image);
//   if (const QImage* hit = cache.find("/media/a.jpg|grid|0.0")) show(*hit);
//
// Not thread-safe: one owner thread.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovrin {

class BoundedImageCache {
public:
    BoundedImageCache(std::size_t countLimit, std::int64_t costLimit);
    BoundedImageCache(const BoundedImageCache&) = delete;
    BoundedImageCache& operator=(const BoundedImageCache&) = delete;

    // 4 × width × height; 0 for a null image.
    static std::int64_t cost(const QImage& image);

    // The entry, now the most recently used; nullptr when absent. The
    // pointer is valid until the next change of the cache.
    const QImage* find(std::string_view name);
    bool contains(std::string_view name) const { return m_index.count(name) != 0; }
    // Stores (or replaces) the entry as the most recently used, then evicts
    // the least recently used ones while a limit is exceeded. An image that
    // alone costs more than the limit is not kept.
    void insert(std::string name, QImage image);
    // Removes the entry and hands it back; nullopt when absent.
    std::optional<QImage> take(std::string_view name);
    bool remove(std::string_view name) { return take(name).has_value(); }
    void clear();

    std::size_t count() const { return m_entries.size(); }
    std::int64_t totalCost() const { return m_totalCost; }
    std::size_t countLimit() const { return m_countLimit; }
    std::int64_t costLimit() const { return m_costLimit; }

private:
    struct Entry {
        std::string name;
        QImage image;
        std::int64_t cost = 0;
    };
    using Entries = std::list<Entry>;  // most recently used first

    void evictWhileOverLimits();

    std::size_t m_countLimit;
    std::int64_t m_costLimit;
    Entries m_entries;
    // Keys view the names inside m_entries, whose nodes never move.
    std::unordered_map<std::string_view, Entries::iterator> m_index;
    std::int64_t m_totalCost = 0;
};

}  // namespace tovrin
