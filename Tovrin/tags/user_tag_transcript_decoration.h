#pragma once
// What a tag search marks on one transcript segment: the segment's text with
// each matched run between U+0001 and U+0002, and the matching tag names.

#include <cstdint>
#include <string>
#include <vector>

namespace tovrin {

struct UserTagTranscriptDecoration {
    std::int64_t segmentIndex = 0;  // the transcript segment's index
    std::string snippet;            // its text with the highlight markers
    std::vector<std::string> tags;  // matched tags that applied while it was spoken, sorted
    friend bool operator==(const UserTagTranscriptDecoration&, const UserTagTranscriptDecoration&) = default;
};

}  // namespace tovrin
