// The search area's own steps: its construction, where the routing's calls
// go, and the search field's focus requests. The routing (search_routing.cpp)
// and Visual Search (visual_search.cpp) build on these.
#include "Tovrin/appstate/search/search_state.h"

#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

namespace tovrin {

// The query's ids are the search's own: tools print them.
static_assert(PropertyId(SearchQueryProperty::searchText) == SearchProperty::searchText);
// A property renumbered in only one of the two enums stops the build here.
static_assert(PropertyId(SearchQueryProperty::searchScope) == SearchProperty::searchScope);
static_assert(PropertyId(SearchQueryProperty::browserSearchFocusRequest) == SearchProperty::browserSearchFocusRequest);
static_assert(PropertyId(SearchQueryProperty::acknowledgedBrowserSearchFocusRequest) ==
              SearchProperty::acknowledgedBrowserSearchFocusRequest);

// There is no default case, so a compiler can warn when a new controller lacks a name; the return
// after the switch covers values outside the enum. The names are string literals, so callers may
// keep the pointer.
const char* searchControllerName(SearchController controller) {
    switch (controller) {
    case SearchController::transcriptSearch: return "transcriptSearch";
    case SearchController::tagSearch: return "tagSearch";
    case SearchController::visualSearch: return "visualSearch";
    case SearchController::momentWatches: return "momentWatches";
    }
    return "transcriptSearch";
}

namespace {

// The state's own controllers.
class StateControllers final : public SearchControllerCalls {
public:
    explicit StateControllers(const SearchState::Services& services) : m_services(services) {}
    void searchTranscripts(SearchController controller, const std::string& text, const std::string& folder,
                           bool refresh) override {
        // Every value other than tagSearch lands on the transcript search. Both controllers are
        // used without a test, so the services must provide them.
        auto& search = controller == SearchController::tagSearch ? *m_services.tagSearch : *m_services.transcriptSearch;
        search.search(text, folder, refresh);
    }
    void searchVisualText(const std::string& text, const std::filesystem::path& folder,
                          const std::set<VisualEmbeddingCandidateKind>& kinds, bool usesTags,
                          bool preservesPresentation) override {
        // Without a visual search service the request is dropped silently, and the caller gets no
        // sign of it.
        if (m_services.visualSearch)
            m_services.visualSearch->searchText(text, folder, kinds, usesTags, preservesPresentation);
    }
    void searchVisualReference(const std::filesystem::path& reference, MediaKind kind, std::optional<double> videoTime,
                               std::optional<std::string> excludedAssetID, const std::filesystem::path& folder,
                               const std::set<VisualEmbeddingCandidateKind>& kinds, bool usesTags,
                               bool preservesPresentation) override {
        // The same rule as for text: no service, no search and no error.
        if (m_services.visualSearch)
            m_services.visualSearch->searchReference(reference, kind, videoTime, std::move(excludedAssetID), folder,
                                                     kinds, usesTags, preservesPresentation);
    }
    // Empties one search and leaves the others alone. Transcript and tag search must exist, while
    // a missing visual search is skipped.
    void clear(SearchController controller) override {
        switch (controller) {
        case SearchController::transcriptSearch: m_services.transcriptSearch->clear(); break;
        case SearchController::tagSearch: m_services.tagSearch->clear(); break;
        case SearchController::visualSearch:
            if (m_services.visualSearch) m_services.visualSearch->clear();
            break;
        // Watches hold no search to empty, so this does nothing; the case is written out to keep
        // the switch complete.
        case SearchController::momentWatches: break;
        }
    }
    void handleCorpusChange(const TranscriptCorpusChange& change) override {
        // Corpus and tag changes go to the moment watches alone; repeating the searches is up to
        // the routing. The watches service is used without a test and must be set.
        m_services.momentWatches->handleCorpusChange(change);
    }
    void refreshTagDependentWatches() override { m_services.momentWatches->refreshTagDependentWatches(); }

private:
    // A reference and not a copy: each call looks up the controllers in the state's own services,
    // so this object must not be used once that state is gone.
    const SearchState::Services& m_services;
};

}  // namespace

// Services and links are taken by value and moved in, so the state has its own. The body does
// nothing: no search starts here, and the object behind searchCalls is made on first use.
SearchState::SearchState(WindowState& window, DesktopState& desktop, SearchQuery& query, LocationsState& locations,
                         ViewersState& viewers, IntelligenceState& intelligence, BrowserState& browser, MergeState& merge,
                         Services services, Links links, QObject* parent)
    : SearchModel(parent),
      m_window(window),
      m_desktop(desktop),
      m_query(query),
      m_locations(locations),
      m_viewers(viewers),
      m_intelligence(intelligence),
      m_browser(browser),
      m_merge(merge),
      m_services(std::move(services)),
      m_links(std::move(links)) {}

SearchState::~SearchState() = default;

SearchControllerCalls& SearchState::searchCalls() {
    // Made on the first call and then reused. An object already in place is kept, so whatever is
    // there receives all the calls the routing makes. m_services is a member, which is what lets
    // StateControllers hold it by reference.
    if (!m_searchCalls) m_searchCalls = std::make_shared<StateControllers>(m_services);
    return *m_searchCalls;
}

void SearchState::visualSearchEnabledDirectoriesDidSet(const std::set<std::string>& previous) {
    m_links.visualSearchEnabledDirectoriesChanged(previous);
}

// ---- The search field's focus

void SearchState::requestBrowserSearchFocus() {
    // The field is asked for only while the browser is showing; a request made over a viewer is
    // dropped, not kept for later.
    if (m_links.viewerMode() != ViewerMode::browser) return;
    // A request is a counter and not a flag, so a second one is seen as new even before the first
    // was acknowledged.
    m_query.incrementBrowserSearchFocusRequest();
}

void SearchState::acknowledgeBrowserSearchFocusRequest(std::int64_t request) {
    // Only the newest request counts, and only once. With request 5 current and 4 acknowledged, a
    // late 4 is ignored, 5 is stored, and a second 5 changes nothing and so announces nothing.
    if (request != m_query.browserSearchFocusRequest() || request == m_query.acknowledgedBrowserSearchFocusRequest())
        return;
    m_query.setAcknowledgedBrowserSearchFocusRequest(request);
}

}  // namespace tovrin
