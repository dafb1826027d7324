#pragma once
// What the transcript search controller asks of the transcript index: ranked
// segment hits for a compiled FTS5 expression, whole or a page at a time,
// every matching segment for counting, and transcribed files by path.
//
//   auto page = store.searchSegmentPage("\"budget\"*", folder, std::nullopt, 50, accept);
//   auto next = store.searchSegmentPage("\"budget\"*", folder, page.next, 50, accept);

#include "Tovrin/search/transcript_segment_search_row.h"
#include "Tovrin/transcripts/transcript_status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// Where a page of ranked segments ended: the next page begins after it.
struct TranscriptSegmentCursor {
    double rank = 0;
    std::string filePath;
    std::int64_t segmentIndex = 0;
    friend bool operator==(const TranscriptSegmentCursor&, const TranscriptSegmentCursor&) = default;
};

struct TranscriptSegmentPage {
    std::vector<TranscriptSegmentSearchRow> rows;  // in searchSegments' order
    std::optional<TranscriptSegmentCursor> next;   // present when accepted rows follow the page
    std::int64_t rowsRead = 0;                     // matching rows read, accepted or not
};

// Whether a matching row belongs to the answer. Runs on the store's thread,
// inside its read: pure and quick.
using TranscriptSegmentFilter = std::function<bool(const TranscriptSegmentSearchRow&)>;

class TranscriptSearching {
public:
    virtual ~TranscriptSearching() = default;
    // Best bm25 first, ties by file path then segment index. Throws DatabaseError
    // (an expression FTS5 rejects included).
    virtual std::vector<TranscriptSegmentSearchRow> searchSegments(const std::string& matchExpression,
                                                                   const std::optional<std::string>& directoryPath,
                                                                   std::optional<std::int64_t> limit) const = 0;
    // The first pageSize rows in searchSegments' order that come after the
    // cursor (from the best without one) and that accept keeps (all when it
    // is empty). Read in the index's own rank order and stopped once the page
    // is known, so a page costs one ranked query and its own rows, however
    // many segments match. pageSize at least 1 (std::invalid_argument
    // otherwise); throws DatabaseError. Rows indexed between two pages may be
    // missed or met twice.
    virtual TranscriptSegmentPage searchSegmentPage(const std::string& matchExpression,
                                                    const std::optional<std::string>& directoryPath,
                                                    const std::optional<TranscriptSegmentCursor>& after,
                                                    std::int64_t pageSize, const TranscriptSegmentFilter& accept) const = 0;
    // Every segment the expression matches (in the folder), in no set order,
    // with only its file path, directory path, segment index and text (no
    // snippet, rank 0); visit returns false to stop. Runs on the store's
    // thread, inside its read. Throws DatabaseError.
    virtual void visitMatchingSegments(const std::string& matchExpression, const std::optional<std::string>& directoryPath,
                                       const TranscriptSegmentFilter& visit) const = 0;
    // Files whose path holds the text literally (ASCII case folded), by path.
    virtual std::vector<TranscriptSummary> searchFilePaths(const std::string& text,
                                                           const std::optional<std::string>& directoryPath,
                                                           std::optional<std::int64_t> limit) const = 0;
    // Files whose path, folded by the search normaliser as the query is, has
    // a word beginning with each word of the term, by path; none for a term
    // without words. "strasse" finds ".../Straße.mov".
    virtual std::vector<TranscriptSummary> searchFilePathWords(const std::string& term,
                                                               const std::optional<std::string>& directoryPath,
                                                               std::optional<std::int64_t> limit) const = 0;
};

}  // namespace tovrin
