/*
 * Brings a tag database from its file to a usable store: it opens the single connection, applies
 * the schema steps and fills in assignment rows that lack their projected columns. The constructor
 * does this in a fixed order, since the repair reads a column that the last migration adds.
 * Afterwards the store's work goes through read and write, which each wrap a body in one
 * transaction on that shared connection.
 */
#include "Tovrin/tags/store/user_tag_store.h"

#include "Tovrin/tags/store/detail/user_tag_rows.h"

#include <chrono>

namespace tovrin {
namespace {

// The migrator is tied to this table name; under another name an existing file would look
// unmigrated and its CREATE TABLE steps would fail.
constexpr const char* kMigrationTable = "tovrin_migrations";

// Deleting a tag takes its assignments and aliases with it, but source_id has no cascade: with
// foreign keys on, a source can go only after its assignments. extent_key is part of the primary
// key, so one tag can sit on the same file several times with different extents.
constexpr const char* kCreateTables = R"sql(
CREATE TABLE user_tags (id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE);
CREATE TABLE user_tag_sources (id TEXT PRIMARY KEY NOT NULL, payload BLOB NOT NULL);
CREATE TABLE user_tag_assignments (
    tag_id TEXT NOT NULL REFERENCES user_tags(id) ON DELETE CASCADE,
    source_id TEXT NOT NULL REFERENCES user_tag_sources(id),
    extent_key TEXT NOT NULL,
    extent BLOB NOT NULL,
    PRIMARY KEY (tag_id, source_id, extent_key)
);
CREATE INDEX user_tag_assignments_source ON user_tag_assignments(source_id);
CREATE TABLE user_tag_aliases (name_key TEXT PRIMARY KEY NOT NULL, tag_id TEXT NOT NULL REFERENCES user_tags(id) ON DELETE CASCADE);
)sql";

// SQLite adds a NOT NULL column only with a non-null default, so rows from before this step get 0,
// which reads as 2001-01-01.
constexpr const char* kAuthorshipDates = R"sql(
ALTER TABLE user_tags ADD COLUMN created_at DOUBLE NOT NULL DEFAULT 0;
ALTER TABLE user_tags ADD COLUMN updated_at DOUBLE NOT NULL DEFAULT 0;
ALTER TABLE user_tag_assignments ADD COLUMN assigned_at DOUBLE NOT NULL DEFAULT 0;
)sql";

// The added columns are mostly nullable because existing rows have no values until the projection
// fills them. A NULL target_kind passes the CHECK and marks an assignment as not yet projected;
// the partial index on just those rows keeps the search for them cheap at each opening.
constexpr const char* kColumns = R"sql(
ALTER TABLE user_tag_sources ADD COLUMN path TEXT;
ALTER TABLE user_tag_sources ADD COLUMN directory_path TEXT;
ALTER TABLE user_tag_sources ADD COLUMN volume_identifier BLOB;
ALTER TABLE user_tag_sources ADD COLUMN file_resource_identifier BLOB;
ALTER TABLE user_tag_sources ADD COLUMN volume_relative_path TEXT;
ALTER TABLE user_tag_sources ADD COLUMN created_at DOUBLE;
ALTER TABLE user_tag_sources ADD COLUMN byte_count INTEGER;
ALTER TABLE user_tag_sources ADD COLUMN modified_at DOUBLE;
ALTER TABLE user_tag_sources ADD COLUMN bookmark BLOB;
ALTER TABLE user_tag_sources ADD COLUMN media_kind TEXT;
ALTER TABLE user_tag_sources ADD COLUMN duration_seconds DOUBLE;
ALTER TABLE user_tag_sources ADD COLUMN status TEXT NOT NULL DEFAULT 'unverified';
ALTER TABLE user_tag_sources ADD COLUMN verified_at DOUBLE;
ALTER TABLE user_tag_sources ADD COLUMN verified_path TEXT;
ALTER TABLE user_tag_sources ADD COLUMN verified_directory TEXT;
CREATE INDEX user_tag_sources_directory ON user_tag_sources(directory_path);
CREATE INDEX user_tag_sources_path ON user_tag_sources(path);
CREATE INDEX user_tag_sources_identity ON user_tag_sources(volume_identifier, file_resource_identifier);
ALTER TABLE user_tag_assignments ADD COLUMN target_kind TEXT CHECK(target_kind IN ('file', 'range'));
ALTER TABLE user_tag_assignments ADD COLUMN start_seconds DOUBLE;
ALTER TABLE user_tag_assignments ADD COLUMN end_seconds DOUBLE;
CREATE INDEX user_tag_assignments_tag_time ON user_tag_assignments(tag_id, assigned_at);
CREATE INDEX user_tag_sources_summary ON user_tag_sources(id, directory_path, verified_directory, status);
CREATE INDEX user_tag_assignments_summary ON user_tag_assignments(tag_id, source_id, target_kind, assigned_at);
CREATE INDEX user_tag_assignments_unprojected ON user_tag_assignments(target_kind) WHERE target_kind IS NULL;
CREATE TABLE user_tag_redirects (retired_tag_id TEXT PRIMARY KEY NOT NULL, tag_id TEXT NOT NULL REFERENCES user_tags(id) ON DELETE CASCADE);
)sql";

}  // namespace

// The last line also answers for "current" and "unverified", not only for unknown words.
std::string userTagUnavailableReason(std::string_view status) {
    if (status == userTagStatus::changed) return "File changed since tagging";
    if (status == userTagStatus::missing) return "Original file not found";
    if (status == userTagStatus::offline) return "Drive disconnected";
    return "File could not be checked";
}

std::shared_ptr<DatabasePool> UserTagStore::openWriter(const std::filesystem::path& path) {
    DatabaseOptions options;
    options.walJournal = true;
    options.foreignKeys = true;
    // A statement that meets another connection's lock waits up to 5 seconds before it fails as
    // busy.
    options.busyTimeoutMs = 5000;
    // No readers: reads queue on the one connection as writes do.
    return std::make_shared<DatabasePool>(path, options, 0);
}

// The steps are cumulative: a count of 2 adds v1 and v2 and leaves out the columns, 0 adds none,
// and anything above 3 equals 3. Each step builds on the tables of the one before, so the order
// must stay.
Migrator UserTagStore::makeMigrator(std::size_t count) {
    Migrator migrator(kMigrationTable);
    if (count >= 1) migrator.add("v1-user-tags", [](Connection& db) { db.execute(kCreateTables); });
    if (count >= 2) migrator.add("v2-user-tag-authorship-dates", [](Connection& db) { db.execute(kAuthorshipDates); });
    if (count >= 3) migrator.add("v3-user-tag-columns", migrateToColumns);
    return migrator;
}

UserTagStore::UserTagStore(std::shared_ptr<DatabasePool> writer, std::shared_ptr<const VolumeFactsProvider> volumes,
                           Clock now)
    : UserTagRelocationStore(std::move(volumes)),
      m_writer(std::move(writer)),
      m_now(now ? std::move(now) : [] { return json::secondsSince2001(std::chrono::system_clock::now()); }) {
    // Checked before the first use, because the next line already goes through the pointer.
    if (!m_writer) throw std::invalid_argument("a tag store needs a database writer");
    // Goes to the pool directly instead of through write(), so no transaction of this class is
    // open around the migrator.
    m_writer->write([&](Connection& db) { m_applied = makeMigrator().migrate(db); });
    // Runs at every opening, not only after a migration, so rows left without a target kind since
    // the last one are caught too.
    write([](Connection& db) { repairUnprojectedAssignments(db); });
}

std::shared_ptr<UserTagStore> UserTagStore::open(const std::filesystem::path& path,
                                                 std::shared_ptr<const VolumeFactsProvider> volumes) {
    return std::make_shared<UserTagStore>(openWriter(path), std::move(volumes));
}

std::unique_ptr<UserTagStore> openUserTagStore(const std::filesystem::path& path,
                                               std::shared_ptr<const VolumeFactsProvider> volumes) {
    return std::make_unique<UserTagStore>(UserTagStore::openWriter(path), std::move(volumes));
}

std::vector<std::string> UserTagStore::recordedMigrations() const {
    std::vector<std::string> names;
    // Asks the database itself, so steps applied in earlier openings are included, unlike in
    // m_applied.
    read([&](Connection& db) { names = makeMigrator().appliedNames(db); });
    return names;
}

void UserTagStore::read(const std::function<void(Connection&)>& body) const {
    m_writer->read([&](Connection& db) {
        // Deferred: a read takes no write lock, so the file moves' own
        // connection to this file is not held up by it.
        db.execute("BEGIN");
        // With a deferred BEGIN the snapshot starts at the body's first query, not at BEGIN, and
        // lasts until COMMIT.
        body(db);
        db.execute("COMMIT");  // the pool rolls back what an exception leaves open
    });
}

// The body must not call read() or write() again: they share this one connection, and SQLite
// refuses a BEGIN inside an open transaction.
void UserTagStore::write(const std::function<void(Connection&)>& body) const {
    m_writer->write([&](Connection& db) { db.transaction([&] { body(db); }); });
}

void UserTagStore::migrateToColumns(Connection& db) {
    // Loaded before the columns are added, while the rows still have the legacy layout. Validation
    // is on, so an inconsistent archive throws here, before the schema changes.
    const UserTagArchive archive = loadArchive(db, UserTagRowLayout::legacy, std::nullopt, std::nullopt, true);
    db.execute(kColumns);
    // The projection fills the new columns, so it has to come after the statement that creates
    // them.
    detail::ColumnProjection project(db);
    for (const auto& source : archive.sources) project.source(source);  // in id order, as loaded
    for (const auto& assignment : archive.assignments) project.assignment(assignment);
}

std::size_t UserTagStore::repairUnprojectedAssignments(Connection& db) {
    // Rows are collected first and updated afterwards: projecting sets target_kind, the very
    // column the query filters on, and would change the result under the open cursor.
    std::vector<UserTagAssignment> unprojected;
    Statement select = db.prepare("SELECT * FROM user_tag_assignments WHERE target_kind IS NULL");
    std::optional<detail::UserTagRowColumns> columns;
    while (select.step()) {
        // Column positions are looked up once, on the first row, and reused; with no rows the
        // lookup never happens.
        if (!columns) columns.emplace(select, "user_tag_assignments");
        // With a NULL target kind the decoder takes the extent from its JSON, even in the current
        // layout.
        unprojected.push_back(detail::decodeAssignmentRow(select, *columns, UserTagRowLayout::current));
    }
    select.finalize();
    detail::ColumnProjection project(db);
    for (const auto& assignment : unprojected) project.assignment(assignment);
    // Gives 0 when nothing was pending, so a second run straight after the first finds no work.
    return unprojected.size();
}

}  // namespace tovrin
