#pragma once
// One row of a tag list: a tag with its counts, as the tag store sums them
// up and the tag lists and suggestions show them.

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovrin {

struct UserTagSummary {
    Uuid id;
    std::string name;            // as stored
    std::int64_t files = 0;      // distinct files carrying the tag
    std::int64_t ranges = 0;     // range assignments
    std::int64_t folders = 0;    // distinct folders of those files
    std::int64_t unavailable = 0;  // of those files, the ones last found missing, changed or offline
    std::optional<double> lastUsed;  // the latest assignment date
    friend bool operator==(const UserTagSummary&, const UserTagSummary&) = default;
};

}  // namespace tovrin
