#pragma once
// Keeps a scroll area's content still under the pointer while the content
// changes: when rows appear, grow or go above the control the pointer is
// over (or, with the pointer elsewhere and the area scrolled, above the
// widget at the top of the view), the area scrolls by what they moved it,
// so the control stays where it was on screen. Content that goes from the
// end leaves its room until the user scrolls back, so a page scrolled to
// its end does not drop by what went. And when a focused control
// is hidden or disabled, the focus Qt moves to the next control does not
// scroll the area to it: only Tab and the user's own scrolling move it.
//
//   new ScrollAnchor(scrollArea, contentLayout);   // owned by the area; nothing else to call
//
// The room kept at the end is a spacer the anchor adds last to the
// content's layout (without a layout: no room is kept).
//
// The content is anchored where the pointer was when the first layout
// change of a turn began, and set back before the window paints. Main
// thread only.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QBoxLayout;
class QScrollArea;
class QSpacerItem;
class QWidget;

namespace tovrin {

class ScrollAnchor final : public QObject {
    Q_OBJECT
public:
    // `contentLayout`: the layout of the area's widget, which nothing else adds to after this.
    explicit ScrollAnchor(QScrollArea* area, QBoxLayout* contentLayout = nullptr);
    ~ScrollAnchor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inContent(QObject* watched) const;
    QWidget* widgetToAnchor() const;
    void takeSnapshot();
    void settle();
    void focusMoved(QWidget* old);
    void userScrolled(int value);
    // The spacer at the end holds what the value needs below the content, no more.
    void keepRoomFor(int value);
    int tailHeight() const;
    void settleLayouts();
    // The content's height without the room kept at its end.
    int naturalHeight() const;

    // The area, or null once it is being destroyed (its own events still pass here).
    QScrollArea* area() const;

    QPointer<QObject> m_areaObject;
    QBoxLayout* m_contentLayout = nullptr;
    QSpacerItem* m_tail = nullptr;  // owned by the layout
    QPointer<QWidget> m_anchor;
    int m_anchorY = 0;  // the anchor's top in the viewport when the snapshot was taken
    bool m_pending = false;
    bool m_settling = false;
    bool m_adjusting = false;
    std::optional<int> m_rescuedValue;  // the scroll value a focus rescue must not change
    int m_snapshotValue = 0;            // the scroll value when the snapshot was taken
};

}  // namespace tovrin
