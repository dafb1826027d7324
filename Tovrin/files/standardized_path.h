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
//
// A path read from a file or from another process is checked before it is
// used: a NUL byte would cut it short at the first system call (and so name
// another file), and where the path stands for a file's identity it must be
// in the one form that compares equal to itself.
//   isAbsolutePathText("/Media/a\0b.mov")          // false
//   isNormalAbsolutePath("/Media/../etc/passwd")   // false; "/Media/a.mov" is true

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

// Absolute (begins with "/") and free of NUL bytes. Pure; any thread.
bool isAbsolutePathText(std::string_view path);

// Absolute, free of NUL bytes and in normal form: no empty, "." or ".."
// component, so no repeated or trailing separator ("/" itself is normal).
// Exactly the absolute paths that standardizedPath leaves unchanged and that
// hold no NUL. Pure; any thread.
bool isNormalAbsolutePath(std::string_view path);

}  // namespace tovrin
