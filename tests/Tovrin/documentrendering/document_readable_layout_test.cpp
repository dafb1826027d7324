// The readable layout on hand-made documents carrying the table widths.
#include "Tovrin/documentrendering/document_readable_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Layout = DocumentReadableLayout;

QTextTable* addTable(QTextCursor& cursor, double natural, double preferred, std::vector<double> columns) {
    QTextTableFormat format;
    format.setProperty(Layout::naturalWidthKey, natural);
    format.setProperty(Layout::preferredWidthKey, preferred);
    format.setBorder(1);
    format.setCellPadding(2);
    QTextTable* table = cursor.insertTable(2, int(columns.size()), format);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < int(columns.size()); ++column) {
            QTextTableCell cell = table->cellAt(row, column);
            QTextCharFormat cellFormat = cell.format();
            cellFormat.setProperty(Layout::columnWidthKey, columns[std::size_t(column)]);
            cell.setFormat(cellFormat);
            cell.firstCursorPosition().insertText(QStringLiteral("cell"));
        }
    cursor.movePosition(QTextCursor::End);
    return table;
}

const QString kProse = QString(QStringLiteral("Readable prose wraps at the visible width. ")).repeated(60);

// A paragraph, a table of natural width 900 and one of 300, another paragraph.
struct TwoTables {
    QTextDocument document;
    QTextTable* wide = nullptr;
    QTextTable* narrow = nullptr;
    TwoTables() {
        document.setDocumentMargin(4);
        QTextCursor cursor(&document);
        cursor.insertText(kProse);
        wide = addTable(cursor, 900, 1000, {400, 600});
        cursor.insertText(kProse);
        narrow = addTable(cursor, 300, 300, {150, 150});
        cursor.insertText(kProse);
    }
    // The widest laid-out line of the first paragraph.
    double firstParagraphLineWidth() {
        document.documentLayout()->documentSize();  // lays out
        const QTextLayout* layout = document.begin().layout();
        double widest = 0;
        for (int i = 0; i < layout->lineCount(); ++i) widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
        EXPECT_GT(layout->lineCount(), 1);
        return widest;
    }
};

TEST(DocumentReadableLayout, DecisionTable) {
    QTextDocument document;
    QTextCursor cursor(&document);
    addTable(cursor, 900, 1000, {400, 600});
    addTable(cursor, 300, 200, {150, 150});
    const auto scan = Layout::scan(document);
    ASSERT_EQ(scan.tables.size(), 2u);
    EXPECT_EQ(scan.tables[1].preferredWidth, 300);  // never below the natural width
    EXPECT_EQ(scan.widestNaturalWidth(), 900);
    struct Case {
        double available, inset;
        Layout::Widths expected;
    };
    const std::vector<Case> cases = {
        {608, 0, {true, 608, 600, 1008}},     // Q 600 < 900: as wide as 2p + the preferred 1000
        {620, 5, {true, 610, 602, 1008}},     // the inset counts on both sides
        {908, 0, {false, 908, 900, 908}},     // Q reaches the widest natural width
        {2000, 0, {false, 2000, 1992, 2000}},
        {1.5, 0.5, {true, 1, -7, 1008}},      // W − 2i of 1 or less reads as 1
    };
    for (const auto& c : cases) EXPECT_EQ(Layout::decide(scan, c.available, c.inset, 4), c.expected) << c.available;
    EXPECT_EQ(Layout::decide(Layout::Scan{}, 100, 0, 4), (Layout::Widths{false, 100, 92, 100}));
}

TEST(DocumentReadableLayout, TextWithoutMeasuredTablesNeverLeavesTheNarrowMode) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(kProse);
    cursor.insertTable(2, 2);  // a table without widths is not one of ours
    Layout layout;
    for (double width : {100.0, 50.0, 2000.0}) EXPECT_FALSE(layout.apply(document, width, 0));
    EXPECT_TRUE(layout.lastScan()->tables.empty());
    EXPECT_FALSE(layout.appliedReadableWidth());
}

TEST(DocumentReadableLayout, AWideTableWidensTheDocumentWhileProseWrapsAtTheReadableWidth) {
    TwoTables fixture;
    Layout layout;
    const auto applied = layout.apply(fixture.document, 608, 0);
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->wide);
    EXPECT_EQ(fixture.document.textWidth(), 1008);
    EXPECT_EQ(layout.appliedReadableWidth(), 608);
    // The table that does not fit: no width of its own, its columns' widths.
    EXPECT_EQ(fixture.wide->format().width().type(), QTextLength::VariableLength);
    const auto columns = fixture.wide->format().columnWidthConstraints();
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0], QTextLength(QTextLength::FixedLength, 400));
    EXPECT_EQ(columns[1], QTextLength(QTextLength::FixedLength, 600));
    // The one that fits: the content width less its insets, no column widths.
    EXPECT_EQ(fixture.narrow->format().width(), QTextLength(QTextLength::FixedLength, 600 - 2));
    EXPECT_TRUE(fixture.narrow->format().columnWidthConstraints().isEmpty());
    EXPECT_LE(fixture.firstParagraphLineWidth(), 600);
    EXPECT_GT(fixture.document.documentLayout()->documentSize().width(), 1000);

    // The same width again changes nothing.
    bool changed = false;
    QObject::connect(&fixture.document, &QTextDocument::contentsChange, [&] { changed = true; });
    EXPECT_FALSE(layout.apply(fixture.document, 608, 0));
    EXPECT_FALSE(changed);

    // Wide enough for every table: back to one wrapping width.
    const auto narrow = layout.apply(fixture.document, 908, 0);
    ASSERT_TRUE(narrow);
    EXPECT_FALSE(narrow->wide);
    EXPECT_FALSE(layout.appliedReadableWidth());
    EXPECT_EQ(fixture.wide->format().width(), QTextLength(QTextLength::PercentageLength, 100));
    EXPECT_TRUE(fixture.wide->format().columnWidthConstraints().isEmpty());
    EXPECT_EQ(fixture.document.begin().blockFormat().rightMargin(), 0);
    EXPECT_GT(fixture.firstParagraphLineWidth(), 800);
    EXPECT_FALSE(layout.apply(fixture.document, 1200, 0));  // narrow with nothing applied
}

TEST(DocumentReadableLayout, NestedBoxesStayInsideTheReadableWidth) {
    QTextDocument document;
    document.setDocumentMargin(4);
    QTextCursor cursor(&document);
    addTable(cursor, 900, 900, {900});
    QTextFrameFormat quote;
    quote.setLeftMargin(20);
    quote.setPadding(5);
    QTextFrame* outer = cursor.insertFrame(quote);
    QTextFrameFormat code;
    code.setBorder(2);
    code.setMargin(3);
    QTextFrame* inner = cursor.insertFrame(code);
    cursor.insertText(kProse);
    Layout layout;
    ASSERT_TRUE(layout.apply(document, 608, 0));
    EXPECT_EQ(layout.lastScan()->boxes, (std::vector<QTextFrame*>{outer, inner}));
    EXPECT_EQ(outer->frameFormat().width(), QTextLength(QTextLength::FixedLength, 600 - 30));
    EXPECT_EQ(inner->frameFormat().width(), QTextLength(QTextLength::FixedLength, 600 - 30 - 10));
    // A window so narrow that nothing is left: at least 1 point.
    ASSERT_TRUE(layout.apply(document, 20, 0));
    EXPECT_EQ(inner->frameFormat().width(), QTextLength(QTextLength::FixedLength, 1));
}

TEST(DocumentReadableLayout, AnotherDocumentIsScannedAgainWithoutAnInvalidation) {
    TwoTables first;
    QTextDocument plain;
    plain.setPlainText(kProse);
    Layout layout;
    ASSERT_TRUE(layout.apply(first.document, 608, 0));
    EXPECT_FALSE(layout.apply(plain, 608, 0));
    EXPECT_TRUE(layout.lastScan()->tables.empty());
    EXPECT_FALSE(layout.appliedReadableWidth());
    layout.invalidate();
    EXPECT_FALSE(layout.lastScan());
}

}  // namespace
}  // namespace tovrin
