#include "Tovrin/viewerchrome/range_lanes.h"

#include <algorithm>

namespace tovrin {

std::vector<int> assignRangeLanes(const std::vector<ViewerTagRange>& ranges) {
    std::vector<int> result;
    result.reserve(ranges.size());
    std::vector<double> laneEnds;  // the end of the last range placed in each lane
    for (const ViewerTagRange& range : ranges) {
        const double start = range.interval.startSeconds();
        // A start that is not a number compares false, so it fits no lane.
        const auto lane = std::find_if(laneEnds.begin(), laneEnds.end(), [&](double end) { return end <= start; });
        if (lane == laneEnds.end()) {
            laneEnds.push_back(range.interval.endSeconds());
            result.push_back(int(laneEnds.size()) - 1);
        } else {
            *lane = range.interval.endSeconds();
            result.push_back(int(lane - laneEnds.begin()));
        }
    }
    return result;
}

int rangeLaneCount(const std::vector<int>& lanes) {
    return lanes.empty() ? 0 : *std::max_element(lanes.begin(), lanes.end()) + 1;
}

int tagRangeLaneHeight(int laneCount) {
    return std::max(std::min(laneCount, kTagRangeLaneMaximumLanes) * kTagRangeLaneStride + 4,
                    kTagRangeLaneMinimumHeight);
}

}  // namespace tovrin
