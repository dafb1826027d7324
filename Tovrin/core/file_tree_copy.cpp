/*
 * Copies a file, folder, link or FIFO, with everything below it, and can add up its size
 * beforehand. One recursive routine looks at each item without following links, creates the
 * destination exclusively, fills it and then, except for links, applies the metadata, so its own
 * writes cannot disturb modes or dates. Regular files add to a single running byte count that
 * feeds the progress callback, and cancellation is checked before each item and each chunk.
 * Failures leave as exceptions, and whatever was copied up to then stays at the destination.
 */
#include "Tovrin/core/file_tree_copy.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwErrno(const std::string& what, int error = errno) {
    // A code of 0 means success to std::error_code, so it is replaced by EIO.
    throw std::system_error(error == 0 ? EIO : error, std::generic_category(), what);
}

// Closes its descriptor on every way out of a scope, exceptions included. Copying is deleted, as
// two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);  // close errors are ignored on purpose
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Metadata a file system cannot hold (vfat, exfat, ntfs3) must not fail the copy.
bool unsupportedMetadata(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM; }

// The top-level item's exclusive create failing with EEXIST means the
// destination belongs to someone else.
[[noreturn]] void throwCreateFailure(const std::string& what, bool topLevel) {
    const int error = errno;
    if (topLevel && error == EEXIST) throw CopyDestinationExistsError(what);
    throwErrno(what, error);
}

// An empty function means the copy cannot be cancelled.
void checkCancel(const std::function<bool()>& shouldCancel) {
    if (shouldCancel && shouldCancel()) throw CancellationError();
}

// lstat describes a link itself rather than its target, which keeps the copy and the byte count
// from following links out of the tree.
struct stat lstatOrThrow(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) throwErrno("cannot read the attributes of " + path.string());
    return st;
}

// Either an open descriptor or, for items that must never be opened (FIFOs),
// a path handled with the non-following calls.
struct MetadataEnd {
    int fd = -1;
    const char* path = nullptr;
};

// User attributes and the two POSIX ACLs travel; names in other namespaces, such as "security." or
// "trusted.", are left out.
bool copiedXattr(std::string_view name) {
    return name.starts_with("user.") || name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

// Asks for the size, then fetches, and starts over when the list has grown in between. A file
// system without attributes gives an empty list instead of an error.
std::vector<std::string> listXattrs(const MetadataEnd& end) {
    for (;;) {
        const ssize_t size = end.fd >= 0 ? ::flistxattr(end.fd, nullptr, 0) : ::llistxattr(end.path, nullptr, 0);
        if (size < 0) {
            if (unsupportedMetadata(errno)) return {};
            throwErrno("cannot list extended attributes");
        }
        std::string buffer(std::size_t(size), '\0');
        const ssize_t got = end.fd >= 0 ? ::flistxattr(end.fd, buffer.data(), buffer.size())
                                        : ::llistxattr(end.path, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == ERANGE) continue;  // grew meanwhile
            throwErrno("cannot list extended attributes");
        }
        std::vector<std::string> names;
        // The list is a run of zero-terminated names: for "user.a" and "user.b" got is 14, the
        // zeros are at 6 and 13, and start goes 0, 7, 14.
        for (std::size_t start = 0; start < std::size_t(got);) {
            const std::size_t end0 = buffer.find('\0', start);
            const std::size_t stop = end0 == std::string::npos ? std::size_t(got) : end0;
            if (stop > start) names.emplace_back(buffer, start, stop - start);
            start = stop + 1;
        }
        return names;
    }
}

std::string readXattr(const MetadataEnd& end, const std::string& name) {
    for (;;) {
        const ssize_t size = end.fd >= 0 ? ::fgetxattr(end.fd, name.c_str(), nullptr, 0)
                                         : ::lgetxattr(end.path, name.c_str(), nullptr, 0);
        if (size < 0) throwErrno("cannot read extended attribute " + name);
        std::string value(std::size_t(size), '\0');
        const ssize_t got = end.fd >= 0 ? ::fgetxattr(end.fd, name.c_str(), value.data(), value.size())
                                        : ::lgetxattr(end.path, name.c_str(), value.data(), value.size());
        if (got < 0) {
            if (errno == ERANGE) continue;
            throwErrno("cannot read extended attribute " + name);
        }
        // The value may have shrunk since its size was asked.
        value.resize(std::size_t(got));
        return value;
    }
}

// Owner, extended attributes and ACLs, mode where the file system holds them,
// then times (always required) last so nothing done here moves them again.
void copyMetadata(const struct stat& sourceStat, const MetadataEnd& source, const MetadataEnd& destination) {
    const bool byFd = destination.fd >= 0;
    const int chownResult = byFd ? ::fchown(destination.fd, sourceStat.st_uid, sourceStat.st_gid)
                                 : ::lchown(destination.path, sourceStat.st_uid, sourceStat.st_gid);
    // Comes before the mode because changing the owner can clear the set-user-ID and set-group-ID
    // bits. EPERM is tolerated, so an ordinary user copying someone else's file ends up owning the
    // copy.
    if (chownResult != 0 && !unsupportedMetadata(errno) && errno != EINVAL) throwErrno("cannot set the owner");

    for (const auto& name : listXattrs(source)) {
        if (!copiedXattr(name)) continue;
        const std::string value = readXattr(source, name);
        const int result = byFd ? ::fsetxattr(destination.fd, name.c_str(), value.data(), value.size(), 0)
                                : ::lsetxattr(destination.path, name.c_str(), value.data(), value.size(), 0);
        if (result != 0 && !unsupportedMetadata(errno)) throwErrno("cannot set extended attribute " + name);
    }

    // Drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes 0644.
    // Follows the attributes, as writing an access ACL can change the mode too.
    const mode_t mode = sourceStat.st_mode & 07777;
    const int chmodResult = byFd ? ::fchmod(destination.fd, mode) : ::fchmodat(AT_FDCWD, destination.path, mode, 0);
    if (chmodResult != 0 && !unsupportedMetadata(errno)) throwErrno("cannot set the permissions");

    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    const int timesResult =
        byFd ? ::futimens(destination.fd, times) : ::utimensat(AT_FDCWD, destination.path, times, AT_SYMLINK_NOFOLLOW);
    if (timesResult != 0) throwErrno("cannot set the dates");
}

// Calls visit with each name in the folder but "." and "..", in the order
// the directory stream gives them, while the stream is open.
template <typename Visit>
void forEachChildName(const fs::path& folder, const Visit& visit) {
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) throwErrno("cannot list " + folder.string());
    for (;;) {
        // Cleared each round because visit may leave a value behind, which would make the normal
        // end look like a failure.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) throwErrno("cannot list " + folder.string());
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        visit(name);
    }
}

// Collects all names first, so the stream is closed before the caller descends and deep trees do
// not hold one open per level. Sorting makes the copy order independent of the directory's.
std::vector<std::string> sortedChildren(const fs::path& folder) {
    std::vector<std::string> names;
    forEachChildName(folder, [&](std::string_view name) { names.emplace_back(name); });
    std::sort(names.begin(), names.end());  // byte order: upper case before lower case
    return names;
}

void copySymbolicLink(const fs::path& source, const fs::path& destination, bool topLevel) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(source.c_str(), target.data(), target.size());
        if (got < 0) throwErrno("cannot read the link " + source.string());
        // readlink neither terminates the text nor reports truncation, so a full buffer counts as
        // possibly cut. A 300-byte target fills 256, then fits in 512.
        if (std::size_t(got) < target.size()) {
            target.resize(std::size_t(got));
            break;
        }
        target.resize(target.size() * 2);
    }
    // The target text is copied as it stands, so a relative link resolves from its new place.
    if (::symlink(target.c_str(), destination.c_str()) != 0)
        throwCreateFailure("cannot create the link " + destination.string(), topLevel);
}

void copyRegularFile(const fs::path& source, const fs::path& destination, const struct stat& sourceStat,
                     std::int64_t& totalBytes, const std::function<void(std::int64_t)>& progress,
                     const std::function<bool()>& shouldCancel, bool topLevel) {
    // O_EXCL refuses any existing name, links included, and 0600 limits access to the owner until
    // copyMetadata sets the final mode. Opening the destination first reports a taken name before
    // the source is opened.
    FileDescriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) throwCreateFailure("cannot create " + destination.string(), topLevel);
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0) throwErrno("cannot open " + source.string());

    std::vector<char> chunk(kFileCopyChunkBytes);
    for (;;) {
        checkCancel(shouldCancel);
        // Fill the whole chunk so progress steps are whole mebibytes.
        std::size_t filled = 0;
        // A read may return less than asked. A file of 2.5 chunks gives three progress calls, then
        // a fourth round reads nothing and ends the copy loop.
        while (filled < chunk.size()) {
            const ssize_t got = ::read(in.get(), chunk.data() + filled, chunk.size() - filled);
            if (got < 0) {
                if (errno == EINTR) continue;
                throwErrno("cannot read " + source.string());
            }
            if (got == 0) break;
            filled += std::size_t(got);
        }
        if (filled == 0) break;
        for (std::size_t written = 0; written < filled;) {
            const ssize_t put = ::write(out.get(), chunk.data() + written, filled - written);
            if (put < 0) {
                if (errno == EINTR) continue;
                throwErrno("cannot write " + destination.string());
            }
            written += std::size_t(put);
        }
        totalBytes += std::int64_t(filled);
        if (progress) progress(totalBytes);
    }
    // Write errors the kernel has delayed surface here, since the destructor ignores those from
    // close. Metadata follows the last write, which would otherwise move the modification time.
    if (::fsync(out.get()) != 0) throwErrno("cannot flush " + destination.string());
    copyMetadata(sourceStat, {in.get(), nullptr}, {out.get(), nullptr});
}

const char* specialKindName(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "an item of unknown type";
}

// Handles one item and calls itself for the children. topLevel is true for the root alone: a taken
// name there throws CopyDestinationExistsError, while further down it is an ordinary system_error.
void copyItem(const fs::path& source, const fs::path& destination, std::int64_t& totalBytes,
              const std::function<void(std::int64_t)>& progress, const std::function<bool()>& shouldCancel,
              bool topLevel) {
    checkCancel(shouldCancel);
    const struct stat st = lstatOrThrow(source);

    if (S_ISLNK(st.st_mode)) {
        copySymbolicLink(source, destination, topLevel);
    } else if (S_ISDIR(st.st_mode)) {
        // Owner-only while the children are written; the source's mode comes last.
        if (::mkdir(destination.c_str(), 0700) != 0)
            throwCreateFailure("cannot create the folder " + destination.string(), topLevel);
        for (const auto& name : sortedChildren(source))
            copyItem(source / name, destination / name, totalBytes, progress, shouldCancel, false);
        // Creating children changes the folder's dates, so its metadata is set after the
        // recursion. O_DIRECTORY with O_NOFOLLOW makes the open fail if a link or a file has taken
        // the name meanwhile.
        FileDescriptor in(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (in.get() < 0) throwErrno("cannot open the folder " + source.string());
        FileDescriptor out(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (out.get() < 0) throwErrno("cannot open the folder " + destination.string());
        copyMetadata(st, {in.get(), nullptr}, {out.get(), nullptr});
    } else if (S_ISREG(st.st_mode)) {
        copyRegularFile(source, destination, st, totalBytes, progress, shouldCancel, topLevel);
    } else if (S_ISFIFO(st.st_mode)) {
        // Opening a FIFO for reading would block until a writer appears.
        if (::mkfifo(destination.c_str(), 0600) != 0)
            throwCreateFailure("cannot create the FIFO " + destination.string(), topLevel);
        copyMetadata(st, {-1, source.c_str()}, {-1, destination.c_str()});
    } else {
        // One such item anywhere in the tree ends the whole copy.
        throw std::system_error(ENOTSUP, std::generic_category(),
                                std::string("cannot copy ") + specialKindName(st.st_mode) + ": " + source.string());
    }
}

}  // namespace

// Adds to totalBytes without resetting it, so the caller chooses the starting value.
void copyItemTree(const fs::path& source, const fs::path& destination, std::int64_t& totalBytes,
                  const std::function<void(std::int64_t)>& progress, const std::function<bool()>& shouldCancel) {
    copyItem(source, destination, totalBytes, progress, shouldCancel, true);
}

// Sums the regular files that copyItemTree would count, so the two agree if nothing changes in
// between. A folder with a 3-byte file, a link and a subfolder holding 5 bytes gives 8.
std::int64_t totalByteCount(const fs::path& path) {
    const struct stat st = lstatOrThrow(path);
    if (S_ISREG(st.st_mode)) return std::int64_t(st.st_size);
    if (!S_ISDIR(st.st_mode)) return 0;

    // A top folder that cannot be opened counts as 0, whereas one further down throws. The stream
    // is closed at once, since the loop opens the folder itself.
    DirHandle top(::opendir(path.c_str()));
    if (!top) return 0;
    top.reset();

    std::int64_t total = 0;
    std::vector<fs::path> folders{path};
    while (!folders.empty()) {
        // Moved out before pop_back, because the visitor below may push and reallocate the list,
        // which would leave a reference dangling.
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        forEachChildName(folder, [&](std::string_view name) {
            const fs::path child = folder / std::string(name);
            const struct stat childStat = lstatOrThrow(child);
            if (S_ISREG(childStat.st_mode))
                total += std::int64_t(childStat.st_size);
            else if (S_ISDIR(childStat.st_mode))
                folders.push_back(child);
        });
    }
    return total;
}

}  // namespace tovrin
