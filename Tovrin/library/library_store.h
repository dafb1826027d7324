#pragma once
// The one object through which "library.sqlite" is read and written.
//
//   LibraryStore store = LibraryStore::open(supportFolder / "library.sqlite");  // throws on failure
//   std::string id = store.setCapability("transcription", true, "/media/Clips", {}, now);
//   bool paused = store.isProcessingPaused("visual-search");
//
// Every operation without a Connection argument runs in one read (a
// consistent snapshot) or one write transaction of the store's writer; a
// write commits all its statements or none. Static operations taking a
// Connection run inside the caller's read() or write(), so that other
// components can combine them with their own statements. Arguments are
// checked before the database is touched and refused with LibraryStoreError;
// database failures throw DatabaseError unchanged (MigrationError while
// opening), decoding failures LibraryRecordDecodingError.
//
// The store keeps no mutable state besides its writer: share it freely
// between threads. Reads on the file-backed store run concurrently with each
// other and with the one write at a time; the in-memory store serialises all.

#include "Tovrin/core/app_startup_failure_kind.h"
#include "Tovrin/database/database.h"
#include "Tovrin/library/library_records.h"
#include "Tovrin/library/library_store_error.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct DirectoryReconciliation;
struct FilesystemAssetObservation;
struct LibraryIntelligenceWork;
struct LibraryIntelligenceTarget;

using LibraryIdentifierGenerator = std::function<Uuid()>;

// What is known of a folder when it is registered; every part may be absent.
struct LibraryDirectoryRegistration {
    std::optional<LibraryBytes> bookmark;
    std::optional<LibraryBytes> volumeIdentifier;
    std::optional<LibraryBytes> fileResourceIdentifier;
    std::optional<std::string> volumeRelativePath;
};

struct LibraryMigrationCheckpoint {
    std::string migrationID;
    std::string sourceFingerprint;
    std::string state;
    std::optional<std::string> lastKey;
    std::int64_t copiedCount = 0;
    SystemTime updatedAt{};
    std::optional<SystemTime> completedAt;
};

class LibraryStore {
public:
    static constexpr const char* kFileName = "library.sqlite";
    static constexpr const char* kMigrationTable = "tovrin_migrations";
    static constexpr const char* kTranscriptionCapability = "transcription";
    static constexpr const char* kVisualSearchCapability = "visual-search";

    // Opens (creating when missing) the file as a pool of one writer and
    // reader connections in WAL mode, foreign keys on, busy timeout 5 s, and
    // applies the migrations. Throws DatabaseError or MigrationError.
    static LibraryStore open(const std::filesystem::path& path);
    // The same store and migrations over a private in-memory database with one connection.
    static LibraryStore openInMemory();
    // The ten migrations in their order; with count, only the first count
    // of them (the schema of an older file).
    static Migrator makeMigrator(std::size_t count = 10);
    // Recomputes intelligence_state.source_folder for the assets of a JSON
    // array of ids, in the caller's write transaction.
    static void refreshIntelligenceSourceFolders(Connection& connection, const std::string& assetIDsJSON);
    // How an error thrown by open() is shown at start-up.
    static AppStartupFailureKind startupFailureKind(std::exception_ptr error);
    static AppStartupFailureKind startupFailureKind(const std::exception& error);

    LibraryStore(LibraryStore&&) noexcept;
    LibraryStore& operator=(LibraryStore&&) noexcept;
    ~LibraryStore();

    // The migration identifiers this open applied, in order (empty for an up-to-date file).
    const std::vector<std::string>& appliedMigrations() const;
    // Every recorded migration identifier, in the order applied.
    std::vector<std::string> recordedMigrations() const;
    bool isInMemory() const;
    // For a hand-off to another process: "PRAGMA wal_checkpoint(TRUNCATE)" on
    // the writer outside a transaction, then every connection closed (waiting
    // for calls under way). Later calls throw DatabaseError (SQLITE_MISUSE);
    // a second call does nothing. Throws the checkpoint's error, the store left open.
    void checkpointAndClose() const;
    bool isClosed() const;

    // One read transaction (a snapshot) or one write transaction; the body's
    // exception rolls back and propagates.
    void read(const std::function<void(Connection&)>& body) const;
    void write(const std::function<void(Connection&)>& body) const;

    // Migration checkpoints.
    static void recordMigrationCheckpoint(Connection& connection, const LibraryMigrationCheckpoint& checkpoint);
    bool isMigrationCompleted(std::string_view migrationID) const;

    // Path rule: absolute and equal to its own standardised form. Returns the
    // standardised path; throws invalidAbsolutePath.
    static std::string canonicalDirectoryURL(std::string_view path);

    static std::optional<LibraryMonitoredDirectory> monitoredDirectoryWithID(Connection& connection,
                                                                             std::string_view directoryID);
    static std::optional<LibraryMonitoredDirectory> fetchMonitoredDirectoryByID(Connection& connection,
                                                                                std::string_view directoryID);
    static std::optional<LibraryForgetIntent> forgetIntentForDirectory(Connection& connection,
                                                                       std::string_view directoryID);
    // Every intent, oldest created_at first.
    static std::vector<LibraryForgetIntent> fetchAllForgetIntentsByCreation(Connection& connection);

    // Monitored folders and capabilities.
    std::string registerMonitoredDirectory(std::string_view canonicalPath, const LibraryDirectoryRegistration& evidence,
                                           SystemTime time,
                                           const LibraryIdentifierGenerator& generator = Uuid::random) const;
    static std::string registerMonitoredDirectory(Connection& connection, std::string_view canonicalPath,
                                                  const LibraryDirectoryRegistration& evidence, SystemTime time,
                                                  const LibraryIdentifierGenerator& generator);
    std::string setCapability(std::string_view capabilityID, bool enabled, std::string_view canonicalPath,
                              const LibraryDirectoryRegistration& evidence, SystemTime time,
                              const LibraryIdentifierGenerator& generator = Uuid::random) const;
    void removeCapability(std::string_view capabilityID, std::string_view canonicalPath) const;
    static std::string relinkMonitoredDirectory(Connection& connection, std::string_view recordedPath,
                                                const FilesystemResourceIdentityEvidence& evidence,
                                                std::string_view newPath, const std::optional<LibraryBytes>& newBookmark,
                                                SystemTime time);
    // In one write: the record at savedPath moved to newPath with the
    // bookmark, the evidence and the time, availability 'offline' until it is
    // observed there. The evidence must show the same folder as far as the
    // record knows it (volume, then file resource or else volume-relative
    // path); no record or a mismatch throws unverifiedDirectoryIdentity, a
    // path that is not canonical invalidAbsolutePath, the record unchanged.
    // Returns whether the identity was checked: false for a record without
    // a saved volume identifier, which accepts any folder.
    bool relocateMonitoredDirectory(std::string_view savedPath, const FilesystemResourceIdentityEvidence& evidence,
                                    std::string_view newPath, const std::optional<LibraryBytes>& newBookmark,
                                    SystemTime time) const;
    void setDirectoryAvailability(std::string_view directoryID, LibraryDirectoryAvailability availability) const;
    static std::optional<LibraryMonitoredDirectory> monitoredDirectoryAtPath(Connection& connection,
                                                                             std::string_view canonicalPath);
    std::vector<LibraryDirectoryCapabilityProjection> capabilityProjections(std::string_view capabilityID) const;
    std::set<std::string> enabledDirectoryPaths(std::string_view capabilityID) const;
    static std::vector<LibraryDirectoryCapabilityState> capabilityStates(Connection& connection,
                                                                         std::string_view canonicalPath);
    static std::vector<LibraryMonitoredDirectory> directoriesWithEnabledCapabilities(Connection& connection);
    void setProcessingPaused(std::string_view capabilityID, bool paused, SystemTime time) const;
    bool isProcessingPaused(std::string_view capabilityID) const;
    static std::optional<LibraryChangeCursor> changeCursor(Connection& connection, std::string_view directoryID,
                                                           std::uint64_t deviceID);

    // Forgetting a folder and what the library retains.
    LibraryForgetIntent prepareForget(std::string_view directoryID, SystemTime time) const;
    static std::vector<LibraryForgetIntent> pendingForgetIntents(Connection& connection);
    static LibraryForgetIntent advanceForgetStage(Connection& connection, std::string_view directoryID,
                                                  LibraryForgetStage target, SystemTime time);
    static LibraryForgetFinalization finalizeForget(Connection& connection, std::string_view directoryID,
                                                    SystemTime time);
    static std::vector<std::string> exclusiveAssetIDs(Connection& connection, std::string_view directoryID);
    static std::map<std::string, LibrarySurvivingAssetLocation> survivingAssetLocations(Connection& connection,
                                                                                        std::string_view directoryID);
    static std::vector<LibraryRetainedDirectorySummary> retainedDirectorySummaries(Connection& connection);

    // Applies a reconciled census of a monitored folder in one write: ties
    // every observation to an asset and a location of the folder, records a
    // revision where the content identity changed, follows renames and moves
    // in from other folders, marks unobserved locations missing, and refreshes
    // the folder row (availability 'available') and its change cursor. An
    // absent bookmark or evidence keeps the stored one. Refuses an empty
    // identifier (invalidIdentifier) and a non-canonical root
    // (invalidAbsolutePath) before the write; an unknown folder fails with
    // SQLITE_CONSTRAINT_FOREIGNKEY "Unknown monitored folder", a folder whose
    // identity cannot be confirmed with unverifiedDirectoryIdentity, a stop
    // request with CancellationError. Any failure leaves the database as it
    // was. Traced as the "Asset Reconciliation" interval.
    LibraryReconciliationResult applyDirectoryCensus(std::string_view directoryID, const DirectoryReconciliation& census,
                                                     const std::optional<LibraryBytes>& folderBookmark,
                                                     const std::optional<FilesystemResourceIdentityEvidence>& folderEvidence,
                                                     std::uint64_t lastEventID, bool needsFullScan, SystemTime now,
                                                     const LibraryIdentifierGenerator& generator = Uuid::random,
                                                     const std::stop_token& stop = {}) const;
    static LibraryReconciliationResult applyDirectoryCensus(
        Connection& connection, std::string_view directoryID, const DirectoryReconciliation& census,
        const std::optional<LibraryBytes>& folderBookmark,
        const std::optional<FilesystemResourceIdentityEvidence>& folderEvidence, std::uint64_t lastEventID,
        bool needsFullScan, SystemTime now, const LibraryIdentifierGenerator& generator, const std::stop_token& stop);
    // Every new revision is written with the current recipe; revisions of
    // the two earlier ones are upgraded in place (same revision id, so work
    // done for them stays current) when the file's size and modification
    // time are still those they recorded.
    static constexpr const char* kCurrentRevisionRecipe = "metadata-size-mtime-v3";
    static constexpr const char* kChangeTimeRevisionRecipe = "metadata-size-mtime-ctime-v2";
    static constexpr const char* kLegacyRevisionRecipe = "metadata-size-mtime-v1";

    // Assets and locations (read only). The two census lookups run on the
    // caller's connection, check stop once per batch (CancellationError) and
    // bind at most 400 parameters a statement.
    // Locations of any folder sharing (volume, file resource) with an
    // observation, or (volume, relative path) with one that has no file
    // resource identifier; each location once, in no defined order.
    static std::vector<LibraryAssetLocation> identityCandidateLocations(
        Connection& connection, const std::vector<FilesystemAssetObservation>& observations,
        const std::stop_token& stop = {});
    // The current-revision state of each identifier that has an assets row.
    static std::map<std::string, LibraryReconciliationAssetState> reconciliationAssetStates(
        Connection& connection, const std::set<std::string>& assetIDs, const std::stop_token& stop = {});
    // The most recently seen available location of the work's asset while the
    // work's revision is still current, outside folders being forgotten (a
    // forget intent that has not completed); nothing otherwise.
    std::optional<LibraryIntelligenceTarget> intelligenceTargetForWork(const LibraryIntelligenceWork& work) const;
    static std::optional<LibraryIntelligenceTarget> intelligenceTargetForWork(Connection& connection,
                                                                              std::string_view assetID,
                                                                              std::string_view revisionID);
    // Refuses a path that is not canonical with invalidAbsolutePath.
    std::optional<LibraryIntelligenceTarget> intelligenceTargetAtPath(std::string_view canonicalPath) const;
    // The same two lookups under one name, by canonical media path and by work item.
    std::optional<LibraryIntelligenceTarget> intelligenceTarget(std::string_view canonicalPath) const;
    std::optional<LibraryIntelligenceTarget> intelligenceTarget(const LibraryIntelligenceWork& work) const;
    // Refuse empty identifiers with invalidIdentifier (and, in a folder, a
    // non-canonical path with invalidAbsolutePath).
    std::optional<LibraryCapabilityTarget> capabilityTarget(std::string_view capabilityID, std::string_view assetID,
                                                            std::string_view revisionID) const;
    std::vector<LibraryCapabilityTarget> capabilityTargets(std::string_view capabilityID) const;
    std::vector<LibraryCapabilityTarget> capabilityTargetsIncludingDisabled(std::string_view capabilityID) const;
    std::vector<LibraryCapabilityTarget> capabilityTargetsInFolder(std::string_view capabilityID,
                                                                   std::string_view folderPath) const;
    // When each absolute path's available location was first observed; empty
    // and relative paths are dropped (nothing is read when none remain).
    std::map<std::string, SystemTime> firstObservedDates(const std::vector<std::string>& paths) const;

    // Trace: "com.tovrin.mac" / "AssetReconciliation", made once on first use.
    static const Signposter& reconciliationSignposter();
    static constexpr const char* kReconciliationInterval = "Asset Reconciliation";
    static SignpostIntervalState beginReconciliationInterval();
    // A second end of one interval emits the end with "[Error] Interval already ended".
    static void endReconciliationInterval(SignpostIntervalState& state);

private:
    struct Writer;
    explicit LibraryStore(std::unique_ptr<Writer> writer);
    std::unique_ptr<Writer> m_writer;
};

}  // namespace tovrin
