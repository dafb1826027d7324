/*
 * Moves legacy transcription rows into the library in a strict sequence: read, copy, compare,
 * record a checkpoint, drop the old table. The checkpoint is the first thing a run looks at, and
 * once it is present the run goes straight to the drop. An exception in an earlier step leaves the
 * old table in place, so the next run copies from the same source again.
 */
#include "Tovrin/library/monitored_directory_registry.h"

#include "Tovrin/library/filesystem_asset_observation.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/volumes/volumes.h"

#include <map>

namespace tovrin {

MonitoredDirectoryRegistryError::MonitoredDirectoryRegistryError(Kind kind)
    : std::runtime_error("Legacy transcription folders could not be verified in the intelligence library."),
      m_kind(kind) {}

MonitoredDirectoryRegistry::MonitoredDirectoryRegistry(const LibraryStore& libraryStore,
                                                       TranscriptStore& transcriptStore,
                                                       std::shared_ptr<const VolumeFactsProvider> volumes)
    : m_library(libraryStore), m_transcripts(transcriptStore), m_volumes(std::move(volumes)) {
    // Tests the member because the parameter has been moved from and is already empty here.
    if (!m_volumes) throw std::invalid_argument("MonitoredDirectoryRegistry needs volume facts");
}

LibraryDirectoryRegistration MonitoredDirectoryRegistry::registration(const std::filesystem::path& folder,
                                                                     const VolumeFactsProvider& volumes) {
    LibraryDirectoryRegistration registration;
    registration.bookmark = makeFolderLocator(folder);
    // Without evidence the three identity fields keep their defaults, while the bookmark set above
    // is still returned.
    if (const auto evidence = FilesystemResourceIdentityEvidence::forURL(folder, volumes)) {
        registration.volumeIdentifier = evidence->volumeIdentifier;
        registration.fileResourceIdentifier = evidence->fileResourceIdentifier;
        registration.volumeRelativePath = evidence->volumeRelativePath;
    }
    return registration;
}

void MonitoredDirectoryRegistry::migrateLegacyDirectories(const std::function<SystemTime()>& clock) {
    std::lock_guard lock(m_oneAtATime);
    const auto dropLegacyTable = [&] {
        m_transcripts.writer()->write([](Connection& connection) {
            connection.transaction([&] { TranscriptStore::dropLegacyTranscriptionDirectories(connection); });
        });
    };
    // Also retries a drop that failed after an earlier run completed.
    if (m_library.isMigrationCompleted(kMigrationID)) {
        // Every call after completion comes through here, so the drop has to accept a table that
        // is already gone.
        dropLegacyTable();
        return;
    }

    std::vector<LegacyTranscriptionDirectory> legacy;
    m_transcripts.writer()->read([&](Connection& connection) {
        connection.transaction([&] { legacy = TranscriptStore::legacyTranscriptionDirectories(connection); });
    });

    for (const auto& row : legacy) {
        // Passes on the time stored in the row, not the time of the migration.
        m_library.setCapability(kCapabilityID, row.enabled, row.path, registration(row.path, *m_volumes),
                                timeFromSeconds1970(row.enabledAtSeconds));
    }

    // The comparison goes one way: each legacy row needs a library entry with the same path and
    // the same switch, while extra library folders are ignored. Legacy /a on passes against /a on
    // and /b on, but fails against /a off.
    std::map<std::string, bool> projected;
    for (const auto& projection : m_library.capabilityProjections(kCapabilityID))
        projected.emplace(projection.directory.canonicalPath, projection.enabled);
    for (const auto& row : legacy) {
        const auto found = projected.find(row.path);
        if (found == projected.end() || found->second != row.enabled)
            throw MonitoredDirectoryRegistryError(MonitoredDirectoryRegistryError::Kind::legacyVerificationFailed);
    }

    const SystemTime now = clock();
    LibraryMigrationCheckpoint checkpoint;
    checkpoint.migrationID = kMigrationID;
    checkpoint.sourceFingerprint = kSourceFingerprint;
    checkpoint.state = kCompletedState;
    // With no legacy rows lastKey stays unset and the count is 0, yet the migration is still
    // recorded as completed.
    if (!legacy.empty()) checkpoint.lastKey = legacy.back().path;
    checkpoint.copiedCount = static_cast<std::int64_t>(legacy.size());
    checkpoint.updatedAt = now;
    checkpoint.completedAt = now;
    // Must be written before the drop: in the reverse order, an interruption between the two would
    // leave neither the old table nor a record that it was copied.
    m_library.write([&](Connection& connection) { LibraryStore::recordMigrationCheckpoint(connection, checkpoint); });

    dropLegacyTable();
}

}  // namespace tovrin
