#pragma once
// The result of a ranked visual search: the matches, nearest first, and the
// seven counters that say how much work the search did.
//
//   auto outcome = store.search(query, candidates, std::nullopt, 100, 0.995, false);
//   for (const auto& m : outcome.matches) show(m.subject, m.distance);
//   log(encodeImageVectorSearchMetrics(outcome.metrics));
//
// Plain values; any thread.

#include "Tovrin/visualsearch/image_vector_subject.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <vector>

namespace tovrin {

struct ImageVectorMatch {
    ImageVectorSubject subject;
    double distance = 0;  // cosine distance, 1 minus the similarity; smaller is nearer
    std::vector<float> vector;
    friend bool operator==(const ImageVectorMatch&, const ImageVectorMatch&) = default;
};

struct ImageVectorSearchMetrics {
    std::int64_t vectorCount = 0;              // requested candidates with a stored vector (E)
    std::int64_t rankingRounds = 0;            // ranking passes run
    std::int64_t rankedCandidatesFetched = 0;  // ranking rows read, all passes
    std::int64_t eligibleCandidates = 0;       // rows of the last pass that were requested subjects
    std::int64_t vectorsDecoded = 0;           // all passes
    std::int64_t duplicateComparisons = 0;     // all passes
    std::int64_t finalRequestedCount = 0;      // K of the last pass
    friend bool operator==(const ImageVectorSearchMetrics&, const ImageVectorSearchMetrics&) = default;
};

struct ImageVectorSearchOutcome {
    std::vector<ImageVectorMatch> matches;
    ImageVectorSearchMetrics metrics;
    friend bool operator==(const ImageVectorSearchOutcome&, const ImageVectorSearchOutcome&) = default;
};

// The seven keys named as the fields; all are required when decoding.
// Throws json::DecodingError.
Json encodeImageVectorSearchMetrics(const ImageVectorSearchMetrics& metrics);
ImageVectorSearchMetrics decodeImageVectorSearchMetrics(const Json& object);

}  // namespace tovrin
