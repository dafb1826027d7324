/*
 * Maps the browser's media kinds and Visual Search sort orders to predicates, raw names and menu
 * titles, and hashes a capability row. Parsing a sort name goes through the list of cases and
 * rawValue, so the array and the switch have to stay in step.
 */
#include "Tovrin/browser/browser_vocabulary.h"

#include "Tovrin/browser/detail/hash_combine.h"

namespace tovrin {

bool isTimeBased(MediaKind kind) { return kind == MediaKind::video || kind == MediaKind::audio; }

bool hasStillThumbnail(MediaKind kind) { return kind == MediaKind::image || kind == MediaKind::document; }

std::optional<MediaKind> mediaKindFromRaw(std::string_view raw) { return mediaKindFromName(raw); }

const std::array<VisualSearchResultSort, 6>& allVisualSearchResultSorts() {
    // The length is fixed at six, so a new sort order needs a larger array here and in the header.
    // A case left out cannot be parsed back from its raw name.
    static constexpr std::array<VisualSearchResultSort, 6> all{
        VisualSearchResultSort::similarity, VisualSearchResultSort::name,     VisualSearchResultSort::modifiedDate,
        VisualSearchResultSort::dateAdded,  VisualSearchResultSort::fileSize, VisualSearchResultSort::mediaKind};
    return all;
}

const char* rawValue(VisualSearchResultSort sort) {
    switch (sort) {
    case VisualSearchResultSort::similarity: return "similarity";
    case VisualSearchResultSort::name: return "name";
    case VisualSearchResultSort::modifiedDate: return "modifiedDate";
    case VisualSearchResultSort::dateAdded: return "dateAdded";
    case VisualSearchResultSort::fileSize: return "fileSize";
    case VisualSearchResultSort::mediaKind: return "mediaKind";
    }
    // Reached only by a value outside the enumerators, which then reads as similarity.
    return "similarity";
}

// Compares exactly, so "fileSize" is found while "filesize" gives nullopt.
std::optional<VisualSearchResultSort> visualSearchResultSortFromRaw(std::string_view raw) {
    for (VisualSearchResultSort sort : allVisualSearchResultSorts())
        if (raw == rawValue(sort)) return sort;
    return std::nullopt;
}

std::pair<std::string, std::string> directionTitles(VisualSearchResultSort sort) {
    switch (sort) {
    case VisualSearchResultSort::similarity: return {"Most Similar First", "Least Similar First"};
    case VisualSearchResultSort::name:
    case VisualSearchResultSort::mediaKind: return {"A \u2192 Z", "Z \u2192 A"};
    case VisualSearchResultSort::modifiedDate:
    case VisualSearchResultSort::dateAdded: return {"Newest First", "Oldest First"};
    case VisualSearchResultSort::fileSize: return {"Largest First", "Smallest First"};
    }
    // A value outside the enumerators gets two empty titles.
    return {};
}

// Each field is mixed in turn, and the result depends on the order.
std::size_t hashValue(const InspectorFolderIntelligenceCapability& capability) {
    using detail::browserHashCombine;
    std::size_t seed = 0;
    browserHashCombine(seed, std::hash<std::string>{}(capability.id));
    browserHashCombine(seed, std::hash<std::string>{}(capability.title));
    browserHashCombine(seed, std::hash<std::string>{}(capability.symbolName));
    browserHashCombine(seed, capability.enabled ? 1 : 0);
    // The string_view hash covers the characters, where hashing a C string pointer would cover its
    // address.
    browserHashCombine(seed, std::hash<std::string_view>{}(rawValue(capability.availability)));
    browserHashCombine(seed, static_cast<std::size_t>(capability.action));
    browserHashCombine(seed, capability.canToggle ? 1 : 0);
    return seed;
}

}  // namespace tovrin
