/*
 * Folds a revision's identifier, size and modification date into one hash, the date as its clock
 * tick count so that equal dates contribute equal values.
 */
#include "Tovrin/files/file_revision.h"

#include "Tovrin/files/detail/hash_combine.h"

namespace tovrin {

std::size_t hashValue(const FileRevision& revision) {
    std::size_t seed = 0;
    detail::hashCombineOptional(seed, revision.identifier);
    detail::hashCombineOptional(seed, revision.size);
    std::optional<std::int64_t> ticks;
    if (revision.modifiedDate) ticks = revision.modifiedDate->time_since_epoch().count();
    detail::hashCombineOptional(seed, ticks);
    return seed;
}

}  // namespace tovrin
