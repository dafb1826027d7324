/*
 * Checks how segment vectors are stored, searched, skipped and removed, using a store in a
 * temporary folder. Tests insert transcripts with raw SQL, hand vectors to the repository under a
 * recipe name, then query it or count rows in its tables. Vectors, their rows, the skips and a
 * single state record have to change together, so many checks look at several of these after one
 * call. The static helpers work on a connection the caller supplies, inside the caller's write,
 * while the member functions are called directly on the repository.
 */
#include "Tovrin/transcripts/transcripts.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "store_fixture.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Embedding = TranscriptVectorRepository::StoredEmbedding;
using Error = TranscriptVectorRepositoryError;

using test::scalar;

// Returns the first column of each row as text, in the order the query gives; numbers such as
// rowids come back as digits.
std::vector<std::string> columnTexts(Connection& c, const std::string& sql) {
    std::vector<std::string> out;
    Statement s = c.prepare(sql);
    while (s.step()) out.push_back(s.columnText(0));
    return out;
}

// Reduces a result to labels such as "/m/a.mov#2", path and segment index, so a test can compare
// which rows came back and in what order.
std::vector<std::string> filesOf(const std::vector<TranscriptSegmentSearchRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.filePath + "#" + std::to_string(r.segmentIndex));
    return out;
}

// Gives each test its own store, migrated in full by the constructor, and short helpers for raw
// SQL on its writer. Anything a test does through sql, count or strings bypasses the repository
// and so can check it independently.
class VectorRepositoryTest : public ::testing::Test {
protected:
    VectorRepositoryTest() : m_store(m_folder.path() / "transcripts.sqlite") {}

    TranscriptVectorRepository& vectors() { return m_store.vectorRepository(); }

    // Adds a transcript with segments; returns their ids.
    std::vector<std::int64_t> addTranscript(const std::string& file, const std::string& folder, int segments,
                                            const std::optional<std::string>& assetID = std::nullopt) {
        // Filled in insertion order, so ids[i] is the database id of segment i. Tests use these
        // ids and do not assume that numbering starts at 1.
        std::vector<std::int64_t> ids;
        m_store.writer()->write([&](Connection& c) {
            Statement t = c.prepare(
                "INSERT INTO transcripts(file_path, directory_path, language, engine, duration_seconds, segment_count, "
                "media_mtime, sidecar_mtime, indexed_at, asset_id) VALUES (?, ?, 'en', 'whisper', 90.0, ?, 1, 2, "
                "'2024-05-01 13:45:30.250', ?)");
            // An assetID of nullopt is stored as NULL and must come back as nullopt in the file
            // candidates.
            t.bind(1, file).bind(2, folder).bind(3, segments).bind(4, assetID);
            t.step();
            Statement s = c.prepare(
                "INSERT INTO segments(file_path, segment_index, start_seconds, end_seconds, text) VALUES (?, ?, ?, ?, ?)");
            for (int i = 0; i < segments; ++i) {
                s.reset();
                s.bind(1, file).bind(2, i).bind(3, i * 3.0).bind(4, i * 3.0 + 2.5).bind(5, "text " + std::to_string(i));
                s.step();
                // Read straight after the insert, because the next insert on this connection
                // replaces the value.
                ids.push_back(c.lastInsertRowId());
            }
        });
        return ids;
    }

    void sql(const std::string& text) {
        m_store.writer()->write([&](Connection& c) { c.execute(text); });
    }
    // The result leaves the callback through a captured reference, so the query runs on the
    // writer's connection and only the number gets out.
    std::int64_t count(const std::string& text) {
        std::int64_t n = 0;
        m_store.writer()->read([&](Connection& c) { n = scalar(c, text); });
        return n;
    }
    std::vector<std::string> strings(const std::string& text) {
        std::vector<std::string> out;
        m_store.writer()->read([&](Connection& c) { out = columnTexts(c, text); });
        return out;
    }

    // m_folder must stay above m_store. Members are built in declaration order, and the store's
    // path comes from the folder; they are destroyed in reverse, so the store closes before the
    // folder goes.
    test::TempFolder m_folder;
    TranscriptStore m_store;
};

// Sends one bad batch after another and checks the error, its text and, at the end, that no table
// was touched. In several cases the first vector is valid, so a repository that wrote as it went
// would leave a row behind.
TEST_F(VectorRepositoryTest, invalidBatchesAreRefusedBeforeAnythingIsWritten) {
    auto ids = addTranscript("/m/a.mov", "/m", 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<Embedding> batch;
        Error expected;
        const char* message;
    };
    // The order of the checks is part of the expectation. {0, NaN} counts as non-finite. 1e20 is
    // finite, but its square, 1e40, is beyond the float maximum of about 3.4e38, and that is
    // reported as zero magnitude. dimensionMismatch takes the expected size first, then the one
    // found.
    const std::vector<Case> cases = {
        {"empty batch", {}, Error::emptyBatch(), "There are no semantic vectors to store."},
        {"empty vector", {{ids[0], {1, 2}}, {ids[1], {}}}, Error::emptyVector(), "A semantic vector is empty."},
        {"zero and NaN", {{ids[0], {0, nan}}}, Error::nonFiniteVector(), "A semantic vector contains a non-finite value."},
        {"infinite", {{ids[0], {inf, 1}}}, Error::nonFiniteVector(), "A semantic vector contains a non-finite value."},
        {"all zero", {{ids[0], {0, 0, 0}}}, Error::zeroMagnitude(), "A semantic vector has zero magnitude."},
        {"square overflows", {{ids[0], {1e20f, 1e20f}}}, Error::zeroMagnitude(), "A semantic vector has zero magnitude."},
        {"second shorter", {{ids[0], {1, 2, 3, 4}}, {ids[1], {1, 2, 3}}}, Error::dimensionMismatch(4, 3),
         "A semantic vector has dimension 3; expected 4."},
        // Validation of every vector comes before the dimension check.
        {"mismatch then zero", {{ids[0], {1, 2}}, {ids[1], {0, 0, 0}}}, Error::zeroMagnitude(),
         "A semantic vector has zero magnitude."},
    };
    for (const auto& c : cases) {
        try {
            vectors().storeEmbeddings(c.batch, "r");
            ADD_FAILURE() << c.name << " stored";
        } catch (const Error& e) {
            EXPECT_EQ(e, c.expected) << c.name;
            EXPECT_EQ(e.errorDescription(), c.message) << c.name;
        }
    }
    // No state record means no vector space was opened either: a refused batch must not fix a
    // recipe or a dimension for later ones.
    EXPECT_FALSE(vectors().state());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcript_vector_rows"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcript_vectors"), 0);
    // A valid vector comes back as it was. {3, 4} has length 5 and is not scaled to length 1.
    EXPECT_EQ(TranscriptVectorRepository::validate({3, 4}), (std::vector<float>{3, 4}));
}

// Follows the state record, made up of recipe, dimension and generation, through its changes.
// Adding to the same space keeps generation 1, a new recipe gives 2, a new dimension gives 3, and
// a reset removes the record so that counting starts again at 1.
TEST_F(VectorRepositoryTest, spacesFollowTheStateTable) {
    auto ids = addTranscript("/m/a.mov", "/m", 4);
    using State = TranscriptVectorRepository::State;

    // First space.
    vectors().storeEmbeddings({{ids[0], {1, 0}}}, "r1");
    EXPECT_EQ(vectors().state(), (State{"r1", 2, 1}));
    // Skips are kept per segment and recipe, so the same segment can be skipped under "r1" and
    // "other" at once, as two rows.
    m_store.writer()->write([&](Connection& c) { TranscriptVectorRepository::markSkipped(c, {ids[3]}, "r1"); });
    m_store.writer()->write([&](Connection& c) { TranscriptVectorRepository::markSkipped(c, {ids[3]}, "other"); });

    // Same space: rows added, generation unchanged; a skip of the stored segment goes.
    m_store.writer()->write([&](Connection& c) { TranscriptVectorRepository::markSkipped(c, {ids[1]}, "r1"); });
    // ids[1] was skipped under r1 just before. Storing its vector must remove that skip, or the
    // segment would count as both stored and skipped; the skips of ids[3] stay.
    vectors().storeEmbeddings({{ids[1], {0, 1}}}, "r1");
    EXPECT_EQ(vectors().state(), (State{"r1", 2, 1}));
    EXPECT_EQ(vectors().storedVectorCount("r1"), 2);
    EXPECT_THAT(strings("SELECT segment_id || ':' || recipe_identifier FROM transcript_vector_skips ORDER BY 1"),
                ElementsAre(std::to_string(ids[3]) + ":other", std::to_string(ids[3]) + ":r1"));

    // New recipe: earlier vectors, rows and skips of every recipe wiped.
    vectors().storeEmbeddings({{ids[2], {1, 1}}}, "r2");
    // The generation goes from 1 to 2 because the recipe changed, although the dimension is still
    // 2. Only ids[2], stored under r2, may be left in the tables.
    EXPECT_EQ(vectors().state(), (State{"r2", 2, 2}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcript_vector_skips"), 0);
    EXPECT_THAT(strings("SELECT segment_id || ':' || recipe_identifier FROM transcript_vector_rows"),
                ElementsAre(std::to_string(ids[2]) + ":r2"));
    EXPECT_THAT(strings("SELECT rowid FROM transcript_vectors"), ElementsAre(std::to_string(ids[2])));

    // Same recipe, new dimension: a new space too.
    vectors().storeEmbeddings({{ids[0], {1, 1, 1}}}, "r2");
    // The recipe stays r2 but the vectors now have three values, and vectors of different length
    // cannot be compared. So ids[2] is dropped and one vector remains.
    EXPECT_EQ(vectors().state(), (State{"r2", 3, 3}));
    EXPECT_EQ(vectors().storedVectorCount("r2"), 1);

    // Reset: no space; the next one starts at generation 1.
    vectors().resetVectors();
    EXPECT_FALSE(vectors().state());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcript_vectors"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcript_vector_rows"), 0);
    vectors().storeEmbeddings({{ids[0], {1, 0, 0, 0}}}, "r3");
    // The reset removed the record that held generation 3, so the count starts over and does not
    // go on to 4.
    EXPECT_EQ(vectors().state(), (State{"r3", 4, 1}));
    // The table was declared again exactly.
    EXPECT_THAT(strings("SELECT sql FROM sqlite_master WHERE name = 'transcript_vectors'"),
                ElementsAre("CREATE VIRTUAL TABLE transcript_vectors\nUSING vec1(vector, directory_path)"));
}

// Storing a segment again must replace its vector: the counts stay at 2 and do not rise to 3.
TEST_F(VectorRepositoryTest, storingASegmentTwiceKeepsTheLaterVectorOnly) {
    auto ids = addTranscript("/m/a.mov", "/m", 2);
    vectors().storeEmbeddings({{ids[0], {1, 0}}, {ids[1], {0, 1}}}, "r");
    vectors().storeEmbeddings({{ids[0], {0, 1}}}, "r");
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcript_vectors"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcript_vector_rows"), 2);
    // Both segments now point the same way as the query. Had the old {1, 0} survived for ids[0],
    // it would be at right angles to the query and fall below the similarity of 0.9, leaving one
    // row.
    auto rows = vectors().nearestSegments(std::vector<float>{0, 1}, "r", std::nullopt, 5, 0.9);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].rank, 0.0, 1e-6);
    EXPECT_NEAR(rows[1].rank, 0.0, 1e-6);
}

// The batch puts a valid segment first and a deleted one second, so the failure comes with work
// already under way. Under r1 that work is one added vector; under r2 it is also the wipe that
// starts a new space. Both must be undone.
TEST_F(VectorRepositoryTest, unknownSegmentRollsBackTheWholeBatchIncludingTheReset) {
    auto ids = addTranscript("/m/a.mov", "/m", 3);
    vectors().storeEmbeddings({{ids[0], {1, 0}}}, "r1");
    m_store.writer()->write([&](Connection& c) { TranscriptVectorRepository::markSkipped(c, {ids[2]}, "r1"); });
    sql("DELETE FROM segments WHERE id = " + std::to_string(ids[1]));

    // The second round starts from what the first left behind, so its checks also depend on the
    // first rollback having been complete.
    for (const std::string recipe : {"r1", "r2"}) {
        try {
            vectors().storeEmbeddings({{ids[2], {1, 1}}, {ids[1], {0, 1}}}, recipe);
            ADD_FAILURE() << "stored under " << recipe;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
            // 787 is SQLite's extended code for a foreign key violation: the base code 19 for a
            // constraint plus 3 * 256.
            EXPECT_EQ(e.extendedCode(), 787);
            EXPECT_STREQ(e.what(), "Unknown transcript segment");
        }
        EXPECT_EQ(vectors().state(), (TranscriptVectorRepository::State{"r1", 2, 1})) << recipe;
        EXPECT_THAT(strings("SELECT rowid FROM transcript_vectors"), ElementsAre(std::to_string(ids[0])));
        EXPECT_THAT(strings("SELECT segment_id FROM transcript_vector_rows"), ElementsAre(std::to_string(ids[0])));
        // Storing ids[2] would have removed its skip. That the skip is still there shows the
        // rollback covers this table too.
        EXPECT_THAT(strings("SELECT segment_id FROM transcript_vector_skips"), ElementsAre(std::to_string(ids[2])));
    }
}

// Vectors, skips and pending counts belong to a recipe. Of the three segments one is stored under
// "current" and one skipped under "other", so each recipe sees two pending, for different reasons.
TEST_F(VectorRepositoryTest, anotherRecipeSeesNoStoredVectors) {
    auto ids = addTranscript("/m/a.mov", "/m", 3);
    vectors().storeEmbeddings({{ids[0], {1, 0}}}, "current");
    m_store.writer()->write([&](Connection& c) { TranscriptVectorRepository::markSkipped(c, {ids[1]}, "other"); });
    EXPECT_EQ(vectors().storedVectorCount("other"), 0);
    // A similarity of -1 accepts any direction, so the empty result comes from the recipe and not
    // from the cut.
    EXPECT_THAT(vectors().nearestSegments(std::vector<float>{1, 0}, "other", std::nullopt, 5, -1), IsEmpty());
    EXPECT_EQ(vectors().pendingSegmentCount("other"), 2);
    EXPECT_EQ(vectors().pendingSegmentCount("current"), 2);
    EXPECT_EQ(vectors().storedVectorCount("current"), 1);
    // A query of another size under the current recipe is an error.
    try {
        vectors().nearestSegments(std::vector<float>{1, 0, 0}, "current", std::nullopt, 5, -1);
        ADD_FAILURE();
    } catch (const Error& e) {
        // The stored space has two dimensions and the query three; the error names the stored size
        // first.
        EXPECT_EQ(e, Error::dimensionMismatch(2, 3));
    }
    // Limit 0 short-cuts even an empty query.
    EXPECT_THAT(vectors().nearestSegments(std::vector<float>{}, "current", std::nullopt, 0, 0), IsEmpty());
    // With a limit of 1 the query does get validated, and an empty one is refused.
    EXPECT_THROW(vectors().nearestSegments(std::vector<float>{}, "current", std::nullopt, 1, 0), Error);
}

// Segments 2 to 11 point along the query and tie at distance 0, as cosine ignores their length of
// 2; segments 0 and 1 are at right angles to it. Ties must come out in id order, even when the
// limit cuts through the tied group.
TEST_F(VectorRepositoryTest, tiesAreBrokenBySegmentIdAcrossAWidenedWindow) {
    auto ids = addTranscript("/m/a.mov", "/m", 12);
    std::vector<Embedding> batch;
    // Stored in reverse id order so that insertion order cannot explain the result.
    for (int i = 11; i >= 0; --i) batch.push_back({ids[i], i < 2 ? std::vector<float>{0, 1} : std::vector<float>{2, 0}});
    vectors().storeEmbeddings(batch, "r");
    struct Case {
        std::int64_t limit;
        std::vector<std::string> expected;
    };
    // The limits 1, 3 and 9 all end inside the ten tied hits, so picking some ten-way tie at
    // random would not pass: the lowest ids have to be found among all of them.
    const Case cases[] = {
        {1, {"/m/a.mov#2"}},
        {3, {"/m/a.mov#2", "/m/a.mov#3", "/m/a.mov#4"}},
        {9, {"/m/a.mov#2", "/m/a.mov#3", "/m/a.mov#4", "/m/a.mov#5", "/m/a.mov#6", "/m/a.mov#7", "/m/a.mov#8",
             "/m/a.mov#9", "/m/a.mov#10"}},
    };
    for (const auto& c : cases) {
        auto rows = vectors().nearestSegments(std::vector<float>{1, 0}, "r", std::nullopt, c.limit, 0.5);
        EXPECT_EQ(filesOf(rows), c.expected) << "limit " << c.limit;
    }
    // Past the ten tied hits the orthogonal ones fall under the similarity cut.
    EXPECT_EQ(vectors().nearestSegments(std::vector<float>{1, 0}, "r", std::nullopt, 50, 0.5).size(), 10u);
    // Cosine similarity never goes below -1, so nothing is cut and the two orthogonal segments
    // join the ten.
    EXPECT_EQ(vectors().nearestSegments(std::vector<float>{1, 0}, "r", std::nullopt, 50, -1).size(), 12u);
}

// A hit exactly on the similarity limit must be kept. {1,1,1,1} has length 2 and a dot product of
// 1 with the query, so its similarity is 1/2. The third vector has length 1 and similarity 0.4,
// below the cut of 0.5.
TEST_F(VectorRepositoryTest, similarityCutKeepsTheBoundary) {
    auto ids = addTranscript("/m/a.mov", "/m", 3);
    // Cosine distances to (1,0,0,0): 0, exactly 0.5, about 0.6.
    vectors().storeEmbeddings({{ids[0], {3, 0, 0, 0}}, {ids[1], {1, 1, 1, 1}}, {ids[2], {0.4f, 0.9165151f, 0, 0}}}, "r");
    auto rows = vectors().nearestSegments(std::vector<float>{1, 0, 0, 0}, "r", std::nullopt, 50, 0.5);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].segmentIndex, 1);
    // The rank is the cosine distance, 1 minus the similarity. One half is exact in binary, so the
    // strict comparison holds here.
    EXPECT_DOUBLE_EQ(rows[1].rank, 0.5);
    // Every field of a result row.
    TranscriptSegmentSearchRow first{"/m/a.mov", "/m", "en", 90.0, 0, 0.0, 2.5, "text 0", "text 0", rows[0].rank};
    // The expected rank was copied from the row itself, because the comparison covers every field
    // and a computed distance may be off zero by rounding. The next line checks that it is close
    // to 0.
    EXPECT_EQ(rows[0], first);
    EXPECT_NEAR(rows[0].rank, 0.0, 1e-6);
}

// Each vector carries the folder it was filed under, next to the folder in the transcript row. The
// four vectors turn away from the query step by step, so the order is a#0, a#1, b#0, b#1 wherever
// they are all in range.
TEST_F(VectorRepositoryTest, folderFilterAndRefilingAfterAMove) {
    auto a = addTranscript("/m/a.mov", "/m", 2);
    auto b = addTranscript("/n/b.mov", "/n", 2);
    vectors().storeEmbeddings({{a[0], {1, 0}}, {a[1], {1, 0.1f}}, {b[0], {1, 0.2f}}, {b[1], {1, 0.3f}}}, "r");
    const std::vector<float> query = {1, 0};
    EXPECT_EQ(filesOf(vectors().nearestSegments(query, "r", "/n", 10, 0)), (std::vector<std::string>{"/n/b.mov#0", "/n/b.mov#1"}));
    EXPECT_EQ(vectors().nearestSegments(query, "r", std::nullopt, 10, 0).size(), 4u);

    // The transcript moves to /n; its vectors still carry /m.
    sql("UPDATE transcripts SET directory_path = '/n' WHERE file_path = '/m/a.mov'");
    // Until the vectors are refiled the moved file turns up in neither folder: a search in /n does
    // not see vectors marked /m, and a search in /m drops hits whose transcript now says /n.
    EXPECT_EQ(filesOf(vectors().nearestSegments(query, "r", "/n", 10, 0)), (std::vector<std::string>{"/n/b.mov#0", "/n/b.mov#1"}));
    EXPECT_THAT(vectors().nearestSegments(query, "r", "/m", 10, 0), IsEmpty());  // dropped: now elsewhere

    // Refiling copies the transcript's present folder to its vectors, so the transcript row has to
    // be updated first.
    m_store.writer()->write([](Connection& c) { c.transaction([&] { TranscriptVectorRepository::refileVectors(c, "/m/a.mov"); }); });
    EXPECT_EQ(filesOf(vectors().nearestSegments(query, "r", "/n", 3, 0)),
              (std::vector<std::string>{"/m/a.mov#0", "/m/a.mov#1", "/n/b.mov#0"}));
    EXPECT_THAT(vectors().nearestSegments(query, "r", "/m", 10, 0), IsEmpty());
    EXPECT_THAT(strings("SELECT DISTINCT directory_path FROM transcript_vectors"), ElementsAre("/n"));
    // Refiling may neither lose a vector nor add a second copy, so the count is still 4.
    EXPECT_EQ(vectors().storedVectorCount("r"), 4);
    // Refiling inside a write that fails is undone with it.
    sql("UPDATE transcripts SET directory_path = '/o' WHERE file_path = '/m/a.mov'");
    // refileVectors must leave the commit to the caller. Here the caller throws right after it, so
    // the vectors stay under /n although the transcript already says /o.
    EXPECT_THROW(m_store.writer()->write([](Connection& c) {
        c.transaction([&] {
            TranscriptVectorRepository::refileVectors(c, "/m/a.mov");
            throw std::runtime_error("caller failed");
        });
    }),
                 std::runtime_error);
    EXPECT_THAT(strings("SELECT DISTINCT directory_path FROM transcript_vectors"), ElementsAre("/n"));
}

// The stop is requested before the query starts, so the outcome does not depend on timing. The
// second query, with a token nobody has stopped, has to run as usual.
TEST_F(VectorRepositoryTest, cancellationEndsTheQuery) {
    auto ids = addTranscript("/m/a.mov", "/m", 2);
    vectors().storeEmbeddings({{ids[0], {1, 0}}, {ids[1], {0, 1}}}, "r");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(vectors().nearestSegments(std::vector<float>{1, 0}, "r", std::nullopt, 1, 0, stop.get_token()),
                 CancellationError);
    EXPECT_EQ(vectors().nearestSegments(std::vector<float>{1, 0}, "r", std::nullopt, 1, 0, std::stop_source().get_token()).size(), 1u);
}

// Of the five segments a[0] is stored and b[0] skipped, which leaves three pending: a[1], a[2] and
// b[1]. The rest of the test changes this state step by step, so the order of its blocks matters.
TEST_F(VectorRepositoryTest, pendingWorkSkipsAndDiscards) {
    auto a = addTranscript("/m/a.mov", "/m", 3, "asset-a");
    auto b = addTranscript("/k/b.mov", "/k", 2);
    vectors().storeEmbeddings({{a[0], {1, 0}}}, "r");
    m_store.writer()->write([&](Connection& c) {
        TranscriptVectorRepository::markSkipped(c, {b[0]}, "r");
        TranscriptVectorRepository::markSkipped(c, {b[0]}, "r");
    });
    // Marking the same segment twice under one recipe is allowed and leaves a single row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcript_vector_skips"), 1);
    EXPECT_EQ(vectors().pendingSegmentCount("r"), 3);

    auto pending = vectors().pendingSegments("r", 2);
    // The limit of 2 cuts off b[1]; the two segments of the file added first come out ahead of it.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0], (TranscriptSegmentTextRow{a[1], "text 1", "/m/a.mov", "/m", 1}));
    EXPECT_EQ(pending[1].segmentID, a[2]);
    EXPECT_EQ(vectors().pendingSegments("r", 10, std::string("/k/b.mov")).size(), 1u);
    EXPECT_THAT(vectors().pendingSegments("r", 0), IsEmpty());

    auto candidates = vectors().embeddingFileCandidates("r");
    // Files come in path order, /k before /m, although /m was added first. The last field is the
    // number of pending segments: one for b and two for a.
    EXPECT_THAT(candidates, ElementsAre(TranscriptEmbeddingFileCandidate{"/k/b.mov", "/k", std::nullopt, 1},
                                        TranscriptEmbeddingFileCandidate{"/m/a.mov", "/m", "asset-a", 2}));
    // Under a recipe without a space every unskipped segment is pending.
    EXPECT_EQ(vectors().embeddingFileCandidates("new").size(), 2u);
    EXPECT_EQ(vectors().pendingSegments("new", 100).size(), 5u);

    m_store.writer()->write([&](Connection& c) {
        EXPECT_FALSE(TranscriptVectorRepository::isFileEmbedded(c, "/k/b.mov", "r"));
        TranscriptVectorRepository::markSkipped(c, {b[1]}, "r");
        // With b[0] and b[1] both skipped nothing in the file is pending, so it counts as embedded
        // without having a single vector. Under "other" the skips do not apply and the answer is
        // no.
        EXPECT_TRUE(TranscriptVectorRepository::isFileEmbedded(c, "/k/b.mov", "r"));
        EXPECT_FALSE(TranscriptVectorRepository::isFileEmbedded(c, "/k/b.mov", "other"));
        // One id has a vector and the other a skip; discarding clears either, so both segments are
        // pending again. With a[1] and a[2] that makes the four counted below.
        TranscriptVectorRepository::discardEmbeddings(c, {a[0], b[0]}, "r");
    });
    EXPECT_EQ(vectors().storedVectorCount("r"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcript_vectors"), 0);
    EXPECT_EQ(vectors().pendingSegmentCount("r"), 4);  // only b[1] stays skipped
}

// Both files are in the same folder, so the vector left for b shows that the delete goes by file
// path and not by folder.
TEST_F(VectorRepositoryTest, deleteVectorsRemovesOneFilesVectorsAndRows) {
    auto a = addTranscript("/m/a.mov", "/m", 2);
    auto b = addTranscript("/m/b.mov", "/m", 1);
    vectors().storeEmbeddings({{a[0], {1, 0}}, {a[1], {0, 1}}, {b[0], {1, 1}}}, "r");
    m_store.writer()->write([&](Connection& c) { TranscriptVectorRepository::deleteVectors(c, "/m/a.mov"); });
    EXPECT_THAT(strings("SELECT rowid FROM transcript_vectors"), ElementsAre(std::to_string(b[0])));
    EXPECT_THAT(strings("SELECT segment_id FROM transcript_vector_rows"), ElementsAre(std::to_string(b[0])));
    EXPECT_EQ(count("SELECT COUNT(*) FROM segments"), 3);  // segments are the caller's to delete
}

// Builds a text that gives different cuts depending on what is counted: its first 140 characters
// as a reader sees them are 280 code points and 425 bytes in UTF-8.
TEST_F(VectorRepositoryTest, snippetIsTheFirst140UserPerceivedCharacters) {
    // "e" + combining acute is one character; so is a flag made of two code points.
    std::string unit = "e\xCC\x81";
    // Two regional indicators of four bytes each. As the 140th character the flag sits right on
    // the cut, so counting code points would split it or stop before it.
    std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    std::string longText;
    for (int i = 0; i < 139; ++i) longText += unit;
    longText += flag;
    // Copied before "tail" is added, so it holds exactly 140 characters and the four extra letters
    // must be cut off.
    std::string expected = longText;
    longText += "tail";
    struct Case {
        std::string text;
        std::string snippet;
    };
    // The last case is exactly 140 letters long and must come back whole, with nothing removed or
    // appended.
    const std::vector<Case> cases = {{longText, expected}, {"short", "short"}, {std::string(140, 'x'), std::string(140, 'x')}};
    auto ids = addTranscript("/m/a.mov", "/m", static_cast<int>(cases.size()));
    std::vector<Embedding> batch;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        m_store.writer()->write([&](Connection& c) {
            Statement s = c.prepare("UPDATE segments SET text = ? WHERE id = ?");
            s.bind(1, cases[i].text).bind(2, ids[i]);
            s.step();
        });
        // The second value grows with i (0, 0.01, 0.02), turning each vector a little further from
        // the query, so the rows come back in the order of the cases and can be compared by index.
        batch.push_back({ids[i], {1, static_cast<float>(i) * 0.01f}});
    }
    vectors().storeEmbeddings(batch, "r");
    auto rows = vectors().nearestSegments(std::vector<float>{1, 0}, "r", std::nullopt, 10, 0);
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rows[i].snippet, cases[i].snippet) << i;
        // Only the snippet is shortened; the row still carries the full text of the segment.
        EXPECT_EQ(rows[i].text, cases[i].text) << i;
    }
}

}  // namespace
}  // namespace tovrin
