/*
 * Keeps the widgets in step with the controller through one function, sync, which runs after
 * controller changes, host notices and show events. It asks the controller which content is wanted
 * and hands a key and a builder to showContent, which keeps the present widget while the key is
 * unchanged and replaces it otherwise. Text and web previews are then updated in place, and their
 * callbacks report back to the controller, whose change signal leads to sync again. The find bar,
 * quick preview window, launch confirmation, anchor capsule and banner are brought into line in
 * the same compare-and-adjust way.
 */
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/documentviewer/document_find_actions.h"
#include "Tovrin/documentviewer/documenttext_ui/read_only_text_document_preview.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_find_bar.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_find_window_host.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_notice_view.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_presentation_controls.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_viewer_toolbar.h"
#include "Tovrin/documentviewer/markdownstyle_ui/markdown_render_style_snapshot.h"
#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/documentviewer/documentviewer_ui/document_quick_preview_window.h"
#include "Tovrin/documentviewer/documentviewer_ui/isolated_web_document_preview.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/focused_values.h"
#include "Tovrin/uikit/key_mapping.h"
#include "Tovrin/uikit/viewer_key_handling.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QFile>

#include <algorithm>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tovrin {

namespace {

// The frame has no parent yet; the layout it is added to gives it one.
QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

// Filled by position, so the order here must follow the field order of DocumentNotice. A missing
// address identifier becomes an empty one.
DocumentNotice noticeOf(const DocumentContentChoice& choice) {
    return {choice.symbol,     choice.title, choice.lines, choice.linkAddress, choice.identifier,
            choice.actions,    choice.url,   choice.addressIdentifier.value_or("")};
}

// Decodes the path's native bytes the way Qt decodes file names. The result serves as the text
// preview's scroll identity.
QString shownPath(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

}  // namespace

// Depends on its arguments alone. Delete acts in whatever mode the viewer is in, the arrows in
// document mode only. Shift+Delete still gives moveToTrash, since Shift is not in the passing set,
// while Control+Left is passed on.
DocumentViewerView::KeyAction DocumentViewerView::keyAction(int key, Qt::KeyboardModifiers modifiers, ViewerMode mode) {
    // Command, option and control through the one table; Shift does not matter.
    const Qt::KeyboardModifiers passing =
        qtModifiers({ShortcutModifier::command, ShortcutModifier::option, ShortcutModifier::control});
    if (modifiers & passing) return KeyAction::pass;
    switch (key) {
    case Qt::Key_Delete: return KeyAction::moveToTrash;
    case Qt::Key_Left: return mode == ViewerMode::document ? KeyAction::previous : KeyAction::pass;
    case Qt::Key_Right: return mode == ViewerMode::document ? KeyAction::next : KeyAction::pass;
    default: return KeyAction::pass;
    }
}

DocumentViewerView::DocumentViewerView(DocumentViewerHost& host, Services services, QWidget* parent)
    : QWidget(parent), m_host(host), m_services(std::move(services)), m_outer(new QVBoxLayout(this)),
      m_column(new QWidget), m_columnLayout(new QVBoxLayout(m_column)),
      m_findBar(new DocumentFindBar(host.documentFind())), m_findDivider(divider()) {
    // The services are completed before the controller is built from them. Without a launcher
    // given, one is made here and shared by the controller, the text preview and the quick
    // preview; a launcher set for the controller alone is kept.
    if (!m_services.launcher) m_services.launcher = std::make_shared<TaskLauncher>(2);
    if (!m_services.controller.launcher) m_services.controller.launcher = m_services.launcher;
    if (!m_services.controller.markdownStyle) {
        // The design is captured when a style is asked for, not now, so a rendering made after a
        // design change uses the new one.
        m_services.controller.markdownStyle = [this](double textSize) {
            return MarkdownRenderStyles::fromSnapshot(AppKitDesignSnapshot::capture(tovrinDesign(this)), textSize);
        };
    }
    // The controller comes first, because the presentation controls and the toolbar take a
    // reference to it, and the toolbar also takes the controls into its row.
    m_controller = std::make_unique<DocumentViewerController>(host, m_services.controller);
    m_presentation = new DocumentPresentationControls(*m_controller);
    m_toolbar = new DocumentViewerToolbar(host, *m_controller, m_presentation);
    setAutomationIdentifier(this, "viewer.document");
    tovrinBackground(this, TovrinColorRole::content);

    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_outer->addWidget(m_toolbar);
    m_outer->addWidget(divider());
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_columnLayout->addWidget(m_findBar);
    m_columnLayout->addWidget(m_findDivider);
    // The capsule and the probes lie over whatever the column shows.
    auto* overlays = new OverlayContainer(m_column);
    m_anchorCapsule = new QLabel;
    m_anchorCapsule->setTextFormat(Qt::PlainText);
    m_anchorCapsule->setContentsMargins(kCapsuleHorizontalPadding, kCapsuleVerticalPadding, kCapsuleHorizontalPadding,
                                        kCapsuleVerticalPadding);
    tovrinFont(m_anchorCapsule, TovrinTypographyRole::metadata);
    tovrinMaterialBackground(m_anchorCapsule, TovrinMaterialRole::edgeDrawer, TovrinShape::capsule());
    setAutomationIdentifier(m_anchorCapsule, InteractionID::Document::anchorStatus);
    // Centred in a lane across the column, so the panes' occlusion can narrow it.
    m_capsuleLane = new QWidget;
    m_capsuleLane->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lane = new QHBoxLayout(m_capsuleLane);
    lane->setSpacing(0);
    lane->addStretch(1);
    lane->addWidget(m_anchorCapsule);
    lane->addStretch(1);
    overlays->addPane(m_capsuleLane, Qt::AlignBottom | Qt::AlignJustify, kCapsuleMargin);
    m_capsuleLane->hide();
    // Outside UI testing both probes are left unmade, which is why syncOverlays tests the pointers
    // before writing to them.
    if (m_services.controller.uiTesting) {
        m_openStatus = new Probe(QString::fromLatin1(InteractionID::Document::openStatus), this);
        m_imagesShown = new Probe(QString::fromLatin1(InteractionID::Document::imagesShown), this);
    }
    m_outer->addWidget(overlays, 1);

    m_findHost = new DocumentFindWindowHost(host.documentFind(), this);
    // Installed while the view is shown; presses into an edited text never reach it.
    new ViewerKeyHandling(this, [this](const QKeyEvent& key) {
        return handleKeyDown(key) ? KeyDisposition::consume : KeyDisposition::passOn;
    });
    connect(m_controller.get(), &ObservableObject::changed, this, [this](PropertyId) { sync(); });
    // A find change needs less than a full sync: the bar follows, and showText hands the new match
    // ranges to a text preview already on screen.
    connect(&host.documentFind(), &DocumentFindSession::changed, this, [this] {
        syncFindBar();
        if (m_shown.shown == Shown::text) showText(*m_controller->effectiveRenderer());
    });
    // Sets the margins for an unobstructed column, then does the first full pass, which builds the
    // initial content.
    setContentOcclusion({});
    sync();
}

// Deleted by hand because of destruction order: the controller is a member and goes before the
// QWidget base deletes its remaining children. Left to the base, a preview's callback could reach
// a controller that is already gone.
DocumentViewerView::~DocumentViewerView() {
    // The previews report into the controller: they go first.
    delete m_content;
    m_content = nullptr;
    delete m_quickPreview;
    m_quickPreview = nullptr;
}

// The controller works out its new state first, so that sync reads the result. sync runs even if
// the controller announces no change, because it also reads the host directly, for example for the
// text size and the search ranges.
void DocumentViewerView::hostChanged() {
    m_controller->hostChanged();
    sync();
}

void DocumentViewerView::presentationChanged() {
    m_controller->presentationChanged();
    sync();
}

// The capsule's lane gets the same insets as the column, so the capsule stays centred over the
// visible part. With 200 covered on the left of a 1000 wide column, the content spans 200 to 1000
// and the capsule centres at 600. Fractions are rounded to whole pixels.
void DocumentViewerView::setContentOcclusion(const AppPaneContentOcclusion& occlusion) {
    m_occlusion = occlusion;
    // Only the content column: the toolbar row keeps the full width.
    m_columnLayout->setContentsMargins(qRound(occlusion.leading), 0, qRound(occlusion.trailing), 0);
    m_capsuleLane->layout()->setContentsMargins(qRound(occlusion.leading), 0, qRound(occlusion.trailing), 0);
}

// The document that text search works on. It is empty while the text is not loaded, without a
// renderer and for the web renderer, whose preview is searched through the session's web() object
// instead. It can also be empty for loaded text that has no displayed form yet.
std::optional<LoadedTextDocument> DocumentViewerView::presentedDocument() const {
    const auto renderer = m_controller->effectiveRenderer();
    const TextState& state = m_controller->textState();
    if (!state.isLoaded() || !renderer || *renderer == DocumentRenderer::isolatedWeb) return std::nullopt;
    return m_controller->displayedDocument();
}

// Returns true when the key was used. The key handler installed in the constructor turns that into
// consume, and false lets the key travel on.
bool DocumentViewerView::handleKeyDown(const QKeyEvent& event) {
    switch (keyAction(event.key(), event.modifiers(), m_host.viewerMode())) {
    case KeyAction::pass: return false;
    case KeyAction::moveToTrash: m_host.requestMoveToTrash(CullingSource::fileViewer); return true;
    case KeyAction::previous: m_host.showPreviousViewerItem(); return true;
    case KeyAction::next: m_host.showNextViewerItem(); return true;
    }
    return false;
}

// ---- On and off screen

void DocumentViewerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Comes before sync, so that the content is chosen from the state of a controller that knows
    // it is on screen. Restoring a minimised window can lead here again without a matching
    // disappear; the check on m_publisher then prevents a second publisher.
    m_controller->appear();
    // Published while shown: the publisher lives exactly that long.
    if (m_services.focused && !m_publisher)
        m_publisher = new DocumentFindActionsPublisher(*m_services.focused, this, m_host.documentFind(),
                                                       [] { return true; });
    sync();
}

void DocumentViewerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;  // a minimised window keeps its viewer
    m_controller->disappear();
    delete m_publisher;  // and with it any publication it queued
    m_publisher = nullptr;
    // What was published with this view as owner is taken back key by key. Left in place, the find
    // commands would go on pointing at a viewer that is off screen.
    if (m_services.focused) {
        for (const char* key : {kDocumentFindActionsKey, kDocumentFindOpenCommandKey, kDocumentFindNextCommandKey,
                                kDocumentFindPreviousCommandKey})
            m_services.focused->withdraw(this, QString::fromLatin1(key));
    }
}

// ---- What the content area shows

void DocumentViewerView::sync() {
    // May be called as often as needed: the steps compare what is wanted with what is shown, and a
    // call without changes builds no new content. Code that adds a step here should keep to that,
    // since one user action can lead to several calls.
    m_toolbar->refresh();
    syncOverlays();
    syncConfirmation();
    syncFindBar();
    syncQuickPreview();
    m_presentation->refresh();
    const DocumentContentChoice choice = m_controller->contentChoice();
    using Kind = DocumentContentChoice::Kind;
    switch (choice.kind) {
    case Kind::nothing:
    case Kind::blank:
        showContent({Shown::none, choice.url}, [] { return new QWidget; });
        break;
    case Kind::retrievalOverlay:
        showContent({Shown::retrieval, choice.url}, [this, choice]() -> QWidget* {
            // Both a missing factory and a null result end in an empty widget, because showContent
            // adds whatever the builder returns to the layout and shows it.
            QWidget* overlay = m_services.makeRetrievalOverlay ? m_services.makeRetrievalOverlay(choice) : nullptr;
            return overlay ? overlay : new QWidget;
        });
        break;
    case Kind::failure:
        showContent({Shown::failure, choice.url}, [this, choice] { return buildFailure(choice.message, choice.url); });
        break;
    case Kind::web: showWeb(choice.url); break;
    case Kind::text: showText(*choice.renderer); break;
    // The three notices share the key of kind notice and file. When a file goes from one of them
    // to another, the widget stays and present() gives it the new text and actions.
    case Kind::cloudNotice:
    case Kind::addressNotice:
    case Kind::unsupportedNotice:
        showContent({Shown::notice, choice.url}, [this, choice] { return buildNotice(choice); });
        // The same file's notice takes what arrived since (an address read later).
        if (auto* notice = qobject_cast<DocumentNoticeView*>(m_content)) notice->present(noticeOf(choice));
        break;
    }
}

void DocumentViewerView::syncFindBar() {
    const bool presented = m_host.documentFind().isPresented();
    m_findBar->setVisible(presented);
    m_findDivider->setVisible(presented);
    // Handed over even while the bar is hidden, so the find host knows the current document before
    // the bar is opened.
    m_findHost->setDocument(presentedDocument());
}

void DocumentViewerView::syncQuickPreview() {
    const auto& url = m_controller->quickLookURL();
    if (!url) {
        // hide() and not close(): the window's onClosed would otherwise report back a closing that
        // the controller asked for itself.
        if (m_quickPreview && m_quickPreview->isVisible()) m_quickPreview->hide();
        return;
    }
    if (!m_quickPreview) {
        m_quickPreview = new DocumentQuickPreviewWindow(m_services.launcher, m_services.thumbnails, this);
        m_quickPreview->onClosed = [this] { m_controller->setQuickLookURL(std::nullopt); };
    }
    // Without this comparison each sync would start the read again. The visibility test covers a
    // window that was hidden earlier and is now wanted for the same file.
    if (m_quickPreview->file() != url || !m_quickPreview->isVisible()) m_quickPreview->showFile(*url);
}

// Owns the swap of the content widget. With an equal key the builder is not run, so whatever it
// captured is ignored and later changes must reach the widget through an update call. The builder
// must return a widget, not null.
void DocumentViewerView::showContent(ShownKey key, const std::function<QWidget*()>& build) {
    if (m_content && key == m_shown) return;
    if (m_content) {
        // The old widget disappears at once but is deleted later, because this call can come from
        // one of its own callbacks, such as a failed web preview reporting to the controller.
        m_content->hide();
        m_content->deleteLater();
    }
    // Reset before build() runs, since the builders for text and web set these pointers
    // themselves. Done afterwards, it would wipe the new ones; left out, they would point into the
    // widget being deleted.
    m_textPreview = nullptr;
    m_webPreview = nullptr;
    m_banner = nullptr;
    m_shown = key;
    m_content = build();
    m_columnLayout->addWidget(m_content, 1);
    m_content->show();
}

QWidget* DocumentViewerView::buildNotice(const DocumentContentChoice& choice) {
    auto* notice = new DocumentNoticeView;
    // The callbacks are set before present(), so they are in place when the notice takes its
    // content. They receive the url from the notice and do not capture one, which lets the same
    // widget be presented again.
    notice->onQuickLook = [this](const std::filesystem::path& url) { m_controller->setQuickLookURL(url); };
    notice->onReveal = [this](const std::filesystem::path& url) { m_host.revealInFileManager(url); };
    notice->applications = [this](const std::filesystem::path& url) { return m_controller->openWithEntries(url); };
    notice->onOpenWith = [this](const std::filesystem::path& url, const DocumentNoticeView::OpenWithEntry& entry) {
        m_controller->launch(entry.applicationId, entry.name, url);
    };
    notice->present(noticeOf(choice));
    return notice;
}

// Shows an error in the notice layout, with the same set of actions as an unsupported file. An
// empty message gives a notice with just the title.
QWidget* DocumentViewerView::buildFailure(const std::string& message, const std::filesystem::path& url) {
    DocumentContentChoice failure;
    failure.symbol = kFailedSymbol;
    failure.title = kFailedTitle;
    if (!message.empty()) failure.lines = {message};
    failure.actions = DocumentContentChoice::Actions::unsupported;
    // The selected item's file, not the preview's that failed.
    const auto item = m_host.selectedItem();
    failure.url = item ? item->url : url;
    return buildNotice(failure);
}

QWidget* DocumentViewerView::buildLocked(const std::filesystem::path& url) {
    DocumentContentChoice locked;
    locked.symbol = kLockedSymbol;
    locked.title = kLockedTitle;
    locked.lines = {kLockedLine};
    locked.actions = DocumentContentChoice::Actions::unsupported;
    locked.url = url;
    return buildNotice(locked);
}

QWidget* DocumentViewerView::buildLoading() {
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    auto* bar = new QProgressBar;
    // A range from 0 to 0 makes Qt show a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(200);
    auto* label = new QLabel(QString::fromUtf8(kLoading));
    label->setAlignment(Qt::AlignCenter);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    column->addStretch(1);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addWidget(label);
    column->addStretch(1);
    return area;
}

void DocumentViewerView::showWeb(const std::filesystem::path& url) {
    // The tests run in a fixed order: until checkedPDF names this very file the loading area is
    // shown, then a locked file, then a failure, and last the preview. An empty checkedPDF differs
    // from url, so a new file starts with loading.
    if (m_controller->checkedPDF() != url) {
        showContent({Shown::loading, url}, [this] { return buildLoading(); });
        return;
    }
    if (m_controller->lockedPDF() == url) {
        showContent({Shown::locked, url}, [this, url] { return buildLocked(url); });
        return;
    }
    if (const auto& failure = m_controller->webFailure()) {
        showContent({Shown::failure, url}, [this, message = failure->errorDescription(), url] {
            return buildFailure(message, url);
        });
        return;
    }
    showContent({Shown::web, url}, [this, url] {
        auto* preview = new IsolatedWebDocumentPreview(&m_host.documentFind().web(), m_services.makeWebPage);
        setAutomationIdentifier(preview, InteractionID::Document::preview);
        // The callbacks carry the url the preview was built for. The key holds the url as well, so
        // another file gets another preview, and a late report still names its own file.
        preview->onLoaded = [this, url] { m_controller->documentShown(url); };
        preview->onFailure = [this, url](const DocumentPreviewError& error) { m_controller->webPreviewFailed(error, url); };
        preview->onActivateLink = [this, url](const QUrl& link) { m_controller->webLinkActivated(link, url); };
        m_webPreview = preview;
        return preview;
    });
    // m_webPreview is set here: either the builder has just run, or an equal key means the earlier
    // one is still in place. The update is made on each pass, so a new jump reaches a preview that
    // was kept.
    m_webPreview->update(url, m_host.documentWebJump());
}

void DocumentViewerView::showText(const DocumentRenderer&) {
    const TextState& state = m_controller->textState();
    const auto item = m_host.selectedItem();
    const std::filesystem::path url = item ? item->url : std::filesystem::path();
    // The loading state decides what is built; the renderer passed in plays no part. Without a
    // selection url is an empty path, which still works as part of the key.
    switch (state.kind) {
    case TextState::Kind::idle: showContent({Shown::none, url}, [] { return new QWidget; }); return;
    case TextState::Kind::loading: showContent({Shown::loading, url}, [this] { return buildLoading(); }); return;
    case TextState::Kind::failed:
        showContent({Shown::failure, url}, [this, message = state.message, url] { return buildFailure(message, url); });
        return;
    case TextState::Kind::loaded: break;
    }
    // Rendered Markdown before its first rendering lands: the loading indicator.
    const std::optional<LoadedTextDocument> displayed = m_controller->displayedDocument();
    if (!displayed) {
        showContent({Shown::loading, url}, [this] { return buildLoading(); });
        return;
    }
    // One preview for every file: the scroll identity tells it when a new file starts at the top.
    showContent({Shown::text, {}}, [this] {
        auto* preview = new ReadOnlyTextDocumentPreview(*m_services.launcher);
        setAutomationIdentifier(preview, InteractionID::Document::preview);
        preview->onActivateLink = [this](const QUrl& link) { m_controller->textLinkActivated(link); };
        preview->onVisibleAnchor = [this](const std::optional<QString>& anchor) {
            m_controller->anchorInView(anchor ? std::optional(anchor->toStdString()) : std::nullopt);
        };
        preview->onAnchorResult = [this](const std::string& fragment, bool found) {
            m_controller->reportAnchorResult(fragment, found);
        };
        if (m_services.controller.uiTesting)
            preview->onImagesShown = [this](int count) { m_controller->imagesShown(count); };
        // The text preview is remembered on its own, because the widget returned to showContent is
        // the container around it.
        m_textPreview = preview;
        // The notice lies over the text and lets every click through to it.
        auto* container = new OverlayContainer(preview);
        m_banner = new QLabel;
        m_banner->setTextFormat(Qt::PlainText);
        m_banner->setWordWrap(true);
        m_banner->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_banner->setContentsMargins(kBannerHorizontalPadding, kBannerVerticalPadding, kBannerHorizontalPadding,
                                     kBannerVerticalPadding);
        tovrinFont(m_banner, TovrinTypographyRole::metadata);
        tovrinMaterialBackground(m_banner, TovrinMaterialRole::edgeDrawer, TovrinShape::capsule());
        m_banner->hide();
        container->addPane(m_banner, Qt::AlignTop | Qt::AlignHCenter, kBannerTopPadding);
        return container;
    });
    // Comes after showContent, which may have just created m_banner.
    syncBanner();
    // Reported for the file shown when the preview was handed it.
    m_textPreview->onDisplayed = [this, url = item ? std::optional(item->url) : std::nullopt] {
        m_controller->documentShown(url);
    };
    // The whole state is gathered anew and passed in one piece, so a changed text size, anchor
    // request or search range takes the same path as a new document. onDisplayed is replaced
    // before update(), so a report from this update names the current file.
    ReadOnlyTextDocumentPreview::Content content;
    content.document = *displayed;
    content.textSize = m_host.documentTextSize();
    content.scrollIdentity = item ? shownPath(item->url) : QString();
    content.documentURL = item ? std::optional(item->url) : std::nullopt;
    content.anchorRequest = m_host.documentAnchorRequest();
    content.searchRanges = m_host.documentFind().ranges();
    content.activeSearchRange = m_host.documentFind().activeRange();
    m_textPreview->update(content);
}

}  // namespace tovrin

namespace tovrin {

void DocumentViewerView::syncBanner() {
    if (!m_banner) return;
    const auto banner = m_controller->noticeBanner();
    if (!banner) {
        m_banner->hide();
        return;
    }
    const QString text = QString::fromStdString(banner->text);
    // isHidden() tells whether the banner itself was hidden, whereas isVisible() would also be
    // false while the viewer is off screen and make the banner be laid out again.
    if (!m_banner->isHidden() && m_banner->text() == text) return;
    // Shown again, so the container sizes and places it for the new text.
    m_banner->hide();
    setAutomationIdentifier(m_banner, QString::fromStdString(banner->identifier));
    m_banner->setText(text);
    m_banner->setAlignment(banner->centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    // One line when it fits, else wrapped within the widest banner.
    const QMargins margins = m_banner->contentsMargins();
    // A text 300 wide with margins of 12 on both sides gives 300 + 24 + 2 = 326. Up to the maximum
    // that is the width; beyond it the width is capped, the text wraps, and heightForWidth
    // supplies the height for the extra lines.
    const int natural = m_banner->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 2;
    const int width = std::min(natural, kBannerMaximumWidth);
    m_banner->setFixedSize(width, m_banner->heightForWidth(width));
    m_banner->show();
}

}  // namespace tovrin

namespace tovrin {

QWidget* DocumentViewerView::toolbarRow() const { return m_toolbar; }

// Builds the box without showing it; the caller opens it. It deletes itself on closing, so a
// pointer kept to it must be dropped by then.
QMessageBox* DocumentViewerView::makeLaunchConfirmation(const PendingLaunch& pending, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // The names come from the file system and the desktop's registry: text only.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QString::fromStdString(pending.title));
    box->setText(QString::fromStdString(pending.title));
    box->setInformativeText(QString::fromStdString(pending.message));
    QPushButton* open = box->addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
    setAutomationIdentifier(open, InteractionID::Document::confirmLaunch);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both end in Cancel, so launching takes a deliberate choice of Open.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

void DocumentViewerView::syncOverlays() {
    const auto& message = m_controller->anchorMessage();
    if (!message) {
        m_capsuleLane->hide();
    } else {
        const QString text = QString::fromStdString(*message);
        // An unchanged message that is already showing is left alone, so repeated syncs do not
        // make the capsule flicker.
        if (m_capsuleLane->isHidden() || m_anchorCapsule->text() != text) {
            // Shown again, so the container places it for the new text.
            m_capsuleLane->hide();
            m_anchorCapsule->setText(text);
            m_capsuleLane->show();
        }
    }
    if (m_openStatus) {
        const QString document = QString::fromStdString(m_controller->shownDocument());
        m_openStatus->setText(document);
    }
    if (m_imagesShown) {
        const QString count = QString::number(m_controller->shownImages());
        m_imagesShown->setText(count);
    }
}

void DocumentViewerView::syncConfirmation() {
    const auto& pending = m_controller->pendingLaunch();
    if (!pending) {
        // Cleared elsewhere (a new selection): the alert goes without an answer.
        if (m_confirmation) {
            QMessageBox* box = m_confirmation;
            // Cleared and disconnected before close(), because closing emits finished, and the
            // handler below would take that for the user's cancelling.
            m_confirmation = nullptr;
            box->disconnect(this);
            box->close();
            box->deleteLater();
        }
        return;
    }
    // One box at a time: while it is open, further syncs leave it as it is.
    if (m_confirmation) return;
    QMessageBox* box = makeLaunchConfirmation(*pending, this);
    // Looked up by identifier, so that the handler can tell Open from the other ways of closing.
    auto* open = qobject_cast<QPushButton*>(findByIdentifier(box, QString::fromLatin1(InteractionID::Document::confirmLaunch)));
    m_confirmation = box;
    // Any way out but Open (Cancel, Escape, closing the window) only clears it.
    connect(box, &QMessageBox::finished, this, [this, box, open] {
        if (m_confirmation != box) return;
        // Cleared before the controller is told. Its change leads back into this function, which
        // would otherwise find the box still registered and close it a second time.
        m_confirmation = nullptr;
        if (box->clickedButton() == open) m_controller->confirmPendingLaunch();
        else m_controller->setPendingLaunch(std::nullopt);
    });
    // open() returns at once, and the answer arrives through finished.
    box->open();
}

}  // namespace tovrin
