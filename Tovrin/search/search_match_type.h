#pragma once
// The sections of the unified search results, in the order they are built
// and shown. A section is known by its raw value, and a match's identity
// begins with its section's raw value.
//
//   searchMatchTypeFromRaw("visual")  -> SearchMatchType::visual
//   searchMatchTypeName(SearchMatchType::tags)  -> "tags"

#include <array>
#include <optional>
#include <string_view>

namespace tovrin {

enum class SearchMatchType { files = 1, tags, transcripts, visual };

// Every case, in section order.
inline constexpr std::array<SearchMatchType, 4> kSearchMatchTypes{SearchMatchType::files, SearchMatchType::tags,
                                                                  SearchMatchType::transcripts, SearchMatchType::visual};

// The raw value: "files", "tags", "transcripts", "visual".
inline const char* searchMatchTypeName(SearchMatchType type) {
    switch (type) {
    case SearchMatchType::files: return "files";
    case SearchMatchType::tags: return "tags";
    case SearchMatchType::transcripts: return "transcripts";
    case SearchMatchType::visual: return "visual";
    }
    return "files";
}

// The case of an exact raw value; nothing for any other text.
inline std::optional<SearchMatchType> searchMatchTypeFromRaw(std::string_view raw) {
    for (const SearchMatchType type : kSearchMatchTypes)
        if (raw == searchMatchTypeName(type)) return type;
    return std::nullopt;
}

}  // namespace tovrin
