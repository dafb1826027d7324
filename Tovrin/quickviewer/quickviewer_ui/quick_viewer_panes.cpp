/*
 * Three panes that draw the selected file of a quick viewer session: a picture, an audio title
 * card, and a document area that switches between progress, messages, web preview and text. Each
 * connects to the changed signals of the session and of its own model and works out its display
 * afresh from their current state, so repeated signals are harmless. The image pane also reports
 * its size back to its model. The document pane creates its costlier child widgets on first need
 * and shows one content widget at a time.
 */
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_panes.h"

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/design/typography_role.h"
#include "Tovrin/documentviewer/documenttext_ui/read_only_text_document_preview.h"
#include "Tovrin/externalopen/quick_viewer_history.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/content_unavailable_view.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tovrin {

namespace {

QString paneText(const std::string& text) { return QString::fromStdString(text); }

QColor role(const QWidget* widget, TovrinColorRole colorRole) { return appKitColor(colorRole, tovrinDesign(widget)); }

}  // namespace

// ---- Image

QuickViewerImagePane::QuickViewerImagePane(QuickViewerSession& session, ImageViewerState& image, QWidget* parent)
    : QWidget(parent), m_session(&session), m_image(&image) {
    auto* layout = new QVBoxLayout(this);
    m_loading = new QLabel(QStringLiteral("Loading image…"), this);
    m_loading->setAlignment(Qt::AlignCenter);
    m_error = new QLabel(this);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    tovrinForeground(m_error, TovrinColorRole::error);
    layout->addWidget(m_loading);
    layout->addWidget(m_error);
    connect(&image, &ObservableObject::changed, this, &QuickViewerImagePane::sync);
    connect(&session, &ObservableObject::changed, this, [this] {
        // A newly selected file learns the pane's size once, even when the size stays.
        const auto item = m_session ? m_session->selectedItem() : std::nullopt;
        const std::optional<std::filesystem::path> url = item ? std::optional(item->url) : std::nullopt;
        // The session signals changes of every observed property, so this lets through only a
        // change of file. The separate flag is needed because no selection is itself a value that
        // can have been reported.
        if (m_hasReportedFor && url == m_reportedFor) return;
        m_hasReportedFor = true;
        m_reportedFor = url;
        QTimer::singleShot(0, this, &QuickViewerImagePane::report);
    });
    sync();
    const auto item = session.selectedItem();
    // Records the starting file as handled, so the next unrelated session change does not queue a
    // second report for it.
    m_hasReportedFor = true;
    m_reportedFor = item ? std::optional(item->url) : std::nullopt;
    // The first size arrives only through this queued call, after layout.
    QTimer::singleShot(0, this, &QuickViewerImagePane::report);
}

void QuickViewerImagePane::report() {
    if (!m_image) return;
    m_reported.push_back(size());
    m_image->updateViewport(width(), height());
}

void QuickViewerImagePane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A non-empty m_reported means the first queued report has run. Resizes before that carry
    // sizes from before layout and are ignored, as are those of a hidden pane.
    if (isVisible() && !m_reported.empty()) report();
}

void QuickViewerImagePane::sync() {
    if (!m_image) return;
    const bool loading = m_image->isLoading();
    m_loading->setVisible(loading);
    // An error shows only when nothing is loading and there is no picture; a picture that is
    // present takes precedence over a message.
    const bool showsError = !loading && !m_image->image() && m_image->errorMessage();
    m_error->setVisible(showsError);
    if (showsError) m_error->setText(paneText(*m_image->errorMessage()));
    update();
}

// Gives the rectangle to draw into before rotation, fitted so that the rotated picture fills the
// padded room. For a 400x200 picture at -90 degrees in a 300x300 room: the turned size is 200x400,
// which fits as 150x300, and swapping back gives a centred 300x150 rectangle. Small pictures are
// scaled up too. An empty result means there is nothing to draw.
QRectF QuickViewerImagePane::pictureRect() const {
    if (!m_image || m_image->isLoading() || !m_image->image() || m_image->image()->isNull()) return {};
    const QImage& picture = *m_image->image();
    // C++ keeps the sign of the dividend in %, so 360 is added before the second remainder: -90
    // becomes 270, and 270 % 180 is 90, a quarter turn. 180 gives 0, so width and height stay as
    // they are.
    const bool quarter = (((m_image->rotationDegrees() % 360) + 360) % 360) % 180 == 90;
    const QSizeF turned = quarter ? QSizeF(picture.height(), picture.width()) : QSizeF(picture.size());
    const QRectF room = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    if (room.width() <= 0 || room.height() <= 0 || turned.isEmpty()) return {};
    const QSizeF fitted = turned.scaled(room.size(), Qt::KeepAspectRatio);
    const QSizeF unturned = quarter ? QSizeF(fitted.height(), fitted.width()) : fitted;
    QRectF target(QPointF(), unturned);
    target.moveCenter(room.center());
    return target;
}

void QuickViewerImagePane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), role(this, TovrinColorRole::recessed));
    const QRectF target = pictureRect();
    if (target.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the origin to the centre, rotates, and moves it back, so the picture turns about its
    // own middle. In any other order it would swing around the widget's corner.
    painter.translate(target.center());
    painter.rotate(static_cast<qreal>(m_image->rotationDegrees()));
    painter.translate(-target.center());
    painter.drawImage(target, *m_image->image());
}

// ---- Audio

QuickViewerAudioSurface::QuickViewerAudioSurface(QuickViewerSession& session, AudioViewerState& audio, QWidget* parent)
    : QWidget(parent), m_session(&session), m_audio(&audio) {
    tovrinBackground(this, TovrinColorRole::recessed);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(18);
    layout->addStretch(1);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(64, 64);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_name = new QLabel(this);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    tovrinFont(m_name, TovrinTypographyRole::windowTitle);
    m_error = new QLabel(this);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    tovrinForeground(m_error, TovrinColorRole::error);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_name);
    layout->addWidget(m_error);
    layout->addStretch(1);
    connect(&audio, &AudioViewerState::changed, this, &QuickViewerAudioSurface::sync);
    connect(&session, &ObservableObject::changed, this, &QuickViewerAudioSurface::sync);
    sync();
}

// Runs for changes of either model, since the name and symbol come from the session and the error
// from the player. With no selection the name is cleared, and the symbol is still set from the
// empty item.
void QuickViewerAudioSurface::sync() {
    if (!m_session || !m_audio) return;
    const auto item = m_session->selectedItem();
    m_symbol->setPixmap(symbolPixmap(quickViewerKindSymbol(item), role(this, TovrinColorRole::mediaAudio), QSize(56, 56),
                                     devicePixelRatioF()));
    m_name->setText(item ? paneText(item->displayName) : QString());
    m_error->setVisible(m_audio->errorMessage().has_value());
    m_error->setText(m_audio->errorMessage() ? paneText(*m_audio->errorMessage()) : QString());
}

// ---- Document

QuickViewerDocumentPane::QuickViewerDocumentPane(QuickViewerSession& session, DocumentFindSession& find,
                                                 QuickViewerDocumentParts parts, QWidget* parent)
    : QWidget(parent), m_session(&session), m_find(&find), m_parts(std::move(parts)) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_progress = new QLabel(QStringLiteral("Loading document…"), this);
    m_progress->setAlignment(Qt::AlignCenter);
    m_unavailable = new ContentUnavailableView(this);
    m_layout->addWidget(m_progress, 1);
    m_layout->addWidget(m_unavailable, 1);
    connect(&session, &ObservableObject::changed, this, &QuickViewerDocumentPane::sync);
    connect(&find, &DocumentFindSession::changed, this, &QuickViewerDocumentPane::sync);
    sync();
}

// Clears only the pointer; the preview is a child widget, and QWidget's destructor deletes it
// afterwards.
QuickViewerDocumentPane::~QuickViewerDocumentPane() { m_text = nullptr; }

// The PDF and web failure facts come from outside the session, so a change to them has to trigger
// its own sync. Equal fields return early, which avoids needless work.
void QuickViewerDocumentPane::setFields(const QuickViewerDocumentFields& fields) {
    if (fields == m_fields) return;
    m_fields = fields;
    sync();
}

void QuickViewerDocumentPane::showOnly(QWidget* widget) {
    for (QWidget* each : {static_cast<QWidget*>(m_progress), static_cast<QWidget*>(m_unavailable),
                          static_cast<QWidget*>(m_text), m_web})
        if (each) each->setVisible(each == widget);
}

// Rebuilds the pane's state in two steps: first the find bar, then the content, whose case is
// chosen from the item, the load state and the fields. Every case but textPreview returns inside
// the switch; the text path follows it.
void QuickViewerDocumentPane::sync() {
    if (!m_session || !m_find) return;
    // Made when first shown: the find bar comes from the module that loads Qt WebEngine.
    if (m_find->isPresented() && !m_findBar && m_parts.makeFindBar) {
        m_findBar = m_parts.makeFindBar(*m_find);
        m_findBar->setParent(this);
        m_layout->insertWidget(0, m_findBar);
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setObjectName(QStringLiteral("findDivider"));
        // Position 1 is directly below the find bar just inserted at 0, which keeps both above the
        // content widgets.
        m_layout->insertWidget(1, divider);
    }
    const bool findShown = m_find->isPresented() && m_findBar;
    if (m_findBar) {
        m_findBar->setVisible(findShown);
        // The divider has no member of its own and is found again by its object name, so the two
        // names must match.
        if (auto* divider = findChild<QFrame*>(QStringLiteral("findDivider"))) divider->setVisible(findShown);
    }
    const auto item = m_session->selectedItem();
    const QuickViewerSession::DocumentState& state = m_session->documentState();
    QuickViewerDocumentInputs inputs;
    if (item) inputs.url = item->url, inputs.renderer = item->documentRenderer;
    inputs.documentState = state.kind;
    inputs.checkedPDF = m_fields.checkedPDF;
    inputs.lockedPDF = m_fields.lockedPDF;
    inputs.hasWebFailure = m_fields.webFailure.has_value();
    m_case = chooseQuickViewerDocumentCase(inputs);
    using enum QuickViewerDocumentCase;
    switch (m_case) {
    case checkingPDF:
    case textLoading: showOnly(m_progress); return;
    case lockedPDF:
        m_unavailable->present(QString::fromUtf8(kQuickViewerLockedPDFTitle), QStringLiteral("lock.doc"),
                               QString::fromUtf8(kQuickViewerLockedPDFDescription), {});
        showOnly(m_unavailable);
        return;
    case webFailed:
        // The failure text is dereferenced unchecked, so this case may be chosen only when
        // hasWebFailure was passed as true.
        m_unavailable->present(QString::fromUtf8(kQuickViewerDocumentFailedTitle), QStringLiteral("exclamationmark.triangle"),
                               paneText(*m_fields.webFailure), {});
        showOnly(m_unavailable);
        return;
    case textFailed:
        m_unavailable->present(QString::fromUtf8(kQuickViewerDocumentFailedTitle), QStringLiteral("exclamationmark.triangle"),
                               paneText(state.message), {});
        showOnly(m_unavailable);
        return;
    case noRenderer: {
        const auto message = *quickViewerContentMessage(QuickViewerContentState::other);
        m_unavailable->present(paneText(message.title), paneText(message.symbol), paneText(message.description), {});
        showOnly(m_unavailable);
        return;
    }
    case webPreview: {
        if (!m_parts.makeWebPreview) {
            m_unavailable->present(QStringLiteral("Preview Not Available"), QStringLiteral("doc.questionmark"),
                                   QStringLiteral("The document viewer could not be loaded."), {});
            showOnly(m_unavailable);
            return;
        }
        // Sync runs on every session or find change, so the preview is rebuilt only for a
        // different file. Otherwise it stays, even while hidden behind another case, and is simply
        // shown again.
        if (!m_web || m_webURL != item->url) {
            delete m_web;
            const std::filesystem::path url = item->url;
            // The callbacks can fire after the pane is gone, hence the guarded pointer. They copy
            // the URL so that a late link or failure is reported for the file this preview was
            // made for, not the one selected by then.
            QPointer<QuickViewerDocumentPane> self(this);
            m_web = m_parts.makeWebPreview(
                url, m_find->web(),
                [self, url](const QUrl& link) {
                    if (self && self->onActivateLink) self->onActivateLink(link, url);
                },
                [self, url](const std::string& description) {
                    if (self && self->onWebFailure) self->onWebFailure(url, description);
                });
            m_webURL = url;
            m_layout->addWidget(m_web, 1);
        }
        showOnly(m_web);
        return;
    }
    case textPreview: break;
    }
    if (!m_text) {
        m_text = new ReadOnlyTextDocumentPreview(m_pictures, {}, this);
        m_layout->addWidget(m_text, 1);
    }
    // A copy, because the document may be replaced below while the session's state must stay
    // untouched. This path relies on the chosen case implying both a loaded document and a
    // selected item.
    LoadedTextDocument document = *state.document;
    // A structured document shows the plain text of its formatted form.
    if (document.kind() == LoadedTextDocument::Case::structured) document = LoadedTextDocument::plain(document.rendered());
    const std::filesystem::path url = item->url;
    // The key used both for saving and for restoring the scroll position, so the two meet on the
    // same history entry.
    const std::filesystem::path key = QuickViewerHistory::standardized(url);
    const auto history = m_session->history();
    QPointer<QuickViewerDocumentPane> self(this);
    // One text widget serves every file, so its handlers are replaced on each sync, before the new
    // content goes in. Otherwise links and scroll positions would be credited to the previous
    // file.
    m_text->onActivateLink = [self, url](const QUrl& link) {
        if (self && self->onActivateLink) self->onActivateLink(link, url);
    };
    // Held weakly so that the preview does not keep the history alive; a position arriving after
    // the history is gone is dropped.
    m_text->onTopCharacter = [weak = std::weak_ptr<QuickViewerHistory>(history), key](qsizetype offset) {
        if (const auto held = weak.lock()) held->documentTops[key] = offset;
    };
    ReadOnlyTextDocumentPreview::Content content;
    content.document = std::move(document);
    content.scrollIdentity = QString::fromStdString(url.string());
    content.documentURL = url;
    content.searchRanges = m_find->ranges();
    content.activeSearchRange = m_find->activeRange();
    if (history)
        if (const auto top = history->documentTops.find(key); top != history->documentTops.end() && top->second >= 1)
            content.restoreTopCharacter = static_cast<qsizetype>(top->second);
    m_text->update(content);
    showOnly(m_text);
}

}  // namespace tovrin
