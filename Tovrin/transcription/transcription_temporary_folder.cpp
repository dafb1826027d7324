/*
 * Finds or creates a folder that only the current user can enter, and creates uniquely named files
 * in it. The user's runtime directory is preferred; without a usable one, a single randomly named
 * folder is made under the temporary directory and shared by the whole process. Failures to get a
 * folder or create a file are thrown with the folder and the reason, whereas removing a file
 * reports nothing.
 */
#include "Tovrin/transcription/transcription_temporary_folder.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace TranscriptionTemporaryFolder {
namespace {

[[noreturn]] void refuse(const std::filesystem::path& folder, const std::string& why) {
    throw TranscriptionTemporaryFolderError("The temporary folder " + folder.string() + " cannot be used: " + why + ".");
}

// Uses lstat because stat would follow a symbolic link and describe its target, so the link test
// could never match. Ownership is tested before the mode is changed. A folder found with mode 0755
// has group and other bits set and is narrowed to 0700.
void checkOwnFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) refuse(folder, std::strerror(errno));
    if (S_ISLNK(info.st_mode)) refuse(folder, "it is a symbolic link");
    if (!S_ISDIR(info.st_mode)) refuse(folder, "it is not a folder");
    if (info.st_uid != ::geteuid()) refuse(folder, "it belongs to another user");
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) refuse(folder, std::strerror(errno));
}

}  // namespace

std::filesystem::path folderInRuntimeDirectory(const std::filesystem::path& runtimeFolder) {
    const auto folder = runtimeFolder / "tovrin";
    // An existing folder is the normal case from the second call on, so EEXIST is no error;
    // checkOwnFolder then decides whether what stands there can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) refuse(folder, std::strerror(errno));
    checkOwnFolder(folder);
    return folder;
}

std::filesystem::path privateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat info {};
        // Once the runtime directory exists, a problem with the folder inside it is thrown and
        // does not lead to the fallback.
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return folderInRuntimeDirectory(runtime);
    }
    static std::mutex lock;
    static std::filesystem::path fallback;  // guarded by lock; one per process
    std::lock_guard guard(lock);
    if (fallback.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/tovrin-transcription-XXXXXX";
        // mkdtemp replaces the six X characters in the string itself and creates the folder with
        // mode 0700. The fallback is stored only after success, so a failed call leaves it empty
        // and the next call tries again.
        if (!::mkdtemp(pattern.data())) refuse(pattern, std::strerror(errno));
        fallback = pattern;
    }
    return fallback;
}

std::filesystem::path makeFileName(const std::filesystem::path& folder, const std::string& prefix,
                                   const std::string& extension) {
    return folder / (prefix + Uuid::random().string() + "." + extension);
}

std::filesystem::path createFile(const std::filesystem::path& folder, const std::string& prefix,
                                 const std::string& extension) {
    const auto path = makeFileName(folder, prefix, extension);
    // O_EXCL makes the call fail if the name is already taken, so an existing file is never opened
    // or reused. The descriptor is closed at once; the caller gets the path of an empty file with
    // mode 0600 and opens it again.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) refuse(folder, std::string("a file cannot be created: ") + std::strerror(errno));
    ::close(fd);
    return path;
}

}  // namespace TranscriptionTemporaryFolder

// Does not throw for a failed removal, and a file that is already gone is fine, so it suits
// cleanup paths.
void removeTemporaryFile(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace tovrin
