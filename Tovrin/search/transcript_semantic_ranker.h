#pragma once
// The shape of related (semantic) transcript search: the segments of one
// folder nearest in meaning to a query's plain words. Transcript search calls
// it for the related results it lists after the exact ones; the embedding
// service answers it from segment vectors, and tools answer fixed rows.
//
//   TranscriptSemanticRanker ranker = [service](const std::string& words, const std::string& folder) {
//       return service->relatedSegments(words, folder);      // QFuture<std::vector<TranscriptSegmentSearchRow>>
//   };
//   controller.setSemanticRanker(ranker);
//
// The contract, for whoever answers it:
// - Called on the main thread, with the query's folded words joined by single
//   spaces ("budget meeting notes") and the searched folder's path (links
//   resolved). It returns at once; the work runs elsewhere.
// - The future finishes (on any thread) with one result: the rows nearest
//   first, `rank` the cosine distance (lower is nearer), `snippet` the first
//   140 characters of the segment text, `text` the whole text. The answer is
//   bounded by the ranker; rows of other folders may be included and are
//   dropped by the caller.
// - It never fails: switched off or unavailable answers an empty list. A
//   caller treats a future that holds an exception, or finishes without a
//   result, as an empty list.
// - The caller cancels the future (QFuture::cancel) when the search it serves
//   is superseded; a producer may watch QPromise::isCanceled to stop early,
//   but must still finish the future.

#include "Tovrin/search/transcript_segment_search_row.h"

#include <QFuture>

#include <functional>
#include <string>
#include <vector>

namespace tovrin {

using TranscriptSemanticRows = std::vector<TranscriptSegmentSearchRow>;

using TranscriptSemanticRanker =
    std::function<QFuture<TranscriptSemanticRows>(const std::string& words, const std::string& directoryPath)>;

}  // namespace tovrin
