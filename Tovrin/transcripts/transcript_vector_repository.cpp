/*
 * Keeps one embedding per transcript segment in a SQLite vector table and answers
 * nearest-neighbour searches over it. A single state row names the recipe and dimension that the
 * table holds, and recipe-scoped reads compare against it before they trust stored vectors.
 * Storing a batch under another recipe or dimension empties the vector tables first and raises the
 * generation. Segments with neither a vector nor a skip mark for a recipe are pending, so
 * embedding proceeds by fetching pending segments, then storing or skipping them. The functions
 * that take a Connection open no transaction themselves and work inside whatever the caller has
 * begun.
 */
#include "Tovrin/transcripts/transcript_vector_repository.h"

#include "Tovrin/vec1/vec1.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

// Vector blobs are little-endian float32 on disk and are written as memory.
static_assert(std::endian::native == std::endian::little, "transcript vectors need a little-endian target");

namespace tovrin {
namespace {

// Two distances closer than this count as tied when the search decides whether to widen its
// window.
constexpr double kTieTolerance = 0.000001;
constexpr int kSnippetGraphemes = 140;

// The id 1 matches the one storeEmbeddings writes, so there is at most one state to find.
const char* kReadState = "SELECT recipe_identifier, dimension, generation FROM transcript_vector_state WHERE singleton_id = 1";

// Parameters must be bound before the call. No row and a NULL both count as 0.
std::int64_t countOf(Statement& s) {
    if (!s.step()) return 0;
    return s.columnOptionalInt64(0).value_or(0);
}

// An absent state matches no recipe. The pending queries then ignore stored vectors altogether,
// because the next batch for that recipe will replace them.
bool isCurrent(const std::optional<TranscriptVectorRepository::State>& state, const std::string& recipe) {
    return state && state->recipeIdentifier == recipe;
}

// The first user-perceived characters of text, cut on a grapheme boundary.
std::string graphemePrefix(const std::string& text, int count) {
    // The boundaries found below are offsets into UTF-16 units, so the cut has to be made on this
    // QString and not on the UTF-8 bytes of text.
    QString string = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    int clusters = 0;
    qsizetype end = 0;
    while (clusters < count) {
        qsizetype next = finder.toNextBoundary();
        // The finder returns -1 once it is past the end. For "abc" and a count of 140 it gives 1,
        // 2, 3 and then -1, so the whole text comes back; empty text ends here at once.
        if (next < 0) return text;
        end = next;
        ++clusters;
    }
    // Text of exactly count clusters leaves the loop with end at its size and needs no cut.
    if (end >= string.size()) return text;
    return string.left(end).toStdString();
}

// Turns the matches into a JSON array that fits one bound parameter, so the SQL text stays the
// same for any number of ids. Segments 7 and 12 give [7,12], and integers need no escaping.
std::string idArrayJson(const std::vector<TranscriptVectorRepository::Match>& matches) {
    std::string json = "[";
    for (std::size_t i = 0; i < matches.size(); ++i) {
        if (i) json += ',';
        json += std::to_string(matches[i].segmentID);
    }
    return json + "]";
}

// Deletes segments' vectors and their rows, the statements prepared once.
class SegmentVectorDeletion {
public:
    explicit SegmentVectorDeletion(Connection& connection)
        : m_vector(connection.prepare("DELETE FROM transcript_vectors WHERE rowid = ?")),
          m_row(connection.prepare("DELETE FROM transcript_vector_rows WHERE segment_id = ?")) {}

    // The vector's rowid is the segment id, so one id addresses both tables. Each statement is
    // reset before binding because SQLite refuses to bind to one that has been stepped and not
    // reset. An id without a vector simply matches nothing.
    void operator()(std::int64_t id) {
        m_vector.reset();
        m_vector.bind(1, id);
        m_vector.step();
        m_row.reset();
        m_row.bind(1, id);
        m_row.step();
    }

private:
    Statement m_vector;
    Statement m_row;
};

}  // namespace

TranscriptVectorRepositoryError::TranscriptVectorRepositoryError(Kind kind, std::int64_t expected, std::int64_t actual)
    : std::runtime_error([&] {
          // The message is built in a lambda because the base class is initialised before the
          // members. It therefore has to read the constructor's parameters, not m_kind, m_expected
          // or m_actual.
          switch (kind) {
          case Kind::dimensionMismatch:
              return "A semantic vector has dimension " + std::to_string(actual) + "; expected " +
                     std::to_string(expected) + ".";
          case Kind::emptyBatch:
              return std::string("There are no semantic vectors to store.");
          case Kind::emptyVector:
              return std::string("A semantic vector is empty.");
          case Kind::nonFiniteVector:
              return std::string("A semantic vector contains a non-finite value.");
          case Kind::zeroMagnitude:
              return std::string("A semantic vector has zero magnitude.");
          }
          return std::string();
      }()),
      m_kind(kind), m_expected(expected), m_actual(actual) {}

// Only this kind carries real numbers; the other factories leave expected and actual at 0.
TranscriptVectorRepositoryError TranscriptVectorRepositoryError::dimensionMismatch(std::int64_t expected, std::int64_t actual) {
    return {Kind::dimensionMismatch, expected, actual};
}
TranscriptVectorRepositoryError TranscriptVectorRepositoryError::emptyBatch() { return {Kind::emptyBatch, 0, 0}; }
TranscriptVectorRepositoryError TranscriptVectorRepositoryError::emptyVector() { return {Kind::emptyVector, 0, 0}; }
TranscriptVectorRepositoryError TranscriptVectorRepositoryError::nonFiniteVector() { return {Kind::nonFiniteVector, 0, 0}; }
TranscriptVectorRepositoryError TranscriptVectorRepositoryError::zeroMagnitude() { return {Kind::zeroMagnitude, 0, 0}; }

namespace {
// Throws on the first rule broken: empty, then non-finite, then magnitude. Stored vectors and
// search queries pass through the same check, since cosine distance has no meaning for a vector
// without a direction.
void checkVector(std::span<const float> vector) {
    if (vector.empty()) throw TranscriptVectorRepositoryError::emptyVector();
    for (float x : vector)
        if (!std::isfinite(x)) throw TranscriptVectorRepositoryError::nonFiniteVector();
    float sumOfSquares = 0;  // single precision on purpose: an overflow is refused too
    for (float x : vector) sumOfSquares += x * x;
    // The range of float decides here, not just exact zeros. Components of 1e-30 square to 0 and
    // are refused, and a component of 1e20 squares past the largest float to infinity and is
    // refused with the same error.
    if (!(sumOfSquares > 0) || !std::isfinite(sumOfSquares)) throw TranscriptVectorRepositoryError::zeroMagnitude();
}
}  // namespace

TranscriptVectorRepository::TranscriptVectorRepository(std::shared_ptr<DatabasePool> writer) : m_writer(std::move(writer)) {}

// Returns the vector as it came, without normalising it, or throws.
std::vector<float> TranscriptVectorRepository::validate(std::vector<float> vector) {
    checkVector(vector);
    return vector;
}

// Takes the connection so that callers can read the state in the same block as the queries that
// depend on it. The result is empty when no state row exists, as after resetVectorTables.
std::optional<TranscriptVectorRepository::State> TranscriptVectorRepository::readState(Connection& connection) {
    Statement s = connection.prepare(kReadState);
    if (!s.step()) return std::nullopt;
    return State{s.columnText(0), s.columnInt64(1), s.columnInt64(2)};
}

std::optional<TranscriptVectorRepository::State> TranscriptVectorRepository::state() const {
    std::optional<State> result;
    m_writer->read([&](Connection& c) { result = readState(c); });
    return result;
}

std::int64_t TranscriptVectorRepository::storedVectorCount(const std::string& recipe) const {
    std::int64_t count = 0;
    m_writer->read([&](Connection& c) {
        // This leaves only the lambda, so a recipe that is not current reports 0 even if rows
        // exist.
        if (!isCurrent(readState(c), recipe)) return;
        Statement s = c.prepare("SELECT COUNT(*) FROM transcript_vector_rows WHERE recipe_identifier = ?");
        s.bind(1, recipe);
        count = countOf(s);
    });
    return count;
}

// A segment is pending when it has no skip for this recipe and, if the recipe is current, no
// vector row either. For any other recipe every segment that is not skipped counts.
std::int64_t TranscriptVectorRepository::pendingSegmentCount(const std::string& recipe) const {
    std::int64_t count = 0;
    m_writer->read([&](Connection& c) {
        bool current = isCurrent(readState(c), recipe);
        std::string sql =
            "SELECT COUNT(*) FROM segments s WHERE NOT EXISTS (SELECT 1 FROM transcript_vector_skips skips "
            "WHERE skips.segment_id = s.id AND skips.recipe_identifier = ?)";
        if (current)
            sql += " AND NOT EXISTS (SELECT 1 FROM transcript_vector_rows vectors "
                   "WHERE vectors.segment_id = s.id AND vectors.recipe_identifier = ?)";
        Statement s = c.prepare(sql);
        s.bind(1, recipe);
        // The second placeholder exists only when the clause above was added, so the bind must
        // follow the same condition.
        if (current) s.bind(2, recipe);
        count = countOf(s);
    });
    return count;
}

// The count per file covers pending segments only: a file with 10 segments, 6 embedded and 1
// skipped, reports 3. A file with nothing pending yields no joined rows and is absent from the
// result.
std::vector<TranscriptEmbeddingFileCandidate> TranscriptVectorRepository::embeddingFileCandidates(const std::string& recipe) const {
    std::vector<TranscriptEmbeddingFileCandidate> result;
    m_writer->read([&](Connection& c) {
        bool current = isCurrent(readState(c), recipe);
        std::string sql =
            "SELECT t.file_path, t.directory_path, t.asset_id, COUNT(*) AS segment_count "
            "FROM transcripts t JOIN segments s ON s.file_path = t.file_path "
            "WHERE NOT EXISTS (SELECT 1 FROM transcript_vector_skips skips "
            "WHERE skips.segment_id = s.id AND skips.recipe_identifier = ?)";
        if (current)
            sql += " AND NOT EXISTS (SELECT 1 FROM transcript_vector_rows vectors "
                   "WHERE vectors.segment_id = s.id AND vectors.recipe_identifier = ?)";
        sql += " GROUP BY t.file_path, t.directory_path, t.asset_id ORDER BY t.directory_path, t.file_path";
        Statement s = c.prepare(sql);
        s.bind(1, recipe);
        if (current) s.bind(2, recipe);
        while (s.step())
            result.push_back({s.columnText(0), s.columnText(1), s.columnOptionalText(2), s.columnInt64(3)});
    });
    return result;
}

// Returns pending segments in id order without a cursor. Once a batch has been stored or skipped
// it drops out of the query, so the same call then yields the next one.
std::vector<TranscriptSegmentTextRow> TranscriptVectorRepository::pendingSegments(const std::string& recipe, std::int64_t limit,
                                                                                 const std::optional<std::string>& filePath) const {
    std::vector<TranscriptSegmentTextRow> result;
    // SQLite reads a negative LIMIT as no limit at all, so such values must not reach the query.
    if (limit < 1) return result;
    m_writer->read([&](Connection& c) {
        bool current = isCurrent(readState(c), recipe);
        // The constant condition lets each optional clause below start with AND.
        std::string sql =
            "SELECT s.id, s.text, s.file_path, s.segment_index, t.directory_path "
            "FROM segments s JOIN transcripts t ON t.file_path = s.file_path WHERE 1";
        if (current)
            sql += " AND NOT EXISTS (SELECT 1 FROM transcript_vector_rows vectors "
                   "WHERE vectors.segment_id = s.id AND vectors.recipe_identifier = ?)";
        sql += " AND NOT EXISTS (SELECT 1 FROM transcript_vector_skips skips "
               "WHERE skips.segment_id = s.id AND skips.recipe_identifier = ?)";
        if (filePath) sql += " AND s.file_path = ?";
        sql += " ORDER BY s.id LIMIT ?";
        Statement s = c.prepare(sql);
        // Binds must follow the order in which the clauses were appended. With a current recipe
        // and a file path the limit is parameter 4; with neither it is parameter 2.
        int index = 1;
        s.bind(index++, recipe);
        if (current) s.bind(index++, recipe);
        if (filePath) s.bind(index++, *filePath);
        s.bind(index, limit);
        // The directory (column 4) goes into the row before the segment index (column 3), so the
        // two are read out of select order.
        while (s.step())
            result.push_back({s.columnInt64(0), s.columnText(1), s.columnText(2), s.columnText(4), s.columnInt64(3)});
    });
    return result;
}

void TranscriptVectorRepository::storeEmbeddings(const std::vector<StoredEmbedding>& embeddings, const std::string& recipe) {
    // All checks on the vectors run before the write begins, so a bad vector anywhere in the batch
    // is refused with nothing touched. The first vector sets the dimension that the rest must
    // share.
    if (embeddings.empty()) throw TranscriptVectorRepositoryError::emptyBatch();
    for (const auto& e : embeddings) checkVector(e.vector);
    const auto dimension = static_cast<std::int64_t>(embeddings.front().vector.size());
    for (const auto& e : embeddings) {
        const auto count = static_cast<std::int64_t>(e.vector.size());
        if (count != dimension) throw TranscriptVectorRepositoryError::dimensionMismatch(dimension, count);
    }

    m_writer->write([&](Connection& c) {
        c.transaction([&] {
            // Read inside the transaction, so the choice to reset and the writes that follow rest
            // on the same state. The copy also keeps the old generation after a reset has deleted
            // its row.
            auto previous = readState(c);
            // The same recipe with a different dimension is a new space too, because vectors of
            // unequal length cannot be compared.
            bool sameSpace = previous && previous->recipeIdentifier == recipe && previous->dimension == dimension;
            if (previous && !sameSpace) resetVectorTables(c);

            // The statements are prepared after the possible reset, which drops and recreates the
            // table that two of them use.
            Statement folder = c.prepare(
                "SELECT t.directory_path FROM segments s JOIN transcripts t ON t.file_path = s.file_path WHERE s.id = ?");
            Statement deleteVector = c.prepare("DELETE FROM transcript_vectors WHERE rowid = ?");
            Statement insertVector = c.prepare("INSERT INTO transcript_vectors(rowid, vector, directory_path) VALUES (?, ?, ?)");
            Statement insertRow = c.prepare(
                "INSERT INTO transcript_vector_rows(segment_id, recipe_identifier) VALUES (?, ?) "
                "ON CONFLICT(segment_id) DO UPDATE SET recipe_identifier = excluded.recipe_identifier");
            Statement deleteSkip = c.prepare(
                "DELETE FROM transcript_vector_skips WHERE segment_id = ? AND recipe_identifier = ?");
            for (const auto& e : embeddings) {
                auto blob = Vec1VectorEncoding::encode(e.vector);
                folder.reset();
                folder.bind(1, e.segmentID);
                // No row means the segment is unknown or its file has no transcript. The whole
                // batch then ends with an error instead of leaving out that one vector.
                if (!folder.step())
                    throw DatabaseError(SQLITE_CONSTRAINT, kUnknownSegmentExtendedCode, kUnknownSegmentMessage);
                std::string directory = folder.columnText(0);
                folder.reset();
                // Deleting first makes the insert a replacement. A segment embedded again, or
                // listed twice in one batch, ends up with the vector stored last.
                deleteVector.reset();
                deleteVector.bind(1, e.segmentID);
                deleteVector.step();
                insertVector.reset();
                insertVector.bind(1, e.segmentID).bind(2, blob).bind(3, directory);
                insertVector.step();
                insertRow.reset();
                insertRow.bind(1, e.segmentID).bind(2, recipe);
                insertRow.step();
                // A stored vector overrides an earlier skip for this recipe; skips for other
                // recipes stay.
                deleteSkip.reset();
                deleteSkip.bind(1, e.segmentID).bind(2, recipe);
                deleteSkip.step();
            }
            // Adding to an existing space keeps its index settings and its generation. Only a new
            // space, the first one included, goes on to the rebuild and the state row.
            if (sameSpace) return;
            // Strict JSON: the system SQLite has no JSON5.
            c.execute(R"sql(INSERT INTO transcript_vectors(cmd, arg) VALUES ('rebuild', '{"index":"flat","distance":"cos"}'))sql");
            Statement upsert = c.prepare(
                "INSERT INTO transcript_vector_state(singleton_id, recipe_identifier, dimension, generation) "
                "VALUES (1, ?, ?, ?) ON CONFLICT(singleton_id) DO UPDATE SET "
                "recipe_identifier = excluded.recipe_identifier, dimension = excluded.dimension, "
                "generation = excluded.generation");
            // Without an earlier state the generation is 1; after generation 4 it becomes 5.
            upsert.bind(1, recipe).bind(2, dimension).bind(3, (previous ? previous->generation : 0) + 1);
            upsert.step();
        });
    });
}

// Returns at most limit rows, nearest first and ties by segment id. Similarity is 1 minus the
// cosine distance. A recipe that is not current gives an empty result, whereas an invalid query
// vector or a wrong dimension throws.
std::vector<TranscriptSegmentSearchRow> TranscriptVectorRepository::nearestSegments(
    std::span<const float> query, const std::string& recipe, const std::optional<std::string>& directoryPath,
    std::int64_t limit, double minimumSimilarity, std::stop_token stop) const {
    std::vector<TranscriptSegmentSearchRow> rows;
    if (limit < 1) return rows;
    checkVector(query);

    m_writer->read([&](Connection& c) {
        auto state = readState(c);
        if (!isCurrent(state, recipe)) return;
        const auto queryDimension = static_cast<std::int64_t>(query.size());
        if (state->dimension != queryDimension)
            throw TranscriptVectorRepositoryError::dimensionMismatch(state->dimension, queryDimension);

        // No count of the rows in scope first: it visits every stored vector. A
        // window the search does not fill holds every row in scope.
        auto blob = Vec1VectorEncoding::encode(query);
        std::string knnSql = "SELECT rowid, distance FROM transcript_vectors(?, ?)";
        if (directoryPath) knnSql += " WHERE directory_path = ?";
        knnSql += " ORDER BY distance ASC, rowid ASC";
        Statement knn = c.prepare(knnSql);

        // Asking for twice the limit shows whether the last wanted place falls inside a group of
        // ties. With a limit of 10 the window is 20; if the 10th and 20th distances are tied, the
        // search runs again with 40, then 80. Otherwise the window could cut off tied rows with
        // lower ids, which belong first.
        std::int64_t window = 2 * limit;
        std::vector<Match> matches;
        // A stop request is looked at before each search, here and after every widening, but not
        // while rows are being fetched.
        checkCancellation(stop);
        for (;;) {
            knn.reset();
            knn.bind(1, blob).bind(2, window);
            if (directoryPath) knn.bind(3, *directoryPath);
            matches.clear();
            while (knn.step()) matches.push_back({knn.columnInt64(0), knn.columnDouble(1)});
            const auto fetched = static_cast<std::int64_t>(matches.size());
            // Passing this test means more than limit rows were fetched, which keeps the index in
            // the next line in range.
            if (fetched < window || fetched <= limit) break;
            if (std::abs(matches[limit - 1].distance - matches.back().distance) >= kTieTolerance) break;
            window = 2 * window;
            checkCancellation(stop);
        }
        knn.reset();

        std::vector<Match> kept;
        for (const auto& m : matches) {
            if (static_cast<std::int64_t>(kept.size()) >= limit) break;
            // With a minimum of 0.5, a distance of 0.25 gives 0.75 and is kept, while 0.75 gives
            // 0.25 and is dropped.
            if (1.0 - m.distance >= minimumSimilarity) kept.push_back(m);
        }
        if (kept.empty()) return;

        std::string detailSql =
            "SELECT s.id, s.file_path, s.segment_index, s.start_seconds, s.end_seconds, s.text, "
            "t.directory_path, t.language, t.duration_seconds FROM json_each(?) requested "
            // CROSS JOIN keeps the requested ids outermost: led by the folder's
            // index, SQLite would walk every segment of the folder instead.
            "CROSS JOIN segments s ON s.id = CAST(requested.value AS INTEGER) "
            "JOIN transcripts t ON t.file_path = s.file_path";
        // The vector table holds its own copy of the folder. This checks the match again against
        // the transcript's present folder.
        if (directoryPath) detailSql += " WHERE t.directory_path = ?";
        Statement details = c.prepare(detailSql);
        details.bind(1, idArrayJson(kept));
        if (directoryPath) details.bind(2, *directoryPath);
        // The detail query has no ORDER BY, so its rows are collected by id and the loop over kept
        // restores the ranking.
        std::map<std::int64_t, TranscriptSegmentSearchRow> byID;
        while (details.step()) {
            TranscriptSegmentSearchRow row;
            row.filePath = details.columnText(1);
            row.directoryPath = details.columnText(6);
            row.language = details.columnText(7);
            row.fileDurationSeconds = details.columnDouble(8);
            row.segmentIndex = details.columnInt64(2);
            row.startSeconds = details.columnDouble(3);
            row.endSeconds = details.columnDouble(4);
            row.text = details.columnText(5);
            row.snippet = graphemePrefix(row.text, kSnippetGraphemes);
            byID.emplace(details.columnInt64(0), std::move(row));
        }
        for (const auto& m : kept) {
            auto found = byID.find(m.segmentID);
            // Gone meanwhile, or now filed under another folder.
            if (found == byID.end()) continue;
            // Rank is the distance itself, so smaller is better. Matches dropped just above are
            // not replaced, and the result can be shorter than limit.
            TranscriptSegmentSearchRow row = found->second;
            row.rank = m.distance;
            rows.push_back(std::move(row));
        }
    });
    return rows;
}

// Deletes the state row as well, so every recipe stops being current and the next stored batch
// starts at generation 1.
void TranscriptVectorRepository::resetVectors() {
    m_writer->write([](Connection& c) { c.transaction([&] { resetVectorTables(c); }); });
}

// True when no segment of the file lacks both a vector row and a skip for this recipe, which
// includes a file without segments. It goes by the recipe on each row and does not read the state.
bool TranscriptVectorRepository::isFileEmbedded(Connection& connection, const std::string& filePath, const std::string& recipe) {
    Statement s = connection.prepare(
        "SELECT COUNT(*) FROM segments s WHERE s.file_path = ? "
        "AND NOT EXISTS (SELECT 1 FROM transcript_vector_rows vectors "
        "WHERE vectors.segment_id = s.id AND vectors.recipe_identifier = ?) "
        "AND NOT EXISTS (SELECT 1 FROM transcript_vector_skips skips "
        "WHERE skips.segment_id = s.id AND skips.recipe_identifier = ?)");
    s.bind(1, filePath).bind(2, recipe).bind(3, recipe);
    return countOf(s) == 0;
}

// A skip takes the segment out of the pending queries for this recipe only. OR IGNORE passes over
// rows that break a uniqueness rule, and a vector already stored is left alone.
void TranscriptVectorRepository::markSkipped(Connection& connection, const std::vector<std::int64_t>& segmentIDs,
                                             const std::string& recipe) {
    Statement s = connection.prepare("INSERT OR IGNORE INTO transcript_vector_skips(segment_id, recipe_identifier) VALUES (?, ?)");
    for (std::int64_t id : segmentIDs) {
        s.reset();
        s.bind(1, id).bind(2, recipe);
        s.step();
    }
}

// Makes the segments pending again for this recipe by removing both vector and skip. The vector
// goes whatever recipe it was stored under, while only this recipe's skip is deleted.
void TranscriptVectorRepository::discardEmbeddings(Connection& connection, const std::vector<std::int64_t>& segmentIDs,
                                                   const std::string& recipe) {
    SegmentVectorDeletion deleteVector(connection);
    Statement skip = connection.prepare("DELETE FROM transcript_vector_skips WHERE segment_id = ? AND recipe_identifier = ?");
    for (std::int64_t id : segmentIDs) {
        deleteVector(id);
        skip.reset();
        skip.bind(1, id).bind(2, recipe);
        skip.step();
    }
}

// The ids come from the segments table, so this has to run while the file's segments are still
// there.
void TranscriptVectorRepository::deleteVectors(Connection& connection, const std::string& filePath) {
    std::vector<std::int64_t> ids;
    Statement select = connection.prepare("SELECT id FROM segments WHERE file_path = ?");
    select.bind(1, filePath);
    while (select.step()) ids.push_back(select.columnInt64(0));
    // The read is finished before the deletions start on the same connection.
    select.finalize();
    deleteVectors(connection, ids);
}

// Removes vectors and their rows but leaves skip marks in place.
void TranscriptVectorRepository::deleteVectors(Connection& connection, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;  // preparing over the vector table is not free
    SegmentVectorDeletion deleteVector(connection);
    for (std::int64_t id : ids) deleteVector(id);
}

// Empties everything tied to the current space, including the skips of all recipes. Both callers
// here wrap it in a transaction, so the recreated table and the cleared rows take effect together.
void TranscriptVectorRepository::resetVectorTables(Connection& connection) {
    connection.execute("DROP TABLE IF EXISTS transcript_vectors");
    connection.execute(kVectorTableDeclaration);
    connection.execute("DELETE FROM transcript_vector_state");
    connection.execute("DELETE FROM transcript_vector_skips");
    connection.execute("DELETE FROM transcript_vector_rows");
}

// Brings the folder stored beside each vector in line with the transcript, without embedding
// anything again. The transcript row must already carry the new folder, since that is where the
// target value is read.
void TranscriptVectorRepository::refileVectors(Connection& connection, const std::string& filePath) {
    struct Stored {
        std::int64_t id;
        std::string directory;
    };
    // The list is completed before any vector is rewritten, so the loop does not change tables
    // that an open select is still walking.
    std::vector<Stored> stored;
    Statement select = connection.prepare(
        "SELECT s.id, t.directory_path FROM segments s JOIN transcripts t ON t.file_path = s.file_path "
        "JOIN transcript_vector_rows vectors ON vectors.segment_id = s.id WHERE s.file_path = ? ORDER BY s.id");
    select.bind(1, filePath);
    while (select.step()) stored.push_back({select.columnInt64(0), select.columnText(1)});
    select.finalize();
    // Delete and insert the same rowid and vector: the folder is metadata the index filters on.
    Statement read = connection.prepare("SELECT vector, directory_path FROM transcript_vectors WHERE rowid = ?");
    Statement remove = connection.prepare("DELETE FROM transcript_vectors WHERE rowid = ?");
    Statement insert = connection.prepare("INSERT INTO transcript_vectors(rowid, vector, directory_path) VALUES (?, ?, ?)");
    for (const auto& s : stored) {
        read.reset();
        read.bind(1, s.id);
        // A row whose vector is absent has nothing to move and is passed over.
        if (!read.step()) continue;
        auto blob = read.columnBlob(0);
        bool unchanged = read.columnText(1) == s.directory;
        // Ends the read before the same table is written; the vector and the comparison have been
        // taken by then.
        read.reset();
        // A vector already under the right folder is not rewritten, so repeating the call changes
        // nothing.
        if (unchanged) continue;
        remove.reset();
        remove.bind(1, s.id);
        remove.step();
        insert.reset();
        insert.bind(1, s.id).bind(2, blob).bind(3, s.directory);
        insert.step();
    }
}

}  // namespace tovrin
