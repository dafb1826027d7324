// Read-only queries over assets and their locations: the two lookups a census
// application runs inside its write, and the targets background work asks for.

#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "Tovrin/library/detail/library_row.h"
#include "Tovrin/library/filesystem_asset_observation.h"
#include "Tovrin/library/library_store.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tovrin {

namespace {

// Finds assets, their locations and their current revisions in the library database with SELECT
// statements alone. The two census lookups take the caller's connection, so they run inside the
// write that is already open there; most of the target lookups open a read of their own and copy
// the answer out of it. Long key lists are cut into batches, one statement per batch, and the rows
// are gathered in a map keyed by identifier or path. Targets are built from two shared SELECT
// texts, to which each lookup adds its own conditions, and two small helpers turn a row into a
// target by column position.
constexpr std::size_t kEvidenceKeysPerStatement = 200;
// One value is bound per asset here, while an evidence key above binds two, so 200 keys and 400
// assets both come to 400 parameters in a full statement.
constexpr std::size_t kAssetIDsPerStatement = 400;
constexpr std::size_t kPathsPerStatement = 500;

void requireIdentifier(std::string_view identifier) {
    if (identifier.empty()) throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
}

// Three "?" joined by "," give "?,?,?", with no separator at either end. A count of zero gives an
// empty string, which the batch loops never ask for: they stop once no keys are left.
std::string repeatedTerm(std::size_t count, std::string_view term, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += separator;
        out += term;
    }
    return out;
}

// Each term must hold exactly two placeholders, because the parameter numbers are worked out as
// two per key. Rows are stored in found by location identifier, so a location reached through
// several keys, or by a second call with the same map, is kept once.
template <typename Key, typename Bind>
void selectLocationsInBatches(Connection& connection, const std::vector<Key>& keys, std::string_view term,
                              const Bind& bind, const std::stop_token& stop,
                              std::unordered_map<std::string, LibraryAssetLocation>& found) {
    // 450 keys run as batches of 200, 200 and 50. An empty list prepares nothing, which matters
    // because a WHERE with no term after it would not parse.
    for (std::size_t start = 0; start < keys.size(); start += kEvidenceKeysPerStatement) {
        checkCancellation(stop);
        const std::size_t count = std::min(kEvidenceKeysPerStatement, keys.size() - start);
        Statement select =
            connection.prepare("SELECT * FROM asset_locations WHERE " + repeatedTerm(count, term, " OR "));
        // Parameters count from 1: key 0 takes 1 and 2, key 1 takes 3 and 4, key 199 takes 399 and
        // 400.
        for (std::size_t i = 0; i < count; ++i) bind(select, static_cast<int>(2 * i + 1), keys[start + i]);
        while (select.step()) {
            LibraryAssetLocation location = LibraryAssetLocation::decode(select);
            // Copied out first, since the location that holds the identifier is moved from in the
            // next statement.
            std::string key = location.locationID;
            found.insert_or_assign(std::move(key), std::move(location));
        }
    }
}

// The positions follow the column order of kIntelligenceTargetSelect: asset, revision, path. A
// column added or moved there has to be matched here.
LibraryIntelligenceTarget intelligenceTargetOf(const Statement& row) {
    return {row.columnText(0), row.columnText(1), row.columnText(2)};
}

// Tied in the same way to kCapabilityTargetSelect, where the folder comes third and the path
// fourth.
LibraryCapabilityTarget capabilityTargetOf(const Statement& row) {
    return {row.columnText(0), row.columnText(1), row.columnText(2), row.columnText(3)};
}

// Ends in an open AND, so a caller must append at least one condition. An asset with several
// available locations gives a row for each of them.
constexpr const char* kIntelligenceTargetSelect =
    "SELECT a.asset_id, a.current_revision_id, l.canonical_path FROM assets a"
    " JOIN asset_locations l ON l.asset_id = a.asset_id"
    " WHERE l.availability = 'available' AND a.current_revision_id IS NOT NULL AND ";
// Picks one location per lookup: the one seen last, and on equal times the path that sorts first,
// so that the choice is repeatable.
constexpr const char* kIntelligenceTargetOrder = " ORDER BY l.last_seen_at DESC, l.canonical_path LIMIT 1";

// Has no WHERE of its own. A folder with several capabilities repeats its rows once for each, so a
// caller has to narrow to one capability_id.
constexpr const char* kCapabilityTargetSelect =
    "SELECT a.asset_id, a.current_revision_id, l.directory_id, l.canonical_path FROM assets a"
    " JOIN asset_locations l ON l.asset_id = a.asset_id"
    " JOIN monitored_directories d ON d.directory_id = l.directory_id"
    " JOIN directory_capabilities c ON c.directory_id = d.directory_id";

}  // namespace

// Locations come back from every folder, the census's own included, and whatever their
// availability, so one marked missing can still be recognised. The caller sorts out its own
// folder's rows. The result has no defined order.
std::vector<LibraryAssetLocation> LibraryStore::identityCandidateLocations(
    Connection& connection, const std::vector<FilesystemAssetObservation>& observations, const std::stop_token& stop) {
    // Sets, because hard links share a file identifier and would otherwise spend parameters on the
    // same key twice.
    std::unordered_set<LibraryLocationEvidenceKey> persistentSet;
    std::unordered_set<LibraryWeakLocationEvidenceKey> weakSet;
    for (const auto& observation : observations) {
        // Both kinds of key start with the volume, so an observation without one offers no
        // evidence. The path on the volume is used only when the file identifier is absent, the
        // same rule the census follows when it matches.
        if (!observation.volumeIdentifier) continue;
        if (observation.fileResourceIdentifier)
            persistentSet.insert({*observation.volumeIdentifier, *observation.fileResourceIdentifier});
        else if (observation.volumeRelativePath)
            weakSet.insert({*observation.volumeIdentifier, *observation.volumeRelativePath});
    }
    const std::vector<LibraryLocationEvidenceKey> persistent(persistentSet.begin(), persistentSet.end());
    const std::vector<LibraryWeakLocationEvidenceKey> weak(weakSet.begin(), weakSet.end());
    std::unordered_map<std::string, LibraryAssetLocation> found;
    selectLocationsInBatches(
        connection, persistent, "(volume_identifier = ? AND file_resource_identifier = ?)",
        [](Statement& s, int index, const LibraryLocationEvidenceKey& key) {
            s.bind(index, key.volumeIdentifier).bind(index + 1, key.fileResourceIdentifier);
        },
        stop, found);
    selectLocationsInBatches(
        connection, weak, "(volume_identifier = ? AND volume_relative_path = ?)",
        [](Statement& s, int index, const LibraryWeakLocationEvidenceKey& key) {
            s.bind(index, key.volumeIdentifier).bind(index + 1, key.volumeRelativePath);
        },
        stop, found);
    std::vector<LibraryAssetLocation> locations;
    locations.reserve(found.size());
    for (auto& [id, location] : found) locations.push_back(std::move(location));
    return locations;
}

// The LEFT JOIN keeps an asset that has no current revision, with its revision columns null. An
// identifier with no asset row is simply absent from the map, and the census takes that absence as
// the sign to insert the asset.
std::map<std::string, LibraryReconciliationAssetState> LibraryStore::reconciliationAssetStates(
    Connection& connection, const std::set<std::string>& assetIDs, const std::stop_token& stop) {
    std::map<std::string, LibraryReconciliationAssetState> states;
    const std::vector<std::string> ids(assetIDs.begin(), assetIDs.end());  // ascending already
    for (std::size_t start = 0; start < ids.size(); start += kAssetIDsPerStatement) {
        checkCancellation(stop);
        const std::size_t count = std::min(kAssetIDsPerStatement, ids.size() - start);
        Statement select = connection.prepare(
            "SELECT a.asset_id, r.revision_id, r.file_size, r.media_modified_at, r.revision_recipe, r.revision_value"
            " FROM assets a LEFT JOIN asset_revisions r ON r.revision_id = a.current_revision_id"
            " WHERE a.asset_id IN (" +
            repeatedTerm(count, "?", ",") + ")");
        for (std::size_t i = 0; i < count; ++i) select.bind(static_cast<int>(i + 1), ids[start + i]);
        while (select.step()) {
            LibraryReconciliationAssetState state = LibraryReconciliationAssetState::decode(select);
            std::string key = state.assetID;
            states.insert_or_assign(std::move(key), std::move(state));
        }
    }
    return states;
}

// A revision that is no longer the asset's current one finds nothing. The forgetting check applies
// to each location, so an asset also held in another folder is still found there, even if the copy
// being forgotten was seen more recently.
std::optional<LibraryIntelligenceTarget> LibraryStore::intelligenceTargetForWork(Connection& connection,
                                                                                 std::string_view assetID,
                                                                                 std::string_view revisionID) {
    // A folder being forgotten is no source of work: its data is on the way
    // out, and a claim there would redo what the forgetting deletes.
    // Kept on the connection: a claim looks up a target for every item it weighs.
    LentStatement select = connection.cached(std::string(kIntelligenceTargetSelect) +
                                             "a.asset_id = ? AND a.current_revision_id = ?"
                                             " AND NOT EXISTS (SELECT 1 FROM library_forget_intents f"
                                             " WHERE f.directory_id = l.directory_id AND f.stage <> 'completed')" +
                                             kIntelligenceTargetOrder);
    select->bind(1, assetID).bind(2, revisionID);
    if (!select->step()) return std::nullopt;
    return intelligenceTargetOf(*select);
}

// Opens a read for callers that hold no connection; the overload above does the lookup.
std::optional<LibraryIntelligenceTarget> LibraryStore::intelligenceTargetForWork(const LibraryIntelligenceWork& work) const {
    std::optional<LibraryIntelligenceTarget> target;
    read([&](Connection& connection) { target = intelligenceTargetForWork(connection, work.assetID, work.revisionID); });
    return target;
}

std::optional<LibraryIntelligenceTarget> LibraryStore::intelligenceTarget(std::string_view canonicalPath) const {
    return intelligenceTargetAtPath(canonicalPath);
}

std::optional<LibraryIntelligenceTarget> LibraryStore::intelligenceTarget(const LibraryIntelligenceWork& work) const {
    return intelligenceTargetForWork(work);
}

// Looks up by path alone and returns whichever revision is current. Unlike the lookup for work, it
// does not leave out folders being forgotten.
std::optional<LibraryIntelligenceTarget> LibraryStore::intelligenceTargetAtPath(std::string_view canonicalPath) const {
    // Nothing is taken from this call, so it can affect the lookup only by throwing, and it does
    // so before a read is opened.
    canonicalDirectoryURL(canonicalPath);
    std::optional<LibraryIntelligenceTarget> target;
    read([&](Connection& connection) {
        Statement select =
            connection.prepare(std::string(kIntelligenceTargetSelect) + "l.canonical_path = ?" + kIntelligenceTargetOrder);
        select.bind(1, canonicalPath);
        if (select.step()) target = intelligenceTargetOf(select);
    });
    return target;
}

// Finds a target only while the capability is enabled, the folder and location are both available
// and the given revision is still current; otherwise the result is empty.
std::optional<LibraryCapabilityTarget> LibraryStore::capabilityTarget(std::string_view capabilityID,
                                                                      std::string_view assetID,
                                                                      std::string_view revisionID) const {
    // An empty identifier is reported as an error before the read, so it can't be mistaken for a
    // target that was not found.
    requireIdentifier(capabilityID);
    requireIdentifier(assetID);
    requireIdentifier(revisionID);
    std::optional<LibraryCapabilityTarget> target;
    read([&](Connection& connection) {
        Statement select = connection.prepare(
            std::string(kCapabilityTargetSelect) +
            " WHERE c.capability_id = ? AND c.enabled = 1 AND a.asset_id = ? AND a.current_revision_id = ?"
            " AND d.availability = 'available' AND l.availability = 'available'"
            " ORDER BY l.last_seen_at DESC, l.canonical_path LIMIT 1");
        select.bind(1, capabilityID).bind(2, assetID).bind(3, revisionID);
        if (select.step()) target = capabilityTargetOf(select);
    });
    return target;
}

namespace {

// Targets of an enabled capability whose folder and location are available.
constexpr const char* kReadyCapabilityTargets =
    " WHERE c.capability_id = ? AND c.enabled = 1 AND d.availability = 'available'"
    " AND l.availability = 'available' AND a.current_revision_id IS NOT NULL";

// The targets `where` selects, the values bound in order, by path.
std::vector<LibraryCapabilityTarget> capabilityTargetsWhere(Connection& connection, const std::string& where,
                                                            const std::vector<std::string_view>& values) {
    // The caller's conditions go between the joins and the ordering, so they must begin with "
    // WHERE". The asset identifier settles the order of rows with equal paths.
    Statement select = connection.prepare(std::string(kCapabilityTargetSelect) + where +
                                          " ORDER BY l.canonical_path, a.asset_id");
    // Values go to the placeholders from left to right; one used twice in the text must be listed
    // twice.
    for (std::size_t i = 0; i < values.size(); ++i) select.bind(static_cast<int>(i + 1), values[i]);
    std::vector<LibraryCapabilityTarget> targets;
    while (select.step()) targets.push_back(capabilityTargetOf(select));
    return targets;
}

}  // namespace

std::vector<LibraryCapabilityTarget> LibraryStore::capabilityTargets(std::string_view capabilityID) const {
    requireIdentifier(capabilityID);
    std::vector<LibraryCapabilityTarget> targets;
    read([&](Connection& connection) {
        targets = capabilityTargetsWhere(connection, kReadyCapabilityTargets, {capabilityID});
    });
    return targets;
}

// Drops the folder's availability condition along with the enabled one, so targets in unavailable
// folders are returned too. The location must still be available and the asset must have a current
// revision.
std::vector<LibraryCapabilityTarget> LibraryStore::capabilityTargetsIncludingDisabled(std::string_view capabilityID) const {
    requireIdentifier(capabilityID);
    std::vector<LibraryCapabilityTarget> targets;
    read([&](Connection& connection) {
        targets = capabilityTargetsWhere(
            connection,
            " WHERE c.capability_id = ? AND l.availability = 'available' AND a.current_revision_id IS NOT NULL",
            {capabilityID});
    });
    return targets;
}

// Returns direct children only. For "/a/b" the range runs from "/a/b/" up to "/a/b0": "/a/b/c.mov"
// is inside and "/a/bc.mov" is not. "/a/b/x/c.mov" is inside too, but the slash left in "x/c.mov"
// excludes it.
std::vector<LibraryCapabilityTarget> LibraryStore::capabilityTargetsInFolder(std::string_view capabilityID,
                                                                             std::string_view folderPath) const {
    requireIdentifier(capabilityID);
    canonicalDirectoryURL(folderPath);
    // The root already ends in a slash; adding another would give "//", which no ordinary path
    // begins with.
    const std::string lower = folderPath == "/" ? std::string("/") : std::string(folderPath) + "/";
    // '0' follows '/' in code order: [lower, upper) holds exactly the paths beginning with lower.
    const std::string upper = lower.substr(0, lower.size() - 1) + "0";
    std::vector<LibraryCapabilityTarget> targets;
    read([&](Connection& connection) {
        // The prefix is bound twice, as the lower bound and again for its length: "/a/b/" has 5
        // characters, so substr starts at the sixth, just past the slash.
        targets = capabilityTargetsWhere(connection,
                                         std::string(kReadyCapabilityTargets) +
                                             " AND l.canonical_path >= ? AND l.canonical_path < ?"
                                             " AND instr(substr(l.canonical_path, length(?) + 1), '/') = 0",
                                         {capabilityID, lower, upper, lower});
    });
    return targets;
}

// Empty and relative paths are skipped without an error. A path with no available location has no
// entry in the result, so callers must expect gaps.
std::map<std::string, SystemTime> LibraryStore::firstObservedDates(const std::vector<std::string>& paths) const {
    std::set<std::string> unique;
    for (const auto& path : paths)
        if (!path.empty() && path.front() == '/') unique.insert(path);
    std::map<std::string, SystemTime> dates;
    // Nothing to look up, so no read is opened.
    if (unique.empty()) return dates;
    const std::vector<std::string> list(unique.begin(), unique.end());
    read([&](Connection& connection) {
        // 1,200 distinct paths take three statements, of 500, 500 and 200, all within the one
        // read.
        for (std::size_t start = 0; start < list.size(); start += kPathsPerStatement) {
            const std::size_t count = std::min(kPathsPerStatement, list.size() - start);
            Statement select = connection.prepare(
                "SELECT l.canonical_path, a.first_observed_at FROM asset_locations l"
                " JOIN assets a ON a.asset_id = l.asset_id"
                " WHERE l.availability = 'available' AND l.canonical_path IN (" +
                repeatedTerm(count, "?", ",") + ")");
            for (std::size_t i = 0; i < count; ++i) select.bind(static_cast<int>(i + 1), list[start + i]);
            while (select.step()) {
                // Columns are read by name here, so their order in this SELECT is free, unlike in
                // the target queries.
                const detail::LibraryRow row(select);
                dates.insert_or_assign(row.text("canonical_path"), row.date("first_observed_at"));
            }
        }
    });
    return dates;
}

}  // namespace tovrin
