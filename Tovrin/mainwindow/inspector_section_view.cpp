/*
 * Ties a collapsible section to one flag in the window's state, in both directions. A click on the
 * header changes the section, which writes the flag; a change of the flag, from wherever it comes,
 * reaches showFlag through the binder and updates the section. The state is thus the authority,
 * and the widget follows it.
 */
#include "Tovrin/mainwindow/inspector_section_view.h"

#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "Tovrin/uikit/layout_pieces.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QLayout>
#include <QVBoxLayout>

namespace tovrin {

InspectorSectionView::InspectorSectionView(const QString& title, WindowModel& window, InspectorSectionFlag flag,
                                           QWidget* content, QWidget* parent)
    : QWidget(parent), m_window(window), m_title(title), m_flag(flag), m_content(content) {
    // The content is padded 17 on the leading edge and 12 at the bottom.
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(17, 0, 0, 12);
    bodyColumn->setSpacing(0);
    // The layout makes content a child of body, so its lifetime follows body's; m_content is kept
    // just for access.
    bodyColumn->addWidget(content);
    // Read before the section is made, so that it starts in the stored state rather than switching
    // after it appears.
    const bool expanded = inspectorSectionFlagValue(window, flag);
    m_section = new CollapsibleSection(title, body, expanded);
    m_section->setAnimated(false);
    DisclosureToggle* toggle = m_section->toggle();
    tovrinFont(toggle->titleLabel(), TovrinTypographyRole::sectionHeading);
    toggle->layout()->setContentsMargins(0, 8, 0, 8);
    setAutomationIdentifier(toggle, QString::fromStdString(InteractionID::Pane::inspectorSection(title.toStdString())));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_section);
    auto* divider = new TovrinColorSurface(TovrinColorRole::separator);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    connect(m_section, &CollapsibleSection::expandedChanged, this,
            [this](bool now) { setInspectorSectionFlag(m_window, m_flag, now); });
    // Gives the header its first accessible name; the binder gets the same function for later
    // changes of this flag.
    showFlag();
    m_binder.bind(this, window, {inspectorSectionFlagProperty(flag)}, [this] { showFlag(); });
}

bool InspectorSectionView::isExpanded() const { return m_section->isExpanded(); }
DisclosureToggle* InspectorSectionView::header() const { return m_section->toggle(); }

// Reads the flag rather than the section, so both the shown state and the name follow the stored
// value. The name tells what a click will do: an expanded "Info" reads "Collapse Info".
void InspectorSectionView::showFlag() {
    const bool expanded = inspectorSectionFlagValue(m_window, m_flag);
    m_section->setExpanded(expanded);
    m_section->toggle()->setAccessibleName((expanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + m_title);
}

}  // namespace tovrin
