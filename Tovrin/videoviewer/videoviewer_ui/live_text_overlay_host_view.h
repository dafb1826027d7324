#pragma once
// The layer over a picture that carries its Live Text: the recognised words
// as faint highlights, selected by dragging across them in reading order or
// by double-clicking one, copied with Ctrl+C or the context menu.
//
//   auto* host = new LiveTextOverlayHostView(surface);
//   host->setGeometry(pictureRect);                  // where the analysed picture is drawn
//   host->apply(session.shownAnalysis(key));         // the same object: nothing changes
//
// Clicks reach the widget below except on a word, or anywhere while text is
// selected (the mask is the union of the word boxes, or the whole layer).
// Hidden while there is no analysis. Never takes the focus until text is
// selected, and gives it back when the selection ends. Main thread only.

#include "Tovrin/livetext/live_text_session.h"

#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QWidget>

#include <optional>
#include <utility>

class QMenu;

namespace tovrin {

class LiveTextOverlayHostView final : public QWidget {
    Q_OBJECT
public:
    // The menu items taken out of the overlay's context menu, by object
    // name. Our menu has no Look Up item, so this prunes nothing today.
    static const QStringList& removedMenuItems();

    explicit LiveTextOverlayHostView(QWidget* parent = nullptr);

    const LiveTextSession::Analysis& analysis() const { return m_analysis; }
    // Replaces the analysis unless it is the same object (the selection then
    // stays); hidden exactly when there is none.
    void apply(LiveTextSession::Analysis analysis);

    // The analysed picture's pixels into this layer's coordinates: the
    // picture stretched over the layer.
    QTransform pictureTransform() const;
    // The word under point (layer coordinates), or none.
    std::optional<int> wordAt(QPoint point) const;
    QRect wordRect(int index) const;
    // The words that take clicks while nothing is selected.
    QRegion wordRegion() const;

    // First and last selected word, inclusive.
    const std::optional<std::pair<int, int>>& selection() const { return m_selection; }
    QString selectedText() const;
    void select(int first, int last);
    void selectAll();
    void clearSelection();
    // The selected text onto the clipboard; false when nothing is selected.
    bool copySelection();

    // The context menu as it shows (the caller owns it).
    QMenu* makeContextMenu(QWidget* parent);

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setSelection(std::optional<std::pair<int, int>> selection);
    void refreshMask();
    std::optional<int> nearestWord(QPoint point) const;

    LiveTextSession::Analysis m_analysis;
    std::optional<std::pair<int, int>> m_selection;
    std::optional<int> m_anchor;
    QPoint m_pressPoint;
    bool m_dragging = false;
    QPointer<QWidget> m_focusBefore;
};

}  // namespace tovrin
