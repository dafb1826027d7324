#pragma once
// A context menu made afresh each time it is asked for on a widget, shown
// where the pointer (or the menu key) asked, and deleted once it closes.
//
//   attachContextMenu(row, [=] { return sidebar->favoriteMenu(favorite, sidebar); });
//
// Main thread only.

#include <QMenu>
#include <QWidget>

#include <functional>

namespace tovrin {

void attachContextMenu(QWidget* widget, std::function<QMenu*()> makeMenu);

}  // namespace tovrin
