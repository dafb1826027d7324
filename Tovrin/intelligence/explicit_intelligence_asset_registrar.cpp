/*
 * Turns one chosen file into a library asset by registering and reconciling the folder that holds
 * it. The file path is resolved first, and the folder path is cut from that result, so the store,
 * the census and the final lookup all work from one spelling. The folder must be registered before
 * its census is applied, because applying needs the directory id that registration returns.
 */
#include "Tovrin/intelligence/explicit_intelligence_asset_registrar.h"

#include "Tovrin/files/filesystem_resource_identity_evidence.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/volumes/folder_locator.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

namespace tovrin {

ExplicitIntelligenceAssetRegistrar::ExplicitIntelligenceAssetRegistrar(std::shared_ptr<const LibraryStore> library,
                                                                       std::shared_ptr<const DirectoryCensusing> census,
                                                                       std::shared_ptr<const VolumeFactsProvider> volumes,
                                                                       Clock now,
                                                                       DirectoryReconciler::StabilityWait stabilityWait)
    : m_library(std::move(library)),
      m_volumes(std::move(volumes)),
      m_reconciler(std::move(census), std::move(stabilityWait)),
      m_now(std::move(now)) {}

std::string ExplicitIntelligenceAssetRegistrar::resolvedFilePath(const std::filesystem::path& file) {
    const std::string standard = standardizedPath(file.string());
    // A relative path is left for the store to refuse, not resolved against
    // whatever folder this process happens to run in.
    if (standard.empty() || standard.front() != '/') return standard;
    // This succeeds only when the whole path exists. Otherwise the folder alone is resolved below,
    // so a missing file still gets its folder's real path.
    if (auto resolved = realPath(standard)) return *resolved;
    const std::string folder = parentDirectoryPath(standard);
    const std::string name = std::filesystem::path(standard).filename().string();
    auto resolvedFolder = realPath(folder);
    if (!resolvedFolder || name.empty()) return standard;
    // The root already ends in a slash: a.m4a in "/" becomes "/a.m4a", where plain joining would
    // give "//a.m4a".
    return *resolvedFolder == "/" ? "/" + name : *resolvedFolder + "/" + name;
}

LibraryIntelligenceTarget ExplicitIntelligenceAssetRegistrar::registerFile(const std::filesystem::path& file) {
    // Held until return, so a second caller waits through the whole reconciliation as well as the
    // store writes.
    std::lock_guard lock(m_oneAtATime);
    const std::string filePath = resolvedFilePath(file);
    const std::string folderPath = parentDirectoryPath(filePath);
    // Read once, before the census, so the registration and the applied census carry the same
    // time.
    const SystemTime now = m_now ? m_now() : std::chrono::system_clock::now();

    const std::optional<FilesystemResourceIdentityEvidence> evidence =
        FilesystemResourceIdentityEvidence::forURL(folderPath, *m_volumes);
    LibraryDirectoryRegistration registration;
    registration.bookmark = makeFolderLocator(folderPath);
    // Without evidence the three identity fields keep their defaults and the folder is registered
    // by path and bookmark alone.
    if (evidence) {
        registration.volumeIdentifier = evidence->volumeIdentifier;
        registration.fileResourceIdentifier = evidence->fileResourceIdentifier;
        registration.volumeRelativePath = evidence->volumeRelativePath;
    }
    const std::string directoryID = m_library->registerMonitoredDirectory(folderPath, registration, now);

    const DirectoryReconciliation census = m_reconciler.reconcile(folderPath);
    std::uint64_t lastEventID = 0;
    // The cursor is looked up by directory and device, and the device id is known only once the
    // census is done. With no cursor for that pair, lastEventID stays 0.
    m_library->read([&](Connection& connection) {
        if (auto cursor = LibraryStore::changeCursor(connection, directoryID, census.deviceID))
            lastEventID = cursor->lastEventID;
    });
    m_library->applyDirectoryCensus(directoryID, census, makeFolderLocator(folderPath), evidence, lastEventID,
                                    !census.unstablePaths.empty(), now);

    if (auto target = m_library->intelligenceTargetAtPath(filePath)) return *target;
    throw ExplicitIntelligenceAssetRegistrationError(
        ExplicitIntelligenceAssetRegistrationError::Kind::unavailableOrUnsupported, filePath);
}

}  // namespace tovrin
