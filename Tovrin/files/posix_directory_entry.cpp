/*
 * Lists one folder through opendir and readdir and turns every failure into a std::system_error.
 * Both public functions run the same loop and differ only in which dot names they drop. A guard
 * object owns the stream, so a throw from the middle of the loop still closes it, and the entries
 * gathered so far are lost with the throw.
 */
#include "Tovrin/files/posix_directory_entry.h"

#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <system_error>

namespace tovrin {

namespace detail {

int posixErrorCode(int error) {
    // The range Linux names in <errno.h>; anything outside is no POSIX code.
    return error > 0 && error <= 133 ? error : EIO;
}

POSIXDirectoryEntryKind directoryEntryKind(unsigned char type) {
    switch (type) {
        case DT_DIR: return POSIXDirectoryEntryKind::directory;
        case DT_REG: return POSIXDirectoryEntryKind::file;
        case DT_LNK: return POSIXDirectoryEntryKind::symbolicLink;
        default: return POSIXDirectoryEntryKind::unknown;
    }
}

}  // namespace detail

namespace {

class DirectoryStream {
public:
    explicit DirectoryStream(DIR* dir) : m_dir(dir) {}
    ~DirectoryStream() {
        if (m_dir) ::closedir(m_dir);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    DIR* get() const { return m_dir; }

private:
    DIR* m_dir;
};

[[noreturn]] void fail(int error) {
    throw std::system_error(detail::posixErrorCode(error), std::generic_category());
}

std::vector<POSIXDirectoryEntry> readEntries(const std::filesystem::path& folder, bool includeHidden) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) fail(errno);
    DirectoryStream stream(dir);
    std::vector<POSIXDirectoryEntry> entries;
    for (;;) {
        // readdir returns null both at the end of the folder and on failure. Only errno tells them
        // apart, so it is cleared before each call and tested straight after the loop.
        errno = 0;
        const dirent* record = ::readdir(stream.get());
        if (!record) break;
        // d_name has no length of its own on Linux: the name must end inside the record.
        const std::size_t space = record->d_reclen > offsetof(dirent, d_name)
                                      ? record->d_reclen - offsetof(dirent, d_name)
                                      : 0;
        const std::size_t length = ::strnlen(record->d_name, space);
        // strnlen gives back the whole space when it finds no terminator. A record too short for a
        // name has space 0 and fails here too, before the empty-name test.
        if (length == space) fail(EIO);
        if (length == 0) continue;
        const std::string_view name(record->d_name, length);
        if (includeHidden ? (name == "." || name == "..") : name.front() == '.') continue;
        entries.push_back({std::string(record->d_name, length), detail::directoryEntryKind(record->d_type)});
    }
    if (errno != 0) fail(errno);
    return entries;
}

}  // namespace

std::vector<POSIXDirectoryEntry> readVisibleDirectoryEntries(const std::filesystem::path& folder) {
    return readEntries(folder, false);
}

std::vector<POSIXDirectoryEntry> readDirectoryEntries(const std::filesystem::path& folder) {
    return readEntries(folder, true);
}

}  // namespace tovrin
