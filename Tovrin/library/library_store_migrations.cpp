// The schema of "library.sqlite" as its ordered migrations. The CHECKs are
// part of the file format: both processes and any other reader rely on them.

#include "Tovrin/core/protected_migration.h"
#include "Tovrin/library/library_store.h"

namespace tovrin {

namespace {

// Deleting an asset cascades to its locations, revisions, work and events. A location's reference
// to its folder has no cascade, so a folder cannot be deleted while locations remain, which fixes
// the order in finalizeForget. UNIQUE (asset_id, revision_id) looks redundant beside the primary
// key, but the composite foreign key of intelligence_state needs it as its target; that key stops
// a work item from naming another asset's revision. current_revision_id has no foreign key, so the
// schema does not check it. AUTOINCREMENT keeps event IDs from being reused after deletions.
constexpr const char* kV1IntelligenceLibrary = R"sql(
CREATE TABLE monitored_directories (
    directory_id TEXT NOT NULL PRIMARY KEY CHECK (length(directory_id) > 0),
    canonical_path TEXT NOT NULL UNIQUE CHECK (substr(canonical_path, 1, 1) = '/'),
    bookmark BLOB,
    first_enabled_at DATETIME NOT NULL,
    last_observed_at DATETIME,
    availability TEXT NOT NULL CHECK (availability IN ('available', 'offline', 'missing', 'denied')),
    schema_version INTEGER NOT NULL CHECK (schema_version > 0)
);
CREATE TABLE directory_capabilities (
    directory_id TEXT NOT NULL REFERENCES monitored_directories(directory_id) ON DELETE CASCADE,
    capability_id TEXT NOT NULL CHECK (length(capability_id) > 0),
    enabled INTEGER NOT NULL CHECK (enabled IN (0, 1)),
    configuration_version INTEGER NOT NULL CHECK (configuration_version > 0),
    configuration_json BLOB CHECK (configuration_json IS NULL OR length(configuration_json) <= 65536),
    updated_at DATETIME NOT NULL,
    PRIMARY KEY (directory_id, capability_id)
);
CREATE TABLE assets (
    asset_id TEXT NOT NULL PRIMARY KEY CHECK (length(asset_id) > 0),
    first_observed_at DATETIME NOT NULL,
    last_observed_at DATETIME NOT NULL,
    current_revision_id TEXT,
    created_at DATETIME NOT NULL,
    CHECK (last_observed_at >= first_observed_at)
);
CREATE TABLE asset_locations (
    location_id TEXT NOT NULL PRIMARY KEY CHECK (length(location_id) > 0),
    asset_id TEXT NOT NULL REFERENCES assets(asset_id) ON DELETE CASCADE,
    directory_id TEXT NOT NULL REFERENCES monitored_directories(directory_id),
    canonical_path TEXT NOT NULL CHECK (substr(canonical_path, 1, 1) = '/'),
    bookmark BLOB,
    volume_identifier BLOB,
    file_resource_identifier BLOB,
    first_seen_at DATETIME NOT NULL,
    last_seen_at DATETIME NOT NULL,
    availability TEXT NOT NULL CHECK (availability IN ('available', 'offline', 'missing', 'denied')),
    UNIQUE (directory_id, canonical_path),
    CHECK (last_seen_at >= first_seen_at)
);
CREATE INDEX asset_locations_asset_id ON asset_locations(asset_id);
CREATE INDEX asset_locations_resource_evidence ON asset_locations(volume_identifier, file_resource_identifier);
CREATE TABLE asset_revisions (
    revision_id TEXT NOT NULL PRIMARY KEY CHECK (length(revision_id) > 0),
    asset_id TEXT NOT NULL REFERENCES assets(asset_id) ON DELETE CASCADE,
    observed_at DATETIME NOT NULL,
    file_size INTEGER CHECK (file_size IS NULL OR file_size >= 0),
    media_modified_at DATETIME,
    revision_recipe TEXT NOT NULL CHECK (length(revision_recipe) > 0),
    revision_value BLOB NOT NULL CHECK (length(revision_value) > 0),
    UNIQUE (asset_id, revision_id)
);
CREATE INDEX asset_revisions_asset_observed ON asset_revisions(asset_id, observed_at DESC);
CREATE TABLE intelligence_state (
    asset_id TEXT NOT NULL REFERENCES assets(asset_id) ON DELETE CASCADE,
    capability_id TEXT NOT NULL CHECK (length(capability_id) > 0),
    recipe_identifier TEXT NOT NULL CHECK (length(recipe_identifier) > 0),
    revision_id TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('planned', 'queued', 'running', 'succeeded', 'failed', 'deferred',
                                         'cancelled', 'stale')),
    priority TEXT NOT NULL CHECK (priority IN ('interactive', 'nearline', 'maintenance')),
    attempt_count INTEGER NOT NULL CHECK (attempt_count >= 0),
    queued_at DATETIME,
    started_at DATETIME,
    settled_at DATETIME,
    failure_code TEXT,
    artifact_reference BLOB CHECK (artifact_reference IS NULL OR length(artifact_reference) <= 8192),
    generation INTEGER NOT NULL CHECK (generation >= 0),
    PRIMARY KEY (asset_id, capability_id),
    FOREIGN KEY (asset_id, revision_id) REFERENCES asset_revisions(asset_id, revision_id) ON DELETE CASCADE
);
CREATE INDEX intelligence_state_planning ON intelligence_state(state, priority, queued_at);
CREATE TABLE intelligence_events (
    event_id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
    asset_id TEXT REFERENCES assets(asset_id) ON DELETE CASCADE,
    capability_id TEXT,
    recipe_identifier TEXT,
    revision_id TEXT,
    generation INTEGER CHECK (generation IS NULL OR generation >= 0),
    event_kind TEXT NOT NULL CHECK (length(event_kind) > 0),
    occurred_at DATETIME NOT NULL,
    source TEXT NOT NULL CHECK (length(source) > 0),
    failure_code TEXT,
    context_json BLOB CHECK (context_json IS NULL OR length(context_json) <= 8192)
);
CREATE INDEX intelligence_events_asset_time ON intelligence_events(asset_id, occurred_at DESC);
CREATE INDEX intelligence_events_capability_time ON intelligence_events(capability_id, occurred_at DESC);
CREATE TABLE migration_checkpoints (
    migration_id TEXT NOT NULL PRIMARY KEY CHECK (length(migration_id) > 0),
    source_fingerprint TEXT NOT NULL CHECK (length(source_fingerprint) > 0),
    state TEXT NOT NULL CHECK (length(state) > 0),
    last_key TEXT,
    copied_count INTEGER NOT NULL CHECK (copied_count >= 0),
    updated_at DATETIME NOT NULL,
    completed_at DATETIME
);
)sql";

// The key pairs folder and device, so one folder may hold a separate cursor for each device it has
// been seen on. The rows go by cascade when finalizeForget deletes the folder.
constexpr const char* kV2ChangeCursors = R"sql(
CREATE TABLE change_cursors (
    directory_id TEXT NOT NULL REFERENCES monitored_directories(directory_id) ON DELETE CASCADE,
    device_id INTEGER NOT NULL CHECK (device_id >= 0),
    last_event_id INTEGER NOT NULL CHECK (last_event_id >= 0),
    needs_full_scan INTEGER NOT NULL CHECK (needs_full_scan IN (0, 1)),
    updated_at DATETIME NOT NULL,
    PRIMARY KEY (directory_id, device_id)
);
)sql";

// SQLite accepts a NOT NULL column on an existing table only with a non-null default. Every row
// already in the queue therefore becomes 'sustained', and so does an insert that leaves the column
// out.
constexpr const char* kV3WorkScale =
    "ALTER TABLE intelligence_state ADD COLUMN work_scale TEXT NOT NULL DEFAULT 'sustained'"
    " CHECK (work_scale IN ('small', 'sustained'))";

// Keyed by capability alone, so a pause applies across folders, unlike the enabled flag in
// directory_capabilities, which is kept per folder.
constexpr const char* kV4CapabilityControls = R"sql(
CREATE TABLE intelligence_capability_controls (
    capability_id TEXT NOT NULL PRIMARY KEY CHECK (length(capability_id) > 0),
    processing_paused INTEGER NOT NULL CHECK (processing_paused IN (0, 1)),
    updated_at DATETIME NOT NULL
);
)sql";

// These columns are nullable and have no default, so existing folders hold NULL until something
// fills them in. v6 relies on that: a NULL volume_relative_path means no path can be derived for
// the folder's files.
constexpr const char* kV5DirectoryEvidence = R"sql(
ALTER TABLE monitored_directories ADD COLUMN volume_identifier BLOB;
ALTER TABLE monitored_directories ADD COLUMN file_resource_identifier BLOB;
ALTER TABLE monitored_directories ADD COLUMN volume_relative_path TEXT;
)sql";

// The prefix test compares the exact leading characters: LIKE would treat
// '_' and '%' in folder names as wildcards and ignore ASCII case, giving a
// location outside the folder a wrong volume-relative path.
constexpr const char* kV6VolumeRelativeLocators = R"sql(
ALTER TABLE asset_locations ADD COLUMN volume_relative_path TEXT;
UPDATE asset_locations SET volume_relative_path = (
    SELECT CASE
        WHEN d.volume_relative_path IS NULL THEN NULL
        WHEN substr(asset_locations.canonical_path, 1, length(d.canonical_path) + 1) IS NOT d.canonical_path || '/'
            THEN NULL
        WHEN d.volume_relative_path = ''
            THEN substr(asset_locations.canonical_path, length(d.canonical_path) + 2)
        ELSE d.volume_relative_path || substr(asset_locations.canonical_path, length(d.canonical_path) + 1)
    END
    FROM monitored_directories AS d
    WHERE d.directory_id = asset_locations.directory_id
)
WHERE volume_identifier IS NOT NULL;
CREATE INDEX asset_locations_volume_relative ON asset_locations(volume_identifier, volume_relative_path);
)sql";

// directory_id deliberately carries no REFERENCES clause. With a cascade the intent would vanish
// together with the folder, and with a plain reference the folder could not be deleted while its
// intent exists. The CHECK lists the stages in the order a forget passes through them.
constexpr const char* kV7ForgetIntents = R"sql(
CREATE TABLE library_forget_intents (
    directory_id TEXT NOT NULL PRIMARY KEY,
    canonical_path TEXT NOT NULL,
    stage TEXT NOT NULL CHECK (stage IN ('prepared', 'visual_data_removed', 'transcript_data_removed',
                                         'presentation_removed', 'completed')),
    created_at DATETIME NOT NULL,
    updated_at DATETIME NOT NULL
);
)sql";

// The claim order, one index for the whole queue and one per capability. The
// band expression is spelled as the queue reads spell it, or SQLite sorts.
constexpr const char* kV9ClaimOrder = R"sql(
CREATE INDEX intelligence_state_claim_order ON intelligence_state(state,
    (CASE priority WHEN 'interactive' THEN 0 WHEN 'nearline' THEN 1 ELSE 2 END), queued_at, asset_id, capability_id);
CREATE INDEX intelligence_state_capability_claim_order ON intelligence_state(capability_id, state,
    (CASE priority WHEN 'interactive' THEN 0 WHEN 'nearline' THEN 1 ELSE 2 END), queued_at, asset_id);
)sql";

// The folder a queued item's claim looks at: the parent of the path its
// target lookup picks (nothing without a target), kept on the row so a claim
// can pass over a deferred folder's items without reading them.
constexpr const char* kSourceFolderOfRow = R"sql((
    SELECT CASE WHEN rtrim(rtrim(l.canonical_path, replace(l.canonical_path, '/', '')), '/') = '' THEN '/'
                ELSE rtrim(rtrim(l.canonical_path, replace(l.canonical_path, '/', '')), '/') END
    FROM assets a JOIN asset_locations l ON l.asset_id = a.asset_id
    WHERE a.asset_id = intelligence_state.asset_id AND a.current_revision_id = intelligence_state.revision_id
        AND l.availability = 'available'
        AND NOT EXISTS (SELECT 1 FROM library_forget_intents f
                        WHERE f.directory_id = l.directory_id AND f.stage <> 'completed')
    ORDER BY l.last_seen_at DESC, l.canonical_path LIMIT 1))sql";

// Builds an UPDATE that recomputes source_folder for the rows matching where and skips those
// already right; IS NOT makes that comparison work for NULL too. The condition is spliced in as
// SQL before an AND, so an OR at its top level needs its own parentheses. For '/Clips/a.mov' the
// subquery strips trailing characters other than '/', giving '/Clips/', then the slash, giving
// '/Clips'. For '/a.mov' the result would be empty, so it becomes '/'.
std::string sourceFolderRefresh(const std::string& where) {
    return "UPDATE intelligence_state SET source_folder = " + std::string(kSourceFolderOfRow) + " WHERE " + where +
           " AND source_folder IS NOT " + kSourceFolderOfRow + ";";
}

// The census keeps the column itself, one statement per application, with
// these triggers off (see LibraryStore::refreshIntelligenceSourceFolders).
std::string sourceFolderTriggers() {
    // An empty when leaves the WHEN clause out. AFTER matters: the subquery must see the tables as
    // the change left them, for example without a location that was just deleted.
    const auto trigger = [](const char* name, const char* event, const char* when, const std::string& where) {
        return std::string("CREATE TRIGGER ") + name + " AFTER " + event + (when[0] ? std::string(" WHEN ") + when : "") +
               " BEGIN " + sourceFolderRefresh(where) + " END;\n";
    };
    // This fragment ends inside an open parenthesis, and each use below adds the directory ID and
    // closes it. The OR of the stage trigger therefore stays within the subquery.
    const char* forgotten = "asset_id IN (SELECT asset_id FROM asset_locations WHERE directory_id = ";
    // One trigger for each change that can move a row's source folder: the work item or its
    // revision, the asset's current revision, its locations, and the forget intents. The WHEN
    // clauses skip updates that write the same value again. In a forget, the intent inserted by
    // prepareForget hides the folder's locations, so its rows take another folder or NULL. Later,
    // the deletes in finalizeForget fire the location trigger row by row. The refresh writes only
    // source_folder, which no trigger watches, so it sets off no further refresh.
    return trigger("intelligence_state_folder_on_plan", "INSERT ON intelligence_state", "",
                   "asset_id = NEW.asset_id AND capability_id = NEW.capability_id") +
           trigger("intelligence_state_folder_on_revision", "UPDATE OF revision_id ON intelligence_state",
                   "OLD.revision_id IS NOT NEW.revision_id",
                   "asset_id = NEW.asset_id AND capability_id = NEW.capability_id") +
           trigger("intelligence_state_folder_on_current_revision", "UPDATE OF current_revision_id ON assets",
                   "OLD.current_revision_id IS NOT NEW.current_revision_id", "asset_id = NEW.asset_id") +
           trigger("intelligence_state_folder_on_new_location", "INSERT ON asset_locations", "",
                   "asset_id = NEW.asset_id") +
           trigger("intelligence_state_folder_on_removed_location", "DELETE ON asset_locations", "",
                   "asset_id = OLD.asset_id") +
           trigger("intelligence_state_folder_on_location",
                   "UPDATE OF asset_id, directory_id, canonical_path, availability, last_seen_at ON asset_locations",
                   "OLD.asset_id IS NOT NEW.asset_id OR OLD.directory_id IS NOT NEW.directory_id"
                   " OR OLD.canonical_path IS NOT NEW.canonical_path OR OLD.availability IS NOT NEW.availability"
                   " OR OLD.last_seen_at IS NOT NEW.last_seen_at",
                   "asset_id IN (OLD.asset_id, NEW.asset_id)") +
           trigger("intelligence_state_folder_on_forget", "INSERT ON library_forget_intents", "",
                   forgotten + std::string("NEW.directory_id)")) +
           trigger("intelligence_state_folder_on_forget_stage", "UPDATE OF directory_id, stage ON library_forget_intents",
                   "", forgotten + std::string("OLD.directory_id OR directory_id = NEW.directory_id)")) +
           trigger("intelligence_state_folder_on_forget_removed", "DELETE ON library_forget_intents", "",
                   forgotten + std::string("OLD.directory_id)"));
}

// A folder's claim order per capability: the queued rows of one folder are
// read in order and a deferred folder is left unread.
constexpr const char* kV10SourceFolders = R"sql(
ALTER TABLE intelligence_state ADD COLUMN source_folder TEXT;
CREATE INDEX intelligence_state_folder_claim_order ON intelligence_state(capability_id, state, source_folder,
    (CASE priority WHEN 'interactive' THEN 0 WHEN 'nearline' THEN 1 ELSE 2 END), queued_at, asset_id);
)sql";

}  // namespace

// Recomputes source_folder for a whole set of assets in one statement. The IDs arrive as a JSON
// array, so a single bound parameter carries any number of them; "[]" matches no rows, and text
// that is not JSON makes SQLite raise an error.
void LibraryStore::refreshIntelligenceSourceFolders(Connection& connection, const std::string& assetIDsJSON) {
    Statement refresh = connection.prepare(sourceFolderRefresh("asset_id IN (SELECT value FROM json_each(?1))"));
    refresh.bind(1, assetIDsJSON);
    refresh.step();
}

// Registers the first count migrations in order, so a database can be built at an earlier schema:
// 3 gives v1 to v3, 0 gives none, and 10 or more gives all of them. The order is binding because
// later steps use what earlier ones create; v6, for instance, reads the volume_relative_path that
// v5 adds.
Migrator LibraryStore::makeMigrator(std::size_t count) {
    Migrator migrator(kMigrationTable);
    std::size_t added = 0;
    const auto add = [&](const char* name, std::function<void(Connection&)> body) {
        // added also counts the entries that are left out, so once the limit is reached nothing
        // later is registered.
        if (added++ < count) migrator.add(name, std::move(body));
    };
    // The returned function keeps only the pointer, so it needs text that outlives this call; the
    // constants above have static storage.
    const auto script = [](const char* sql) { return [sql](Connection& connection) { connection.execute(sql); }; };
    add("v1-intelligence-library", script(kV1IntelligenceLibrary));
    add("v2-fsevents-cursors", script(kV2ChangeCursors));
    add("v3-intelligence-work-scale", script(kV3WorkScale));
    add("v4-capability-processing-controls", script(kV4CapabilityControls));
    add("v5-monitored-directory-resource-evidence", script(kV5DirectoryEvidence));
    // Derives each location's path within its volume from its folder. For folder
    // '/Volumes/A/Clips' (16 characters) with relative path 'Clips', the file
    // '/Volumes/A/Clips/x.mov' matches on its first 17 characters, and the text from character 17
    // is appended, giving 'Clips/x.mov'. For a folder at the volume root, '/Volumes/A' with an
    // empty relative path, the text from character 12 is taken, giving 'x.mov' without a leading
    // slash. Locations without a volume identifier are left NULL.
    add("v6-volume-relative-asset-locators", script(kV6VolumeRelativeLocators));
    add("v7-library-forget-intents", script(kV7ForgetIntents));
    // The body is empty, so this step passes a list of tables to ProtectedDatabaseMigration but
    // changes no schema of its own.
    add("v8-protected-migration-boundary", [](Connection& connection) {
        ProtectedDatabaseMigration::run(connection,
                                        {"monitored_directories", "directory_capabilities", "assets", "asset_locations",
                                         "asset_revisions", "intelligence_state", "intelligence_events",
                                         "library_forget_intents"},
                                        [](Connection&) {});
    });
    // Adds indexes only, so the rows of intelligence_state stay as they are. Within a state, the
    // band sorts before the queue time: an interactive item queued at 10:05 comes ahead of a
    // nearline one queued at 10:00. Asset and capability IDs settle the remaining ties.
    add("v9-intelligence-claim-order", [](Connection& connection) {
        ProtectedDatabaseMigration::run(connection, {"intelligence_state"},
                                        [](Connection& c) { c.execute(kV9ClaimOrder); });
    });
    add("v10-intelligence-source-folders", [](Connection& connection) {
        // Only the queue gains a column; every table it is computed from stays as it was.
        ProtectedDatabaseMigration::run(connection,
                                        {"monitored_directories", "assets", "asset_locations", "asset_revisions",
                                         "intelligence_events", "library_forget_intents"},
                                        [](Connection& c) {
                                            // The column has to exist before the next statement
                                            // can name it. It starts out NULL in every row.
                                            c.execute(kV10SourceFolders);
                                            // The condition "1" matches every row, which fills the
                                            // column for work queued before this migration. Rows
                                            // with no target stay NULL and are not written.
                                            c.execute(sourceFolderRefresh("1"));
                                            // From here on the triggers keep the column current;
                                            // they act only on later changes, which is why the
                                            // existing rows needed the pass above.
                                            c.execute(sourceFolderTriggers());
                                        });
    });
    return migrator;
}

}  // namespace tovrin
