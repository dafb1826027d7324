/*
 * Opens the SQLite database that indexes transcripts, their segments and vectors, and brings its
 * schema up to date through a list of named migrations. Opening builds a pool from
 * connectionOptions, then the constructor runs the migrations in one write call before the store
 * can be used. Later migrations alter, drop or read what earlier ones made, so their order
 * matters. The remaining functions report which migrations were applied, hand over and drop the
 * legacy directory table, and close the pool after a checkpoint.
 */
#include "Tovrin/transcripts/transcript_store.h"

#include "Tovrin/core/protected_migration.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/transcripts/detail/segment_rank_lists.h"
#include "Tovrin/transcripts/detail/summary_columns.h"
#include "Tovrin/transcripts/transcript_full_text.h"
#include "Tovrin/vec1/vec1.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <chrono>
#include <set>
#include <stdexcept>
#include <system_error>

namespace tovrin {
namespace {

// segments_fts is an external content table: it holds only the index and takes text from segments
// by id. The triggers must therefore mirror each change, and a 'delete' must pass the old text,
// because FTS5 works out from it which entries to remove. AUTOINCREMENT never hands out a used id
// again, so something left under a deleted segment's id cannot attach to a new one. The cascades
// act only on connections that enforce foreign keys.
void v1(Connection& c) {
    c.execute(R"sql(
CREATE TABLE transcription_directories (
    directory_path TEXT PRIMARY KEY,
    enabled BOOLEAN NOT NULL DEFAULT 1,
    enabled_at DATETIME NOT NULL,
    last_scanned_at DATETIME
);
CREATE TABLE transcripts (
    file_path TEXT PRIMARY KEY,
    directory_path TEXT NOT NULL,
    language TEXT NOT NULL,
    engine TEXT NOT NULL,
    duration_seconds DOUBLE NOT NULL,
    segment_count INTEGER NOT NULL,
    media_mtime DOUBLE NOT NULL,
    sidecar_mtime DOUBLE NOT NULL,
    indexed_at DATETIME NOT NULL
);
CREATE INDEX transcripts_directory_path ON transcripts(directory_path);
CREATE TABLE segments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_path TEXT NOT NULL REFERENCES transcripts(file_path) ON DELETE CASCADE,
    segment_index INTEGER NOT NULL,
    start_seconds DOUBLE NOT NULL,
    end_seconds DOUBLE NOT NULL,
    text TEXT NOT NULL
);
CREATE INDEX segments_file_path ON segments(file_path);
CREATE VIRTUAL TABLE segments_fts USING fts5(text, content='segments', content_rowid='id', tokenize='porter unicode61');
CREATE TRIGGER segments_ai AFTER INSERT ON segments BEGIN
    INSERT INTO segments_fts(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER segments_ad AFTER DELETE ON segments BEGIN
    INSERT INTO segments_fts(segments_fts, rowid, text) VALUES ('delete', old.id, old.text);
END;
CREATE TRIGGER segments_au AFTER UPDATE ON segments BEGIN
    INSERT INTO segments_fts(segments_fts, rowid, text) VALUES ('delete', old.id, old.text);
    INSERT INTO segments_fts(rowid, text) VALUES (new.id, new.text);
END;
)sql");
}

// Holds one vector for each segment, tagged with its model. v8Vectors drops this table without
// carrying its rows over.
void v2(Connection& c) {
    c.execute(R"sql(
CREATE TABLE segment_embeddings (
    segment_id INTEGER PRIMARY KEY REFERENCES segments(id) ON DELETE CASCADE,
    model_identifier TEXT NOT NULL,
    vector BLOB NOT NULL
);
)sql");
}

void v3(Connection& c) {
    c.execute(R"sql(
CREATE TABLE output_rules (
    directory_path TEXT NOT NULL,
    output_type TEXT NOT NULL,
    mode TEXT NOT NULL,
    destination_path TEXT,
    PRIMARY KEY (directory_path, output_type)
);
)sql");
}

// SQLite accepts a NOT NULL column on a table with rows only with a default that is not null,
// hence DEFAULT 0. Existing rows get NULL for asset_id.
void v4(Connection& c) {
    c.execute("ALTER TABLE transcripts ADD COLUMN asset_id TEXT;"
              "ALTER TABLE transcripts ADD COLUMN has_origin BOOLEAN NOT NULL DEFAULT 0;");
}

void v5(Connection& c) {
    c.execute("ALTER TABLE transcripts ADD COLUMN volume_uuid TEXT;"
              "ALTER TABLE transcripts ADD COLUMN document_id INTEGER;");
}

void v6(Connection& c) { c.execute("ALTER TABLE transcripts ADD COLUMN bookmark BLOB;"); }

// There is no reference to transcripts, so an exclusion stays when the file's transcript row is
// deleted, and can exist for a file that never had one.
void v7(Connection& c) {
    c.execute(R"sql(
CREATE TABLE transcription_exclusions (
    file_path TEXT PRIMARY KEY,
    directory_path TEXT NOT NULL,
    bookmark BLOB,
    media_mtime DOUBLE,
    created_at DATETIME NOT NULL
);
CREATE INDEX transcription_exclusions_directory_path ON transcription_exclusions(directory_path);
)sql");
}

// Has no foreign key to transcripts, because an outcome may belong to a file that has no row
// there.
void v8SettledOutcomes(Connection& c) {
    c.execute(R"sql(
CREATE TABLE transcription_settled_outcomes (
    file_path TEXT PRIMARY KEY,
    directory_path TEXT NOT NULL,
    kind TEXT NOT NULL,
    message TEXT,
    media_mtime DOUBLE NOT NULL,
    settled_at DATETIME NOT NULL
);
CREATE INDEX transcription_settled_outcomes_directory_path ON transcription_settled_outcomes(directory_path);
)sql");
}

// SQLite virtual tables cannot carry foreign keys, so deleting a segment cascades to its skips but
// not to its vector. The skip key holds segment and recipe, so a skip under one recipe does not
// block the segment under another. The vector table's declaration is shared with v10, so changing
// that constant changes what both steps create on a new database.
void v8Vectors(Connection& c) {
    c.execute(R"sql(
DROP TABLE IF EXISTS segment_embeddings;
CREATE TABLE transcript_vector_state (
    singleton_id INTEGER PRIMARY KEY,
    recipe_identifier TEXT NOT NULL,
    dimension INTEGER NOT NULL,
    generation INTEGER NOT NULL
);
CREATE TABLE transcript_vector_skips (
    segment_id INTEGER NOT NULL REFERENCES segments(id) ON DELETE CASCADE,
    recipe_identifier TEXT NOT NULL,
    PRIMARY KEY (segment_id, recipe_identifier)
);
)sql");
    c.execute(TranscriptVectorRepository::kVectorTableDeclaration);
}

// Adds a row for each vector already stored, all with the recipe named in the state. Without a
// state there is no recipe to record, so the table stays empty.
void v9(Connection& c) {
    c.execute(R"sql(
CREATE TABLE transcript_vector_rows (
    segment_id INTEGER PRIMARY KEY REFERENCES segments(id) ON DELETE CASCADE,
    recipe_identifier TEXT NOT NULL
);
CREATE INDEX transcript_vector_rows_recipe_identifier ON transcript_vector_rows(recipe_identifier);
)sql");
    auto state = TranscriptVectorRepository::readState(c);
    if (!state) return;
    std::set<std::int64_t> segmentIDs;
    Statement ids = c.prepare("SELECT id FROM segments");
    while (ids.step()) segmentIDs.insert(ids.columnInt64(0));
    // The row ids are gathered first, so the scan of the vectors is over before the inserts begin.
    std::vector<std::int64_t> rowids;
    Statement vectors = c.prepare("SELECT rowid FROM transcript_vectors");
    while (vectors.step()) rowids.push_back(vectors.columnInt64(0));
    Statement insert = c.prepare("INSERT INTO transcript_vector_rows(segment_id, recipe_identifier) VALUES (?, ?)");
    for (std::int64_t rowid : rowids) {
        // A vector may outlive its segment, and a row for it would break the reference to
        // segments. With segments 1, 2, 3 and vectors 2, 3, 9, rows are added for 2 and 3.
        if (!segmentIDs.contains(rowid)) continue;
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        insert.reset();
        insert.bind(1, rowid).bind(2, state->recipeIdentifier);
        insert.step();
    }
}

// State and rows are emptied along with the vectors, as they would otherwise describe vectors that
// the new table does not hold. Segments and their text are not touched.
void v10(Connection& c) {
    c.execute("DROP TABLE IF EXISTS transcript_vectors");
    c.execute(TranscriptVectorRepository::kVectorTableDeclaration);
    c.execute("DELETE FROM transcript_vector_state; DELETE FROM transcript_vector_rows;");
}

// The empty body changes no table itself; the step consists of whatever ProtectedDatabaseMigration
// does around a body.
void v11(Connection& c) {
    ProtectedDatabaseMigration::run(c, TranscriptStore::protectedTables(), [](Connection&) {});
}

void v12(Connection& c) {
    ProtectedDatabaseMigration::run(c, TranscriptStore::protectedTables(), [](Connection& body) {
        // Rows from before this step count as complete, with no finalized time and no failure
        // code, so a reader must accept NULL in both.
        body.execute("ALTER TABLE transcripts ADD COLUMN completion_state TEXT NOT NULL DEFAULT 'complete';"
                     "ALTER TABLE transcripts ADD COLUMN finalized_through_seconds DOUBLE;"
                     "ALTER TABLE transcripts ADD COLUMN failure_code TEXT;");
    });
}

// The file-name search reads its summaries from this index alone: a library's
// common stem matches thousands of names, and fetching each row from the
// table cost several times the match itself.
void v13(Connection& c) {
    ProtectedDatabaseMigration::run(c, TranscriptStore::protectedTables(), [](Connection& body) {
        // An index can answer a query alone only if it holds each column the query reads, so the
        // list comes from a shared constant. Changing that constant does not alter an index
        // already built; such a database needs a further migration.
        body.execute(std::string("CREATE INDEX transcripts_file_path_summary ON transcripts(") +
                     detail::kSummaryColumnList + ")");
    });
}

// The segment index folds as the query language does (porter unicode61 kept
// ligatures, full-width forms and "ß" apart from what a query folds them to):
// declared again with our tokenizer and rebuilt from the stored segments.
// The triggers name the table, so they serve the new one unchanged.
void v14(Connection& c) {
    ProtectedDatabaseMigration::run(c, TranscriptStore::protectedTables(), [](Connection& body) {
        // Dropping the table loses only the index, since the text lives in segments, and 'rebuild'
        // reads it back from there. The tokenizer must already be registered on this connection,
        // which connectionOptions sees to.
        body.execute(std::string("DROP TABLE segments_fts;"
                                 "CREATE VIRTUAL TABLE segments_fts USING fts5(text, content='segments', "
                                 "content_rowid='id', tokenize='") +
                     TranscriptFullText::kTokenizer +
                     "');"
                     "INSERT INTO segments_fts(segments_fts) VALUES ('rebuild');");
    });
}

// The first page of a common word's search reads the best segments kept for
// its prefix instead of ranking every match (detail/segment_rank_lists.h):
// the lists are built here from the stored segments, and triggers keep them.
void v15(Connection& c) {
    ProtectedDatabaseMigration::run(c, TranscriptStore::protectedTables(), [](Connection& body) {
        detail::createRankLists(body);
        detail::rebuildRankLists(body, detail::RankListLimits{});
    });
}

struct NamedBody {
    const char* name;
    void (*apply)(Connection&);
};

// Array order is the order in which the steps are added to the migrator, and the full name
// identifies a step: two entries share the prefix v8. Applied names are kept in the database, so
// do not rename or reorder entries; add new ones at the end.
constexpr NamedBody kMigrations[] = {
    {"v1", v1},
    {"v2-embeddings", v2},
    {"v3-output-rules", v3},
    {"v4-provenance", v4},
    {"v5-media-identity", v5},
    {"v6-media-bookmark", v6},
    {"v7-transcription-exclusions", v7},
    {"v8-transcription-settled-outcomes", v8SettledOutcomes},
    {"v8-vec1-vectors", v8Vectors},
    {"v9-vec1-row-metadata", v9},
    {"v10-directory-scoped-vectors", v10},
    {"v11-protected-migration-boundary", v11},
    {"v12-transcript-completion", v12},
    {"v13-file-path-summary-index", v13},
    {"v14-folded-full-text-index", v14},
    {"v15-ranked-prefix-lists", v15},
};

std::shared_ptr<DatabasePool> openWriter(const std::filesystem::path& path) {
    return std::make_shared<DatabasePool>(path, TranscriptStore::connectionOptions(), 0);
}

}  // namespace

const std::vector<std::string>& TranscriptStore::migrationNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& m : kMigrations) result.emplace_back(m.name);
        return result;
    }();
    return names;
}

// Passed to each protected step from v11 on, so a change here also affects how those older steps
// run on a database that has yet to apply them. segment_embeddings is absent because v8 drops it.
const std::vector<std::string>& TranscriptStore::protectedTables() {
    static const std::vector<std::string> tables = {
        "transcription_directories", "transcripts",           "segments",
        "segments_fts",              "output_rules",          "transcription_exclusions",
        "transcription_settled_outcomes", "transcript_vector_state", "transcript_vector_skips",
        "transcript_vector_rows",    "transcript_vectors",
    };
    return tables;
}

// Builds the list up to and including the given name: "v3-output-rules" gives the first three
// steps, and no name gives all of them. An unknown name is refused first, because the loop below
// would find no place to stop and would add every step.
Migrator TranscriptStore::migrator(std::optional<std::string_view> through) {
    if (through) {
        bool known = false;
        for (const auto& m : kMigrations) known = known || *through == m.name;
        if (!known) throw std::invalid_argument("Unknown migration " + std::string(*through));
    }
    Migrator result(kMigrationTable);
    for (const auto& m : kMigrations) {
        result.add(m.name, m.apply);
        if (through && *through == m.name) break;
    }
    return result;
}

DatabaseOptions TranscriptStore::connectionOptions() {
    DatabaseOptions options = Vec1Extension::storeOptions();
    // The capture copies the extension's own prepare function before the assignment replaces it;
    // without that copy it would be lost. The tokenizer is registered as well because, from v14
    // on, segments_fts names it and a connection that lacks it cannot use the table.
    options.prepare = [vec1 = options.prepare](Connection& c) {
        vec1(c);
        TranscriptFullText::registerOn(c);
    };
    return options;
}

TranscriptStore::TranscriptStore(const std::filesystem::path& databasePath)
    : TranscriptStore(openWriter(databasePath), migrator()) {}

TranscriptStore::TranscriptStore(const std::filesystem::path& databasePath, const Migrator& migrator)
    : TranscriptStore(openWriter(databasePath), migrator) {}

// The other constructors end here. The repository is given the member m_writer, since the
// parameter has been moved from, so m_writer must be declared before m_vectorRepository in the
// class. If a migration throws, construction fails and no store object exists.
TranscriptStore::TranscriptStore(std::shared_ptr<DatabasePool> writer, const Migrator& migrator)
    : m_writer(std::move(writer)), m_vectorRepository(m_writer) {
    m_writer->write([&](Connection& c) {
        m_databasePath = c.path();
        try {
            m_appliedAtOpen = migrator.migrate(c);
        } catch (const MigrationError& e) {
            // Callers handle the failing body's own error by type.
            if (e.cause()) std::rethrow_exception(e.cause());
            throw;
        }
    });
}

// Creates the folder when needed, so the path can be opened at once; an existing folder is left
// alone. Failure is thrown, either from here or by create_directories.
std::filesystem::path TranscriptStore::defaultDatabasePath() {
    std::error_code error;
    auto folder = appSupportDirectory(true, error);
    if (error) throw std::system_error(error, "Cannot create the support folder");
    std::filesystem::create_directories(folder);
    return folder / kDatabaseFileName;
}

std::unique_ptr<TranscriptStore> TranscriptStore::openDefault() {
    return std::make_unique<TranscriptStore>(defaultDatabasePath());
}

// The TRUNCATE checkpoint asks SQLite to copy the write-ahead log into the main file and cut the
// log to zero bytes. It needs an open pool, so it comes before close, and a second call returns at
// once.
void TranscriptStore::checkpointAndClose() const {
    if (m_writer->isClosed()) return;
    m_writer->write([](Connection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
    m_writer->close();
}

std::vector<std::string> TranscriptStore::appliedMigrations() const {
    std::vector<std::string> names;
    // A migrator without steps is enough, because the names come from the database's own table.
    m_writer->read([&](Connection& c) { names = Migrator(kMigrationTable).appliedNames(c); });
    return names;
}

std::vector<LegacyTranscriptionDirectory> TranscriptStore::legacyTranscriptionDirectories(Connection& connection) {
    std::vector<LegacyTranscriptionDirectory> result;
    // A database whose table was already dropped gives an empty list, so this may be called again
    // after dropLegacyTranscriptionDirectories.
    if (!connection.tableExists("transcription_directories")) return result;
    Statement s = connection.prepare(
        "SELECT directory_path, enabled, enabled_at FROM transcription_directories ORDER BY directory_path");
    while (s.step()) {
        LegacyTranscriptionDirectory d;
        d.path = s.columnText(0);
        d.enabled = s.columnInt64(1) != 0;
        // SQLite does not hold a DATETIME column to one storage type, so the value may be text or
        // a number. Text is parsed and turned into seconds since the clock's epoch, and text that
        // cannot be parsed throws and ends the whole read. Any other value is taken as seconds
        // already.
        if (s.columnType(2) == ColumnType::text) {
            std::string text = s.columnText(2);
            auto time = parseDatetimeText(text);
            if (!time) throw DatabaseError(20 /* SQLITE_MISMATCH */, 20, "Cannot read date text " + text);
            d.enabledAtSeconds = std::chrono::duration<double>(time->time_since_epoch()).count();
        } else {
            d.enabledAtSeconds = s.columnDouble(2);
        }
        result.push_back(std::move(d));
    }
    return result;
}

// Discards the rows for good, so read them with legacyTranscriptionDirectories first. Dropping a
// table that is already gone does nothing.
void TranscriptStore::dropLegacyTranscriptionDirectories(Connection& connection) {
    connection.execute("DROP TABLE IF EXISTS transcription_directories");
}

}  // namespace tovrin
