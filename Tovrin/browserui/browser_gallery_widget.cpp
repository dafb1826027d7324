#include "Tovrin/browserui/browser_gallery_widget.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/browserui/gallery_preview_pane_widget.h"
#include "Tovrin/browserui/library_directory_drop_view.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QFrame>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace tovrin {

namespace {

// Points the drop host at the current folder as a drag arrives and as it
// drops, so a drop right after navigating never lands in the folder left.
class CurrentFolderDestination final : public QObject {
public:
    CurrentFolderDestination(LibraryDirectoryDropView* drop, AppState& state) : QObject(drop), m_drop(drop), m_state(state) {
        drop->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_drop && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                                  event->type() == QEvent::Drop))
            m_drop->setDestination(m_state.currentFolder());
        return false;
    }

private:
    LibraryDirectoryDropView* m_drop;
    AppState& m_state;
};

}  // namespace

BrowserGalleryStripHost::BrowserGalleryStripHost(AppState& state, QWidget* parent)
    : BrowserListingHost(state, InteractionID::Browser::gallerySurface, true, parent), m_state(state) {
    setFlow(QListView::LeftToRight);
    setIconSize(QSize(64, 64));
    setGridSize(QSize(132, 112));
    setWrapping(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(kHeight);
}

void BrowserGalleryStripHost::keyPressEvent(QKeyEvent* event) {
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (!after.isValid() || after == before) return;
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right && event->key() != Qt::Key_Home &&
        event->key() != Qt::Key_End)
        return;
    // The arrows move the state's selection, which the strip then shows.
    std::vector<std::filesystem::path> ordered;
    ordered.reserve(model().items().size());
    for (const FileItem& item : model().items()) ordered.push_back(item.id);
    const auto modifiers = event->modifiers();
    m_state.updateBrowserSelection(model().itemAt(after.row()), ordered,
                                   {modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)});
}

BrowserGalleryWidget::BrowserGalleryWidget(AppState& state, std::shared_ptr<GalleryThumbnailSource> source, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setAutomationIdentifier(this, InteractionID::Browser::galleryContainer);
    m_pane = new GalleryPreviewPaneWidget(m_state, std::move(source));
    m_pane->setOnActivate([this] { m_state.activateSelectedItem(); });
    m_drop = new LibraryDirectoryDropView;
    m_drop->setContent(m_pane);
    m_drop->setAppState(&m_state);
    m_drop->setAccessibility(QString::fromUtf8(InteractionID::Browser::currentFolderDropTarget),
                             QStringLiteral("Current folder drop target"));
    new CurrentFolderDestination(m_drop, m_state);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    tovrinForeground(divider, TovrinColorRole::separator);
    m_strip = new BrowserGalleryStripHost(m_state);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* padded = new QVBoxLayout;
    padded->setContentsMargins(kDropPadding, kDropPadding, kDropPadding, kDropPadding);
    padded->addWidget(m_drop);
    column->addLayout(padded, 1);
    column->addWidget(divider);
    column->addWidget(m_strip);

    m_binder.track(m_drop, [this] { m_drop->setDestination(m_state.currentFolder()); });
    m_binder.track(m_pane, [this] {
        (void)m_state.browserItemsRevision();
        (void)m_state.selectedItemID();
        m_pane->setItem(m_state.selectedItem());
    });
}

BrowserGalleryWidget::~BrowserGalleryWidget() = default;

}  // namespace tovrin
