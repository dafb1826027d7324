#pragma once
// A context menu made afresh each time it is asked for on a widget, shown
// where the pointer (or the menu key) asked, and deleted once it closes.
//
//   attachContextMenu(row, [=] { return sidebar->favoriteMenu(favorite, sidebar); });
//   markDestructive(menu, menu->addAction("Delete Watch"));   // drawn in the error colour
//
// Main thread only.

#include <QMenu>
#include <QWidget>

#include <functional>

namespace tovrin {

void attachContextMenu(QWidget* widget, std::function<QMenu*()> makeMenu);

// An item that destroys something: its text in the design's error colour
// while it is enabled (its "destructive" property is true).
void markDestructive(QMenu* menu, QAction* action);

}  // namespace tovrin
