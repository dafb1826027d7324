#pragma once
// The saved Moment Watches: "moment-watches.sqlite" in the support folder,
// its named migrations, the sidebar order, and rows this version cannot read.
// A row that does not make a valid definition is never dropped, rewritten or
// re-encoded: it loads as an unsupported record carrying its stored values
// byte for byte, so that it can be looked at, renamed, reordered or deleted.
//
//   auto store = MomentWatchStore::openDefault();       // throws DatabaseError, Vec1ExtensionError,
//                                                        // ProtectedDatabaseMigrationError, filesystem_error
//   store->create(watch);                                // throws MomentWatchStoreError, MomentWatchModelError
//   store->writer()->read([&](Connection& db) { records = MomentWatchStore::loadRecords(db); });
//   store->writer()->write([&](Connection& db) {
//       db.transaction([&] { MomentWatchStore::reorderRecords(db, ids); });
//   });
//
// create, update, rename and deleteWatch each run one write transaction on
// the writer and may be called from any thread. The static operations run
// inside a read (loadRecords) or a write (the others) that the caller holds.
// rename also renames an unsupported row: it sets only the name and
// updated_at, so the stored rule and policy bytes stay untouched.
// Database, file-system and encoding errors are thrown unchanged.

#include "Tovrin/database/database.h"
#include "Tovrin/momentwatch/moment_watch_definition.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovrin {

class MomentWatchStoreError : public std::runtime_error {
public:
    enum class Kind { missingRecord = 1, invalidScopePath, unsupportedRecord, invalidOrdering };

    // value: the id (missingRecord, unsupportedRecord) or the path (invalidScopePath).
    MomentWatchStoreError(Kind kind, std::string value = {});

    Kind kind() const { return m_kind; }
    const std::string& value() const { return m_value; }

    friend bool operator==(const MomentWatchStoreError& a, const MomentWatchStoreError& b) {
        return a.m_kind == b.m_kind && a.m_value == b.m_value;
    }

private:
    Kind m_kind;
    std::string m_value;
};

// "missingRecord", "invalidScopePath", "unsupportedRecord", "invalidOrdering".
const char* momentWatchStoreErrorKindName(MomentWatchStoreError::Kind kind);

// A stored row that is not a valid definition, exactly as stored.
struct UnsupportedMomentWatchDefinition {
    static constexpr const char* kReason =
        "This saved Moment Watch uses unsupported data and was preserved without modification.";

    std::string storageID;
    std::int64_t schemaVersion = 0;
    std::string name;                     // not trimmed
    std::vector<std::string> scopePaths;  // in scope order, not trimmed
    std::vector<std::uint8_t> ruleJSON;
    std::vector<std::uint8_t> resultPolicyJSON;
    SystemTime createdAt;
    SystemTime updatedAt;
    std::string reason = kReason;

    friend bool operator==(const UnsupportedMomentWatchDefinition&, const UnsupportedMomentWatchDefinition&) = default;
};

// valid or unsupported.
class StoredMomentWatchDefinition {
public:
    StoredMomentWatchDefinition(MomentWatchDefinition valid) : m_value(std::move(valid)) {}
    StoredMomentWatchDefinition(UnsupportedMomentWatchDefinition unsupported) : m_value(std::move(unsupported)) {}

    bool isValid() const { return m_value.index() == 0; }
    // Null when the other case is held.
    const MomentWatchDefinition* valid() const { return std::get_if<MomentWatchDefinition>(&m_value); }
    const UnsupportedMomentWatchDefinition* unsupported() const {
        return std::get_if<UnsupportedMomentWatchDefinition>(&m_value);
    }

    friend bool operator==(const StoredMomentWatchDefinition&, const StoredMomentWatchDefinition&) = default;

private:
    std::variant<MomentWatchDefinition, UnsupportedMomentWatchDefinition> m_value;
};

struct MomentWatchStoredRecord {
    std::string id;  // the row's id text as stored
    std::int64_t sidebarOrder = 0;
    StoredMomentWatchDefinition definition;
    friend bool operator==(const MomentWatchStoredRecord&, const MomentWatchStoredRecord&) = default;
};

// The oldest rule form, {"schemaVersion", "query"}; read only by the upgrade.
struct LegacyRule {
    std::int64_t schemaVersion = 0;
    std::string query;

    // Throws json::DecodingError for a missing or mistyped member.
    static LegacyRule decode(const Json& value);
    // Whether the query means the same under the current grammar: bare words
    // of letters and numbers, AND, OR and NOT in capitals, parentheses and
    // quoted phrases of letters, numbers and spaces, and the whole compiles
    // as a watch query. Walks user-perceived characters.
    static bool isUpgradable(std::string_view query);
};

class MomentWatchStore final {
public:
    static constexpr const char* kDatabaseFileName = "moment-watches.sqlite";

    // The migration identifiers, in the order they apply.
    static const std::vector<std::string>& migrationNames();
    // The migrator of this schema (record table "tovrin_migrations"); with
    // through, only the migrations up to and including that identifier
    // (std::invalid_argument for an unknown one).
    static Migrator migrator(std::optional<std::string_view> through = std::nullopt);
    // Vector extension registered first, 5 s busy timeout, foreign keys on.
    static DatabaseOptions connectionOptions();
    // One writer connection on the file with connectionOptions().
    static std::shared_ptr<DatabasePool> openWriter(const std::filesystem::path& path);

    // "moment-watches.sqlite" in the support folder, created with its parents when missing.
    static std::unique_ptr<MomentWatchStore> openDefault();
    static std::unique_ptr<MomentWatchStore> open(const std::filesystem::path& path);
    static std::unique_ptr<MomentWatchStore> open(const std::filesystem::path& path, const Migrator& migrator);

    // Applies the migrator's pending migrations on the writer; a failing
    // migration's own error is thrown and no store results.
    explicit MomentWatchStore(std::shared_ptr<DatabasePool> writer, const Migrator& migrator = MomentWatchStore::migrator());

    const std::shared_ptr<DatabasePool>& writer() const { return m_writer; }
    const std::vector<std::string>& migrationsAppliedAtOpen() const { return m_appliedAtOpen; }
    std::vector<std::string> appliedMigrations() const;

    // Checks the scope paths (invalidScopePath), then the definition
    // (MomentWatchModelError), before the database is touched; a second
    // watch with one id fails on the primary key. New watches go last.
    void create(const MomentWatchDefinition& definition);
    // Replaces name, rule, policy, updated time and scopes; created time and
    // order stay. missingRecord when no row has the id.
    void update(const MomentWatchDefinition& definition);
    // emptyName for a blank name, before the database is touched; updated_at
    // never moves backwards. missingRecord when no row has the id.
    void rename(const std::string& id, std::string_view name, SystemTime at);
    // The row whose id is the lower-case text of id, with its scopes.
    void deleteWatch(const Uuid& id);

    // Every row in sidebar order (then id), in exactly two queries.
    static std::vector<MomentWatchStoredRecord> loadRecords(Connection& db);
    // A copy of a valid watch at the end of the sidebar, dated now, named
    // name or the source's name. missingRecord, unsupportedRecord, or the
    // definition's own refusals.
    static MomentWatchDefinition duplicateRecord(Connection& db, const std::string& sourceID, const Uuid& newID,
                                                 const std::optional<std::string>& name, SystemTime now);
    static void deleteRecord(Connection& db, const std::string& id);
    // ids must name every stored row exactly once (invalidOrdering); the
    // orders become 0, 1, 2 and so on.
    static void reorderRecords(Connection& db, const std::vector<std::string>& ids);

private:
    std::shared_ptr<DatabasePool> m_writer;
    std::vector<std::string> m_appliedAtOpen;
};

}  // namespace tovrin
