#include "document_viewer_module.h"

#include "Tovrin/documentviewer/documentviewer_ui/state_document_viewer_view.h"

extern "C" Q_DECL_EXPORT void tovrinMakeDocumentViewer(tovrin::AppState& state, tovrin::FocusedValues& focused,
                                                       tovrin::ViewerHostView::MadeViewer& made) {
    auto* viewer = new tovrin::StateDocumentViewerView(state, {.focused = &focused});
    made.widget = viewer;
    made.setContentOcclusion = [viewer](const tovrin::AppPaneContentOcclusion& occlusion) {
        viewer->setContentOcclusion(occlusion);
    };
}
