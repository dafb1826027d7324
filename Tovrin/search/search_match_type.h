#pragma once
// The sections of the unified search results. A match's identity begins with
// its section's name.

namespace tovrin {

enum class SearchMatchType { files = 1, tags, transcripts, visual };

inline const char* searchMatchTypeName(SearchMatchType type) {
    switch (type) {
    case SearchMatchType::files: return "files";
    case SearchMatchType::tags: return "tags";
    case SearchMatchType::transcripts: return "transcripts";
    case SearchMatchType::visual: return "visual";
    }
    return "files";
}

}  // namespace tovrin
