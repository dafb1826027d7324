#pragma once
// The kinds of item the browser may be narrowed to; several can be active at once.

#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <string>
#include <utility>

namespace tovrin {

enum class MediaFilter {
    images = 1,
    videos,
    audio,
    folders,
    documents,
};

template <>
struct ChoiceEnumerationTraits<MediaFilter> {
    static constexpr std::array<std::pair<MediaFilter, const char*>, 5> names{{
        {MediaFilter::images, "images"},
        {MediaFilter::videos, "videos"},
        {MediaFilter::audio, "audio"},
        {MediaFilter::folders, "folders"},
        {MediaFilter::documents, "documents"},
    }};
};

std::string title(MediaFilter value);

}  // namespace tovrin
