#pragma once
// The status text the transcript panel shows beside its find field.

#include <cstdint>
#include <string>

namespace tovrin::TranscriptFindStatus {

// "" until the search has settled, then "No matches" when count is 0, else
// "<position + 1> of <count>" (position is the zero-based current match).
// Pure; any thread.
std::string text(bool isSettled, std::int64_t position, std::int64_t count);

}  // namespace tovrin::TranscriptFindStatus
