#pragma once
// Why a folder could not be listed, as the browser shows it in place of the
// listing: the folder, what kind of refusal it was, the system's own words,
// and the text the user reads.
//
//   try { list(folder); } catch (...) {
//       FolderLoadFailure failure = FolderLoadFailure::fromError(folder, std::current_exception());
//       failure.kind;       // permissionDenied for EACCES, unavailable for ENOENT, ...
//       failure.message();  // "“Clips” no longer exists. It may have been removed or renamed."
//   }
//   // On a drive that is unplugged: "“Clips” is not currently available. Reconnect or unlock ..."
//   FolderLoadFailure::fromError("/media/ann/USB/Clips", error, &volumes);

#include "Tovrin/volumes/volume_facts.h"

#include <exception>
#include <filesystem>
#include <string>

namespace tovrin {

enum class FolderLoadFailureKind { permissionDenied = 1, unavailable, unsupportedPackage, other };

// "permissionDenied", "unavailable", "unsupportedPackage", "other".
const char* rawValue(FolderLoadFailureKind kind);

// Why an unavailable folder is not there: the volume it needs is absent
// (unplugged, unmounted, locked, a share gone), or the folder itself is gone
// from a volume that is there (removed or renamed).
enum class FolderAbsence { volumeAbsent = 1, folderGone };

// "volumeAbsent", "folderGone".
const char* rawValue(FolderAbsence absence);

struct FolderLoadFailure {
    // The description a refused file package is recorded with.
    static constexpr const char* kPackageRefusalDescription = "File packages are not browsable folders.";

    std::filesystem::path folderURL;
    FolderLoadFailureKind kind = FolderLoadFailureKind::other;
    std::string underlyingDescription;
    // Read for unavailable only.
    FolderAbsence absence = FolderAbsence::volumeAbsent;

    // The kind a listing error gives: the errno of a std::system_error (of
    // the generic or system category; EACCES and EPERM permissionDenied;
    // ENOENT, ENXIO and the answers of a vanished drive or mount, ENODEV,
    // ENOMEDIUM, ENOTCONN and ESTALE, unavailable; EIO and ENOTDIR other),
    // looked for in the error and then in the errors nested inside it
    // (std::throw_with_nested), outermost first; other when none matches. An
    // error met a second time ends the walk (other), so a chain that leads
    // back into itself cannot loop. Never unsupportedPackage: packages are
    // refused before any listing. Any thread.
    static FolderLoadFailureKind classify(const std::exception_ptr& error);
    // The failure of listing the folder: classify's kind and the outermost
    // error's what() (empty for an error that is no std::exception). An
    // unavailable folder's absence: a vanished device's answers (all but
    // ENOENT) are volumeAbsent; ENOENT is volumeAbsent for a folder whose
    // removable drive is absent (removableVolumeIsAbsent over `volumes`,
    // anchored at `root`; without volumes, for any folder in a
    // removable-media folder by its path's text), else folderGone. With
    // volumes it reads the disk and the mount table; any thread.
    static FolderLoadFailure fromError(std::filesystem::path folder, const std::exception_ptr& error,
                                       const VolumeFactsProvider* volumes = nullptr,
                                       const std::filesystem::path& root = "/");

    // What the user reads. The name shown is the folder's last path
    // component, or its whole path when that is empty; for unavailable, the
    // reconnect advice only while the volume is absent; for other, the
    // underlying description. Pure.
    std::string message() const;

    friend bool operator==(const FolderLoadFailure&, const FolderLoadFailure&) = default;
};

}  // namespace tovrin
