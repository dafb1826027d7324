#pragma once
// The three forms a location is compared in: the path as given, the
// standardized path (lexical: two spellings of one folder compare equal; it
// never touches the disk) and the resolved path (symbolic links resolved as
// far as the path exists). Each caller names the form it compares.
//
//   standardizedPath("/Media//Clips/./a/../b/")   // "/Media/Clips/b"
//   parentDirectoryPath("/Media/Clips/b.mov")      // "/Media/Clips"
//   resolvedPath("/home/me/link/new.mov")          // "/srv/media/new.mov" when link -> /srv/media
//   pathLiesAt("/Media/Clips/b.mov", "/Media")     // true; pathLiesAt("/Media2", "/Media") is false

#include <filesystem>
#include <string>
#include <string_view>

namespace tovrin {

// Repeated separators become one, "." components go, ".." removes the
// component before it (at the root it is dropped), and a trailing separator is
// removed except for "/" itself. A relative path keeps its leading ".."
// components; an empty path stays empty. Pure; any thread.
std::string standardizedPath(std::string_view path);

// The path with its last component removed, then standardised. "/a.mov" gives
// "/"; a path without a separator gives "" (no parent). Pure; any thread.
std::string parentDirectoryPath(std::string_view path);

// The path with symbolic links resolved as far as it exists; the part that
// does not exist is kept lexically normal, and trailing separators go (except
// for "/"). Unlike QFileInfo::canonicalFilePath, a missing path is never
// empty. Reads the disk; any thread.
std::string resolvedPath(const std::filesystem::path& path);

// A path lies at the folder when it equals it or begins with it followed by
// "/" (the root holds every absolute path). Compares the texts as given, so
// the caller chooses the form of both. Pure; any thread.
bool pathLiesAt(std::string_view path, std::string_view folder);

}  // namespace tovrin
