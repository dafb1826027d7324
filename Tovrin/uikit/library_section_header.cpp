/*
 * Binds a disclosure toggle to a boolean property owned elsewhere. A click only sets the property;
 * the toggle's look and spoken name are updated when the owner's changed signal comes back, so
 * changes made elsewhere take the same path.
 */
#include "Tovrin/uikit/library_section_header.h"

#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/disclosure_toggle.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace tovrin {

LibrarySectionHeader::LibrarySectionHeader(const QString& title, const QString& identifierName,
                                           Property<bool>& isExpanded, QWidget* parent)
    : QWidget(parent), m_title(title), m_toggle(new DisclosureToggle(title, isExpanded.get(), this)) {
    m_toggle->titleLabel()->setTextFormat(Qt::PlainText);
    m_toggle->setFocusPolicy(Qt::StrongFocus);
    setAutomationIdentifier(m_toggle, identifierFor(identifierName));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 8, 6, 2);
    row->setSpacing(4);
    row->addWidget(m_toggle, 1);
    show(isExpanded.get());
    // The property is held by reference, so the guarded owner pointer is checked before it is
    // touched.
    QObject::connect(m_toggle, &QAbstractButton::clicked, this,
                     [owner = QPointer<ObservableObject>(&isExpanded.owner()), &isExpanded] {
                         if (owner) isExpanded.set(!isExpanded.get());
                     });
    // The signal carries the id of the changed property, so changes to others are ignored.
    QObject::connect(&isExpanded.owner(), &ObservableObject::changed, this, [this, &isExpanded](PropertyId id) {
        if (id == isExpanded.id()) show(isExpanded.get());
    });
}

QString LibrarySectionHeader::identifierFor(const QString& identifierName) {
    return QString::fromStdString(InteractionID::Location::librarySection(identifierName.toStdString()));
}

void LibrarySectionHeader::setTitle(const QString& title) {
    if (title == m_title) return;
    m_title = title;
    m_toggle->setText(title);
    m_toggle->titleLabel()->setText(title);
    // Run after m_title is set, to rebuild the accessible name with the new title.
    show(m_toggle->isExpanded());
}

// Unlike QWidget::show(), this leaves the header's visibility alone. The spoken name states what a
// click will do, so an expanded section says "Collapse".
void LibrarySectionHeader::show(bool expanded) {
    m_toggle->setExpanded(expanded);
    m_toggle->setAccessibleName((expanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + m_title);
}

}  // namespace tovrin
