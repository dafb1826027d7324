#pragma once
// The demo window: one section per design role family and decoration, or
// one of the views built on them.

#include "Tovrin/design/design.h"

#include <QStringList>
#include <QWidget>

namespace tovrin {

// Tag names the chip section shows, in order.
QStringList designDemoTagNames();

// Builds the demo window's content under `window`; the caller has already
// installed the window's TovrinDesignRootModifier.
void buildDesignDemo(QWidget* window);

// The Background Intelligence settings panel under `window`, its model made
// from `arguments` as the settings window makes it ("--ui-testing" for the
// in-memory login item, else this installation's own).
void buildBackgroundIntelligenceDemo(QWidget* window, const QStringList& arguments);

}  // namespace tovrin
