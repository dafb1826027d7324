#pragma once
// The dress of the library window's side panes. Inline, a pane is its
// content unchanged; floating over the centre it becomes a
// drawer: the `edgeDrawer` material, a 1-px `separator` hairline on the edge
// that faces the centre and the drawer shadow falling onto the centre.
//
//   auto* chrome = new ResponsivePaneChrome(sidebar, Qt::RightEdge);   // the library's trailing edge
//   chrome->setOverlay(true);        // drawer: material, hairline, shadow
//
// Main thread only.

#include <QWidget>

#include <optional>

class QGraphicsDropShadowEffect;

namespace tovrin {

class TovrinColorSurface;

class ResponsivePaneChrome final : public QWidget {
    Q_OBJECT
public:
    // `edge` is the side facing the centre: Qt::RightEdge for the library,
    // Qt::LeftEdge for the inspector. Takes ownership of the content.
    ResponsivePaneChrome(QWidget* content, Qt::Edge edge, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    Qt::Edge edge() const { return m_edge; }
    bool isOverlay() const { return m_overlay; }
    void setOverlay(bool overlay);

    // The drawer's parts, for tests and pictures; the hairline is hidden and
    // the shadow null while inline.
    TovrinColorSurface* hairline() const { return m_hairline; }
    QGraphicsDropShadowEffect* shadow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeHairline();

    QWidget* m_content;
    Qt::Edge m_edge;
    bool m_overlay = false;
    TovrinColorSurface* m_hairline;
};

// The window title with its subtitle: "Title — Subtitle", or the title alone
// when there is none.
QString optionalNavigationSubtitle(const QString& title, const std::optional<QString>& subtitle);

}  // namespace tovrin
