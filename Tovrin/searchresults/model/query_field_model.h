#pragma once
// The decisions of the two query fields, kept apart from their widgets: the
// toolbar search field (scope, "Search In" menu, owner-acknowledged focus
// requests, ending an edit by a click elsewhere, Escape) and the find bars'
// query field (capabilities given by the host, literal mode, Return and
// Escape, focus requests it records itself). Main thread only.
//
//   auto presentation = searchFieldPresentation(text, SearchScope::folder, true);
//   field->setAccessibleDescription(QString::fromStdString(searchFieldHelp(SearchScope::folder, true, presentation)));

#include "Tovrin/searchresults/model/query_syntax_presentation.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// ---- The toolbar search field

// What the scope searches; without the scope menu the field searches source names.
const CanonicalSearchCapabilities& searchFieldCapabilities(SearchScope scope, bool showsScopeMenu);
// What a parsed query is checked against: a valid query with a tag clause
// uses the tag-query capabilities whatever the scope.
const CanonicalSearchCapabilities& searchFieldQueryCapabilities(const CanonicalSearchParseResult& parse, SearchScope scope,
                                                                bool showsScopeMenu);
// The styling of `text`: a query with a tag clause is checked against the
// tag-query capabilities whatever the scope; in the Visual scope only a tag
// query is styled at all, the rest is a description for visual search.
QuerySyntaxPresentation searchFieldPresentation(std::string_view text, SearchScope scope, bool showsScopeMenu);
// The scope sentence, then the diagnostic's message after one space.
std::string searchFieldHelp(SearchScope scope, bool showsScopeMenu, const QuerySyntaxPresentation& presentation);

struct SearchScopeMenuItem {
    std::string title;
    std::string rawValue;  // the action's data
    bool checked = false;
    friend bool operator==(const SearchScopeMenuItem&, const SearchScopeMenuItem&) = default;
};

struct SearchScopeMenuModel {
    static constexpr const char* kTitle = "Search In";
    std::vector<SearchScopeMenuItem> items;  // in the order of the available scopes
    friend bool operator==(const SearchScopeMenuModel&, const SearchScopeMenuModel&) = default;

    // None when the menu is not shown. A scope missing from the list marks nothing.
    static std::optional<SearchScopeMenuModel> make(SearchScope scope, bool showsScopeMenu,
                                                    const std::vector<SearchScope>& availableScopes);
    // A chosen item's data; none for anything but a scope's raw value.
    static std::optional<SearchScope> chosenScope(std::string_view rawValue);
};

// The inputs the installed menu was built for: it is replaced only when one changes.
class SearchScopeMenuConfiguration {
public:
    bool needsReplacement(SearchScope scope, bool showsScopeMenu, const std::vector<SearchScope>& availableScopes) const;
    void store(SearchScope scope, bool showsScopeMenu, std::vector<SearchScope> availableScopes);

private:
    std::optional<SearchScope> m_scope;
    std::optional<bool> m_showsScopeMenu;
    std::optional<std::vector<SearchScope>> m_availableScopes;
};

// The owner raises the request and stores the honoured number it is told.
struct AcknowledgedFocusRequest {
    std::int64_t request = 0;
    std::int64_t acknowledged = 0;
    bool presented = true;
    // Worth a next-turn look: presented, new, and the field in a window.
    bool wanted(bool inWindow) const { return inWindow && presented && request != acknowledged; }
    // On the next turn: still wanted, and still the request captured then.
    bool stillWanted(std::int64_t captured, bool inWindow) const { return wanted(inWindow) && request == captured; }
};

// The field keeps the number it honoured last; requests below 1 never focus.
class RecordedFocusRequest {
public:
    std::int64_t applied() const { return m_applied; }
    bool wanted(std::int64_t request, bool inWindow) const { return inWindow && request >= 1 && request != m_applied; }
    // On the next turn: true (and recorded) when the captured request is still current.
    bool honour(std::int64_t captured, std::int64_t current, bool inWindow);

private:
    std::int64_t m_applied = 0;
};

// A press and release elsewhere in the window ends an edit; a press near the
// field (24 left, 164 right, 12 above and below) or a drag does not.
class OutsideClickTracker {
public:
    static constexpr double kLeftSlop = 24, kRightSlop = 164, kVerticalSlop = 12, kReleaseDistance = 4;

    enum class Press { scopeButton = 1, nearField, outside };
    static QRectF nearFieldRect(const QRectF& field);

    // Window coordinates; `scopeButton` is the search button's rect while a menu exists.
    Press press(QPointF at, const QRectF& field, const std::optional<QRectF>& scopeButton);
    // True when the release ends the edit: within 4 points of an outside press.
    bool release(QPointF at);
    std::optional<QPointF> pending() const { return m_pending; }
    void reset() { m_pending.reset(); }

private:
    std::optional<QPointF> m_pending;
};

enum class SearchFieldEscape { ownerHandled = 1, clearText, passOn };
// Empty text asks the owner first (`askOwner` runs only then); text is cleared otherwise.
template <typename AskOwner>
SearchFieldEscape searchFieldEscape(bool textIsEmpty, AskOwner&& askOwner) {
    if (!textIsEmpty) return SearchFieldEscape::clearText;
    return askOwner() ? SearchFieldEscape::ownerHandled : SearchFieldEscape::passOn;
}

// ---- The find bars' query field

QuerySyntaxPresentation queryFieldPresentation(std::string_view text, const CanonicalSearchCapabilities& capabilities,
                                               bool literal);
std::string queryFieldHelp(bool literal, const QuerySyntaxPresentation& presentation);

enum class QueryFieldKey { returnKey = 1, escape, other };
enum class QueryFieldCommand { submit = 1, submitWithShift, cancel, notHandled };
QueryFieldCommand queryFieldCommand(QueryFieldKey key, bool shift, bool hasSubmit, bool hasCancel);

}  // namespace tovrin
