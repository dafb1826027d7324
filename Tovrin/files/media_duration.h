#pragma once
// A media file's playing time in seconds, read as the folder catalogue reads
// it: the container's duration, else its longest stream, else a probe of the
// streams. Nothing when the file cannot be opened as media or states no
// positive, finite time. Opens the file; any thread.
//
//   if (auto seconds = readMediaDuration("/media/Talk.mov")) ...

#include <filesystem>
#include <optional>

namespace tovrin {

std::optional<double> readMediaDuration(const std::filesystem::path& file);

}  // namespace tovrin
