#pragma once
// The browser item menu as a QMenu: one action per entry, the entry's
// identifier as its object name, the item's key as its data, checkable where
// the entry has a state; choosing one asks the coordinator to run the entry's
// action on the item it carries (nothing when that item has gone, or the
// coordinator has).
//
//   if (auto model = coordinator.contextMenu(row))
//       buildBrowserItemMenu(*model, coordinator, view)->popup(globalPos);   // the menu deletes itself on close
//
// Main thread.

#include "Tovrin/browserhost/browserhost.h"

#include <QMenu>

#include <memory>

namespace tovrin {

std::unique_ptr<QMenu> buildBrowserItemMenu(const BrowserItemMenu& menu, BrowserHostCoordinatorBase& coordinator,
                                            QWidget* parent = nullptr);

// Copy Path writes to the desktop's clipboard.
void useDesktopClipboard(BrowserHostCoordinatorBase& coordinator);

}  // namespace tovrin
