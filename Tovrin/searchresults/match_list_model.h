#pragma once
// The rows of the transcript match table and grid as a keyed item model:
// section titles ("section:Exact") and matches (their match identifier).
// New rows arrive as row inserts and a changed selection as data changes
// of the rows it touches, never a reset, so scroll and focus survive
// related matches arriving.
//
//   MatchListModel rows;
//   rows.present(matchListRows(snapshot.displayed), snapshot.selectedIDs, snapshot.focusedID);
//   view->setModel(rows.model());
//   rows.model()->data(index, Qt::ToolTipRole);   // "Play interview.mov from 01:15"
//
// Main thread only.

#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/searchresults/highlighted_snippet.h"
#include "Tovrin/searchresults/model/match_row_text.h"

#include <QObject>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

// The title of a match: its snippet with the matched runs highlighted, or
// the plain text of a file-level match.
AttributedText matchTitle(const SearchMatch& match);

class MatchListModel final : public QObject {
    Q_OBJECT
public:
    // Roles besides the accessibility ones: a title row's text, and whether
    // the row is selected (bool) or focused (bool).
    static constexpr int SectionTitleRole = Qt::UserRole + 0x4C00;
    static constexpr int SelectedRole = Qt::UserRole + 0x4C01;
    static constexpr int FocusedRole = Qt::UserRole + 0x4C02;

    explicit MatchListModel(QObject* parent = nullptr);

    KeyedListModel<MatchListRow>* model() { return &m_model; }
    const KeyedListModel<MatchListRow>* model() const { return &m_model; }

    void present(std::vector<MatchListRow> rows, std::set<std::string> selected, std::optional<std::string> focused);

    const MatchListRow& rowAt(int row) const { return m_model.itemAt(row); }
    int rowCount() const { return m_model.rowCount(); }
    // The match identifiers in row order (titles left out).
    const std::vector<std::string>& matchIDs() const { return m_matchIDs; }
    QModelIndex indexOf(const std::string& id) const { return m_model.indexOf(QString::fromStdString(id)); }
    const std::set<std::string>& selected() const { return m_selected; }
    const std::optional<std::string>& focused() const { return m_focused; }
    bool isSelected(const std::string& id) const { return m_selected.contains(id); }
    bool isFocused(const std::string& id) const { return m_focused == id; }

private:
    QVariant cell(const MatchListRow& row, int role) const;
    void touch(const std::string& id);

    KeyedListModel<MatchListRow> m_model;
    std::vector<std::string> m_matchIDs;
    std::set<std::string> m_selected;
    std::optional<std::string> m_focused;
};

}  // namespace tovrin
