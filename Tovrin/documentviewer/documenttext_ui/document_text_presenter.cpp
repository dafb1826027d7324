/*
 * Decides whether a view needs new content by comparing the request with m_applied, the record of
 * what was last put there, and hands a fresh QTextDocument to showDocument when it does. Plain
 * text is compared by value, rich text by object identity. The record is not read back from the
 * view, so content shown there by another route goes unnoticed.
 */
#include "Tovrin/documentviewer/documenttext_ui/document_text_presenter.h"

#include "Tovrin/documentrendering/markdown_images.h"
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"

#include <QTextCursor>

namespace tovrin {

bool DocumentTextPresenter::presentPlain(const QString& text, const AppKitDesignSnapshot& snapshot,
                                         DocumentTextView& view, double textSize) {
    QFont font = snapshot.font(TovrinTypographyRole::monospacedContent);
    font.setPointSizeF(textSize);
    if (const auto* applied = std::get_if<Plain>(&m_applied); applied && applied->text == text) {
        // From 13 to 14 points with the same text only the default font changes: showDocument is
        // not called, so the find highlights stay as well.
        if (applied->textSize == textSize) return false;
        // The text stays, and with it the layout's place, the scroll position and the selection.
        view.document()->setDefaultFont(font);
        m_applied = Plain{text, textSize};
        return true;
    }
    QPalette palette = view.palette();
    palette.setColor(QPalette::Text, snapshot.color(TovrinColorRole::primaryText));
    view.setPalette(palette);
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    document->setPlainText(text);
    view.showDocument(std::move(document));
    m_applied = Plain{text, textSize};
    return true;
}

bool DocumentTextPresenter::presentRich(const RichTextDocument& document, const QColor& placeholder,
                                        DocumentTextView& view) {
    // m_applied shares ownership of the source document, so its address cannot be reused by
    // another one while it is remembered.
    if (const auto* applied = std::get_if<std::shared_ptr<const QTextDocument>>(&m_applied);
        applied && *applied == document.shared())
        return false;
    // The view gets a clone because showing a document changes its margin, parent and resource
    // provider, and the source is shared and const.
    std::unique_ptr<QTextDocument> shown(document.textDocument().clone());
    MarkdownImageCell::install(*shown, placeholder);
    // Re-rendering the same text (another text size, say) keeps the selection.
    std::optional<std::pair<int, int>> selection;
    if (view.document() && view.document()->toPlainText() == shown->toPlainText()) {
        const QTextCursor cursor = view.textCursor();
        // Kept as plain numbers, since a cursor of the old document means nothing in the new one.
        // Anchor and position are stored apart to keep the direction: a selection dragged back
        // from 10 to 4 returns with its anchor at 10.
        selection = {cursor.anchor(), cursor.position()};
    }
    view.showDocument(std::move(shown));
    if (selection) {
        QTextCursor cursor(view.document());
        cursor.setPosition(selection->first);
        cursor.setPosition(selection->second, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
    }
    m_applied = document.shared();
    return true;
}

}  // namespace tovrin
