#pragma once
// Why a folder could not be listed, as the browser shows it in place of the
// listing: the folder, what kind of refusal it was, the system's own words,
// and the text the user reads.
//
//   try { list(folder); } catch (...) {
//       FolderLoadFailure failure = FolderLoadFailure::fromError(folder, std::current_exception());
//       failure.kind;       // permissionDenied for EACCES, unavailable for ENOENT, ...
//       failure.message();  // "“Clips” is not currently available. Reconnect or unlock ..."
//   }

#include <exception>
#include <filesystem>
#include <string>

namespace tovrin {

enum class FolderLoadFailureKind { permissionDenied = 1, unavailable, unsupportedPackage, other };

// "permissionDenied", "unavailable", "unsupportedPackage", "other".
const char* rawValue(FolderLoadFailureKind kind);

struct FolderLoadFailure {
    // The description a refused file package is recorded with.
    static constexpr const char* kPackageRefusalDescription = "File packages are not browsable folders.";

    std::filesystem::path folderURL;
    FolderLoadFailureKind kind = FolderLoadFailureKind::other;
    std::string underlyingDescription;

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
    // error's what() (empty for an error that is no std::exception).
    static FolderLoadFailure fromError(std::filesystem::path folder, const std::exception_ptr& error);

    // What the user reads. The name shown is the folder's last path
    // component, or its whole path when that is empty; for other, the
    // underlying description. Pure.
    std::string message() const;

    friend bool operator==(const FolderLoadFailure&, const FolderLoadFailure&) = default;
};

}  // namespace tovrin
