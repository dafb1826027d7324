#pragma once
// Facts about the file system an item lies on: its mount, the volume's
// identifier and how finely it stores modification times.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin::detail {

// The mount the item itself lies on (a final link is not followed), from
// statx; absent when the item cannot be examined.
std::optional<std::uint64_t> mountIdOf(const std::filesystem::path& path);

// The lower-case file-system UUID of the item's volume, else the mount point;
// absent when the item does not exist.
std::optional<std::string> volumeIdentifierOf(const std::filesystem::path& path);

// Seconds between the modification times the file system at (or above) path
// can store: 2 on vfat, 0.01 on exFAT, 1e-7 on NTFS, 0 where nanoseconds are kept.
double modificationTimeGranularity(const std::filesystem::path& path);

// Exact equality, or within the coarser granularity of the two file systems
// when either keeps coarse times (a copy onto a FAT stick rounds them).
bool sameModificationTime(double expected, double actual, const std::filesystem::path& expectedPlace,
                          const std::filesystem::path& actualPlace);

}  // namespace tovrin::detail
