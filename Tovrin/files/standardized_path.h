#pragma once
// Lexical standardising of absolute file-system paths, so that two spellings
// of one folder compare equal. Works on the text alone: it never touches the
// disk and never resolves symbolic links.
//
//   standardizedPath("/Media//Clips/./a/../b/")   // "/Media/Clips/b"
//   parentDirectoryPath("/Media/Clips/b.mov")      // "/Media/Clips"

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

}  // namespace tovrin
