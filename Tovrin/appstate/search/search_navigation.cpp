// Opening search results and walking them: a result opens in its viewer at
// the hit (a missing file reported, a folder browsed), a transcript result
// brings the ordered list of every result for the viewer's Next and
// Previous, which end at the first and last result without wrapping, and the
// list loses the stops of files that leave the folder.
#include "Tovrin/appstate/search/search_state.h"

#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include <QFuture>

#include <algorithm>

namespace tovrin {

// Takes a chosen search result to its viewer and keeps the place from which later steps move.
// openTranscriptSearchResult builds the ordered list of stops and opens the hit;
// stepSearchNavigation moves the index in that list and queues the same kind of opening. Both end
// in openSearchMatch, which classifies the path before it touches a viewer. The row prefix stored
// by an opening is shared with the steps, so they select rows of the same section. When a path
// goes away, removeSearchNavigationEntries shrinks the list and moves the index with it.
QFuture<void> SearchState::openTranscriptSearchResult(const SearchNavigationEntry& entry,
                                                      std::optional<std::string> rowID) {
    // Set only when none is held, so opening one result after another keeps the folder the first
    // one started from.
    if (!searchReturnFolder()) setSearchReturnFolder(m_locations.currentFolder());
    // In unified search the row's id carries its section before the stop's
    // key; the focus and every later step name the shown row.
    const std::string key = entry.occurrenceKey();
    const std::string id = rowID.value_or(key);
    // The prefix is what is left of the id once the key is cut from its end: an id of 14
    // characters ending in a key of 10 gives its first 4. An id equal to the key, or one that does
    // not end in it, gives an empty prefix.
    m_searchNavigationRowPrefix =
        id.size() > key.size() && id.ends_with(key) ? id.substr(0, id.size() - key.size()) : std::string();
    setSelectedSearchMatchID(id);
    // A copy, because the related files are appended to it; the controller's own results stay as
    // they are.
    std::vector<SearchResultFile> files = m_services.transcriptSearch->results();
    const std::vector<SearchResultFile>& related = m_services.transcriptSearch->relatedResults();
    files.insert(files.end(), related.begin(), related.end());
    // Set before the opening, because the folder case of openSearchMatch clears the navigation and
    // a later set would bring it back.
    setSearchNavigation(SearchNavigationContext::make(files, entry));
    return openSearchMatch(entry);
}

// The path is classified first and the rest runs as a continuation on this object. The entry is
// captured by value, since the caller's reference may be gone by then.
QFuture<void> SearchState::openSearchMatch(const SearchNavigationEntry& entry) {
    const URL url(entry.filePath);
    // Becomes null when the state is destroyed, so the continuation can tell before it touches a
    // member.
    const QPointer<SearchState> self(this);
    // The continuation returns a future of its own, as the folder case waits for a navigation;
    // unwrap flattens the two into the one the caller gets.
    return thenOn(m_browser.classifyLocation(url), this,
                  [self, url, entry](LocationKind kind) -> QFuture<void> {
                      if (!self) return QtFuture::makeReadyFuture();
                      SearchState& state = *self;
                      switch (kind) {
                      case LocationKind::missing:
                          // The navigation list is left alone here, so Next and Previous can still
                          // move past a missing file.
                          state.m_browser.reportItemUnavailable();
                          // A later opening must not jump to the vanished result's time.
                          state.m_viewers.viewerCalls().setVideoPendingSeek(*state.m_viewers.videoViewerState(),
                                                                            std::nullopt);
                          state.m_viewers.viewerCalls().setAudioPendingSeek(*state.m_viewers.audioViewerState(),
                                                                            std::nullopt);
                          return QtFuture::makeReadyFuture();
                      case LocationKind::folder:
                          // A folder is browsed and has no place among the stops, so the list and
                          // the return folder go before the navigation starts.
                          state.setSearchNavigation(std::nullopt);
                          state.setSearchReturnFolder(std::nullopt);
                          return state.m_links.navigateToLocation(
                              QUrl::fromLocalFile(QString::fromStdString(url.string())));
                      case LocationKind::file:
                      case LocationKind::filePackage: break;
                      }
                      // The hit: the first result file of the path, then its first hit of the segment.
                      const SearchResultSegment* hit = nullptr;
                      // The result points into the vector passed in, so it holds only while that
                      // vector is unchanged; it is used up before the continuation returns.
                      const auto ofPath = [&](const std::vector<SearchResultFile>& files) -> const SearchResultFile* {
                          const auto found = std::find_if(
                              files.begin(), files.end(),
                              [&](const SearchResultFile& file) { return file.filePath == entry.filePath; });
                          return found == files.end() ? nullptr : &*found;
                      };
                      const SearchResultFile* file = ofPath(state.m_services.transcriptSearch->results());
                      // The related results are asked only when the exact ones lack the path, so a
                      // file in both is taken from the exact ones.
                      if (!file) file = ofPath(state.m_services.transcriptSearch->relatedResults());
                      if (file && entry.segmentIndex) {
                          const auto found = std::find_if(file->segmentHits.begin(), file->segmentHits.end(),
                                                          [&](const SearchResultSegment& segment) {
                                                              return segment.segmentIndex == *entry.segmentIndex;
                                                          });
                          if (found != file->segmentHits.end()) hit = &*found;
                      }
                      state.setTagMatchTranscriptPath(entry.filePath);
                      // An entry with an occurrence id brings its own rows, otherwise the hit's
                      // are used. With neither, an empty list is still written, so the rows of the
                      // result opened before do not remain.
                      state.setTagMatchTranscriptRows(entry.occurrenceID ? entry.tagTranscriptRows
                                                      : hit              ? hit->tagTranscriptRows
                                                                         : std::vector<UserTagTranscriptDecoration>{});
                      // The entry's own answer wins, then the hit's; with neither, a transcript is
                      // assumed.
                      const bool hasTranscript =
                          entry.hasTranscriptContext.value_or(hit ? hit->hasTranscriptContext : true);
                      // The sidebar is only ever opened here: a result without a time or a
                      // transcript leaves it as the user had it.
                      if (entry.startSeconds && hasTranscript)
                          state.m_window.setTranscriptSidebarVisibility(TranscriptSidebarVisibility::shown);
                      state.m_links.openDirectViewer(url, entry.startSeconds, true, hasTranscript);
                      return QtFuture::makeReadyFuture();
                  })
        .unwrap();
}

// True means the step was used up, even when nothing moved; false means there is no list to walk
// or the browser is showing. With 3 entries and index 2, an offset of 1 gives target 3 and changes
// nothing, while -1 moves to index 1.
bool SearchState::stepSearchNavigation(int offset) {
    if (m_links.viewerMode() == ViewerMode::browser || !searchNavigation()) return false;
    const SearchNavigationContext& context = *searchNavigation();
    const std::int64_t target = context.index + offset;
    // Both ends hold: the step is swallowed, not handed to the folder.
    if (target < 0 || target >= std::int64_t(context.entries.size())) return true;
    SearchNavigationContext moved = context;
    moved.index = target;
    // Copied out because moved is given away in the next statement, and the queued call needs the
    // entry later still.
    const SearchNavigationEntry entry = moved.entries[std::size_t(target)];
    setSearchNavigation(std::move(moved));
    // Joins what openTranscriptSearchResult split: prefix and key together name the shown row.
    setSelectedSearchMatchID(m_searchNavigationRowPrefix + entry.occurrenceKey());
    const QPointer<SearchState> self(this);
    // The index and the selected row change at once, but the viewer opens from the event loop
    // after this call has returned. Quick steps each queue an opening with their own entry.
    QMetaObject::invokeMethod(
        this,
        [self, entry] {
            if (self) self->openSearchMatch(entry);
        },
        Qt::QueuedConnection);
    return true;
}

std::optional<SearchNavigationContext> SearchState::searchNavigationWithout(const SearchNavigationContext& context,
                                                                            const std::string& path) {
    // Counts the removed stops ahead of the current one, as the index must drop by that many. With
    // paths A B A C and index 3, removing A counts 2 and gives index 1, still C. The clamp keeps
    // the end iterator inside the list for an index out of range.
    const std::int64_t before = std::count_if(
        context.entries.begin(),
        context.entries.begin() + std::clamp<std::int64_t>(context.index, 0, std::int64_t(context.entries.size())),
        [&](const SearchNavigationEntry& entry) { return entry.filePath == path; });
    SearchNavigationContext remaining = context;
    std::erase_if(remaining.entries, [&](const SearchNavigationEntry& entry) { return entry.filePath == path; });
    if (remaining.entries.empty()) return std::nullopt;
    // When the current stop itself goes, the index falls on the one that followed it. If none
    // followed, the upper bound picks the last one left: A B at index 1 without B gives index 0.
    remaining.index = std::min(std::max<std::int64_t>(context.index - before, 0),
                               std::int64_t(remaining.entries.size()) - 1);
    return remaining;
}

void SearchState::removeSearchNavigationEntries(const std::string& path) {
    if (!searchNavigation()) return;
    // Losing the last stop yields nullopt, which ends the navigation.
    setSearchNavigation(searchNavigationWithout(*searchNavigation(), path));
}

}  // namespace tovrin
