#pragma once
// The plain, wrapping text of the settings pages in a typography and colour role.

#include "Tovrin/design/design.h"

#include <QLabel>

#include <optional>

namespace tovrin {

inline QLabel* settingsTextLabel(const QString& text, TovrinTypographyRole font,
                                 std::optional<TovrinColorRole> colour = std::nullopt) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    tovrinFont(label, font);
    if (colour) tovrinForeground(label, *colour);
    return label;
}

}  // namespace tovrin
