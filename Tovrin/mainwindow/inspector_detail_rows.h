#pragma once
// The inspector's labelled rows: the label in the metadata role and the
// secondary text colour on the leading side, the value selectable on the
// trailing side, wrapping to at most three lines and then truncated in the
// middle; the path row keeps the path on one line, truncated in the middle.
// Either value's whole text is its tooltip and accessible description.
//
//   column->addWidget(metadataRowWidget("Kind", "Video"));
//   column->addWidget(pathRowWidget(QString::fromStdString(url.string())));
//
// Main thread only.

#include "Tovrin/appstate/inspector_sections.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace tovrin {

inline constexpr int kMetadataValueLines = 3;

QWidget* metadataRowWidget(const QString& label, const QString& value, const QString& identifier = {});
QWidget* pathRowWidget(const QString& path);
// The rows in order; a row labelled "Path" is drawn as the path row.
QWidget* inspectorDetailRows(const std::vector<InspectorDetailRow>& rows);

}  // namespace tovrin
