#pragma once
// One tagged time range of the file in the viewer: its interval and the
// names and identifiers of its tags, in order.

#include "Tovrin/momentwatch/momentwatch.h"

#include <string>
#include <vector>

namespace tovrin {

struct ViewerTagRange {
    MomentInterval interval{0, 0};
    std::vector<std::string> tags;
    std::vector<std::string> tagIDs;
    friend bool operator==(const ViewerTagRange&, const ViewerTagRange&) = default;
};

}  // namespace tovrin
