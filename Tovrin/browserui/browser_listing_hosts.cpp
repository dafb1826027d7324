#include "Tovrin/browserui/browser_listing_hosts.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QMouseEvent>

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

QString idOf(const FileItem& item) { return QString::fromStdString(item.id.string()); }

}  // namespace

BrowserListingHost::BrowserListingHost(AppState& state, const char* identifier, bool grid, QWidget* parent)
    : QListView(parent), m_state(state),
      m_model(std::make_unique<KeyedListModel<FileItem>>(idOf, itemCell, 1, sameRow)),
      m_selectionView(new QObject(this)), m_probe(new Probe(QString::fromUtf8(kListingProbe), this)) {
    setModel(m_model.get());
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSpacing(2);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAutomationIdentifier(this, identifier);
    if (grid) {
        setViewMode(QListView::IconMode);
        setResizeMode(QListView::Adjust);
        setGridSize(QSize(120, 88));
        setIconSize(QSize(40, 40));
        setWordWrap(true);
    }
    connect(this, &QListView::activated, this, [this](const QModelIndex& index) {
        const FileItem item = m_model->itemAt(index.row());
        if (item.isDirectory && !item.isFilePackage)
            (void)m_state.openFolder(item.url);
        else
            m_state.activateSelectedItem();
    });
    m_binder.track(this, [this] { refreshItems(); });
    m_binder.track(m_selectionView, [this] { refreshSelection(); });
}

void BrowserListingHost::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListView::mousePressEvent(event);
        return;
    }
    // The state decides the selection; the view shows what it decided.
    std::vector<std::filesystem::path> ordered;
    ordered.reserve(m_model->items().size());
    for (const FileItem& item : m_model->items()) ordered.push_back(item.id);
    const auto modifiers = event->modifiers();
    m_state.updateBrowserSelection(m_model->itemAt(index.row()), ordered,
                                   {modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)});
    setCurrentIndex(index);
    refreshSelection();
    event->accept();
}

void BrowserListingHost::refreshItems() {
    (void)m_state.browserItemsRevision();
    std::vector<FileItem> items = m_state.filteredItems();
    QStringList names;
    names.reserve(static_cast<qsizetype>(items.size()));
    for (const FileItem& item : items) names.push_back(QString::fromStdString(item.displayName));
    m_model->apply(std::move(items));
    m_probe->setText(names.join(QLatin1Char('/')));
    // New rows take the selection; unrecorded, so a selection change does not re-apply the items.
    ObservationReads::Scope unrecorded(nullptr);
    refreshSelection();
}

void BrowserListingHost::refreshSelection() {
    std::vector<QString> ids;
    for (const auto& id : m_state.selectedItemIDs()) ids.push_back(QString::fromStdString(id.string()));
    if (selectionModel()) selectIds(*selectionModel(), ids, true);
}

BrowserGridHost::BrowserGridHost(AppState& state, QWidget* parent)
    : BrowserListingHost(state, InteractionID::Browser::gridSurface, true, parent) {}

}  // namespace tovrin
