/*
 * Replaces files by writing a temporary, syncing it and renaming it into place, and reads files
 * back only when they are regular ones. Each step before the rename can still be undone by
 * unlinking the temporary, so the order of write, fsync, close and rename matters. On the read
 * path, readFile drains a descriptor that openRegularFileForReading checked before and after
 * opening. Failures travel as errno values, which have to be captured before another system call
 * overwrites them.
 */
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tovrin {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// Recurses upward until it meets an existing folder or an empty path, then creates folders on the
// way back: with only /a present, /a/b/c makes /a/b first. EEXIST is accepted because another
// process may create the folder after the stat.
std::error_code createParents(const std::filesystem::path& folder, unsigned mode) {
    if (folder.empty()) return {};
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::error_code{} : std::error_code(ENOTDIR, std::generic_category());
    if (auto err = createParents(folder.parent_path(), mode)) return err;
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return lastError();
    return {};
}

std::error_code writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lastError();
    std::error_code err;
    if (::fsync(fd) != 0 && errno != EINVAL) err = lastError();  // some file systems refuse fsync on folders
    ::close(fd);
    return err;
}

// The folder's longest name in bytes; 255, Linux's NAME_MAX, where it cannot be asked.
std::size_t nameLimit(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::string temporaryName(const std::string& name, std::size_t limit) {
    // With a limit of 255 the room is 243, so a 250-byte ASCII name keeps 243 bytes and the result
    // is exactly 255 long.
    const std::size_t room = limit > kAtomicWriteTemporaryNameExtraBytes ? limit - kAtomicWriteTemporaryNameExtraBytes : 0;
    std::size_t kept = std::min(name.size(), room);
    // Never end inside a character: back off continuation bytes.
    while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
    return "." + name.substr(0, kept) + ".tmp-XXXXXX";
}

}  // namespace

std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, const AtomicWriteOptions& options) {
    const std::filesystem::path folder = path.parent_path();
    if (options.createParentsMode != 0) {
        if (auto err = createParents(folder, options.createParentsMode)) return err;
    }
    std::string pattern = (folder / temporaryName(path.filename().string(), nameLimit(folder))).string();
    // mkostemp replaces the X's inside pattern, so the unlink and rename calls below see the real
    // name.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return lastError();
    // The argument is evaluated before this body runs, so close and unlink cannot replace the
    // errno being reported.
    auto fail = [&](std::error_code err) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return err;
    };
    if (::fchmod(fd, options.mode) != 0) return fail(lastError());
    if (auto err = writeAll(fd, bytes)) return fail(err);
    // The data has to reach storage before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(fd) != 0) return fail(lastError());
    // On Linux the descriptor is gone even when close reports an error, so this path only unlinks;
    // fail would close it a second time.
    if (::close(fd) != 0) {
        const auto err = lastError();
        ::unlink(pattern.c_str());
        return err;
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        const auto err = lastError();
        ::unlink(pattern.c_str());
        return err;
    }
    // An error from here comes after the rename, when the target already holds the new bytes.
    return syncFolder(folder);
}

namespace {

std::error_code notRegular(mode_t mode) {
    return {S_ISDIR(mode) ? EISDIR : EINVAL, std::generic_category()};
}

}  // namespace

int openRegularFileForReading(const std::filesystem::path& path, std::error_code& error) {
    // The stat keeps devices from being opened at all; the fstat catches
    // anything swapped in between the two calls.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        error = lastError();
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = notRegular(st.st_mode);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // st passed the S_ISREG test before the open, so if fstat fails without filling it, the
        // mode still reads as regular and errno is reported. Any other mode came from fstat itself
        // and names the kind of file found.
        error = S_ISREG(st.st_mode) ? lastError() : notRegular(st.st_mode);
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    error.clear();
    return fd;
}

std::error_code writeAllToDescriptor(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        // A write of zero bytes makes no progress, so it ends the loop as an error instead of
        // spinning.
        if (n == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code readFile(const std::filesystem::path& path, std::string& out) {
    std::error_code opened;
    const int fd = openRegularFileForReading(path, opened);
    if (fd < 0) return opened;
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const auto err = lastError();
            ::close(fd);
            return err;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Assigned only once the end of the file is reached, which keeps the caller's string intact
    // when a read fails midway.
    out = std::move(data);
    return {};
}

}  // namespace tovrin
