/*
 * Settles the two fixed answers before any number is formatted, so a count of 0 means no matches
 * only once the search is done.
 */
#include "TovrinInteractionTypes/transcript_find_status.h"

#include <limits>

namespace tovrin::TranscriptFindStatus {

std::string text(bool isSettled, std::int64_t position, std::int64_t count) {
    if (!isSettled) return {};
    if (count == 0) return "No matches";
    // position + 1 must not overflow for the largest position.
    const std::string ordinal = position == std::numeric_limits<std::int64_t>::max()
                                    ? std::to_string(static_cast<std::uint64_t>(position) + 1)
                                    : std::to_string(position + 1);
    // Position 2 with count 7 gives "3 of 7".
    return ordinal + " of " + std::to_string(count);
}

}  // namespace tovrin::TranscriptFindStatus
