// Applying a reconciled directory census: one write that ties each observed
// file to an asset, a location and a content revision.

#include "Tovrin/library/detail/library_row.h"
#include "Tovrin/library/directory_census.h"
#include "Tovrin/library/library_store.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tovrin {

namespace {

// Modification times compared as microseconds: a double of seconds since
// 1970 holds about that much, and a stored date (milliseconds) then equals
// only a time without a finer fraction.
std::int64_t microseconds(double seconds) { return std::llround(seconds * 1e6); }
std::int64_t microseconds(SystemTime time) {
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

// The statements of one application, prepared once and reused per observation.
class CensusStatements {
public:
    explicit CensusStatements(Connection& connection) : m_connection(connection) {}

    void touchAsset(const std::string& assetID, const std::string& now) {
        Statement& s = get(m_touchAsset, "UPDATE assets SET last_observed_at = MAX(last_observed_at, ?2) WHERE asset_id = ?1");
        s.bind(1, assetID).bind(2, now);
        run(s);
    }
    void insertAsset(const std::string& assetID, const std::string& now) {
        Statement& s = get(m_insertAsset,
                           "INSERT INTO assets (asset_id, first_observed_at, last_observed_at, current_revision_id,"
                           " created_at) VALUES (?1, ?2, ?2, NULL, ?2)");
        s.bind(1, assetID).bind(2, now);
        run(s);
    }
    void setCurrentRevision(const std::string& assetID, const std::string& revisionID) {
        Statement& s = get(m_currentRevision, "UPDATE assets SET current_revision_id = ?2 WHERE asset_id = ?1");
        s.bind(1, assetID).bind(2, revisionID);
        run(s);
    }
    void moveLocation(const LibraryAssetLocation& location, const std::string& now) {
        Statement& s = get(m_moveLocation,
                           "UPDATE asset_locations SET directory_id = ?2, canonical_path = ?3, bookmark = ?4,"
                           " volume_identifier = ?5, file_resource_identifier = ?6, volume_relative_path = ?7,"
                           " last_seen_at = MAX(last_seen_at, ?8), availability = 'available' WHERE location_id = ?1");
        s.bind(1, location.locationID);
        bindPlace(s, 2, location);
        s.bind(8, now);
        run(s);
    }
    void insertLocation(const LibraryAssetLocation& location, const std::string& now) {
        Statement& s = get(m_insertLocation,
                           "INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, bookmark,"
                           " volume_identifier, file_resource_identifier, volume_relative_path, first_seen_at,"
                           " last_seen_at, availability) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, 'available')");
        s.bind(1, location.locationID).bind(2, location.assetID);
        bindPlace(s, 3, location);
        s.bind(9, now);
        run(s);
    }
    void deleteLocation(const std::string& locationID) {
        Statement& s = get(m_deleteLocation, "DELETE FROM asset_locations WHERE location_id = ?1");
        s.bind(1, locationID);
        run(s);
    }
    void markMissing(const std::string& locationID, const std::string& now) {
        Statement& s = get(m_markMissing,
                           "UPDATE asset_locations SET availability = 'missing', last_seen_at = MAX(last_seen_at, ?2)"
                           " WHERE location_id = ?1");
        s.bind(1, locationID).bind(2, now);
        run(s);
    }
    void upgradeRevision(const std::string& revisionID, const LibraryBytes& value) {
        Statement& s = get(m_upgradeRevision,
                           "UPDATE asset_revisions SET revision_recipe = ?2, revision_value = ?3 WHERE revision_id = ?1");
        s.bind(1, revisionID).bind(2, LibraryStore::kCurrentRevisionRecipe).bind(3, value);
        run(s);
    }
    void insertRevision(const std::string& revisionID, const std::string& assetID, const std::string& now,
                        std::int64_t fileSize, const std::string& modifiedAt, const LibraryBytes& value) {
        Statement& s = get(m_insertRevision,
                           "INSERT INTO asset_revisions (revision_id, asset_id, observed_at, file_size, media_modified_at,"
                           " revision_recipe, revision_value) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        s.bind(1, revisionID)
            .bind(2, assetID)
            .bind(3, now)
            .bind(4, fileSize)
            .bind(5, modifiedAt)
            .bind(6, LibraryStore::kCurrentRevisionRecipe)
            .bind(7, value);
        run(s);
    }

private:
    // The folder, path and identity of a location, in the order both location
    // statements name them from `first` on.
    static void bindPlace(Statement& s, int first, const LibraryAssetLocation& location) {
        s.bind(first, location.directoryID)
            .bind(first + 1, location.canonicalPath)
            .bind(first + 2, location.bookmark)
            .bind(first + 3, location.volumeIdentifier)
            .bind(first + 4, location.fileResourceIdentifier)
            .bind(first + 5, location.volumeRelativePath);
    }
    Statement& get(Statement& slot, const char* sql) {
        if (!slot.isValid()) slot = m_connection.prepare(sql);
        return slot;
    }
    static void run(Statement& s) {
        s.step();
        s.reset();
        s.clearBindings();
    }

    Connection& m_connection;
    Statement m_touchAsset, m_insertAsset, m_currentRevision, m_moveLocation, m_insertLocation, m_deleteLocation,
        m_markMissing, m_upgradeRevision, m_insertRevision;
};

bool differ(const std::optional<LibraryBytes>& a, const std::optional<LibraryBytes>& b) { return a && b && *a != *b; }

// The location triggers would run once per observation; the application
// refreshes the queue's source folders itself, once, at its end. Every
// trigger of the connection pauses, so a new trigger of the library's must
// be kept by the census itself too.
class CensusSourceFolderTriggerPause {
public:
    explicit CensusSourceFolderTriggerPause(Connection& connection) : m_handle(connection.nativeHandle()) {
        sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &m_previous);
        if (m_previous) sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    }
    ~CensusSourceFolderTriggerPause() {
        if (m_previous) sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    }
    CensusSourceFolderTriggerPause(const CensusSourceFolderTriggerPause&) = delete;
    CensusSourceFolderTriggerPause& operator=(const CensusSourceFolderTriggerPause&) = delete;

private:
    sqlite3* m_handle;
    int m_previous = 0;
};

// The asset identifiers as one JSON array, for json_each: one statement
// refreshes them all. They are UUID text this library made.
std::string censusAssetIDsJSON(const std::vector<LibraryAssetLocation>& locations) {
    std::unordered_set<std::string_view> seen;
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& location : locations)
        if (seen.insert(location.assetID).second) ids.push_back(location.assetID);
    return ids.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A revision of an earlier recipe that recorded the observed size and
// modification time: the same content, re-derived in place. Old change-time
// values are read in either number form they were written in.
bool recordsSameFile(const LibraryReconciliationAssetState& state, const FilesystemAssetObservation& observation) {
    if (!state.revisionID || !state.revisionRecipe) return false;
    if (*state.revisionRecipe == LibraryStore::kLegacyRevisionRecipe)
        return state.fileSize && *state.fileSize == observation.fileSize && state.mediaModifiedAt &&
               microseconds(*state.mediaModifiedAt) == microseconds(observation.modifiedAt);
    if (*state.revisionRecipe == LibraryStore::kChangeTimeRevisionRecipe && state.revisionValue) {
        const auto facts = parseRevisionValue(*state.revisionValue);
        return facts && facts->fileSize == observation.fileSize && facts->modifiedAt == observation.modifiedAt;
    }
    return false;
}

// The value a stored revision has under the current recipe, where it can be
// told: its own, or the size and time of a change-time value.
std::optional<LibraryBytes> currentRecipeValue(const std::string& recipe, const LibraryBytes& value) {
    if (recipe == LibraryStore::kCurrentRevisionRecipe) return value;
    if (recipe != LibraryStore::kChangeTimeRevisionRecipe) return std::nullopt;
    const auto facts = parseRevisionValue(value);
    if (!facts) return std::nullopt;
    FilesystemAssetObservation same;
    same.fileSize = facts->fileSize;
    same.modifiedAt = facts->modifiedAt;
    return same.contentRevisionValue();
}

constexpr std::size_t kSharedAssetIDsPerStatement = 399;  // and the folder: 400 parameters

// Every revision value (in the current recipe's form) of those assets that
// have an available location outside the folder. Batched; stop checked per batch.
std::map<std::string, std::set<LibraryBytes>> revisionValuesOfSharedAssets(Connection& connection,
                                                                            const std::string& folderID,
                                                                            const std::set<std::string>& assetIDs,
                                                                            const std::stop_token& stop) {
    std::map<std::string, std::set<LibraryBytes>> values;
    const std::vector<std::string> ids(assetIDs.begin(), assetIDs.end());
    for (std::size_t start = 0; start < ids.size(); start += kSharedAssetIDsPerStatement) {
        checkCancellation(stop);
        const std::size_t count = std::min(kSharedAssetIDsPerStatement, ids.size() - start);
        std::string placeholders;
        for (std::size_t i = 0; i < count; ++i) placeholders += i == 0 ? "?" : ",?";
        Statement select = connection.prepare(
            "SELECT r.asset_id, r.revision_recipe, r.revision_value FROM asset_revisions r WHERE r.asset_id IN (" +
            placeholders +
            ") AND EXISTS (SELECT 1 FROM asset_locations l WHERE l.asset_id = r.asset_id"
            " AND l.directory_id <> ?" + std::to_string(count + 1) + " AND l.availability = 'available')");
        for (std::size_t i = 0; i < count; ++i) select.bind(static_cast<int>(i + 1), ids[start + i]);
        select.bind(static_cast<int>(count + 1), folderID);
        while (select.step()) {
            auto& known = values[select.columnText(0)];
            if (const auto value = currentRecipeValue(select.columnText(1), select.columnBlob(2)))
                known.insert(*value);
        }
    }
    return values;
}

// One application of a census to a folder, a method per step in the order
// they run. The steps share the known locations (the folder's own first,
// then identity candidates from other folders), their indexes and the
// states of the assets involved.
class CensusPass {
public:
    CensusPass(Connection& connection, std::string_view folderID, const DirectoryReconciliation& census, SystemTime now,
               const LibraryIdentifierGenerator& generator, const std::stop_token& stop)
        : m_connection(connection),
          m_census(census),
          m_generator(generator),
          m_stop(stop),
          m_folderID(folderID),
          m_now(now),
          m_nowText(formatDatetimeText(now)),
          m_statements(connection) {
        m_result.observationsApplied = static_cast<std::int64_t>(census.observations.size());
    }

    const LibraryReconciliationResult& result() const { return m_result; }

    // 1-2. The folder row.
    void readFolder() {
        checkCancellation(m_stop);
        m_folder = LibraryStore::fetchMonitoredDirectoryByID(m_connection, m_folderID);
        if (!m_folder) throw DatabaseError(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY, "Unknown monitored folder");
    }

    // 3. The folder's own locations, by path.
    void readOwnLocations() {
        Statement select =
            m_connection.prepare("SELECT * FROM asset_locations WHERE directory_id = ?1 ORDER BY canonical_path");
        select.bind(1, m_folderID);
        while (select.step()) m_known.push_back(LibraryAssetLocation::decode(select));
        m_ownCount = m_known.size();
        m_result.directoryLocationRowsRead = static_cast<std::int64_t>(m_ownCount);
    }

    // 4. A folder that was not available and has no volume identity must
    // show at least one of its old (textual) inode identifiers.
    void verifyFolderIdentity() const {
        if (m_folder->availability == LibraryDirectoryAvailability::available || m_folder->volumeIdentifier) return;
        std::set<LibraryBytes> observed;
        for (const auto& observation : m_census.observations)
            if (observation.fileResourceIdentifier) observed.insert(*observation.fileResourceIdentifier);
        bool anyLegacy = false;
        bool anyCommon = false;
        for (std::size_t i = 0; i < m_ownCount; ++i) {
            if (const auto legacy = decodeLegacyFileResourceIdentifier(m_known[i].fileResourceIdentifier)) {
                anyLegacy = true;
                anyCommon = anyCommon || observed.count(*legacy) > 0;
            }
        }
        if (anyLegacy && !anyCommon) throw LibraryStoreError(LibraryStoreError::Kind::unverifiedDirectoryIdentity);
    }

    // 5. Identity candidates in other folders join the known locations.
    void addIdentityCandidates() {
        const std::vector<LibraryAssetLocation> candidates =
            LibraryStore::identityCandidateLocations(m_connection, m_census.observations, m_stop);
        m_result.identityCandidateRowsRead = static_cast<std::int64_t>(candidates.size());
        for (const auto& candidate : candidates)
            if (candidate.directoryID != m_folderID) m_known.push_back(candidate);
    }

    // 6. Indexes into the known locations; the first location with a key wins.
    void indexKnownLocations() {
        for (std::size_t i = 0; i < m_known.size(); ++i) {
            const auto& location = m_known[i];
            if (location.volumeIdentifier && location.fileResourceIdentifier)
                m_persistentIndex.try_emplace({*location.volumeIdentifier, *location.fileResourceIdentifier}, i);
            if (location.volumeIdentifier && location.volumeRelativePath)
                m_weakIndex.try_emplace({*location.volumeIdentifier, *location.volumeRelativePath}, i);
            if (i < m_ownCount) {
                if (const auto legacy = decodeLegacyFileResourceIdentifier(location.fileResourceIdentifier))
                    m_legacyIndex.try_emplace(*legacy, i);
                m_pathIndex.try_emplace(location.canonicalPath, i);
            }
        }
    }

    // 7. Asset states of every known asset and every sidecar's asset.
    void readAssetStates() {
        std::set<std::string> assetIDs;
        for (const auto& location : m_known) assetIDs.insert(location.assetID);
        for (const auto& observation : m_census.observations)
            if (observation.transcriptAssetID) assetIDs.insert(observation.transcriptAssetID->lowercase());
        m_states = LibraryStore::reconciliationAssetStates(m_connection, assetIDs, m_stop);
        m_result.assetStateRowsRead = static_cast<std::int64_t>(m_states.size());
    }

    // 8. One observation; the census applies them in its order.
    void applyObservation(const FilesystemAssetObservation& observation) {
        checkCancellation(m_stop);
        std::optional<std::size_t> matched = untakenMatch(observation);
        const std::string assetID = claimAsset(observation, matched);
        const auto [state, hadRevision] = writeAsset(assetID);
        const bool joined = writeLocation(observation, matched, assetID, hadRevision);
        writeRevision(state->second, observation, assetID, joined);
    }

    // 8.8 (continued) One asset held in several folders (a copy that took its
    // sidecar along) is one asset with one revision: a copy whose value the
    // asset has had before is as it was, and a copy that just joined the
    // asset adds its value to the asset's history without becoming current.
    // Otherwise every pass of either folder would flip the revision.
    void decideSharedRevisions() {
        if (m_undecided.empty()) return;
        std::set<std::string> ids;
        for (const auto& pending : m_undecided) ids.insert(pending.assetID);
        const auto shared = revisionValuesOfSharedAssets(m_connection, m_folderID, ids, m_stop);
        for (const auto& pending : m_undecided) {
            checkCancellation(m_stop);
            LibraryReconciliationAssetState& current = m_states.at(pending.assetID);
            const LibraryBytes value = pending.observation->contentRevisionValue();
            const auto history = shared.find(pending.assetID);
            if (history == shared.end()) {
                recordRevision(current, *pending.observation, value, true);
            } else if (history->second.count(value)) {
                continue;
            } else {
                recordRevision(current, *pending.observation, value, !pending.joined);
            }
        }
    }

    // 9. The folder's locations the census did not see.
    void markUnseenLocationsMissing() {
        for (std::size_t i = 0; i < m_ownCount; ++i) {
            if (m_seen.count(i) || m_deleted.count(i)) continue;
            const auto& location = m_known[i];
            if (m_census.unstablePaths.count(location.canonicalPath)) continue;
            if (location.availability != LibraryDirectoryAvailability::available) continue;
            checkCancellation(m_stop);
            m_statements.markMissing(location.locationID, m_nowText);
            ++m_result.unavailableLocations;
        }
    }

    // 10. The folder row.
    void updateFolder(const std::optional<LibraryBytes>& folderBookmark,
                      const std::optional<FilesystemResourceIdentityEvidence>& folderEvidence) {
        m_folder->canonicalPath = m_census.rootPath;
        if (folderBookmark) m_folder->bookmark = folderBookmark;
        if (folderEvidence) {
            m_folder->volumeIdentifier = folderEvidence->volumeIdentifier;
            if (folderEvidence->fileResourceIdentifier)
                m_folder->fileResourceIdentifier = folderEvidence->fileResourceIdentifier;
            if (folderEvidence->volumeRelativePath) m_folder->volumeRelativePath = folderEvidence->volumeRelativePath;
        }
        m_folder->lastObservedAt = m_now;
        m_folder->availability = LibraryDirectoryAvailability::available;
        m_folder->update(m_connection);
    }

    // 11. The change cursor of this device.
    void saveChangeCursor(std::uint64_t lastEventID, bool needsFullScan) {
        LibraryChangeCursor cursor{m_folderID, m_census.deviceID, lastEventID, needsFullScan, m_now};
        cursor.save(m_connection);
    }

    // 12. The folders of the queued work of every asset the census touched.
    void refreshSourceFolders() {
        if (!m_known.empty()) LibraryStore::refreshIntelligenceSourceFolders(m_connection, censusAssetIDsJSON(m_known));
    }

private:
    struct UndecidedRevision {
        std::string assetID;
        const FilesystemAssetObservation* observation = nullptr;
        bool joined = false;  // a new location of an asset that already had a revision
    };

    std::string newIdentifier() const { return (m_generator ? m_generator() : Uuid::random()).lowercase(); }

    // A location another observation of this pass already took (hard links
    // share an inode) is no match for a second file.
    std::optional<std::size_t> untakenMatch(const FilesystemAssetObservation& observation) const {
        const auto lookup = [](const auto& index, const auto& key) -> std::optional<std::size_t> {
            const auto found = index.find(key);
            return found == index.end() ? std::nullopt : std::optional<std::size_t>(found->second);
        };
        const std::optional<std::size_t> pathMatch = lookup(m_pathIndex, observation.canonicalPath);
        std::optional<std::size_t> persistentMatch, legacyMatch, weakMatch;
        if (observation.volumeIdentifier && observation.fileResourceIdentifier)
            persistentMatch = lookup(m_persistentIndex, LibraryLocationEvidenceKey{*observation.volumeIdentifier,
                                                                                   *observation.fileResourceIdentifier});
        if (!persistentMatch && observation.fileResourceIdentifier)
            legacyMatch = lookup(m_legacyIndex, *observation.fileResourceIdentifier);
        if (!observation.fileResourceIdentifier && observation.volumeIdentifier && observation.volumeRelativePath)
            weakMatch = lookup(m_weakIndex, LibraryWeakLocationEvidenceKey{*observation.volumeIdentifier,
                                                                           *observation.volumeRelativePath});
        const bool pathContradicts =
            pathMatch && (differ(m_known[*pathMatch].volumeIdentifier, observation.volumeIdentifier) ||
                          differ(m_known[*pathMatch].fileResourceIdentifier, observation.fileResourceIdentifier));
        for (const auto& option : {persistentMatch, legacyMatch, weakMatch,
                                   pathContradicts ? std::optional<std::size_t>() : pathMatch})
            if (option && !m_seen.count(*option)) return option;
        return std::nullopt;
    }

    // One asset per file of a census: a sidecar copied along with its media
    // file, or a second file on an asset's location, would otherwise make
    // every pass flip the asset's revision between them. A match whose asset
    // is taken is dropped.
    std::string claimAsset(const FilesystemAssetObservation& observation, std::optional<std::size_t>& matched) {
        std::string assetID;
        const std::optional<std::string> sidecarID =
            observation.transcriptAssetID ? std::optional<std::string>(observation.transcriptAssetID->lowercase())
                                          : std::nullopt;
        if (sidecarID && !m_assigned.count(*sidecarID)) {
            assetID = *sidecarID;
        } else if (matched && !m_assigned.count(m_known[*matched].assetID)) {
            assetID = m_known[*matched].assetID;
        } else {
            matched.reset();
            assetID = newIdentifier();
        }
        m_assigned.insert(assetID);
        return assetID;
    }

    // 8.5 The asset row; says whether the asset had a revision before.
    std::pair<std::map<std::string, LibraryReconciliationAssetState>::iterator, bool> writeAsset(
        const std::string& assetID) {
        auto state = m_states.find(assetID);
        const bool hadRevision = state != m_states.end() && state->second.revisionID.has_value();
        if (state != m_states.end()) {
            m_statements.touchAsset(assetID, m_nowText);
        } else {
            m_statements.insertAsset(assetID, m_nowText);
            ++m_result.insertedAssets;
            state = m_states.emplace(assetID, LibraryReconciliationAssetState{assetID, {}, {}, {}, {}, {}}).first;
        }
        return {state, hadRevision};
    }

    // 8.6 / 8.7 The location; says whether the file joined an asset that
    // already had a revision.
    bool writeLocation(const FilesystemAssetObservation& observation, std::optional<std::size_t> matched,
                       const std::string& assetID, bool hadRevision) {
        if (matched && m_known[*matched].assetID == assetID && !m_deleted.count(*matched)) {
            LibraryAssetLocation& location = m_known[*matched];
            if (location.canonicalPath != observation.canonicalPath || location.directoryID != m_folderID)
                ++m_result.movedLocations;
            // Two files that swapped names: the other row still holds this path.
            freePath(observation.canonicalPath, matched);
            if (const auto previous = m_pathIndex.find(location.canonicalPath);
                previous != m_pathIndex.end() && previous->second == *matched)
                m_pathIndex.erase(previous);
            placeAtObservation(location, observation);
            location.availability = LibraryDirectoryAvailability::available;
            m_statements.moveLocation(location, m_nowText);
            m_pathIndex[observation.canonicalPath] = *matched;
            m_seen.insert(*matched);
            return false;
        }
        // The file's own row was deleted earlier in this pass (another file
        // took its old name): it keeps its asset in a new row.
        bool joined = false;
        if (matched && m_known[*matched].assetID == assetID) ++m_result.movedLocations;
        else joined = hadRevision;
        freePath(observation.canonicalPath, std::nullopt);
        LibraryAssetLocation location;
        location.locationID = newIdentifier();
        location.assetID = assetID;
        placeAtObservation(location, observation);
        location.firstSeenAt = m_now;
        location.lastSeenAt = m_now;
        m_statements.insertLocation(location, m_nowText);
        m_known.push_back(std::move(location));
        m_pathIndex[observation.canonicalPath] = m_known.size() - 1;
        m_seen.insert(m_known.size() - 1);
        return joined;
    }

    // 8.8 The revision.
    void writeRevision(LibraryReconciliationAssetState& current, const FilesystemAssetObservation& observation,
                       const std::string& assetID, bool joined) {
        const LibraryBytes value = observation.contentRevisionValue();
        if (recordsSameFile(current, observation)) {
            m_statements.upgradeRevision(*current.revisionID, value);
            current.revisionRecipe = LibraryStore::kCurrentRevisionRecipe;
            current.revisionValue = value;
            current.mediaModifiedAt = timeFromSeconds1970(observation.modifiedAt);
        } else if (current.revisionValue != value) {
            if (current.revisionID) {
                // Decided after the observations, once, for every asset that may live elsewhere too.
                m_undecided.push_back({assetID, &observation, joined});
            } else {
                recordRevision(current, observation, value, true);
            }
        }
    }

    void recordRevision(LibraryReconciliationAssetState& current, const FilesystemAssetObservation& observation,
                        const LibraryBytes& value, bool makeCurrent) {
        const std::string revisionID = newIdentifier();
        const SystemTime modifiedAt = timeFromSeconds1970(observation.modifiedAt);
        m_statements.insertRevision(revisionID, current.assetID, m_nowText, observation.fileSize,
                                    formatDatetimeText(modifiedAt), value);
        if (!makeCurrent) return;
        m_statements.setCurrentRevision(current.assetID, revisionID);
        ++m_result.updatedRevisions;
        current.revisionID = revisionID;
        current.fileSize = observation.fileSize;
        current.mediaModifiedAt = modifiedAt;
        current.revisionRecipe = LibraryStore::kCurrentRevisionRecipe;
        current.revisionValue = value;
    }

    // The observed file's place: this folder, its path and its identity.
    void placeAtObservation(LibraryAssetLocation& location, const FilesystemAssetObservation& observation) const {
        location.directoryID = m_folderID;
        location.canonicalPath = observation.canonicalPath;
        location.bookmark = observation.bookmark;
        location.volumeIdentifier = observation.volumeIdentifier;
        location.fileResourceIdentifier = observation.fileResourceIdentifier;
        location.volumeRelativePath = observation.volumeRelativePath;
    }

    void freePath(const std::string& path, std::optional<std::size_t> except) {
        const auto occupant = m_pathIndex.find(path);
        if (occupant == m_pathIndex.end() || occupant->second == except) return;
        m_statements.deleteLocation(m_known[occupant->second].locationID);
        m_deleted.insert(occupant->second);
        m_pathIndex.erase(occupant);
    }

    Connection& m_connection;
    const DirectoryReconciliation& m_census;
    const LibraryIdentifierGenerator& m_generator;
    const std::stop_token& m_stop;
    const std::string m_folderID;
    const SystemTime m_now;
    const std::string m_nowText;
    CensusStatements m_statements;
    LibraryReconciliationResult m_result;
    std::optional<LibraryMonitoredDirectory> m_folder;
    std::vector<LibraryAssetLocation> m_known;
    std::size_t m_ownCount = 0;
    std::unordered_map<LibraryLocationEvidenceKey, std::size_t> m_persistentIndex;
    std::unordered_map<LibraryBytes, std::size_t, std::function<std::size_t(const LibraryBytes&)>> m_legacyIndex{
        16, [](const LibraryBytes& b) { return detail::hashLibraryBytes(b, 0); }};
    std::unordered_map<LibraryWeakLocationEvidenceKey, std::size_t> m_weakIndex;
    std::unordered_map<std::string, std::size_t> m_pathIndex;
    std::map<std::string, LibraryReconciliationAssetState> m_states;
    std::unordered_set<std::size_t> m_seen;      // known locations updated by this pass
    std::unordered_set<std::size_t> m_deleted;   // own locations deleted by this pass
    std::unordered_set<std::string> m_assigned;  // assets an earlier observation of this pass took
    std::vector<UndecidedRevision> m_undecided;
};

}  // namespace

LibraryReconciliationResult LibraryStore::applyDirectoryCensus(
    std::string_view directoryID, const DirectoryReconciliation& census, const std::optional<LibraryBytes>& folderBookmark,
    const std::optional<FilesystemResourceIdentityEvidence>& folderEvidence, std::uint64_t lastEventID, bool needsFullScan,
    SystemTime now, const LibraryIdentifierGenerator& generator, const std::stop_token& stop) const {
    if (directoryID.empty()) throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
    canonicalDirectoryURL(census.rootPath);
    SignpostIntervalState interval = beginReconciliationInterval();
    LibraryReconciliationResult result;
    try {
        write([&](Connection& connection) {
            result = applyDirectoryCensus(connection, directoryID, census, folderBookmark, folderEvidence, lastEventID,
                                          needsFullScan, now, generator, stop);
        });
    } catch (...) {
        endReconciliationInterval(interval);
        throw;
    }
    endReconciliationInterval(interval);
    return result;
}

LibraryReconciliationResult LibraryStore::applyDirectoryCensus(
    Connection& connection, std::string_view directoryID, const DirectoryReconciliation& census,
    const std::optional<LibraryBytes>& folderBookmark, const std::optional<FilesystemResourceIdentityEvidence>& folderEvidence,
    std::uint64_t lastEventID, bool needsFullScan, SystemTime now, const LibraryIdentifierGenerator& generator,
    const std::stop_token& stop) {
    if (directoryID.empty()) throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
    canonicalDirectoryURL(census.rootPath);
    const CensusSourceFolderTriggerPause pause(connection);
    CensusPass pass(connection, directoryID, census, now, generator, stop);
    pass.readFolder();
    pass.readOwnLocations();
    pass.verifyFolderIdentity();
    pass.addIdentityCandidates();
    pass.indexKnownLocations();
    pass.readAssetStates();
    for (const auto& observation : census.observations) pass.applyObservation(observation);
    pass.decideSharedRevisions();
    pass.markUnseenLocationsMissing();
    pass.updateFolder(folderBookmark, folderEvidence);
    pass.saveChangeCursor(lastEventID, needsFullScan);
    pass.refreshSourceFolders();
    return pass.result();
}

}  // namespace tovrin
