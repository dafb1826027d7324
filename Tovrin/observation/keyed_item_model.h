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
#include <stdexcept>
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
    // Several runs of removals, or of insertions, come top down between
    // these two, so the values can be merged in one pass rather than
    // shifted once per run.
    virtual void beginMerge() {}
    virtual void endMerge() {}
    virtual bool updateValue(int row, int incoming) = 0;          // true when it differed
    // The values reordered: new row i takes the value of old row oldRows[i].
    virtual void permuteValues(const std::vector<int>& oldRows) = 0;

    // The diff of the current ids to `incoming` (unique), in rows.
    void applyIds(const std::vector<QString>& incoming);
    // The same with each id's place in `incoming` already known.
    void applyIds(const std::vector<QString>& incoming, QHash<QString, int> wanted);

private:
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

    // Whole once apply() has returned (not from slots connected to its row
    // signals; itemAt() answers there too).
    const std::vector<Item>& items() const { return m_items; }
    const Item& itemAt(int row) const {
        if (row < 0 || row >= rowCount()) throw std::out_of_range("KeyedListModel::itemAt");
        return value(static_cast<std::size_t>(row));
    }

    void apply(std::vector<Item> items) {
        std::vector<QString> ids;
        ids.reserve(items.size());
        QHash<QString, int> seen;
        seen.reserve(static_cast<qsizetype>(items.size()));
        std::vector<bool> repeated;
        for (std::size_t i = 0; i < items.size(); ++i) {
            QString id = m_idOf(items[i]);
            if (seen.contains(id)) {
                if (repeated.empty()) repeated.resize(items.size(), false);
                repeated[i] = true;
                continue;
            }
            seen.insert(id, static_cast<int>(ids.size()));
            ids.push_back(std::move(id));
        }
        if (!repeated.empty()) {
            // Only a list with repeats is compacted.
            std::size_t kept = 0;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (!repeated[i]) {
                    if (kept != i) items[kept] = std::move(items[i]);
                    ++kept;
                }
            items.erase(items.begin() + static_cast<long>(kept), items.end());
        }
        m_incoming = std::move(items);
        applyIds(ids, std::move(seen));
        m_incoming.clear();
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        if (role == IdentityRole) return idAt(index.row());
        const Item& item = value(static_cast<std::size_t>(index.row()));
        if (role == AccessibilityIdentifierRole) {
            const QVariant named = m_cell(item, index.column(), role);
            return named.isValid() ? named : QVariant(idAt(index.row()));
        }
        return m_cell(item, index.column(), role);
    }

protected:
    void eraseValues(int first, int last) override {
        if (!m_merging) {
            m_items.erase(m_items.begin() + first, m_items.begin() + last + 1);
            return;
        }
        carryOver(static_cast<std::size_t>(first) - m_merged.size());
        m_carried += static_cast<std::size_t>(last - first + 1);
    }
    void moveValue(int from, int to) override { moveOne(m_items, from, to); }
    void insertValues(int row, int firstNew, int count) override {
        const auto fresh = m_incoming.begin() + firstNew;
        if (!m_merging) {
            m_items.insert(m_items.begin() + row, std::make_move_iterator(fresh), std::make_move_iterator(fresh + count));
            return;
        }
        // Rows above `row` are final: the old values up to it follow the
        // merged ones, then the new run.
        carryOver(static_cast<std::size_t>(row) - m_merged.size());
        m_merged.insert(m_merged.end(), std::make_move_iterator(fresh), std::make_move_iterator(fresh + count));
    }
    void beginMerge() override {
        m_merged.clear();
        m_merged.reserve(m_items.size() + m_incoming.size());
        m_carried = 0;
        m_merging = true;
    }
    void endMerge() override {
        carryOver(m_items.size() - m_carried);
        m_items = std::move(m_merged);
        m_merged = {};
        m_merging = false;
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
    // While merging, the list is the merged rows, then the old ones not yet carried.
    const Item& value(std::size_t row) const {
        if (!m_merging) return m_items[row];
        return row < m_merged.size() ? m_merged[row] : m_items[row - m_merged.size() + m_carried];
    }
    void carryOver(std::size_t count) {
        const auto first = m_items.begin() + static_cast<long>(m_carried);
        m_merged.insert(m_merged.end(), std::make_move_iterator(first), std::make_move_iterator(first + static_cast<long>(count)));
        m_carried += count;
    }

    IdOf m_idOf;
    Cell m_cell;
    Same m_same;
    std::vector<Item> m_items;
    std::vector<Item> m_incoming;
    std::vector<Item> m_merged;
    std::size_t m_carried = 0;
    bool m_merging = false;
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
