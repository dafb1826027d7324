#pragma once
// One level of a folder as the directory stream returns it: names and the
// kind the directory record states, nothing examined further (a symbolic link
// stays a symbolic link, a file system that does not fill the type gives
// unknown).

#include <filesystem>
#include <string>
#include <vector>

namespace tovrin {

enum class POSIXDirectoryEntryKind { directory = 1, file, symbolicLink, unknown };

struct POSIXDirectoryEntry {
    std::string name;
    POSIXDirectoryEntryKind kind = POSIXDirectoryEntryKind::unknown;
    friend bool operator==(const POSIXDirectoryEntry&, const POSIXDirectoryEntry&) = default;
};

// The entries of the folder in stream order (unsorted), without ".", ".." and
// every name beginning with ".". Throws std::system_error in the generic
// category carrying the errno of a failed opendir or readdir (EIO for a code
// that is no POSIX code and for a record whose name overruns it); the stream
// is closed on every path and no partial list is returned. Any thread.
std::vector<POSIXDirectoryEntry> readVisibleDirectoryEntries(const std::filesystem::path& folder);
// The same with the names beginning with "." kept (only "." and ".." left out).
std::vector<POSIXDirectoryEntry> readDirectoryEntries(const std::filesystem::path& folder);

namespace detail {
// errno as a POSIX error code: a value the platform does not name becomes EIO.
int posixErrorCode(int error);
// The kind of a record's d_type byte.
POSIXDirectoryEntryKind directoryEntryKind(unsigned char type);
}  // namespace detail

}  // namespace tovrin
