#pragma once
// What a tag search marks on one transcript segment: the segment's text with
// each matched run between U+0001 and U+0002, and the matching tag names.

#include <cstdint>
#include <string>
#include <vector>

namespace tovrin {

struct UserTagTranscriptDecoration {
    std::int64_t segmentIndex = 0;
    std::string snippet;
    std::vector<std::string> tags;
    friend bool operator==(const UserTagTranscriptDecoration&, const UserTagTranscriptDecoration&) = default;
};

}  // namespace tovrin
