// Staged forgetting of a monitored folder and the per-folder summary of what
// the library retains.

#include "Tovrin/library/detail/library_row.h"
#include "Tovrin/library/library_store.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

namespace tovrin {

namespace {

// Being noreturn lets advanceForgetStage end in a call to this without a return value after it.
[[noreturn]] void fail(LibraryStoreError::Kind kind) { throw LibraryStoreError(kind); }

// The SQL must take the key as its first parameter and yield the count in its first column.
std::int64_t countOf(Connection& connection, const char* sql, std::string_view key) {
    Statement statement = connection.prepare(sql);
    statement.bind(1, key);
    return statement.step() ? statement.columnInt64(0) : 0;  // a missing count reads as 0
}

// Runs the statement to its end and copies the first column, so the values outlive the statement.
// No rows give an empty vector.
std::vector<std::string> textColumn(Statement& statement) {
    std::vector<std::string> values;
    while (statement.step()) values.push_back(statement.columnText(0));
    return values;
}

}  // namespace

// First step of a forget: it switches the folder's capabilities off, marks it offline and records
// an intent, but deletes nothing. Locations and assets stay until finalizeForget. An empty ID is
// refused before any write begins.
LibraryForgetIntent LibraryStore::prepareForget(std::string_view directoryID, SystemTime time) const {
    if (directoryID.empty()) fail(LibraryStoreError::Kind::invalidIdentifier);
    LibraryForgetIntent intent;
    write([&](Connection& connection) {
        // An intent already on record is returned as it stands, with its stage and times, so a
        // repeated call neither restarts the work nor touches the folder again. This lookup comes
        // before the folder lookup because the intent row can outlive the folder row.
        if (auto existing = forgetIntentForDirectory(connection, directoryID)) {
            intent = *existing;
            return;
        }
        const auto directory = monitoredDirectoryWithID(connection, directoryID);
        if (!directory) fail(LibraryStoreError::Kind::missingDirectory);
        const std::string now = formatDatetimeText(time);
        // Rows are disabled rather than deleted; they go later by cascade with the folder. A
        // folder without capability rows simply updates nothing.
        Statement capabilities =
            connection.prepare("UPDATE directory_capabilities SET enabled = 0, updated_at = ?2 WHERE directory_id = ?1");
        capabilities.bind(1, directoryID).bind(2, now);
        capabilities.step();
        // Offline keeps reconciliation and the work queue away from it.
        Statement offline =
            connection.prepare("UPDATE monitored_directories SET availability = 'offline' WHERE directory_id = ?1");
        offline.bind(1, directoryID);
        offline.step();
        // The path is copied into the intent because the folder row that holds it is deleted in
        // finalizeForget.
        intent.directoryID = directory->directoryID;
        intent.canonicalPath = directory->canonicalPath;
        intent.stage = LibraryForgetStage::prepared;
        // One truncated value serves both times, so updatedAt equals createdAt until the stage
        // first advances.
        intent.createdAt = truncateToMilliseconds(time);
        intent.updatedAt = intent.createdAt;
        intent.insert(connection);
    });
    return intent;
}

// Oldest request first. The rowid settles ties between intents created at the same stored time,
// which keeps the order stable from call to call.
std::vector<LibraryForgetIntent> LibraryStore::pendingForgetIntents(Connection& connection) {
    std::vector<LibraryForgetIntent> intents;
    Statement statement = connection.prepare(
        "SELECT * FROM library_forget_intents WHERE stage <> 'completed' ORDER BY created_at, rowid");
    while (statement.step()) intents.push_back(LibraryForgetIntent::decode(statement));
    return intents;
}

// Moves an intent forward by exactly one stage. With the stored stage at position 1, a target at
// position 2 is written, a target at position 1 returns the intent unchanged, and a target at 0 or
// 3 throws invalidForgetTransition. A skipped stage would claim a removal that was never recorded.
LibraryForgetIntent LibraryStore::advanceForgetStage(Connection& connection, std::string_view directoryID,
                                                     LibraryForgetStage target, SystemTime time) {
    auto intent = forgetIntentForDirectory(connection, directoryID);
    if (!intent) fail(LibraryStoreError::Kind::missingDirectory);
    if (position(target) == position(intent->stage) + 1) {
        Statement update =
            connection.prepare("UPDATE library_forget_intents SET stage = ?2, updated_at = ?3 WHERE directory_id = ?1");
        update.bind(1, directoryID).bind(2, rawValue(target)).bind(3, formatDatetimeText(time));
        update.step();
        // The copy read earlier is brought in line with the row, which saves a second read.
        intent->stage = target;
        intent->updatedAt = truncateToMilliseconds(time);
        return *intent;
    }
    // A checkpoint repeated after a crash is harmless.
    if (target == intent->stage) return *intent;
    fail(LibraryStoreError::Kind::invalidForgetTransition);
}

// Last step of a forget: it removes the folder's locations, then the assets no other folder holds,
// then the folder, and finally marks the intent completed. It opens no transaction itself, so the
// caller decides whether these writes land together.
LibraryForgetFinalization LibraryStore::finalizeForget(Connection& connection, std::string_view directoryID,
                                                       SystemTime time) {
    const auto intent = forgetIntentForDirectory(connection, directoryID);
    if (!intent) fail(LibraryStoreError::Kind::missingDirectory);
    LibraryForgetFinalization result;
    result.directoryID = intent->directoryID;
    // A repeated call after completion reports only the directory ID, with no removed assets
    // listed, because the rows are already gone.
    if (intent->stage == LibraryForgetStage::completed) return result;
    // Stages before presentationRemoved are refused, since the deletes below drop the rows that
    // exclusiveAssetIDs and survivingAssetLocations read to tell this folder's assets apart.
    if (intent->stage != LibraryForgetStage::presentationRemoved) fail(LibraryStoreError::Kind::invalidForgetTransition);

    Statement candidatesQuery =
        connection.prepare("SELECT DISTINCT asset_id FROM asset_locations WHERE directory_id = ?1 ORDER BY asset_id");
    candidatesQuery.bind(1, directoryID);
    // The asset IDs must be collected before the locations are deleted, as those rows are the only
    // link from folder to asset.
    const std::vector<std::string> candidates = textColumn(candidatesQuery);
    candidatesQuery.finalize();

    // Counted before the delete for the same reason. This counts locations, not assets: one asset
    // at two paths in the folder adds two here but appears once among the candidates.
    result.removedLocationCount =
        countOf(connection, "SELECT count(*) FROM asset_locations WHERE directory_id = ?1", directoryID);
    Statement removeLocations = connection.prepare("DELETE FROM asset_locations WHERE directory_id = ?1");
    removeLocations.bind(1, directoryID);
    removeLocations.step();

    // Both statements are prepared once and reused for each candidate.
    Statement remaining = connection.prepare("SELECT count(*) FROM asset_locations WHERE asset_id = ?1");
    Statement removeAsset = connection.prepare("DELETE FROM assets WHERE asset_id = ?1");
    for (const std::string& assetID : candidates) {
        remaining.reset();
        remaining.bind(1, assetID);
        const std::int64_t left = remaining.step() ? remaining.columnInt64(0) : 0;
        // The count is copied out first, then the reset ends the read before the asset is deleted.
        remaining.reset();
        // Another folder still holds this asset. Deleting it would cascade into that folder's
        // location rows as well.
        if (left != 0) continue;
        // Revisions, work items and events go with it by cascade.
        removeAsset.reset();
        removeAsset.bind(1, assetID);
        removeAsset.step();
        result.removedOrphanAssetIDs.push_back(assetID);
    }

    // Capability rows and change cursors cascade; locations had to go first.
    Statement removeDirectory = connection.prepare("DELETE FROM monitored_directories WHERE directory_id = ?1");
    removeDirectory.bind(1, directoryID);
    removeDirectory.step();

    // The intent row has no foreign key to the folder, so it survives the delete above and keeps
    // the record that the forget finished.
    Statement complete = connection.prepare(
        "UPDATE library_forget_intents SET stage = 'completed', updated_at = ?2 WHERE directory_id = ?1");
    complete.bind(1, directoryID).bind(2, formatDatetimeText(time));
    complete.step();
    return result;
}

// Assets located in this folder and in no other, which are the ones finalizeForget would delete as
// orphans. It must run while the folder's locations still exist, or it returns nothing.
std::vector<std::string> LibraryStore::exclusiveAssetIDs(Connection& connection, std::string_view directoryID) {
    Statement statement = connection.prepare(
        "SELECT DISTINCT l.asset_id FROM asset_locations AS l WHERE l.directory_id = ?1 AND NOT EXISTS"
        " (SELECT 1 FROM asset_locations AS o WHERE o.asset_id = l.asset_id AND o.directory_id <> ?1)"
        " ORDER BY l.asset_id");
    statement.bind(1, directoryID);
    return textColumn(statement);
}

// The complement of exclusiveAssetIDs: for each asset of this folder that another folder also
// holds, one location there and that folder's own path. Assets without another location are absent
// from the map.
std::map<std::string, LibrarySurvivingAssetLocation> LibraryStore::survivingAssetLocations(
    Connection& connection, std::string_view directoryID) {
    std::map<std::string, LibrarySurvivingAssetLocation> surviving;
    // The self-join can repeat a row when an asset has several paths in the folder being
    // forgotten; keeping the first row per asset absorbs that too.
    Statement statement = connection.prepare(
        "SELECT l.asset_id, o.canonical_path, d.canonical_path FROM asset_locations AS l"
        " JOIN asset_locations AS o ON o.asset_id = l.asset_id AND o.directory_id <> l.directory_id"
        " JOIN monitored_directories AS d ON d.directory_id = o.directory_id"
        " WHERE l.directory_id = ?1 ORDER BY l.asset_id, o.canonical_path");
    statement.bind(1, directoryID);
    while (statement.step()) {
        std::string assetID = statement.columnText(0);
        if (surviving.count(assetID)) continue;  // the first row of each asset has the smallest path
        surviving.emplace(assetID, LibrarySurvivingAssetLocation{assetID, statement.columnText(1), statement.columnText(2)});
    }
    return surviving;
}

// Each subquery is grouped to one row per folder before it is joined. Joining the raw tables
// directly would multiply rows, so a folder with two capabilities and three assets would give six.
// The left joins keep folders that have no matching rows, and coalesce turns their nulls into 0.
std::vector<LibraryRetainedDirectorySummary> LibraryStore::retainedDirectorySummaries(Connection& connection) {
    std::vector<LibraryRetainedDirectorySummary> summaries;
    // The work count joins asset ID and capability ID with a zero character, so that 'a' with 'bc'
    // and 'ab' with 'c' stay distinct. An asset at two paths in one folder still counts its work
    // once.
    Statement statement = connection.prepare(
        "SELECT " + detail::columnList(detail::monitoredDirectoryLayout(), "d") +
        ", coalesce(caps.transcription_enabled, 0) AS transcription_enabled,"
        " coalesce(caps.visual_search_enabled, 0) AS visual_search_enabled,"
        " coalesce(assets.asset_count, 0) AS asset_count, coalesce(work.work_item_count, 0) AS work_item_count"
        " FROM monitored_directories AS d"
        " LEFT JOIN (SELECT directory_id,"
        "   max(capability_id = 'transcription' AND enabled = 1) AS transcription_enabled,"
        "   max(capability_id = 'visual-search' AND enabled = 1) AS visual_search_enabled"
        "   FROM directory_capabilities GROUP BY directory_id) AS caps ON caps.directory_id = d.directory_id"
        " LEFT JOIN (SELECT directory_id, count(DISTINCT asset_id) AS asset_count"
        "   FROM asset_locations GROUP BY directory_id) AS assets ON assets.directory_id = d.directory_id"
        " LEFT JOIN (SELECT l.directory_id, count(DISTINCT s.asset_id || char(0) || s.capability_id) AS work_item_count"
        "   FROM asset_locations AS l JOIN intelligence_state AS s ON s.asset_id = l.asset_id"
        "   GROUP BY l.directory_id) AS work ON work.directory_id = d.directory_id"
        " ORDER BY d.canonical_path");
    while (statement.step()) {
        const detail::LibraryRow row(statement);
        // The folder's columns are decoded from the same row, while the added columns are read by
        // their alias, so an alias changed in the SQL must change here too.
        summaries.push_back({LibraryMonitoredDirectory::decode(statement), row.integer("transcription_enabled") != 0,
                             row.integer("visual_search_enabled") != 0, row.integer("asset_count"),
                             row.integer("work_item_count")});
    }
    return summaries;
}

}  // namespace tovrin
