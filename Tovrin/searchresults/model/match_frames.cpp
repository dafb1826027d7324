#include "Tovrin/searchresults/model/match_frames.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

double matchPictureTime(const SearchMatch& match) {
    if (!match.hit) return 0;
    const double start = match.hit->startSeconds;
    const double end = match.hit->endSeconds;
    if (!std::isfinite(start)) return 0;
    if (!std::isfinite(end)) return start;
    return start + 0.2 * std::max(0.0, end - start);
}

void UnifiedResultFrames::reduce(Value& value, const Value& next) {
    for (const auto& [id, frame] : next) value.insert_or_assign(id, frame);
}

}  // namespace tovrin
