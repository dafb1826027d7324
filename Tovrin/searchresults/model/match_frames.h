#pragma once
// What every picture of a search match shares, without widgets: the sizes
// its callers draw it at, the time it is taken at, and the frames result
// rows report so that drag selection and scroll anchoring know where each
// row is.
//
//   matchPictureTime(match)                     // 12 for a segment from 10 s to 20 s
//   UnifiedResultFrames::reduce(frames, {{id, rect}});   // a later frame replaces an earlier one

#include "Tovrin/transcriptsearch/search_result.h"

#include <QRectF>
#include <QSizeF>

#include <map>
#include <string>

namespace tovrin {

// The sizes (points) each caller draws a match's picture at, and asks for.
namespace MatchFrameDisplaySize {
inline const QSizeF row{92, 52};               // table and list rows
inline const QSizeF card{300, 169};            // grid cards
inline const QSizeF galleryFilmstrip{132, 74};
inline const QSizeF galleryPreview{880, 495};
}  // namespace MatchFrameDisplaySize

// Seconds from the start of the media: a fifth into the segment (its start
// when it ends at or before it starts), 0 without a segment. A segment
// whose start or end is not a finite number is pictured at 0, and one that
// ends beyond it at its start, so damaged results never reach the decoder.
double matchPictureTime(const SearchMatch& match);

// The frames result rows report in a named space: row identifier (a match
// identifier, or "header:" and the kind's key) to its rectangle.
struct UnifiedResultFrames {
    using Value = std::map<std::string, QRectF>;

    // The unified list's space and the transcript match table's.
    static constexpr const char* unifiedResultsSpace = "unified-results";
    static constexpr const char* matchTableSpace = "match-table";

    static Value defaultValue() { return {}; }
    // Merges next into value: a later frame replaces an earlier one of the
    // same row; nothing is removed.
    static void reduce(Value& value, const Value& next);
};

}  // namespace tovrin
