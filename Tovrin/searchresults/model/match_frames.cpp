/*
 * Merges frame maps with insert_or_assign, since a plain insert would keep the older rectangles.
 */
#include "Tovrin/searchresults/model/match_frames.h"

namespace tovrin {

void UnifiedResultFrames::reduce(Value& value, const Value& next) {
    for (const auto& [id, frame] : next) value.insert_or_assign(id, frame);
}

}  // namespace tovrin
