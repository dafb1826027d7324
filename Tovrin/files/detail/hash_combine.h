#pragma once
// The one hash-mixing step of the file records.

#include <cstddef>
#include <functional>

namespace tovrin::detail {

template <typename T>
void hashCombine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace tovrin::detail
