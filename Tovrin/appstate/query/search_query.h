#pragma once
// The search the browser and the results read: the text and scope typed
// into the search field, and the requests to focus that field with their
// acknowledgement. Below the listing, so the browser filters by it and the
// search routes it without either reaching up; a view takes a SearchQuery&
// and includes this header only.
//
//   query.setSearchText("sunset");   // textAssigned("") then changed(searchText)
//   binder.bind(this, query.observable(), {SearchQueryProperty::searchText}, [&] { refresh(); });
//
// Every property follows the setter rule of Property. The text and the
// scope announce every assignment, changed or not, with the value held
// before it (textAssigned, scopeAssigned) while the store is in progress:
// the search routes there, before changed() reaches the views. Main thread only.

#include "Tovrin/observation/property.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <cstdint>
#include <string>
#include <utility>

namespace tovrin {

// The ids of these properties in changed(): the search's own numbers, which
// tools print.
struct SearchQueryProperty {
    enum Id : PropertyId {
        searchText = 9001,
        searchScope,
        browserSearchFocusRequest,
        acknowledgedBrowserSearchFocusRequest,
    };
};

class SearchQuery final : public ObservableObject {
    Q_OBJECT
public:
    explicit SearchQuery(QObject* parent = nullptr);
    ~SearchQuery() override;

    // The object whose changed() carries the SearchQueryProperty ids.
    ObservableObject& observable() const { return const_cast<SearchQuery&>(*this); }

    const std::string& searchText() const { return m_searchText.get(); }
    void setSearchText(std::string value) { m_searchText.set(std::move(value)); }
    SearchScope searchScope() const { return m_searchScope.get(); }
    void setSearchScope(SearchScope value) { m_searchScope.set(value); }
    // Two-way bindings, each through its setter.
    Property<std::string>& bindableSearchText() { return m_searchText; }
    Property<SearchScope>& bindableSearchScope() { return m_searchScope; }
    // The field takes focus while the request is ahead of its acknowledgement.
    std::int64_t browserSearchFocusRequest() const { return m_browserSearchFocusRequest.get(); }
    void setBrowserSearchFocusRequest(std::int64_t value) { m_browserSearchFocusRequest.set(value); }
    // One request more, always one change (the counter wraps).
    void incrementBrowserSearchFocusRequest() { m_browserSearchFocusRequest.increment(); }
    std::int64_t acknowledgedBrowserSearchFocusRequest() const { return m_acknowledgedBrowserSearchFocusRequest.get(); }
    void setAcknowledgedBrowserSearchFocusRequest(std::int64_t value)
        { m_acknowledgedBrowserSearchFocusRequest.set(value); }

signals:
    void textAssigned(const std::string& previous);
    void scopeAssigned(tovrin::SearchScope previous);

private:
    Property<std::string> m_searchText{*this, SearchQueryProperty::searchText, {},
                                       [this](const std::string& previous) { emit textAssigned(previous); }};
    Property<SearchScope> m_searchScope{*this, SearchQueryProperty::searchScope, SearchScope::all,
                                        [this](const SearchScope& previous) { emit scopeAssigned(previous); }};
    Property<std::int64_t> m_browserSearchFocusRequest{*this, SearchQueryProperty::browserSearchFocusRequest, 0};
    Property<std::int64_t> m_acknowledgedBrowserSearchFocusRequest{
        *this, SearchQueryProperty::acknowledgedBrowserSearchFocusRequest, 0};
};

}  // namespace tovrin
