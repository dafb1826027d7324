/*
 * Brings the store's record of a monitored folder up to date by locating its root, reading the
 * event cursor saved for it, taking a census and applying that to the store. A request makes one
 * pass; observing opens the change stream, makes a first pass and repeats it for batches that
 * concern the root. Observing several folders gives each its own thread and turns failures into a
 * stored availability. The locator gathers possible places and lets the identity resolver choose
 * among those that exist.
 */
#include "Tovrin/library/asset_reconciliation_coordinator.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/monitored_directory_identity.h"
#include "Tovrin/volumes/volumes.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace tovrin {

namespace {

// Standardised, symbolic links resolved (as far as the path exists).
std::string normalizedPath(const std::filesystem::path& path) {
    std::string text = standardizedPath(path.string());
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(text, error);
    // A failed resolution, such as a loop of links, falls back to the standardised text instead of
    // throwing.
    return error ? text : standardizedPath(resolved.string());
}

bool isDirectoryPath(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The slash check keeps siblings apart: "/mnt/a" lies under "/mnt", "/mntx" does not. The folder
// has to come without a trailing slash.
bool isAtOrUnder(std::string_view path, std::string_view folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

}  // namespace

std::uint64_t FilesystemDeviceIdentifier::deviceIdentifier(const std::filesystem::path& folder) const {
    const std::string path = normalizedPath(folder);
    struct stat status {};
    // Links were resolved above, so lstat normally sees the folder itself; a link left in place by
    // a failed resolution is not a directory and is refused.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        throw DirectoryCensusError::unavailableRoot(path);
    return static_cast<std::uint64_t>(status.st_dev);  // dev_t is unsigned
}

SystemMountedVolumeCandidateProvider::SystemMountedVolumeCandidateProvider(
    std::shared_ptr<const VolumeFactsProvider> volumes)
    : m_volumes(volumes ? std::move(volumes) : std::make_shared<MountedVolumeFacts>()) {}

std::vector<std::filesystem::path> SystemMountedVolumeCandidateProvider::candidateURLs(
    const LibraryMonitoredDirectory& directory) const {
    std::vector<std::filesystem::path> out;
    // The identifier selects the volume and the relative path the place on it, so one without the
    // other gives no candidate.
    if (!directory.volumeIdentifier || !directory.volumeRelativePath) return out;
    for (const VolumeFacts& volume : m_volumes->mountedVolumes()) {
        auto identifier = volume.identifier();
        if (!identifier || isVirtualOrNetworkFilesystem(volume.fileSystemType)) continue;
        // A volume with a UUID has its identifier lowered before the byte comparison, so "AB12"
        // matches a saved "ab12"; without a UUID, case counts. The unsigned char parameter keeps
        // negative values out of tolower.
        if (volume.uuid)
            std::transform(identifier->begin(), identifier->end(), identifier->begin(),
                           [](unsigned char c) { return std::tolower(c); });
        if (LibraryBytes(identifier->begin(), identifier->end()) != *directory.volumeIdentifier) continue;
        const std::string& relative = *directory.volumeRelativePath;
        // An empty relative path means the volume's own root. Otherwise "/media/disk" and "Clips"
        // give "/media/disk/Clips"; whether that folder exists is checked by the locator.
        out.emplace_back(relative.empty() ? volume.mountPoint
                                          : standardizedPath(volume.mountPoint + "/" + relative));
    }
    return out;
}

SystemMonitoredDirectoryIdentityEvidenceProvider::SystemMonitoredDirectoryIdentityEvidenceProvider(
    std::shared_ptr<const VolumeFactsProvider> volumes)
    : m_volumes(volumes ? std::move(volumes) : std::make_shared<MountedVolumeFacts>()) {}

std::optional<FilesystemResourceIdentityEvidence> SystemMonitoredDirectoryIdentityEvidenceProvider::evidence(
    const std::filesystem::path& place) const {
    // An unreadable place counts as one without evidence, so a single bad candidate does not abort
    // the search for the root.
    try {
        return FilesystemResourceIdentityEvidence::forURL(place, *m_volumes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Null collaborators are kept as they are: without mountedVolumes there are no volume candidates,
// without identityProvider no evidence, and without volumes the path prefix alone decides
// removability.
BookmarkMonitoredDirectoryRootLocator::BookmarkMonitoredDirectoryRootLocator(
    std::shared_ptr<const MountedVolumeCandidateProviding> mountedVolumes,
    std::shared_ptr<const MonitoredDirectoryIdentityEvidenceProviding> identityProvider,
    std::shared_ptr<const VolumeFactsProvider> volumes)
    : m_mountedVolumes(std::move(mountedVolumes)),
      m_identityProvider(std::move(identityProvider)),
      m_volumes(std::move(volumes)),
      m_resolveBookmark([](const LibraryBytes& bytes) { return resolveFolderLocator(bytes); }) {}

bool BookmarkMonitoredDirectoryRootLocator::isOnRemovableVolumePath(std::string_view canonicalPath) {
    return isAtOrUnder(canonicalPath, "/media") || isAtOrUnder(canonicalPath, "/run/media") ||
           isAtOrUnder(canonicalPath, "/mnt");
}

std::filesystem::path BookmarkMonitoredDirectoryRootLocator::locateRoot(const LibraryMonitoredDirectory& directory) const {
    std::vector<std::pair<std::filesystem::path, MonitoredDirectoryCandidateOrigin>> gathered;
    // Order matters, because the first of several equal paths is kept: a bookmark that resolves to
    // the saved path leaves the origin as savedPath.
    gathered.emplace_back(directory.canonicalPath, MonitoredDirectoryCandidateOrigin::savedPath);
    if (directory.bookmark) {
        if (auto resolved = m_resolveBookmark(*directory.bookmark))
            gathered.emplace_back(*resolved, MonitoredDirectoryCandidateOrigin::bookmark);
    }
    if (m_mountedVolumes)
        for (auto& url : m_mountedVolumes->candidateURLs(directory))
            gathered.emplace_back(std::move(url), MonitoredDirectoryCandidateOrigin::mountedVolume);

    std::set<std::string> seen;
    std::vector<std::string> places;
    std::vector<MonitoredDirectoryIdentityCandidate> candidates;
    for (const auto& [url, origin] : gathered) {
        const std::string path = normalizedPath(url);
        // Compared in normalised form, so two spellings of one folder do not reach the resolver as
        // rival candidates.
        if (!seen.insert(path).second) continue;
        if (!isDirectoryPath(path)) continue;
        // Both vectors grow together, so the resolver's index into candidates also selects the
        // path in places.
        places.push_back(path);
        candidates.push_back({origin, m_identityProvider ? m_identityProvider->evidence(path) : std::nullopt});
    }
    if (candidates.empty()) throw DirectoryCensusError::unavailableRoot(directory.canonicalPath);

    // The prefix test needs no mounted volume, so "/media/disk/Clips" counts as removable even
    // while the disk is absent. Volume facts are asked for when the prefix says no.
    bool removable = isOnRemovableVolumePath(directory.canonicalPath);
    if (!removable && m_volumes) {
        if (auto facts = m_volumes->factsForPath(directory.canonicalPath)) removable = facts->removable;
    }
    const auto resolution = resolveMonitoredDirectoryIdentity(directory.volumeIdentifier, directory.fileResourceIdentifier,
                                                              directory.volumeRelativePath, removable, candidates);
    if (resolution.candidateIndex && *resolution.candidateIndex < places.size()) return places[*resolution.candidateIndex];
    if (resolution.decision == MonitoredDirectoryIdentityDecision::conflicting)
        throw DirectoryCensusError::identityConflict(resolution.reason);
    throw DirectoryCensusError::identityAmbiguous(resolution.reason);
}

// A null clock or volumes gets the system's own, and didReconcile may be empty. The other
// collaborators are used without a check and have to be set.
AssetReconciliationCoordinator::AssetReconciliationCoordinator(
    std::shared_ptr<const LibraryStore> store, std::shared_ptr<AssetChangeSource> changeSource,
    std::shared_ptr<const DirectoryReconciler> reconciler, std::shared_ptr<const FilesystemDeviceIdentifying> deviceIdentifier,
    std::shared_ptr<const MonitoredDirectoryRootLocating> rootLocator, Clock now, DidReconcile didReconcile,
    std::shared_ptr<const VolumeFactsProvider> volumes)
    : m_store(std::move(store)),
      m_changeSource(std::move(changeSource)),
      m_reconciler(std::move(reconciler)),
      m_deviceIdentifier(std::move(deviceIdentifier)),
      m_rootLocator(std::move(rootLocator)),
      m_now(now ? std::move(now) : [] { return std::chrono::system_clock::now(); }),
      m_didReconcile(std::move(didReconcile)),
      m_volumes(volumes ? std::move(volumes) : std::make_shared<MountedVolumeFacts>()) {}

std::uint64_t AssetReconciliationCoordinator::storedEventID(const LibraryMonitoredDirectory& directory,
                                                            const std::filesystem::path& root) const {
    // The cursor is looked up by folder and device, so a folder now found on another device does
    // not inherit the old position. Without a cursor the answer is 0, which a change source takes
    // as from now.
    const std::uint64_t device = m_deviceIdentifier->deviceIdentifier(root);
    std::uint64_t eventID = 0;
    m_store->read([&](Connection& connection) {
        if (auto cursor = LibraryStore::changeCursor(connection, directory.directoryID, device)) eventID = cursor->lastEventID;
    });
    return eventID;
}

LibraryReconciliationResult AssetReconciliationCoordinator::applyPass(const LibraryMonitoredDirectory& directory,
                                                                      const std::filesystem::path& root,
                                                                      std::uint64_t eventID, const std::stop_token& stop) {
    // Read before the census, so the pass is stamped with its start rather than its end.
    const SystemTime time = m_now();
    const DirectoryReconciliation census = m_reconciler->reconcile(root, stop);
    // A stop during the census ends the pass here, before the store is written.
    checkCancellation(stop);
    // Locator and evidence are made from the path the census reports, so the saved identity
    // belongs to the folder whose entries are applied.
    const std::string rootPath = standardizedPath(census.rootPath);
    const std::optional<LibraryBytes> bookmark = makeFolderLocator(rootPath);
    std::optional<FilesystemResourceIdentityEvidence> evidence;
    try {
        evidence = FilesystemResourceIdentityEvidence::forURL(rootPath, *m_volumes);
    } catch (const std::exception&) {
        // Unreadable evidence keeps the stored one.
    }
    // The event identifier travels with the census, so a pass that fails earlier leaves the stored
    // cursor where it was and the changes are not marked as handled.
    const LibraryReconciliationResult result =
        m_store->applyDirectoryCensus(directory.directoryID, census, bookmark, evidence, eventID,
                                      !census.unstablePaths.empty(), time, Uuid::random, stop);
    if (m_didReconcile) m_didReconcile(normalizedPath(root));
    return result;
}

LibraryReconciliationResult AssetReconciliationCoordinator::reconcile(const LibraryMonitoredDirectory& directory,
                                                                      const std::stop_token& stop) {
    const std::filesystem::path root = m_rootLocator->locateRoot(directory);
    // The stored identifier is handed back unchanged: a pass on request has read no events and so
    // has no reason to move the cursor.
    const std::uint64_t eventID = storedEventID(directory, root);
    return applyPass(directory, root, eventID, stop);
}

void AssetReconciliationCoordinator::observe(const LibraryMonitoredDirectory& directory, const std::stop_token& stop) {
    const std::filesystem::path root = m_rootLocator->locateRoot(directory);
    // The watch and the test in the loop use this same text; dirty roots are compared as exact
    // strings, so another spelling would not match.
    const std::string rootPath = normalizedPath(root);
    const std::uint64_t stored = storedEventID(directory, root);
    // Opened before the first pass, so changes made during it come afterwards.
    AssetChangeSequence changes = m_changeSource->changes({rootPath}, stored);
    // Covers whatever changed before the stream was opened, for which a source may hold no
    // history.
    applyPass(directory, rootPath, stored, stop);
    std::uint64_t processed = stored;
    while (auto batch = changes.next(stop)) {
        checkCancellation(stop);
        // A recovery reason forces a pass even when this root is not listed, since the details of
        // such a batch may be incomplete.
        if (!batch->dirtyRootPaths.count(rootPath) && batch->recoveryReasons.empty()) continue;
        // Keeps the cursor from moving back: with 900 processed and a batch at 850, the pass is
        // applied with 900.
        const std::uint64_t eventID = std::max(processed, batch->latestEventID);
        applyPass(directory, rootPath, eventID, stop);
        processed = eventID;
    }
    // A wait ended by a stop request is a cancellation, not the sequence's end.
    checkCancellation(stop);
}

// Rethrows to sort the failure by type, so the pointer must not be null. A root that cannot be
// found becomes missing; an identity conflict, an ambiguity or any other error becomes offline.
// Cancellation says nothing about the folder and leaves its record alone.
std::optional<LibraryDirectoryAvailability> AssetReconciliationCoordinator::availabilityForFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (const DirectoryCensusError& census) {
        return census.kind() == DirectoryCensusError::Kind::unavailableRoot ? LibraryDirectoryAvailability::missing
                                                                           : LibraryDirectoryAvailability::offline;
    } catch (...) {
        return LibraryDirectoryAvailability::offline;
    }
}

void AssetReconciliationCoordinator::observeAll(const std::vector<LibraryMonitoredDirectory>& directories,
                                                const std::stop_token& stop) {
    std::vector<std::jthread> children;
    for (const auto& directory : directories) {
        // Skipped folders keep their denied state; a failed observation would overwrite it with
        // missing or offline.
        if (directory.availability == LibraryDirectoryAvailability::denied) continue;
        children.emplace_back([this, directory, stop](std::stop_token own) {
            // Either token ends the observation: stop is the caller's, own is the thread's,
            // requested by the jthread destructor if starting a later thread throws. Both
            // callbacks refer to linked, so it is declared before them and destroyed after them.
            std::stop_source linked;
            std::stop_callback parent(stop, [&] { linked.request_stop(); });
            std::stop_callback self(own, [&] { linked.request_stop(); });
            // An exception that left the thread function would end the process, so the observation
            // and the recording of its failure are both caught.
            try {
                observe(directory, linked.get_token());
            } catch (...) {
                if (const auto availability = availabilityForFailure(std::current_exception())) {
                    try {
                        m_store->setDirectoryAvailability(directory.directoryID, *availability);
                    } catch (...) {
                        // Recording is best effort; the folder is retried by a reload or an event.
                    }
                }
            }
        });
    }
    // Waits without requesting a stop, so the call lasts until each observation has ended. Leaving
    // this to the jthread destructors would stop the children at once.
    for (auto& child : children) child.join();
}

}  // namespace tovrin
