// Monitored folders, their capability switches, the global pause switches
// and change cursors.

#include "Tovrin/library/detail/library_row.h"
#include "Tovrin/library/library_store.h"
#include "TovrinIntelligenceCore/foundation/datetime_text.h"

namespace tovrin {

namespace {

// Guards directory IDs and capability IDs alike. Only the empty string is refused; a non-empty ID
// that no row uses passes here and simply matches nothing in the later SQL.
void requireDirectoryIdentifier(std::string_view identifier) {
    if (identifier.empty()) throw LibraryStoreError(LibraryStoreError::Kind::invalidIdentifier);
}

// Being noreturn is part of the contract: verifiedRelocationRecord dereferences its optional row
// right after calling this for the missing case, so this must throw and never come back.
[[noreturn]] void unverified() { throw LibraryStoreError(LibraryStoreError::Kind::unverifiedDirectoryIdentity); }

}  // namespace

// Wraps the static overload below in its own write call. Code that already holds a Connection
// inside a write should call that overload directly, as setCapability does.
std::string LibraryStore::registerMonitoredDirectory(std::string_view canonicalPath,
                                                     const LibraryDirectoryRegistration& evidence, SystemTime time,
                                                     const LibraryIdentifierGenerator& generator) const {
    // The result is dropped; the call is here for its check, so a path it rejects by throwing
    // stops the method before write is entered.
    canonicalDirectoryURL(canonicalPath);
    std::string identifier;
    write([&](Connection& connection) {
        identifier = registerMonitoredDirectory(connection, canonicalPath, evidence, time, generator);
    });
    return identifier;
}

// Finds or creates the folder row for a path and returns its ID either way. For a path already
// present, time and generator go unused and the first-enabled time and availability stay as
// stored, so repeated registration does not reset a folder.
std::string LibraryStore::registerMonitoredDirectory(Connection& connection, std::string_view canonicalPath,
                                                     const LibraryDirectoryRegistration& evidence, SystemTime time,
                                                     const LibraryIdentifierGenerator& generator) {
    canonicalDirectoryURL(canonicalPath);
    Statement lookup = connection.prepare("SELECT directory_id FROM monitored_directories WHERE canonical_path = ?1");
    lookup.bind(1, canonicalPath);
    if (lookup.step()) {
        // The ID is copied into an owned string before finalize releases the row it was read from.
        std::string identifier = lookup.columnText(0);
        lookup.finalize();
        // Evidence already stored is never replaced; only gaps are filled.
        Statement update = connection.prepare(
            "UPDATE monitored_directories SET bookmark = COALESCE(bookmark, ?2),"
            " volume_identifier = COALESCE(volume_identifier, ?3),"
            " file_resource_identifier = COALESCE(file_resource_identifier, ?4),"
            " volume_relative_path = COALESCE(volume_relative_path, ?5) WHERE directory_id = ?1");
        // COALESCE takes the stored value first. With a stored volume A, a NULL bookmark and
        // evidence of volume B plus a bookmark, the row keeps A and gains the bookmark. Evidence
        // that is absent leaves a NULL column NULL.
        update.bind(1, identifier)
            .bind(2, evidence.bookmark)
            .bind(3, evidence.volumeIdentifier)
            .bind(4, evidence.fileResourceIdentifier)
            .bind(5, evidence.volumeRelativePath);
        update.step();
        return identifier;
    }
    lookup.finalize();
    LibraryMonitoredDirectory directory;
    // An empty generator falls back to a random UUID. The ID is lowercased before it is stored and
    // returned, which matters because later queries compare it as text.
    directory.directoryID = (generator ? generator() : Uuid::random()).lowercase();
    directory.canonicalPath = std::string(canonicalPath);
    directory.bookmark = evidence.bookmark;
    directory.volumeIdentifier = evidence.volumeIdentifier;
    directory.fileResourceIdentifier = evidence.fileResourceIdentifier;
    directory.volumeRelativePath = evidence.volumeRelativePath;
    directory.firstEnabledAt = time;
    directory.availability = LibraryDirectoryAvailability::available;
    directory.schemaVersion = 1;
    directory.insert(connection);
    return directory.directoryID;
}

// Registers the folder as a side effect, even when enabled is false: switching a capability off
// for an unknown path creates both the folder row and a disabled switch row. The returned ID is
// that of the folder.
std::string LibraryStore::setCapability(std::string_view capabilityID, bool enabled, std::string_view canonicalPath,
                                        const LibraryDirectoryRegistration& evidence, SystemTime time,
                                        const LibraryIdentifierGenerator& generator) const {
    canonicalDirectoryURL(canonicalPath);
    requireDirectoryIdentifier(capabilityID);
    std::string identifier;
    write([&](Connection& connection) {
        // Must run before the upsert, which needs the directory ID. It uses the connection already
        // open in this write instead of starting a second one.
        identifier = registerMonitoredDirectory(connection, canonicalPath, evidence, time, generator);
        // A switch turned again keeps the configuration stored with it.
        Statement upsert = connection.prepare(
            "INSERT INTO directory_capabilities"
            " (directory_id, capability_id, enabled, configuration_version, configuration_json, updated_at)"
            " VALUES (?1, ?2, ?3, 1, NULL, ?4)"
            " ON CONFLICT (directory_id, capability_id) DO UPDATE SET enabled = excluded.enabled,"
            " updated_at = excluded.updated_at");
        // A first switch starts at configuration version 1 with no JSON. If the pair already
        // exists at version 3, turning it off and on again changes only enabled and updated_at,
        // and version 3 stays.
        upsert.bind(1, identifier).bind(2, capabilityID).bind(3, enabled ? 1 : 0).bind(4, formatDatetimeText(time));
        upsert.step();
    });
    return identifier;
}

// Deletes the switch row together with its configuration, unlike setCapability with false, which
// keeps it. The folder row remains even if this was its last capability.
void LibraryStore::removeCapability(std::string_view capabilityID, std::string_view canonicalPath) const {
    canonicalDirectoryURL(canonicalPath);
    requireDirectoryIdentifier(capabilityID);
    write([&](Connection& connection) {
        Statement remove = connection.prepare(
            "DELETE FROM directory_capabilities WHERE capability_id = ?1 AND directory_id ="
            " (SELECT directory_id FROM monitored_directories WHERE canonical_path = ?2)");
        // For an unregistered path the subquery yields NULL, which equals no directory_id, so
        // nothing is deleted and no error is raised.
        remove.bind(1, capabilityID).bind(2, canonicalPath);
        remove.step();
    });
}

namespace {

// The record at recordedPath when the evidence shows the same folder: the
// volume must match, then the file resource or else the volume-relative
// path, as far as the record knows them; a record without a volume is not
// checked.
LibraryMonitoredDirectory verifiedRelocationRecord(Connection& connection, std::string_view recordedPath,
                                                   const FilesystemResourceIdentityEvidence& evidence) {
    const auto row = LibraryStore::monitoredDirectoryAtPath(connection, recordedPath);
    if (!row) unverified();
    // Each step compares only what the record holds. A record with a volume but neither a file
    // resource nor a relative path is accepted on the volume alone.
    if (row->volumeIdentifier) {
        if (*row->volumeIdentifier != evidence.volumeIdentifier) unverified();
        // A recorded file resource settles the matter and the relative path is then ignored. A
        // record with resource 7 at a/b accepts evidence of resource 7 at c/d, as after a rename,
        // but refuses resource 8 at a/b. Evidence lacking the resource is refused too, without
        // falling back to the path.
        if (row->fileResourceIdentifier) {
            if (!evidence.fileResourceIdentifier || *evidence.fileResourceIdentifier != *row->fileResourceIdentifier)
                unverified();
        } else if (row->volumeRelativePath) {
            if (!evidence.volumeRelativePath || *evidence.volumeRelativePath != *row->volumeRelativePath) unverified();
        }
    }
    return *row;
}

// Offline until the folder is observed at its new path.
void storeRelocation(Connection& connection, const std::string& directoryID, std::string_view newPath,
                     const FilesystemResourceIdentityEvidence& evidence, const std::optional<LibraryBytes>& bookmark,
                     SystemTime time) {
    Statement update = connection.prepare(
        "UPDATE monitored_directories\n"
        "SET canonical_path = ?, bookmark = ?, volume_identifier = ?,\n"
        "    file_resource_identifier = ?, volume_relative_path = ?,\n"
        "    last_observed_at = ?, availability = 'offline'\n"
        "WHERE directory_id = ?");
    // The plain question marks are numbered by their order in the SQL text, so changing the column
    // order means changing these numbers. Unlike registration there is no COALESCE: the old
    // evidence is overwritten, and an absent new bookmark clears the stored one.
    update.bind(1, newPath)
        .bind(2, bookmark)
        .bind(3, evidence.volumeIdentifier)
        .bind(4, evidence.fileResourceIdentifier)
        .bind(5, evidence.volumeRelativePath)
        .bind(6, formatDatetimeText(time))
        .bind(7, directoryID);
    update.step();
}

}  // namespace

// Works on the caller's connection and keeps the directory ID, so capability switches and change
// cursors keyed by that ID stay attached to the moved folder.
std::string LibraryStore::relinkMonitoredDirectory(Connection& connection, std::string_view recordedPath,
                                                   const FilesystemResourceIdentityEvidence& evidence,
                                                   std::string_view newPath,
                                                   const std::optional<LibraryBytes>& newBookmark, SystemTime time) {
    canonicalDirectoryURL(newPath);
    // Verification comes before the update, so a refusal throws while the row still holds its old
    // path and evidence.
    const LibraryMonitoredDirectory row = verifiedRelocationRecord(connection, recordedPath, evidence);
    storeRelocation(connection, row.directoryID, newPath, evidence, newBookmark, time);
    return row.directoryID;
}

// The result tells whether the folder's identity was compared, not whether the move succeeded.
// False means the record had no volume and the move was stored without a comparison; a missing
// record or a mismatch throws instead.
bool LibraryStore::relocateMonitoredDirectory(std::string_view savedPath,
                                              const FilesystemResourceIdentityEvidence& evidence,
                                              std::string_view newPath, const std::optional<LibraryBytes>& newBookmark,
                                              SystemTime time) const {
    canonicalDirectoryURL(savedPath);
    canonicalDirectoryURL(newPath);
    bool checked = false;
    write([&](Connection& connection) {
        const LibraryMonitoredDirectory row = verifiedRelocationRecord(connection, savedPath, evidence);
        // Taken from the row as read before the update, since storeRelocation replaces the stored
        // volume with the one from the evidence.
        checked = row.volumeIdentifier.has_value();
        storeRelocation(connection, row.directoryID, newPath, evidence, newBookmark, time);
    });
    return checked;
}

// Changes the availability alone and leaves last_observed_at as it was. An ID that matches no row
// updates nothing and raises no error.
void LibraryStore::setDirectoryAvailability(std::string_view directoryID,
                                            LibraryDirectoryAvailability availability) const {
    requireDirectoryIdentifier(directoryID);
    write([&](Connection& connection) {
        Statement update = connection.prepare("UPDATE monitored_directories SET availability = ?2 WHERE directory_id = ?1");
        update.bind(1, directoryID).bind(2, rawValue(availability));
        update.step();
    });
}

std::optional<LibraryMonitoredDirectory> LibraryStore::monitoredDirectoryAtPath(Connection& connection,
                                                                                std::string_view canonicalPath) {
    Statement statement = connection.prepare("SELECT * FROM monitored_directories WHERE " +
                                             std::string(rawValue(LibraryMonitoredDirectory::Columns::canonicalPath)) +
                                             " = ?1");
    statement.bind(1, canonicalPath);
    if (!statement.step()) return std::nullopt;
    return LibraryMonitoredDirectory::decode(statement);
}

// The inner join returns only folders that have a switch row for this capability, but it includes
// those switched off, so callers must look at enabled themselves. Results are ordered by path.
std::vector<LibraryDirectoryCapabilityProjection> LibraryStore::capabilityProjections(
    std::string_view capabilityID) const {
    requireDirectoryIdentifier(capabilityID);
    std::vector<LibraryDirectoryCapabilityProjection> projections;
    read([&](Connection& connection) {
        Statement statement = connection.prepare(
            "SELECT " + detail::columnList(detail::monitoredDirectoryLayout(), "d") +
            ", c.enabled AS capability_enabled, c.configuration_version AS capability_configuration_version"
            " FROM monitored_directories AS d JOIN directory_capabilities AS c ON c.directory_id = d.directory_id"
            " WHERE c.capability_id = ?1 ORDER BY d." +
            std::string(rawValue(LibraryMonitoredDirectory::Columns::canonicalPath)));
        statement.bind(1, capabilityID);
        while (statement.step()) {
            const detail::LibraryRow row(statement);
            // Both the folder and the capability columns are read from the statement's current
            // row, so this has to finish before the next step. The capability_ aliases in the
            // query keep the switch columns apart from the folder's own.
            projections.push_back({LibraryMonitoredDirectory::decode(statement), row.boolean("capability_enabled"),
                                   row.integer("capability_configuration_version")});
        }
    });
    return projections;
}

// Filters on the switch alone. A folder that is offline, or whose capability is paused globally,
// still appears here.
std::set<std::string> LibraryStore::enabledDirectoryPaths(std::string_view capabilityID) const {
    std::set<std::string> paths;
    for (const LibraryDirectoryCapabilityProjection& projection : capabilityProjections(capabilityID))
        if (projection.enabled) paths.insert(projection.directory.canonicalPath);
    return paths;
}

// Lists enabled and disabled switches of one folder. An unknown path and a folder without switches
// both give an empty vector. Availability belongs to the folder, so it is repeated in each state.
std::vector<LibraryDirectoryCapabilityState> LibraryStore::capabilityStates(Connection& connection,
                                                                            std::string_view canonicalPath) {
    std::vector<LibraryDirectoryCapabilityState> states;
    Statement statement = connection.prepare(
        "SELECT c.capability_id, c.enabled, c.configuration_version, d.availability"
        " FROM directory_capabilities AS c JOIN monitored_directories AS d ON d.directory_id = c.directory_id"
        " WHERE d.canonical_path = ?1 ORDER BY c.capability_id");
    statement.bind(1, canonicalPath);
    while (statement.step()) {
        const detail::LibraryRow row(statement);
        // An availability this version does not know reads as missing.
        const auto availability = libraryDirectoryAvailabilityFromRaw(row.text("availability"));
        states.push_back({row.text("capability_id"), row.boolean("enabled"), row.integer("configuration_version"),
                          availability.value_or(LibraryDirectoryAvailability::missing)});
    }
    return states;
}

// EXISTS yields a folder once however many capabilities are enabled: one with three enabled
// switches appears once, where a plain join would return it three times.
std::vector<LibraryMonitoredDirectory> LibraryStore::directoriesWithEnabledCapabilities(Connection& connection) {
    std::vector<LibraryMonitoredDirectory> directories;
    Statement statement = connection.prepare(
        "SELECT * FROM monitored_directories AS d WHERE EXISTS"
        " (SELECT 1 FROM directory_capabilities AS c WHERE c.directory_id = d.directory_id AND c.enabled = 1)"
        " ORDER BY d.canonical_path");
    while (statement.step()) directories.push_back(LibraryMonitoredDirectory::decode(statement));
    return directories;
}

// The pause is stored per capability, with no directory, and leaves the per-folder switches
// untouched, so lifting it brings back the same set of enabled folders.
void LibraryStore::setProcessingPaused(std::string_view capabilityID, bool paused, SystemTime time) const {
    requireDirectoryIdentifier(capabilityID);
    write([&](Connection& connection) {
        Statement upsert = connection.prepare(
            "INSERT INTO intelligence_capability_controls (capability_id, processing_paused, updated_at)"
            " VALUES (?1, ?2, ?3) ON CONFLICT (capability_id) DO UPDATE SET"
            " processing_paused = excluded.processing_paused, updated_at = excluded.updated_at");
        upsert.bind(1, capabilityID).bind(2, paused ? 1 : 0).bind(3, formatDatetimeText(time));
        upsert.step();
    });
}

bool LibraryStore::isProcessingPaused(std::string_view capabilityID) const {
    requireDirectoryIdentifier(capabilityID);
    bool paused = false;
    read([&](Connection& connection) {
        Statement statement =
            connection.prepare("SELECT processing_paused FROM intelligence_capability_controls WHERE capability_id = ?1");
        statement.bind(1, capabilityID);
        // A capability that was never paused has no row and counts as running. The short circuit
        // also keeps the column from being read when step found no row.
        paused = statement.step() && statement.columnInt64(0) != 0;
    });
    return paused;
}

std::optional<LibraryChangeCursor> LibraryStore::changeCursor(Connection& connection, std::string_view directoryID,
                                                              std::uint64_t deviceID) {
    Statement statement = connection.prepare("SELECT * FROM change_cursors WHERE directory_id = ?1 AND device_id = ?2");
    // SQLite integers are signed 64-bit, so device IDs above 9223372036854775807 turn negative;
    // 18446744073709551615 is looked up as -1. Rows are found only if device_id was stored with
    // the same conversion.
    statement.bind(1, directoryID).bind(2, static_cast<std::int64_t>(deviceID));
    if (!statement.step()) return std::nullopt;
    return LibraryChangeCursor::decode(statement);
}

}  // namespace tovrin
