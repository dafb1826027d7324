/*
 * Decides how a query field looks and reacts, with no widget involved. For the toolbar field the
 * text is parsed, the parse and the scope pick the capabilities, and these decide whether a clause
 * is underlined; the help sentence is then built from that presentation. The find bars' functions
 * take their capabilities from the host and skip parsing in literal mode. The small classes hold
 * state between events: a focus request is captured first and honoured later, and a press has to
 * be recorded before its release can count.
 */
#include "Tovrin/searchresults/model/query_field_model.h"

#include <cmath>

namespace tovrin {

const CanonicalSearchCapabilities& searchFieldCapabilities(SearchScope scope, bool showsScopeMenu) {
    // Without the menu the scope is ignored, so even the folder scope gives the file-name
    // capabilities.
    if (!showsScopeMenu) return CanonicalSearchCapabilities::fileNames();
    switch (scope) {
    case SearchScope::folder: return CanonicalSearchCapabilities::folderItems();
    case SearchScope::images: return CanonicalSearchCapabilities::fileNames();
    case SearchScope::all:
    case SearchScope::tags:
    case SearchScope::transcripts: return CanonicalSearchCapabilities::transcriptsAndTags();
    }
    // Reached only by a value outside the enumerators; without it the function could end with no
    // reference to return.
    return CanonicalSearchCapabilities::transcriptsAndTags();
}

namespace {

// In the Visual scope the text describes an image; only a compiled tag query
// whose every clause names a file field (name, path, tag) is a query here.
bool visualScopeTextIsTagQuery(std::string_view text) {
    try {
        const CanonicalSearchQuery query = compileTranscriptQuery(text);
        // Name or path clauses alone are not enough: without a tag clause the text stays a
        // description.
        if (!query.expression.containsTagClause()) return false;
        for (const SearchQueryClause& clause : clauses(query.expression)) {
            const auto field = clause.field;
            // One clause without a field, or with another field, makes the whole text a
            // description.
            if (!field || (*field != SearchQueryField::name && *field != SearchQueryField::path &&
                           *field != SearchQueryField::tag))
                return false;
        }
        return true;
    } catch (const std::exception&) {
        // Text that makes the compilation throw is treated as a description, so the exception
        // never reaches the field.
        return false;
    }
}

}  // namespace

QuerySyntaxPresentation searchFieldPresentation(std::string_view text, SearchScope scope, bool showsScopeMenu) {
    // The empty presentation has neither tokens nor a diagnostic, so a description is not
    // underlined for its syntax.
    if (scope == SearchScope::images && !visualScopeTextIsTagQuery(text)) return {};
    const CanonicalSearchParseResult parse = CanonicalSearchQueryParser::parse(text);
    return QuerySyntaxPresentation::derive(parse, searchFieldQueryCapabilities(parse, scope, showsScopeMenu).supportedFields);
}

const CanonicalSearchCapabilities& searchFieldQueryCapabilities(const CanonicalSearchParseResult& parse, SearchScope scope,
                                                                bool showsScopeMenu) {
    // An incomplete or invalid parse falls back to the scope's capabilities; the query is tested
    // before it is dereferenced.
    const bool tagQuery = parse.kind == CanonicalSearchParseResult::Kind::valid && parse.query &&
                          parse.query->expression.containsTagClause();
    return tagQuery ? CanonicalSearchCapabilities::transcriptQuery() : searchFieldCapabilities(scope, showsScopeMenu);
}

std::string searchFieldHelp(SearchScope scope, bool showsScopeMenu, const QuerySyntaxPresentation& presentation) {
    std::string help = showsScopeMenu
                           ? "Search scope: " + title(scope) + ". Choose another scope from the search menu."
                           : std::string("Search source names in this Moment Watch.");
    if (const auto message = presentation.message()) help += " " + *message;
    return help;
}

std::optional<SearchScopeMenuModel> SearchScopeMenuModel::make(SearchScope scope, bool showsScopeMenu,
                                                               const std::vector<SearchScope>& availableScopes) {
    if (!showsScopeMenu) return std::nullopt;
    SearchScopeMenuModel menu;
    for (SearchScope item : availableScopes) menu.items.push_back({title(item), rawValue(item), item == scope});
    return menu;
}

std::optional<SearchScope> SearchScopeMenuModel::chosenScope(std::string_view raw) { return fromRawValue<SearchScope>(raw); }

bool SearchScopeMenuConfiguration::needsReplacement(SearchScope scope, bool showsScopeMenu,
                                                    const std::vector<SearchScope>& availableScopes) const {
    // The stored values start as empty optionals, which equal no value, so the answer is true
    // until the first store(). The scopes are compared in order: the same ones rearranged also ask
    // for a new menu.
    return !(m_scope == scope && m_showsScopeMenu == showsScopeMenu && m_availableScopes == availableScopes);
}

void SearchScopeMenuConfiguration::store(SearchScope scope, bool showsScopeMenu, std::vector<SearchScope> availableScopes) {
    m_scope = scope;
    m_showsScopeMenu = showsScopeMenu;
    m_availableScopes = std::move(availableScopes);
}

bool RecordedFocusRequest::honour(std::int64_t captured, std::int64_t current, bool inWindow) {
    // With 3 captured and 4 current this fails and records nothing, so 4 can still be honoured on
    // its own turn. A request refused outside a window also stays open, while one already applied
    // is refused by wanted().
    if (current != captured || !wanted(captured, inWindow)) return false;
    m_applied = captured;
    return true;
}

QRectF OutsideClickTracker::nearFieldRect(const QRectF& field) {
    // The width takes both side margins because the left edge has moved: a field at (100, 50)
    // sized 200 by 30 gives (76, 38) sized 388 by 54.
    return QRectF(field.left() - kLeftSlop, field.top() - kVerticalSlop, field.width() + kLeftSlop + kRightSlop,
                  field.height() + 2 * kVerticalSlop);
}

OutsideClickTracker::Press OutsideClickTracker::press(QPointF at, const QRectF& field,
                                                      const std::optional<QRectF>& scopeButton) {
    // Each press forgets the one before, so only an outside press leaves a point for release() to
    // measure from.
    m_pending.reset();
    // Tested before the margins, so a point inside both rects counts as the button.
    if (scopeButton && scopeButton->contains(at)) return Press::scopeButton;
    if (nearFieldRect(field).contains(at)) return Press::nearField;
    m_pending = at;
    return Press::outside;
}

bool OutsideClickTracker::release(QPointF at) {
    if (!m_pending) return false;
    const QPointF from = *m_pending;
    // Cleared before the distance is judged, so a drag uses up its press too and a second release
    // answers false.
    m_pending.reset();
    // Straight-line distance, limit included: 3 across and 2 down is about 3.6 and ends the edit,
    // 3 and 3 is about 4.2 and does not.
    return std::hypot(at.x() - from.x(), at.y() - from.y()) <= kReleaseDistance;
}

QuerySyntaxPresentation queryFieldPresentation(std::string_view text, const CanonicalSearchCapabilities& capabilities,
                                               bool literal) {
    if (literal) return {};
    return QuerySyntaxPresentation::derive(CanonicalSearchQueryParser::parse(text), capabilities.supportedFields);
}

std::string queryFieldHelp(bool literal, const QuerySyntaxPresentation& presentation) {
    // Here the problem replaces the general sentence, whereas searchFieldHelp() appends it.
    if (const auto message = presentation.message()) return *message;
    return literal ? "Literal text search. AND, OR, NOT and quotation marks are searched as written."
                   : "Boolean operators are emphasized while the query text remains unchanged.";
}

QueryFieldCommand queryFieldCommand(QueryFieldKey key, bool shift, bool hasSubmit, bool hasCancel) {
    // Return without a submit action falls through to notHandled, with or without Shift.
    if (key == QueryFieldKey::returnKey && hasSubmit)
        return shift ? QueryFieldCommand::submitWithShift : QueryFieldCommand::submit;
    if (key == QueryFieldKey::escape && hasCancel) return QueryFieldCommand::cancel;
    return QueryFieldCommand::notHandled;
}

}  // namespace tovrin
