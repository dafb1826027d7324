/*
 * Takes the duration readMediaOpenFacts found and passes it on only when it is finite and above
 * zero.
 */
#include "Tovrin/files/media_duration.h"

#include "Tovrin/files/media_open_facts.h"

#include <cmath>

namespace tovrin {

std::optional<double> readMediaDuration(const std::filesystem::path& file) {
    const auto seconds = readMediaOpenFacts(file).durationSeconds;
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
    return seconds;
}

}  // namespace tovrin
