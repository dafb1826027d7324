#pragma once
// The collapsible header of a library sidebar section: a chevron and the
// title on one row that answers clicks anywhere (and Space while focused)
// by flipping the bound flag. The flag's owner keeps and stores it; the
// header only shows and flips it.
//
//   auto* header = new LibrarySectionHeader("Current Moment Watch", "Current",
//                                           state.bindableIsCurrentLibrarySectionExpanded());
//   // identifier "library.section.current"; spoken "Collapse Current Moment Watch", value "Expanded"
//
// Main thread only.

#include "Tovrin/observation/property.h"

#include <QWidget>

namespace tovrin {

class DisclosureToggle;

class LibrarySectionHeader final : public QWidget {
    Q_OBJECT
public:
    LibrarySectionHeader(const QString& title, const QString& identifierName, Property<bool>& isExpanded,
                         QWidget* parent = nullptr);

    // "library.section." + identifierName lower-cased, spaces as "-".
    static QString identifierFor(const QString& identifierName);

    DisclosureToggle* toggle() const { return m_toggle; }
    // A new title keeps the identifier (the Current section's changes with its destination).
    void setTitle(const QString& title);
    QString title() const { return m_title; }

private:
    void show(bool expanded);

    QString m_title;
    DisclosureToggle* m_toggle;
};

}  // namespace tovrin
