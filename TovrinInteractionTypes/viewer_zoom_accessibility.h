#pragma once
// The accessibility value of a zoomable viewer's zoom state.
//
//   description(Media::video, true, 100)   -> "Video zoom, Fit, 100%"
//   description(Media::image, false, 250)  -> "Image zoom, Custom, 250%"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovrin::ViewerZoomAccessibility {

// What a zoomable viewer shows. Not listed, identified or coded like the
// choice enumerations; it only has a raw value.
enum class Media {
    image = 1,
    video,
};

// "Image" or "Video".
std::string rawValue(Media media);
// Exact, case-sensitive match; nothing for any other string.
std::optional<Media> mediaFromRawValue(std::string_view raw);

// The start every fitted description shares: "<raw value> zoom, Fit, ".
std::string fitPrefix(Media media);
// The fitted prefix or "<raw value> zoom, Custom, ", then the percentage and
// "%". The percentage is the caller's whole number (the video viewer passes its
// scale times 100, truncated) and is not clamped. Pure; any thread.
std::string description(Media media, bool isFit, std::int64_t percentage);

}  // namespace tovrin::ViewerZoomAccessibility
