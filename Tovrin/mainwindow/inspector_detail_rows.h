#pragma once
// The inspector's labelled rows: the label in the metadata role and the
// secondary text colour on the leading side, the value selectable on the
// trailing side; the path row carries the path as its tooltip too.
//
//   column->addWidget(inspectorDetailRows(fileInformationRows(item, QLocale())));
//
// Main thread only.

#include "Tovrin/appstate/inspector_sections.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace tovrin {

QWidget* inspectorDetailRow(const QString& label, const QString& value);
QWidget* inspectorPathRow(const QString& path);
// The rows in order; a row labelled "Path" is drawn as the path row.
QWidget* inspectorDetailRows(const std::vector<InspectorDetailRow>& rows);

}  // namespace tovrin
