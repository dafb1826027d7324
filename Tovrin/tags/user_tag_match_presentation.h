#pragma once
// How a Moment found through tags is shown. The least form that search
// results read; the tag subsystem owns the rest.

#include "Tovrin/tags/user_tag_extent.h"
#include "Tovrin/tags/user_tag_transcript_decoration.h"

#include <string>
#include <vector>

namespace tovrin {

struct UserTagMatchPresentation {
    std::string snippet;
    std::vector<std::string> tags;
    bool hasTranscript = false;
    std::vector<UserTagTranscriptDecoration> transcriptRows;
    friend bool operator==(const UserTagMatchPresentation&, const UserTagMatchPresentation&) = default;
};

}  // namespace tovrin
