/*
 * Stores Moment Watches in SQLite, one row per watch in moment_watches and its folders in
 * moment_watch_scopes. Opening a store runs the migrations in the constructor, before any object
 * exists. Writes encode rule and policy to compact JSON bytes, then go through insertDefinition or
 * an UPDATE. Reads go through readRecords, which gathers raw rows and paths and has decodeRow turn
 * each into a valid definition, or else keeps it as an unsupported record. The static operations
 * open no transaction themselves, while create, update, rename and deleteWatch wrap their work in
 * one.
 */
#include "Tovrin/momentwatch/store/moment_watch_store.h"

#include "Tovrin/core/protected_migration.h"
#include "Tovrin/core/support_directory.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/momentinterval/trimmed_whitespace.h"
#include "Tovrin/vec1/vec1.h"

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <system_error>
#include <utility>

namespace tovrin {
namespace {

using StoreKind = MomentWatchStoreError::Kind;
using ModelKind = MomentWatchModelError::Kind;
using Bytes = std::vector<std::uint8_t>;

std::string describe(StoreKind kind, const std::string& value) {
    switch (kind) {
    case StoreKind::missingRecord: return "Moment Watch " + value + " no longer exists.";
    case StoreKind::invalidScopePath: return "Moment Watch scope is not an absolute, standardized path: " + value;
    case StoreKind::unsupportedRecord:
        return "Moment Watch " + value + " cannot be duplicated because its stored definition is unsupported.";
    case StoreKind::invalidOrdering: return "Moment Watch ordering must contain every stored definition exactly once.";
    }
    return {};
}

const std::vector<std::string> kProtectedTables = {"moment_watches", "moment_watch_scopes"};

// The index on sidebar_order is not unique, which lets reorderRecords hand out positions row by
// row: while a at 0 and b at 1 swap places, both hold 0 for a moment. Scopes do have unique keys,
// so a watch can hold neither one path twice nor two paths at one position. The cascade removes a
// deleted watch's scopes, and SQLite honours it only while foreign keys are on.
void createTables(Connection& db) {
    db.execute(R"sql(
CREATE TABLE moment_watches (
    id TEXT PRIMARY KEY NOT NULL,
    schema_version INTEGER NOT NULL,
    name TEXT NOT NULL,
    rule_json BLOB NOT NULL,
    result_policy_json BLOB NOT NULL,
    created_at DOUBLE NOT NULL,
    updated_at DOUBLE NOT NULL,
    sidebar_order INTEGER NOT NULL
);
CREATE INDEX moment_watches_sidebar_order ON moment_watches(sidebar_order);
CREATE TABLE moment_watch_scopes (
    watch_id TEXT NOT NULL REFERENCES moment_watches(id) ON DELETE CASCADE,
    directory_path TEXT NOT NULL,
    scope_order INTEGER NOT NULL,
    PRIMARY KEY (watch_id, directory_path),
    UNIQUE (watch_id, scope_order)
);
CREATE INDEX moment_watch_scopes_directory ON moment_watch_scopes(directory_path);
)sql");
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes encodedRule(const TranscriptMomentRule& rule) { return bytesOf(json::encodeCompact(encodeTranscriptMomentRule(rule))); }

Bytes encodedPolicy(const MomentResultPolicy& policy) {
    return bytesOf(json::encodeCompact(encodeMomentResultPolicy(policy)));
}

// Works in two passes: the loop only collects ids and new bytes, and the updates start once the
// SELECT statement has gone out of scope, so no row changes under an open cursor. Only rule_json
// is set, so an upgraded watch keeps its updated_at and its place in the sidebar.
void upgradeLegacyRules(Connection& db) {
    std::vector<std::pair<std::string, Bytes>> upgrades;
    {
        Statement rows = db.prepare("SELECT id, rule_json FROM moment_watches");
        while (rows.step()) {
            const Bytes stored = rows.columnBlob(1);
            try {
                const LegacyRule legacy = LegacyRule::decode(json::parse(textOf(stored)));
                if (legacy.schemaVersion != 1 || !LegacyRule::isUpgradable(legacy.query)) continue;
                const std::string query = trimmedWhitespace(legacy.query);
                if (query.empty()) continue;
                upgrades.emplace_back(rows.columnText(0),
                                      encodedRule(TranscriptMomentRule(TranscriptMomentRule::kSchemaVersion,
                                                                       TranscriptMomentRule::kGrammarVersion, query)));
            } catch (const std::exception&) {
                // Not a legacy rule, or one that cannot be re-encoded: the row stays as stored.
            }
        }
    }
    Statement update = db.prepare("UPDATE moment_watches SET rule_json = ? WHERE id = ?");
    for (const auto& [id, rule] : upgrades) {
        update.reset();
        update.bind(1, rule).bind(2, id);
        update.step();
    }
}

struct NamedBody {
    const char* name;
    void (*apply)(Connection&);
};

// Entries are added to a Migrator in this order, and migrator() matches its through argument
// against these names. upgradeLegacyRules reads a table that createTables makes, so that entry
// must stay ahead of it.
const NamedBody kMigrations[] = {
    {"v1-moment-watches", createTables},
    {"v2-rule-grammar-version", upgradeLegacyRules},
    {"v3-protected-migration-boundary",
     [](Connection& db) { ProtectedDatabaseMigration::run(db, kProtectedTables, [](Connection&) {}); }},
};

double secondsSince1970(SystemTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

// Times beyond some thousands of years do not fit the clock; they read as
// the epoch and make the row unsupported.
constexpr double kLargestStoredSeconds = 1e11;

// The limit applies on both sides of 1970: -5 and 1e11 pass, while 2e11, infinity and NaN fail.
bool representable(double seconds) { return std::isfinite(seconds) && std::fabs(seconds) <= kLargestStoredSeconds; }

// Rounds to the nearest clock tick instead of cutting off, since a double can hold a time slightly
// below the tick it came from, and truncation would then give the tick before. decodeRow turns
// away unrepresentable times before it calls this, so the epoch fallback shows up only in
// unsupported records.
SystemTime timeFromSeconds(double seconds) {
    if (!representable(seconds)) return SystemTime{};
    return SystemTime(std::chrono::round<SystemTime::duration>(std::chrono::duration<double>(seconds)));
}

// The stored form: absolute, unchanged by standardising, and free of NUL bytes.
void requireStandardizedScopes(const MomentWatchDefinition& definition) {
    // Stops at the first offending path and carries it in the error. create and update call this
    // before they encode anything or open a write.
    for (const auto& scope : definition.scopes()) {
        const std::string& path = scope.canonicalDirectoryPath();
        if (!isNormalAbsolutePath(path))
            throw MomentWatchStoreError(StoreKind::invalidScopePath, path);
    }
}

// The index in the vector becomes scope_order, so three scopes get 0, 1 and 2 and are read back in
// that order. The watch row must already exist because watch_id refers to it, and update has to
// delete the old scopes first, or the unique keys could refuse the new ones.
void insertScopes(Connection& db, const std::string& id, const std::vector<MomentWatchScope>& scopes) {
    Statement insert = db.prepare("INSERT INTO moment_watch_scopes (watch_id, directory_path, scope_order) VALUES (?, ?, ?)");
    for (std::size_t i = 0; i < scopes.size(); ++i) {
        insert.reset();
        insert.bind(1, id).bind(2, scopes[i].canonicalDirectoryPath()).bind(3, static_cast<std::int64_t>(i));
        insert.step();
    }
}

void insertDefinition(Connection& db, const MomentWatchDefinition& definition, const Bytes& rule, const Bytes& policy) {
    // MAX over an empty table is NULL, which COALESCE turns into -1, so the first watch gets 0.
    // With 0, 1 and 5 stored the next is 6; gaps are not filled. The caller's transaction must
    // cover both this query and the insert, or another writer could take the same position.
    Statement next = db.prepare("SELECT COALESCE(MAX(sidebar_order), -1) + 1 FROM moment_watches");
    next.step();
    const std::int64_t order = next.columnInt64(0);
    next.finalize();
    // update and deleteWatch look rows up by the same lower-case form. SQLite compares text
    // case-sensitively by default, so an id written in another case would not be found.
    const std::string id = definition.id().lowercase();
    Statement insert = db.prepare(
        "INSERT INTO moment_watches (id, schema_version, name, rule_json, result_policy_json, created_at, updated_at, "
        "sidebar_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, id)
        .bind(2, definition.schemaVersion())
        .bind(3, definition.name())
        .bind(4, rule)
        .bind(5, policy)
        .bind(6, secondsSince1970(definition.createdAt()))
        .bind(7, secondsSince1970(definition.updatedAt()))
        .bind(8, order);
    insert.step();
    insertScopes(db, id, definition.scopes());
}

// One watch row as read, each column kept as SQLite holds it.
struct WatchRow {
    std::string id;
    std::int64_t schemaVersion = 0;
    std::string name;
    Bytes ruleJSON;
    Bytes resultPolicyJSON;
    double createdAt = 0;
    double updatedAt = 0;
    std::int64_t sidebarOrder = 0;
    // Every column held its declared type (the JSON columns text or blob,
    // the times any number).
    bool typed = true;
};

bool isNumber(ColumnType type) { return type == ColumnType::integer || type == ColumnType::real; }
bool isBytes(ColumnType type) { return type == ColumnType::blob || type == ColumnType::text; }

// The indexes follow the column order in kWatchColumns, so the two must change together. SQLite
// lets a column hold a value of another type than declared and converts it silently when read,
// which is why typed is recorded beside the values.
WatchRow readWatchRow(const Statement& row) {
    WatchRow out;
    // Types are taken before any value is read, since reading a value in another form can convert
    // it in place and make SQLite's type answer meaningless.
    out.typed = row.columnType(0) == ColumnType::text && row.columnType(1) == ColumnType::integer &&
                row.columnType(2) == ColumnType::text && isBytes(row.columnType(3)) && isBytes(row.columnType(4)) &&
                isNumber(row.columnType(5)) && isNumber(row.columnType(6)) && row.columnType(7) == ColumnType::integer;
    out.id = row.columnText(0);
    out.schemaVersion = row.columnInt64(1);
    out.name = row.columnText(2);
    out.ruleJSON = row.columnBlob(3);
    out.resultPolicyJSON = row.columnBlob(4);
    out.createdAt = row.columnDouble(5);
    out.updatedAt = row.columnDouble(6);
    out.sidebarOrder = row.columnInt64(7);
    return out;
}

// The valid definition a row makes, or nothing; the first failed check ends it.
std::optional<MomentWatchDefinition> decodeRow(const WatchRow& row, const std::vector<std::string>& paths) {
    if (!row.typed) return std::nullopt;
    // Parsing and decoding report bad data by throwing. The catch below turns that into the same
    // empty result as a failed check, so one unreadable row cannot stop readRecords from loading
    // the others.
    try {
        const auto id = Uuid::parse(row.id);
        if (!id) return std::nullopt;
        std::vector<MomentWatchScope> scopes;
        for (const auto& path : paths) {
            // Cut at the NUL, the path would name another folder: kept, not used.
            if (path.find('\0') != std::string::npos) return std::nullopt;
            scopes.emplace_back(path);  // emptyScopePath
        }
        TranscriptMomentRule rule = decodeTranscriptMomentRule(json::parse(textOf(row.ruleJSON)));
        const MomentResultPolicy policy = decodeMomentResultPolicy(json::parse(textOf(row.resultPolicyJSON)));
        if (row.schemaVersion != MomentWatchDefinition::kSchemaVersion) return std::nullopt;
        // Created at 20 and updated at 10 is refused, while equal times pass; duplicateRecord
        // writes equal times.
        if (!representable(row.createdAt) || !representable(row.updatedAt) || row.updatedAt < row.createdAt)
            return std::nullopt;
        return MomentWatchDefinition(*id, row.name, std::move(scopes), std::move(rule), policy,
                                     timeFromSeconds(row.createdAt), timeFromSeconds(row.updatedAt));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

constexpr const char* kWatchColumns =
    "SELECT id, schema_version, name, rule_json, result_policy_json, created_at, updated_at, sidebar_order "
    "FROM moment_watches";

// Every record, or the one whose id is onlyID; two queries either way.
std::vector<MomentWatchStoredRecord> readRecords(Connection& db, const std::optional<std::string>& onlyID) {
    // Rows are decoded only after both statements are closed. The read or write held by the caller
    // must span both queries, or a watch could be paired with scopes from another moment.
    std::vector<WatchRow> rows;
    {
        // Positions may repeat, so the id settles ties and keeps the order the same from one load
        // to the next.
        Statement watches = db.prepare(std::string(kWatchColumns) + (onlyID ? " WHERE id = ?" : "") +
                                       " ORDER BY sidebar_order, id");
        if (onlyID) watches.bind(1, *onlyID);
        while (watches.step()) rows.push_back(readWatchRow(watches));
    }
    std::map<std::string, std::vector<std::string>> pathsByWatch;
    std::set<std::string> untypedScopes;
    {
        Statement scopes = db.prepare(std::string("SELECT watch_id, directory_path FROM moment_watch_scopes") +
                                      (onlyID ? " WHERE watch_id = ?" : "") + " ORDER BY watch_id, scope_order");
        if (onlyID) scopes.bind(1, *onlyID);
        while (scopes.step()) {
            std::string watch = scopes.columnText(0);
            // The id is copied into the set here, before the next line moves it into the map. One
            // path of another type marks the whole watch: typed is cleared further down and
            // decodeRow then refuses the row.
            if (scopes.columnType(1) != ColumnType::text) untypedScopes.insert(watch);
            pathsByWatch[std::move(watch)].push_back(scopes.columnText(1));
        }
    }
    static const std::vector<std::string> kNoPaths;
    std::vector<MomentWatchStoredRecord> records;
    records.reserve(rows.size());
    for (auto& row : rows) {
        const auto found = pathsByWatch.find(row.id);
        const std::vector<std::string>& paths = found == pathsByWatch.end() ? kNoPaths : found->second;
        if (untypedScopes.contains(row.id)) row.typed = false;
        auto definition = decodeRow(row, paths);
        if (definition) {
            records.push_back({row.id, row.sidebarOrder, StoredMomentWatchDefinition(std::move(*definition))});
            continue;
        }
        // decodeRow takes the row by const reference, so after a refusal the raw JSON bytes are
        // still whole and can be moved out here.
        UnsupportedMomentWatchDefinition unsupported;
        unsupported.storageID = row.id;
        unsupported.schemaVersion = row.schemaVersion;
        unsupported.name = row.name;
        unsupported.scopePaths = paths;
        unsupported.ruleJSON = std::move(row.ruleJSON);
        unsupported.resultPolicyJSON = std::move(row.resultPolicyJSON);
        unsupported.createdAt = timeFromSeconds(row.createdAt);
        unsupported.updatedAt = timeFromSeconds(row.updatedAt);
        records.push_back({row.id, row.sidebarOrder, StoredMomentWatchDefinition(std::move(unsupported))});
    }
    return records;
}

// Must directly follow the UPDATE or DELETE it checks, because a later change would replace the
// count. SQLite counts rows an UPDATE matched even when the values stay equal, and leaves out rows
// removed by a cascade, so deleting a watch with three scopes still gives 1.
void requireOneChange(Connection& db, const std::string& id) {
    if (db.changes() != 1) throw MomentWatchStoreError(StoreKind::missingRecord, id);
}

}  // namespace

// The base class is initialized before the members, so describe reads value before it is moved
// into m_value.
MomentWatchStoreError::MomentWatchStoreError(Kind kind, std::string value)
    : std::runtime_error(describe(kind, value)), m_kind(kind), m_value(std::move(value)) {}

const char* momentWatchStoreErrorKindName(MomentWatchStoreError::Kind kind) {
    switch (kind) {
    case StoreKind::missingRecord: return "missingRecord";
    case StoreKind::invalidScopePath: return "invalidScopePath";
    case StoreKind::unsupportedRecord: return "unsupportedRecord";
    case StoreKind::invalidOrdering: return "invalidOrdering";
    }
    return "missingRecord";
}

// An array or a bare number is refused with the same exception type as a bad member.
// upgradeLegacyRules catches it and goes on to the next row.
LegacyRule LegacyRule::decode(const Json& value) {
    if (!value.is_object())
        throw json::DecodingError(json::DecodingError::Kind::typeMismatch, {}, "a legacy rule is not an object");
    return {json::requireInt64(value, "schemaVersion"), json::requireString(value, "query")};
}

const std::vector<std::string>& MomentWatchStore::migrationNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& m : kMigrations) result.emplace_back(m.name);
        return result;
    }();
    return names;
}

Migrator MomentWatchStore::migrator(std::optional<std::string_view> through) {
    // Without this check an unknown name would never reach the break below, and the caller would
    // get all the migrations. Passing "v2-rule-grammar-version" gives the first two entries.
    if (through) {
        bool known = false;
        for (const auto& m : kMigrations) known = known || *through == m.name;
        if (!known) throw std::invalid_argument("Unknown migration " + std::string(*through));
    }
    Migrator result;
    for (const auto& m : kMigrations) {
        result.add(m.name, m.apply);
        if (through && *through == m.name) break;
    }
    return result;
}

DatabaseOptions MomentWatchStore::connectionOptions() { return Vec1Extension::storeOptions(); }

std::shared_ptr<DatabasePool> MomentWatchStore::openWriter(const std::filesystem::path& path) {
    return std::make_shared<DatabasePool>(path, connectionOptions(), 0);
}

std::unique_ptr<MomentWatchStore> MomentWatchStore::openDefault() {
    std::error_code error;
    auto folder = appSupportDirectory(true, error);
    if (error) throw std::filesystem::filesystem_error("Cannot create the support folder", folder, error);
    std::filesystem::create_directories(folder);
    return open(folder / kDatabaseFileName);
}

std::unique_ptr<MomentWatchStore> MomentWatchStore::open(const std::filesystem::path& path) {
    return open(path, migrator());
}

std::unique_ptr<MomentWatchStore> MomentWatchStore::open(const std::filesystem::path& path, const Migrator& migrator) {
    return std::make_unique<MomentWatchStore>(openWriter(path), migrator);
}

MomentWatchStore::MomentWatchStore(std::shared_ptr<DatabasePool> writer, const Migrator& migrator)
    : m_writer(std::move(writer)) {
    // An error that carries a cause is replaced by that cause; a MigrationError without one goes
    // on as it is. Either way the constructor does not complete.
    m_writer->write([&](Connection& db) {
        try {
            m_appliedAtOpen = migrator.migrate(db);
        } catch (const MigrationError& e) {
            // Callers handle the failing body's own error by type.
            if (e.cause()) std::rethrow_exception(e.cause());
            throw;
        }
    });
}

std::vector<std::string> MomentWatchStore::appliedMigrations() const {
    std::vector<std::string> names;
    // Asks the database itself, not m_appliedAtOpen, which is filled once in the constructor.
    m_writer->read([&](Connection& db) { names = Migrator().appliedNames(db); });
    return names;
}

void MomentWatchStore::create(const MomentWatchDefinition& definition) {
    requireStandardizedScopes(definition);
    // Encoding stays outside the write, so an encoding error surfaces before a transaction starts
    // and the writer is held for the SQL alone.
    const Bytes rule = encodedRule(definition.rule());
    const Bytes policy = encodedPolicy(definition.resultPolicy());
    m_writer->write([&](Connection& db) { db.transaction([&] { insertDefinition(db, definition, rule, policy); }); });
}

void MomentWatchStore::update(const MomentWatchDefinition& definition) {
    requireStandardizedScopes(definition);
    const Bytes rule = encodedRule(definition.rule());
    const Bytes policy = encodedPolicy(definition.resultPolicy());
    const std::string id = definition.id().lowercase();
    m_writer->write([&](Connection& db) {
        db.transaction([&] {
            Statement set = db.prepare(
                "UPDATE moment_watches SET schema_version = ?, name = ?, rule_json = ?, result_policy_json = ?, "
                "updated_at = ? WHERE id = ?");
            set.bind(1, definition.schemaVersion())
                .bind(2, definition.name())
                .bind(3, rule)
                .bind(4, policy)
                .bind(5, secondsSince1970(definition.updatedAt()))
                .bind(6, id);
            set.step();
            // Checked before the scopes are touched: for an unknown id the error leaves here, and
            // the DELETE below does not run.
            requireOneChange(db, id);
            // Scopes are replaced as a whole. Changing them one by one could break the unique
            // (watch_id, scope_order) key, for example when two folders swap places.
            Statement clear = db.prepare("DELETE FROM moment_watch_scopes WHERE watch_id = ?");
            clear.bind(1, id);
            clear.step();
            insertScopes(db, id, definition.scopes());
        });
    });
}

// Takes the id as stored text instead of a Uuid, so a row whose id does not parse can be renamed
// too.
void MomentWatchStore::rename(const std::string& id, std::string_view name, SystemTime at) {
    const std::string trimmed = trimmedWhitespace(name);
    if (trimmed.empty()) throw MomentWatchModelError(ModelKind::emptyName);
    m_writer->write([&](Connection& db) {
        db.transaction([&] {
            // With two arguments MAX picks the larger value for the row: a stored 200 stays when
            // at is 150 and becomes 250 when at is 250.
            Statement set = db.prepare("UPDATE moment_watches SET name = ?, updated_at = MAX(updated_at, ?) WHERE id = ?");
            set.bind(1, trimmed).bind(2, secondsSince1970(at)).bind(3, id);
            set.step();
            requireOneChange(db, id);
        });
    });
}

void MomentWatchStore::deleteWatch(const Uuid& id) {
    m_writer->write([&](Connection& db) { db.transaction([&] { deleteRecord(db, id.lowercase()); }); });
}

std::vector<MomentWatchStoredRecord> MomentWatchStore::loadRecords(Connection& db) { return readRecords(db, std::nullopt); }

MomentWatchDefinition MomentWatchStore::duplicateRecord(Connection& db, const std::string& sourceID, const Uuid& newID,
                                                        const std::optional<std::string>& name, SystemTime now) {
    // The id is the primary key, so at most one record comes back. source points into found, which
    // therefore has to live until copy is built.
    const auto found = readRecords(db, sourceID);
    if (found.empty()) throw MomentWatchStoreError(StoreKind::missingRecord, sourceID);
    const MomentWatchDefinition* source = found.front().definition.valid();
    if (!source) throw MomentWatchStoreError(StoreKind::unsupportedRecord, sourceID);
    MomentWatchDefinition copy(newID, name.value_or(source->name()), source->scopes(), source->rule(),
                               source->resultPolicy(), now, now);
    insertDefinition(db, copy, encodedRule(copy.rule()), encodedPolicy(copy.resultPolicy()));
    return copy;
}

void MomentWatchStore::deleteRecord(Connection& db, const std::string& id) {
    // Matches the stored id text, so unsupported rows can be deleted the same way. The scope rows
    // go through the foreign key's cascade.
    Statement remove = db.prepare("DELETE FROM moment_watches WHERE id = ?");
    remove.bind(1, id);
    remove.step();
    requireOneChange(db, id);
}

void MomentWatchStore::reorderRecords(Connection& db, const std::vector<std::string>& ids) {
    std::set<std::string> stored;
    {
        Statement all = db.prepare("SELECT id FROM moment_watches");
        while (all.step()) stored.insert(all.columnText(0));
    }
    const std::set<std::string> given(ids.begin(), ids.end());
    // The size test finds repeats: a, b, b has three entries but two distinct ids. The set
    // comparison finds missing or unknown ids, such as a, b when c is stored too. Unsupported rows
    // are in stored as well, so they must be listed. Nothing has been written when this throws.
    if (given.size() != ids.size() || given != stored) throw MomentWatchStoreError(StoreKind::invalidOrdering);
    Statement set = db.prepare("UPDATE moment_watches SET sidebar_order = ? WHERE id = ?");
    // For c, a, b the rows get 0, 1 and 2 in that order. Positions can repeat until the loop ends,
    // so the updates belong in one transaction held by the caller.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        set.reset();
        set.bind(1, static_cast<std::int64_t>(i)).bind(2, ids[i]);
        set.step();
    }
}

}  // namespace tovrin
