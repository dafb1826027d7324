#pragma once
// The ranked pages' reading of the segment index. FTS5's own "ORDER BY rank"
// ranks and sorts every match in a statement it prepares for each query, and
// its snippet() reads each row's text again and tokenizes it twice; a page
// needs neither. The function tovrin_segment_hit(segments_fts, rank, ?) is
// true for the rows a collector bound to its last argument can still use (no
// worse than its worst, no better than a later page's start), and hands it
// their rank, token count and phrase instances, from which segmentSnippet
// builds, from the row's text, the snippet snippet(segments_fts, 0, open,
// close, ellipsis, tokens) gives.
//
//   SegmentHitCollector collector;
//   SELECT rowid FROM segments_fts WHERE segments_fts MATCH ?1 AND tovrin_segment_hit(segments_fts, rank, ?2)
//   sqlite3_bind_pointer(statement, 2, &collector, kSegmentHitCollectorType, nullptr);
//   ... each row: collector.rank, collector.tokenCount, collector.instances

#include <sqlite3.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::detail {

inline constexpr const char* kSegmentHitFunction = "tovrin_segment_hit";
inline constexpr const char* kSegmentHitCollectorType = "tovrin_segment_hit_collector";

// One phrase instance of a row, as FTS5's xInst gives it.
struct SegmentPhraseInstance {
    int phrase = 0;
    int column = 0;
    int offset = 0;  // in tokens
};

struct SegmentHitCollector {
    // Set by the reader: the rows ranked after `worst` or before `from` are passed over.
    double worst = std::numeric_limits<double>::infinity();
    std::optional<double> from;

    // Of the row just taken.
    double rank = 0;
    int tokenCount = 0;  // of the text column, as the index counted it
    std::vector<SegmentPhraseInstance> instances;
    // Of the query, in tokens: read at the first row taken.
    std::vector<int> phraseSizes;
};

struct SnippetMarks {
    std::string_view open;
    std::string_view close;
    std::string_view ellipsis;
    int tokens = 0;
};

// SQLite 3.40's snippet() of column 0 of a row with this text (its words as
// the index's tokenizer reads them for auxiliary functions), its quirks kept:
// a piece copied up to an earlier offset (one character folded into two
// words, as "½" is) copies the rest of the text, and no piece goes past a NUL.
std::string segmentSnippet(std::string_view text, int tokenCount, const std::vector<SegmentPhraseInstance>& instances,
                           const std::vector<int>& phraseSizes, const SnippetMarks& marks);

// SQLITE_OK, or SQLite's code with *failed naming what could not be registered.
int registerSegmentHitFunction(sqlite3* db, const char** failed);

}  // namespace tovrin::detail
