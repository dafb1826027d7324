#pragma once
// A cache bounded by the number of its entries and by the sum of their
// costs; the least recently used entries go first when either bound is
// passed (an entry that alone costs more than the bound is not kept).
//
//   LruCostCache<std::string, QImage> frames(400, 256 << 20);
//   frames.insert("a|10.0|180", image, image.width() * image.height() * 4);
//   if (const QImage* hit = frames.find("a|10.0|180")) ...   // now the most recently used
//
// Not thread-safe: one thread uses it.

#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>

namespace tovrin {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCostCache {
public:
    LruCostCache(std::size_t countLimit, std::int64_t totalCostLimit)
        : m_countLimit(countLimit), m_totalCostLimit(totalCostLimit) {}

    // The value, made the most recently used; null when absent.
    const Value* find(const Key& key) {
        const auto it = m_index.find(key);
        if (it == m_index.end()) return nullptr;
        m_order.splice(m_order.end(), m_order, it->second);
        return &it->second->value;
    }

    bool contains(const Key& key) const { return m_index.count(key) != 0; }

    // Replaces any entry of the key, then evicts until both bounds hold.
    void insert(const Key& key, Value value, std::int64_t cost) {
        erase(key);
        m_order.push_back(Entry{key, std::move(value), cost < 0 ? 0 : cost});
        m_index.emplace(key, std::prev(m_order.end()));
        m_totalCost += m_order.back().cost;
        while (!m_order.empty() && (m_order.size() > m_countLimit || m_totalCost > m_totalCostLimit)) {
            const Key oldest = m_order.front().key;
            erase(oldest);
        }
    }

    void erase(const Key& key) {
        const auto it = m_index.find(key);
        if (it == m_index.end()) return;
        m_totalCost -= it->second->cost;
        m_order.erase(it->second);
        m_index.erase(it);
    }

    void clear() {
        m_index.clear();
        m_order.clear();
        m_totalCost = 0;
    }

    std::size_t count() const { return m_order.size(); }
    std::int64_t totalCost() const { return m_totalCost; }
    std::size_t countLimit() const { return m_countLimit; }
    std::int64_t totalCostLimit() const { return m_totalCostLimit; }

private:
    struct Entry {
        Key key;
        Value value;
        std::int64_t cost;
    };

    std::size_t m_countLimit;
    std::int64_t m_totalCostLimit;
    std::list<Entry> m_order;  // least recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> m_index;
    std::int64_t m_totalCost = 0;
};

}  // namespace tovrin
