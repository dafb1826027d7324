#pragma once
// What a Moment found through a tag-aware query shows: up to three of its
// transcript rows highlighted as one snippet (or the caller's fallback), the
// tags that made the match, every row under the Moment with its highlights
// and matched tags, the file's other tags on the Moment and its whole-file
// tags. Highlighted runs stand between U+0001 and U+0002.

#include "Tovrin/tags/user_tag_transcript_decoration.h"

#include <set>
#include <string>
#include <vector>

namespace tovrin {

struct UserTagMatchPresentation {
    std::string snippet;
    std::vector<std::string> tags;  // display names of the matched tags, sorted
    bool hasTranscript = false;     // some transcript row overlaps the Moment
    std::vector<UserTagTranscriptDecoration> transcriptRows;  // in time order
    std::vector<std::string> otherTags;  // tags on the Moment that did not make the match, sorted
    std::set<std::string> wholeFileTags;
    friend bool operator==(const UserTagMatchPresentation&, const UserTagMatchPresentation&) = default;
};

}  // namespace tovrin
