#include "Tovrin/mainwindow/inspector_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/shell/shell_ui/app_pane_scaffold.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tovrin {

InspectorView::InspectorView(AppState& state, std::optional<TovrinColorRole> backgroundRole, QWidget* parent)
    : QWidget(parent), m_state(state), m_backgroundRole(backgroundRole), m_header(new QLabel(tr("Inspector"))) {
    tovrinFont(m_header, TovrinTypographyRole::sectionHeading);
    m_scaffold = new AppPaneScaffold(m_header, new QWidget);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_scaffold);
}

void InspectorView::setBackgroundColorRole(std::optional<TovrinColorRole> role) {
    if (m_backgroundRole == role) return;
    m_backgroundRole = role;
    update();
}

void InspectorView::paintEvent(QPaintEvent*) {
    if (!m_backgroundRole) return;
    QPainter painter(this);
    painter.fillRect(rect(), appKitColor(*m_backgroundRole, tovrinDesign(this)));
}

}  // namespace tovrin
