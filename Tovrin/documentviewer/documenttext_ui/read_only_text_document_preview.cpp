/*
 * Fills a text view from a loaded document and keeps its highlights, scroll position, heading
 * reports and pictures in step with the text. Each update runs in one order: the presenter shows
 * the document, new text rebuilds the position map and the anchor list, then matches, scroll
 * identity and anchor request are applied through that map. Scrolling goes the other way, from a
 * point in the viewport through the map to a searched-text offset for the host. Pictures form a
 * chain: each result, decoded or failed, starts the next one, and a result from a replaced pass
 * ends its chain.
 */
#include "Tovrin/documentviewer/documenttext_ui/read_only_text_document_preview.h"

#include "Tovrin/design/appkit_design_snapshot.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/documentrendering/document_open_performance.h"
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"
#include "Tovrin/visualsearch/oriented_image_decode.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

// The pictures one text still needs. Keys hold it by shared pointer to const, so the items an
// index refers to cannot move or vanish during a decode. Keys compare that pointer, so two passes
// over equal text still differ.
struct ReadOnlyTextDocumentPreview::PicturePass {
    struct Item {
        MarkdownImageAttachment attachment;
        int position = 0;
    };
    // Becomes null when the document is destroyed, so a late result cannot match a new document
    // that reuses the address.
    QPointer<QTextDocument> document;
    std::vector<Item> items;
    MarkdownImages::PictureDecoder decode;
};

namespace {

std::optional<QImage> decodeFromDescriptor(int fd, int maxPixelSize) {
    auto decoded = decodeOrientedPictureFromDescriptor(fd, {.maxPixelSize = maxPixelSize});
    if (!decoded) return std::nullopt;
    return std::move(decoded->image);
}

// The result refers into the document or into storage, so the caller keeps both alive while using
// it. Only rich text fills storage.
const QString& searchedText(const LoadedTextDocument& document, QString& storage) {
    switch (document.kind()) {
    case LoadedTextDocument::Case::plain: return document.text();
    case LoadedTextDocument::Case::structured: return document.rendered();
    case LoadedTextDocument::Case::richText: storage = document.richTextDocument()->plainText(); return storage;
    }
    return storage;
}

}  // namespace

ReadOnlyTextDocumentPreview::ReadOnlyTextDocumentPreview(TaskLauncher& launcher, MarkdownImages::PictureDecoder decode,
                                                         QWidget* parent)
    : QWidget(parent),
      m_pictures(
          this, launcher, "DocumentPictures",
          [](const PictureKey& key, std::stop_token) -> std::optional<QImage> {
              // Reads from the key alone, never from the widget, because this runs off the main
              // thread; the key's pointer keeps the item alive even after a newer pass has begun.
              const auto& item = key.pass->items[key.index];
              return MarkdownImages::decodePicture(item.attachment, key.pass->decode);
          },
          [this](const PictureKey& key, std::optional<QImage> picture) { pictureDecoded(key, std::move(picture)); }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new DocumentTextView(this);
    layout->addWidget(m_view);
    m_view->onActivateLink = [this](const QUrl& url) {
        if (onActivateLink && url.isValid()) onActivateLink(url);
    };
    // Scrolls made by code arrive here too, not just the user's, which is why a waiting restore
    // has to silence the top-character report.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateVisibleAnchor();
        reportTopCharacter();
    });
    // A picture that fails to decode keeps its placeholder; the pass goes on.
    m_pictures.setFailureHandler([this](const PictureKey& key, std::exception_ptr) { pictureDecoded(key, std::nullopt); });
    m_pictures.appear();
    m_decode = decode ? std::move(decode) : MarkdownImages::PictureDecoder(decodeFromDescriptor);
}

// The task's handlers capture this, so its key is cleared before any member is destroyed.
ReadOnlyTextDocumentPreview::~ReadOnlyTextDocumentPreview() { m_pictures.clear(); }

// Later steps read the map that afterNewText builds, so that must come first. The anchor request
// comes last so that its scroll wins over the active match and the restored position.
void ReadOnlyTextDocumentPreview::update(const Content& content) {
    const bool newText = showDocument(content);
    if (newText) {
        QString storage;
        afterNewText(searchedText(content.document, storage));
    }
    paintSearchMatches(content);
    applyScrollIdentity(content);
    applyAnchorRequest(content);
}

// Returns what the presenter says about change; on false, update keeps the existing map, anchors
// and picture pass.
bool ReadOnlyTextDocumentPreview::showDocument(const Content& content) {
    return DocumentOpenPerformance::shared().measure(DocumentOpenPerformance::kDisplayInterval, [&] {
        const AppKitDesignSnapshot snapshot = AppKitDesignSnapshot::capture(tovrinDesign(this));
        bool changed = false;
        switch (content.document.kind()) {
        case LoadedTextDocument::Case::plain:
            changed = m_presenter.presentPlain(content.document.text(), snapshot, *m_view, content.textSize);
            break;
        case LoadedTextDocument::Case::structured:
            changed = m_presenter.presentPlain(content.document.rendered(), snapshot, *m_view, content.textSize);
            break;
        case LoadedTextDocument::Case::richText:
            changed = m_presenter.presentRich(*content.document.richTextDocument(),
                                              snapshot.color(TovrinColorRole::documentBlockFill), *m_view);
            break;
        }
        m_view->applyReadableLayout();
        return changed;
    });
}

void ReadOnlyTextDocumentPreview::afterNewText(const QString& text) {
    QTextDocument& document = *m_view->document();
    m_map = DocumentTextPositionMap::make(text, document);
    // Where each heading's anchor begins, in searched-text offsets.
    m_anchorStarts.clear();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QStringList names = it.fragment().charFormat().anchorNames();
            // Fragments without an anchor are passed on as well, with an empty QVariant. Only a
            // fragment's first name counts here, while applyAnchorRequest accepts any of its
            // names.
            DocumentOutlineTracker::appendAnchorStart(names.isEmpty() ? QVariant() : QVariant(names.front()),
                                                      m_map.textOffset(it.fragment().position()), m_anchorStarts);
        }
    // Laid out at once: hit tests on the lines not yet laid out would land anywhere.
    document.documentLayout()->documentSize();
    // Forgets the last report, so the new text's first anchor is reported even if it equals the
    // old one.
    m_reportedAnchor.reset();
    updateVisibleAnchor();
    startPicturePass();
    if (onDisplayed)
        QTimer::singleShot(0, this, [this] {
            // Checked again because the host may have cleared the callback since the post; the
            // timer's context object drops the call if the widget is gone.
            if (onDisplayed) onDisplayed();
        });
}

void ReadOnlyTextDocumentPreview::paintSearchMatches(const Content& content) {
    std::vector<DocumentTextView::Range> ranges;
    std::optional<std::size_t> active;
    const auto mapped = [&](const SearchQuerySourceRange& range) {
        // Keeps ranges inside the current text. With 100 characters, location 95 and length 10
        // give 95 to 100, and location 120 gives 100 to 100, which is then skipped as empty.
        const qsizetype start = std::clamp<qsizetype>(range.location, 0, m_map.textLength());
        const qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, m_map.textLength());
        const int from = m_map.documentPosition(start);
        // Both ends are mapped, since a length in searched text need not equal the length in
        // document positions.
        return DocumentTextView::Range{from, m_map.documentPosition(end) - from};
    };
    for (const auto& range : content.searchRanges) {
        const auto shown = mapped(range);
        if (shown.length <= 0) continue;
        // An index into the painted ranges, not into searchRanges: if the first of three is
        // skipped and the third is active, this is 1.
        if (content.activeSearchRange && *content.activeSearchRange == range) active = ranges.size();
        ranges.push_back(shown);
    }
    m_view->setFindHighlights(ranges, active);
    if (!content.activeSearchRange) return;
    // Into view even when it matches nothing painted.
    QTextCursor cursor(m_view->document());
    cursor.setPosition(mapped(*content.activeSearchRange).position);
    // In viewport coordinates, so a cursor centred at 710 in a viewport 600 high moves the bar by
    // 710 - 300 = 410 and ends up in the middle. A cursor fully in view moves nothing.
    const QRect rect = m_view->cursorRect(cursor);
    const int height = m_view->viewport()->height();
    if (rect.top() < 0 || rect.bottom() > height)
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() + rect.center().y() - height / 2);
}

void ReadOnlyTextDocumentPreview::applyScrollIdentity(const Content& content) {
    // No identity applied yet counts as a change, so the first update also starts at the top.
    if (!m_appliedScrollIdentity || *m_appliedScrollIdentity != content.scrollIdentity) {
        m_appliedScrollIdentity = content.scrollIdentity;
        // Armed before the scroll, so the scroll to the top reports no top character while a restore waits.
        m_pendingTopCharacter =
            content.restoreTopCharacter && *content.restoreTopCharacter >= 1 ? content.restoreTopCharacter : std::nullopt;
        m_view->horizontalScrollBar()->setValue(0);
        m_view->verticalScrollBar()->setValue(0);
    }
    // Text too short keeps the restore waiting: 1200 stays pending over 800 characters and is
    // applied by a later update that brings more.
    if (m_pendingTopCharacter && *m_pendingTopCharacter < m_map.textLength()) {
        const qsizetype location = *m_pendingTopCharacter;
        // Cleared before the scroll, so that the scroll itself can report the top character again.
        m_pendingTopCharacter.reset();
        scrollToCharacters(location, 1);
    }
}

void ReadOnlyTextDocumentPreview::applyAnchorRequest(const Content& content) {
    if (!content.anchorRequest || !content.documentURL) return;
    const DocumentAnchorRequest& request = *content.anchorRequest;
    // Applied once, whatever its outcome, and only to its own document.
    if (!m_appliedAnchorRequests.take(request.sequence, request.documentURL, *content.documentURL)) return;
    const QString fragment = QString::fromStdString(request.fragment);
    std::optional<int> found;
    const QTextDocument& document = *m_view->document();
    for (QTextBlock block = document.begin(); block.isValid() && !found; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(fragment)) {
                // The break leaves only the inner loop; the outer one stops on found, so the first
                // match in document order wins.
                found = it.fragment().position();
                break;
            }
    if (found) scrollToDocumentPosition(*found);
    // Posted, so the host is not called back from inside its own update. A missing anchor is
    // reported too, with false.
    if (onAnchorResult)
        QTimer::singleShot(0, this, [this, fragment = request.fragment, ok = found.has_value()] {
            if (onAnchorResult) onAnchorResult(fragment, ok);
        });
}

void ReadOnlyTextDocumentPreview::scrollToCharacters(qsizetype location, qsizetype) {
    scrollToDocumentPosition(m_map.documentPosition(location));
}

void ReadOnlyTextDocumentPreview::scrollToDocumentPosition(int position) {
    QTextDocument& document = *m_view->document();
    const QTextBlock block = document.findBlock(position);
    QTextLayout* layout = block.layout();
    // Lays out the text up to the target only.
    const QRectF blockRect = document.documentLayout()->blockBoundingRect(block);
    double y = blockRect.top();
    if (layout && layout->lineCount() > 0) {
        // The layout counts positions from the start of its block, hence the subtraction. A block
        // at 400 with the line at 36 gives 436, and the bar goes to 428.
        const QTextLine line = layout->lineForTextPosition(position - block.position());
        if (line.isValid()) y += line.y();
    }
    m_view->verticalScrollBar()->setValue(int(std::max(0.0, y - kTargetTopMargin)));
}

qsizetype ReadOnlyTextDocumentPreview::textOffsetAt(double viewportY) const {
    // One pixel inside the left margin, corrected for sideways scrolling. With a margin of 20 and
    // a scroll of 50 this is -29, which the next line raises to 0.
    const double x = m_view->document()->documentMargin() + 1 - m_view->horizontalScrollBar()->value();
    const int position = m_view->cursorForPosition(QPoint(int(std::max(0.0, x)), int(viewportY))).position();
    return m_map.textOffset(position);
}

void ReadOnlyTextDocumentPreview::reportTopCharacter() {
    if (!onTopCharacter || m_pendingTopCharacter) return;
    // Probes at the same depth where scrollToDocumentPosition places its target line, so a
    // restored position reads back as that line.
    onTopCharacter(textOffsetAt(kTargetTopMargin));
}

void ReadOnlyTextDocumentPreview::updateVisibleAnchor() {
    if (!onVisibleAnchor) return;
    const QScrollBar* bar = m_view->verticalScrollBar();
    const double height = m_view->viewport()->height();
    double probe = 0;  // in viewport coordinates
    // At either end the probe moves to the very edge, since headings there may be unable to scroll
    // to the usual depth. In between, a height of 300 probes at 60, and a height of 900 is capped
    // at 80.
    if (bar->value() <= kEdgeTolerance)
        probe = 0;
    else if (bar->value() >= bar->maximum() - kEdgeTolerance)
        probe = height - 1;
    else
        probe = std::min(height * kProbeDepthShare, kMaxProbeDepth);
    const auto anchor = DocumentOutlineTracker::anchor(textOffsetAt(probe), m_anchorStarts);
    // The outer optional tells "never reported" from "no heading here", so a first result without
    // a heading still reaches the host.
    if (m_reportedAnchor && *m_reportedAnchor == anchor) return;
    m_reportedAnchor = anchor;
    onVisibleAnchor(anchor);
}

void ReadOnlyTextDocumentPreview::startPicturePass() {
    m_pictures.clear();
    m_picturesShown = 0;
    if (onImagesShown)
        QTimer::singleShot(0, this, [this] {
            if (onImagesShown) onImagesShown(0);
        });
    auto pass = std::make_shared<PicturePass>();
    pass->decode = m_decode;
    pass->document = m_view->document();
    const QTextDocument& document = *m_view->document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const auto attachment = MarkdownImageAttachment::from(fragment.charFormat());
            // Pictures the document already holds are not decoded again.
            if (!attachment || MarkdownImageCell::hasPicture(document, *attachment)) continue;
            // One attachment a character (neighbours may share a fragment's format).
            for (int i = 0; i < fragment.length(); ++i) pass->items.push_back({*attachment, fragment.position() + i});
        }
    // Stored even when empty, so results of the previous pass no longer match.
    m_pass = pass;
    if (!pass->items.empty()) m_pictures.setKey({pass, 0});
}

void ReadOnlyTextDocumentPreview::pictureDecoded(const PictureKey& key, std::optional<QImage> picture) {
    // Returning here also sets no further key, which ends the outdated chain.
    if (!m_pass || key.pass != m_pass || key.pass->document != m_view->document()) return;
    if (picture && MarkdownImageCell::isInstalled(*m_view->document())) {
        const auto& item = key.pass->items[key.index];
        MarkdownImageCell::setPicture(*m_view->document(), item.attachment, *picture, item.position);
        // Counts pictures shown, not items tried: with three items and the second failing, the
        // host hears 1 and then 2.
        ++m_picturesShown;
        if (onImagesShown) onImagesShown(m_picturesShown);
    }
    // Outside the check above, so a failed picture does not stop the ones after it.
    if (key.index + 1 < key.pass->items.size()) m_pictures.setKey({key.pass, key.index + 1});
}

}  // namespace tovrin
