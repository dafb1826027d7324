// Clips and merges of the selected search results (being completed).
#include "Tovrin/appstate/app_state.h"

namespace tovrin {

// Passes a merge of the selected matches on to the merge of a given list, and answers the
// questions about matches with an empty list, no item or false. Callers therefore have to cope
// with an empty answer.
std::vector<SourceClipRanges> AppState::mergeWindowsForSelectedMatches(double) { return {}; }
std::vector<SelectedSearchMatch> AppState::selectedSearchMatchRanges(const std::vector<SearchMatch>&, bool) { return {}; }
bool AppState::querySelectsByTag(const std::string&) { return false; }
std::vector<AppState::URL> AppState::selectedSearchMatchImageURLs() const { return {}; }
std::optional<FileItem> AppState::wholeFileItemForSearchMatch(const SearchMatch&, std::set<URL>&) { return std::nullopt; }
bool AppState::searchMatchHasPlayableRange(const SearchMatch&, const std::set<std::string>&, const std::set<std::string>&) {
    return false;
}
// The selection is read at the moment of the call and handed over as a list, so mergeSearchMatches
// does not depend on the selection itself. The options and forceAsk go through unchanged.
void AppState::mergeSelectedSearchMatches(const ClipExportOptions& options, bool forceAsk) {
    mergeSearchMatches(selectedSearchMatches(), options, forceAsk);
}
void AppState::mergeSearchMatches(const std::vector<SearchMatch>&, const ClipExportOptions&, bool) {}
void AppState::prepareSearchMatchMerge(std::vector<FileItem>, std::vector<SourceClipRanges>, std::vector<URL>,
                                       std::vector<URL>, const ClipExportOptions&, bool, std::optional<std::string>) {}
void AppState::finishSearchMatchMerge(const std::vector<FileItem>&, const std::vector<SourceClipRanges>&,
                                      const std::vector<URL>&, const std::vector<URL>&, const ClipExportOptions&, bool,
                                      const std::optional<std::string>&) {}

}  // namespace tovrin
