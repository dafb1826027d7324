/*
 * Builds the document widgets behind C entry points, which can be looked up by name at run time.
 * One entry makes a viewer at once; the other hands over factories that build a widget on each
 * call.
 */
#include "document_viewer_module.h"

#include "Tovrin/documentviewer/documentviewer_ui/document_find_bar.h"
#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"
#include "Tovrin/documentviewer/documentviewer_ui/state_document_viewer_view.h"

// The name must stay equal to kDocumentViewerModuleEntry and the signature to
// MakeDocumentViewerEntry, as a lookup by string checks neither.
extern "C" Q_DECL_EXPORT void tovrinMakeDocumentViewer(tovrin::AppState& state, tovrin::FocusedValues& focused,
                                                       tovrin::ViewerHostView::MadeViewer& made) {
    auto* viewer = new tovrin::StateDocumentViewerView(state, {.focused = &focused});
    made.widget = viewer;
    // Holds a bare pointer, so it must not be called after the widget is destroyed.
    made.setContentOcclusion = [viewer](const tovrin::AppPaneContentOcclusion& occlusion) {
        viewer->setContentOcclusion(occlusion);
    };
}

extern "C" Q_DECL_EXPORT void tovrinMakeQuickViewerDocumentParts(tovrin::QuickViewerDocumentParts& parts) {
    parts.makeFindBar = [](tovrin::DocumentFindSession& find) -> QWidget* { return new tovrin::DocumentFindBar(find); };
    parts.makeWebPreview = [](const std::filesystem::path& url, tovrin::WebDocumentFindController& find,
                              std::function<void(const QUrl&)> onActivateLink,
                              std::function<void(const std::string&)> onFailure) -> QWidget* {
        auto* preview = new tovrin::IsolatedWebDocumentPreview(&find);
        // Both handlers are set before update, so nothing it reports is missed.
        preview->onActivateLink = std::move(onActivateLink);
        preview->onFailure = [onFailure = std::move(onFailure)](const tovrin::DocumentPreviewError& error) {
            if (onFailure) onFailure(error.errorDescription());
        };
        preview->update(url, std::nullopt);
        return preview;
    };
}
