#include "Tovrin/mainwindow/inspector_detail_rows.h"

#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tovrin {

QWidget* inspectorDetailRow(const QString& label, const QString& value) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto* name = new QLabel(label);
    tovrinFont(name, TovrinTypographyRole::metadata);
    tovrinForeground(name, TovrinColorRole::secondaryText);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* text = new QLabel(value);
    tovrinFont(text, TovrinTypographyRole::metadata);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignRight | Qt::AlignTop);
    text->setObjectName(QStringLiteral("value"));
    text->setAccessibleName(label);
    line->addWidget(name, 0, Qt::AlignTop);
    line->addWidget(text, 1);
    return row;
}

QWidget* inspectorPathRow(const QString& path) {
    QWidget* row = inspectorDetailRow(QStringLiteral("Path"), path);
    auto* value = row->findChild<QLabel*>(QStringLiteral("value"));
    value->setToolTip(path);
    // Long paths break anywhere rather than widening the pane.
    value->setText(QString(path).replace(QLatin1Char('/'), QStringLiteral("/\u200b")));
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
        column->addWidget(row.label == "Path" ? inspectorPathRow(value) : inspectorDetailRow(label, value));
    }
    return box;
}

}  // namespace tovrin
