#include "Tovrin/files/folder_load_failure.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/volumes/removable_media.h"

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

struct Classified {
    FolderLoadFailureKind kind = FolderLoadFailureKind::other;
    int code = 0;  // the errno that gave the kind; 0 for other
};

// The kind of this error, else of the error nested in it, and so on. An
// error met again (a chain that leads back into itself) ends the walk.
Classified classifyChain(std::exception_ptr error) {
    std::vector<std::exception_ptr> visited;
    while (error) {
        if (std::find(visited.begin(), visited.end(), error) != visited.end()) break;
        visited.push_back(error);
        std::exception_ptr next;
        try {
            std::rethrow_exception(error);
        } catch (const std::system_error& failure) {
            if (auto kind = kindOfCode(failure.code())) return {*kind, failure.code().value()};
            if (const auto* nested = dynamic_cast<const std::nested_exception*>(&failure)) next = nested->nested_ptr();
        } catch (const std::nested_exception& nested) {
            next = nested.nested_ptr();
        } catch (...) {
        }
        error = next;
    }
    return {};
}

// ENOENT is the one answer a folder gone from a mounted volume gives; the
// others come from a device or share that went away.
FolderAbsence absenceOf(int code, const std::filesystem::path& folder, const VolumeFactsProvider* volumes,
                        const std::filesystem::path& root) {
    if (code != ENOENT) return FolderAbsence::volumeAbsent;
    const bool driveAbsent =
        volumes ? removableVolumeIsAbsent(folder, *volumes, root) : removableMediaFolder(folder, root).has_value();
    return driveAbsent ? FolderAbsence::volumeAbsent : FolderAbsence::folderGone;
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

const char* rawValue(FolderAbsence absence) {
    switch (absence) {
    case FolderAbsence::volumeAbsent: return "volumeAbsent";
    case FolderAbsence::folderGone: return "folderGone";
    }
    return "volumeAbsent";
}

FolderLoadFailureKind FolderLoadFailure::classify(const std::exception_ptr& error) { return classifyChain(error).kind; }

FolderLoadFailure FolderLoadFailure::fromError(std::filesystem::path folder, const std::exception_ptr& error,
                                               const VolumeFactsProvider* volumes, const std::filesystem::path& root) {
    std::string description;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            description = failure.what();
        } catch (...) {
        }
    }
    const Classified classified = classifyChain(error);
    const FolderAbsence absence = classified.kind == FolderLoadFailureKind::unavailable
                                      ? absenceOf(classified.code, folder, volumes, root)
                                      : FolderAbsence::volumeAbsent;
    return {std::move(folder), classified.kind, std::move(description), absence};
}

std::string FolderLoadFailure::message() const {
    const std::string name = shownName(folderURL);
    switch (kind) {
    case FolderLoadFailureKind::permissionDenied:
        return "Linux denied Tovrin access to \u201C" + name +
               "\u201D. Choose Restore Access to select the folder or drive again. If access is still denied, check "
               "the folder's permissions in the file manager.";
    case FolderLoadFailureKind::unavailable:
        if (absence == FolderAbsence::folderGone)
            return "\u201C" + name + "\u201D no longer exists. It may have been removed or renamed.";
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
