#pragma once
// Quick viewer windows over the application: the options a window gets
// from the application state (its own viewers made from the shared
// presentation memory, rotation stores and playback progress; the file
// access coordinator; the sidecar reader and document loader; reveal and
// external links), and the presentation bridge that lets the router open
// windows once the primary window shows.
//
//   scenes.setQuickViewerBuilder([&](const QUuid& id) {
//       return std::make_unique<QuickViewerWindow>(quickViewerWindowOptions(state, router, history, parts), id);
//   });
//   installExternalOpenPresentationBridge(router, owner, [&](const QUuid& id) { scenes.openQuickViewer(id); });
//
// Main thread only.

#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_window.h"

namespace tovrin {

QuickViewerWindow::Options quickViewerWindowOptions(AppStateAreas& state, ExternalOpenRouter& router,
                                                    std::shared_ptr<QuickViewerHistory> history,
                                                    QuickViewerDocumentParts parts);

// The window's own viewers: decodes, players and find of its own, the
// memories shared with the application's viewers.
std::shared_ptr<QuickViewerOwnedViewers> makeQuickViewerViewers(AppStateAreas& state);

// Registers the presenter with the router (which delivers what waited);
// the presenter is never unregistered.
void installExternalOpenPresentationBridge(ExternalOpenRouter& router, const QUuid& owner,
                                           std::function<void(const QUuid& requestID)> openWindow);

}  // namespace tovrin
