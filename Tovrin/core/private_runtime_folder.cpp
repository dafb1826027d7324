/*
 * Provides a folder that only the current user may enter, and uniquely named files inside it.
 * privateFolder() prefers the user's runtime directory; otherwise it sweeps the temporary folder,
 * makes a folder of its own there once per process and removes it at exit. A note inside each such
 * folder names the owning process, which is how a later sweep tells an abandoned folder from one
 * in use. Set-up failures leave through refuse() as exceptions, while clean-up ignores errors.
 */
#include "Tovrin/core/private_runtime_folder.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"
#include "TovrinIntelligenceCore/foundation/process_start_time.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrin {
namespace PrivateRuntimeFolder {
namespace {

[[noreturn]] void refuse(const std::filesystem::path& folder, const std::string& why) {
    throw PrivateRuntimeFolderError("The temporary folder " + folder.string() + " cannot be used: " + why + ".");
}

// The fallback folders keep the name they were first made under, so that
// the sweep still finds those of earlier runs.
constexpr const char* kFolderPrefix = "tovrin-transcription-";
constexpr const char* kOwnerNote = ".process-owner";  // "<pid> <start time>"

// Six letters or digits, as mkdtemp makes them.
bool isMkdtempSuffix(const std::string& text) {
    if (text.size() != 6) return false;
    for (const char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// A note of "4312 98765" gives the pair 4312 and 98765. A note that is missing, malformed or has a
// pid of zero or less gives nullopt. The start time goes with the pid because the system reuses
// pids.
std::optional<std::pair<long, std::uint64_t>> ownerOf(const std::filesystem::path& folder) {
    std::string text;
    if (readFile(folder / kOwnerNote, text)) return std::nullopt;
    std::istringstream fields(text);
    long pid = 0;
    std::uint64_t start = 0;
    if (!(fields >> pid >> start) || pid <= 0) return std::nullopt;
    return std::make_pair(pid, start);
}

// A hidden mkdtemp folder gets the note of this process, then its visible
// name, so that a sweep never meets a folder of a live process without one.
std::filesystem::path makeOwnedFolder(const std::filesystem::path& temp) {
    const long pid = long(::getpid());
    const auto start = processStartTime(pid);
    for (int attempt = 0;; ++attempt) {
        std::string pattern = (temp / (std::string(".") + kFolderPrefix + "XXXXXX")).string();
        // mkdtemp writes the chosen letters into pattern itself and creates the folder with mode
        // 0700.
        if (!::mkdtemp(pattern.data())) refuse(pattern, std::strerror(errno));
        const std::filesystem::path staged(pattern);
        AtomicWriteOptions options;
        options.mode = 0600;
        if (auto written = writeFileAtomically(staged / kOwnerNote,
                                               std::to_string(pid) + " " + std::to_string(start.value_or(0)) + "\n", options)) {
            std::error_code ignored;
            std::filesystem::remove_all(staged, ignored);
            refuse(staged, written.message());
        }
        // Dropping the leading dot turns ".tovrin-transcription-a1B2c3" into
        // "tovrin-transcription-a1B2c3".
        const auto folder = temp / staged.filename().string().substr(1);
        // A plain rename would silently replace an empty folder of that name; with this flag a
        // taken name fails with EEXIST.
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) == 0) return folder;
        // Saved first, since remove_all may change errno.
        const int failure = errno;
        std::error_code ignored;
        std::filesystem::remove_all(staged, ignored);
        // Only a taken name is worth another try with new letters, and the ninth attempt is the
        // last.
        if (failure != EEXIST || attempt == 8) refuse(folder, std::strerror(failure));
    }
}

void checkOwnFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link is seen as one and refused instead of
    // being followed.
    if (::lstat(folder.c_str(), &info) != 0) refuse(folder, std::strerror(errno));
    if (S_ISLNK(info.st_mode)) refuse(folder, "it is a symbolic link");
    if (!S_ISDIR(info.st_mode)) refuse(folder, "it is not a folder");
    if (info.st_uid != ::geteuid()) refuse(folder, "it belongs to another user");
    // Any group or other permission is taken away: 0755 leaves 055 under the mask and becomes
    // 0700, while 0700 leaves 0 and isn't touched.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) refuse(folder, std::strerror(errno));
}

}  // namespace

std::filesystem::path folderInRuntimeDirectory(const std::filesystem::path& runtimeFolder) {
    const auto folder = runtimeFolder / "tovrin";
    // An existing entry is accepted here because an earlier run may have made it; checkOwnFolder()
    // then decides whether it will do.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) refuse(folder, std::strerror(errno));
    checkOwnFolder(folder);
    return folder;
}

std::filesystem::path privateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat info {};
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return folderInRuntimeDirectory(runtime);
    }
    static std::mutex lock;
    // An empty path means not made yet, so when makeOwnedFolder() throws, the next call tries
    // again. The object is never deleted, so the exit handler can still read it.
    static std::filesystem::path* fallback = new std::filesystem::path;  // guarded by lock; one per process
    std::lock_guard guard(lock);
    if (fallback->empty()) {
        const char* tmp = std::getenv("TMPDIR");
        const std::filesystem::path temp(tmp && tmp[0] == '/' ? tmp : "/tmp");
        sweepAbandonedFolders(temp);
        *fallback = makeOwnedFolder(temp);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*fallback, ignored);
        });
    }
    return *fallback;
}

void sweepAbandonedFolders(const std::filesystem::path& temporaryFolder) {
    const std::string hidden = std::string(".") + kFolderPrefix;
    std::error_code error;
    // A folder that can't be opened gives the end iterator at once, and a failed step ends the
    // loop, so the sweep never throws for either.
    for (std::filesystem::directory_iterator it(temporaryFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const bool visible = name.starts_with(kFolderPrefix);
        if (!visible && !name.starts_with(hidden)) continue;
        // The suffix must fit as well as the prefix: "tovrin-transcription-old" has three letters
        // after it and is left alone.
        if (!isMkdtempSuffix(name.substr(visible ? std::strlen(kFolderPrefix) : hidden.size()))) continue;
        struct stat info {};
        // Only real folders of this user go further; links, plain files, other users' folders and
        // entries that have just vanished are passed over.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        const auto owner = ownerOf(it->path());
        // Without a note: a folder from before owners were noted (one being
        // made is hidden until its note is written).
        if (owner ? isProcessAlive(owner->first, owner->second) : !visible) continue;
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

// Composes a name without creating anything: "clip-" and "wav" give "clip-", a random UUID, then
// ".wav".
std::filesystem::path makeFileName(const std::filesystem::path& folder, const std::string& prefix,
                                   const std::string& extension) {
    return folder / (prefix + Uuid::random().string() + "." + extension);
}

std::filesystem::path createFile(const std::filesystem::path& folder, const std::string& prefix,
                                 const std::string& extension) {
    const auto path = makeFileName(folder, prefix, extension);
    // O_EXCL makes creation fail if the name exists in any form, even as a dangling link. The file
    // is left empty with no access for others, and callers open it again by its path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) refuse(folder, std::string("a file cannot be created: ") + std::strerror(errno));
    ::close(fd);
    return path;
}

}  // namespace PrivateRuntimeFolder

// A path that is already gone is no error, and a folder is removed with its contents.
void removeTemporaryFile(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace tovrin
