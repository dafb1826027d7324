// The image vector store on real files: migrations from every earlier schema,
// publication and starting over, removal, pruning in batches, listing,
// reading vectors back, counts, the checkpoint and the default location.
#include "image_vector_fixture.h"

#include "Tovrin/core/protected_migration.h"
#include "tests/support/scoped_environment.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

using test::axis;
using test::ImageVectorStoreTest;
using test::stillSubject;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Error = ImageVectorRepositoryError;

// 13:00:00.250 on 1 June 2026. The quarter second is there so that the stored text shows whether
// milliseconds are kept.
const SystemTime kJune = std::chrono::sys_days{std::chrono::June / 1 / 2026} + std::chrono::hours(13) +
                         std::chrono::milliseconds(250);

// Runs f and returns the kind of the repository error it throws. Another exception type passes
// through and fails the test by itself. When nothing is thrown the failure is already recorded, so
// the default kind returned then cannot make a test pass, even if it equals the expected one.
template <typename F>
Error::Kind repositoryError(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no ImageVectorRepositoryError";
    return Error::Kind{};
}

TEST(ImageVectorRepositoryErrorTexts, Descriptions) {
    EXPECT_STREQ(Error::invalidIdentifier().what(), "Visual-vector subjects require nonempty stable identifiers.");
    EXPECT_STREQ(Error::invalidState().what(), "The derived visual-vector state is incompatible and must be rebuilt.");
    // Two separately made errors of one kind compare equal, so equality goes by content and not by
    // object.
    EXPECT_EQ(Error::invalidState(), Error::invalidState());
    EXPECT_FALSE(Error::invalidState() == Error::invalidIdentifier());
}

TEST_F(ImageVectorStoreTest, ANewFilePassesAllSixMigrationsAndEndsEmpty) {
    const std::vector<std::string> names = {"v1-image-vec1",
                                            "v2-visual-candidates",
                                            "v3-folder-scoped-search",
                                            "v4-stable-directory-scope",
                                            "v5-protected-migration-boundary",
                                            "v6-scoped-visual-subjects"};
    EXPECT_EQ(ImageVectorRepository::migrationNames(), names);
    // The first call of store() creates the file, so everything known is applied at this open;
    // appliedMigrations is then asked about the same file and must agree.
    EXPECT_EQ(store().appliedAtOpen(), names);
    EXPECT_EQ(store().appliedMigrations(), names);
    // Joins the names the way text() joins rows, to compare the recorded order as well as the
    // names.
    std::string recorded;
    for (const auto& name : names) recorded += (recorded.empty() ? "" : "|") + name;
    EXPECT_EQ(text("SELECT name FROM tovrin_migrations ORDER BY rowid"), recorded);
    EXPECT_EQ(store().state(), std::nullopt);
    EXPECT_EQ(count("image_vector_subjects"), 0);
    // The scope_id column stands last because the third migration adds it to an existing table;
    // the seeds for one and two migrations below do without it.
    EXPECT_EQ(text("SELECT name FROM pragma_table_info('image_vector_subjects') ORDER BY cid"),
              "row_id|asset_id|revision_id|directory_id|candidate_id|candidate_kind|timestamp_seconds|published_at|scope_id");
    EXPECT_EQ(text("SELECT name FROM pragma_table_info('image_vector_state') ORDER BY cid"),
              "singleton_id|recipe_identifier|dimension|normalization|generation");
    EXPECT_EQ(text("SELECT group_concat(name, ',') FROM pragma_index_info('image_vector_subjects_scope_kind_candidate')"),
              "scope_id,candidate_kind,candidate_id");
    EXPECT_EQ(text("SELECT sql FROM sqlite_master WHERE name = 'image_vectors'"), ImageVectorRepository::kVectorTableDeclaration);
    EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
    // Drops the store object but keeps the file, so the next store() opens an existing database
    // and must find nothing left to apply.
    reopen();
    EXPECT_THAT(store().appliedAtOpen(), IsEmpty());
}

// One starting point: how many migrations the file has had, the SQL that fills it under that
// schema, and what the queries must give once the remaining migrations have run.
struct SchemaCase {
    std::size_t migrationsBefore;
    const char* seed;
    std::vector<std::pair<const char*, const char*>> expected;  // query, rows joined by "|"
};

// 2-d vectors [1,0] and [0.6,0.8] as stored blobs.
constexpr const char* kBlobA = "0000803F00000000";
constexpr const char* kBlobB = "9A99193FCDCC4C3F";
// A row with scope d1 and folder d1 reads 1:d1:d1. An empty scope leaves nothing between the
// colons, as in 3::d1.
constexpr const char* kSubjectsByRow =
    "SELECT row_id || ':' || scope_id || ':' || directory_id FROM image_vector_subjects ORDER BY row_id";
// In SQL, joining text with NULL gives NULL, so without ifnull one missing value would hide the
// whole row. The vector is compared as hex, byte for byte, which shows that a migration carried it
// over unchanged.
constexpr const char* kVectorsByRow =
    "SELECT rowid || ':' || ifnull(scope_id, 'NULL') || ':' || ifnull(candidate_kind, 'NULL') || ':' || hex(vector) "
    "FROM image_vectors ORDER BY rowid";

// Each case builds a file that stops at an earlier schema, fills it, and lets a normal open bring
// it up to date.
TEST_F(ImageVectorStoreTest, FilesOfEveryEarlierSchemaMigrate) {
    // A seed can name just the columns its schema has, so the statements grow from case to case.
    // The row ids 4, 7 and 9 have gaps on purpose: subjects and vectors are tied by row id, and
    // renumbering would show. The odd-kind text checks that a kind is carried over as it stands.
    const SchemaCase cases[] = {
        // v2 drops every earlier vector and the state.
        {1,
         "INSERT INTO image_vector_state VALUES (1, 'old', 2, 'float32-l2', 3);"
         "INSERT INTO image_vector_subjects(asset_id, revision_id, directory_id, published_at) VALUES ('a', 'r', 'd', '2024-01-01 00:00:00');"
         "INSERT INTO image_vectors(rowid, vector) VALUES (1, X'0000803F00000000');",
         {{"SELECT COUNT(*) FROM image_vector_subjects", "0"},
          {"SELECT COUNT(*) FROM image_vector_state", "0"},
          {"SELECT COUNT(*) FROM image_vectors", "0"}}},
        // v3 files each vector under its folder; a subject without a vector keeps an empty scope.
        {2,
         "INSERT INTO image_vector_state VALUES (1, 'r', 2, 'float32-l2', 2);"
         "INSERT INTO image_vector_subjects(row_id, asset_id, revision_id, directory_id, candidate_id, candidate_kind, "
         "timestamp_seconds, published_at) VALUES "
         "(1, 'a', 'r', 'd1', 'a#still-image-v1', 'still-image', NULL, '2024-01-01 00:00:00'),"
         "(2, 'b', 'r', 'd2', 'b#video-thumbnail-v2', 'video-thumbnail', 10.0, '2024-01-01 00:00:00'),"
         "(3, 'c', 'r', 'd1', 'c#still-image-v1', 'still-image', NULL, '2024-01-01 00:00:00');"
         "INSERT INTO image_vectors(rowid, vector) VALUES (1, X'0000803F00000000'), (2, X'9A99193FCDCC4C3F');",
         {{kSubjectsByRow, "1:d1:d1|2:d2:d2|3::d1"},
          {kVectorsByRow, "1:d1:still-image:0000803F00000000|2:d2:video-thumbnail:9A99193FCDCC4C3F"},
          {"SELECT recipe_identifier || ':' || generation FROM image_vector_state", "r:2"}}},
        // v4 files vectors under the folder identifier, whatever scope they had.
        {3,
         "INSERT INTO image_vector_state VALUES (1, 'r', 2, 'float32-l2', 1);"
         "INSERT INTO image_vector_subjects(row_id, asset_id, revision_id, directory_id, candidate_id, candidate_kind, "
         "timestamp_seconds, published_at, scope_id) VALUES "
         "(4, 'a', 'r', 'd1', 'a#still-image-v1', 'still-image', NULL, '2024-01-01 00:00:00', '/old/path'),"
         "(7, 'b', 'r', 'd2', 'b#still-image-v1', 'still-image', NULL, '2024-01-01 00:00:00', 'd2'),"
         "(9, 'c', 'r', 'd3', 'c#still-image-v1', 'still-image', NULL, '2024-01-01 00:00:00', '/kept');"
         "INSERT INTO image_vectors(rowid, vector, scope_id, candidate_kind) VALUES "
         "(4, X'0000803F00000000', '/old/path', 'still-image'), (7, X'9A99193FCDCC4C3F', 'd2', 'still-image');",
         {{kSubjectsByRow, "4:d1:d1|7:d2:d2|9:/kept:d3"},
          {kVectorsByRow, "4:d1:still-image:0000803F00000000|7:d2:still-image:9A99193FCDCC4C3F"}}},
        // v5 and v6 change no row.
        {4,
         "INSERT INTO image_vector_state VALUES (1, 'r', 2, 'float32-l2', 5);"
         "INSERT INTO image_vector_subjects(row_id, asset_id, revision_id, directory_id, candidate_id, candidate_kind, "
         "timestamp_seconds, published_at, scope_id) VALUES "
         "(2, 'a', 'r', 'd1', 'a#still-image-v1', 'odd-kind', NULL, '2024-01-01 00:00:00', 'd1');"
         "INSERT INTO image_vectors(rowid, vector, scope_id, candidate_kind) VALUES (2, X'9A99193FCDCC4C3F', 'd1', 'odd-kind');",
         {{kSubjectsByRow, "2:d1:d1"},
          {kVectorsByRow, "2:d1:odd-kind:9A99193FCDCC4C3F"},
          {"SELECT recipe_identifier || ':' || generation FROM image_vector_state", "r:5"}}},
        {5,
         "INSERT INTO image_vector_state VALUES (1, 'r', 2, 'float32-l2', 1);"
         "INSERT INTO image_vector_subjects(row_id, asset_id, revision_id, directory_id, candidate_id, candidate_kind, "
         "timestamp_seconds, published_at, scope_id) VALUES "
         "(1, 'a', 'r', 'd1', 'a#still-image-v1', 'still-image', NULL, '2024-01-01 00:00:00', 'd1');"
         "INSERT INTO image_vectors(rowid, vector, scope_id, candidate_kind) VALUES (1, X'0000803F00000000', 'd1', 'still-image');",
         {{kSubjectsByRow, "1:d1:d1"}, {kVectorsByRow, "1:d1:still-image:0000803F00000000"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.migrationsBefore);
        // The cases share one path. The log and shared-memory files must go with the database, or
        // SQLite could meet a log left by the case before. Removing a file that does not exist is
        // no error, which covers the first pass.
        std::filesystem::remove(path());
        std::filesystem::remove(path().string() + "-wal");
        std::filesystem::remove(path().string() + "-shm");
        {
            // Scoped so that this store is closed, with its seed written, before the full set of
            // migrations opens the same file.
            ImageVectorRepository earlier(path(), ImageVectorRepository::makeMigrator(c.migrationsBefore));
            earlier.writer()->write([&](Connection& db) { db.execute(c.seed); });
        }
        reopen();
        const auto& all = ImageVectorRepository::migrationNames();
        // Exactly the rest must run, in order: after 2 earlier migrations, the four from
        // v3-folder-scoped-search on.
        EXPECT_EQ(store().appliedAtOpen(), std::vector<std::string>(all.begin() + c.migrationsBefore, all.end()));
        for (const auto& [query, rows] : c.expected) EXPECT_EQ(text(query), rows) << query;
        // The index must be there once from every starting point, whichever migration creates it.
        EXPECT_EQ(text("SELECT COUNT(*) FROM pragma_index_list('image_vector_subjects') "
                       "WHERE name = 'image_vector_subjects_scope_kind_candidate'"),
                  "1");
        // Closes the file so that the next pass can delete it.
        reopen();
    }
    // There are six migrations, so asking for seven is refused rather than cut down to six.
    EXPECT_THROW(ImageVectorRepository::makeMigrator(7), std::invalid_argument);
}

// The test above compares bytes; this one shows that vectors moved by the migrations can also be
// found by a search, with the right subjects attached.
TEST_F(ImageVectorStoreTest, CarriedVectorsAreSearchable) {
    {
        ImageVectorRepository earlier(path(), ImageVectorRepository::makeMigrator(2));
        earlier.writer()->write([&](Connection& db) {
            db.execute(
                "INSERT INTO image_vector_state VALUES (1, 'r', 2, 'float32-l2', 1);"
                "INSERT INTO image_vector_subjects(row_id, asset_id, revision_id, directory_id, candidate_id, candidate_kind, "
                "published_at) VALUES (1, 'a', 'r', 'd1', 'a#still-image-v1', 'still-image', '2024-01-01 00:00:00'),"
                "(2, 'b', 'r', 'd1', 'b#still-image-v1', 'still-image', '2024-01-01 00:00:00');"
                "INSERT INTO image_vectors(rowid, vector) VALUES (1, X'0000803F00000000'), (2, X'9A99193FCDCC4C3F');");
        });
    }
    // The recipe and dimension must match the seeded state, r and 2, or the listing would be
    // empty.
    auto subjects = store().publishedSubjects(space(2, "r"), "d1");
    ASSERT_EQ(subjects.size(), 2u);
    // The query is [0, 1]. Against b, [0.6, 0.8], the dot product is 0.8 and the distance 1 - 0.8
    // = 0.2; against a, [1, 0], it is 0 and the distance 1. So b comes first although a was stored
    // first.
    auto outcome = store().search(embedding({0, 1}, "r"), subjects, std::nullopt, 5, 0.995, false);
    ASSERT_EQ(outcome.matches.size(), 2u);
    EXPECT_EQ(outcome.matches[0].subject.assetID, "b");
    EXPECT_NEAR(outcome.matches[0].distance, 0.2, 1e-6);
    EXPECT_NEAR(outcome.matches[1].distance, 1.0, 1e-6);
}

TEST_F(ImageVectorStoreTest, PublishWritesTheStateThenReplacesInPlace) {
    auto first = stillSubject("asset-1");
    store().publish(first, embedding({1, 0, 0}), kJune);
    // The first publication into an empty store also writes the state, with generation 1.
    EXPECT_EQ(store().state(), (ImageVectorRepository::State{space(3), 1}));
    EXPECT_EQ(text("SELECT normalization FROM image_vector_state"), "float32-l2");
    EXPECT_EQ(text("SELECT row_id || ':' || candidate_kind || ':' || quote(timestamp_seconds) || ':' || published_at FROM image_vector_subjects"),
              "1:still-image:NULL:2026-06-01 13:00:00.250");

    // The asset and candidate identifiers stay and everything else changes, so this must update
    // row 1 rather than add a second row.
    auto moved = first;
    moved.revisionID = "rev-2";
    moved.scopeID = "scope-2";
    moved.directoryID = "dir-2";
    moved.candidateKind = VisualEmbeddingCandidateKind::videoMoment;
    moved.timestampSeconds = 0.0;  // zero is a valid time
    store().publish(moved, embedding({0, 1, 0}), kJune + std::chrono::seconds(1));
    EXPECT_EQ(text("SELECT row_id || ':' || revision_id || ':' || scope_id || ':' || directory_id || ':' || candidate_kind || ':' "
                   "|| timestamp_seconds || ':' || published_at FROM image_vector_subjects"),
              "1:rev-2:scope-2:dir-2:video-moment:0.0:2026-06-01 13:00:01.250");
    // The scope and kind are stored beside the vector too, and must change together with the
    // subject's; the hex is the new vector [0, 1, 0].
    EXPECT_EQ(text(kVectorsByRow), "1:scope-2:video-moment:000000000000803F00000000");
    // Replacing a vector within the same space is no new start, so the generation stays.
    EXPECT_EQ(store().state()->generation, 1);

    // A second candidate gets its own row; identifiers are never reused.
    store().publish(stillSubject("asset-2"), embedding({0, 0, 1}), kJune);
    store().removeRevision("asset-2", "rev-1");
    store().publish(stillSubject("asset-3"), embedding({0, 0, 1}), kJune);
    // Removing asset-2 freed row 2, the highest. A plain SQLite row id would be the highest
    // remaining plus one, 2 again; asset-3 gets 3, so an old row id cannot come to mean another
    // subject.
    EXPECT_EQ(text("SELECT row_id FROM image_vector_subjects ORDER BY row_id"), "1|3");
}

// The store holds vectors of one space at a time. Publishing into another recipe or dimension
// empties both tables and raises the generation by one.
TEST_F(ImageVectorStoreTest, AnotherSpaceStartsTheStoreOver) {
    store().publish(stillSubject("a"), embedding({1, 0}), kJune);
    store().publish(stillSubject("b"), embedding({0, 1}), kJune);
    struct Step {
        std::vector<float> vector;
        const char* recipe;
        std::int64_t generation;
        // Rows expected in both tables after the step. Two are there at the start, so the counts
        // run 3, 1, 1, 2.
        std::int64_t subjects;
    } steps[] = {
        {{0, 1}, "recipe-a", 1, 3},        // same space: kept
        {{1, 0, 0}, "recipe-a", 2, 1},     // another dimension
        {{0, 0, 1}, "recipe-b", 3, 1},     // another recipe
        {{0, 1, 0}, "recipe-b", 3, 2},
    };
    int n = 0;
    for (const auto& step : steps) {
        // Each step publishes a new candidate, c0 to c3, so a kept store must grow by one and a
        // restarted one must hold just that candidate.
        store().publish(stillSubject("c" + std::to_string(n++)), embedding(step.vector, step.recipe), kJune);
        EXPECT_EQ(store().state()->generation, step.generation) << step.recipe;
        EXPECT_EQ(count("image_vector_subjects"), step.subjects);
        EXPECT_EQ(count("image_vectors"), step.subjects);
    }
    // Removing everything takes the state row with it, and the generation with that: the next
    // publication starts at 1 again, not at 4.
    store().removeAll();
    EXPECT_EQ(store().state(), std::nullopt);
    EXPECT_EQ(count("image_vector_subjects"), 0);
    EXPECT_EQ(count("image_vectors"), 0);
    store().publish(stillSubject("z"), embedding({1, 0}), kJune);
    EXPECT_EQ(store().state()->generation, 1);
}

// A publication writes a subject row and a vector row as one unit; when the second fails, the
// first must be undone.
TEST_F(ImageVectorStoreTest, AFailedPublicationLeavesTheStoreAsItWas) {
    store().publish(stillSubject("a"), embedding({1, 0}), kJune);
    // Three components under a two-component space: the vector table refuses
    // the row after the subject row was written.
    const NormalizedEmbedding wrongLength{space(2), {1, 0, 0}};
    EXPECT_THROW(store().publish(stillSubject("b"), wrongLength, kJune), DatabaseError);
    auto moved = stillSubject("a");
    // The same failure on the update path: the subject a exists, so its revision would read rev-2
    // if the change were kept.
    moved.revisionID = "rev-2";
    EXPECT_THROW(store().publish(moved, wrongLength, kJune), DatabaseError);
    EXPECT_EQ(text("SELECT asset_id || ':' || revision_id FROM image_vector_subjects"), "a:rev-1");
    EXPECT_EQ(text("SELECT rowid || ':' || hex(vector) FROM image_vectors"), "1:0000803F00000000");
}

// A state row that cannot be read as a space makes every call below that depends on it report
// invalidState, while a publication replaces it.
TEST_F(ImageVectorStoreTest, AnUndecodableStateFailsReadsButPublishingStartsOver) {
    store().publish(stillSubject("a"), embedding({1, 0}), kJune);
    const char* corruptions[] = {
        "UPDATE image_vector_state SET normalization = 'float16'",
        "UPDATE image_vector_state SET recipe_identifier = ' \n'",
        "UPDATE image_vector_state SET dimension = 0",
    };
    // The publication at the end of each pass leaves a valid state, so every corruption starts
    // from a readable store.
    for (const char* corruption : corruptions) {
        SCOPED_TRACE(corruption);
        sql(corruption);
        // Read with plain SQL, since state() throws on the corrupted row.
        const auto generation = std::stoll(text("SELECT generation FROM image_vector_state"));
        EXPECT_EQ(repositoryError([&] { store().state(); }), Error::Kind::invalidState);
        EXPECT_EQ(repositoryError([&] { store().publishedSubjects(space(2)); }), Error::Kind::invalidState);
        EXPECT_EQ(repositoryError([&] { store().prune({}, space(2)); }), Error::Kind::invalidState);
        EXPECT_EQ(repositoryError([&] { store().storedEmbedding("a", "rev-1", "a#still-image-v1", space(2)); }),
                  Error::Kind::invalidState);
        EXPECT_EQ(repositoryError([&] {
                      store().search(embedding({1, 0}), {stillSubject("a")}, std::nullopt, 5, 0.995, false);
                  }),
                  Error::Kind::invalidState);
        store().publish(stillSubject("b"), embedding({0, 1}), kJune);
        // The old generation is still counted on although the rest of the row is unreadable: the
        // three passes end at 2, 3 and 4.
        EXPECT_EQ(store().state(), (ImageVectorRepository::State{space(2), generation + 1}));
        // Starting over drops the earlier rows: a in the first pass, the previous b in the others.
        EXPECT_EQ(text("SELECT asset_id FROM image_vector_subjects"), "b");
    }
}

TEST_F(ImageVectorStoreTest, InvalidArgumentsFailBeforeAnyDatabaseAccess) {
    store().publish(stillSubject("kept"), embedding({1, 0}), kJune);
    // Each entry spoils one field of an otherwise valid subject, so a refusal can be put down to
    // that field. Times must be finite and not negative.
    const std::function<void(ImageVectorSubject&)> breaks[] = {
        [](auto& s) { s.assetID.clear(); },
        [](auto& s) { s.revisionID.clear(); },
        [](auto& s) { s.directoryID.clear(); },
        [](auto& s) { s.scopeID.clear(); },
        [](auto& s) { s.candidateID.clear(); },
        [](auto& s) { s.timestampSeconds = -0.5; },
        [](auto& s) { s.timestampSeconds = std::numeric_limits<double>::infinity(); },
        [](auto& s) { s.timestampSeconds = std::numeric_limits<double>::quiet_NaN(); },
    };
    // Set up after the publication above, whose statements would otherwise be in the trace.
    test::StatementTrace trace(*store().writer());
    int n = 0;
    for (const auto& breakSubject : breaks) {
        auto subject = stillSubject("new");
        breakSubject(subject);
        // The embedding has another recipe on purpose. If the subject were checked too late, the
        // store would start over for the new space and lose the row called kept.
        EXPECT_EQ(repositoryError([&] { store().publish(subject, embedding({0, 1}, "other"), kJune); }),
                  Error::Kind::invalidIdentifier)
            << n++;
    }
    const std::function<void()> calls[] = {
        [&] { store().removeRevision("", "rev"); },
        [&] { store().removeRevision("asset", ""); },
        [&] { store().removeDirectory(""); },
        [&] { store().storedEmbedding("", "r", "c", space(2)); },
        [&] { store().storedEmbedding("a", "", "c", space(2)); },
        [&] { store().storedEmbedding("a", "r", "", space(2)); },
    };
    for (const auto& call : calls) EXPECT_EQ(repositoryError(call), Error::Kind::invalidIdentifier);
    // Checked before the query below runs statements of its own.
    EXPECT_THAT(trace.started(), IsEmpty());
    // The two tables are joined without a condition, so the single result also shows that there is
    // one subject and one state row, still at generation 1.
    EXPECT_EQ(text("SELECT asset_id || ':' || generation FROM image_vector_subjects, image_vector_state"), "kept:1");
}

// Only an empty identifier is refused: spaces pass, and so does a timestamp
// of 0 or -0; an empty identifier is refused before the space is looked at.
TEST_F(ImageVectorStoreTest, OnlyEmptyIdentifiersAreRefused) {
    const ImageVectorSubject spaces{" ", "  ", " ", "\t", "   ", VisualEmbeddingCandidateKind::stillImage, std::nullopt};
    store().publish(spaces, embedding({1, 0}), kJune);
    // Revision and candidate are runs of two and three spaces; finding the row by them shows that
    // identifiers are compared as given, without trimming.
    EXPECT_EQ(store().storedEmbedding(" ", "  ", "   ", space(2)), embedding({1, 0}));
    for (const double zero : {0.0, -0.0}) {
        // 0.0 and -0.0 compare equal, so the sign bit is what gives the two subjects different
        // names.
        auto timed = stillSubject(std::signbit(zero) ? "minus-zero" : "zero");
        timed.timestampSeconds = zero;
        store().publish(timed, embedding({0, 1}), kJune);
    }
    EXPECT_EQ(count("image_vector_subjects"), 3);
    store().removeRevision(" ", "  ");
    // The subject in the folder named by one space went with its revision on the line before, so
    // nothing is left to count.
    EXPECT_EQ(store().removeDirectory(" "), 0);
    EXPECT_EQ(text("SELECT asset_id FROM image_vector_subjects ORDER BY asset_id"), "minus-zero|zero");

    test::StatementTrace trace(*store().writer());
    // The stored space, another recipe and another dimension. For a valid identifier a foreign
    // space gives an empty result, so an error in all three shows that the identifier is checked
    // first.
    for (const auto& other : {space(2), space(2, "recipe-b"), space(7)}) {
        EXPECT_EQ(repositoryError([&] { store().storedEmbedding("", "r", "c", other); }), Error::Kind::invalidIdentifier);
        EXPECT_EQ(repositoryError([&] { store().storedEmbedding("a", "", "c", other); }), Error::Kind::invalidIdentifier);
        EXPECT_EQ(repositoryError([&] { store().storedEmbedding("a", "r", "", other); }), Error::Kind::invalidIdentifier);
    }
    EXPECT_THAT(trace.started(), IsEmpty());
}

TEST_F(ImageVectorStoreTest, PruningWithNothingToKeepEmptiesOnlyTheStoredSpace) {
    store().publish(stillSubject("a"), embedding({1, 0}), kJune);
    store().publish(stillSubject("b"), embedding({0, 1}), kJune);
    // An empty keep set means that everything is stale, but only for the space the store holds. A
    // caller with another recipe or dimension deletes nothing and gets 0.
    EXPECT_EQ(store().prune({}, space(2, "recipe-b")), 0);
    EXPECT_EQ(store().prune({}, space(3)), 0);
    EXPECT_EQ(count("image_vector_subjects"), 2);
    EXPECT_EQ(store().prune({}, space(2)), 2);
    EXPECT_EQ(count("image_vector_subjects"), 0);
    EXPECT_EQ(count("image_vectors"), 0);
    // Unlike removeAll, pruning to nothing keeps the state row, so the space and the generation
    // survive.
    EXPECT_EQ(store().state(), (ImageVectorRepository::State{space(2), 1}));
}

TEST_F(ImageVectorStoreTest, RemovalByRevisionAndByFolderOrScope) {
    // stillSubject uses one value for folder and scope; this sets them apart, to tell which of the
    // two a removal or a count goes by.
    auto inFolder = [](const std::string& asset, const std::string& directory, const std::string& scope,
                       const std::string& revision = "rev-1") {
        auto s = stillSubject(asset, directory, revision);
        s.scopeID = scope;
        return s;
    };
    store().publish(inFolder("a", "d1", "d1"), embedding({1, 0}), kJune);
    store().publish(inFolder("b", "d2", "d1"), embedding({0, 1}), kJune);  // d1 only as scope
    store().publish(inFolder("c", "d2", "d2"), embedding({0, 1}), kJune);
    store().publish(inFolder("d", "d3", "d3", "rev-9"), embedding({0, 1}), kJune);
    // Counted by folder, not by scope: b has scope d1 but counts under d2.
    EXPECT_EQ(store().vectorCountsByDirectory(), (std::map<std::string, std::int64_t>{{"d1", 1}, {"d2", 2}, {"d3", 1}}));

    store().removeRevision("d", "rev-1");  // another revision: nothing
    EXPECT_EQ(count("image_vectors"), 4);
    store().removeRevision("d", "rev-9");
    EXPECT_EQ(text("SELECT asset_id FROM image_vector_subjects ORDER BY asset_id"), "a|b|c");

    // Matches the folder or the scope: a goes for its folder and b for its scope, which makes 2.
    EXPECT_EQ(store().removeDirectory("d1"), 2);
    EXPECT_EQ(text("SELECT asset_id FROM image_vector_subjects"), "c");
    // The vector rows must go with their subjects; c was published third and keeps row 3.
    EXPECT_EQ(text("SELECT rowid FROM image_vectors"), "3");
    EXPECT_EQ(store().removeDirectory("nothing"), 0);
    EXPECT_EQ(store().vectorCountsByDirectory(), (std::map<std::string, std::int64_t>{{"d2", 1}}));
}

TEST_F(ImageVectorStoreTest, PruneDeletesStaleSubjectsInBatchesOf500) {
    std::vector<test::SeedRow> rows;
    ImageVectorSubjectSet keep;
    for (int i = 0; i < 1301; ++i) {
        auto subject = stillSubject("asset-" + std::to_string(i));
        // The vectors alternate between [1, 0] and [0, 1]; pruning goes by subject, so their
        // values do not matter here.
        rows.push_back({subject, axis(2, i % 2)});
        if (i % 13 == 0) {
            // The stored subject has no time, so this entry protects it only if the comparison
            // leaves the time out. The comparison with keep near the end rests on the same rule.
            subject.timestampSeconds = 42.0;  // the time takes no part in identity
            keep.insert(subject);
        }
    }
    // 1,301 stored, 101 kept: 1,200 stale; one more stale is added below.
    seed(space(2), rows);
    auto extra = stillSubject("asset-other");
    store().publish(extra, embedding({1, 0}), kJune);
    // A prune for another recipe or dimension must leave even the stale rows alone.
    EXPECT_EQ(store().prune(keep, space(2, "other-recipe")), 0);
    EXPECT_EQ(store().prune(keep, space(3)), 0);
    EXPECT_EQ(count("image_vector_subjects"), 1302);

    std::vector<std::size_t> batchSizes;
    {
        // Traced in its own block, so that the queries after it are not recorded.
        test::StatementTrace trace(*store().writer());
        EXPECT_EQ(store().prune(keep, space(2)), 1201);
        // The trace keeps the statement text with its placeholders, so counting the question marks
        // gives the number of rows in a batch.
        for (const auto& s : trace.started())
            if (s.rfind("DELETE FROM image_vector_subjects WHERE row_id IN (", 0) == 0)
                batchSizes.push_back(std::count(s.begin(), s.end(), '?'));
        // Subjects go in batches, but vectors are deleted one statement per row.
        EXPECT_EQ(trace.countStarted("DELETE FROM image_vectors WHERE rowid = ?"), 1201u);
    }
    // 1,201 stale rows make two full batches and a last one of 201. A total that 500 divides would
    // not show that the short batch is handled.
    EXPECT_EQ(batchSizes, (std::vector<std::size_t>{500, 500, 201}));
    EXPECT_EQ(count("image_vector_subjects"), 101);
    EXPECT_EQ(count("image_vectors"), 101);
    EXPECT_EQ(store().publishedSubjects(space(2)), keep);
    // Pruning again with the same set finds nothing stale.
    EXPECT_EQ(store().prune(keep, space(2)), 0);
}

TEST_F(ImageVectorStoreTest, ListingIsByScopeAndForTheStoredSpaceOnly) {
    auto video = stillSubject("v", "dir-2");
    video.candidateID = "v#video-thumbnail-v2";
    video.candidateKind = VisualEmbeddingCandidateKind::videoThumbnail;
    video.timestampSeconds = 10.0;
    store().publish(stillSubject("a"), embedding({1, 0}), kJune);
    store().publish(video, embedding({0, 1}), kJune);
    // Written with SQL, because the enumeration has no value for an unknown kind.
    sql("UPDATE image_vector_subjects SET candidate_kind = 'unknown-kind' WHERE asset_id = 'a'");

    auto all = store().publishedSubjects(space(2));
    EXPECT_EQ(all, (ImageVectorSubjectSet{stillSubject("a"), video}));  // an unknown kind reads as a still image
    // Checked on its own, since comparing the sets does not look at the time.
    EXPECT_EQ(all.find(video)->timestampSeconds, 10.0);
    EXPECT_EQ(store().publishedSubjects(space(2), "dir-2"), ImageVectorSubjectSet{video});
    EXPECT_THAT(store().publishedSubjects(space(2), "none"), IsEmpty());
    // Asking for a space the store does not hold gives an empty list, not an error.
    EXPECT_THAT(store().publishedSubjects(space(2, "recipe-b")), IsEmpty());
    EXPECT_THAT(store().publishedSubjects(space(3)), IsEmpty());
}

TEST_F(ImageVectorStoreTest, StoredEmbeddingsAreReadBackAndChecked) {
    const std::vector<float> unit = {0.6f, 0.8f};
    store().publish(stillSubject("a"), embedding(unit), kJune);
    EXPECT_EQ(store().storedEmbedding("a", "rev-1", "a#still-image-v1", space(2)), embedding(unit));
    // Another revision, recipe or dimension is a plain miss and gives nullopt; the errors further
    // down are for a row that is found but cannot be used.
    EXPECT_EQ(store().storedEmbedding("a", "rev-0", "a#still-image-v1", space(2)), std::nullopt);
    EXPECT_EQ(store().storedEmbedding("a", "rev-1", "a#still-image-v1", space(2, "recipe-b")), std::nullopt);
    EXPECT_EQ(store().storedEmbedding("a", "rev-1", "a#still-image-v1", space(4)), std::nullopt);

    // A damaged file: the vector table replaced by a plain one holding bad blobs.
    sql("DROP TABLE image_vectors; CREATE TABLE image_vectors(vector BLOB, scope_id TEXT, candidate_kind TEXT);"
        "INSERT INTO image_vectors(rowid, vector) VALUES (1, X'000000000000')");
    // Six bytes are not a whole number of four-byte floats, so decoding fails before the vector
    // itself can be checked, and with a different error type.
    try {
        store().storedEmbedding("a", "rev-1", "a#still-image-v1", space(2));
        ADD_FAILURE() << "read a 6-byte vector";
    } catch (const Vec1VectorEncodingError& e) {
        EXPECT_EQ(e.byteCount(), 6);
    }
    struct Bad {
        const char* blob;
        EmbeddingVectorError::Kind kind;
    } bad[] = {
        {"X'0000803F'", EmbeddingVectorError::Kind::dimensionMismatch},
        {"X'0000004000000000'", EmbeddingVectorError::Kind::notNormalized},  // [2, 0]
        {"X'0000C07F00000000'", EmbeddingVectorError::Kind::nonFiniteVector},
        {"X''", EmbeddingVectorError::Kind::emptyVector},
    };
    // These blobs all divide into floats, so the checks on the vector decide. One component where
    // the space has two is a wrong dimension, while none at all is reported as empty; [2, 0] has
    // length 2, not 1.
    for (const auto& b : bad) {
        // The table is a plain one by now, so it takes blobs of any length.
        sql(std::string("UPDATE image_vectors SET vector = ") + b.blob + " WHERE rowid = 1");
        try {
            store().storedEmbedding("a", "rev-1", "a#still-image-v1", space(2));
            ADD_FAILURE() << b.blob;
        } catch (const EmbeddingVectorError& e) {
            EXPECT_EQ(e.kind(), b.kind) << b.blob;
        }
    }
}

TEST_F(ImageVectorStoreTest, CheckpointTruncatesTheLog) {
    for (int i = 0; i < 20; ++i) store().publish(stillSubject("a" + std::to_string(i)), embedding({1, 0}), kJune);
    const std::filesystem::path wal = path().string() + "-wal";
    // Makes sure that there is something to truncate, or the check below would prove nothing. The
    // sizes are read while the store is open, as SQLite normally deletes the log when the last
    // connection closes.
    ASSERT_GT(std::filesystem::file_size(wal), 0u);
    store().checkpoint();
    EXPECT_EQ(std::filesystem::file_size(wal), 0u);
    // The rows must have reached the main file before the log was emptied.
    EXPECT_EQ(count("image_vector_subjects"), 20);
}

TEST_F(ImageVectorStoreTest, OpenUsesTheSupportFolder) {
    // Set before open(), which derives its folder from this variable; the test then works in its
    // temporary folder and not in the user's own data.
    test::ScopedEnvironment data("XDG_DATA_HOME", (m_folder.path() / "data").string());
    auto opened = ImageVectorRepository::open();
    opened->publish(stillSubject("a"), embedding({1, 0}), kJune);
    const auto file = m_folder.path() / "data" / "Tovrin" / "image-embeddings.sqlite";
    EXPECT_EQ(ImageVectorRepository::defaultDatabasePath(), file);
    // Closed first, so that the rows read below come from the file and not from a store that is
    // still open.
    opened.reset();
    // Opened by its explicit path, which shows that open() wrote to that very file; no migration
    // is left to run there, and the published row is found.
    ImageVectorRepository again(file);
    EXPECT_THAT(again.appliedAtOpen(), IsEmpty());
    EXPECT_EQ(again.vectorCountsByDirectory(), (std::map<std::string, std::int64_t>{{"dir-1", 1}}));
}

}  // namespace
}  // namespace tovrin
