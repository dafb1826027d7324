#pragma once
// The change identity of one file: its file identifier, byte size and content
// modification date, each absent when the file system gave none. Two
// revisions are equal when the three fields are pairwise equal (absent equals
// only absent).
//
//   FileRevision r{.identifier = st.st_ino, .size = st.st_size, .modifiedDate = mtime};
//   std::unordered_set<FileRevision> seen{r};

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace tovrin {

struct FileRevision {
    std::optional<std::uint64_t> identifier;
    std::optional<std::int64_t> size;
    std::optional<std::chrono::system_clock::time_point> modifiedDate;

    friend bool operator==(const FileRevision&, const FileRevision&) = default;
};

// Combines the three fields; equal revisions hash alike. Any thread.
std::size_t hashValue(const FileRevision& revision);

}  // namespace tovrin

template <>
struct std::hash<tovrin::FileRevision> {
    std::size_t operator()(const tovrin::FileRevision& revision) const { return tovrin::hashValue(revision); }
};
