/*
 * Gathers what identifies a file beyond its path: the UUID of its volume, its file identifier and
 * its path below the mount point. Links are resolved first, and the volume lookup, the status and
 * the relative path all use that resolved target. A file that cannot be resolved, has no volume
 * facts or status, or lies on a volume without a UUID gives nullopt.
 */
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/filesystem_asset_observation.h"
#include "Tovrin/library/library_records.h"
#include "Tovrin/volumes/volumes.h"

#include <cstdlib>
#include <memory>

namespace tovrin {

namespace {

std::optional<std::string> realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace

std::optional<FilesystemResourceIdentityEvidence> FilesystemResourceIdentityEvidence::forURL(
    const std::filesystem::path& path, const VolumeFactsProvider& volumes) {
    std::error_code ignored;
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ignored);
    const auto target = realPath(standardizedPath(absolute.string()));
    if (!target) return std::nullopt;
    const auto volume = volumes.factsForPath(*target);
    if (!volume) return std::nullopt;
    const auto status = fileStatusOf(*target);
    if (!status || !volume->uuid) return std::nullopt;
    FilesystemResourceIdentityEvidence evidence;
    evidence.volumeIdentifier = LibraryBytes(volume->uuid->begin(), volume->uuid->end());
    // Only an explicit false leaves the identifier out.
    if (volume->supportsPersistentIDs != false) evidence.fileResourceIdentifier = status->fileResourceIdentifier();
    // The target has its links resolved, so the mount point needs the same treatment before the
    // two are compared.
    evidence.volumeRelativePath =
        relativePathBelowVolumeRoot(*target, realPath(volume->mountPoint).value_or(standardizedPath(volume->mountPoint)));
    return evidence;
}

}  // namespace tovrin
