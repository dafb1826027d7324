#pragma once
// The version of a document file's content, read without reading the
// content: its modification time and its size. A viewer keeps the revision
// of what it shows and loads the file again when a fresh one differs.
//
//   auto shown = DocumentContentRevision::current(path);
//   ...
//   if (DocumentContentRevision::current(path) != shown) reload();

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tovrin {

struct DocumentContentRevision {
    // Seconds since 2001-01-01 00:00 UTC, with the file system's nanoseconds.
    double modificationDate = 0;
    std::int64_t size = 0;

    friend bool operator==(const DocumentContentRevision&, const DocumentContentRevision&) = default;

    // From stat of the path now (a final link followed, as the loader opens
    // it). Nothing when the path cannot be stat'd or is not a regular file
    // (a folder, FIFO or device has no content size). Never fails; any thread.
    static std::optional<DocumentContentRevision> current(const std::filesystem::path& path);
};

}  // namespace tovrin
