/*
 * Puts together a widget from a state-backed host, the view that reads it and a binder that calls
 * the view again when state changes. The view is handed the host by reference and the binder's
 * callbacks reach into the view, so they are built in the order host, view, bindings and must be
 * taken down in reverse.
 */
#include "Tovrin/documentviewer/documentviewer_ui/state_document_viewer_view.h"

#include "Tovrin/appstate/viewers/viewers_model.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_view.h"
#include "Tovrin/observation/binder.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"

#include <QVBoxLayout>

namespace tovrin {

StateDocumentViewerView::StateDocumentViewerView(DocumentViewerModels models, Options options, QWidget* parent)
    : QWidget(parent), m_host(std::make_unique<AppStateDocumentViewerHost>(models, std::move(options.desktop))),
      m_binder(std::make_unique<Binder>()), m_presentationKey(new QObject(this)) {
    DocumentViewerView::Services services;
    services.focused = options.focused;
    services.thumbnails = options.thumbnails;
    services.makeWebPage = std::move(options.makeWebPage);
    services.controller.uiTesting = models.runtimeMode == AppRuntimeMode::uiTesting;
    m_view = new DocumentViewerView(*m_host, std::move(services));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);

    // Whatever the last pass read (through the host) brings the next one.
    m_binder->track(m_view, [this] { m_view->hostChanged(); });
    // Bound under a key of its own, so this stays apart from the tracking keyed by the view and
    // leads to presentationChanged, not hostChanged.
    m_binder->bind(m_presentationKey, models.viewers,
                   {ViewersProperty::rawDocumentRenderers, ViewersProperty::documentTextSize,
                    ViewersProperty::pendingOutlineTarget},
                   [this] { m_view->presentationChanged(); });
}

// The bindings go before the view they refresh.
StateDocumentViewerView::~StateDocumentViewerView() {
    // The view is a child widget, which the QWidget destructor would delete only after the
    // members, m_host included, are gone. Deleting it here lets it go while its host still exists.
    m_binder.reset();
    delete m_view;
}

void StateDocumentViewerView::setContentOcclusion(const AppPaneContentOcclusion& occlusion) {
    m_view->setContentOcclusion(occlusion);
}

}  // namespace tovrin
