/*
 * Resolves a path, finds its volume and combines volume identifier, object identifier and relative
 * path into evidence. A path that cannot be resolved, or a missing volume, status or volume
 * identifier, ends the work with nothing, while the other two fields may be absent.
 */
#include "Tovrin/files/filesystem_resource_identity_evidence.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/volumes/file_status.h"
#include "Tovrin/volumes/volume_facts.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <cstdlib>
#include <memory>

namespace tovrin {

std::optional<std::string> relativePathBelowVolumeRoot(std::string_view itemPath,
                                                       const std::optional<std::string>& volumeRootPath) {
    if (!volumeRootPath) return std::nullopt;
    if (itemPath == *volumeRootPath) return std::string();
    // The closing slash keeps "/media/disk2/a" from counting as below "/media/disk". The root "/"
    // already has one, and a second would match no ordinary path.
    const std::string prefix = *volumeRootPath == "/" ? std::string("/") : *volumeRootPath + "/";
    if (itemPath.size() >= prefix.size() && itemPath.compare(0, prefix.size(), prefix) == 0)
        return std::string(itemPath.substr(prefix.size()));
    return std::nullopt;
}

std::optional<FilesystemResourceIdentityEvidence> FilesystemResourceIdentityEvidence::forURL(
    const std::filesystem::path& path, const VolumeFactsProvider& volumes) {
    std::error_code ignored;
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ignored);
    const auto target = realPath(standardizedPath(absolute.string()));
    if (!target) return std::nullopt;
    const auto volume = volumes.factsForPath(*target);
    if (!volume) return std::nullopt;
    const auto status = fileStatusOf(*target);
    const auto identifier = volume->identifier();
    if (!status || !identifier) return std::nullopt;
    FilesystemResourceIdentityEvidence evidence;
    evidence.volumeIdentifier = std::vector<std::uint8_t>(identifier->begin(), identifier->end());
    if (volume->supportsPersistentIDs != false) evidence.fileResourceIdentifier = status->fileResourceIdentifier();
    // The prefix test compares text, so the mount point is resolved through links just as the
    // target was, or merely standardised when that fails.
    evidence.volumeRelativePath =
        relativePathBelowVolumeRoot(*target, realPath(volume->mountPoint).value_or(standardizedPath(volume->mountPoint)));
    return evidence;
}

}  // namespace tovrin
