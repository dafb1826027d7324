/*
 * Reads image vector subjects from result rows and deletes vector and subject rows by identifier.
 * Vectors go one at a time through one reused statement, subjects in batches with an IN list.
 * Neither delete opens a transaction, so grouping them is up to the caller.
 */
#include "Tovrin/visualsearch/detail/image_vector_rows.h"

#include <algorithm>
#include <string>

namespace tovrin::detail {
namespace {

// A count of 3 gives "IN (?,?,?)".
std::string deleteSubjectsSql(std::size_t count) {
    std::string sql = "DELETE FROM image_vector_subjects WHERE row_id IN (";
    for (std::size_t i = 0; i < count; ++i) sql += i ? ",?" : "?";
    return sql + ")";
}

}  // namespace

// Expects seven adjacent columns from first on, in the order read here. An unknown candidate kind
// is read as a still image.
ImageVectorSubject subjectFromRow(const Statement& row, int first) {
    ImageVectorSubject subject;
    subject.assetID = row.columnText(first);
    subject.revisionID = row.columnText(first + 1);
    subject.directoryID = row.columnText(first + 2);
    subject.scopeID = row.columnText(first + 3);
    subject.candidateID = row.columnText(first + 4);
    subject.candidateKind =
        visualEmbeddingCandidateKindFromRaw(row.columnText(first + 5)).value_or(VisualEmbeddingCandidateKind::stillImage);
    subject.timestampSeconds = row.columnOptionalDouble(first + 6);
    return subject;
}

void deleteVectorRows(Connection& connection, const std::vector<std::int64_t>& rowIDs) {
    if (rowIDs.empty()) return;
    Statement remove = connection.prepare("DELETE FROM image_vectors WHERE rowid = ?");
    for (std::int64_t id : rowIDs) {
        // Clears the previous run, so the statement can take a new identifier.
        remove.reset();
        remove.bind(1, id);
        remove.step();
    }
}

// batchSize must be above zero, as it is the loop's step. With 1200 identifiers and 500 per batch,
// the full statement runs twice and a partial one deletes the last 200.
void deleteSubjectRows(Connection& connection, const std::vector<std::int64_t>& rowIDs, std::size_t batchSize) {
    Statement full;  // every batch but the last has batchSize identifiers
    for (std::size_t start = 0; start < rowIDs.size(); start += batchSize) {
        const std::size_t count = std::min(batchSize, rowIDs.size() - start);
        Statement partial;
        Statement* remove = &full;
        if (count == batchSize) {
            if (!full.isValid()) full = connection.prepare(deleteSubjectsSql(count));
            full.reset();
        } else {
            partial = connection.prepare(deleteSubjectsSql(count));
            remove = &partial;
        }
        for (std::size_t i = 0; i < count; ++i) remove->bind(static_cast<int>(i + 1), rowIDs[start + i]);
        remove->step();
    }
}

}  // namespace tovrin::detail
