/*
 * Turns search result files into ids, navigation stops and selections. searchNavigationEntries
 * flattens the files into stops in list order, SearchNavigationContext::make finds the opened stop
 * among them, and the ids name a row or an occurrence by path and segment.
 */
#include "Tovrin/transcriptsearch/search_result.h"

#include <algorithm>

namespace tovrin {

std::string SearchMatch::id() const {
    std::string out = type ? std::string(searchMatchTypeName(*type)) + ":" : std::string();
    return out + file.filePath + "#" + std::to_string(hit ? hit->segmentIndex : -1);
}

std::string SearchNavigationEntry::occurrenceKey() const {
    if (occurrenceID) return *occurrenceID;
    return filePath + "#" + std::to_string(segmentIndex.value_or(-1));
}

std::vector<SearchNavigationEntry> searchNavigationEntries(const std::vector<SearchResultFile>& files) {
    std::vector<SearchNavigationEntry> entries;
    for (const auto& file : files) {
        if (file.segmentHits.empty()) {
            entries.push_back({file.filePath, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}});
            continue;
        }
        for (const auto& hit : file.segmentHits)
            entries.push_back({file.filePath, hit.segmentIndex, hit.startSeconds, std::nullopt, std::nullopt, {}});
    }
    return entries;
}

// Looks the opened entry up by whole equality. The entries built here carry no occurrenceID, so an
// opened entry that has one, or a different startSeconds, is not found.
std::optional<SearchNavigationContext> SearchNavigationContext::make(const std::vector<SearchResultFile>& files,
                                                                     const SearchNavigationEntry& opened) {
    SearchNavigationContext context{searchNavigationEntries(files), 0};
    const auto at = std::find(context.entries.begin(), context.entries.end(), opened);
    if (at == context.entries.end()) return std::nullopt;
    context.index = at - context.entries.begin();
    return context;
}

std::optional<std::set<std::string>> extendSearchMatchSelection(const std::string& anchorID,
                                                                const std::string& targetID,
                                                                const std::vector<std::string>& displayedIDs,
                                                                std::set<std::string> selection) {
    const auto anchor = std::find(displayedIDs.begin(), displayedIDs.end(), anchorID);
    const auto target = std::find(displayedIDs.begin(), displayedIDs.end(), targetID);
    if (anchor == displayedIDs.end() || target == displayedIDs.end()) return std::nullopt;
    // minmax lets the target lie before or after the anchor. With a, b, c, d displayed, anchor c
    // and target a give low at a and high at c; high + 1 makes the insert take in c, and stays
    // valid because neither iterator is the end here.
    const auto [low, high] = std::minmax(anchor, target);
    selection.insert(low, high + 1);
    return selection;
}

}  // namespace tovrin
