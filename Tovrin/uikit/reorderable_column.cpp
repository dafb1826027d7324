/*
 * Turns presses on rows into drags and drops into the moved signal, and can publish where the rows
 * stand. The column's event filter remembers a left press, and a long enough move starts a drag
 * whose payload names this column and the row's offset. The drop handlers parse that payload and
 * pass it to dropRow, which emits moved without touching the list. Offsets are indexes into
 * m_rows, so it has to match the layout order. Once publishRowGeometry has been called, each
 * change to the rows also asks the follower for a fresh text.
 */
#include "Tovrin/uikit/reorderable_column.h"

#include "Tovrin/uikit/automation.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tovrin {

namespace {

// The payload names the column too, so a row of another column is refused.
QByteArray payload(const ReorderableColumn* column, int offset) {
    // A column at address 4096 dragging its third row gives "4096:2". The address serves as an
    // identity and is compared as digits, never turned back into a pointer.
    return QByteArray::number(reinterpret_cast<quintptr>(column)) + ':' + QByteArray::number(offset);
}

// A missing format, a wrong number of parts, another column's address and an unreadable number all
// give -1, so callers need only test for a negative result.
int offsetIn(const ReorderableColumn* column, const QMimeData* data) {
    if (!data || !data->hasFormat(ReorderableColumn::kMimeType)) return -1;
    const QList<QByteArray> parts = data->data(ReorderableColumn::kMimeType).split(':');
    if (parts.size() != 2 || parts[0] != QByteArray::number(reinterpret_cast<quintptr>(column))) return -1;
    bool ok = false;
    const int offset = parts[1].toInt(&ok);
    return ok ? offset : -1;
}

}  // namespace

// Republishes the row geometry on the next turn after anything that can move
// a row in its window or rename it: the rows' own layout and identifiers, and
// every ancestor's moves and resizes (a scroll moves the list under the
// viewport).
class RowGeometryFollower final : public QObject {
public:
    RowGeometryFollower(ReorderableColumn* column, std::function<void()> publish)
        : QObject(column), m_column(column), m_publish(std::move(publish)) {
        column->installEventFilter(this);
        followAncestors();
    }

    void follow(QObject* row) { row->installEventFilter(this); }

    void soon() {
        // A burst of layout events leads to one publish: requests made while one is queued are
        // dropped, and the queued one reads the geometry when it runs.
        if (m_pending) return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before publishing, so a change that happens during the publish can queue
            // another. With this as the timer's context, nothing fires after the follower is
            // destroyed.
            m_pending = false;
            m_publish();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Show:
            // The column or one of its ancestors may have new ancestors.
            followAncestors();
            soon();
            break;
        case QEvent::Hide:
        case QEvent::DynamicPropertyChange:  // a row's identifier
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::LayoutRequest: soon(); break;
        default: break;
        }
        return false;
    }

private:
    void followAncestors() {
        // installEventFilter ignores a filter already installed.
        for (QWidget* at = m_column->parentWidget(); at; at = at->parentWidget()) at->installEventFilter(this);
    }

    ReorderableColumn* m_column;
    std::function<void()> m_publish;
    bool m_pending = false;
};

ReorderableColumn::ReorderableColumn(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    setAcceptDrops(true);
}

void ReorderableColumn::addRow(QWidget* row, bool draggable) {
    m_column->addWidget(row);
    m_rows.push_back(row);
    if (RowGeometryFollower* follower = m_geometryFollower) {
        follower->follow(row);
        follower->soon();
    }
    if (!draggable) return;
    // Children are listed once, here; a child added to the row later gets no filter of its own.
    row->installEventFilter(this);
    // A press on the row's button reaches the filter through its children.
    for (QWidget* child : row->findChildren<QWidget*>()) child->installEventFilter(this);
}

void ReorderableColumn::clearRows() {
    m_pressed = nullptr;
    // Deleting a widget also takes it out of its layout, so only the vector is left to clear.
    for (QWidget* row : m_rows) delete row;
    m_rows.clear();
    if (m_geometryFollower) m_geometryFollower->soon();
}

void ReorderableColumn::removeRow(QWidget* row) {
    const auto found = std::find(m_rows.begin(), m_rows.end(), row);
    if (found == m_rows.end()) return;
    m_rows.erase(found);
    // The press may be held on a child that dies with the row, so descendants are checked too, and
    // before the delete.
    if (m_pressed == row || (m_pressed && row->isAncestorOf(qobject_cast<QWidget*>(m_pressed)))) m_pressed = nullptr;
    delete row;
    if (m_geometryFollower) m_geometryFollower->soon();
}

void ReorderableColumn::arrangeRows(const std::vector<QWidget*>& order) {
    if (order == m_rows) return;
    for (std::size_t i = 0; i < order.size(); ++i) {
        QWidget* row = order[i];
        if (std::find(m_rows.begin(), m_rows.end(), row) == m_rows.end()) continue;
        // Filling from index 0 upwards settles one place per step. With A, B, C and the order C,
        // A, B, the first step already gives C, A, B, and the next two put A and B back where they
        // stand.
        m_column->removeWidget(row);
        m_column->insertWidget(int(i), row);
    }
    m_rows = order;
    if (m_geometryFollower) m_geometryFollower->soon();
}

int ReorderableColumn::offsetOf(const QObject* object) const {
    // The filter may report a button inside a row, so the search climbs the parents until it meets
    // a row.
    for (const QObject* at = object; at; at = at->parent()) {
        const auto found = std::find(m_rows.begin(), m_rows.end(), at);
        if (found != m_rows.end()) return int(found - m_rows.begin());
    }
    return -1;
}

int ReorderableColumn::destinationAt(int y) const {
    // With three rows 20 high the middles are at 9, 29 and 49: a drop at 15 gives 1, and one at 60
    // gives 3, after the last row.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (y < m_rows[i]->geometry().center().y()) return int(i);
    return int(m_rows.size());
}

void ReorderableColumn::publishRowGeometry(const QString& probeIdentifier) {
    // A second call changes nothing, so the first probe identifier stays.
    if (m_geometry) return;
    m_geometry = new Probe(probeIdentifier, this);
    auto* follower = new RowGeometryFollower(this, [this] { m_geometry->setText(rowGeometry()); });
    m_geometryFollower = follower;
    // Rows already present are followed here; addRow takes care of those that come later.
    for (QWidget* row : m_rows) follower->follow(row);
    follower->soon();
}

QString ReorderableColumn::rowGeometry() const {
    QStringList rows;
    for (const QWidget* row : m_rows) {
        const QString identifier = automationIdentifier(row);
        if (identifier.isEmpty() || !row->isVisible()) continue;
        // A row "fav" at 10,40 in its window, 200 wide and 24 high, is written as
        // "fav=10,40,200,24".
        const QPoint at = row->mapTo(row->window(), QPoint(0, 0));
        // Concatenated: an identifier holds a name, which may hold "%1".
        rows << identifier + QStringLiteral("=%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(row->width()).arg(row->height());
    }
    return rows.join(QLatin1Char(';'));
}

void ReorderableColumn::dropRow(int from, int destination) {
    if (from < 0 || from >= int(m_rows.size())) return;
    // Clamped before the comparison below: with three rows, from 2 and destination 9 becomes 3,
    // the row's own place, and emits nothing, while from 0 emits moved(0, 3).
    destination = std::clamp(destination, 0, int(m_rows.size()));
    // Before itself or before its successor leaves the list as it is.
    if (destination == from || destination == from + 1) return;
    emit moved(from, destination);
}

bool ReorderableColumn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            m_pressed = watched;
            m_pressAt = press->globalPosition().toPoint();
        }
    } else if (event->type() == QEvent::MouseMove && m_pressed == watched) {
        const auto* move = static_cast<QMouseEvent*>(event);
        if (!(move->buttons() & Qt::LeftButton) ||
            (move->globalPosition().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        const int offset = offsetOf(watched);
        // Cleared before the drag starts, so further moves from the same press cannot start a
        // second one.
        m_pressed = nullptr;
        if (offset < 0) return false;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setData(kMimeType, payload(this, offset));
        drag->setMimeData(data);
        drag->setPixmap(m_rows[std::size_t(offset)]->grab());
        // The drag runs its own event loop: the owner may rebuild the rows meanwhile.
        QPointer<QWidget> pressed = qobject_cast<QWidget*>(watched);
        // Returns only when the drag ends; a drop on this column emits moved from inside this
        // call.
        drag->exec(Qt::MoveAction);
        // The press ended in the drag: the row's button must not click.
        if (pressed) pressed->setAttribute(Qt::WA_UnderMouse, false);
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressed = nullptr;
    }
    return false;
}

void ReorderableColumn::dragEnterEvent(QDragEnterEvent* event) {
    if (offsetIn(this, event->mimeData()) < 0) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ReorderableColumn::dragMoveEvent(QDragMoveEvent* event) {
    if (offsetIn(this, event->mimeData()) < 0) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ReorderableColumn::dropEvent(QDropEvent* event) {
    const int from = offsetIn(this, event->mimeData());
    if (from < 0) return event->ignore();
    event->setDropAction(Qt::MoveAction);
    // The drop counts as accepted even if dropRow then finds the row in its own place.
    event->accept();
    dropRow(from, destinationAt(event->position().toPoint().y()));
}

}  // namespace tovrin
