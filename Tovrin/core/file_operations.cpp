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
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
    if (errno != ENOENT) return lastError();
    const auto parent = path.parent_path();
    if (!parent.empty() && parent != path) {
        if (auto ec = createDirectories(parent, mode)) return ec;
    }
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
    return tovrin::readFile(path, bytes);
}

std::error_code FileOperations::rename(const std::filesystem::path& from, const std::filesystem::path& to,
                                       bool noReplace) const {
    if (noReplace) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
        // File systems without the flag: the caller has checked that to is absent.
        if (errno != EINVAL && errno != ENOSYS) return lastError();
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return lastError();
    return {};
}

std::error_code FileOperations::remove(const std::filesystem::path& path) const {
    if (::remove(path.c_str()) != 0) return lastError();
    return {};
}

std::error_code FileOperations::listDirectory(const std::filesystem::path& path, std::vector<std::string>& names) const {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return lastError();
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) return {readError, std::generic_category()};
    return {};
}

}  // namespace tovrin
