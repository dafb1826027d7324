#include "Tovrin/mediaviewers/viewerhost_ui/viewer_host_view.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/mediaviewers/viewerhost_ui/immersive_overlay_controller.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace tovrin {

namespace {

const char* kindSymbol(const FileItem& item) {
    if (item.isDirectory) return "folder";
    switch (item.mediaKind) {
    case MediaKind::image: return "photo";
    case MediaKind::video: return "film";
    case MediaKind::audio: return "waveform";
    case MediaKind::document: return "doc.text";
    case MediaKind::folder: return "folder";
    case MediaKind::other: return "doc";
    }
    return "doc";
}

QVariant itemCell(const FileItem& item, int, int role) {
    switch (role) {
    case Qt::DecorationRole: return symbolIcon(kindSymbol(item), appKitColor(TovrinColorRole::accent, TovrinDesignContext()));
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return QString::fromStdString(item.displayName);
    case KeyedItemModel::AccessibilityIdentifierRole: return QString::fromStdString(InteractionID::Browser::item(item.displayName));
    default: return {};
    }
}

bool sameRow(const FileItem& a, const FileItem& b) { return a.displayName == b.displayName && a.isDirectory == b.isDirectory; }

}  // namespace

ViewerHostView::ViewerHostView(AppState& state, ImmersiveOverlayController& overlay, QWidget* parent)
    : QWidget(parent), m_state(state), m_overlay(overlay),
      m_model(std::make_unique<KeyedListModel<FileItem>>(
          [](const FileItem& item) { return QString::fromStdString(item.id.string()); }, itemCell, 1, sameRow)) {
    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(16, 8, 16, 8);
    tovrinForeground(m_notice, TovrinColorRole::secondaryText);
    setAutomationIdentifier(m_notice, InteractionID::Browser::actionError);
    m_notice->hide();

    m_list = new QListView;
    m_list->setModel(m_model.get());
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(2);
    m_list->setContentsMargins(8, 8, 8, 8);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    setAutomationIdentifier(m_list, InteractionID::Browser::tableSurface);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        const FileItem& item = m_model->itemAt(index.row());
        m_state.setSelectedItemIDs({item.id});
        m_state.setSelectedItemID(item.id);
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        const FileItem item = m_model->itemAt(index.row());
        m_state.setSelectedItemIDs({item.id});
        m_state.setSelectedItemID(item.id);
        if (item.isDirectory && !item.isFilePackage)
            m_state.openFolder(item.url);
        else
            m_state.activateSelectedItem();
    });

    m_viewerTitle = new QLabel;
    m_viewerTitle->setAlignment(Qt::AlignCenter);
    tovrinFont(m_viewerTitle, TovrinTypographyRole::windowTitle);

    m_pages = new QStackedWidget;
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_viewerTitle);

    m_listingProbe = new Probe(QString::fromUtf8(kListingProbe), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_notice);
    column->addWidget(m_pages, 1);

    // filteredItems observes what it reads; the list follows every change of it.
    m_binder.track(m_list, [this] { refreshItems(); });
    m_binder.track(m_notice, [this] { refreshNotice(); });
    m_binder.track(m_viewerTitle, [this] { refreshViewer(); });
}

ViewerHostView::~ViewerHostView() = default;

void ViewerHostView::setContentOcclusion(const AppPaneContentOcclusion& occlusion) {
    if (m_occlusion == occlusion) return;
    m_occlusion = occlusion;
    const auto px = [](double width) { return static_cast<int>(std::lround(std::max(0.0, width))); };
    m_pages->setContentsMargins(px(occlusion.leading), 0, px(occlusion.trailing), 0);
}

void ViewerHostView::refreshItems() {
    (void)m_state.browserItemsRevision();
    std::vector<FileItem> items = m_state.filteredItems();
    QStringList names;
    names.reserve(static_cast<qsizetype>(items.size()));
    for (const FileItem& item : items) names.push_back(QString::fromStdString(item.displayName));
    m_model->apply(std::move(items));
    m_listingProbe->setText(names.join(QLatin1Char('/')));
}

void ViewerHostView::refreshNotice() {
    const auto& message = m_state.lastErrorMessage();
    m_notice->setText(message ? QString::fromStdString(*message) : QString());
    m_notice->setVisible(message.has_value() && !message->empty());
}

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
    m_pages->setCurrentWidget(browsing ? static_cast<QWidget*>(m_list) : m_viewerTitle);
}

}  // namespace tovrin
