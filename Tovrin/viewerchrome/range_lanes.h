#pragma once
// The lanes the tagged ranges of one file are drawn in, so that no two
// ranges of a lane overlap: first fit in the order given (not sorted), a
// range that starts where another ends sharing its lane; and the height of
// the strip that holds them.
//
//   std::vector<int> lanes = assignRangeLanes(ranges);   // 0-5, 5-8, 3-6 -> 0, 0, 1
//   int height = tagRangeLaneHeight(rangeLaneCount(lanes));   // 20
//
// Pure functions; any thread.

#include "Tovrin/tags/viewer_tag_range.h"

#include <vector>

namespace tovrin {

// One lane index per range, in the same order. A range goes into the first
// lane whose last range ended at or before its start, else a new lane; a
// start that is not a number fits no lane.
std::vector<int> assignRangeLanes(const std::vector<ViewerTagRange>& ranges);
// The largest index plus one; 0 for none.
int rangeLaneCount(const std::vector<int>& lanes);

inline constexpr int kTagRangeLaneMaximumLanes = 3;
inline constexpr int kTagRangeLaneStride = 8;
inline constexpr int kTagRangeLaneMinimumHeight = 14;
// max(min(lanes, 3) x 8 + 4, 14) points: 14 for none or one lane, 20 for
// two, 28 for three or more (lanes past the third share the last row).
int tagRangeLaneHeight(int laneCount);

}  // namespace tovrin
