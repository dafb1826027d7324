/*
 * Keeps image embeddings in SQLite as pairs of rows that share a row id: a subject row saying what
 * was embedded and a row in the vector table. A single state row names the embedding space that
 * all the vectors belong to. Construction opens the pool and runs the migrations; after that each
 * operation borrows the pool through writer(), which throws once the store is closed. Changes to
 * subjects and vectors run inside one transaction, so neither is left without the other.
 * Publishing in another space empties the store first, while pruning and lookups in another space
 * find nothing.
 */
#include "Tovrin/visualsearch/image_vector_repository.h"

#include "Tovrin/core/protected_migration.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/vec1/vec1.h"
#include "Tovrin/visualsearch/detail/image_vector_rows.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include <cmath>
#include <system_error>

namespace tovrin {
namespace {

constexpr const char* kMigrationTable = "tovrin_migrations";
// Strict JSON: the system SQLite has no JSON5.
constexpr const char* kRebuild = R"sql(INSERT INTO image_vectors(cmd, arg) VALUES ('rebuild', '{"index":"flat","distance":"cos"}'))sql";
// Written with each new state and required by readState. Changing the text makes existing stores
// read as invalid, and their next publish starts them over.
constexpr const char* kNormalization = "float32-l2";

// Every query uses singleton_id 1, so there is one state row or none; none means that no space has
// been chosen yet.
constexpr const char* kCreateState =
    "CREATE TABLE image_vector_state ("
    "singleton_id INTEGER PRIMARY KEY, recipe_identifier TEXT NOT NULL, dimension INTEGER NOT NULL, "
    "normalization TEXT NOT NULL, generation INTEGER NOT NULL)";

// A subject row and its vector, carried across a rebuilt vector table.
struct RetainedVector {
    std::int64_t rowID = 0;
    std::string directoryID;
    std::string kind;
    std::vector<std::uint8_t> vector;
};

// Everything is read into memory before returning, because the callers then drop or rewrite the
// tables this query reads. The join leaves out a subject that has no vector.
std::vector<RetainedVector> retainedVectors(Connection& c) {
    std::vector<RetainedVector> rows;
    Statement s = c.prepare(
        "SELECT s.row_id, s.directory_id, s.candidate_kind, v.vector FROM image_vector_subjects s "
        "JOIN image_vectors v ON v.rowid = s.row_id ORDER BY s.row_id");
    while (s.step()) rows.push_back({s.columnInt64(0), s.columnText(1), s.columnText(2), s.columnBlob(3)});
    return rows;
}

// The reset lets one prepared statement serve many rows. The bind order follows the columns in
// kInsertVector.
void insertVectorRow(Statement& insert, std::int64_t rowID, const std::vector<std::uint8_t>& blob, const std::string& scope,
                     const std::string& kind) {
    insert.reset();
    insert.bind(1, rowID).bind(2, blob).bind(3, scope).bind(4, kind);
    insert.step();
}

constexpr const char* kInsertVector = "INSERT INTO image_vectors(rowid, vector, scope_id, candidate_kind) VALUES (?, ?, ?, ?)";

// Files each retained row, subject and vector, under its directory as scope;
// with deleteFirst its vector row is still in the table and goes first.
void refileUnderDirectory(Connection& c, const std::vector<RetainedVector>& retained, bool deleteFirst) {
    // Stays an empty statement, never touched, when the vector table is new.
    Statement remove;
    if (deleteFirst) remove = c.prepare("DELETE FROM image_vectors WHERE rowid = ?");
    Statement update = c.prepare("UPDATE image_vector_subjects SET scope_id = ? WHERE row_id = ?");
    Statement insert = c.prepare(kInsertVector);
    for (const auto& r : retained) {
        if (deleteFirst) {
            remove.reset();
            remove.bind(1, r.rowID);
            remove.step();
        }
        update.reset();
        update.bind(1, r.directoryID).bind(2, r.rowID);
        update.step();
        insertVectorRow(insert, r.rowID, r.vector, r.directoryID, r.kind);
    }
}

// The first layout: asset_id is unique, so an asset has a single vector.
void v1(Connection& c) {
    c.execute(kCreateState);
    c.execute(
        "CREATE TABLE image_vector_subjects ("
        "row_id INTEGER PRIMARY KEY AUTOINCREMENT, asset_id TEXT NOT NULL UNIQUE, revision_id TEXT NOT NULL, "
        "directory_id TEXT NOT NULL, published_at DATETIME NOT NULL);"
        "CREATE INDEX image_vector_subjects_directory_id ON image_vector_subjects(directory_id);");
    // The declaration is shared with v2, v3 and replaceState, so a change to it also changes the
    // table these older steps create.
    c.execute(ImageVectorRepository::kVectorTableDeclaration);
}

// Converts nothing: subjects, vectors and state are all dropped, and the store fills again through
// publish. From here on candidate_id is the unique key, and one asset may have several rows, for
// instance at different timestamps.
void v2(Connection& c) {
    c.execute("DROP TABLE IF EXISTS image_vectors");
    c.execute("DROP TABLE image_vector_subjects");
    c.execute("DELETE FROM image_vector_state");
    c.execute(
        "CREATE TABLE image_vector_subjects ("
        "row_id INTEGER PRIMARY KEY AUTOINCREMENT, asset_id TEXT NOT NULL, revision_id TEXT NOT NULL, "
        "directory_id TEXT NOT NULL, candidate_id TEXT NOT NULL UNIQUE, candidate_kind TEXT NOT NULL, "
        "timestamp_seconds DOUBLE, published_at DATETIME NOT NULL);"
        "CREATE INDEX image_vector_subjects_asset_id ON image_vector_subjects(asset_id);"
        "CREATE INDEX image_vector_subjects_directory_id ON image_vector_subjects(directory_id);");
    c.execute(ImageVectorRepository::kVectorTableDeclaration);
}

// The vectors are read before their table is dropped and put back into the new one. The added
// column needs a default because it is NOT NULL and rows exist; refiling then replaces the empty
// text with the directory for each row that had a vector.
void v3(Connection& c) {
    auto retained = retainedVectors(c);
    c.execute("DROP TABLE IF EXISTS image_vectors");
    c.execute("ALTER TABLE image_vector_subjects ADD COLUMN scope_id TEXT NOT NULL DEFAULT ''");
    c.execute(ImageVectorRepository::kVectorTableDeclaration);
    c.execute(kRebuild);
    refileUnderDirectory(c, retained, false);
}

// Does in place what v3 did across a new table: each subject's scope becomes its directory,
// overwriting any scope recorded since. The old vector row must go first, as its row id is used
// again.
void v4(Connection& c) { refileUnderDirectory(c, retainedVectors(c), true); }

// The body is empty: this step changes no table itself and only passes the protected tables
// through the migration wrapper.
void v5(Connection& c) { ProtectedDatabaseMigration::run(c, ImageVectorRepository::protectedTables(), [](Connection&) {}); }

// The index leads with scope_id, so it also serves queries that filter by scope alone, as
// publishedSubjects does.
void v6(Connection& c) {
    ProtectedDatabaseMigration::run(c, ImageVectorRepository::protectedTables(), [](Connection& body) {
        body.execute(
            "CREATE INDEX image_vector_subjects_scope_kind_candidate "
            "ON image_vector_subjects(scope_id, candidate_kind, candidate_id)");
    });
}

struct NamedBody {
    const char* name;
    void (*apply)(Connection&);
};

// Steps are added to the migrator in this order, and makeMigrator takes them from the front, so a
// new one belongs at the end. The message in makeMigrator states their number.
constexpr NamedBody kMigrations[] = {
    {"v1-image-vec1", v1},
    {"v2-visual-candidates", v2},
    {"v3-folder-scoped-search", v3},
    {"v4-stable-directory-scope", v4},
    {"v5-protected-migration-boundary", v5},
    {"v6-scoped-visual-subjects", v6},
};

// A missing state matches no space, so callers treat a store never published to like one filled in
// another space.
bool matches(const std::optional<ImageVectorRepository::State>& state, const EmbeddingSpaceIdentity& space) {
    return state && state->space.recipeIdentifier == space.recipeIdentifier && state->space.dimension == space.dimension;
}

void requireIdentifiers(std::initializer_list<const std::string*> identifiers) {
    for (const auto* identifier : identifiers)
        if (identifier->empty()) throw ImageVectorRepositoryError::invalidIdentifier();
}

std::shared_ptr<DatabasePool> openWriter(const std::filesystem::path& path) {
    return std::make_shared<DatabasePool>(path, ImageVectorRepository::connectionOptions(), 0);
}

}  // namespace

// The text follows from the kind alone; callers tell the cases apart by kind(), as publish does.
ImageVectorRepositoryError::ImageVectorRepositoryError(Kind kind)
    : std::runtime_error(kind == Kind::invalidIdentifier ? "Visual-vector subjects require nonempty stable identifiers."
                         : kind == Kind::invalidState
                             ? "The derived visual-vector state is incompatible and must be rebuilt."
                             : "The image embeddings database is closed."),
      m_kind(kind) {}

ImageVectorRepositoryError ImageVectorRepositoryError::invalidIdentifier() {
    return ImageVectorRepositoryError(Kind::invalidIdentifier);
}
ImageVectorRepositoryError ImageVectorRepositoryError::invalidState() { return ImageVectorRepositoryError(Kind::invalidState); }
ImageVectorRepositoryError ImageVectorRepositoryError::closed() { return ImageVectorRepositoryError(Kind::closed); }

// Returns a shared reference and holds the lock only while copying it. A close on another thread
// can then neither wait for a long query nor destroy the pool under it.
std::shared_ptr<DatabasePool> ImageVectorRepository::writer() const {
    std::lock_guard lock(m_writerMutex);
    if (!m_writer) throw ImageVectorRepositoryError::closed();
    return m_writer;
}

// Operations begun after this throw the closed error. A second close finds a null pointer and does
// nothing.
void ImageVectorRepository::close() {
    std::shared_ptr<DatabasePool> pool;
    {
        std::lock_guard lock(m_writerMutex);
        pool = std::move(m_writer);
    }
    // Destroyed here, outside the lock; a call still running holds its own reference.
}

const std::vector<std::string>& ImageVectorRepository::migrationNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& m : kMigrations) result.emplace_back(m.name);
        return result;
    }();
    return names;
}

const std::vector<std::string>& ImageVectorRepository::protectedTables() {
    static const std::vector<std::string> tables = {"image_vector_state", "image_vector_subjects", "image_vectors"};
    return tables;
}

DatabaseOptions ImageVectorRepository::connectionOptions() { return Vec1Extension::storeOptions(); }

// A count below the full number builds a store that stops at an older layout: 2 applies only v1
// and v2. A larger count throws before the table is indexed.
Migrator ImageVectorRepository::makeMigrator(std::size_t count) {
    if (count > std::size(kMigrations)) throw std::invalid_argument("There are only six image vector migrations");
    Migrator result(kMigrationTable);
    for (std::size_t i = 0; i < count; ++i) result.add(kMigrations[i].name, kMigrations[i].apply);
    return result;
}

// Creates the support folder if needed, since SQLite creates a database file but not its
// directory.
std::filesystem::path ImageVectorRepository::defaultDatabasePath() {
    std::error_code error;
    auto folder = appSupportDirectory(true, error);
    if (error) throw std::system_error(error, "Cannot create the support folder");
    return folder / kDatabaseFileName;
}

std::unique_ptr<ImageVectorRepository> ImageVectorRepository::open() {
    return std::make_unique<ImageVectorRepository>(defaultDatabasePath());
}

ImageVectorRepository::ImageVectorRepository(const std::filesystem::path& databasePath)
    : ImageVectorRepository(databasePath, makeMigrator()) {}

ImageVectorRepository::ImageVectorRepository(const std::filesystem::path& databasePath, const Migrator& migrator)
    : m_writer(openWriter(databasePath)) {
    // The migrations run through the same writer as later operations. If one throws, so does the
    // constructor, and the pool is released with it.
    writer()->write([&](Connection& c) {
        try {
            m_appliedAtOpen = migrator.migrate(c);
        } catch (const MigrationError& e) {
            // Callers handle the failing body's own error by type.
            if (e.cause()) std::rethrow_exception(e.cause());
            throw;
        }
    });
}

std::vector<std::string> ImageVectorRepository::appliedMigrations() const {
    std::vector<std::string> names;
    // A migrator with no steps is enough here, as it only reads the names recorded in the
    // database.
    writer()->read([&](Connection& c) { names = Migrator(kMigrationTable).appliedNames(c); });
    return names;
}

// Gives nothing when there is no state row, and throws invalidState when the normalization differs
// or the stored recipe and dimension do not form a valid space. Publishing recovers from that
// error by starting over; the other callers pass it on.
std::optional<ImageVectorRepository::State> ImageVectorRepository::readState(Connection& connection) {
    Statement s = connection.prepare(
        "SELECT recipe_identifier, dimension, normalization, generation FROM image_vector_state WHERE singleton_id = 1");
    if (!s.step()) return std::nullopt;
    if (s.columnText(2) != kNormalization) throw ImageVectorRepositoryError::invalidState();
    try {
        return State{EmbeddingSpaceIdentity::make(s.columnText(0), s.columnInt64(1)), s.columnInt64(3)};
    } catch (const EmbeddingVectorError&) {
        throw ImageVectorRepositoryError::invalidState();
    }
}

std::optional<ImageVectorRepository::State> ImageVectorRepository::state() const {
    std::optional<State> result;
    writer()->read([&](Connection& c) { result = readState(c); });
    return result;
}

// Empties the store and, given a space, begins it anew in that space. It opens no transaction of
// its own, so the caller must hold one, or a failure between the statements could leave the tables
// out of step.
void ImageVectorRepository::replaceState(Connection& connection, const std::optional<EmbeddingSpaceIdentity>& space) {
    // Read before the state row is deleted. A store at generation 4 goes to 5, and one without a
    // state begins at 1, which is also where it restarts after removeAll.
    std::int64_t generation = 0;
    {
        Statement s = connection.prepare("SELECT generation FROM image_vector_state WHERE singleton_id = 1");
        if (s.step()) generation = s.columnInt64(0);
    }
    // Dropping the vector table removes its rows and its index together. The subjects must go too,
    // since their row ids would point at no vectors.
    connection.execute("DROP TABLE IF EXISTS image_vectors");
    connection.execute(kVectorTableDeclaration);
    connection.execute("DELETE FROM image_vector_subjects");
    connection.execute("DELETE FROM image_vector_state");
    if (!space) return;
    Statement insert = connection.prepare(
        "INSERT INTO image_vector_state(singleton_id, recipe_identifier, dimension, normalization, generation) "
        "VALUES (1, ?, ?, ?, ?)");
    insert.bind(1, space->recipeIdentifier).bind(2, space->dimension).bind(3, kNormalization).bind(4, generation + 1);
    insert.step();
    // Sets up the flat cosine index on the new, empty table before any vector is inserted.
    connection.execute(kRebuild);
}

// The timestamp may be absent or 0. A negative, infinite or NaN one is refused with the same error
// as an empty identifier.
void ImageVectorRepository::validateSubject(const ImageVectorSubject& subject) {
    requireIdentifiers({&subject.assetID, &subject.revisionID, &subject.directoryID, &subject.scopeID, &subject.candidateID});
    if (subject.timestampSeconds && !(std::isfinite(*subject.timestampSeconds) && *subject.timestampSeconds >= 0))
        throw ImageVectorRepositoryError::invalidIdentifier();
}

// Inserts the subject, or replaces the one with the same candidate id, together with its vector.
// An embedding from another space wipes the whole store first: after 512-dimensional vectors, a
// single 768-dimensional one leaves just itself behind.
void ImageVectorRepository::publish(const ImageVectorSubject& subject, const NormalizedEmbedding& embedding,
                                    SystemTime publishedAt) {
    validateSubject(subject);
    // What needs no database is prepared before the write, so a failure here leaves the store
    // untouched and the writer is held for less time.
    const auto blob = Vec1VectorEncoding::encode(embedding.values);
    const std::string kind = rawValue(subject.candidateKind);
    const std::string published = formatDatetimeText(publishedAt);
    writer()->write([&](Connection& c) {
        c.transaction([&] {
            std::optional<State> current;
            bool startOver = false;
            try {
                current = readState(c);
                startOver = !matches(current, embedding.space);
            } catch (const ImageVectorRepositoryError& e) {
                // Only an unreadable state is a reason to start over; other errors leave the
                // transaction and the publish fails.
                if (e.kind() != ImageVectorRepositoryError::Kind::invalidState) throw;
                startOver = true;
            }
            // The wipe shares its transaction with the insert below, so a later failure undoes
            // both and the old vectors remain.
            if (startOver) replaceState(c, embedding.space);

            // Looked up after a possible wipe, which leaves nothing to find, so the subject is
            // then inserted as new.
            std::optional<std::int64_t> rowID;
            {
                Statement find = c.prepare("SELECT row_id FROM image_vector_subjects WHERE candidate_id = ?");
                find.bind(1, subject.candidateID);
                if (find.step()) rowID = find.columnInt64(0);
            }
            if (!rowID) {
                Statement insert = c.prepare(
                    "INSERT INTO image_vector_subjects(asset_id, revision_id, directory_id, scope_id, candidate_id, "
                    "candidate_kind, timestamp_seconds, published_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
                insert.bind(1, subject.assetID).bind(2, subject.revisionID).bind(3, subject.directoryID);
                insert.bind(4, subject.scopeID).bind(5, subject.candidateID).bind(6, kind);
                insert.bind(7, subject.timestampSeconds).bind(8, published);
                insert.step();
                // Taken before the vector is inserted, since that insert can change the
                // connection's last row id.
                rowID = c.lastInsertRowId();
            } else {
                // The subject keeps its row id, so the old vector under that id has to go before
                // the new one is inserted at the end.
                Statement remove = c.prepare("DELETE FROM image_vectors WHERE rowid = ?");
                remove.bind(1, *rowID);
                remove.step();
                Statement update = c.prepare(
                    "UPDATE image_vector_subjects SET asset_id = ?, revision_id = ?, directory_id = ?, scope_id = ?, "
                    "candidate_kind = ?, timestamp_seconds = ?, published_at = ? WHERE row_id = ?");
                update.bind(1, subject.assetID).bind(2, subject.revisionID).bind(3, subject.directoryID);
                update.bind(4, subject.scopeID).bind(5, kind).bind(6, subject.timestampSeconds).bind(7, published);
                update.bind(8, *rowID);
                update.step();
            }
            Statement insert = c.prepare(kInsertVector);
            // The vector takes the subject's row id, and the scope and kind are stored a second
            // time beside it. Both copies must change together, which is why an update rewrites
            // the vector row too.
            insertVectorRow(insert, *rowID, blob, subject.scopeID, kind);
        });
    });
}

// Removes every candidate of that one revision; other revisions of the asset stay. A pair that
// matches nothing is not an error.
void ImageVectorRepository::removeRevision(const std::string& assetID, const std::string& revisionID) {
    requireIdentifiers({&assetID, &revisionID});
    writer()->write([&](Connection& c) {
        c.transaction([&] {
            // The vector table knows neither asset nor revision, so the row ids are collected
            // while the subjects still exist.
            std::vector<std::int64_t> ids;
            {
                Statement select = c.prepare("SELECT row_id FROM image_vector_subjects WHERE asset_id = ? AND revision_id = ?");
                select.bind(1, assetID).bind(2, revisionID);
                while (select.step()) ids.push_back(select.columnInt64(0));
            }
            if (ids.empty()) return;
            detail::deleteVectorRows(c, ids);
            Statement remove = c.prepare("DELETE FROM image_vector_subjects WHERE asset_id = ? AND revision_id = ?");
            remove.bind(1, assetID).bind(2, revisionID);
            remove.step();
        });
    });
}

// Takes subjects that lie in the directory and those filed under it as their scope. A row that is
// both is selected once and counted once.
std::int64_t ImageVectorRepository::removeDirectory(const std::string& directoryID) {
    requireIdentifiers({&directoryID});
    std::int64_t removed = 0;
    writer()->write([&](Connection& c) {
        c.transaction([&] {
            std::vector<std::int64_t> ids;
            {
                Statement select = c.prepare(
                    "SELECT row_id FROM image_vector_subjects WHERE directory_id = ? OR scope_id = ? ORDER BY row_id");
                select.bind(1, directoryID).bind(2, directoryID);
                while (select.step()) ids.push_back(select.columnInt64(0));
            }
            detail::deleteVectorRows(c, ids);
            Statement remove = c.prepare("DELETE FROM image_vector_subjects WHERE directory_id = ? OR scope_id = ?");
            remove.bind(1, directoryID).bind(2, directoryID);
            remove.step();
            removed = static_cast<std::int64_t>(ids.size());
        });
    });
    return removed;
}

void ImageVectorRepository::removeAll() {
    // Without a space no state row is written, so lookups come back empty until the next publish
    // chooses a space.
    writer()->write([](Connection& c) { c.transaction([&] { replaceState(c, std::nullopt); }); });
}

// Deletes every stored subject that is not in keep and returns how many went; an empty keep
// removes them all. If the store holds another space, or none, nothing is removed and the result
// is 0.
std::int64_t ImageVectorRepository::prune(const ImageVectorSubjectSet& keep, const EmbeddingSpaceIdentity& space) {
    std::int64_t removed = 0;
    writer()->write([&](Connection& c) {
        c.transaction([&] {
            if (!matches(readState(c), space)) return;
            std::vector<std::int64_t> stale;
            {
                // The row id comes first, so the subject's columns start at 1 below.
                Statement select = c.prepare("SELECT row_id, " + std::string(detail::kSubjectColumns) +
                                             " FROM image_vector_subjects ORDER BY row_id");
                while (select.step())
                    if (!keep.contains(detail::subjectFromRow(select, 1))) stale.push_back(select.columnInt64(0));
            }
            detail::deleteVectorRows(c, stale);
            // Goes in batches because SQLite limits the number of bound parameters in one
            // statement.
            detail::deleteSubjectRows(c, stale, kPruneBatchSize);
            removed = static_cast<std::int64_t>(stale.size());
        });
    });
    return removed;
}

// Without a scope, the subjects of all scopes are returned. A store in another space gives an
// empty set, so its subjects count as not yet published for this one.
ImageVectorSubjectSet ImageVectorRepository::publishedSubjects(const EmbeddingSpaceIdentity& space,
                                                               const std::optional<std::string>& scopeID) const {
    ImageVectorSubjectSet subjects;
    writer()->read([&](Connection& c) {
        if (!matches(readState(c), space)) return;
        std::string sql = "SELECT " + std::string(detail::kSubjectColumns) + " FROM image_vector_subjects";
        // The placeholder exists only when a scope is given, so the bind below is under the same
        // condition.
        if (scopeID) sql += " WHERE scope_id = ?";
        sql += " ORDER BY asset_id";
        Statement select = c.prepare(sql);
        if (scopeID) select.bind(1, *scopeID);
        while (select.step()) subjects.insert(detail::subjectFromRow(select, 0));
    });
    return subjects;
}

std::optional<NormalizedEmbedding> ImageVectorRepository::storedEmbedding(const std::string& assetID,
                                                                          const std::string& revisionID,
                                                                          const std::string& candidateID,
                                                                          const EmbeddingSpaceIdentity& space) const {
    // All three identifiers must match the same row. Once a candidate has been published again
    // under a newer revision, asking for the old revision finds nothing rather than the newer
    // vector.
    requireIdentifiers({&assetID, &revisionID, &candidateID});
    std::optional<NormalizedEmbedding> result;
    writer()->read([&](Connection& c) {
        if (!matches(readState(c), space)) return;
        Statement select = c.prepare(
            "SELECT v.vector FROM image_vector_subjects s JOIN image_vectors v ON v.rowid = s.row_id "
            "WHERE s.candidate_id = ? AND s.asset_id = ? AND s.revision_id = ?");
        select.bind(1, candidateID).bind(2, assetID).bind(3, revisionID);
        if (!select.step()) return;
        // The stored bytes carry no space of their own. The caller's space can be attached because
        // it has just been found equal to the stored one.
        auto values = Vec1VectorEncoding::decode(select.columnBlob(0));
        result = NormalizedEmbedding::make(std::move(values), space, 0.001);
    });
    return result;
}

// Counts subject rows and does not look at the embedding space. A directory without subjects is
// missing from the map rather than present with 0.
std::map<std::string, std::int64_t> ImageVectorRepository::vectorCountsByDirectory() const {
    std::map<std::string, std::int64_t> counts;
    writer()->read([&](Connection& c) {
        Statement select = c.prepare(
            "SELECT directory_id, COUNT(*) AS vector_count FROM image_vector_subjects GROUP BY directory_id ORDER BY directory_id");
        while (select.step()) counts[select.columnText(0)] = select.columnInt64(1);
    });
    return counts;
}

// Copies the write-ahead log into the database file and cuts the log to zero length. It runs
// outside a transaction, because SQLite cannot checkpoint while the same connection has one open.
void ImageVectorRepository::checkpoint() {
    writer()->write([](Connection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
}

}  // namespace tovrin
