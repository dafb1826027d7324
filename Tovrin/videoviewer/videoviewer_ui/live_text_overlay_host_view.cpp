/*
 * Paints the word boxes of an analysed picture and turns mouse, key and menu input into an
 * inclusive range of word indices. apply() installs an analysis, and wordRect() maps its boxes
 * into the layer for hit tests, painting and the mask alike. Selection changes all pass through
 * setSelection(), which moves the focus, rebuilds the mask and emits selectionChanged(). In a
 * drag, the press stores the anchor word, each move selects from the anchor to the nearest word,
 * and the release drops the anchor.
 */
#include "Tovrin/videoviewer/videoviewer_ui/live_text_overlay_host_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <limits>

namespace tovrin {

const QStringList& LiveTextOverlayHostView::removedMenuItems() {
    static const QStringList items{QStringLiteral("live-text.look-up")};
    return items;
}

LiveTextOverlayHostView::LiveTextOverlayHostView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("viewer.live-text.host"));
    setFocusPolicy(Qt::NoFocus);
    // Only the starting state: refreshMask() switches this off once there are words to take
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setMouseTracking(false);
    setCursor(Qt::IBeamCursor);
    setGeometry(0, 0, 0, 0);
    hide();
}

void LiveTextOverlayHostView::apply(LiveTextSession::Analysis analysis) {
    if (analysis == m_analysis) return;
    m_analysis = std::move(analysis);
    // Anchor and selection are indices into the previous word list, so neither may outlive it.
    m_anchor.reset();
    m_dragging = false;
    setSelection(std::nullopt);
    setVisible(bool(m_analysis));
    // Not covered by setSelection(): with nothing selected before, that call returns early and the
    // new words would be left with the old mask.
    refreshMask();
    update();
}

QTransform LiveTextOverlayHostView::pictureTransform() const {
    // Without a usable size the result is the identity, which also keeps a zero out of the
    // divisions below. Otherwise each axis scales on its own: a 2000 × 1000 picture on a 500 × 300
    // layer gets 0.25 across and 0.3 down.
    if (!m_analysis || m_analysis->imageSize.isEmpty()) return {};
    return QTransform::fromScale(double(width()) / m_analysis->imageSize.width(),
                                 double(height()) / m_analysis->imageSize.height());
}

QRect LiveTextOverlayHostView::wordRect(int index) const {
    if (!m_analysis || index < 0 || index >= int(m_analysis->words.size())) return {};
    // Rounds outwards to whole pixels, so a box from 10.3 to 20.6 becomes 10 to 21 and no part of
    // the word is cut off.
    return pictureTransform().mapRect(m_analysis->words[size_t(index)].box).toAlignedRect();
}

std::optional<int> LiveTextOverlayHostView::wordAt(QPoint point) const {
    if (!m_analysis) return std::nullopt;
    // Where boxes overlap, the word with the lower index wins.
    for (int i = 0; i < int(m_analysis->words.size()); ++i)
        if (wordRect(i).contains(point)) return i;
    return std::nullopt;
}

std::optional<int> LiveTextOverlayHostView::nearestWord(QPoint point) const {
    if (auto hit = wordAt(point)) return hit;
    if (!m_analysis || m_analysis->words.empty()) return std::nullopt;
    // Between words a drag takes the closest one, so a selection never jumps back to nothing.
    std::optional<int> nearest;
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < int(m_analysis->words.size()); ++i) {
        const QRect r = wordRect(i);
        // Zero while the point lies within the word's columns, else the gap to its nearer side; dy
        // does the same for rows.
        const double dx = std::max({r.left() - point.x(), 0, point.x() - r.right()});
        const double dy = std::max({r.top() - point.y(), 0, point.y() - r.bottom()});
        // A word 10 pixels to the side scores 100, while one 6 pixels below scores 4 * 36 = 144,
        // so the drag stays on its line.
        const double distance = dx * dx + 4 * dy * dy;  // lines weigh more than columns
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

QRegion LiveTextOverlayHostView::wordRegion() const {
    QRegion region;
    if (!m_analysis) return region;
    for (int i = 0; i < int(m_analysis->words.size()); ++i) region += wordRect(i);
    return region;
}

void LiveTextOverlayHostView::refreshMask() {
    // With text selected the whole layer takes clicks, so that a press beside the words arrives in
    // mousePressEvent() and can end the selection.
    const QRegion region = m_selection ? QRegion(rect()) : wordRegion();
    // An empty mask would mean none at all: the whole layer.
    const bool takesNothing = !m_analysis || region.isEmpty();
    setAttribute(Qt::WA_TransparentForMouseEvents, takesNothing);
    if (takesNothing) clearMask();
    else setMask(region);
}

QString LiveTextOverlayHostView::selectedText() const {
    if (!m_analysis || !m_selection) return {};
    return m_analysis->text(m_selection->first, m_selection->second);
}

void LiveTextOverlayHostView::select(int first, int last) {
    if (!m_analysis || m_analysis->words.empty()) return;
    const int end = int(m_analysis->words.size()) - 1;
    // Clamping and swapping accept ends in either order, as a backward drag gives them: with 5
    // words, select(7, 2) becomes 4 and 2, then the range 2 to 4.
    first = std::clamp(first, 0, end);
    last = std::clamp(last, 0, end);
    if (first > last) std::swap(first, last);
    setSelection(std::pair{first, last});
}

void LiveTextOverlayHostView::selectAll() {
    if (m_analysis && !m_analysis->words.empty()) select(0, int(m_analysis->words.size()) - 1);
}

void LiveTextOverlayHostView::clearSelection() { setSelection(std::nullopt); }

void LiveTextOverlayHostView::setSelection(std::optional<std::pair<int, int>> selection) {
    if (selection == m_selection) return;
    const bool had = bool(m_selection);
    m_selection = selection;
    // Focus moves only between no selection and some. Growing a range during a drag skips both
    // branches, so m_focusBefore keeps the widget recorded at the start.
    if (m_selection && !had) {
        // Ctrl+C needs the keys while text is selected.
        m_focusBefore = QApplication::focusWidget();
        setFocusPolicy(Qt::ClickFocus);
        setFocus(Qt::OtherFocusReason);
    } else if (!m_selection && had) {
        // Focus is handed back only if this layer still has it; a widget focused in the meantime
        // keeps it.
        const bool focused = hasFocus();
        setFocusPolicy(Qt::NoFocus);
        if (focused) {
            // The QPointer reads null if that widget was destroyed while text was selected, and
            // the focus is then just dropped.
            if (m_focusBefore && m_focusBefore != this) m_focusBefore->setFocus(Qt::OtherFocusReason);
            else clearFocus();
        }
        m_focusBefore = nullptr;
    }
    refreshMask();
    update();
    emit selectionChanged();
}

bool LiveTextOverlayHostView::copySelection() {
    const QString text = selectedText();
    if (text.isEmpty()) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    return true;
}

QMenu* LiveTextOverlayHostView::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("viewer.live-text.menu"));
    // With this layer as the receiver, the action stops calling the lambda once the layer is
    // destroyed, even if the menu lives longer.
    QAction* copy = menu->addAction(tr("Copy"), this, [this] { copySelection(); });
    copy->setObjectName(QStringLiteral("live-text.copy"));
    copy->setEnabled(bool(m_selection));
    QAction* all = menu->addAction(tr("Select All"), this, [this] { selectAll(); });
    all->setObjectName(QStringLiteral("live-text.select-all"));
    // actions() returns its list by value, so removing an action does not disturb the loop.
    for (QAction* action : menu->actions())
        if (removedMenuItems().contains(action->objectName())) menu->removeAction(action);
    return menu;
}

void LiveTextOverlayHostView::paintEvent(QPaintEvent*) {
    if (!m_analysis) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor selected = palette().color(QPalette::Active, QPalette::Highlight);
    for (int i = 0; i < int(m_analysis->words.size()); ++i) {
        // Inside the word's box: the mask clips everything outside it.
        const QRectF r = QRectF(wordRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool isSelected = m_selection && i >= m_selection->first && i <= m_selection->second;
        if (isSelected) {
            QColor fill = selected;
            fill.setAlpha(120);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
        } else {
            // A dark edge and a light one inside it, so the box shows on light and dark pictures alike.
            painter.setPen(QPen(QColor(0, 0, 0, 70), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(r, 2, 2);
            painter.setPen(QPen(QColor(255, 255, 255, 160), 1));
            painter.setBrush(QColor(255, 255, 255, 36));
            painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), 2, 2);
            continue;
        }
        painter.drawRoundedRect(r, 2, 2);
    }
}

void LiveTextOverlayHostView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The word boxes scale with the layer, so a mask built for the old size no longer lies over
    // them.
    refreshMask();
}

void LiveTextOverlayHostView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPoint = event->position().toPoint();
    m_anchor = wordAt(m_pressPoint);
    m_dragging = false;
    // A click beside the text ends the selection; the next one goes through again.
    if (!m_anchor) clearSelection();
    event->accept();
}

void LiveTextOverlayHostView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !m_anchor) return;
    const QPoint point = event->position().toPoint();
    // Movement shorter than the platform's drag distance still counts as a click. Once m_dragging
    // is set the test is skipped, so the pointer can come back near the press point and keep
    // selecting.
    if (!m_dragging && (point - m_pressPoint).manhattanLength() < QApplication::startDragDistance()) return;
    m_dragging = true;
    if (const auto word = nearestWord(point)) select(*m_anchor, *word);
    event->accept();
}

void LiveTextOverlayHostView::mouseReleaseEvent(QMouseEvent* event) {
    // A click on a word without a drag ends the selection, just as a click beside the text does.
    if (event->button() == Qt::LeftButton && m_anchor && !m_dragging) clearSelection();
    m_anchor.reset();
    m_dragging = false;
    event->accept();
}

void LiveTextOverlayHostView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto word = wordAt(event->position().toPoint())) {
            select(*word, *word);
            m_anchor.reset();  // the release that follows keeps it
            event->accept();
            return;
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}

// The shortcuts are taken only while text is selected; otherwise the base class ignores the press
// and it travels on to the parent widget.
void LiveTextOverlayHostView::keyPressEvent(QKeyEvent* event) {
    if (m_selection && event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    if (m_selection && event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    if (m_selection && event->key() == Qt::Key_Escape) {
        clearSelection();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LiveTextOverlayHostView::contextMenuEvent(QContextMenuEvent* event) {
    // Beside the text, with nothing selected, the mask already let it through.
    QMenu* menu = makeContextMenu(this);
    // popup() returns at once, so the menu must delete itself on closing or closed menus would
    // pile up as children of this layer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

}  // namespace tovrin
