#pragma once
// The document viewer as tovrin loads it: a module of its own (it links
// Qt WebEngine and Qt PDF), loaded the first time a document is shown, so a
// run that never opens one never loads Chromium.

#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_panes.h"

namespace tovrin {

class AppState;
class FocusedValues;

// The module's entry point: makes the state-backed viewer into `made`.
using MakeDocumentViewerEntry = void (*)(AppState& state, FocusedValues& focused, ViewerHostView::MadeViewer& made);
inline constexpr char kDocumentViewerModule[] = "tovrin-document-viewer";
inline constexpr char kDocumentViewerModuleEntry[] = "tovrinMakeDocumentViewer";
// The quick viewer's find bar and isolated web preview, filled into `parts`.
using MakeQuickViewerDocumentPartsEntry = void (*)(QuickViewerDocumentParts& parts);
inline constexpr char kQuickViewerDocumentPartsEntry[] = "tovrinMakeQuickViewerDocumentParts";

}  // namespace tovrin
