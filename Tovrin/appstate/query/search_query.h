#pragma once
// The search the browser and the results read: the text and scope typed
// into the search field, and the requests to focus that field with their
// acknowledgement. The search area holds it for now; a view takes a
// SearchQuery& and includes this header only.
//
//   query.setSearchText("sunset");   // the search routes it on every assignment
//   binder.bind(this, query.observable(), {SearchQueryProperty::searchText}, [&] { refresh(); });

#include "Tovrin/observation/property.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <cstdint>
#include <string>

namespace tovrin {

// The ids of these properties in the changed() of observable(): the search
// area's own numbers, which tools print.
struct SearchQueryProperty {
    enum Id : PropertyId {
        searchText = 9001,
        searchScope,
        browserSearchFocusRequest,
        acknowledgedBrowserSearchFocusRequest,
    };
};

class SearchQuery {
public:
    // The object whose changed() carries the SearchQueryProperty ids.
    virtual ObservableObject& observable() const = 0;

    virtual const std::string& searchText() const = 0;
    virtual void setSearchText(std::string value) = 0;
    virtual SearchScope searchScope() const = 0;
    virtual void setSearchScope(SearchScope value) = 0;
    // Two-way bindings, each through its setter.
    virtual Property<std::string>& bindableSearchText() = 0;
    virtual Property<SearchScope>& bindableSearchScope() = 0;
    // The field takes focus while the request is ahead of its acknowledgement.
    virtual std::int64_t browserSearchFocusRequest() const = 0;
    virtual void setBrowserSearchFocusRequest(std::int64_t value) = 0;
    virtual std::int64_t acknowledgedBrowserSearchFocusRequest() const = 0;
    virtual void setAcknowledgedBrowserSearchFocusRequest(std::int64_t value) = 0;

protected:
    SearchQuery() = default;
    SearchQuery(const SearchQuery&) = delete;
    SearchQuery& operator=(const SearchQuery&) = delete;
    ~SearchQuery() = default;
};

}  // namespace tovrin
