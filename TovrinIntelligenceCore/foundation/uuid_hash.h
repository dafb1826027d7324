#pragma once
// Hashing of UUIDs, for hash sets and maps keyed by identifier.
//   std::unordered_set<Uuid> seen;

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

// Mixes both halves, so ids that differ only in their last bytes still spread.
template <>
struct std::hash<tovrin::Uuid> {
    std::size_t operator()(const tovrin::Uuid& id) const noexcept {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, id.bytes().data(), 8);
        std::memcpy(&b, id.bytes().data() + 8, 8);
        return std::hash<std::uint64_t>()(a ^ (b * 0x9e3779b97f4a7c15ULL));
    }
};
