#pragma once
// The stores' DATETIME text: UTC "YYYY-MM-DD HH:MM:SS.mmm", truncated (never
// rounded) to the millisecond. Compare a stored date with a fresh one through
// truncateToMilliseconds, so both sides carry the same precision.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovrin {

std::string formatDatetimeText(SystemTime time);
// Accepts exactly the form above (also without ".mmm"); nullopt otherwise.
std::optional<SystemTime> parseDatetimeText(std::string_view text);
SystemTime truncateToMilliseconds(SystemTime time);

}  // namespace tovrin
