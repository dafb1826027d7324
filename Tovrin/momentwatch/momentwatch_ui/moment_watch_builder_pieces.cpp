/*
 * Builds the small label widgets and lets an error row's message be changed later. builderErrorRow
 * is a builderSymbolLabel, which in turn uses builderText; builderTextOf finds the text again
 * inside such a row, and setBuilderErrorMessage depends on that.
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_builder_pieces.h"

#include "Tovrin/design/design.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tovrin {

QLabel* builderText(const QString& shown, TovrinTypographyRole role, std::optional<TovrinColorRole> color,
                    std::optional<QFont::Weight> weight) {
    auto* made = new QLabel(shown);
    made->setTextFormat(Qt::PlainText);
    made->setWordWrap(true);
    tovrinFont(made, role, weight);
    if (color) tovrinForeground(made, *color);
    return made;
}

QWidget* builderSymbolLabel(const char* symbol, const QString& shown, TovrinTypographyRole role, TovrinColorRole color,
                            std::optional<QFont::Weight> weight, QSize symbolSize) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new TovrinSymbolLabel(symbol, color, symbolSize), 0, Qt::AlignTop);
    QLabel* label = builderText(shown, role, color, weight);
    // builderTextOf searches by this exact name; without it the search returns null and
    // setBuilderErrorMessage has no label to write to.
    label->setObjectName(QStringLiteral("text"));
    layout->addWidget(label, 1);
    row->setAccessibleName(shown);
    return row;
}

QLabel* builderTextOf(QWidget* row) { return row->findChild<QLabel*>(QStringLiteral("text")); }

QWidget* builderErrorRow(const QString& message) {
    return builderSymbolLabel("exclamationmark.circle", message, TovrinTypographyRole::metadata, TovrinColorRole::error);
}

void setBuilderErrorMessage(QWidget* row, const QString& message) {
    builderTextOf(row)->setText(message);
    // The row carries its own accessible name, so changing the label alone would leave a screen
    // reader with the old message.
    row->setAccessibleName(message);
}

}  // namespace tovrin
