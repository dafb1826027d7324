#include "Tovrin/shell/shell_ui/app_pane_scaffold.h"

#include "Tovrin/design/design_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tovrin {

namespace {

// Qt's layouts stretch a widget that can grow; an alignment keeps it at its
// size instead, so it is set only in the directions the content does not expand.
Qt::Alignment contentAlignment(const QWidget* content) {
    const QSizePolicy policy = content->sizePolicy();
    Qt::Alignment alignment;
    if (!(policy.horizontalPolicy() & QSizePolicy::ExpandFlag)) alignment |= Qt::AlignLeading;
    if (!(policy.verticalPolicy() & QSizePolicy::ExpandFlag)) alignment |= Qt::AlignTop;
    return alignment;
}

}  // namespace

AppPaneScaffold::AppPaneScaffold(QWidget* header, QWidget* content, std::optional<TovrinColorRole> backgroundRole,
                                 QWidget* parent)
    : QWidget(parent), m_header(header), m_content(content), m_divider(new QFrame), m_backgroundRole(backgroundRole) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (m_backgroundRole) {
        m_background = new TovrinColorSurface(*m_backgroundRole, this);
        m_background->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_background->lower();
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headerRow = new QWidget;
    headerRow->setFixedHeight(kHeaderHeight);
    auto* headerLayout = new QHBoxLayout(headerRow);
    headerLayout->setContentsMargins(kHeaderHorizontalPadding, 0, kHeaderHorizontalPadding, 0);
    headerLayout->setSpacing(0);
    headerLayout->addWidget(m_header);
    column->addWidget(headerRow);

    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setFixedHeight(1);
    tovrinForeground(m_divider, TovrinColorRole::separator);
    column->addWidget(m_divider);

    column->addWidget(m_content, 1, contentAlignment(m_content));
}

void AppPaneScaffold::resizeEvent(QResizeEvent* event) {
    if (m_background) m_background->setGeometry(rect());
    QWidget::resizeEvent(event);
}

}  // namespace tovrin
