/*
 * Carries out file operations with POSIX calls and the atomic-file helpers, and answers a failed
 * call with an error_code. The object holds no state, so one shared instance can serve all
 * callers. The involved part is the no-replace move, which tries a flagged rename, then a hard
 * link plus unlink, then a checked rename, going on only when the error says the method is
 * unsupported. The first two steps are virtual, and a subclass here makes the first one fail to
 * force the rest.
 */
#include "Tovrin/core/file_operations.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

std::shared_ptr<FileOperations> FileOperations::system() {
    static const auto instance = std::make_shared<FileOperations>();
    return instance;
}

std::error_code FileOperations::exists(const std::filesystem::path& path, bool& exists) const {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        exists = true;
        return {};
    }
    // ENOTDIR means a parent in the path is not a folder, so nothing can exist below it.
    if (errno == ENOENT || errno == ENOTDIR) {
        exists = false;
        return {};
    }
    exists = true;
    return lastError();
}

std::error_code FileOperations::createDirectories(const std::filesystem::path& path, unsigned mode) const {
    if (path.empty()) return std::make_error_code(std::errc::invalid_argument);
    struct stat info {};
    // stat follows links, so a link to a folder counts as the folder.
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
    if (errno != ENOENT) return lastError();
    const auto parent = path.parent_path();
    if (!parent.empty() && parent != path) {
        // With only /a present, /a/b/c first recurses for /a/b, creates it, then creates c.
        if (auto ec = createDirectories(parent, mode)) return ec;
    }
    // EEXIST can mean another process made the entry since the first check; the stat below decides
    // whether it is a folder.
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return lastError();
    if (::stat(path.c_str(), &info) != 0) return lastError();
    return S_ISDIR(info.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
}

std::error_code FileOperations::setPermissions(const std::filesystem::path& path, unsigned mode) const {
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) return lastError();
    return {};
}

std::error_code FileOperations::writeAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                unsigned mode) const {
    AtomicWriteOptions options;
    options.mode = mode;
    return writeFileAtomically(path, bytes, options);
}

std::error_code FileOperations::readFile(const std::filesystem::path& path, std::string& bytes) const {
    // Unqualified, the name would find this member and recurse without end.
    return tovrin::readFile(path, bytes);
}

int FileOperations::renameNoReplaceCall(const std::filesystem::path& from, const std::filesystem::path& to) const {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int FileOperations::linkCall(const std::filesystem::path& from, const std::filesystem::path& to) const {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::error_code FileOperations::rename(const std::filesystem::path& from, const std::filesystem::path& to,
                                       bool noReplace) const {
    if (!noReplace) {
        if (::rename(from.c_str(), to.c_str()) != 0) return lastError();
        return {};
    }
    const int flagged = renameNoReplaceCall(from, to);
    if (flagged == 0) return {};
    // A taken name ends here with EEXIST; only an unsupported flag goes on to the link.
    if (flagged != EINVAL && flagged != ENOSYS) return {flagged, std::generic_category()};
    // No RENAME_NOREPLACE here. A hard link never replaces: EEXIST when the
    // name is taken, and the source name goes once the new one stands.
    const int linked = linkCall(from, to);
    if (linked == 0) {
        if (::unlink(from.c_str()) == 0) return {};
        // Saved first, because the unlink below may overwrite errno.
        const std::error_code unlinkError = lastError();
        (void)::unlink(to.c_str());  // one name again, the source's
        return unlinkError;
    }
    if (linked != EPERM && linked != EOPNOTSUPP) return {linked, std::generic_category()};
    // Neither (vfat, exFAT; a folder anywhere): rename onto a name found
    // free. Another writer taking the name between the check and the rename
    // is replaced; no call closes that window on such a file system.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) return std::make_error_code(std::errc::file_exists);
    if (errno != ENOENT) return lastError();
    if (::rename(from.c_str(), to.c_str()) != 0) return lastError();
    return {};
}

namespace {

class WithoutRenameFlag final : public FileOperations {
protected:
    // EINVAL is one of the two answers that send rename on to linkCall.
    int renameNoReplaceCall(const std::filesystem::path&, const std::filesystem::path&) const override { return EINVAL; }
};

}  // namespace

std::shared_ptr<FileOperations> fileOperationsWithoutRenameFlag() { return std::make_shared<WithoutRenameFlag>(); }

std::error_code FileOperations::remove(const std::filesystem::path& path) const {
    if (::remove(path.c_str()) != 0) return lastError();
    return {};
}

std::error_code FileOperations::listDirectory(const std::filesystem::path& path, std::vector<std::string>& names) const {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return lastError();
    // readdir returns null both at the end and on failure, so errno is cleared before each call to
    // tell them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    // Taken before closedir can change errno. On an error, names keeps the entries read so far.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) return {readError, std::generic_category()};
    return {};
}

}  // namespace tovrin
