/*
 * Feeds match rows and section headings to views through m_model, along with which matches are
 * selected and focused. m_model calls cell() for its data, and cell() looks up selection and focus
 * in this object, not in the row. present() therefore replaces the rows and that state together,
 * then touches the matches whose state changed.
 */
#include "Tovrin/searchresults/match_list_model.h"

#include "TovrinInteractionTypes/tovrin_accessibility_state.h"

#include <algorithm>
#include <iterator>

namespace tovrin {

AttributedText matchTitle(const SearchMatch& match) {
    const MatchTitleSource source = matchTitleSource(match);
    if (source.isSnippet) return highlightedSnippet(source.text);
    return AttributedText{QString::fromStdString(source.text), {}};
}

MatchListModel::MatchListModel(QObject* parent)
    : QObject(parent),
      m_model([](const MatchListRow& row) { return QString::fromStdString(row.id()); },
              [this](const MatchListRow& row, int, int role) { return cell(row, role); }) {}

QVariant MatchListModel::cell(const MatchListRow& row, int role) const {
    // A section row answers with its title or nothing and returns here, before its match is read.
    if (row.isSection()) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case SectionTitleRole: return QString::fromStdString(*row.sectionTitle);
        default: return {};
        }
    }
    const SearchMatch& match = row.match;
    switch (role) {
    case Qt::DisplayRole: return matchTitle(match).text;
    case Qt::AccessibleTextRole: return QString::fromStdString(matchAccessibleText(match));
    case KeyedItemModel::AccessibilityIdentifierRole: return QString::fromStdString(matchAccessibilityIdentifier(match));
    case Qt::ToolTipRole: return QString::fromStdString(matchActionHelp(match));
    case Qt::AccessibleDescriptionRole: {
        const std::string id = match.id();
        return QString::fromStdString(TovrinAccessibilityState::value(isSelected(id), isFocused(id)));
    }
    case SelectedRole: return isSelected(match.id());
    case FocusedRole: return isFocused(match.id());
    default: return {};
    }
}

void MatchListModel::touch(const std::string& id) {
    const QModelIndex index = indexOf(id);
    // An identifier whose row is gone, such as a match deselected because it left the results, has
    // no valid index and is passed over.
    if (index.isValid()) emit m_model.dataChanged(index, index);
}

void MatchListModel::present(std::vector<MatchListRow> rows, std::set<std::string> selected,
                             std::optional<std::string> focused) {
    // The identifiers are collected first because the rows are moved into the model below.
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const MatchListRow& row : rows)
        if (!row.isSection()) ids.push_back(row.match.id());
    m_matchIDs = std::move(ids);
    // The rows first, so a changed selection touches rows that exist.
    m_model.apply(std::move(rows));
    std::vector<std::string> touched;
    // Both sets are sorted, as this algorithm requires. Going from {a, b} to {b, c} touches a and
    // c, while b keeps its state.
    std::set_symmetric_difference(m_selected.begin(), m_selected.end(), selected.begin(), selected.end(),
                                  std::back_inserter(touched));
    if (focused != m_focused) {
        if (m_focused) touched.push_back(*m_focused);
        if (focused) touched.push_back(*focused);
    }
    // Stored before the touches, since a view may call cell() while dataChanged is being emitted
    // and must get the new state.
    m_selected = std::move(selected);
    m_focused = std::move(focused);
    for (const std::string& id : touched) touch(id);
}

}  // namespace tovrin
