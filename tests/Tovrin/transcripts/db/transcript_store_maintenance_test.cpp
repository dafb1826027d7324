/*
 * Runs the store's housekeeping against a real database file: statistics and size queries,
 * forgetting a folder, and vacuuming. The tests fill the index through the fixture, call one
 * maintenance operation, then read the tables back with plain SQL or the store's own queries.
 * Forgetting goes through a helper that opens the write and the transaction itself, so the tests
 * also cover what a caller sees when that transaction fails.
 */
#include "store_fixture.h"
#include "tests/support/scoped_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::unixTime;
using Forgotten = TranscriptStore::ForgottenDirectoryData;
using Surviving = std::map<std::string, LibrarySurvivingAssetLocation>;

class TranscriptStoreMaintenanceTest : public test::TranscriptStoreFixture {
protected:
    // Passes the counts out through a captured local, since they are produced inside the nested
    // write and transaction callbacks. If forgetDirectory throws, the exception leaves this helper
    // and no counts are returned.
    Forgotten forget(const std::string& folder, const std::set<std::string>& removed, const Surviving& surviving) {
        Forgotten data;
        store().writer()->write([&](Connection& c) {
            c.transaction([&] { data = TranscriptStore::forgetDirectory(c, folder, removed, surviving); });
        });
        return data;
    }
    // Joins path and folder into one string per row, so a single ordered comparison shows both
    // which files remain and where each is filed.
    std::vector<std::string> transcripts() {
        return column("SELECT file_path || ' ' || directory_path FROM transcripts ORDER BY file_path");
    }
};

TEST_F(TranscriptStoreMaintenanceTest, StatisticsRecentAndRetainedOfAnEmptyIndex) {
    EXPECT_EQ(store().statistics("r"), (TranscriptStore::TranscriptionStatistics{0, 0, 0.0, 0}));
    EXPECT_THAT(store().recentTranscripts(), IsEmpty());
    EXPECT_THAT(store().retainedDirectoryCounts(), IsEmpty());
}

// The segments add up as 3 + 0 + 1 = 4, and at two seconds each they give the 8.0 seconds. A file
// without segments still counts as a transcript. Only x.mov is embedded, so its three segments are
// the three vectors.
TEST_F(TranscriptStoreMaintenanceTest, StatisticsAndRetainedCountsOfEveryRecipe) {
    index("/m/a/x.mov", "/m/a", {"one", "two", "three"});
    index("/m/a/y.mov", "/m/a", {});
    index("/m/b/z.mov", "/m/b", {"four"});
    embed("/m/a/x.mov", "r1");
    EXPECT_EQ(store().statistics("r1"), (TranscriptStore::TranscriptionStatistics{3, 4, 8.0, 3}));
    // Embeddings are counted per recipe: the vectors stored under r1 do not show up for r2.
    EXPECT_EQ(store().statistics("r2").embeddingCount, 0);
    EXPECT_EQ(store().retainedDirectoryCounts(),
              (std::map<std::string, TranscriptStore::RetainedDirectoryCounts>{{"/m/a", {2, 3, 3}}, {"/m/b", {1, 1, 0}}}));
}

TEST_F(TranscriptStoreMaintenanceTest, RecentTranscriptsAreTheFifteenNewest) {
    for (int i = 0; i < 20; ++i) {
        // Each file gets its own minute, so newest-first order has no ties. Files run from 100 to
        // 119, and the fifteen newest end at 105.
        m_now = unixTime(1'700'000'000 + i * 60);
        index("/m/a/" + std::to_string(100 + i) + ".mov", "/m/a", {"x"});
    }
    auto recent = store().recentTranscripts();
    ASSERT_EQ(recent.size(), 15u);
    EXPECT_EQ(recent.front(), (TranscriptStore::RecentTranscriptRow{"/m/a/119.mov", "/m/a", "en-US", 2.0, 1,
                                                                     unixTime(1'700'000'000 + 19 * 60)}));
    EXPECT_EQ(recent.back().filePath, "/m/a/105.mov");
}

TEST_F(TranscriptStoreMaintenanceTest, DatabaseSizeMeasuresOnlyTheSupportFoldersMainFile) {
    const auto data = m_folder.path() / "data";
    // Has to come before the calls without an argument, which look below this data folder instead
    // of the user's own.
    test::ScopedEnvironment dataHome("XDG_DATA_HOME", data.string());
    EXPECT_FALSE(TranscriptStore::databaseSizeBytes());
    EXPECT_FALSE(std::filesystem::exists(data / "Tovrin"));  // looking never creates the folder
    std::filesystem::create_directories(data / "Tovrin");
    std::filesystem::copy_file(dbPath(), data / "Tovrin" / "transcripts.sqlite");
    EXPECT_EQ(TranscriptStore::databaseSizeBytes(), std::int64_t(std::filesystem::file_size(dbPath())));
    EXPECT_FALSE(TranscriptStore::databaseSizeBytes(m_folder.path() / "missing.sqlite"));
    // A directory exists at this path but is not a database file, so it has no size either.
    EXPECT_FALSE(TranscriptStore::databaseSizeBytes(m_folder.path()));
}

TEST_F(TranscriptStoreMaintenanceTest, DatabaseFileSizeIsTheOpenedFileAloneWhereverItLives) {
    index("/m/a/1.mov", "/m/a", {"some words"});
    EXPECT_EQ(store().databaseFileSize(), std::int64_t(std::filesystem::file_size(dbPath())));
    EXPECT_TRUE(std::filesystem::exists(dbPath().string() + "-wal")) << "the journal is not counted";
    // Gone from under the store: nothing, no failure.
    std::filesystem::rename(dbPath(), m_folder.path() / "moved.sqlite");
    EXPECT_EQ(store().databaseFileSize(), std::nullopt);
}

// The outcome depends on the file's asset. No asset, a removed asset, or a survivor whose new path
// already has a transcript: deleted. A survivor at the same path: only re-filed under its new
// folder. A survivor at a free path: moved. An asset in neither set (f-other): left as it is.
TEST_F(TranscriptStoreMaintenanceTest, ForgetDeletesMovesAndRefilesByAsset) {
    index("/m/f/a-none.mov", "/m/f", {"none"});
    index("/m/f/b-removed.mov", "/m/f", {"removed"}, "removed");
    index("/m/f/c-here.mov", "/m/f", {"here words"}, "here");
    index("/m/f/d-moves.mov", "/m/f", {"moves words", "again"}, "moves");
    index("/m/f/e-taken.mov", "/m/f", {"taken"}, "taken");
    index("/m/f/f-other.mov", "/m/f", {"other"}, "other");
    index("/m/g/taken.mov", "/m/g", {"already there"});
    index("/m/h/keep.mov", "/m/h", {"keep"});
    for (auto file : {"/m/f/c-here.mov", "/m/f/d-moves.mov", "/m/f/b-removed.mov"}) embed(file);
    // Taken before the move, to show later that the segments keep their IDs and are not deleted
    // and inserted again.
    const auto movingIDs = segmentIDs("/m/f/d-moves.mov");
    store().saveExclusion({"/m/f/x.mov", "/m/f", std::nullopt, std::nullopt, unixTime(1)});
    store().saveExclusion({"/m/h/x.mov", "/m/h", std::nullopt, std::nullopt, unixTime(1)});
    store().saveSettledOutcome({"/m/f/s.mov", "/m/f", TranscriptionSettledOutcome::Kind::failed, std::nullopt, unixTime(1), unixTime(2)});
    store().saveOutputRule("/m/f", "clip", "fixedFolder", "/o");
    store().saveOutputRule("/m/f", "snapshot", "fixedFolder", "/o");
    store().saveOutputRule("/m/h", "clip", "fixedFolder", "/o");

    const Surviving surviving{{"here", {"here", "/m/f/c-here.mov", "/m/parent"}},
                              {"moves", {"moves", "/m/g/d.mov", "/m/g"}},
                              {"taken", {"taken", "/m/g/taken.mov", "/m/g"}}};
    // Three transcripts are deleted (a-none, b-removed, e-taken), then one exclusion, one settled
    // outcome and two output rules. Moved and re-filed transcripts are not counted.
    EXPECT_EQ(forget("/m/f", {"removed"}, surviving), (Forgotten{3, 1, 1, 2}));

    EXPECT_THAT(transcripts(), ElementsAre("/m/f/c-here.mov /m/parent", "/m/f/f-other.mov /m/f", "/m/g/d.mov /m/g",
                                           "/m/g/taken.mov /m/g", "/m/h/keep.mov /m/h"));
    EXPECT_EQ(segmentIDs("/m/g/d.mov"), movingIDs);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM segments WHERE file_path LIKE '/m/f/%' AND file_path NOT IN "
                     "('/m/f/c-here.mov', '/m/f/f-other.mov')"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcript_vectors"), 3);  // b's vector went with it
    // The moved and re-filed vectors answer for their new folders only.
    EXPECT_THAT(nearestFiles("/m/g"), ElementsAre("/m/g/d.mov#0", "/m/g/d.mov#1"));
    EXPECT_THAT(nearestFiles("/m/parent"), ElementsAre("/m/f/c-here.mov#0"));
    // f-other is still filed here but was never embedded, so the folder has no vectors left to
    // answer with.
    EXPECT_THAT(nearestFiles("/m/f"), IsEmpty());
    EXPECT_THAT(column("SELECT file_path FROM transcription_exclusions"), ElementsAre("/m/h/x.mov"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcription_settled_outcomes"), 0);
    EXPECT_THAT(column("SELECT directory_path FROM output_rules"), ElementsAre("/m/h"));

    // Repeating the call changes nothing, even though f-other is still filed under the folder.
    EXPECT_EQ(forget("/m/f", {"removed"}, surviving), (Forgotten{0, 0, 0, 0}));
    // SQLite's full-text self-check: a damaged index makes the insert itself fail, so no
    // expectation is needed.
    store().writer()->write([](Connection& c) { c.execute("INSERT INTO segments_fts(segments_fts) VALUES ('integrity-check')"); });
}

TEST_F(TranscriptStoreMaintenanceTest, ForgetTouchesTheLegacyTableOnlyWhileItExists) {
    index("/m/f/a.mov", "/m/f", {"a"});
    store().writer()->write([](Connection& c) {
        c.execute("INSERT INTO transcription_directories VALUES ('/m/f', 1, '2024-01-01 00:00:00', NULL), "
                  "('/m/h', 1, '2024-01-01 00:00:00', NULL)");
    });
    EXPECT_EQ(forget("/m/f", {}, {}).transcriptCount, 1);
    EXPECT_THAT(column("SELECT directory_path FROM transcription_directories"), ElementsAre("/m/h"));
    // With the table gone, the next forget must still succeed instead of failing on a missing
    // table.
    store().writer()->write([](Connection& c) { TranscriptStore::dropLegacyTranscriptionDirectories(c); });
    index("/m/f/b.mov", "/m/f", {"b"});
    EXPECT_EQ(forget("/m/f", {}, {}).transcriptCount, 1);
}

TEST_F(TranscriptStoreMaintenanceTest, AFailedForgetRollsBackWithTheCallersWrite) {
    index("/m/f/a.mov", "/m/f", {"a"}, "moves");
    index("/m/f/b.mov", "/m/f", {"b"});
    embed("/m/f/a.mov");
    store().saveExclusion({"/m/f/x.mov", "/m/f", std::nullopt, std::nullopt, unixTime(1)});
    // Dropping a table that forgetting needs makes it fail. This is a separate, earlier write, so
    // the rollback does not bring the table back.
    store().writer()->write([](Connection& c) { c.execute("DROP TABLE output_rules"); });
    EXPECT_THROW(forget("/m/f", {}, {{"moves", {"moves", "/m/g/a.mov", "/m/g"}}}), DatabaseError);
    EXPECT_THAT(transcripts(), ElementsAre("/m/f/a.mov /m/f", "/m/f/b.mov /m/f"));
    // The vector answers for the old folder again, so the rollback covers the vectors as well as
    // the transcript rows.
    EXPECT_THAT(nearestFiles("/m/f"), ElementsAre("/m/f/a.mov#0"));
    EXPECT_EQ(store().exclusions().size(), 1u);
}

TEST_F(TranscriptStoreMaintenanceTest, VacuumReturnsFreePagesAndKeepsTheSchema) {
    for (int i = 0; i < 10; ++i) {
        std::vector<std::string> texts;
        // Numbers step by 1000 per file and stay below 400 within one, so no two texts are equal
        // and the rows fill many pages.
        for (int j = 0; j < 400; ++j) texts.push_back("segment " + std::to_string(i * 1000 + j) + " words w" + std::to_string(j));
        index("/m/a/" + std::to_string(i) + ".mov", "/m/a", texts);
    }
    const auto pagesBefore = scalar("PRAGMA page_count");
    store().deleteAllTranscripts();
    // Makes the later zero meaningful: deleting rows leaves free pages inside the file, and only
    // the vacuum gives them back.
    EXPECT_GT(scalar("PRAGMA freelist_count"), 0);
    store().vacuum();
    EXPECT_EQ(scalar("PRAGMA freelist_count"), 0);
    EXPECT_LT(scalar("PRAGMA page_count"), pagesBefore);
    EXPECT_EQ(store().appliedMigrations(), TranscriptStore::migrationNames());
    index("/m/a/again.mov", "/m/a", {"after vacuum"});
    // Indexing and full-text search must still work together on the rebuilt file. All earlier rows
    // are deleted, so the new segment is the only hit.
    EXPECT_EQ(store().searchSegments("vacuum", std::nullopt, std::nullopt).size(), 1u);
}

}  // namespace
}  // namespace tovrin
