// The map between the searched text and positions in the QTextDocument that
// shows it: tables and quotes (frames) line up; line endings the document
// folds, and characters one side lacks, are mapped around.
#include "Tovrin/documentrendering/document_text_position_map.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// A paragraph, a 2 × 2 table, a paragraph, a quote (a frame with a margin)
// and a last paragraph.
std::unique_ptr<QTextDocument> tableAndQuoteDocument() {
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    cursor.insertText(QStringLiteral("intro"));
    QTextTable* table = cursor.insertTable(2, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("a"));
    table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("b"));
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("1"));
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("2"));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("middle"));
    QTextFrameFormat quote;
    quote.setLeftMargin(24);
    cursor.insertFrame(quote);
    cursor.insertText(QStringLiteral("quoted words"));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("river ends"));
    return document;
}

// Every word of the searched text lands on the same word in the document.
void expectWordsLandOnTheirText(const QString& searched, const QTextDocument& document,
                                const DocumentTextPositionMap& map) {
    for (const QString& word : {QStringLiteral("intro"), QStringLiteral("b"), QStringLiteral("2"),
                               QStringLiteral("middle"), QStringLiteral("quoted"), QStringLiteral("river")}) {
        const qsizetype at = searched.indexOf(word);
        ASSERT_GE(at, 0) << word.toStdString();
        QTextCursor cursor(const_cast<QTextDocument*>(&document));
        cursor.setPosition(map.documentPosition(at));
        cursor.setPosition(map.documentPosition(at + word.size()), QTextCursor::KeepAnchor);
        EXPECT_EQ(cursor.selectedText(), word) << word.toStdString();
        EXPECT_EQ(map.textOffset(cursor.selectionStart()), at) << word.toStdString();
    }
}

TEST(DocumentTextPositionMap, TablesAndQuotesLineUpWithTheDocumentsPlainText) {
    const auto document = tableAndQuoteDocument();
    const QString searched = document->toPlainText();
    const auto map = DocumentTextPositionMap::make(searched, *document);
    EXPECT_EQ(map.segmentCount(), 1u);
    EXPECT_EQ(map.textLength(), searched.size());
    expectWordsLandOnTheirText(searched, *document, map);
    // Beyond either end: clamped.
    EXPECT_EQ(map.documentPosition(-5), 0);
    EXPECT_EQ(map.documentPosition(searched.size() + 40), map.documentLength());
    EXPECT_EQ(map.textOffset(1 << 20), searched.size());
}

TEST(DocumentTextPositionMap, CellTextsJoinedByLinesMapIntoTheTable) {
    // A searched text whose table is its cell texts, one a line, with no
    // line of its own for the table's boundaries: the same characters.
    const auto document = tableAndQuoteDocument();
    const QString searched = QStringLiteral("intro\na\nb\n1\n2\nmiddle\nquoted words\nriver ends");
    const auto map = DocumentTextPositionMap::make(searched, *document);
    expectWordsLandOnTheirText(searched, *document, map);
}

TEST(DocumentTextPositionMap, FoldedLineEndingsAndMissingCharactersAreMappedAround) {
    struct Case {
        QString text;        // as loaded and searched
        QString word;        // found in both
        int documentStart;   // where the document has it
    };
    const std::vector<Case> cases = {
        {QStringLiteral("one\r\ntwo\r\nthree"), QStringLiteral("three"), 8},
        {QStringLiteral("one\rtwo\nthree"), QStringLiteral("three"), 8},
        {QStringLiteral("one\r\n\r\ntwo"), QStringLiteral("two"), 5},
        {QString::fromUtf16(u"line\u2028next\u2029last"), QStringLiteral("last"), 10},
        {QStringLiteral("a\r\nb\r\nc\r\nd\r\ne target"), QStringLiteral("target"), 10},
    };
    for (const auto& c : cases) {
        QTextDocument document;
        document.setPlainText(c.text);
        const auto map = DocumentTextPositionMap::make(c.text, document);
        const qsizetype at = c.text.indexOf(c.word);
        EXPECT_EQ(map.documentPosition(at), c.documentStart) << c.text.toStdString();
        EXPECT_EQ(map.documentPosition(at + c.word.size()), c.documentStart + c.word.size()) << c.text.toStdString();
        EXPECT_EQ(map.textOffset(c.documentStart), at) << c.text.toStdString();
    }
    // A picture's object character the searched text does not have.
    QTextDocument withPicture;
    QTextCursor cursor(&withPicture);
    cursor.insertText(QStringLiteral("see "));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter));
    cursor.insertText(QStringLiteral(" then words"));
    const QString searched = QStringLiteral("see  then words");
    const auto map = DocumentTextPositionMap::make(searched, withPicture);
    EXPECT_EQ(map.documentPosition(searched.indexOf(QStringLiteral("words"))), 11);
    EXPECT_EQ(map.textOffset(4), 4);  // the object: the next character the text has
    EXPECT_EQ(map.textOffset(11), searched.indexOf(QStringLiteral("words")));
}

}  // namespace
}  // namespace tovrin
