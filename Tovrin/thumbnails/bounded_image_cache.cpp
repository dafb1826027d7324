/*
 * Pairs a list in order of use with a hash index whose keys are views into the names the list
 * nodes own. Lookups move nodes to the front, and eviction takes them from the back. An index
 * entry therefore has to be added after its node and erased before it.
 */
#include "Tovrin/thumbnails/bounded_image_cache.h"

#include <utility>

namespace tovrin {

BoundedImageCache::BoundedImageCache(std::size_t countLimit, std::int64_t costLimit)
    : m_countLimit(countLimit), m_costLimit(costLimit) {
    m_index.reserve(countLimit + 1);
}

std::int64_t BoundedImageCache::cost(const QImage& image) {
    if (image.isNull()) return 0;
    // Widened before multiplying, so large sides cannot overflow int.
    return 4 * std::int64_t(image.width()) * std::int64_t(image.height());
}

const QImage* BoundedImageCache::find(std::string_view name) {
    const auto found = m_index.find(name);
    if (found == m_index.end()) return nullptr;
    // Splicing relinks the node without moving it, so the index's iterator and key stay valid.
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return &found->second->image;
}

void BoundedImageCache::insert(std::string name, QImage image) {
    // Runs before the cost check, so an oversized replacement still drops the old picture.
    remove(name);
    const std::int64_t imageCost = cost(image);
    if (imageCost > m_costLimit || m_countLimit == 0) return;
    m_entries.push_front({std::move(name), std::move(image), imageCost});
    m_index.emplace(m_entries.front().name, m_entries.begin());
    m_totalCost += imageCost;
    evictWhileOverLimits();
}

std::optional<QImage> BoundedImageCache::take(std::string_view name) {
    const auto found = m_index.find(name);
    if (found == m_index.end()) return std::nullopt;
    const Entries::iterator entry = found->second;
    m_index.erase(found);
    m_totalCost -= entry->cost;
    QImage image = std::move(entry->image);
    m_entries.erase(entry);
    return image;
}

void BoundedImageCache::clear() {
    m_index.clear();
    m_entries.clear();
    m_totalCost = 0;
}

void BoundedImageCache::evictWhileOverLimits() {
    while (!m_entries.empty() && (m_entries.size() > m_countLimit || m_totalCost > m_costLimit)) {
        // With a count limit of 2, inserting a, b, c and finding none evicts a.
        const Entry& oldest = m_entries.back();
        m_index.erase(oldest.name);
        m_totalCost -= oldest.cost;
        m_entries.pop_back();
    }
}

}  // namespace tovrin
