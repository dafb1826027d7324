#include "Tovrin/intelligence/explicit_intelligence_asset_registrar.h"

#include "Tovrin/volumes/folder_locator.h"

namespace tovrin {

ExplicitIntelligenceAssetRegistrar::ExplicitIntelligenceAssetRegistrar(std::shared_ptr<const LibraryStore> library,
                                                                       std::shared_ptr<const DirectoryCensusing> census,
                                                                       std::shared_ptr<const VolumeFactsProvider> volumes,
                                                                       Clock now)
    : m_library(std::move(library)), m_census(std::move(census)), m_volumes(std::move(volumes)), m_now(std::move(now)) {}

LibraryIntelligenceTarget ExplicitIntelligenceAssetRegistrar::registerFile(const std::filesystem::path& file) {
    std::lock_guard lock(m_oneAtATime);
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(file, ec);
    if (ec || !std::filesystem::is_regular_file(canonical, ec))
        throw ExplicitIntelligenceAssetRegistrationError(
            ExplicitIntelligenceAssetRegistrationError::Kind::unavailableOrUnsupported, file.string());
    if (auto target = m_library->intelligenceTargetAtPath(canonical.string())) return *target;

    const auto folder = canonical.parent_path();
    const SystemTime now = m_now ? m_now() : std::chrono::system_clock::now();
    const std::string directoryID = m_library->registerMonitoredDirectory(folder.string(), {}, now);
    const DirectoryReconciler reconciler(m_census);
    const DirectoryReconciliation census = reconciler.reconcile(folder);
    m_library->applyDirectoryCensus(directoryID, census, makeFolderLocator(census.rootPath),
                                    FilesystemResourceIdentityEvidence::forURL(census.rootPath, *m_volumes), 0,
                                    !census.unstablePaths.empty(), now);
    if (auto target = m_library->intelligenceTargetAtPath(canonical.string())) return *target;
    throw ExplicitIntelligenceAssetRegistrationError(
        ExplicitIntelligenceAssetRegistrationError::Kind::unavailableOrUnsupported, file.string());
}

}  // namespace tovrin
