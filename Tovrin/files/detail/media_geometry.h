#pragma once
// A media file's playing time and the displayed size of its first video
// track, read from the container header through the restricted media open.

#include "Tovrin/files/file_item.h"

#include <filesystem>
#include <optional>

namespace tovrin::detail {

struct MediaGeometry {
    bool opened = false;
    std::optional<double> durationSeconds;
    bool hasVideoTrack = false;
    // The track's size with its display matrix applied, absolute and
    // truncated; none when a dimension is not finite or comes out 0.
    std::optional<PixelSize> displayedSize;
};

MediaGeometry readMediaGeometry(const std::filesystem::path& file);

// The size a 2x2 transform [a b; c d] gives a width and height (row-vector
// convention, as the display matrix is written).
std::optional<PixelSize> transformedSize(double width, double height, double a, double b, double c, double d);

}  // namespace tovrin::detail
