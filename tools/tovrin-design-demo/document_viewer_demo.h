#pragma once
// The demo page of the document viewer: an application state over a folder
// of sample documents made in a temporary folder (removed on exit), its first
// document open in the viewer, and the window's sheets over it, so the
// Delete key's Trash confirmation shows as in the library window.

#include <QWidget>

namespace tovrin {

// Builds the page under `window` (its design root already installed); the
// state and its folder live as long as the window. uiTesting: the viewer's
// probes, and launches recorded instead of performed.
void buildDocumentViewerDemo(QWidget* window, bool uiTesting);

}  // namespace tovrin
