#pragma once
// A column of rows the user can drag into a new order. A row dragged past
// the start distance carries its offset; a drop between rows answers
// `moved` with that offset and the destination offset counted in the list
// before the move (the row lands before the row that was there; the count
// of rows puts it last). The column changes nothing itself: its owner
// applies the move to its list and lays the rows out again.
//
//   auto* column = new ReorderableColumn;
//   column->addRow(row);                    // in list order
//   connect(column, &ReorderableColumn::moved, [&](int from, int to) { state.moveFavorites({from}, to); });
//
// Drags of files pass through to the rows (drop targets of their own).
// Main thread only.

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace tovrin {

class Probe;
class RowGeometryFollower;

class ReorderableColumn final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kMimeType = "application/x-tovrin-row-offset";

    explicit ReorderableColumn(QWidget* parent = nullptr);

    // Appends a row; rows whose drag should not move them are added with
    // draggable false (they still count as offsets).
    void addRow(QWidget* row, bool draggable = true);
    void clearRows();
    // Deletes one row; the rows after it move up an offset.
    void removeRow(QWidget* row);
    // Lays the rows out in this order: the same rows, rearranged.
    void arrangeRows(const std::vector<QWidget*>& order);
    const std::vector<QWidget*>& rows() const { return m_rows; }

    // The destination offset of a drop at y (in the column's coordinates):
    // before the first row whose middle lies below y, else the count.
    int destinationAt(int y) const;
    // What a drop would hand `moved`, also for tests: from is ignored unless
    // it names a row, and a drop onto its own place is no move.
    void dropRow(int from, int destination);

    // For pointers driven from outside: a probe `probeIdentifier` holding
    // each row's automation identifier and rectangle in window coordinates,
    // "identifier=x,y,w,h" joined by ";" in row order (rows without an
    // identifier and rows not shown left out). It follows the rows as they change and as the
    // column moves in its window (layout, scrolling, resizing).
    void publishRowGeometry(const QString& probeIdentifier);
    // The probe's text as it stands now.
    QString rowGeometry() const;

signals:
    void moved(int from, int destination);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int offsetOf(const QObject* row) const;

    QVBoxLayout* m_column;
    std::vector<QWidget*> m_rows;
    QPoint m_pressAt;
    QObject* m_pressed = nullptr;
    Probe* m_geometry = nullptr;
    RowGeometryFollower* m_geometryFollower = nullptr;
};

}  // namespace tovrin
