#pragma once
// The small pieces every section of the builder sheet is made of: a plain
// text in a design role, a symbol beside a text, and the error line.
//
//   body->addWidget(builderText(message, TovrinTypographyRole::metadata, TovrinColorRole::secondaryText));
//   QWidget* error = builderErrorRow(QString());
//   builderTextOf(error)->setText(message);
//
// Main thread only.

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/typography_role.h"

#include <QFont>
#include <QSize>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace tovrin {

// Plain text (never rich), wrapping, in the role's font and colour.
QLabel* builderText(const QString& shown, TovrinTypographyRole role, std::optional<TovrinColorRole> color = std::nullopt,
                    std::optional<QFont::Weight> weight = std::nullopt);
// A symbol then a text, as one label: the text's QLabel is named "text".
QWidget* builderSymbolLabel(const char* symbol, const QString& shown, TovrinTypographyRole role, TovrinColorRole color,
                            std::optional<QFont::Weight> weight = std::nullopt, QSize symbolSize = QSize(14, 14));
QLabel* builderTextOf(QWidget* row);
// "exclamationmark.circle" and the message, metadata in the error colour.
QWidget* builderErrorRow(const QString& message);
// Sets the error row's message and spoken name.
void setBuilderErrorMessage(QWidget* row, const QString& message);

}  // namespace tovrin
