#pragma once
// Keeps the library's record of one monitored folder in step with the disk:
// find the folder, take a stable census, apply it in one write. Once on
// request (a pass), or continuously: a pass at once, then another after each
// reported change under the folder.
//
//   AssetReconciliationCoordinator coordinator(store, source, reconciler, devices, locator, now, didReconcile, volumes);
//   LibraryReconciliationResult r = coordinator.reconcile(folder, stop);
//   coordinator.observeAll(folders, stop);   // records failures as availability
//
// Calls block the calling thread; stop requests end them with
// CancellationError (observeAll swallows it).

#include "Tovrin/library/asset_change_source.h"
#include "Tovrin/library/directory_census.h"
#include "Tovrin/library/library_records.h"
#include "Tovrin/library/library_store.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

class VolumeFactsProvider;

// Finds a monitored folder's root again. Throws DirectoryCensusError.
class MonitoredDirectoryRootLocating {
public:
    virtual ~MonitoredDirectoryRootLocating() = default;
    virtual std::filesystem::path locateRoot(const LibraryMonitoredDirectory& directory) const = 0;
};

// The device number of a folder. Throws DirectoryCensusError unavailableRoot.
class FilesystemDeviceIdentifying {
public:
    virtual ~FilesystemDeviceIdentifying() = default;
    virtual std::uint64_t deviceIdentifier(const std::filesystem::path& folder) const = 0;
};

// Places on mounted volumes that may hold the folder now. Never throws.
class MountedVolumeCandidateProviding {
public:
    virtual ~MountedVolumeCandidateProviding() = default;
    virtual std::vector<std::filesystem::path> candidateURLs(const LibraryMonitoredDirectory& directory) const = 0;
};

// A place's identity evidence, or nothing. Never throws.
class MonitoredDirectoryIdentityEvidenceProviding {
public:
    virtual ~MonitoredDirectoryIdentityEvidenceProviding() = default;
    virtual std::optional<FilesystemResourceIdentityEvidence> evidence(const std::filesystem::path& place) const = 0;
};

// lstat of the resolved path; a directory's st_dev.
class FilesystemDeviceIdentifier final : public FilesystemDeviceIdentifying {
public:
    std::uint64_t deviceIdentifier(const std::filesystem::path& folder) const override;
};

// The real filesystems of the mount table whose UUID is the folder's saved
// volume identifier, each with the saved volume-relative path appended.
class SystemMountedVolumeCandidateProvider final : public MountedVolumeCandidateProviding {
public:
    explicit SystemMountedVolumeCandidateProvider(std::shared_ptr<const VolumeFactsProvider> volumes);
    std::vector<std::filesystem::path> candidateURLs(const LibraryMonitoredDirectory& directory) const override;

private:
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
};

class SystemMonitoredDirectoryIdentityEvidenceProvider final : public MonitoredDirectoryIdentityEvidenceProviding {
public:
    explicit SystemMonitoredDirectoryIdentityEvidenceProvider(std::shared_ptr<const VolumeFactsProvider> volumes);
    std::optional<FilesystemResourceIdentityEvidence> evidence(const std::filesystem::path& place) const override;

private:
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
};

// Candidates: the saved path, the place the stored folder locator still
// names, then the mounted volumes' places; existing folders only, each path
// once; the identity resolver picks one. A folder moved on its volume is not
// found: nothing can look a folder up by inode.
class BookmarkMonitoredDirectoryRootLocator final : public MonitoredDirectoryRootLocating {
public:
    // volumes decides whether the saved folder lies on a removable disk.
    BookmarkMonitoredDirectoryRootLocator(std::shared_ptr<const MountedVolumeCandidateProviding> mountedVolumes,
                                          std::shared_ptr<const MonitoredDirectoryIdentityEvidenceProviding> identityProvider,
                                          std::shared_ptr<const VolumeFactsProvider> volumes = nullptr);
    std::filesystem::path locateRoot(const LibraryMonitoredDirectory& directory) const override;

    // Bookmark resolution; tests replace it. Nothing when the bytes name no folder.
    using BookmarkResolver = std::function<std::optional<std::string>(const LibraryBytes&)>;
    void setBookmarkResolver(BookmarkResolver resolver) { m_resolveBookmark = std::move(resolver); }

    // The saved path is, or lies under, "/media", "/run/media" or "/mnt". Pure.
    static bool isOnRemovableVolumePath(std::string_view canonicalPath);

private:
    std::shared_ptr<const MountedVolumeCandidateProviding> m_mountedVolumes;
    std::shared_ptr<const MonitoredDirectoryIdentityEvidenceProviding> m_identityProvider;
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
    BookmarkResolver m_resolveBookmark;
};

// What the supervisor runs; the coordinator below is the production one.
class AssetReconciliationCoordinating {
public:
    virtual ~AssetReconciliationCoordinating() = default;
    // Never throws: a failing folder is recorded missing or offline.
    virtual void observeAll(const std::vector<LibraryMonitoredDirectory>& directories, const std::stop_token& stop) = 0;
    virtual LibraryReconciliationResult reconcile(const LibraryMonitoredDirectory& directory,
                                                  const std::stop_token& stop) = 0;
    // Returns when the change sequence ends; throws what a pass throws, or
    // the sequence's FSEventsChangeSourceError.
    virtual void observe(const LibraryMonitoredDirectory& directory, const std::stop_token& stop) = 0;
};

class AssetReconciliationCoordinator final : public AssetReconciliationCoordinating {
public:
    using Clock = std::function<SystemTime()>;
    using DidReconcile = std::function<void(const std::string& rootPath)>;

    AssetReconciliationCoordinator(std::shared_ptr<const LibraryStore> store, std::shared_ptr<AssetChangeSource> changeSource,
                                   std::shared_ptr<const DirectoryReconciler> reconciler,
                                   std::shared_ptr<const FilesystemDeviceIdentifying> deviceIdentifier,
                                   std::shared_ptr<const MonitoredDirectoryRootLocating> rootLocator, Clock now,
                                   DidReconcile didReconcile, std::shared_ptr<const VolumeFactsProvider> volumes);

    void observeAll(const std::vector<LibraryMonitoredDirectory>& directories, const std::stop_token& stop) override;
    LibraryReconciliationResult reconcile(const LibraryMonitoredDirectory& directory, const std::stop_token& stop) override;
    void observe(const LibraryMonitoredDirectory& directory, const std::stop_token& stop) override;

    // What observeAll records for a failure of one folder; nothing for cancellation.
    static std::optional<LibraryDirectoryAvailability> availabilityForFailure(std::exception_ptr error);

private:
    LibraryReconciliationResult applyPass(const LibraryMonitoredDirectory& directory, const std::filesystem::path& root,
                                          std::uint64_t eventID, const std::stop_token& stop);
    std::uint64_t storedEventID(const LibraryMonitoredDirectory& directory, const std::filesystem::path& root) const;

    std::shared_ptr<const LibraryStore> m_store;
    std::shared_ptr<AssetChangeSource> m_changeSource;
    std::shared_ptr<const DirectoryReconciler> m_reconciler;
    std::shared_ptr<const FilesystemDeviceIdentifying> m_deviceIdentifier;
    std::shared_ptr<const MonitoredDirectoryRootLocating> m_rootLocator;
    Clock m_now;
    DidReconcile m_didReconcile;
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
};

}  // namespace tovrin
