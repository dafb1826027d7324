/*
 * Looks up the display title of a media filter in a switch that names each enumerator.
 */
#include "TovrinInteractionTypes/media_filter.h"

namespace tovrin {

std::string title(MediaFilter value) {
    switch (value) {
    case MediaFilter::images:
        return "Images";
    case MediaFilter::videos:
        return "Videos";
    case MediaFilter::audio:
        return "Audio";
    case MediaFilter::folders:
        return "Folders";
    case MediaFilter::documents:
        return "Documents";
    }
    // Reached only by a value outside the enumerators, such as a cast 0.
    return {};
}

}  // namespace tovrin
