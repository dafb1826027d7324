#pragma once
// The frame every settings panel's page shares: a frameless scroll area
// that scrolls only vertically over one column with the panels' 20-point
// margins and 22-point spacing between sections. The column is the area's
// widget at once; the panel fills it. A ScrollAnchor keeps the content
// under the pointer still while sections change above it.
//
//   QVBoxLayout* column = setUpSettingsPage(this);
//   column->addWidget(section);
//   column->addStretch(1);
//
// Main thread only.

#include <Qt>

class QScrollArea;
class QVBoxLayout;

namespace tovrin {

QVBoxLayout* setUpSettingsPage(QScrollArea* page, Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded);

}  // namespace tovrin
