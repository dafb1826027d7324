/*
 * Wraps a side pane and switches it between plain inline content and a floating drawer.
 * setOverlay() adds or removes the shadow and hairline and requests a repaint, while paintEvent()
 * draws the drawer material only in overlay mode. The hairline stays outside the layout, so
 * placeHairline() must follow changes of size.
 */
#include "Tovrin/mainwindow/pane_chrome.h"

#include "Tovrin/design/design.h"
#include "Tovrin/panelayout/library_window_rules.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVBoxLayout>

namespace tovrin {

ResponsivePaneChrome::ResponsivePaneChrome(QWidget* content, Qt::Edge edge, QWidget* parent)
    : QWidget(parent), m_content(content), m_edge(edge),
      m_hairline(new TovrinColorSurface(TovrinColorRole::separator, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content);
    m_hairline->hide();
}

QGraphicsDropShadowEffect* ResponsivePaneChrome::shadow() const {
    // With no effect installed the cast yields null, which is the inline state.
    return qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
}

void ResponsivePaneChrome::setOverlay(bool overlay) {
    if (m_overlay == overlay) return;
    m_overlay = overlay;
    if (overlay) {
        // The shadow falls away from the pane onto the centre.
        tovrinShadow(this, TovrinShadowRole::edgeDrawer, m_edge == Qt::RightEdge ? 1 : -1);
        m_hairline->show();
        // The content was put into this widget after the hairline was created and would otherwise
        // be stacked above it.
        m_hairline->raise();
        placeHairline();
    } else {
        // Qt deletes the installed effect here, so a shadow pointer obtained earlier must not be
        // kept.
        setGraphicsEffect(nullptr);
        m_hairline->hide();
    }
    update();
}

void ResponsivePaneChrome::paintEvent(QPaintEvent*) {
    // Inline, the pane paints its own background.
    if (!m_overlay) return;
    QPainter painter(this);
    TovrinMaterialBackgroundModifier{tovrinDesign(this), TovrinMaterialRole::edgeDrawer, TovrinShape::rectangle()}.paint(
        painter, QRectF(rect()));
}

void ResponsivePaneChrome::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHairline();
}

void ResponsivePaneChrome::placeHairline() {
    // The line lies inside the widget: at a width of 300 a right edge gives x = 299, a left edge
    // 0.
    const int x = m_edge == Qt::RightEdge ? width() - 1 : 0;
    m_hairline->setGeometry(x, 0, 1, height());
}

QString optionalNavigationSubtitle(const QString& title, const std::optional<QString>& subtitle) {
    const std::optional<std::string> text = subtitle ? std::optional<std::string>(subtitle->toStdString()) : std::nullopt;
    return QString::fromStdString(libraryWindowTitleText(title.toStdString(), text));
}

}  // namespace tovrin
