#pragma once
// What every picture of a search match shares, without widgets: the sizes
// its callers draw it at, and the frames result rows report so that drag
// selection and scroll anchoring know where each row is. The time a picture
// is taken at is matchPictureSeconds (match_row_text.h).
//
//   UnifiedResultFrames::reduce(frames, {{id, rect}});   // a later frame replaces an earlier one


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
