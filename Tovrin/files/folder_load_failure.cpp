#include "Tovrin/files/folder_load_failure.h"

#include "Tovrin/files/document_kind.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <vector>
#include <system_error>

namespace tovrin {

namespace {

std::optional<FolderLoadFailureKind> kindOfCode(const std::error_code& code) {
    if (code.category() != std::generic_category() && code.category() != std::system_category()) return std::nullopt;
    switch (code.value()) {
    case EACCES:
    case EPERM: return FolderLoadFailureKind::permissionDenied;
    case ENOENT:
    case ENXIO:
    // What a folder on a drive or share that went away answers: the device
    // gone, no medium, a dead FUSE or network mount, a stale handle. EIO
    // stays other: a failing disk answers it too, and "reconnect" would
    // mislead. A file where the folder was (ENOTDIR) is no absence either.
    case ENODEV:
    case ENOMEDIUM:
    case ENOTCONN:
    case ESTALE: return FolderLoadFailureKind::unavailable;
    default: return std::nullopt;
    }
}

// The kind of this error, else of the error nested in it, and so on. An
// error met again (a chain that leads back into itself) ends the walk.
FolderLoadFailureKind classifyChain(std::exception_ptr error) {
    std::vector<std::exception_ptr> visited;
    while (error) {
        if (std::find(visited.begin(), visited.end(), error) != visited.end()) break;
        visited.push_back(error);
        std::exception_ptr next;
        try {
            std::rethrow_exception(error);
        } catch (const std::system_error& failure) {
            if (auto kind = kindOfCode(failure.code())) return *kind;
            if (const auto* nested = dynamic_cast<const std::nested_exception*>(&failure)) next = nested->nested_ptr();
        } catch (const std::nested_exception& nested) {
            next = nested.nested_ptr();
        } catch (...) {
        }
        error = next;
    }
    return FolderLoadFailureKind::other;
}

std::string shownName(const std::filesystem::path& folder) {
    std::string name = folder.filename().string();
    return name.empty() ? folder.string() : name;
}

bool isPhotoLibrary(const std::filesystem::path& folder) {
    std::string extension(pathExtension(folder.native()));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == "photoslibrary";
}

}  // namespace

const char* rawValue(FolderLoadFailureKind kind) {
    switch (kind) {
    case FolderLoadFailureKind::permissionDenied: return "permissionDenied";
    case FolderLoadFailureKind::unavailable: return "unavailable";
    case FolderLoadFailureKind::unsupportedPackage: return "unsupportedPackage";
    case FolderLoadFailureKind::other: return "other";
    }
    return "other";
}

FolderLoadFailureKind FolderLoadFailure::classify(const std::exception_ptr& error) { return classifyChain(error); }

FolderLoadFailure FolderLoadFailure::fromError(std::filesystem::path folder, const std::exception_ptr& error) {
    std::string description;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            description = failure.what();
        } catch (...) {
        }
    }
    return {std::move(folder), classify(error), std::move(description)};
}

std::string FolderLoadFailure::message() const {
    const std::string name = shownName(folderURL);
    switch (kind) {
    case FolderLoadFailureKind::permissionDenied:
        return "Linux denied Tovrin access to \u201C" + name +
               "\u201D. Choose Restore Access to select the folder or drive again. If access is still denied, check "
               "the folder's permissions in the file manager.";
    case FolderLoadFailureKind::unavailable:
        return "\u201C" + name + "\u201D is not currently available. Reconnect or unlock the volume if needed, then try again.";
    case FolderLoadFailureKind::unsupportedPackage:
        if (isPhotoLibrary(folderURL))
            return "Tovrin cannot browse inside a photo library package. Choose an ordinary folder containing "
                   "exported media instead.";
        return "\u201C" + name +
               "\u201D is a file package, not a browsable folder. Open its containing folder or use the app that owns "
               "this package.";
    case FolderLoadFailureKind::other: return underlyingDescription;
    }
    return underlyingDescription;
}

}  // namespace tovrin
