#pragma once
// Row helpers shared by the store's operations and its search; each runs
// inside a read or write the caller holds.

#include "Tovrin/database/database.h"
#include "Tovrin/visualsearch/image_vector_subject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovrin::detail {

// The subject columns in the order subjectFromRow reads them.
inline constexpr const char* kSubjectColumns =
    "asset_id, revision_id, directory_id, scope_id, candidate_id, candidate_kind, timestamp_seconds";

// The subject of the current row, its columns starting at first; a kind text
// that names no kind reads as a still image, a null timestamp as absent.
ImageVectorSubject subjectFromRow(const Statement& row, int first);

// One prepared statement, reused for every row.
void deleteVectorRows(Connection& connection, const std::vector<std::int64_t>& rowIDs);
// "DELETE ... WHERE row_id IN (?, ...)" with at most batchSize identifiers each.
void deleteSubjectRows(Connection& connection, const std::vector<std::int64_t>& rowIDs, std::size_t batchSize);

}  // namespace tovrin::detail
