/*
 * Finds the user's data and config folders from the XDG variables or the home folder, and the
 * app's own folder below the data folder. appSupportDirectory also moves a legacy folder to the
 * current name when only the legacy one is there. A failed lookup or folder creation comes back
 * through the error argument with an empty path, while a failed move is only reported to the
 * router.
 */
#include "Tovrin/core/support_directory.h"

#include "Tovrin/core/failure_reporter.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tovrin {
namespace {

// An empty HOME counts as unset, and the user database is asked instead.
std::optional<std::filesystem::path> homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no fixed limit, hence the fallback size. The strings in entry
    // point into this buffer, so the path is built before it goes away.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
        *result->pw_dir)
        return std::filesystem::path(result->pw_dir);
    return std::nullopt;
}

void reportIncompleteMigration(const std::error_code& error, TovrinDiagnosticRouter& router) {
    TovrinFailure failure(TovrinErrorCode::operationFailed, TovrinOperationID::appLaunch,
                          {"Migration Incomplete",
                           "Legacy app data could not be moved. Tovrin will rebuild derived data when possible.",
                           std::nullopt},
                          TovrinDiagnosticContext::fromError(error, TovrinDiagnosticStage::restore));
    reportFailure(failure, TovrinErrorArea::app, router);
}

}  // namespace

std::filesystem::path userDataDirectory(bool create, std::error_code& error, const FileOperations& files) {
    error.clear();
    std::filesystem::path dataHome;
    // Relative values are to be ignored, as if unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        dataHome = xdg;
    } else if (auto home = homeDirectory()) {
        dataHome = *home / ".local" / "share";
    } else {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    // Without create the folder may not exist, and the path is returned all the same.
    if (create) {
        if ((error = files.createDirectories(dataHome, 0700))) return {};
    }
    return dataHome;
}

// Only works out the path; it creates nothing.
std::filesystem::path userConfigDirectory(std::error_code& error) {
    error.clear();
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    if (auto home = homeDirectory()) return *home / ".config";
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return {};
}

// The legacy move does not depend on create, so even a call that only asks for the path may rename
// a folder.
std::filesystem::path appSupportDirectory(bool create, std::error_code& error, const FileOperations& files,
                                          TovrinDiagnosticRouter& router) {
    const auto dataHome = userDataDirectory(create, error, files);
    if (error) return {};
    const auto support = dataHome / kSupportFolderName;
    const auto legacy = dataHome / kLegacySupportFolderName;

    bool supportPresent = true;
    (void)files.exists(support, supportPresent);  // an unknown state counts as present: never move over it
    if (!supportPresent) {
        bool legacyPresent = false;
        // If the check fails, legacyPresent is not consulted and nothing is moved.
        if (!files.exists(legacy, legacyPresent) && legacyPresent) {
            // No-replace: a support folder made meanwhile by another process is never overwritten.
            if (auto moveError = files.rename(legacy, support, true)) reportIncompleteMigration(moveError, router);
        }
    }

    // Has to follow the move: a support folder made earlier would block the no-replace rename.
    // After a failed move, this still gives the app a folder to work in.
    if (create) {
        if ((error = files.createDirectories(support, 0700))) return {};
    }
    return support;
}

}  // namespace tovrin
