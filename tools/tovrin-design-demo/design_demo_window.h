#pragma once
// The demo window: one section per design role family and decoration.

#include "Tovrin/design/design.h"

#include <QStringList>
#include <QWidget>

namespace tovrin {

// Tag names the chip section shows, in order.
QStringList designDemoTagNames();

// Builds the demo window's content under `window`; the caller has already
// installed the window's TovrinDesignRootModifier.
void buildDesignDemo(QWidget* window);

}  // namespace tovrin
