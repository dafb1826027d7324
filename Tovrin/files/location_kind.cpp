/*
 * Finds out from the disk what a path leads to, and from the extension whether a folder counts as
 * a package. Existence and directory tests come first, so locationKind asks hasPackageExtension
 * only about directories: a plain file named "x.app" is a file.
 */
#include "Tovrin/files/location_kind.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace tovrin {

const char* rawValue(LocationKind kind) {
    switch (kind) {
    case LocationKind::folder: return "folder";
    case LocationKind::file: return "file";
    case LocationKind::filePackage: return "filePackage";
    case LocationKind::missing: return "missing";
    }
    return "missing";
}

bool hasPackageExtension(std::string_view name) {
    std::string extension(pathExtension(name));
    // The lambda takes unsigned char because tolower is undefined for negative values, which
    // non-ASCII bytes have where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == "app" || extension == "rtfd" || extension == "bundle" || extension == "photoslibrary";
}

LocationKind locationKind(const std::filesystem::path& location) {
    const std::filesystem::path path = standardizedPath(location.native());
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // status follows links, so a link whose target is gone is missing, as is a path whose lookup
    // fails.
    if (error || !std::filesystem::exists(status)) return LocationKind::missing;
    if (!std::filesystem::is_directory(status)) return LocationKind::file;
    // The path's own name decides before any link is resolved, so a link named "Old.app" to an
    // ordinary folder is a package too.
    if (hasPackageExtension(path.filename().native())) return LocationKind::filePackage;
    // A link named otherwise may still lead to a package.
    if (const auto target = realPath(path.native());
        target && hasPackageExtension(std::filesystem::path(*target).filename().native()))
        return LocationKind::filePackage;
    return LocationKind::folder;
}

}  // namespace tovrin
