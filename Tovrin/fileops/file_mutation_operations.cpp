/*
 * Implements the file-system table with POSIX calls and the project's copy and atomic-write
 * helpers. The table keeps no state between calls, and its entries report failure by throwing,
 * except fileExists, which answers false. Moving is the involved part: it tries a no-replace
 * rename first, then falls back to a copy across file systems, or to link and unlink, or to a
 * check and a rename.
 */
#include "Tovrin/fileops/file_mutation_operations.h"

#include "Tovrin/core/core.h"
#include "Tovrin/fileops/detail/file_system_facts.h"
#include "Tovrin/files/posix_directory_entry.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// An error of 0 would make an exception whose code reads as success, so it becomes EIO.
[[noreturn]] void throwErrno(const std::string& what, int error = errno) {
    throw std::system_error(error == 0 ? EIO : error, std::generic_category(), what);
}

void throwIf(std::error_code error, const std::string& what) {
    if (error) throw std::system_error(error, what);
}

// Removes the item and everything under it; links are removed, never followed.
void removeTree(const fs::path& path) { fs::remove_all(path); }

// The source is touched only after the whole copy has succeeded. A taken destination is rethrown
// without cleanup, since the item there was not made by this call and removing it would destroy
// it.
void copyThenRemove(const fs::path& source, const fs::path& destination) {
    std::int64_t total = 0;
    try {
        copyItemTree(source, destination, total, {}, {});
    } catch (const CopyDestinationExistsError&) {
        throw;
    } catch (...) {
        // The partial copy is ours: the exclusive create succeeded.
        std::error_code ignored;
        fs::remove_all(destination, ignored);
        throw;
    }
    // Outside the try block on purpose: if removing the source fails halfway, the finished copy
    // must stay, as it may be the only complete one left.
    removeTree(source);
}

void moveWithoutReplacing(const fs::path& source, const fs::path& destination) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return;
    // Kept in a local because later calls overwrite errno.
    const int error = errno;
    if (error == EXDEV) return copyThenRemove(source, destination);
    // Only EINVAL and ENOSYS, which can mean that the flag or the call is unsupported, go on to
    // the fallbacks. EEXIST, for example, throws here, so a taken destination is never retried
    // another way.
    if (error != EINVAL && error != ENOSYS) throwErrno("cannot move " + source.string() + " to " + destination.string(), error);

    // A file system without RENAME_NOREPLACE.
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) throwErrno("cannot move " + source.string());
    // link() fails with EEXIST when the name is taken, so it gives the no-replace guarantee in one
    // step. Folders cannot be hard-linked and skip this.
    if (!S_ISDIR(info.st_mode)) {
        if (::link(source.c_str(), destination.c_str()) == 0) {
            // The item has two names at this point. If the old one cannot be removed, the new one
            // is withdrawn so that the item stays at the source.
            if (::unlink(source.c_str()) != 0) {
                const int unlinkError = errno;
                ::unlink(destination.c_str());
                throwErrno("cannot move " + source.string(), unlinkError);
            }
            return;
        }
        if (errno == EEXIST) throwErrno("cannot move " + source.string() + " to " + destination.string());
        if (errno == EXDEV) return copyThenRemove(source, destination);
    }
    // Folders, and files whose link() is refused: check, then rename. Another
    // process could still create the destination between the two calls.
    if (::lstat(destination.c_str(), &info) == 0)
        throwErrno("cannot move " + source.string() + " to " + destination.string(), EEXIST);
    // ENOENT alone shows that the name is free; after any other error the rename might replace
    // something.
    if (errno != ENOENT) throwErrno("cannot examine " + destination.string());
    if (::rename(source.c_str(), destination.c_str()) != 0)
        throwErrno("cannot move " + source.string() + " to " + destination.string());
}

// mkdir -p, then owner-only; a folder that is a link or belongs to another
// user is refused rather than trusted with the records.
void createPrivateDirectory(const fs::path& path) {
    throwIf(FileOperations::system()->createDirectories(path, 0700), "cannot create the folder " + path.string());
    // Owner check and mode change both go through this descriptor, so they apply to the same
    // folder even if the path is renamed meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throwErrno("cannot open the folder " + path.string());
    struct stat info {};
    const bool examined = ::fstat(fd, &info) == 0;
    const int statError = errno;
    if (!examined) {
        ::close(fd);
        throwErrno("cannot examine the folder " + path.string(), statError);
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        throwErrno("the folder " + path.string() + " belongs to another user", EPERM);
    }
    // Applies to a folder that existed before as well: one with mode 0755 ends up 0700.
    const bool changed = ::fchmod(fd, 0700) == 0;
    const int chmodError = errno;
    ::close(fd);
    if (!changed) throwErrno("cannot set the permissions of " + path.string(), chmodError);
}

std::vector<fs::path> visibleEntries(const fs::path& folder) {
    std::vector<POSIXDirectoryEntry> listed;
    try {
        listed = readVisibleDirectoryEntries(folder);
    } catch (const std::system_error& error) {
        // Rethrown with the same error number, adding which folder could not be listed.
        throwErrno("cannot list " + folder.string(), error.code().value());
    }
    std::vector<fs::path> entries;
    entries.reserve(listed.size());
    for (const auto& entry : listed) entries.push_back(folder / entry.name);
    return entries;
}

}  // namespace

FileMutationOperations FileMutationOperations::system() {
    FileMutationOperations ops;
    // A dangling link counts as missing here, yet it still blocks moveItem, which looks at the
    // name itself.
    ops.fileExists = [](const Path& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0;
    };
    ops.moveItem = moveWithoutReplacing;
    ops.copyItem = [](const Path& source, const Path& destination) {
        std::int64_t total = 0;
        copyItemTree(source, destination, total, {}, {});
    };
    ops.copyItemReporting = [](const Path& source, const Path& destination,
                               const std::function<void(std::int64_t)>& progress,
                               const std::function<bool()>& isCancelled) {
        // Starts at zero on each call, so a caller that wants a batch total has to add up the
        // items itself.
        std::int64_t total = 0;
        copyItemTree(source, destination, total, progress, isCancelled);
    };
    ops.removeItem = removeTree;
    ops.createDirectory = createPrivateDirectory;
    ops.directoryContents = visibleEntries;
    ops.readData = [](const Path& path) {
        std::string bytes;
        throwIf(readFile(path, bytes), "cannot read " + path.string());
        return bytes;
    };
    ops.writeDataAtomically = [](const std::string& bytes, const Path& path) {
        AtomicWriteOptions options;
        options.mode = 0600;
        throwIf(writeFileAtomically(path, bytes, options), "cannot write " + path.string());
    };
    ops.volumeIdentifier = [](const Path& path) { return detail::volumeIdentifierOf(path); };
    ops.mountIdentifier = [](const Path& path) { return detail::mountIdOf(path); };
    return ops;
}

}  // namespace tovrin
