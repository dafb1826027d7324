/*
 * Runs the transcript database against real SQLite files in a temporary folder and checks its
 * schema, its migrations and the rows they leave behind. The migration tests share a pattern: a
 * store whose migrator stops at a named earlier migration writes rows and closes at the end of its
 * scope, then the same path is opened with later migrations and the rows are compared. The first
 * store has to finish before the second opens, since the file is what carries the data between
 * them. Checks read the tables with plain SQL, on the store's writer or on a separate connection
 * that bypasses the store.
 */
#include "Tovrin/transcripts/transcripts.h"

#include "Tovrin/core/protected_migration.h"
#include "Tovrin/transcripts/detail/summary_columns.h"
#include "Tovrin/vec1/vec1.h"
#include "store_fixture.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <set>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Order matters, because the tests compare this list element by element with what the store
// reports. Two names begin with v8, so from v8-vec1-vectors on the position runs one ahead of the
// number: v10 is the eleventh entry and v15 the sixteenth. The counts 11, 16 and 5 in the tests
// below follow from that and change when a migration is added.
const std::vector<std::string> kAllMigrations = {
    "v1",
    "v2-embeddings",
    "v3-output-rules",
    "v4-provenance",
    "v5-media-identity",
    "v6-media-bookmark",
    "v7-transcription-exclusions",
    "v8-transcription-settled-outcomes",
    "v8-vec1-vectors",
    "v9-vec1-row-metadata",
    "v10-directory-scoped-vectors",
    "v11-protected-migration-boundary",
    "v12-transcript-completion",
    "v13-file-path-summary-index",
    "v14-folded-full-text-index",
    "v15-ranked-prefix-lists",
};

// Collects the first column of each result row as text. A NULL turns into the text "NULL", so it
// shows up in a comparison instead of passing for an empty string; a query without rows gives an
// empty vector.
std::vector<std::string> column(Connection& c, const std::string& sql) {
    std::vector<std::string> out;
    Statement s = c.prepare(sql);
    while (s.step()) out.push_back(s.isNull(0) ? "NULL" : s.columnText(0));
    return out;
}

using test::scalar;

// A plain connection to the file, as another process of ours would open it:
// the vector extension and the full-text tokenizer, nothing else of the store.
Connection outside(const std::filesystem::path& path) {
    DatabaseOptions options;
    // The callers let a store create and migrate the file first, so this side only opens what is
    // already there.
    options.create = false;
    options.prepare = [](Connection& c) {
        // Both registrations are needed before the schema can be used: transcript_vectors is a
        // virtual table of the vec1 module and segments_fts names a custom tokenizer, and SQLite
        // refuses either table on a connection that does not know them.
        Vec1Extension::registerOn(c);
        TranscriptFullText::registerOn(c);
    };
    return Connection::open(path, options);
}

// Writes one transcript and its segments with raw SQL, so it also works on files stopped at an old
// migration. It names only columns those early schemas have; later columns take their defaults.
// The transcript goes in first because segments.file_path refers to it. With segments = 0 only the
// transcript row is written.
void insertTranscript(Connection& c, const std::string& file, const std::string& folder, int segments) {
    Statement t = c.prepare(
        "INSERT INTO transcripts(file_path, directory_path, language, engine, duration_seconds, segment_count, "
        "media_mtime, sidecar_mtime, indexed_at) VALUES (?, ?, 'en', 'whisper', 60.5, ?, 1.5, 2.5, "
        "'2024-05-01 13:45:30.250')");
    t.bind(1, file).bind(2, folder).bind(3, segments);
    t.step();
    Statement s = c.prepare(
        "INSERT INTO segments(file_path, segment_index, start_seconds, end_seconds, text) VALUES (?, ?, ?, ?, ?)");
    for (int i = 0; i < segments; ++i) {
        // A stepped SQLite statement must be reset before it can take new bindings, so the reset
        // opens each round.
        s.reset();
        // Segments last 1.5 seconds and start 2 seconds apart: for i = 1 the row runs from 2.0 to
        // 3.5 and reads "segment 1 of " plus the path. The word "segment" is what the full-text
        // checks search for.
        s.bind(1, file).bind(2, i).bind(3, i * 2.0).bind(4, i * 2.0 + 1.5).bind(5, "segment " + std::to_string(i) + " of " + file);
        s.step();
    }
}

// GoogleTest builds a new fixture object for each test, so no test sees another's database. Stores
// are locals of the test bodies and are therefore closed before m_folder is destroyed.
class TranscriptStoreTest : public ::testing::Test {
protected:
    std::filesystem::path dbPath() const { return m_folder.path() / "transcripts.sqlite"; }
    test::TempFolder m_folder;
};

// Opens a new file twice and then compares the finished schema with literal expectations. The
// first open must run the whole list; the second must find the names recorded in the file and run
// nothing.
TEST_F(TranscriptStoreTest, freshFileRunsAllMigrationsOnceAndHasTheWholeSchema) {
    {
        TranscriptStore store(dbPath());
        EXPECT_THAT(store.migrationsAppliedAtOpen(), ElementsAreArray(kAllMigrations));
        EXPECT_THAT(store.appliedMigrations(), ElementsAreArray(kAllMigrations));
    }
    TranscriptStore again(dbPath());
    EXPECT_THAT(again.migrationsAppliedAtOpen(), IsEmpty());
    EXPECT_THAT(TranscriptStore::migrationNames(), ElementsAreArray(kAllMigrations));

    // The schema is read from outside the store, so the checks see what is in the file and not
    // what the store believes about it.
    auto c = outside(dbPath());
    // The column order counts as well as the names, because tableColumns is compared with a
    // vector. A migration that adds a column has to extend the matching entry here.
    const std::map<std::string, std::vector<std::string>> expectedColumns = {
        {"transcripts", {"file_path", "directory_path", "language", "engine", "duration_seconds", "segment_count",
                         "media_mtime", "sidecar_mtime", "indexed_at", "asset_id", "has_origin", "volume_uuid",
                         "document_id", "bookmark", "completion_state", "finalized_through_seconds", "failure_code"}},
        {"segments", {"id", "file_path", "segment_index", "start_seconds", "end_seconds", "text"}},
        {"segments_fts", {"text"}},
        {"output_rules", {"directory_path", "output_type", "mode", "destination_path"}},
        {"transcription_exclusions", {"file_path", "directory_path", "bookmark", "media_mtime", "created_at"}},
        {"transcription_settled_outcomes",
         {"file_path", "directory_path", "kind", "message", "media_mtime", "settled_at"}},
        {"transcription_directories", {"directory_path", "enabled", "enabled_at", "last_scanned_at"}},
        {"transcript_vector_state", {"singleton_id", "recipe_identifier", "dimension", "generation"}},
        {"transcript_vector_skips", {"segment_id", "recipe_identifier"}},
        {"transcript_vector_rows", {"segment_id", "recipe_identifier"}},
        {"transcript_vectors", {"vector", "directory_path"}},
        {"segment_rank_terms", {"term", "rows"}},
        {"segment_rank_limits", {"term", "tf", "max_length", "last_path", "last_index", "last_id"}},
        {"segment_rank_leaders", {"term", "tf", "length", "segment_id"}},
        {"segment_rank_state", {"singleton_id", "built_rows"}},
    };
    for (const auto& [table, columns] : expectedColumns) EXPECT_EQ(c.tableColumns(table), columns) << table;
    EXPECT_FALSE(c.tableExists("segment_embeddings"));
    // ElementsAre is exact, so a trigger that is missing and one that was left behind both fail
    // here.
    EXPECT_THAT(column(c, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
                ElementsAre("segment_rank_ad", "segment_rank_ai", "segment_rank_au", "segments_ad", "segments_ai",
                            "segments_au"));
    // SQLite keeps the CREATE text as it was written, line break included, so even a change of
    // spacing in the migration's statement shows up in this check.
    EXPECT_THAT(column(c, "SELECT sql FROM sqlite_master WHERE name = 'transcript_vectors'"),
                ElementsAre("CREATE VIRTUAL TABLE transcript_vectors\nUSING vec1(vector, directory_path)"));
    auto fts = column(c, "SELECT sql FROM sqlite_master WHERE name = 'segments_fts'");
    // An assertion that ends the test is needed here, since the loop below indexes fts[0]. The
    // three options make segments_fts an external-content index: it reads the text from segments
    // by id, and the triggers have to keep it in step.
    ASSERT_EQ(fts.size(), 1u);
    for (const char* option : {"content='segments'", "content_rowid='id'", "tokenize='tovrin_search_text'"})
        EXPECT_NE(fts[0].find(option), std::string::npos) << option;
    // Declared types and defaults, as PRAGMA table_info reports them.
    EXPECT_THAT(column(c, "SELECT type || ':' || \"notnull\" || ':' || ifnull(dflt_value, '-') FROM "
                          "pragma_table_info('transcripts') WHERE name IN ('has_origin', 'completion_state', "
                          "'finalized_through_seconds', 'duration_seconds', 'indexed_at') ORDER BY cid"),
                ElementsAre("DOUBLE:1:-", "DATETIME:1:-", "BOOLEAN:1:0", "TEXT:1:'complete'", "DOUBLE:0:-"));
    // Cascades from segments, indexed foreign keys.
    EXPECT_THAT(column(c, "SELECT \"table\" || '.' || \"from\" || ':' || on_delete FROM pragma_foreign_key_list('transcript_vector_rows')"),
                ElementsAre("segments.segment_id:CASCADE"));
    // A delete of a transcript takes its segments along, but a changed file_path is not passed on.
    // Moving segments to a new path therefore takes a second transcript row to point them at, as
    // the cascade test further down does.
    EXPECT_THAT(column(c, "SELECT \"table\" || '.' || \"from\" || ':' || on_delete || ':' || on_update FROM pragma_foreign_key_list('segments')"),
                ElementsAre("transcripts.file_path:CASCADE:NO ACTION"));
    // The condition sql IS NOT NULL leaves out the indexes SQLite makes by itself for PRIMARY KEY
    // and UNIQUE; those have no CREATE text.
    EXPECT_THAT(column(c, "SELECT name FROM pragma_index_info((SELECT name FROM sqlite_master WHERE type = 'index' "
                          "AND tbl_name = 'transcript_vector_rows' AND sql IS NOT NULL))"),
                ElementsAre("recipe_identifier"));
    EXPECT_THAT(column(c, "SELECT m.tbl_name || '.' || i.name FROM sqlite_master m, pragma_index_info(m.name) i "
                          "WHERE m.type = 'index' AND m.sql IS NOT NULL AND m.tbl_name NOT LIKE 'transcript_vectors_%' "
                          "AND m.tbl_name <> 'transcript_migrations' AND m.name <> 'transcripts_file_path_summary' ORDER BY 1"),
                ElementsAre("segment_rank_leaders.segment_id", "segments.file_path", "transcript_vector_rows.recipe_identifier",
                            "transcription_exclusions.directory_path", "transcription_settled_outcomes.directory_path",
                            "transcripts.directory_path"));
    // The file-name search's index: the path first, then every column a summary reads.
    EXPECT_THAT(column(c, "SELECT name FROM pragma_index_info('transcripts_file_path_summary') ORDER BY seqno"),
                ElementsAre("file_path", "directory_path", "language", "engine", "duration_seconds", "segment_count",
                            "media_mtime", "sidecar_mtime", "completion_state", "finalized_through_seconds", "failure_code"));
}

TEST_F(TranscriptStoreTest, connectionsRunWithForeignKeysWalAndBusyTimeout) {
    TranscriptStore store(dbPath());
    store.writer()->read([](Connection& c) {
        EXPECT_EQ(scalar(c, "PRAGMA foreign_keys"), 1);
        EXPECT_EQ(column(c, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
        // The extension is attached: the vec1 table answers.
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM transcript_vectors"), 0);
    });
}

// A file stopped at v10 gets one transcript with two segments and two vectors, and the full open
// then adds the remaining five migrations. The old transcript must come out as complete, with
// neither a finalized time nor a failure code.
TEST_F(TranscriptStoreTest, partialFileGainsTheLastTwoAndRowsReadComplete) {
    {
        TranscriptStore early(dbPath(), TranscriptStore::migrator("v10-directory-scoped-vectors"));
        EXPECT_EQ(early.migrationsAppliedAtOpen().size(), 11u);
        early.writer()->write([](Connection& c) {
            // The finished table has 17 columns; the three completion columns arrive only with
            // v12, so at most 14 may exist here.
            EXPECT_FALSE(c.tableColumns("transcripts").size() > 14);
            insertTranscript(c, "/m/a.mov", "/m", 2);
            c.execute("INSERT INTO transcription_directories VALUES ('/m', 1, '2024-05-01 13:45:30.250', NULL)");
        });
        // The segment ids 1 and 2 are those of the first two rows inserted into a new file. The
        // vectors go in after the write above has returned, since each id must belong to a stored
        // segment.
        early.vectorRepository().storeEmbeddings({{1, {1, 0}}, {2, {0, 1}}}, "r");
    }
    TranscriptStore store(dbPath());
    EXPECT_THAT(store.migrationsAppliedAtOpen(),
                ElementsAre("v11-protected-migration-boundary", "v12-transcript-completion", "v13-file-path-summary-index",
                            "v14-folded-full-text-index", "v15-ranked-prefix-lists"));
    store.writer()->read([](Connection& c) {
        EXPECT_THAT(column(c, "SELECT completion_state || ':' || ifnull(finalized_through_seconds, 'none') || ':' || "
                              "ifnull(failure_code, 'none') FROM transcripts"),
                    ElementsAre("complete:none:none"));
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM segments"), 2);
        // Vectors pass the protected check untouched.
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM transcript_vectors"), 2);
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM transcript_vector_rows"), 2);
        auto legacy = TranscriptStore::legacyTranscriptionDirectories(c);
        // Stops the test when the list is empty, because the next lines index legacy[0].
        ASSERT_EQ(legacy.size(), 1u);
        EXPECT_EQ(legacy[0].path, "/m");
        EXPECT_TRUE(legacy[0].enabled);
        // The stored text 2024-05-01 13:45:30.250 is read as UTC, which gives 1714571130.25
        // seconds since 1970. The tolerance of a millisecond leaves room for rounding in the date
        // conversion.
        EXPECT_NEAR(legacy[0].enabledAtSeconds, 1714571130.25, 1e-3);
    });
}

// Here the legacy table is gone before the later migrations start, which must not stop them. That
// differs from the next test, where a table disappears during a migration and the open fails.
TEST_F(TranscriptStoreTest, droppedLegacyTableStillMigrates) {
    {
        TranscriptStore early(dbPath(), TranscriptStore::migrator("v10-directory-scoped-vectors"));
        early.writer()->write([](Connection& c) { TranscriptStore::dropLegacyTranscriptionDirectories(c); });
        // With the table dropped the reader has to return an empty list and not fail on the
        // missing table.
        early.writer()->read([](Connection& c) { EXPECT_THAT(TranscriptStore::legacyTranscriptionDirectories(c), IsEmpty()); });
    }
    TranscriptStore store(dbPath());
    EXPECT_EQ(store.appliedMigrations().size(), 16u);
}

// Adds one harmful migration after v10 and expects the open to throw, with the eleven earlier
// migrations still recorded and the data as it was. Both cases use the same file, so the second
// also depends on the first having left no trace.
TEST_F(TranscriptStoreTest, injectedMigrationThatAltersProtectedDataFailsTheOpenAndKeepsEarlierOnes) {
    {
        TranscriptStore early(dbPath(), TranscriptStore::migrator("v10-directory-scoped-vectors"));
        early.writer()->write([](Connection& c) { insertTranscript(c, "/m/a.mov", "/m", 1); });
    }
    // sql is the body run under the protected check; kind and message are what the failed open
    // must report for it.
    struct Case {
        const char* name;
        const char* sql;
        ProtectedDatabaseMigrationError::Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {"v10a-change", "UPDATE transcripts SET language = 'fr'", ProtectedDatabaseMigrationError::Kind::protectedDataChanged,
         "Migration was blocked because protected data in transcripts changed."},
        {"v10b-drop", "DROP TABLE output_rules", ProtectedDatabaseMigrationError::Kind::protectedTableMissing,
         "Migration was blocked because protected table output_rules disappeared."},
    };
    for (const auto& testCase : cases) {
        // Each case starts from a fresh migrator. With a shared one the second case would still
        // hold v10a-change and fail on that before reaching its own step.
        Migrator migrator = TranscriptStore::migrator("v10-directory-scoped-vectors");
        std::string sql = testCase.sql;
        // The lambda holds its own copy of the SQL text, so the stored migration does not depend
        // on a local of this loop.
        migrator.add(testCase.name, [sql](Connection& c) {
            ProtectedDatabaseMigration::run(c, TranscriptStore::protectedTables(), [&](Connection& body) { body.execute(sql); });
        });
        try {
            TranscriptStore store(dbPath(), migrator);
            // Reached only when the open did not throw. ADD_FAILURE records the failure and goes
            // on, so the checks after the catch still run.
            ADD_FAILURE() << testCase.name << " opened";
        } catch (const ProtectedDatabaseMigrationError& e) {
            EXPECT_EQ(e.kind(), testCase.kind);
            EXPECT_STREQ(e.what(), testCase.message);
        }
        auto c = outside(dbPath());
        // Eleven names means the failed migration was not recorded, and "en" in the next check
        // means its UPDATE was undone along with it.
        EXPECT_EQ(Migrator(TranscriptStore::kMigrationTable).appliedNames(c).size(), 11u) << testCase.name;
        EXPECT_THAT(column(c, "SELECT language FROM transcripts"), ElementsAre("en"));
        EXPECT_TRUE(c.tableExists("output_rules"));
    }
    // The real migrations still apply afterwards.
    TranscriptStore store(dbPath());
    // Sixteen migrations less the eleven already in the file leaves five.
    EXPECT_EQ(store.migrationsAppliedAtOpen().size(), 5u);
}

// A library from before the summary index: the index is added, every row
// stays as it was, and file-name searches answer from the index alone with
// the rows they gave before; a file stopped before the completion columns
// still answers.
TEST_F(TranscriptStoreTest, summaryIndexMigrationKeepsRowsAndServesFileNameSearch) {
    // quote() turns NULL into the word NULL; without it one empty column would make the whole
    // joined row NULL and hide differences in the others. The query names the completion columns,
    // so it can run only from v12 on.
    const char* everything = "SELECT quote(file_path) || quote(directory_path) || quote(language) || quote(engine) || "
                             "quote(duration_seconds) || quote(segment_count) || quote(media_mtime) || quote(sidecar_mtime) || "
                             "quote(indexed_at) || quote(asset_id) || quote(completion_state) || "
                             "quote(finalized_through_seconds) || quote(failure_code) FROM transcripts ORDER BY file_path";
    // Both live outside the scopes below, because they carry what one store saw over to the next
    // one opened on the same file.
    std::vector<std::string> before;
    std::vector<TranscriptSummary> found;
    {
        TranscriptStore early(dbPath(), TranscriptStore::migrator("v11-protected-migration-boundary"));
        early.writer()->write([](Connection& c) {
            insertTranscript(c, "/m/talk1.mov", "/m", 2);
            insertTranscript(c, "/m/talk2.mov", "/m", 1);
            insertTranscript(c, "/n/talk10.mov", "/n", 1);
        });
        // The search matches anywhere in the path: "talk1" finds /m/talk1.mov and /n/talk10.mov
        // but not talk2.mov. Results come in path order, so the /n file is second.
        found = early.searchFilePaths("talk1", std::nullopt, 50);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[1].filePath, "/n/talk10.mov");
        // There is no finalized column at v11, so the value comes from the transcript's duration,
        // which insertTranscript sets to 60.5.
        EXPECT_EQ(found[1].finalizedThroughSeconds, 60.5);
    }
    {
        TranscriptStore through12(dbPath(), TranscriptStore::migrator("v12-transcript-completion"));
        through12.writer()->write([&](Connection& c) {
            c.execute("UPDATE transcripts SET completion_state = 'partial', finalized_through_seconds = 12.5, "
                      "failure_code = 'TVR-TRN-0002' WHERE file_path = '/m/talk2.mov'");
            // Taken after the UPDATE, so the comparison after v13 also covers the partial row's
            // values.
            before = column(c, std::string(everything));
        });
        // The UPDATE touched only talk2.mov, which "talk1" does not match, so the rows must equal
        // those from the v11 store even though the completion columns now exist.
        EXPECT_EQ(through12.searchFilePaths("talk1", std::nullopt, 50), found);
        // Replaces the baseline with all three files, the partial one included, for the comparison
        // once the index exists.
        found = through12.searchFilePaths("talk", std::nullopt, std::nullopt);
    }
    TranscriptStore store(dbPath());
    EXPECT_THAT(store.migrationsAppliedAtOpen(), ElementsAre("v13-file-path-summary-index", "v14-folded-full-text-index",
                                                             "v15-ranked-prefix-lists"));
    EXPECT_EQ(store.searchFilePaths("talk", std::nullopt, std::nullopt), found);
    // In path order the rows are /m/talk1, /m/talk2 and /n/talk10, so found[1] is the partial
    // transcript.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].completionState, TranscriptCompletion::State::partial);
    EXPECT_EQ(found[1].failureCode, "TVR-TRN-0002");
    store.writer()->read([&](Connection& c) {
        EXPECT_EQ(column(c, everything), before);
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM segments"), 4);
        EXPECT_EQ(column(c, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        // The search's shape reads the index and never the table.
        std::string plan;
        // The column list is the shared constant from the summary header, so the plan follows that
        // list when it changes. A column added there but not to the index would send SQLite back
        // to the table and fail this check. Column 3 of EXPLAIN QUERY PLAN holds the readable
        // description of a step.
        Statement explained = c.prepare(std::string("EXPLAIN QUERY PLAN SELECT ") + detail::kSummaryColumnList +
                                        " FROM transcripts WHERE file_path LIKE '%talk%' ORDER BY file_path LIMIT 50");
        while (explained.step()) plan += explained.columnText(3) + ";";
        EXPECT_NE(plan.find("COVERING INDEX transcripts_file_path_summary"), std::string::npos) << plan;
    });
}

// A library written before the folding index, holding texts that "porter
// unicode61" kept apart from what a query folds them to: the migration
// rebuilds the index from the stored segments alone (there are no sidecars
// here), every row stays as it was, and the triggers serve the new index.
TEST_F(TranscriptStoreTest, foldedIndexMigrationRebuildsTheIndexFromTheStoredSegments) {
    // Pairs of a prefix query and the snippet it must return, where \x01 and \x02 mark the start
    // and end of the highlight. The first three texts hold a ligature, full-width letters and a
    // sharp s, which match only after folding; the last is plain and works with both indexes. A \x
    // escape takes in every hex digit that follows, so text placed directly after one must not
    // start with 0-9 or a-f.
    const std::vector<std::pair<std::string, std::string>> found{
        {"\"file\"*", "\x01\ufb01le\x02 is here"},
        {"\"abc\"*", "\x01\uff21\uff22\uff23\x02 news"},
        {"\"strasse\"*", "\x01Stra\u00dfe\x02 map"},
        {"\"plain\"*", "\x01plain\x02 words"},
    };
    const char* everything = "SELECT id || '|' || file_path || '|' || segment_index || '|' || text FROM segments ORDER BY id";
    std::vector<std::string> before;
    {
        TranscriptStore early(dbPath(), TranscriptStore::migrator("v13-file-path-summary-index"));
        early.writer()->write([&](Connection& c) {
            // With 0 segments this writes just the transcript row, which the foreign key needs
            // before the four texts below can go in.
            insertTranscript(c, "/m/a.mov", "/m", 0);
            Statement s = c.prepare(
                "INSERT INTO segments(file_path, segment_index, start_seconds, end_seconds, text) VALUES ('/m/a.mov', ?, 0, 1, ?)");
            const char* texts[] = {"\ufb01le is here", "\uff21\uff22\uff23 news", "Stra\u00dfe map", "plain words"};
            for (int i = 0; i < 4; ++i) {
                s.reset();
                s.bind(1, i).bind(2, texts[i]);
                s.step();
            }
            before = column(c, everything);
        });
        // The fault: the old index misses three of them.
        for (const auto& [expression, snippet] : found)
            EXPECT_EQ(early.searchSegments(expression, std::nullopt, std::nullopt).size(), expression == "\"plain\"*" ? 1u : 0u)
                << expression;
    }
    TranscriptStore store(dbPath());
    // Only two migrations are left after v13, so the searches below run on an index rebuilt during
    // this open.
    EXPECT_THAT(store.migrationsAppliedAtOpen(), ElementsAre("v14-folded-full-text-index", "v15-ranked-prefix-lists"));
    for (const auto& [expression, snippet] : found) {
        const auto rows = store.searchSegments(expression, "/m", std::nullopt);
        ASSERT_EQ(rows.size(), 1u) << expression;
        EXPECT_EQ(rows[0].snippet, snippet) << "the highlight covers the text as written";
    }
    store.writer()->write([&](Connection& c) {
        // The rebuild may touch the index only: ids, positions and texts of the segments must read
        // as they did before.
        EXPECT_EQ(column(c, everything), before);
        EXPECT_THAT(column(c, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
                    ElementsAre("segment_rank_ad", "segment_rank_ai", "segment_rank_au", "segments_ad", "segments_ai",
                                "segments_au"));
        // This INSERT is an FTS5 command and adds no row. It raises an error when the index is
        // damaged, so getting past the line is the check.
        c.execute("INSERT INTO segments_fts(segments_fts) VALUES ('integrity-check')");
    });
    // The triggers keep the new index: a re-index replaces the entries, a delete removes them.
    store.indexTranscript("/m/a.mov", "/m", test::makeDocument({"\ufb01nal \ufb01le"}), test::unixTime(1), test::unixTime(2),
                          {});
    // The re-indexed document holds one segment with two ligatures, and a plain "final" must find
    // it. The next search shows that the earlier segments' entries went away with them.
    EXPECT_EQ(store.searchSegments("\"final\"", std::nullopt, std::nullopt).size(), 1u);
    EXPECT_TRUE(store.searchSegments("\"strasse\"*", std::nullopt, std::nullopt).empty());
    store.deleteTranscript("/m/a.mov");
    // The re-indexed text also contains a word that folds to "file", so this result is empty only
    // because the delete removed its entry.
    EXPECT_TRUE(store.searchSegments("\"file\"*", std::nullopt, std::nullopt).empty());
    store.writer()->write([](Connection& c) { c.execute("INSERT INTO segments_fts(segments_fts) VALUES ('integrity-check')"); });
}

// "v13" is just the start of a real name; the full name is required. The refusal comes while the
// migrator is being built, before a file is opened.
TEST_F(TranscriptStoreTest, unknownMigrationNameForAnEarlyStopIsRefused) {
    EXPECT_THROW(TranscriptStore::migrator("v13"), std::invalid_argument);
}

// Three vectors are stored, but only 1 and 2 have a segment. The migration must write rows for
// those two, leave out 99, and take the recipe r1 from the state table.
TEST_F(TranscriptStoreTest, rowMetadataMigrationRecordsOnlyVectorsOfExistingSegments) {
    {
        TranscriptStore early(dbPath(), TranscriptStore::migrator("v8-vec1-vectors"));
        early.writer()->write([](Connection& c) {
            insertTranscript(c, "/m/a.mov", "/m", 2);  // segment ids 1 and 2
            Statement v = c.prepare("INSERT INTO transcript_vectors(rowid, vector, directory_path) VALUES (?, ?, '/m')");
            for (std::int64_t id : {1, 2, 99}) {
                // Each vector has two values, in line with the dimension 2 written to the state
                // row below.
                std::vector<float> vector = {1.0f, static_cast<float>(id)};
                v.reset();
                v.bind(1, id).bind(2, Vec1VectorEncoding::encode(vector));
                v.step();
            }
            c.execute("INSERT INTO transcript_vector_state VALUES (1, 'r1', 2, 1)");
            // Segment 1 also has a skip under another recipe. It must neither keep the segment's
            // row from being written nor lend it the name r0.
            c.execute("INSERT INTO transcript_vector_skips VALUES (1, 'r0')");
        });
    }
    // Stops at v9 on purpose: the next migration empties the stored vectors, as the following test
    // shows, and the result of this one could not be seen any more.
    TranscriptStore through9(dbPath(), TranscriptStore::migrator("v9-vec1-row-metadata"));
    through9.writer()->read([](Connection& c) {
        EXPECT_THAT(column(c, "SELECT segment_id || ':' || recipe_identifier FROM transcript_vector_rows ORDER BY segment_id"),
                    ElementsAre("1:r1", "2:r1"));
    });
}

// The three segments start in different states: 1 has a vector, 2 is skipped and 3 has neither.
// Once the vectors are emptied, 1 joins 3 as pending while 2 keeps its skip, which gives the 2
// expected below.
TEST_F(TranscriptStoreTest, directoryScopedVectorsMigrationEmptiesVectorsButKeepsSkips) {
    {
        TranscriptStore early(dbPath(), TranscriptStore::migrator("v9-vec1-row-metadata"));
        early.writer()->write([](Connection& c) {
            insertTranscript(c, "/m/a.mov", "/m", 3);
            std::vector<float> vector = {1.0f, 0.0f};
            // The rowid of a vector is the id of its segment; that is the link between the two
            // tables.
            Statement v = c.prepare("INSERT INTO transcript_vectors(rowid, vector, directory_path) VALUES (1, ?, '/m')");
            v.bind(1, Vec1VectorEncoding::encode(vector));
            v.step();
            c.execute("INSERT INTO transcript_vector_state VALUES (1, 'r1', 2, 1);"
                      "INSERT INTO transcript_vector_rows VALUES (1, 'r1');"
                      "INSERT INTO transcript_vector_skips VALUES (2, 'r1');");
        });
    }
    TranscriptStore store(dbPath());
    auto& vectors = store.vectorRepository();
    EXPECT_FALSE(vectors.state().has_value());
    EXPECT_EQ(vectors.storedVectorCount("r1"), 0);
    EXPECT_EQ(vectors.pendingSegmentCount("r1"), 2);  // segment 2 stays skipped
    store.writer()->read([](Connection& c) { EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM transcript_vectors"), 0); });
}

TEST_F(TranscriptStoreTest, cascadesAndTriggersHoldOnAPlainConnection) {
    { TranscriptStore store(dbPath()); }
    auto c = outside(dbPath());
    // The first file gets segment ids 1 and 2 and the second gets 3; the checks below rely on
    // these numbers. The writes bypass the store, so what holds here comes from the schema itself.
    insertTranscript(c, "/m/a.mov", "/m", 2);
    insertTranscript(c, "/m/b.mov", "/m", 1);
    c.execute("UPDATE segments SET text = 'harbour lighthouse' WHERE id = 3");
    // The query is in the plural and the text in the singular, so a hit also shows that the
    // tokenizer still reduces words to their stem.
    EXPECT_THAT(column(c, "SELECT rowid FROM segments_fts WHERE segments_fts MATCH 'lighthouses'"), ElementsAre("3"));
    EXPECT_THAT(column(c, "SELECT rowid FROM segments_fts WHERE segments_fts MATCH 'segment'"), ElementsAre("1", "2"));

    // Renaming the file keeps the text searchable under the same id.
    c.execute("INSERT INTO transcripts(file_path, directory_path, language, engine, duration_seconds, segment_count, "
              "media_mtime, sidecar_mtime, indexed_at) SELECT '/n/b.mov', '/n', language, engine, duration_seconds, "
              "segment_count, media_mtime, sidecar_mtime, indexed_at FROM transcripts WHERE file_path = '/m/b.mov'");
    // The row for the new path has to exist first, or the foreign key would reject this update.
    // The segment keeps id 3, and its index entry stays under that id.
    c.execute("UPDATE segments SET file_path = '/n/b.mov' WHERE id = 3");
    EXPECT_THAT(column(c, "SELECT rowid FROM segments_fts WHERE segments_fts MATCH 'harbour'"), ElementsAre("3"));

    // One segment gets a skip and the other a vector row, so both dependent tables have something
    // to lose when the transcript goes.
    c.execute("INSERT INTO transcript_vector_skips VALUES (1, 'r'); INSERT INTO transcript_vector_rows VALUES (2, 'r')");
    // A single delete has to run down the chain: transcript to segments, segments to skips and
    // vector rows, and through the delete trigger to the full-text index.
    c.execute("DELETE FROM transcripts WHERE file_path = '/m/a.mov'");
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM segments WHERE file_path = '/m/a.mov'"), 0);
    EXPECT_THAT(column(c, "SELECT rowid FROM segments_fts WHERE segments_fts MATCH 'segment'"), IsEmpty());
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM transcript_vector_skips") + scalar(c, "SELECT COUNT(*) FROM transcript_vector_rows"), 0);
    // The full-text index is still consistent with its content table.
    EXPECT_NO_THROW(c.execute("INSERT INTO segments_fts(segments_fts, rank) VALUES ('integrity-check', 1)"));
    // Segment ids are never reused.
    insertTranscript(c, "/m/c.mov", "/m", 1);
    EXPECT_EQ(scalar(c, "SELECT MAX(id) FROM segments"), 4);
}

TEST_F(TranscriptStoreTest, aSecondWriterWaitsForTheBusyTimeoutThenGetsTheBusyError) {
    TranscriptStore store(dbPath());
    auto holder = outside(dbPath());
    // BEGIN IMMEDIATE takes the write lock at once, without writing anything, so the lock is
    // certain to be held when the other side tries.
    holder.execute("BEGIN IMMEDIATE");
    // A short timeout on this side keeps the test fast; the store's own is 5 s.
    DatabaseOptions options = TranscriptStore::connectionOptions();
    options.busyTimeoutMs = 200;
    // Opened while the lock is held and outside the try block, so opening a connection must itself
    // get by without the write lock.
    DatabasePool other(dbPath(), options, 0);
    try {
        other.write([](Connection& c) { c.execute("DELETE FROM transcript_vector_state"); });
        ADD_FAILURE() << "write went through a held lock";
    } catch (const DatabaseError& e) {
        // SQLite allows one writer at a time. After about 200 ms of waiting the write gives up
        // with SQLITE_BUSY, and that code must reach the caller.
        EXPECT_EQ(e.code(), SQLITE_BUSY);
    }
    holder.execute("ROLLBACK");
    EXPECT_EQ(TranscriptStore::connectionOptions().busyTimeoutMs, 5000);
}

TEST_F(TranscriptStoreTest, notADatabaseFailsTheOpen) {
    {
        std::FILE* f = std::fopen(dbPath().c_str(), "wb");
        // The file needs some content, since SQLite takes an empty file for a new database. This
        // text does not begin with SQLite's header string, so the open must fail.
        std::fputs("this is not a database file, only text that fills the header and more of it", f);
        std::fclose(f);
    }
    EXPECT_THROW(TranscriptStore store(dbPath()), DatabaseError);
}

TEST_F(TranscriptStoreTest, defaultPathIsInTheSupportFolder) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer getenv returned. Afterwards
    // old only tells whether the variable was set, which decides between restoring and unsetting
    // it.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", m_folder.path().c_str(), 1);
    auto store = TranscriptStore::openDefault();
    EXPECT_TRUE(std::filesystem::exists(m_folder.path() / "Tovrin" / "transcripts.sqlite"));
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace tovrin
