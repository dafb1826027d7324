#include "Tovrin/files/file_revision.h"

namespace tovrin {
namespace {

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Absent and present hash differently, so {absent} and {0} rarely collide.
template <typename T>
void combineOptional(std::size_t& seed, const std::optional<T>& value) {
    combine(seed, value.has_value() ? 1 : 0);
    if (value) combine(seed, std::hash<T>{}(*value));
}

}  // namespace

std::size_t hashValue(const FileRevision& revision) {
    std::size_t seed = 0;
    combineOptional(seed, revision.identifier);
    combineOptional(seed, revision.size);
    std::optional<std::int64_t> ticks;
    if (revision.modifiedDate) ticks = revision.modifiedDate->time_since_epoch().count();
    combineOptional(seed, ticks);
    return seed;
}

}  // namespace tovrin
