/*
 * Builds the zoom text from one media name, so parsing, the fitted prefix and the full description
 * all follow rawValue.
 */
#include "TovrinInteractionTypes/viewer_zoom_accessibility.h"

namespace tovrin::ViewerZoomAccessibility {

std::string rawValue(Media media) {
    switch (media) {
    case Media::image:
        return "Image";
    case Media::video:
        return "Video";
    }
    // Reached only by a value outside the two enumerators, such as one made by a cast.
    return {};
}

std::optional<Media> mediaFromRawValue(std::string_view raw) {
    // Comparing against rawValue keeps both directions in step.
    for (Media media : {Media::image, Media::video})
        if (raw == rawValue(media)) return media;
    return std::nullopt;
}

std::string fitPrefix(Media media) { return rawValue(media) + " zoom, Fit, "; }

std::string description(Media media, bool isFit, std::int64_t percentage) {
    std::string out = isFit ? fitPrefix(media) : rawValue(media) + " zoom, Custom, ";
    out += std::to_string(percentage);
    out += '%';
    return out;
}

}  // namespace tovrin::ViewerZoomAccessibility
