/*
 * Turns a caught export error into a cause the user can act on, with a message and a remedy, or
 * into nothing when it has none to offer. The error is rethrown to find its type; write and
 * filesystem errors are then reduced to an errno value and a folder name, which share one table of
 * causes.
 */
#include "Tovrin/clipexportservice/export_failure_cause.h"

#include "Tovrin/mergerender/merge_render_errors.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tovrin {
namespace {

// The folder a written file (or a folder) is in, by its name.
std::string folderName(const std::filesystem::path& written, bool isFolder) {
    const std::filesystem::path folder = isFolder ? written : written.parent_path();
    // The root has no file name, so /talk.mov yields "/" whereas /exports/talk.mov yields
    // "exports".
    const std::string name = folder.filename().string();
    return name.empty() ? folder.string() : name;
}

std::optional<ExportFailureCause> ofSystemError(int error, const std::string& folder) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return ExportFailureCause{ExportFailureCause::Kind::noSpace,
                                  "There is no space left on the disk that holds the folder " + folder + ".",
                                  "Free some space on that disk or choose another folder, then retry."};
    case EACCES:
    case EPERM:
    case EROFS:
        return ExportFailureCause{ExportFailureCause::Kind::folderNotWritable,
                                  "Tovrin cannot write to the folder " + folder + ".",
                                  "Choose a folder you can write to, then retry."};
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<ExportFailureCause> exportFailureCause(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const SourceMissingError& missing) {
        return ExportFailureCause{ExportFailureCause::Kind::sourceMissing, missing.what(),
                                  "Put the file back or remove it from the merge, then retry."};
    } catch (const MediaWriteError& write) {
        // Without an error number there is nothing to look up, and without a path no folder to
        // name.
        if (write.systemError() == 0 || write.path().empty()) return std::nullopt;
        return ofSystemError(write.systemError(), folderName(write.path(), false));
    } catch (const std::filesystem::filesystem_error& failure) {
        // Only codes of these two categories are compared with errno constants; the same number in
        // another category can mean something else.
        if (failure.code().category() != std::generic_category() && failure.code().category() != std::system_category())
            return std::nullopt;
        // The overload with an error code does not throw on a failed lookup; it answers false, and
        // the parent folder is named instead.
        std::error_code ignored;
        const bool isFolder = std::filesystem::is_directory(failure.path1(), ignored);
        return ofSystemError(failure.code().value(), folderName(failure.path1(), isFolder));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tovrin
