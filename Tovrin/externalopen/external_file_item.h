#pragma once
// The item of a file handed in from outside, read from the file itself
// rather than from a listing: its name, kind, size, dates, whether it is a
// folder or a package, and whether a ".transcript.json" companion lies
// beside it.
//
//   FileItem item = prepareExternalFileItem("/home/me/Clips/a.mov");
//   item.mediaKind      -> MediaKind::video
//   item.hasTranscript  -> true when "/home/me/Clips/a.mov.transcript.json" exists
//
// Reads the disk (stat and one existence test); any thread; never throws. A
// path that cannot be examined gives an item with only its name and the kind
// its name says.

#include "Tovrin/files/file_item.h"

#include <filesystem>

namespace tovrin {

FileItem prepareExternalFileItem(const std::filesystem::path& url);

}  // namespace tovrin
