#pragma once
// What is at a location before it is browsed or opened: a folder it can
// list, a plain file, a file package (a folder that stands for one document
// and is never entered) or nothing. Linux has no packages of its own: a
// folder whose name has one of the package extensions (folders copied from
// the other platform, as the catalogue marks them) counts as one.
//
//   locationKind("/home/me/Clips")          // LocationKind::folder
//   locationKind("/home/me/Old.photoslibrary")  // LocationKind::filePackage
//   hasPackageExtension("Notes.RTFD")       // true

#include <filesystem>
#include <string_view>

namespace tovrin {

enum class LocationKind { folder = 1, file, filePackage, missing };

// "folder", "file", "filePackage", "missing".
const char* rawValue(LocationKind kind);

// The name ends in ".app", ".bundle", ".photoslibrary" or ".rtfd", in any
// case. The one table of packages: the catalogue, the favourites and the
// location probe ask it. Pure; any thread.
bool hasPackageExtension(std::string_view name);

// The package test first (a folder, links followed, whose name or whose
// target's name has a package extension), then whether anything exists at
// the path (links followed) and is a directory. A path that cannot be
// examined is missing. Reads the disk; any thread; never throws.
LocationKind locationKind(const std::filesystem::path& location);

}  // namespace tovrin
