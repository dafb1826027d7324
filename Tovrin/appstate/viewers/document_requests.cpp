// Where the document viewer, the inspector's outline and the viewer
// commands meet: anchor requests and web jumps stamped with sequences that
// only grow, outline entries (a raw document shown rendered first), the
// link a reader activates, the raw or rendered choice per renderer, and the
// chapters of the selected media.
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/documentrendering/document_link_policy.h"
#include "Tovrin/documentviewer/document_presentation.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/media_chapter_outline.h"
#include "Tovrin/files/standardized_path.h"

#include <QString>

#include <algorithm>
#include <cctype>

namespace tovrin {

namespace {

QFuture<std::optional<DocumentOutline>> readChapters(TaskLauncher& work, const std::filesystem::path& media) {
    return launchFutureForMainThread<std::optional<DocumentOutline>>(
        work, "appstate.media-chapters", [media](std::stop_token) { return loadMediaChapterOutline(media); });
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

}  // namespace

void ViewersState::requestDocumentAnchor(const std::string& anchor, const URL& document) {
    m_documentAnchorRequestSequence.increment();
    const std::int64_t sequence = m_documentAnchorRequestSequence.get();
    setDocumentAnchorRequest(DocumentAnchorRequest::make(sequence, document, QString::fromStdString(anchor)));
}

void ViewersState::jumpToDocumentLocation(const DocumentOutline::Target& target) {
    const std::optional<FileItem> item = m_links.selectedItem();
    if (!item) return;
    const URL& document = item->url;
    if (const auto* anchor = std::get_if<DocumentOutline::Anchor>(&target)) {
        requestDocumentAnchor(anchor->name, document);
    } else if (const auto* media = std::get_if<DocumentOutline::MediaTime>(&target)) {
        openDirectViewer(document, media->seconds, true, item->hasTranscript);
    } else {
        // Pages and HTML fragments move the web view.
        m_documentWebJumpSequence.increment();
        const std::int64_t sequence = m_documentWebJumpSequence.get();
        if (auto jump = DocumentWebJump::make(sequence, document, target)) setDocumentWebJump(std::move(*jump));
    }
}

void ViewersState::jumpToOutlineEntry(const DocumentOutline::Target& target) {
    const std::optional<FileItem> item = m_links.selectedItem();
    if (!item) return;
    const std::string extension = lowercased(pathExtension(item->url.native()));
    const std::optional<DocumentRenderer> renderer = documentRendererForFile(extension, std::nullopt);
    if (!renderer) return;
    if (isSwitchableRenderer(*renderer) && showsRawDocument(*renderer)) {
        // The rendered form takes the target up once it is shown.
        setPendingOutlineTarget(target);
        setShowsRawDocument(false, *renderer);
        return;
    }
    jumpToDocumentLocation(target);
}

bool ViewersState::isSwitchableRenderer(DocumentRenderer renderer) {
    return DocumentPresentation::isSwitchableRenderer(renderer);
}

bool ViewersState::showsRawDocument(DocumentRenderer renderer) const {
    if (!isSwitchableRenderer(renderer)) return true;
    return m_rawDocumentRenderers.get().contains(documentRendererRaw(renderer));
}

void ViewersState::setShowsRawDocument(bool raw, DocumentRenderer renderer) {
    if (!isSwitchableRenderer(renderer)) return;
    // One change even when the name was already in or out; the follow-up stores the set.
    m_rawDocumentRenderers.edit([&](std::set<std::string>& names) {
        if (raw)
            names.insert(documentRendererRaw(renderer));
        else
            names.erase(documentRendererRaw(renderer));
    });
}

void ViewersState::performDocumentLinkAction(const QUrl& link, const URL& document) {
    const DocumentLinkPolicy::Action action = DocumentLinkPolicy::action(link, document);
    if (const auto* within = std::get_if<DocumentLinkPolicy::NavigateWithinDocument>(&action)) {
        requestDocumentAnchor(within->fragment.toStdString(), document);
    } else if (const auto* open = std::get_if<DocumentLinkPolicy::OpenInTovrin>(&action)) {
        const URL target = open->target;
        std::optional<std::string> fragment;
        if (open->fragment) fragment = open->fragment->toStdString();
        QMetaObject::invokeMethod(
            this, [this, target, document, fragment] { openLinkedFile(target, document, fragment); },
            Qt::QueuedConnection);
    } else if (const auto* reveal = std::get_if<DocumentLinkPolicy::RevealInFileManager>(&action)) {
        m_desktop.revealInFileManager({QUrl::fromLocalFile(QString::fromStdString(reveal->target.native()))});
    } else if (const auto* web = std::get_if<DocumentLinkPolicy::OpenExternally>(&action)) {
        m_desktop.openWebAddress(web->target);
    } else if (const auto* refused = std::get_if<DocumentLinkPolicy::Refuse>(&action)) {
        // The policy's sentence says all there is: no failure happened that
        // a support code would help to trace, so no code and no report.
        m_desktop.setLastErrorMessage(refused->message.toStdString());
    }
}

QFuture<void> ViewersState::loadMediaChapters(const URL& media) {
    setMediaChapters(std::nullopt);
    QFuture<std::optional<DocumentOutline>> load =
        m_mediaChapterLoad ? m_mediaChapterLoad(media) : readChapters(*m_services.chapterReads, media);
    return thenOn(load, this, [this, media](std::optional<DocumentOutline> chapters) {
        // A later selection has its own load.
        const std::optional<FileItem> item = m_links.selectedItem();
        if (item && item->url == media) setMediaChapters(std::move(chapters));
    });
}

}  // namespace tovrin
