#pragma once
// An item model over a list of values with a stable identity (a URL, an
// id). Applying a new list removes, moves, inserts and updates only the rows
// that differ (moves kept to the fewest: everything outside the longest run
// already in order stays put; a re-sort is one layout change), never a
// reset, so selection, current index and scroll position survive an update.
//
//   KeyedListModel<FileItem> model(
//       [](const FileItem& f) { return f.id; },
//       [](const FileItem& f, int column, int role) -> QVariant { ... }, 3);
//   model.apply(snapshot.items);
//   SelectionBridge selection(view->selectionModel(), model, [&](std::vector<QString> ids) { state.select(ids); });
//   selection.setSelectedIds(state.selection());   // programmatic, not echoed back
//
// Each row answers IdentityRole with its id and AccessibilityIdentifierRole
// with the identifier automation finds it by (the cell function's answer
// for that role, else the id). Ids repeated in a list keep their first
// place. Main thread only.

#include <QAbstractTableModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace tovrin {

// Moves one element from `from` to `to` (both counted in the same list),
// shifting only the elements between them.
template <typename T>
void moveOne(std::vector<T>& list, int from, int to) {
    const auto first = list.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else if (to < from)
        std::rotate(first + to, first + from, first + from + 1);
}

class KeyedItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int IdentityRole = Qt::UserRole + 0x4B00;
    static constexpr int AccessibilityIdentifierRole = Qt::UserRole + 0x4B01;

    explicit KeyedItemModel(int columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setHeaders(QStringList headers) { m_headers = std::move(headers); }
    const std::vector<QString>& ids() const { return m_ids; }
    QString idAt(int row) const;
    // -1 when the id is not listed. Answers for the new list once apply()
    // has returned (not from slots connected to its row signals).
    int rowOf(const QString& id) const;
    QModelIndex indexOf(const QString& id, int column = 0) const;

    // What the last apply did, for tests and diagnostics.
    struct Operations {
        int removed = 0, moved = 0, inserted = 0, updated = 0;
    };
    const Operations& lastOperations() const { return m_last; }
    // Whether the last apply sent its moves as one layout change.
    bool lastMovesWereLayoutChange() const { return m_lastLayoutChange; }
    // The ids of the rows the last apply updated in place, in row order
    // (moved rows included, inserted ones not).
    const std::vector<QString>& lastUpdatedIds() const { return m_updatedIds; }

    // More moves than this go out as one layout change (selection, current
    // index and persistent indexes mapped) rather than a move signal each.
    static constexpr int kMoveSignalLimit = 64;

protected:
    // Hooks the typed model keeps its values in step with.
    virtual void eraseValues(int first, int last) = 0;
    virtual void moveValue(int from, int to) = 0;                  // `to` counted after removal
    virtual void insertValues(int row, int firstNew, int count) = 0;  // from the incoming list
    virtual bool updateValue(int row, int incoming) = 0;          // true when it differed
    // The values reordered: new row i takes the value of old row oldRows[i].
    virtual void permuteValues(const std::vector<int>& oldRows) = 0;

    // The diff of the current ids to `incoming` (unique), in rows.
    void applyIds(const std::vector<QString>& incoming);

private:
    void reindex(int from);
    void moveSurvivors(std::vector<int>& order, const std::vector<signed char>& fate);
    void reorderSurvivors(std::vector<int>& order, int moving);

    int m_columns;
    QStringList m_headers;
    std::vector<QString> m_ids;
    QHash<QString, int> m_rows;
    Operations m_last;
    std::vector<QString> m_updatedIds;
    bool m_lastLayoutChange = false;
};

template <typename Item>
class KeyedListModel final : public KeyedItemModel {
public:
    using IdOf = std::function<QString(const Item&)>;
    using Cell = std::function<QVariant(const Item&, int column, int role)>;
    using Same = std::function<bool(const Item&, const Item&)>;

    KeyedListModel(IdOf idOf, Cell cell, int columns = 1, Same same = {}, QObject* parent = nullptr)
        : KeyedItemModel(columns, parent), m_idOf(std::move(idOf)), m_cell(std::move(cell)),
          m_same(same ? std::move(same) : Same([](const Item& a, const Item& b) { return a == b; })) {}

    const std::vector<Item>& items() const { return m_items; }
    const Item& itemAt(int row) const { return m_items.at(static_cast<std::size_t>(row)); }

    void apply(std::vector<Item> items) {
        std::vector<QString> ids;
        ids.reserve(items.size());
        QHash<QString, int> seen;
        seen.reserve(static_cast<qsizetype>(items.size()));
        std::vector<Item> unique;
        unique.reserve(items.size());
        for (auto& item : items) {
            QString id = m_idOf(item);
            if (seen.contains(id)) continue;
            seen.insert(id, 0);
            ids.push_back(std::move(id));
            unique.push_back(std::move(item));
        }
        m_incoming = std::move(unique);
        applyIds(ids);
        m_incoming.clear();
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(m_items.size())) return {};
        if (role == IdentityRole) return idAt(index.row());
        const Item& item = m_items[static_cast<std::size_t>(index.row())];
        if (role == AccessibilityIdentifierRole) {
            const QVariant named = m_cell(item, index.column(), role);
            return named.isValid() ? named : QVariant(idAt(index.row()));
        }
        return m_cell(item, index.column(), role);
    }

protected:
    void eraseValues(int first, int last) override {
        m_items.erase(m_items.begin() + first, m_items.begin() + last + 1);
    }
    void moveValue(int from, int to) override { moveOne(m_items, from, to); }
    void insertValues(int row, int firstNew, int count) override {
        m_items.insert(m_items.begin() + row, std::make_move_iterator(m_incoming.begin() + firstNew),
                       std::make_move_iterator(m_incoming.begin() + firstNew + count));
    }
    void permuteValues(const std::vector<int>& oldRows) override {
        std::vector<Item> reordered;
        reordered.reserve(oldRows.size());
        for (int row : oldRows) reordered.push_back(std::move(m_items[static_cast<std::size_t>(row)]));
        m_items = std::move(reordered);
    }
    bool updateValue(int row, int incoming) override {
        Item& stored = m_items[static_cast<std::size_t>(row)];
        Item& fresh = m_incoming[static_cast<std::size_t>(incoming)];
        if (m_same(stored, fresh)) return false;
        stored = std::move(fresh);
        return true;
    }

private:
    IdOf m_idOf;
    Cell m_cell;
    Same m_same;
    std::vector<Item> m_items;
    std::vector<Item> m_incoming;
};

// The ids of the selected rows, in row order.
std::vector<QString> selectedIds(const QItemSelectionModel& selection);
// Selects exactly the rows of `ids` (whole rows; unknown ids ignored); the
// current index moves to the first of them unless `keepCurrent`.
void selectIds(QItemSelectionModel& selection, const std::vector<QString>& ids, bool keepCurrent = false);

// Keeps a view's selection and a state's selection in step: user changes
// reach `changed` with the selected ids; setSelectedIds selects without
// calling it back. Model updates that keep the selected rows are no change.
class SelectionBridge final : public QObject {
    Q_OBJECT
public:
    SelectionBridge(QItemSelectionModel* selection, std::function<void(std::vector<QString>)> changed,
                    QObject* parent = nullptr);

    void setSelectedIds(const std::vector<QString>& ids);
    std::vector<QString> selected() const { return selectedIds(*m_selection); }

private:
    QItemSelectionModel* m_selection;
    std::function<void(std::vector<QString>)> m_changed;
    std::vector<QString> m_last;
    bool m_applying = false;
};

}  // namespace tovrin
