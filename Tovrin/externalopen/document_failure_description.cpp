/*
 * Picks the message for a failed document load. A preview error supplies its own text; a system
 * error is sorted by errno value, and for a missing file the path decides whether removable media
 * is mentioned.
 */
#include "Tovrin/externalopen/document_failure_description.h"

#include "Tovrin/files/standardized_path.h"

#include <array>
#include <cerrno>
#include <string_view>

namespace tovrin {

std::string DocumentFailureDescription::message(const DocumentLoadFailure& failure, const std::filesystem::path& url) {
    if (const DocumentPreviewError* error = failure.previewError()) return error->errorDescription();
    return message(failure.systemError(), url);
}

std::string DocumentFailureDescription::message(std::error_code error, const std::filesystem::path& url) {
    // The loader reports errno values in the generic category; the system
    // category carries the same numbers on Linux.
    if (error.category() != std::generic_category() && error.category() != std::system_category()) return kUnreadable;
    switch (error.value()) {
    case EPERM:
    case EACCES:
        return kNoPermission;
    // A device that is gone counts as a missing file, like a path that does not exist.
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return isOnRemovableMedia(url) ? kMissingOnRemovableMedia : kMissing;
    default:
        return kUnreadable;
    }
}

bool DocumentFailureDescription::isOnRemovableMedia(const std::filesystem::path& url) {
    static constexpr std::array<std::string_view, 3> kRoots = {"/media/", "/run/media/", "/mnt/"};
    const std::string path = standardizedPath(url.native());
    // The path must continue past the root: "/mnt/usb/a.txt" matches, "/mnt/" alone does not. The
    // trailing slash in each root keeps "/mntold/a.txt" from matching.
    for (const std::string_view root : kRoots)
        if (path.starts_with(root) && path.size() > root.size()) return true;
    return false;
}

}  // namespace tovrin
