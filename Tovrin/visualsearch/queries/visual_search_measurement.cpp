/*
 * Turns a run's measurement into JSON and maps the query source to and from its text, with
 * rawValue holding the one spelling both directions use.
 */
#include "Tovrin/visualsearch/queries/visual_search_measurement.h"

namespace tovrin {

using QuerySource = VisualSearchMeasurement::QuerySource;

const char* rawValue(QuerySource source) {
    switch (source) {
    case QuerySource::inferred: return "inferred";
    case QuerySource::stored: return "stored";
    case QuerySource::reused: return "reused";
    }
    // Reached by a value outside the enum, such as 0, since the enumerators start at 1.
    return "inferred";
}

std::optional<QuerySource> visualQuerySourceFromRaw(std::string_view raw) {
    // Matching against rawValue's own output keeps both directions alike; a new enumerator must
    // join this list too, or its text yields nullopt.
    for (const QuerySource source : {QuerySource::inferred, QuerySource::stored, QuerySource::reused})
        if (raw == rawValue(source)) return source;
    return std::nullopt;
}

Json encodeVisualSearchMeasurement(const VisualSearchMeasurement& m) {
    return {{"querySource", rawValue(m.querySource)},
            {"queryMilliseconds", m.queryMilliseconds},
            {"scopeReadMilliseconds", m.scopeReadMilliseconds},
            {"rankingMilliseconds", m.rankingMilliseconds},
            {"eligibleTargets", m.eligibleTargets},
            {"search", encodeImageVectorSearchMetrics(m.search)}};
}

}  // namespace tovrin
