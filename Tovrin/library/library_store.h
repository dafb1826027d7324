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

#include "Tovrin/database/database.h"
#include "Tovrin/library/library_records.h"
#include "Tovrin/library/library_store_error.h"
#include "Tovrin/shell/app_startup_failure_kind.h"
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
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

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
    // The eight migrations in their order; with count, only the first count
    // of them (the schema of an older file).
    static Migrator makeMigrator(std::size_t count = 8);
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
