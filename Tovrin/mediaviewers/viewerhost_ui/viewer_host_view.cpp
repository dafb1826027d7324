#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/browserui/browser_content_widget.h"
#include "Tovrin/design/design.h"
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tovrin {

ViewerHostView::ViewerHostView(AppState& state, ImmersiveOverlayController& overlay, QWidget* parent)
    : QWidget(parent), m_state(state), m_overlay(overlay) {
    m_column = new BrowserContentWidget(state);

    m_viewerTitle = new QLabel;
    m_viewerTitle->setAlignment(Qt::AlignCenter);
    tovrinFont(m_viewerTitle, TovrinTypographyRole::windowTitle);

    m_pages = new QStackedWidget;
    m_pages->addWidget(m_column);
    m_pages->addWidget(m_viewerTitle);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_pages, 1);

    m_binder.track(m_viewerTitle, [this] { refreshViewer(); });
}

ViewerHostView::~ViewerHostView() = default;

void ViewerHostView::setContentOcclusion(const AppPaneContentOcclusion& occlusion) {
    if (m_occlusion == occlusion) return;
    m_occlusion = occlusion;
    m_column->setContentOcclusion(occlusion);
}

QListView* ViewerHostView::listView() const { return m_column->tableHost()->listView(); }
const KeyedListModel<FileItem>& ViewerHostView::model() const { return m_column->tableHost()->model(); }
Probe* ViewerHostView::listingProbe() const { return m_column->tableHost()->listingProbe(); }

void ViewerHostView::refreshViewer() {
    const bool browsing = m_state.viewerMode() == ViewerMode::browser;
    const auto item = browsing ? std::nullopt : m_state.selectedItem();
    m_viewerTitle->setText(item ? QString::fromStdString(item->displayName) : QString());
    // Pictures and films are shown on black, as their viewers show them.
    const bool dark = m_state.viewerMode() == ViewerMode::video || m_state.viewerMode() == ViewerMode::image;
    m_viewerTitle->setAutoFillBackground(dark);
    QPalette palette = m_viewerTitle->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : this->palette().color(QPalette::WindowText));
    m_viewerTitle->setPalette(palette);
    m_pages->setCurrentWidget(browsing ? static_cast<QWidget*>(m_column) : m_viewerTitle);
}

}  // namespace tovrin
