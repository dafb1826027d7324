#pragma once
// The document viewer over the application state, as the library window's
// centre shows it: the state-backed host, the viewer's view, and bindings
// that hand every change the view read (selection, retrieval, Trash state,
// anchor requests, jumps) and every presentation choice back to it.
//
//   auto* viewer = new StateDocumentViewerView(documentViewerModels(state), {.focused = &focused});
//   viewer->setContentOcclusion(layout.contentOcclusion());
//
// Main thread only.

#include "Tovrin/documentviewer/documentviewer_state/app_state_document_viewer_host.h"
#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"
#include "Tovrin/panelayout/app_pane_layout.h"

#include <QWidget>

#include <memory>

namespace tovrin {

class Binder;
class DocumentViewerView;
class FocusedValues;
class ThumbnailService;

struct StateDocumentViewerOptions {
    FocusedValues* focused = nullptr;        // the find actions go here while shown
    ThumbnailService* thumbnails = nullptr;  // the quick preview's pictures
    IsolatedWebPageMaker makeWebPage = {};   // the HTML pages (DocumentViewerView::Services)
    AppStateDocumentViewerHost::Desktop desktop;
};

class StateDocumentViewerView final : public QWidget {
    Q_OBJECT
public:
    using Options = StateDocumentViewerOptions;

    explicit StateDocumentViewerView(DocumentViewerModels models, Options options = {}, QWidget* parent = nullptr);
    ~StateDocumentViewerView() override;

    void setContentOcclusion(const AppPaneContentOcclusion& occlusion);
    DocumentViewerView& view() const { return *m_view; }
    AppStateDocumentViewerHost& host() const { return *m_host; }

private:
    std::unique_ptr<AppStateDocumentViewerHost> m_host;
    std::unique_ptr<Binder> m_binder;
    DocumentViewerView* m_view;
    QObject* m_presentationKey;
};

}  // namespace tovrin
