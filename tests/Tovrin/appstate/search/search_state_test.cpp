// The search area as an area of its own: its changes come from it under its
// own ids (the state announces only what the browser does in answer), a
// binding over it and the state refreshes once for a change that reaches
// both, and what the area cannot do itself (refiltering the listing,
// resetting the visual sort) reaches the state through its links.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/query/search_query.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/observation/binder.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tovrin {
namespace search_state_test {

class SearchAreaTest : public ::testing::Test {
protected:
    SearchAreaTest() {
        std::filesystem::create_directories(m_folder.path() / "f");
        m_state = m_services.makeState();
        m_state->locationsDestination().setCurrentFolder(m_folder.path() / "f");
        QObject::connect(&m_state->search(), &ObservableObject::changed, &m_context,
                         [this](PropertyId id) { m_searchIDs.push_back(id); });
        // The text and scope are the query's, under the search's numbers.
        QObject::connect(&m_state->query(), &ObservableObject::changed, &m_context,
                         [this](PropertyId id) { m_searchIDs.push_back(id); });
        QObject::connect(m_state.get(), &ObservableObject::changed, &m_context,
                         [this](PropertyId id) { m_stateIDs.push_back(id); });
        QObject::connect(&m_state->browser(), &ObservableObject::changed, &m_context,
                         [this](PropertyId id) { m_browserIDs.push_back(id); });
    }

    static bool has(const std::vector<PropertyId>& ids, PropertyId id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    test::TempFolder m_folder;
    test::AppStateServices m_services{m_folder.path() / "support", m_folder.path() / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    std::unique_ptr<AppState> m_state;
    QObject m_context;
    std::vector<PropertyId> m_searchIDs;
    std::vector<PropertyId> m_stateIDs;
    std::vector<PropertyId> m_browserIDs;
};

TEST_F(SearchAreaTest, ChangesComeFromTheAreaAndTheBrowserAnswersThroughItsLinks) {
    struct Case {
        const char* name;
        std::function<void(SearchState&)> change;
        PropertyId searchID;
    };
    const Case cases[] = {
        {"text", [](SearchState& s) { s.setSearchText("beach"); }, SearchProperty::searchText},
        {"scope", [](SearchState& s) { s.setSearchScope(SearchScope::folder); }, SearchProperty::searchScope},
        {"images scope", [](SearchState& s) { s.setSearchScope(SearchScope::images); }, SearchProperty::searchScope},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_searchIDs.clear();
        m_stateIDs.clear();
        m_browserIDs.clear();
        c.change(m_state->search());
        EXPECT_TRUE(has(m_searchIDs, c.searchID));
        // The listing is refiltered by the browser, through the link.
        EXPECT_TRUE(has(m_browserIDs, BrowserProperty::browserItemsRevision));
        // Search ids are the area's alone.
        for (PropertyId id : m_stateIDs) EXPECT_LT(id, PropertyId(SearchProperty::searchText));
        for (PropertyId id : m_searchIDs) EXPECT_GE(id, PropertyId(SearchProperty::searchText));
    }
}

TEST_F(SearchAreaTest, ABindingOverTheAreaAndTheBrowserRefreshesOnceForOneChange) {
    Binder binder;
    QObject view;
    int refreshes = 0;
    binder.bind(&view,
                {{m_state->query(), {SearchQueryProperty::searchText}},
                 {m_state->browser(), {BrowserProperty::browserItemsRevision}}},
                [&] { ++refreshes; });
    m_state->search().setSearchText("sunset");  // the forwarder reaches the area
    EXPECT_EQ(m_state->search().searchText(), "sunset");
    EXPECT_TRUE(binder.isDirty(&view));
    binder.flush();
    EXPECT_EQ(refreshes, 1);
}

TEST_F(SearchAreaTest, AVisualTextSearchPutsTheResultsBackInSimilarityOrderThroughItsLink) {
    m_state->browserPresentation().setVisualSearchResultSort(VisualSearchResultSort::name);
    m_state->browserPresentation().setVisualSearchSortReversed(true);
    m_state->search().setSearchScope(SearchScope::images);
    EXPECT_EQ(m_state->browserPresentation().visualSearchResultSort(), VisualSearchResultSort::similarity);
    EXPECT_FALSE(m_state->browserPresentation().visualSearchSortReversed());
}

TEST_F(SearchAreaTest, TheOpenedMatchsTagRowsAreTheAreasAndGoWhenTheStateMovesToAnotherFolder) {
    std::filesystem::create_directories(m_folder.path() / "g");
    m_state->search().setTagMatchTranscriptPath((m_folder.path() / "f" / "a.mov").string());
    m_state->search().setTagMatchTranscriptRows({{3, "harbour", {"Sunset"}}});
    EXPECT_TRUE(has(m_searchIDs, SearchProperty::tagMatchTranscriptPath));
    EXPECT_TRUE(has(m_searchIDs, SearchProperty::tagMatchTranscriptRows));
    EXPECT_TRUE(m_stateIDs.empty());
    // The state's own navigation clears them in the area before it loads.
    QFuture<void> moved = m_state->locationsNavigation().navigateToLocation(
        QUrl::fromLocalFile(QString::fromStdString((m_folder.path() / "g").string())));
    EXPECT_EQ(m_state->search().tagMatchTranscriptPath(), std::nullopt);
    EXPECT_TRUE(m_state->search().tagMatchTranscriptRows().empty());
    EXPECT_TRUE(test::runEventsUntil([&] { return moved.isFinished(); }));
    EXPECT_EQ(m_state->locationsDestination().currentFolder(), m_folder.path() / "g");
}

}  // namespace search_state_test
}  // namespace tovrin
