#pragma once
// The demo page of the document viewer: an application state over a folder
// of sample documents made in a temporary folder (removed on exit), its first
// document open in the viewer, and the window's sheets over it, so the
// Delete key's Trash confirmation shows as in the library window. A module
// of its own (it links Qt WebEngine), loaded only for this page, so the
// other pages never load Chromium.

#include <QWidget>

namespace tovrin {

// Builds the page under `window` (its design root already installed); the
// state and its folder live as long as the window. uiTesting: the viewer's
// probes, and launches recorded instead of performed.
void buildDocumentViewerDemo(QWidget* window, bool uiTesting);

// The module's entry point, as the demo resolves it.
using BuildDocumentViewerDemo = void (*)(QWidget* window, bool uiTesting);
inline constexpr char kDocumentViewerDemoModule[] = "tovrin-design-demo-document";
inline constexpr char kDocumentViewerDemoEntry[] = "tovrinBuildDocumentViewerDemo";

}  // namespace tovrin
