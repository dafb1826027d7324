#pragma once
// Small builders the row's files share.

#include "Tovrin/design/design.h"

#include <QPushButton>

namespace tovrin::detail {

// A standard text button at the small control size, kept at its ideal size.
inline QPushButton* smallButton(const QString& title) {
    auto* button = new QPushButton(title);
    tovrinFont(button, TovrinTypographyRole::metadata);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace tovrin::detail
