/*
 * Finds the stored vectors nearest a query by ranking in SQL and filtering in C++, and converts
 * the search counters to and from JSON. The search first reduces the requested subjects to one
 * scope, a list of kinds and a set of candidate ids. Within a single read it then counts the
 * matching rows, estimates how many neighbours to ask for, and runs the ranking statement in
 * passes. A pass that leaves too few matches is thrown away and repeated with twice the count,
 * until the limit, the examination cap or the row total is reached.
 */
#include "Tovrin/visualsearch/image_vector_repository.h"

#include "Tovrin/vec1/vec1.h"
#include "Tovrin/visualsearch/detail/image_vector_rows.h"
#include "Tovrin/visualsearch/json_array_text.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_set>

namespace tovrin {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Caps at the largest int64 instead of overflowing; with factor 8, values above
// 1152921504606846975 give the cap. The factor must be positive, and callers here pass positive
// values.
std::int64_t saturatingTimes(std::int64_t value, std::int64_t factor) {
    return value > kInt64Max / factor ? kInt64Max : value * factor;
}

// The plain dot product, which equals cosine similarity only when both vectors have unit length.
// Components beyond the shorter vector are ignored.
double similarity(const std::vector<float>& a, const std::vector<float>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(a[i]) * static_cast<double>(b[i]);
    return sum;
}

// Parameters 1 to 4 are the query blob, the neighbour count, the scope and the JSON list of kinds.
// The subject columns start at index 3, where the search tells subjectFromRow to begin, so the
// column order must stay in step with it.
constexpr const char* kRankingQuery =
    "SELECT v.rowid, v.distance, v.vector, s.asset_id, s.revision_id, s.directory_id, s.scope_id, s.candidate_id, "
    "s.candidate_kind, s.timestamp_seconds FROM image_vectors(?, ?) AS v "
    "JOIN image_vector_subjects AS s ON s.row_id = v.rowid "
    "WHERE v.scope_id = ? AND v.candidate_kind IN (SELECT value FROM json_each(?))";
constexpr const char* kCandidateFilter = " AND s.candidate_id IN (SELECT value FROM json_each(?))";
// The rowid breaks ties in distance, so equal rows come in a fixed order and the same one of two
// equally near duplicates is kept.
constexpr const char* kRankingOrder = " ORDER BY v.distance ASC, v.rowid ASC";

}  // namespace

Json encodeImageVectorSearchMetrics(const ImageVectorSearchMetrics& m) {
    return {{"vectorCount", m.vectorCount},
            {"rankingRounds", m.rankingRounds},
            {"rankedCandidatesFetched", m.rankedCandidatesFetched},
            {"eligibleCandidates", m.eligibleCandidates},
            {"vectorsDecoded", m.vectorsDecoded},
            {"duplicateComparisons", m.duplicateComparisons},
            {"finalRequestedCount", m.finalRequestedCount}};
}

// The key strings are repeated from the encoder, so a renamed key must change in both functions.
ImageVectorSearchMetrics decodeImageVectorSearchMetrics(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("expected an object for search metrics");
    ImageVectorSearchMetrics m;
    m.vectorCount = json::requireInt64(object, "vectorCount");
    m.rankingRounds = json::requireInt64(object, "rankingRounds");
    m.rankedCandidatesFetched = json::requireInt64(object, "rankedCandidatesFetched");
    m.eligibleCandidates = json::requireInt64(object, "eligibleCandidates");
    m.vectorsDecoded = json::requireInt64(object, "vectorsDecoded");
    m.duplicateComparisons = json::requireInt64(object, "duplicateComparisons");
    m.finalRequestedCount = json::requireInt64(object, "finalRequestedCount");
    return m;
}

ImageVectorSearchOutcome ImageVectorRepository::search(const NormalizedEmbedding& query,
                                                       const ImageVectorSubjectSet& candidates,
                                                       const std::optional<std::string>& excludingAssetID,
                                                       std::int64_t limit, double duplicateSimilarityThreshold,
                                                       bool includesNearDuplicates, std::stop_token stop) const {
    checkCancellation(stop);
    // The caller's set serves as it is unless the excluded asset is in it.
    const ImageVectorSubjectSet* remainingSet = &candidates;
    // Declared outside the branch because remainingSet, and later the string views, may point into
    // it until the search ends.
    ImageVectorSubjectSet withoutExcluded;
    if (excludingAssetID &&
        std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.assetID == *excludingAssetID; })) {
        for (const auto& c : candidates)
            if (c.assetID != *excludingAssetID) withoutExcluded.insert(c);
        remainingSet = &withoutExcluded;
    }
    const ImageVectorSubjectSet& remaining = *remainingSet;
    // Comes before the scope check, so an empty set or a limit of zero gives an empty outcome with
    // zero counters rather than invalidIdentifier.
    if (limit <= 0 || remaining.empty()) return {};

    std::set<std::string_view> scopes;
    std::set<std::string> kinds;
    std::unordered_set<std::string_view> candidateIDs;
    candidateIDs.reserve(remaining.size());
    for (const auto& c : remaining) {
        scopes.insert(c.scopeID);
        kinds.insert(rawValue(c.candidateKind));
        candidateIDs.insert(c.candidateID);
    }
    if (scopes.size() != 1) throw ImageVectorRepositoryError::invalidIdentifier();
    const std::string scope(*scopes.begin());
    const std::string kindList = jsonArrayText({kinds.begin(), kinds.end()});

    ImageVectorSearchOutcome outcome;
    // State, row counts and ranking share one read, so the total that bounds k fits the rows being
    // ranked.
    writer()->read([&](Connection& c) {
        auto state = readState(c);
        if (!state) return;
        query.space.checkCompatible(state->space);

        // total counts the stored rows of this scope and these kinds; eligible keeps those whose
        // candidate id was requested. The id alone decides here, and the whole subject is compared
        // during ranking.
        std::int64_t total = 0;
        std::vector<std::string> eligible;
        {
            Statement stored = c.prepare(
                "SELECT candidate_id FROM image_vector_subjects WHERE scope_id = ? "
                "AND candidate_kind IN (SELECT value FROM json_each(?))");
            stored.bind(1, scope).bind(2, kindList);
            while (stored.step()) {
                ++total;
                std::string id = stored.columnText(0);
                if (candidateIDs.contains(id)) eligible.push_back(std::move(id));
            }
        }
        const auto eligibleCount = static_cast<std::int64_t>(eligible.size());
        if (eligibleCount == 0) return;

        const auto blob = Vec1VectorEncoding::encode(query.values);
        // Bounds the work of a pass when many rows are near-duplicates: with limit 100 it stops
        // after 800 requested rows, even with fewer than 100 matches.
        const std::int64_t examinationLimit = saturatingTimes(limit, 8);
        // In double precision, so 2 × limit × T cannot overflow.
        const double wanted = std::max(32.0, 2.0 * static_cast<double>(limit));
        // Unrequested rows can take up places among the k nearest, so k grows by total / eligible.
        // With limit 100, 10000 rows and 1000 eligible, wanted is 200 and k starts at 2000; with
        // 150 eligible the estimate passes 10000 and k becomes the total.
        const double scaled = wanted * static_cast<double>(total) / static_cast<double>(eligibleCount);
        std::int64_t k = scaled >= static_cast<double>(total) ? total : static_cast<std::int64_t>(scaled);
        // When every counted row was requested by id, the extra condition would remove nothing, so
        // it and its fifth parameter are left out.
        const bool filtered = eligibleCount < total;

        std::string sql = kRankingQuery;
        if (filtered) sql += kCandidateFilter;
        sql += kRankingOrder;
        Statement ranking = c.prepare(sql);
        ranking.bind(1, blob).bind(3, scope).bind(4, kindList);
        if (filtered) ranking.bind(5, jsonArrayText(eligible));

        auto& metrics = outcome.metrics;
        metrics.vectorCount = eligibleCount;
        auto& matches = outcome.matches;
        checkCancellation(stop);
        for (;;) {
            ++metrics.rankingRounds;
            // Each pass starts again from the nearest row, so earlier matches must go or they
            // would appear twice. The fetch, decode and comparison counters keep adding up across
            // passes.
            matches.clear();
            std::int64_t examined = 0;
            metrics.finalRequestedCount = k;
            // SQLite refuses to bind a statement that is still running, so the reset comes first.
            // It keeps the other bindings, and only k is bound anew.
            ranking.reset();
            ranking.bind(2, k);
            while (ranking.step()) {
                checkCancellation(stop);
                ++metrics.rankedCandidatesFetched;
                ImageVectorSubject subject = detail::subjectFromRow(ranking, 3);
                // The SQL matched candidate ids at most; this drops rows that differ from the
                // request in another part of the subject, such as an older revision. They do not
                // count towards the examination cap.
                if (!remaining.contains(subject)) continue;
                ++examined;
                auto vector = Vec1VectorEncoding::decode(ranking.columnBlob(2));
                ++metrics.vectorsDecoded;
                bool duplicate = false;
                if (!includesNearDuplicates) {
                    // Rows arrive nearest first, so the nearest of a group of near-duplicates is
                    // kept. Comparison is with kept matches only: a row close to a dropped one but
                    // not to a kept one still enters.
                    for (const auto& match : matches) {
                        ++metrics.duplicateComparisons;
                        if (similarity(vector, match.vector) >= duplicateSimilarityThreshold) {
                            duplicate = true;
                            break;
                        }
                    }
                }
                if (!duplicate) matches.push_back({std::move(subject), ranking.columnDouble(1), std::move(vector)});
                if (static_cast<std::int64_t>(matches.size()) >= limit || examined >= examinationLimit) break;
            }
            ranking.reset();
            metrics.eligibleCandidates = examined;
            // At k = total a larger count could bring no further rows, so fewer matches than the
            // limit is then the final answer.
            if (k >= total) break;
            if (static_cast<std::int64_t>(matches.size()) >= limit) break;
            if (examined >= examinationLimit) break;
            // For example 2000, 4000, 8000, then 10000 for a total of 10000; the cap makes the
            // loop end.
            k = std::min(saturatingTimes(k, 2), total);
            checkCancellation(stop);
        }
    });
    checkCancellation(stop);
    return outcome;
}

}  // namespace tovrin
