#include "Tovrin/files/media_duration.h"

#include "Tovrin/files/detail/media_geometry.h"

#include <cmath>

namespace tovrin {

std::optional<double> readMediaDuration(const std::filesystem::path& file) {
    const auto seconds = detail::readMediaGeometry(file).durationSeconds;
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
    return seconds;
}

}  // namespace tovrin
