#pragma once
// The one hash-mixing step of the file records.

#include <cstddef>
#include <functional>
#include <optional>

namespace tovrin::detail {

// Mixes a value already hashed into seed.
inline void mixHash(std::size_t& seed, std::size_t hashed) {
    seed ^= hashed + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
void hashCombine(std::size_t& seed, const T& value) {
    mixHash(seed, std::hash<T>{}(value));
}

// Absent and present hash differently, so {absent} and {0} rarely collide.
template <typename T>
void hashCombineOptional(std::size_t& seed, const std::optional<T>& value) {
    mixHash(seed, value.has_value() ? 1 : 0);
    if (value) mixHash(seed, std::hash<T>{}(*value));
}

}  // namespace tovrin::detail
