#pragma once
// Copying a file, symbolic link or folder tree to a new place in 1 MiB chunks,
// with progress and cancellation between chunks, and counting the bytes of
// regular-file content an item holds. Neither ever follows a symbolic link.
//
//   std::int64_t total = 0;
//   copyItemTree(src, dst, total, [](std::int64_t n) { show(n); }, [&] { return stop.stop_requested(); });
//
// Both run synchronously on the caller's thread (keep them off the UI thread).

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace tovrin {

inline constexpr std::size_t kFileCopyChunkBytes = 1'048'576;

// Thrown when the copy's own destination already exists: nothing there was
// made by the copy, so a caller cleaning up must leave it alone.
struct CopyDestinationExistsError : std::system_error {
    explicit CopyDestinationExistsError(const std::string& what)
        : std::system_error(EEXIST, std::generic_category(), what) {}
};

// Copies source to destination, which must not exist (no overwrite, no
// merge). Links are recreated with the same target text; folders are created,
// their children copied in byte order of their names, then their metadata;
// regular files are streamed, flushed to storage, then given the source's
// mode, owner (when permitted), times, user xattrs and ACLs. A FIFO is
// recreated, never opened; devices and sockets are refused.
// totalBytes is the running total shared by the whole copy; progress gets
// the new total after every chunk. shouldCancel is asked before every item
// and chunk. Owner, xattrs, ACLs and mode that the target file system cannot
// hold (ENOTSUP, EOPNOTSUPP, EPERM: vfat, exfat, ntfs3) are skipped; times
// are required. Throws CopyDestinationExistsError when destination
// exists, std::system_error (with errno) on another file-system failure, or
// CancellationError; what was copied so far stays at the destination.
void copyItemTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                  std::int64_t& totalBytes, const std::function<void(std::int64_t)>& progress,
                  const std::function<bool()>& shouldCancel);

// Bytes of regular-file content under path: a file's size, a folder's files
// summed deeply, 0 for links (never followed) and anything else. Throws
// std::system_error when the item cannot be examined or a folder's listing
// fails midway; a folder that cannot be opened at all counts 0.
std::int64_t totalByteCount(const std::filesystem::path& path);

}  // namespace tovrin
