/*
 * Turns the difference between the current id list and an incoming one into row signals, in a
 * fixed sequence: removals, moves, insertions, then updates. Each pass relies on the one before
 * it, so by the update pass a row number is also a place in the incoming list. The base class owns
 * the ids and the signals, while virtual hooks called between each begin and end signal let the
 * derived class change its values in the same steps. The free functions and the bridge at the end
 * translate between a selection of rows and a list of ids, so that callers never hold row numbers.
 */
#include "Tovrin/observation/keyed_item_model.h"

#include <algorithm>

namespace tovrin {

namespace {

// Marks the members of one longest strictly increasing run of `values`.
std::vector<bool> longestIncreasingRun(const std::vector<int>& values) {
    // The members need not be adjacent. For {2, 0, 1, 3} the tails end up at indexes 1, 2, 3, so
    // 0, 1, 3 are marked and only the 2 is left to move. The binary search keeps this at O(n log
    // n).
    const std::size_t n = values.size();
    std::vector<int> tails;       // index into values of the tail of each length
    std::vector<int> previous(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&](int index, int value) { return values[static_cast<std::size_t>(index)] < value; });
        // Links to the best run one shorter as it stands now; later values may replace that tail,
        // but the link stays valid.
        if (at != tails.begin()) previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(static_cast<int>(i));
        else
            *at = static_cast<int>(i);
    }
    std::vector<bool> member(n, false);
    // The last tail ends the longest run; following the links back marks the rest. An empty input
    // starts at -1 and marks nothing.
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[static_cast<std::size_t>(i)])
        member[static_cast<std::size_t>(i)] = true;
    return member;
}

}  // namespace

KeyedItemModel::KeyedItemModel(int columns, QObject* parent) : QAbstractTableModel(parent), m_columns(columns) {}

int KeyedItemModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so any valid parent reports none.
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

int KeyedItemModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant KeyedItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QHash<int, QByteArray> KeyedItemModel::roleNames() const {
    auto names = QAbstractTableModel::roleNames();
    names.insert(IdentityRole, "identity");
    names.insert(AccessibilityIdentifierRole, "accessibilityIdentifier");
    return names;
}

QString KeyedItemModel::idAt(int row) const {
    return row >= 0 && row < static_cast<int>(m_ids.size()) ? m_ids[static_cast<std::size_t>(row)] : QString();
}

// Reads m_rows, which applyIds replaces only after the insertions, whereas idAt reads m_ids, which
// changes with each signal.
int KeyedItemModel::rowOf(const QString& id) const { return m_rows.value(id, -1); }

QModelIndex KeyedItemModel::indexOf(const QString& id, int column) const {
    const int row = rowOf(id);
    return row < 0 ? QModelIndex() : index(row, column);
}

// Walks the new list in order, so everything up to `predecessor` is already in its final relative
// order. For order {2, 0, 1, 3} only new index 2 moves: from row 0 to before row 3, which leaves
// it at row 2.
void KeyedItemModel::moveSurvivors(std::vector<int>& order, const std::vector<signed char>& fate) {
    // The current row of each new-list index, kept in step with every move
    // over the rows it shifts.
    std::vector<int> rowOfWanted(fate.size(), -1);
    for (std::size_t row = 0; row < order.size(); ++row) rowOfWanted[static_cast<std::size_t>(order[row])] = static_cast<int>(row);
    int predecessor = -1;  // new-list index of the last survivor placed
    for (std::size_t next = 0; next < fate.size(); ++next) {
        if (fate[next] < 0) continue;  // new: inserted below
        const int wantedIndex = static_cast<int>(next);
        if (fate[next] == 0) {
            const int from = rowOfWanted[next];
            const int before = predecessor < 0 ? 0 : rowOfWanted[static_cast<std::size_t>(predecessor)] + 1;
            // Qt rejects a move onto the row's own place, so beginMoveRows must not be called for
            // one; such a row is not counted as moved either.
            if (from != before && from + 1 != before) {
                beginMoveRows(QModelIndex(), from, from, QModelIndex(), before);
                // Qt counts the destination with the row still in the list, while the hooks count
                // it after removal, hence one less for a move downwards.
                const int to = from < before ? before - 1 : before;
                moveOne(m_ids, from, to);
                moveOne(order, from, to);
                moveValue(from, to);
                for (int row = std::min(from, to); row <= std::max(from, to); ++row)
                    rowOfWanted[static_cast<std::size_t>(order[static_cast<std::size_t>(row)])] = row;
                endMoveRows();
                ++m_last.moved;
            }
        }
        predecessor = wantedIndex;
    }
}

void KeyedItemModel::reorderSurvivors(std::vector<int>& order, int moving) {
    // The survivors sorted by their new-list index, by placing each in a
    // table as long as the new list: linear.
    const std::size_t n = order.size();
    // For order {5, 0, 3} this becomes {1, 2, 0}: old row 1 comes first, then 2, then 0. The
    // inverse, newRowOfOld, is then {2, 0, 1}.
    std::vector<int> rowOfRank;  // old row of each survivor in its new order
    {
        int span = 0;
        for (int wantedIndex : order) span = std::max(span, wantedIndex + 1);
        std::vector<int> oldRowOfWanted(static_cast<std::size_t>(span), -1);
        for (std::size_t row = 0; row < n; ++row) oldRowOfWanted[static_cast<std::size_t>(order[row])] = static_cast<int>(row);
        rowOfRank.reserve(n);
        for (int row : oldRowOfWanted)
            if (row >= 0) rowOfRank.push_back(row);
    }
    std::vector<int> newRowOfOld(n);
    for (std::size_t rank = 0; rank < n; ++rank) newRowOfOld[static_cast<std::size_t>(rowOfRank[rank])] = static_cast<int>(rank);

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, because its receivers may create persistent indexes in response, and
    // those have to be mapped too. `after` must match this list entry by entry.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.push_back(index.isValid() && index.row() < static_cast<int>(n)
                            ? createIndex(newRowOfOld[static_cast<std::size_t>(index.row())], index.column())
                            : QModelIndex());
    std::vector<QString> ids;
    ids.reserve(n);
    std::vector<int> reordered;
    reordered.reserve(n);
    for (int row : rowOfRank) {
        ids.push_back(std::move(m_ids[static_cast<std::size_t>(row)]));
        reordered.push_back(order[static_cast<std::size_t>(row)]);
    }
    m_ids = std::move(ids);
    order = std::move(reordered);
    // The values have to be in their new order before layoutChanged, since views read the cells
    // again on that signal.
    permuteValues(rowOfRank);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    m_last.moved += moving;
    m_lastLayoutChange = true;
}

void KeyedItemModel::applyIds(const std::vector<QString>& incoming) {
    QHash<QString, int> wanted;
    wanted.reserve(static_cast<qsizetype>(incoming.size()));
    for (std::size_t i = 0; i < incoming.size(); ++i) wanted.insert(incoming[i], static_cast<int>(i));
    applyIds(incoming, std::move(wanted));
}

// `wanted` must give every id its exact index in `incoming`, without repeats: the survivors are
// ordered by it, and it becomes m_rows at the end.
void KeyedItemModel::applyIds(const std::vector<QString>& incoming, QHash<QString, int> wanted) {
    m_last = {};
    m_updatedIds.clear();
    m_lastLayoutChange = false;

    // Removals, top down, one signal per run of neighbours.
    {
        std::vector<bool> staysAt(m_ids.size());
        int runs = 0;
        for (std::size_t row = 0; row < m_ids.size(); ++row) {
            staysAt[row] = wanted.contains(m_ids[row]);
            if (!staysAt[row] && (row == 0 || staysAt[row - 1])) ++runs;
        }
        // A single run is erased in place; only with several does collecting the values in one
        // pass pay off.
        if (runs > 1) beginMerge();
        // With {a, b, c, d, e} reduced to {a, d}, the signals are rows 1 to 2, then row 2. After a
        // removal `row` stays put, because the next old row has slid into it.
        int row = 0;  // in the list as it shrinks
        for (std::size_t old = 0; old < staysAt.size();) {
            if (staysAt[old]) {
                ++row;
                ++old;
                continue;
            }
            std::size_t end = old;
            while (end < staysAt.size() && !staysAt[end]) ++end;
            const int last = row + static_cast<int>(end - old) - 1;
            beginRemoveRows(QModelIndex(), row, last);
            m_ids.erase(m_ids.begin() + row, m_ids.begin() + last + 1);
            eraseValues(row, last);
            endRemoveRows();
            m_last.removed += last - row + 1;
            old = end;
        }
        if (runs > 1) endMerge();
    }

    // Moves: the survivors on the longest run already in the new order stay;
    // each other one goes right after its new predecessor. Many moves (a
    // re-sort) become one layout change instead, which views apply in one
    // pass where a move each would cost a pass each.
    std::vector<int> order;
    // Holds the new-list index of each surviving row. Only survivors are left by now, so every
    // lookup in `wanted` succeeds.
    order.reserve(m_ids.size());
    for (const QString& id : m_ids) order.push_back(wanted.value(id));
    const std::vector<bool> staying = longestIncreasingRun(order);
    // Per entry of the new list: -1 new, 0 moves, 1 stays.
    std::vector<signed char> fate(incoming.size(), -1);
    int moving = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        fate[static_cast<std::size_t>(order[i])] = staying[i] ? 1 : 0;
        if (!staying[i]) ++moving;
    }
    if (moving > kMoveSignalLimit)
        reorderSurvivors(order, moving);
    else if (moving > 0)
        moveSurvivors(order, fate);

    // Insertions, top down, one signal per run of new neighbours.
    std::vector<bool> inserted(incoming.size(), false);
    int runs = 0;
    for (std::size_t i = 0; i < incoming.size(); ++i)
        if (fate[i] < 0 && (i == 0 || fate[i - 1] >= 0)) ++runs;
    if (runs > 1) beginMerge();
    // Always equals `i` at the top of the loop: the survivors are in order and every new entry
    // before `i` is already in. The insertion row is therefore the entry's final row.
    int row = 0;
    for (std::size_t i = 0; i < incoming.size();) {
        if (fate[i] >= 0) {
            ++row;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < incoming.size() && fate[end] < 0) inserted[end++] = true;
        const int count = static_cast<int>(end - i);
        beginInsertRows(QModelIndex(), row, row + count - 1);
        m_ids.insert(m_ids.begin() + row, incoming.begin() + static_cast<long>(i), incoming.begin() + static_cast<long>(end));
        insertValues(row, static_cast<int>(i), count);
        endInsertRows();
        m_last.inserted += count;
        row += count;
        i = end;
    }
    if (runs > 1) endMerge();
    // The rows are now the incoming list's own places.
    if (m_last.removed > 0 || m_last.moved > 0 || m_last.inserted > 0) m_rows = std::move(wanted);

    // Updates of the rows that stayed, one signal per run of changed rows.
    int runStart = -1;
    // `end` is one past the run. Changes in rows 2, 3 and 5 give two signals, 2 to 3 and 5 to 5;
    // the call after the loop closes a run that reaches the last row.
    auto closeRun = [&](int end) {
        if (runStart < 0) return;
        emit dataChanged(index(runStart, 0), index(end - 1, m_columns - 1));
        runStart = -1;
    };
    for (std::size_t r = 0; r < incoming.size(); ++r) {
        // The test for inserted rows must come first: the typed model has moved those values out
        // of its incoming list, so comparing them again would read emptied items and could store
        // them.
        const bool changed = !inserted[r] && updateValue(static_cast<int>(r), static_cast<int>(r));
        if (changed) {
            ++m_last.updated;
            m_updatedIds.push_back(m_ids[r]);
            if (runStart < 0) runStart = static_cast<int>(r);
        } else {
            closeRun(static_cast<int>(r));
        }
    }
    closeRun(static_cast<int>(incoming.size()));
}

std::vector<QString> selectedIds(const QItemSelectionModel& selection) {
    // Only rows with all their columns selected count. They come in the order of the selection's
    // ranges, hence the sort.
    QModelIndexList rows = selection.selectedRows(0);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<QString> ids;
    ids.reserve(static_cast<std::size_t>(rows.size()));
    for (const QModelIndex& index : rows) ids.push_back(index.data(KeyedItemModel::IdentityRole).toString());
    return ids;
}

void selectIds(QItemSelectionModel& selection, const std::vector<QString>& ids, bool keepCurrent) {
    const auto* model = qobject_cast<const KeyedItemModel*>(selection.model());
    // A selection over another kind of model, such as a proxy in front of this one, is left
    // untouched.
    if (!model) return;
    std::vector<int> rows;
    for (const QString& id : ids)
        if (const int row = model->rowOf(id); row >= 0) rows.push_back(row);
    // Sorting a copy keeps the caller's order in `rows`. Rows {7, 2, 3} are selected as the ranges
    // 2 to 3 and 7 to 7, yet the current index goes to row 7.
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QItemSelection chosen;
    const int lastColumn = model->columnCount() - 1;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t end = i + 1;
        while (end < sorted.size() && sorted[end] == sorted[end - 1] + 1) ++end;
        chosen.select(model->index(sorted[i], 0), model->index(sorted[end - 1], lastColumn));
        i = end;
    }
    selection.select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current index without disturbing the selection just made. When no id is
    // known, the selection is cleared and the current index stays where it is.
    if (!keepCurrent && !rows.empty()) selection.setCurrentIndex(model->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

namespace {

std::vector<QString> sortedCopy(std::vector<QString> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

// Without a parent the bridge belongs to the selection model and goes with it. The ids selected at
// construction are the baseline and are not reported.
SelectionBridge::SelectionBridge(QItemSelectionModel* selection, std::function<void(std::vector<QString>)> changed,
                                 QObject* parent)
    : QObject(parent ? parent : selection), m_selection(selection), m_changed(std::move(changed)),
      m_last(sortedCopy(selectedIds(*selection))) {
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_applying) return;
        std::vector<QString> now = selectedIds(*m_selection);
        std::vector<QString> key = sortedCopy(now);
        // Both sides are sorted, so the same ids in another row order are no change; the callback
        // still gets them in row order.
        if (key == m_last) return;
        m_last = std::move(key);
        if (m_changed) m_changed(std::move(now));
    });
}

void SelectionBridge::setSelectedIds(const std::vector<QString>& ids) {
    // selectionChanged arrives while selectIds is still running, so the flag is enough to hold
    // back the callback.
    m_applying = true;
    selectIds(*m_selection, ids);
    m_applying = false;
    // Read back from the selection instead of taken from `ids`, which may name unlisted rows:
    // setting {a, x} with x unknown must leave {a} as the baseline, or the next comparison would
    // be against ids that were never selected.
    m_last = sortedCopy(selectedIds(*m_selection));
}

}  // namespace tovrin
