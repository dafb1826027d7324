#pragma once
// Every file-system effect of a durable batch goes through this table, so the
// batch algorithms can run against an injected file system.
//
//   auto ops = FileMutationOperations::system();
//   ops.moveItem("/a/x", "/b/x");   // never replaces an existing destination; throws
//
// Failures are thrown: std::system_error / std::filesystem::filesystem_error
// from the system table, CancellationError from a cancelled copy, and
// CopyDestinationExistsError when a copy found its destination taken.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct FileMutationOperations {
    using Path = std::filesystem::path;

    // Whether anything is at path, a final link followed (a dangling link is missing).
    std::function<bool(const Path&)> fileExists;
    // Rename without replacing; across file systems copy, then remove the source.
    std::function<void(const Path& source, const Path& destination)> moveItem;
    // A copy of the item (a folder with its contents); fails when the destination exists.
    std::function<void(const Path& source, const Path& destination)> copyItem;
    // The same copy in 1 MiB chunks: progress gets this item's running byte
    // total; isCancelled is asked before every item and chunk.
    std::function<void(const Path& source, const Path& destination, const std::function<void(std::int64_t)>& progress,
                       const std::function<bool()>& isCancelled)>
        copyItemReporting;
    // Removes the item, a folder with its contents; links are never followed.
    std::function<void(const Path&)> removeItem;
    // Creates the folder and its missing parents, then sets mode 0700.
    std::function<void(const Path&)> createDirectory;
    // Direct entries whose names do not begin with ".".
    std::function<std::vector<Path>(const Path&)> directoryContents;
    std::function<std::string(const Path&)> readData;
    // Atomic replacement with mode 0600, synchronised to disk.
    std::function<void(const std::string& bytes, const Path&)> writeDataAtomically;
    // The lower-case UUID of the item's file system, else its mount point;
    // absent when the item does not exist.
    std::function<std::optional<std::string>(const Path&)> volumeIdentifier;
    // The mount the item lies on (bind mounts differ though their volume is
    // one); absent when it cannot be told.
    std::function<std::optional<std::uint64_t>(const Path&)> mountIdentifier;

    // The table acting on the real file system.
    static FileMutationOperations system();
};

}  // namespace tovrin
