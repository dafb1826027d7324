#pragma once
// Hash mixing shared by the browser's value types.

#include <cstddef>
#include <functional>
#include <optional>

namespace tovrin::detail {

inline void browserHashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Presence goes in first, so an absent value and a present zero differ.
template <typename T, typename Hash = std::hash<T>>
void browserHashOptional(std::size_t& seed, const std::optional<T>& value, Hash hash = {}) {
    browserHashCombine(seed, value ? 1 : 0);
    if (value) browserHashCombine(seed, hash(*value));
}

}  // namespace tovrin::detail
