#pragma once
// The value types of "library.sqlite": one record per stored row kind, the two
// enumerations kept in those rows, the result records queries build, and the
// keys that match locations by file identity.
//
//   auto row = LibraryMonitoredDirectory::decode(statement);   // by column name
//   row.availability = LibraryDirectoryAvailability::offline;
//   row.save(connection);                                       // update, or insert when absent
//
// Stored records decode by column name and throw LibraryRecordDecodingError for
// a missing column, a NULL where a value is required, a date that is not the
// stores' DATETIME text or a text that is no raw value of the field's
// enumeration. Their insert/update/save/remove run one statement on the given
// connection (inside the caller's transaction) and throw DatabaseError
// unchanged. Pure values otherwise; any thread.

#include "Tovrin/database/database.h"
#include "Tovrin/files/filesystem_resource_identity_evidence.h"
#include "Tovrin/transcripts/surviving_asset_location.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class VolumeFactsProvider;

using LibraryBytes = std::vector<std::uint8_t>;

class LibraryRecordDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class LibraryDirectoryAvailability { available = 1, offline, missing, denied };

inline constexpr json::EnumNames<LibraryDirectoryAvailability, 4> kLibraryDirectoryAvailabilityNames{{
    {LibraryDirectoryAvailability::available, "available"},
    {LibraryDirectoryAvailability::offline, "offline"},
    {LibraryDirectoryAvailability::missing, "missing"},
    {LibraryDirectoryAvailability::denied, "denied"},
}};

// The order of the cases is the order a forget advances in.
enum class LibraryForgetStage { prepared = 1, visualDataRemoved, transcriptDataRemoved, presentationRemoved, completed };

inline constexpr json::EnumNames<LibraryForgetStage, 5> kLibraryForgetStageNames{{
    {LibraryForgetStage::prepared, "prepared"},
    {LibraryForgetStage::visualDataRemoved, "visual_data_removed"},
    {LibraryForgetStage::transcriptDataRemoved, "transcript_data_removed"},
    {LibraryForgetStage::presentationRemoved, "presentation_removed"},
    {LibraryForgetStage::completed, "completed"},
}};

std::string_view rawValue(LibraryDirectoryAvailability value);
std::string_view rawValue(LibraryForgetStage value);
// An unknown text maps to no value.
std::optional<LibraryDirectoryAvailability> libraryDirectoryAvailabilityFromRaw(std::string_view raw);
std::optional<LibraryForgetStage> libraryForgetStageFromRaw(std::string_view raw);
// 0 for prepared up to 4 for completed.
int position(LibraryForgetStage stage);

struct LibraryMonitoredDirectory {
    enum class Columns {
        directoryID = 1,
        canonicalPath,
        bookmark,
        volumeIdentifier,
        fileResourceIdentifier,
        volumeRelativePath,
        firstEnabledAt,
        lastObservedAt,
        availability,
        schemaVersion,
    };
    static constexpr std::string_view kTable = "monitored_directories";

    std::string directoryID;
    std::string canonicalPath;
    std::optional<LibraryBytes> bookmark;
    std::optional<LibraryBytes> volumeIdentifier;
    std::optional<LibraryBytes> fileResourceIdentifier;
    std::optional<std::string> volumeRelativePath;
    SystemTime firstEnabledAt{};
    std::optional<SystemTime> lastObservedAt;
    LibraryDirectoryAvailability availability = LibraryDirectoryAvailability::available;
    std::int64_t schemaVersion = 1;

    static LibraryMonitoredDirectory decode(const Statement& row);
    void insert(Connection& connection) const;
    bool update(Connection& connection) const;  // false when no row has the key
    void save(Connection& connection) const;
    bool remove(Connection& connection) const;  // false when no row had the key
    friend bool operator==(const LibraryMonitoredDirectory&, const LibraryMonitoredDirectory&) = default;
};

struct LibraryAsset {
    enum class Columns { assetID = 1, firstObservedAt, lastObservedAt, currentRevisionID, createdAt };
    static constexpr std::string_view kTable = "assets";

    std::string assetID;
    SystemTime firstObservedAt{};
    SystemTime lastObservedAt{};
    std::optional<std::string> currentRevisionID;
    SystemTime createdAt{};

    static LibraryAsset decode(const Statement& row);
    void insert(Connection& connection) const;
    bool update(Connection& connection) const;
    void save(Connection& connection) const;
    bool remove(Connection& connection) const;
    friend bool operator==(const LibraryAsset&, const LibraryAsset&) = default;
};

std::string_view rawValue(LibraryMonitoredDirectory::Columns column);
std::string_view rawValue(LibraryAsset::Columns column);

struct LibraryAssetRevision {
    static constexpr std::string_view kTable = "asset_revisions";

    std::string revisionID;
    std::string assetID;
    SystemTime observedAt{};
    std::optional<std::int64_t> fileSize;
    std::optional<SystemTime> mediaModifiedAt;
    std::string revisionRecipe;
    LibraryBytes revisionValue;

    static LibraryAssetRevision decode(const Statement& row);
    void insert(Connection& connection) const;
    bool update(Connection& connection) const;
    void save(Connection& connection) const;
    bool remove(Connection& connection) const;
    friend bool operator==(const LibraryAssetRevision&, const LibraryAssetRevision&) = default;
};

struct LibraryAssetLocation {
    static constexpr std::string_view kTable = "asset_locations";

    std::string locationID;
    std::string assetID;
    std::string directoryID;
    std::string canonicalPath;
    std::optional<LibraryBytes> bookmark;
    std::optional<LibraryBytes> volumeIdentifier;
    std::optional<LibraryBytes> fileResourceIdentifier;
    std::optional<std::string> volumeRelativePath;
    SystemTime firstSeenAt{};
    SystemTime lastSeenAt{};
    LibraryDirectoryAvailability availability = LibraryDirectoryAvailability::available;

    static LibraryAssetLocation decode(const Statement& row);
    void insert(Connection& connection) const;
    bool update(Connection& connection) const;
    void save(Connection& connection) const;
    bool remove(Connection& connection) const;
    friend bool operator==(const LibraryAssetLocation&, const LibraryAssetLocation&) = default;
};

struct LibraryForgetIntent {
    static constexpr std::string_view kTable = "library_forget_intents";

    std::string directoryID;
    std::string canonicalPath;
    LibraryForgetStage stage = LibraryForgetStage::prepared;
    SystemTime createdAt{};
    SystemTime updatedAt{};

    static LibraryForgetIntent decode(const Statement& row);
    void insert(Connection& connection) const;
    bool update(Connection& connection) const;
    void save(Connection& connection) const;
    bool remove(Connection& connection) const;
    friend bool operator==(const LibraryForgetIntent&, const LibraryForgetIntent&) = default;
};

// Always written by save: the (directory, device) row is replaced field by
// field, or inserted. Device and event identifiers above INT64_MAX cannot be
// stored (the table's CHECKs refuse the negative value they would become).
struct LibraryChangeCursor {
    static constexpr std::string_view kTable = "change_cursors";

    std::string directoryID;
    std::uint64_t deviceID = 0;
    std::uint64_t lastEventID = 0;
    bool needsFullScan = false;
    SystemTime updatedAt{};

    static LibraryChangeCursor decode(const Statement& row);
    void insert(Connection& connection) const;
    bool update(Connection& connection) const;
    void save(Connection& connection) const;
    bool remove(Connection& connection) const;
    friend bool operator==(const LibraryChangeCursor&, const LibraryChangeCursor&) = default;
};

// Result records.

struct LibraryRetainedDirectorySummary {
    LibraryMonitoredDirectory directory;
    bool transcriptionEnabled = false;
    bool visualSearchEnabled = false;
    std::int64_t assetCount = 0;
    std::int64_t workItemCount = 0;
    friend bool operator==(const LibraryRetainedDirectorySummary&, const LibraryRetainedDirectorySummary&) = default;
};

struct LibraryDirectoryCapabilityProjection {
    LibraryMonitoredDirectory directory;
    bool enabled = false;
    std::int64_t configurationVersion = 1;
    friend bool operator==(const LibraryDirectoryCapabilityProjection&,
                           const LibraryDirectoryCapabilityProjection&) = default;
};

struct LibraryDirectoryCapabilityState {
    std::string capabilityID;
    bool enabled = false;
    std::int64_t configurationVersion = 1;
    LibraryDirectoryAvailability availability = LibraryDirectoryAvailability::available;
    friend bool operator==(const LibraryDirectoryCapabilityState&, const LibraryDirectoryCapabilityState&) = default;
};

struct LibraryCapabilityTarget {
    std::string assetID;
    std::string revisionID;
    std::string directoryID;
    std::string canonicalPath;
    friend bool operator==(const LibraryCapabilityTarget&, const LibraryCapabilityTarget&) = default;
};

struct LibraryReconciliationResult {
    std::int64_t observationsApplied = 0;
    std::int64_t insertedAssets = 0;
    std::int64_t updatedRevisions = 0;
    std::int64_t movedLocations = 0;
    std::int64_t unavailableLocations = 0;
    std::int64_t directoryLocationRowsRead = 0;
    std::int64_t identityCandidateRowsRead = 0;
    std::int64_t assetStateRowsRead = 0;
    friend bool operator==(const LibraryReconciliationResult&, const LibraryReconciliationResult&) = default;
};

struct LibraryForgetFinalization {
    std::string directoryID;
    std::int64_t removedLocationCount = 0;
    std::vector<std::string> removedOrphanAssetIDs;  // ascending
    friend bool operator==(const LibraryForgetFinalization&, const LibraryForgetFinalization&) = default;
};

// Used while a census is applied: an asset with the identity of its current
// revision; the revision fields are all absent when it has none.
struct LibraryReconciliationAssetState {
    std::string assetID;
    std::optional<std::string> revisionID;
    std::optional<std::int64_t> fileSize;
    std::optional<SystemTime> mediaModifiedAt;
    std::optional<std::string> revisionRecipe;
    std::optional<LibraryBytes> revisionValue;

    // Decodes the columns asset_id, revision_id, file_size, media_modified_at,
    // revision_recipe and revision_value; without a revision_id the other
    // revision fields are left absent whatever the row holds.
    static LibraryReconciliationAssetState decode(const Statement& row);
    friend bool operator==(const LibraryReconciliationAssetState&, const LibraryReconciliationAssetState&) = default;
};

// The strong identity of a file; compared byte for byte.
struct LibraryLocationEvidenceKey {
    LibraryBytes volumeIdentifier;
    LibraryBytes fileResourceIdentifier;
    friend bool operator==(const LibraryLocationEvidenceKey&, const LibraryLocationEvidenceKey&) = default;
};

// The weaker identity of a file by its place on a volume.
struct LibraryWeakLocationEvidenceKey {
    LibraryBytes volumeIdentifier;
    std::string volumeRelativePath;
    friend bool operator==(const LibraryWeakLocationEvidenceKey&, const LibraryWeakLocationEvidenceKey&) = default;
};

namespace detail {
std::size_t hashLibraryBytes(const LibraryBytes& bytes, std::size_t seed);
std::size_t hashLibraryText(std::string_view text, std::size_t seed);
}  // namespace detail

}  // namespace tovrin

template <>
struct std::hash<tovrin::LibraryCapabilityTarget> {
    std::size_t operator()(const tovrin::LibraryCapabilityTarget& t) const noexcept {
        std::size_t h = tovrin::detail::hashLibraryText(t.assetID, 0);
        h = tovrin::detail::hashLibraryText(t.revisionID, h);
        h = tovrin::detail::hashLibraryText(t.directoryID, h);
        return tovrin::detail::hashLibraryText(t.canonicalPath, h);
    }
};

template <>
struct std::hash<tovrin::LibraryLocationEvidenceKey> {
    std::size_t operator()(const tovrin::LibraryLocationEvidenceKey& k) const noexcept {
        return tovrin::detail::hashLibraryBytes(k.fileResourceIdentifier,
                                                tovrin::detail::hashLibraryBytes(k.volumeIdentifier, 0));
    }
};

template <>
struct std::hash<tovrin::LibraryWeakLocationEvidenceKey> {
    std::size_t operator()(const tovrin::LibraryWeakLocationEvidenceKey& k) const noexcept {
        return tovrin::detail::hashLibraryText(k.volumeRelativePath,
                                               tovrin::detail::hashLibraryBytes(k.volumeIdentifier, 0));
    }
};
