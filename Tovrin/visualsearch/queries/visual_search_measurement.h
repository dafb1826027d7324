#pragma once
// What one published Visual Search run cost, split the way its signpost
// interval is: obtaining the query vector, reading the folder's targets
// (with tag narrowing), and the ranked search, with the search's counters.
//
//   rawValue(VisualSearchMeasurement::QuerySource::reused)  -> "reused"
//   Json j = encodeVisualSearchMeasurement(*controller.lastMeasurement());
//
// Plain values; any thread.

#include "Tovrin/visualsearch/image_vector_search.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovrin {

struct VisualSearchMeasurement {
    // Where the query vector came from.
    enum class QuerySource {
        inferred = 1,  // the model ran for this run
        stored,        // read from the image vector store
        reused,        // the held query vector, taken again
    };

    QuerySource querySource = QuerySource::inferred;
    double queryMilliseconds = 0;
    double scopeReadMilliseconds = 0;
    double rankingMilliseconds = 0;
    std::int64_t eligibleTargets = 0;  // subjects handed to the search
    ImageVectorSearchMetrics search;
    friend bool operator==(const VisualSearchMeasurement&, const VisualSearchMeasurement&) = default;
};

// "inferred", "stored", "reused".
const char* rawValue(VisualSearchMeasurement::QuerySource source);
// Exact raw value only; nothing for any other text.
std::optional<VisualSearchMeasurement::QuerySource> visualQuerySourceFromRaw(std::string_view raw);

// Keys named as the fields, "querySource" as its raw value and "search" as
// the search's seven counters.
Json encodeVisualSearchMeasurement(const VisualSearchMeasurement& measurement);

}  // namespace tovrin
