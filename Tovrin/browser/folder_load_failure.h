#pragma once
// Why a folder could not be listed, as the browser shows it in place of the
// listing: the folder, what kind of refusal it was and the system's own words.

#include <filesystem>
#include <string>

namespace tovrin {

enum class FolderLoadFailureKind { permissionDenied = 1, unavailable, unsupportedPackage, other };

struct FolderLoadFailure {
    std::filesystem::path folderURL;
    FolderLoadFailureKind kind = FolderLoadFailureKind::other;
    std::string underlyingDescription;
    friend bool operator==(const FolderLoadFailure&, const FolderLoadFailure&) = default;
};

}  // namespace tovrin
