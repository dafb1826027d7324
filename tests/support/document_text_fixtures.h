/*
 * Builds small QTextDocuments on the heap and hands each to its caller, who owns it alone. One
 * shared prose string fills both the plain document and the paragraphs around the table, so
 * editing it shifts text and positions in both. The table's widths are only stored as format
 * properties under the layout's keys, while the RTF text goes through RTFDocumentReader.
 */
#pragma once
// Hand-made documents for the text view's tests and gallery: prose, a wide
// table carrying the readable layout's widths, and an RTF text.
//
//   auto document = test::makeWideTableDocument();
//   view.showDocument(std::move(document));

#include "Tovrin/documentrendering/document_readable_layout.h"
#include "Tovrin/documentrendering/rtf_document_reader.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <memory>

namespace tovrin::test {

inline const QString& documentProse() {
    static const QString prose = QStringLiteral(
        "Field recordings from the spring survey. Each recording is kept beside its transcript, and the "
        "notes below describe where the microphones stood, how the weather changed during the day and "
        "which birds were heard most often near the river.");
    return prose;
}

inline std::unique_ptr<QTextDocument> makeProseDocument() {
    auto document = std::make_unique<QTextDocument>();
    // Each newline starts a block, so the doubled ones leave empty blocks between: seven in all,
    // four with text.
    document->setPlainText(QStringLiteral("Spring survey\n\n") + documentProse() + QStringLiteral("\n\n") +
                           documentProse() + QStringLiteral("\n\nThe river recordings are the longest."));
    return document;
}

// A paragraph, a six-column table of natural width 900 (preferred 1000) with
// "r<row>c<column>" cells, and another paragraph.
inline std::unique_ptr<QTextDocument> makeWideTableDocument() {
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    cursor.insertText(documentProse());
    QTextTableFormat format;
    format.setProperty(DocumentReadableLayout::naturalWidthKey, 900.0);
    format.setProperty(DocumentReadableLayout::preferredWidthKey, 1000.0);
    format.setBorder(1);
    format.setCellPadding(3);
    format.setCellSpacing(0);
    QTextTable* table = cursor.insertTable(3, 6, format);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 6; ++column) {
            QTextTableCell cell = table->cellAt(row, column);
            QTextCharFormat cellFormat = cell.format();
            // Six columns of 1000 / 6, about 166.7 each, add up to the preferred width, not the
            // natural 900.
            cellFormat.setProperty(DocumentReadableLayout::columnWidthKey, 1000.0 / 6);
            cell.setFormat(cellFormat);
            cell.firstCursorPosition().insertText(QStringLiteral("r%1c%2").arg(row).arg(column));
        }
    // insertTable left the cursor in the first cell; without this move the closing prose would
    // land there.
    cursor.movePosition(QTextCursor::End);  // the block after the table
    cursor.insertText(documentProse());
    return document;
}

// RTF sizes are half-points: \fs32 gives a 16 pt bold title, \fs20 a 10 pt body.
inline std::unique_ptr<QTextDocument> makeRtfDocument() {
    return RTFDocumentReader::read(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\fs32\\b Spring survey\\b0\\par\\fs20 "
        "Recordings kept {\\i beside} their transcripts, with {\\b bold} notes.\\par "
        "The river recordings are the longest.\\par}");
}

}  // namespace tovrin::test
