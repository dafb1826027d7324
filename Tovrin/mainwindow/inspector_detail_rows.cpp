/*
 * Turns label and value pairs into parentless widgets that the caller must place in a layout or
 * delete. The two row makers prepare an eliding value with its tooltip and accessible texts, then
 * hand it to one helper that adds the label and the shared look. The list builder stacks such rows
 * and picks the maker by the row's label.
 */
#include "Tovrin/mainwindow/inspector_detail_rows.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QWidget* labelledRow(const QString& label, QLabel* value) {
    auto* row = new QWidget;
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 2, 0, 2);
    grid->setHorizontalSpacing(8);
    auto* name = new QLabel(label);
    // Without this QLabel would guess the format, and a label containing tags would be drawn as
    // markup.
    name->setTextFormat(Qt::PlainText);
    tovrinFont(name, TovrinTypographyRole::metadata);
    tovrinForeground(name, TovrinColorRole::secondaryText);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tovrinFont(value, TovrinTypographyRole::metadata);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value->setObjectName(QStringLiteral("value"));
    grid->addWidget(name, 0, 0, Qt::AlignTop);
    grid->addWidget(value, 0, 1);
    // The value column takes all spare width, so right-aligned values end at the same trailing
    // edge.
    grid->setColumnStretch(1, 1);
    return row;
}

}  // namespace

QWidget* metadataRowWidget(const QString& label, const QString& value, const QString& identifier) {
    // Wraps (inside a word too long for the pane too), then elides: a long
    // name never widens the pane.
    auto* text = new ElidingLabel(value);
    text->setTextFormat(Qt::PlainText);
    text->setLineLimit(kMetadataValueLines);
    text->setToolTip(value);
    text->setAccessibleName(label);
    text->setAccessibleDescription(value);
    QWidget* row = labelledRow(label, text);
    if (!identifier.isEmpty()) setAutomationIdentifier(text, identifier);
    return row;
}

QWidget* pathRowWidget(const QString& path) {
    auto* value = new ElidingLabel(path);
    // Cutting the middle keeps both the start of the path and the file name in view.
    value->setElideMode(Qt::ElideMiddle);
    value->setToolTip(path);
    value->setAccessibleName(QObject::tr("Path"));
    value->setAccessibleDescription(path);
    QWidget* row = labelledRow(QObject::tr("Path"), value);
    setAutomationIdentifier(value, InteractionID::Pane::inspectorPath);
    return row;
}

QWidget* inspectorDetailRows(const std::vector<InspectorDetailRow>& rows) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const InspectorDetailRow& row : rows) {
        const QString label = QString::fromStdString(row.label);
        const QString value = QString::fromStdString(row.value);
        // The match is exact and on the untranslated text: "path" would become a metadata row. The
        // path row supplies its own translated label, so row.label is dropped there.
        column->addWidget(row.label == "Path" ? pathRowWidget(value) : metadataRowWidget(label, value));
    }
    return box;
}

}  // namespace tovrin
