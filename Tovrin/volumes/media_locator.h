#pragma once
// Following a media file's locator record (the FolderLocator record made for
// a file) after the file may have moved, without mounting anything:
//
//   std::optional<std::string> where = resolveMediaLocator(bytes);
//
// The recorded path when it still holds the same device, inode (and birth
// time when both sides know one); else the first regular file with that
// inode found by a bounded walk under the recorded parent folder on the same
// device; else the recorded path itself, so a stale record still names where
// the file was. Nothing only for bytes that are no locator record.
// Any thread; reads the file system only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct MediaLocatorSearchLimits {
    int maximumDepth = 3;                 // 0 searches the parent folder alone
    std::size_t maximumEntries = 20'000;  // entries examined before giving up
};

std::optional<std::string> resolveMediaLocator(const std::vector<std::uint8_t>& bytes,
                                               const MediaLocatorSearchLimits& limits = {});

}  // namespace tovrin
