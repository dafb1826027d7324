/*
 * Shows one read-only document at a time, fits its layout to the viewport, paints find matches
 * over it and copies selections as plain text. showDocument is the way in for new content: it
 * takes ownership, drops the old highlights and redoes the layout, so highlights must be set again
 * after it. Resizing runs the same layout step. Activated links go to onActivateLink instead of
 * being followed, and copying goes through selectedPlainText.
 */
#include "Tovrin/documentviewer/documenttext_ui/document_text_view.h"

#include "Tovrin/documentrendering/markdown_images.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextTable>

namespace tovrin {
namespace {

// The selected part of one block: a Markdown picture as its alternative
// text, other objects left out.
QString selectedText(const QTextBlock& block, int start, int end) {
    // start, end and the fragment positions all count from the start of the document, so each
    // piece is clipped there and then shifted into the fragment. A fragment at 10 with 5
    // characters and a selection from 12 to 20 gives 12 to 15, which is mid(2, 3). Each object
    // character of a picture fragment adds the alternative text once.
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int from = std::max(start, fragment.position());
        const int to = std::min(end, fragment.position() + fragment.length());
        if (from >= to) continue;
        const auto picture = MarkdownImageAttachment::from(fragment.charFormat());
        const QString piece = fragment.text().mid(from - fragment.position(), to - from);
        for (const QChar ch : piece)
            if (ch != QChar::ObjectReplacementCharacter) text += ch;
            else if (picture) text += picture->altText;
    }
    return text;
}

// A cell's text, its paragraphs joined by spaces.
QString cellText(const QTextTableCell& cell) {
    QString text;
    const QTextDocument* document = cell.firstCursorPosition().document();
    const int start = cell.firstPosition();
    const int end = cell.lastPosition();
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        // The first block begins at start and gets no space before it; an empty cell gives an
        // empty string.
        if (block.position() > start) text += QLatin1Char(' ');
        text += selectedText(block, start, end);
    }
    return text;
}

}  // namespace

DocumentTextView::DocumentTextView(QWidget* parent) : QTextBrowser(parent) {
    setAutomationIdentifier(this, InteractionID::Document::preview);
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // Set after setReadOnly, which picks interaction flags of its own and would replace these.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse |
                            Qt::LinksAccessibleByKeyboard);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (onActivateLink) onActivateLink(url);
    });
}

void DocumentTextView::showDocument(std::unique_ptr<QTextDocument> document) {
    // The edit deletes a document of its own; one shown before is ours to delete.
    const QPointer<QTextDocument> previous = this->document();
    // Must come before setParent: a parent and its child have to live in one thread, and an object
    // with a parent cannot be moved.
    if (document->thread() != thread()) document->moveToThread(thread());
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(kTextInset);
    // A provider of its own keeps an application-wide default provider out; its invalid answer
    // sends the lookup on to loadResource.
    document->setResourceProvider([](const QUrl&) { return QVariant(); });
    // Besides ownership, the parent link is how the document finds this view's loadResource.
    document->setParent(this);
    setDocument(document.release());
    // The QPointer is null here if setDocument has already deleted the old document.
    if (previous && previous->parent() == this) previous->deleteLater();
    // The old highlights hold cursors into the previous document.
    setExtraSelections({});
    m_layout.invalidate();
    // A wide predecessor may have left a fixed pixel width, and applyReadableLayout changes
    // nothing when the layout reports no result.
    setLineWrapMode(QTextEdit::WidgetWidth);
    applyReadableLayout();
}

void DocumentTextView::showPlainText(const QString& text) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font());
    document->setPlainText(text);
    showDocument(std::move(document));
}

void DocumentTextView::setFindHighlights(const std::vector<Range>& ranges, std::optional<std::size_t> active) {
    QList<QTextEdit::ExtraSelection> selections;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        // characterCount includes the closing paragraph separator, so a text of 5 characters
        // counts 6 and its last cursor position is 5. A range at 3 with length 10 is cut to 3 to
        // 5, and one wholly past the end becomes an empty selection.
        selection.cursor.setPosition(std::clamp(ranges[i].position, 0, document()->characterCount() - 1));
        selection.cursor.setPosition(std::clamp(ranges[i].position + ranges[i].length, 0,
                                                document()->characterCount() - 1),
                                     QTextCursor::KeepAnchor);
        // With no active match, comparing the index with the empty optional is false for every
        // range.
        selection.format.setBackground(i == active ? palette().color(QPalette::Highlight) : QColor(255, 230, 0));
        if (i == active) selection.format.setForeground(palette().color(QPalette::HighlightedText));
        selections.push_back(selection);
    }
    setExtraSelections(selections);
}

void DocumentTextView::applyReadableLayout() {
    const auto applied = m_layout.apply(*document(), viewport()->width(), 0);
    if (!applied) return;
    if (applied->wide) {
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        // Rounded up so that the column is not narrower than the container: 640.2 becomes 641.
        setLineWrapColumnOrWidth(int(std::ceil(applied->containerWidth)));
    } else {
        setLineWrapMode(QTextEdit::WidgetWidth);
    }
}

// Nothing is read from files, the network or the search paths: a document's
// pictures are its own resources, which the document answers before asking
// here. The answer is empty bytes, not nothing: on nothing QTextDocument
// would read a local file of that name itself.
QVariant DocumentTextView::loadResource(int, const QUrl&) { return QVariant(QByteArray("")); }

QString DocumentTextView::selectedPlainText() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return {};
    QString text;
    // A selection of whole cells is a rectangle that start and end positions cannot describe, so
    // it is read by row and column. Two rows of two cells come out as a, tab, b, newline, c, tab,
    // d.
    if (cursor.hasComplexSelection() && cursor.currentTable()) {
        int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
        cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
        QTextTable* table = cursor.currentTable();
        for (int row = firstRow; row < firstRow + rows; ++row) {
            if (row > firstRow) text += QLatin1Char('\n');
            for (int column = firstColumn; column < firstColumn + columns; ++column) {
                if (column > firstColumn) text += QLatin1Char('\t');
                text += cellText(table->cellAt(row, column));
            }
        }
        return text;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QTextBlock previous;
    // A block that starts exactly at end still counts, which keeps a selected paragraph break:
    // with "ab" at 0 and "cd" at 3, selecting 0 to 3 gives "ab" and a newline, selecting 0 to 2
    // just "ab".
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (previous.isValid()) {
            QTextCursor a(previous), b(block);
            QTextTable* table = a.currentTable();
            const QTextTableCell from = table ? table->cellAt(a) : QTextTableCell();
            const QTextTableCell to = table && b.currentTable() == table ? table->cellAt(b) : QTextTableCell();
            // Paragraphs of one cell are joined by a space and cells of one row by a tab. A new
            // row, a step into or out of a table and ordinary paragraphs get a newline.
            if (from.isValid() && to.isValid() && from.row() == to.row())
                text += from.column() == to.column() ? QLatin1Char(' ') : QLatin1Char('\t');
            else
                text += QLatin1Char('\n');
        }
        text += selectedText(block, start, end);
        previous = block;
    }
    return text;
}

QMimeData* DocumentTextView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    // Only text is offered, so a paste elsewhere carries no formatting; the caller owns the
    // returned object.
    data->setText(selectedPlainText());
    return data;
}

void DocumentTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("Copy"), this, &QTextEdit::copy);
    copyAction->setEnabled(textCursor().hasSelection());
    menu.addAction(tr("Select All"), this, &QTextEdit::selectAll);
    menu.exec(event->globalPos());
}

void DocumentTextView::resizeEvent(QResizeEvent* event) {
    // The base class handles the new size first; the new width may then switch between wrapping at
    // the viewport and a fixed width.
    QTextBrowser::resizeEvent(event);
    applyReadableLayout();
}

}  // namespace tovrin
