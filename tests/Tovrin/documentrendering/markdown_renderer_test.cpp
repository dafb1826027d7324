// The Markdown renderer read back from the QTextDocument it builds: block
// formats of each construct as ratios of B, marker texts, inline formats,
// boxes, no empty block after tables and rules, the table of contents, and
// the table measurement through a fixed-width fake measure.
#include "tests/support/markdown_render_fixtures.h"
#include "tests/support/qt_test_environment.h"

#include "Tovrin/documentrendering/document_readable_layout.h"
#include "Tovrin/documentrendering/markdown_images.h"
#include "Tovrin/documentrendering/markdown_renderer.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

// Fonts and the layout of text documents need a QGuiApplication, so one has to exist before the
// first test runs.
TOVRIN_QT_TEST_ENVIRONMENT(QGuiApplication, "tovrin_markdown_render_tests")

using namespace tovrin;

namespace {

// A base of 10 makes expected sizes easy to read off the ratios: 1.9 times the base is 19 points.
// The expectations multiply by this constant, so the ratio stays visible in each.
constexpr double kBase = 10;
constexpr double kCharWidth = 5;  // the fake measure: every UTF-16 unit 5 points, in any font

MarkdownRenderStyle testStyle(double base = kBase) { return test::fixedFontStyle(base); }

// The fake measure ignores the font, so bold, code and plain text of the same length are equally
// wide and expected widths are five times the number of characters.
MarkdownRenderer fakeRenderer(double base = kBase) {
    return MarkdownRenderer(testStyle(base), [](QStringView text, const QFont&) { return kCharWidth * text.size(); });
}

// Takes the source through the real parser and then the renderer. The caller must keep the
// returned document alive, because the blocks, tables and frames read from it belong to it.
std::unique_ptr<QTextDocument> render(const QString& source, double base = kBase) {
    return fakeRenderer(base).render(MarkdownDocument::parse(source));
}

// The block whose text starts with `start`.
QTextBlock blockStarting(const QTextDocument& document, const QString& start) {
    // The first match in document order wins, which matters where a contents entry and a heading
    // have the same text.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.text().startsWith(start)) return block;
    // The failure is recorded but the test goes on with an invalid block, so the expectations
    // after it may fail as well.
    ADD_FAILURE() << "no block starts with " << start.toStdString();
    return {};
}

double headIndent(const QTextBlock& block) { return block.blockFormat().leftMargin(); }
// The text indent is relative to the left margin and negative for a hanging marker: a margin of 16
// with an indent of -12 starts the first line at 4.
double firstLineIndent(const QTextBlock& block) {
    return block.blockFormat().leftMargin() + block.blockFormat().textIndent();
}
// Fragment positions count from the start of the document, so the block's position is taken off
// before comparing with the offset. An offset outside the text gives a default format, which has
// none of the properties the tests look for.
QTextCharFormat formatAt(const QTextBlock& block, int offset) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - block.position();
        if (offset >= start && offset < start + fragment.length()) return fragment.charFormat();
    }
    return {};
}
// Looks at the first occurrence of the text in the block, so the text searched for must not turn
// up earlier in the same block with other formatting.
QTextCharFormat formatOf(const QTextBlock& block, const QString& text) {
    const int at = int(block.text().indexOf(text));
    EXPECT_GE(at, 0) << text.toStdString();
    return formatAt(block, at);
}

// A frame lists only its direct children, so the function calls itself to reach tables inside
// quote boxes and other tables. An outer table comes before those within it.
std::vector<QTextTable*> tablesOf(QTextFrame* frame) {
    std::vector<QTextTable*> tables;
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) tables.push_back(table);
        for (QTextTable* inner : tablesOf(child)) tables.push_back(inner);
    }
    return tables;
}

// The Markdown tables: their cells carry column widths (boxes are one-cell
// tables without them).
std::vector<QTextTable*> measuredTables(const QTextDocument& document) {
    std::vector<QTextTable*> tables;
    for (QTextTable* table : tablesOf(document.rootFrame()))
        if (table->cellAt(0, 0).format().hasProperty(DocumentReadableLayout::columnWidthKey)) tables.push_back(table);
    return tables;
}

}  // namespace

TEST(MarkdownRendererBlocks, HeadingsHaveTheirSizesAndSpaceBefore) {
    const auto document = render(u"# One\n## Two\n### Three\n#### Four\n##### Five\n###### Six\n"_qs);
    const struct {
        const char16_t* text;
        double size;
        double spaceBefore;
    } cases[] = {{u"One", 1.9, 1}, {u"Two", 1.55, 1},   {u"Three", 1.3, 0.6},
                 {u"Four", 1.15, 0.6}, {u"Five", 1.05, 0.6}, {u"Six", 1.0, 0.6}};
    // Sizes and spaces scale with the base, so "One" is 19 points with 10 before it and "Six" is
    // as large as the base. The line distance is compared with a plain 2, not with a multiple of
    // the base.
    for (const auto& c : cases) {
        const QTextBlock block = blockStarting(*document, QString::fromUtf16(c.text));
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_DOUBLE_EQ(formatAt(block, 0).fontPointSize(), c.size * kBase);
        EXPECT_TRUE(formatAt(block, 0).font().bold());
        EXPECT_DOUBLE_EQ(block.blockFormat().topMargin(), c.spaceBefore * kBase);
        EXPECT_EQ(block.blockFormat().lineHeightType(), QTextBlockFormat::LineDistanceHeight);
        EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 2);
    }
}

TEST(MarkdownRendererBlocks, ListMarkersHangInFrontOfTheirText) {
    const auto document = render(u"Lead paragraph.\n\n- first\n- second\n  - nested\n\n  more of second\n"_qs);
    const QTextBlock lead = blockStarting(*document, u"Lead"_qs);
    EXPECT_DOUBLE_EQ(lead.blockFormat().topMargin(), 0.35 * kBase);
    EXPECT_DOUBLE_EQ(headIndent(lead), 0);

    // The marker is part of the block's text. The first line starts at 4 and the following lines
    // at 16, so the marker hangs in the 12 points between and wrapped lines align under the text.
    const QTextBlock first = blockStarting(*document, u"\u2022 first"_qs);
    EXPECT_DOUBLE_EQ(headIndent(first), 1.6 * kBase);
    EXPECT_DOUBLE_EQ(firstLineIndent(first), 0.4 * kBase);
    EXPECT_DOUBLE_EQ(first.blockFormat().topMargin(), 0.15 * kBase);
    // Marker and text have different colours, so they must be separate runs within the block.
    EXPECT_EQ(formatAt(first, 0).foreground().color(), testStyle().secondaryText);
    EXPECT_EQ(formatOf(first, u"first"_qs).foreground().color(), testStyle().primaryText);

    // One level deeper adds 1.6 times the base to both indents: 16 becomes 32 and 4 becomes 20, so
    // the marker keeps its distance from the text.
    const QTextBlock nested = blockStarting(*document, u"\u2022 nested"_qs);
    EXPECT_DOUBLE_EQ(headIndent(nested), 3.2 * kBase);
    EXPECT_DOUBLE_EQ(firstLineIndent(nested), 2.0 * kBase);

    // A later paragraph of an item starts level with the item's text, so its first line and its
    // other lines share the same indent.
    const QTextBlock more = blockStarting(*document, u"more of second"_qs);  // no marker
    EXPECT_DOUBLE_EQ(headIndent(more), 1.6 * kBase);
    EXPECT_DOUBLE_EQ(firstLineIndent(more), 1.6 * kBase);
    EXPECT_DOUBLE_EQ(more.blockFormat().topMargin(), 0.15 * kBase);
}

TEST(MarkdownRendererBlocks, MarkerTexts) {
    using Marker = MarkdownDocument::ListMarker;
    // The number comes first, then the task box, and the bullet appears only when there is
    // neither. The case with number 0 shows that the presence of a number decides, not its value.
    const struct {
        Marker marker;
        const char16_t* text;
    } cases[] = {
        {{3, Marker::Task::open}, u"3. \u2610 "},
        {{std::nullopt, Marker::Task::done}, u"\u2611 "},
        {{std::nullopt, std::nullopt}, u"\u2022 "},
        {{12, std::nullopt}, u"12. "},
        {{0, Marker::Task::done}, u"0. \u2611 "},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownRenderer::listMarkerText(c.marker), QString::fromUtf16(c.text));
    // Through the parser: an ordered task item.
    const auto document = render(u"3. [ ] call back\n"_qs);
    // A missing block is already reported by blockStarting. The text shows that the parser passes
    // on both the number and the open task for one item.
    EXPECT_TRUE(blockStarting(*document, u"3. \u2610 call back"_qs).isValid());
}

TEST(MarkdownRendererBlocks, AQuoteIsOneBoxWithABarAndDimmedParagraphs) {
    const auto document = render(u"lead\n\n> quoted text\n>\n> ## Quoted heading\n>\n> more quoted\n\nafter\n"_qs);
    const QTextBlock paragraph = blockStarting(*document, u"quoted text"_qs);
    const QTextBlock heading = blockStarting(*document, u"Quoted heading"_qs);
    const QTextBlock more = blockStarting(*document, u"more quoted"_qs);
    // Only ordinary quoted paragraphs are dimmed, and a heading inside the quote keeps the primary
    // colour.
    EXPECT_EQ(formatAt(paragraph, 0).foreground().color(), testStyle().secondaryText);
    EXPECT_EQ(formatAt(heading, 0).foreground().color(), testStyle().primaryText);
    EXPECT_DOUBLE_EQ(paragraph.blockFormat().topMargin(), 0.35 * kBase);

    // The box is a table with one cell, so asking a cursor for its current table tells which box a
    // block is in. The same pointer for all three blocks proves one continuous bar, and a null
    // pointer for "after" shows that the box ends with the quote.
    QTextTable* box = QTextCursor(paragraph).currentTable();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(QTextCursor(heading).currentTable(), box);
    EXPECT_EQ(QTextCursor(more).currentTable(), box);
    EXPECT_EQ(QTextCursor(blockStarting(*document, u"after"_qs)).currentTable(), nullptr);
    const QTextTableCellFormat cell = box->cellAt(0, 0).format().toTableCellFormat();
    // The bar is the cell's left border alone. The other borders checked have no width, so no
    // frame is drawn around the quote.
    EXPECT_DOUBLE_EQ(cell.leftBorder(), 3);
    EXPECT_DOUBLE_EQ(cell.rightBorder(), 0);
    EXPECT_DOUBLE_EQ(cell.topBorder(), 0);
    EXPECT_EQ(cell.leftBorderBrush().color(), testStyle().separator);
    EXPECT_DOUBLE_EQ(cell.leftPadding(), 0.8 * kBase);
    EXPECT_DOUBLE_EQ(box->format().topMargin(), 0.35 * kBase);
    // Copied text gains nothing from the box.
    EXPECT_EQ(document->toPlainText(), u"lead\nquoted text\nQuoted heading\nmore quoted\nafter"_qs);
}

TEST(MarkdownRendererBlocks, CodeAndFrontMatterSitInFilledBoxes) {
    const auto document = render(u"---\ntitle: Notes\n---\n- item\n\n  ```\n  let x = 1\n\n  x\n  ```\n"_qs);
    const QTextBlock front = blockStarting(*document, u"title: Notes"_qs);
    // Front matter is set smaller than code, 8.5 against 9.5 points, and in the secondary colour.
    EXPECT_DOUBLE_EQ(formatAt(front, 0).fontPointSize(), 0.85 * kBase);
    EXPECT_EQ(formatAt(front, 0).foreground().color(), testStyle().secondaryText);
    // The fence stands inside a list item, so its two leading spaces belong to the item and the
    // code text starts at "let".
    const QTextBlock code = blockStarting(*document, u"let x = 1"_qs);
    EXPECT_DOUBLE_EQ(formatAt(code, 0).fontPointSize(), 0.95 * kBase);
    EXPECT_EQ(formatAt(code, 0).font().family(), u"DejaVu Sans Mono"_qs);
    QTextTable* box = QTextCursor(code).currentTable();
    ASSERT_NE(box, nullptr);
    const QTextTableCellFormat cell = box->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_EQ(cell.background().color(), testStyle().blockFill);
    EXPECT_DOUBLE_EQ(cell.leftPadding(), 0.7 * kBase);
    EXPECT_DOUBLE_EQ(cell.topPadding(), 0.7 * kBase);
    EXPECT_DOUBLE_EQ(box->format().leftMargin(), 1.6 * kBase);  // the list's indent
    EXPECT_DOUBLE_EQ(box->format().topMargin(), 0.4 * kBase);
    EXPECT_DOUBLE_EQ(box->format().doubleProperty(DocumentReadableLayout::naturalWidthKey), 0);  // fits any width
    // The blank line and the last line stay in the same box.
    EXPECT_EQ(QTextCursor(code.next()).currentTable(), box);
    EXPECT_EQ(QTextCursor(blockStarting(*document, u"x"_qs)).currentTable(), box);
}

TEST(MarkdownRendererBlocks, ThematicBreakFontHasAFloor) {
    // The font is 0.2 times the base but at least 1 point: a base of 4 would give 0.8 and is
    // raised to 1, while 13 gives 2.6 and 20 gives 4.
    for (const auto& [base, size] : {std::pair{4.0, 1.0}, std::pair{13.0, 2.6}, std::pair{20.0, 4.0}}) {
        const auto document = render(u"above\n\n---\n\nbelow\n"_qs, base);
        // A rule has no text to search for, so it is found as the block right after "above".
        const QTextBlock rule = blockStarting(*document, u"above"_qs).next();
        ASSERT_TRUE(rule.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
        EXPECT_DOUBLE_EQ(rule.charFormat().fontPointSize(), size) << base;
        // The floor holds for the font only. The space above and below stays at half the base,
        // even for a base of 4.
        EXPECT_DOUBLE_EQ(rule.blockFormat().topMargin(), 0.5 * base);
        EXPECT_DOUBLE_EQ(rule.blockFormat().bottomMargin(), 0.5 * base);
    }
}

TEST(MarkdownRendererBlocks, NoEmptyBlockFollowsATableOrARule) {
    const auto document = render(u"| a | b |\n|---|---|\n| 1 | 2 |\n\nafter the table\n\n***\n\nafter the rule\n"_qs);
    const auto tables = measuredTables(*document);
    ASSERT_EQ(tables.size(), 1u);
    // A text document has a block after every table. The position past the table's last one finds
    // it, and it must already hold the next paragraph, or an empty line would show.
    const QTextBlock afterTable = document->findBlock(tables[0]->lastPosition() + 1);
    EXPECT_EQ(afterTable.text(), u"after the table"_qs);
    // The rule's own block is empty by nature. What must not appear is a further empty block
    // between it and the paragraph that follows.
    const QTextBlock rule = afterTable.next();
    EXPECT_TRUE(rule.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
    EXPECT_TRUE(rule.text().isEmpty());
    EXPECT_EQ(rule.next().text(), u"after the rule"_qs);
}

TEST(MarkdownRendererInline, AttributesOfRuns) {
    const auto document =
        render(u"# Title with `code`\n\n*it **both** it* ~~gone~~ [site](https://example.com/a) and ![pond](pics/pond.png) "
               u"and [![pic](x.png)](https://example.com/x)\n"_qs);
    const QTextBlock heading = blockStarting(*document, u"Title"_qs);
    const QTextCharFormat code = formatOf(heading, u"code"_qs);
    // Code takes its size from the text around it: 0.95 of the heading's 19 points is 18.05, not
    // 0.95 of the base.
    EXPECT_DOUBLE_EQ(code.fontPointSize(), 0.95 * 1.9 * kBase);
    EXPECT_EQ(code.font().family(), u"DejaVu Sans Mono"_qs);

    // The block is found by its visible text, from which the Markdown marks have gone.
    const QTextBlock paragraph = blockStarting(*document, u"it both"_qs);
    EXPECT_TRUE(formatOf(paragraph, u"it"_qs).fontItalic());
    // The first "it" is at the start of the paragraph, before the bold part, so it is italic only,
    // while "both" has to combine the two.
    EXPECT_FALSE(formatOf(paragraph, u"it"_qs).font().bold());
    EXPECT_TRUE(formatOf(paragraph, u"both"_qs).fontItalic());
    EXPECT_TRUE(formatOf(paragraph, u"both"_qs).font().bold());
    EXPECT_TRUE(formatOf(paragraph, u"gone"_qs).fontStrikeOut());

    const QTextCharFormat link = formatOf(paragraph, u"site"_qs);
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), u"https://example.com/a"_qs);

    const QTextCharFormat image = formatOf(paragraph, u"pond"_qs);
    // An image run keeps the picture's address as a property, apart from its link. Without a
    // surrounding link the picture's address also serves as the link target, so the picture can
    // still be opened if it is never embedded.
    EXPECT_EQ(image.property(MarkdownImages::kImageURLProperty).toUrl(), QUrl(u"pics/pond.png"_qs));
    EXPECT_EQ(image.anchorHref(), u"pics/pond.png"_qs);
    const QTextCharFormat linkedImage = formatOf(paragraph, u"pic"_qs);
    // Here the two differ: the property still names the picture while the link leads to the page,
    // so embedding and clicking each find the right address.
    EXPECT_EQ(linkedImage.property(MarkdownImages::kImageURLProperty).toUrl(), QUrl(u"x.png"_qs));
    EXPECT_EQ(linkedImage.anchorHref(), u"https://example.com/x"_qs);  // the link's target wins

    // The block's own format (its separator) carries no link, anchor or image.
    for (const QTextBlock& block : {heading, paragraph}) {
        EXPECT_FALSE(block.charFormat().isAnchor());
        EXPECT_FALSE(block.charFormat().hasProperty(MarkdownImages::kImageURLProperty));
    }
}

TEST(MarkdownRendererInline, AnObjectCharacterImageShowsItsFileName) {
    const struct {
        const char16_t* url;
        const char16_t* shown;
    } cases[] = {{u"pics/pond.png", u"pond.png"}, {u"https://example.com", u"https://example.com"}};
    // An object character as the alt text would look like an embedded object with nothing behind
    // it, so a readable name takes its place. The last part of the path is used, "pond.png" for
    // "pics/pond.png", and an address without a path is shown whole.
    for (const auto& c : cases) {
        // The document is put together by hand, so this run reaches the renderer exactly as
        // written, whatever the parser would make of it.
        InlineText text;
        text.append(u"\uFFFC", {.imageURL = QString::fromUtf16(c.url)});
        MarkdownDocument document;
        document.blocks.push_back({MarkdownDocument::Paragraph{text}, {}});
        const auto rendered = fakeRenderer().render(document);
        EXPECT_EQ(rendered->toPlainText(), QString::fromUtf16(c.shown));
    }
}

TEST(MarkdownRendererInline, StructuralCharactersInTextStayText) {
    // Frame markers and paragraph separators written in a paragraph must not
    // make frames or blocks of their own.
    const auto document = render(u"a\uFDD0b\u2029c\uFDD1d\uFFFCe\n"_qs);
    // A second block would mean that U+2029 had split the paragraph, and a child frame that U+FDD0
    // had opened one.
    EXPECT_EQ(document->blockCount(), 1);
    EXPECT_TRUE(document->rootFrame()->childFrames().isEmpty());
}

TEST(MarkdownRendererContents, TocLinksLeadToTheHeadingsAnchors) {
    const auto document = render(u"[TOC]\n\n## Setup\n\n### Details\n\n## Setup\n"_qs);
    // Anchor names of the headings, in order.
    QStringList anchors;
    // Contents entries repeat the words of the headings but have heading level 0, so the level
    // picks out the real headings. The second "Setup" gets the suffix "-1", which keeps the anchor
    // names unique.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0) anchors += formatAt(block, 0).anchorNames();
    EXPECT_EQ(anchors, (QStringList{u"setup"_qs, u"details"_qs, u"setup-1"_qs}));

    // The mark stands before the headings, so the first block starting with "Setup" is the
    // contents entry, and the other two entries follow it directly.
    const QTextBlock first = blockStarting(*document, u"Setup"_qs);
    ASSERT_EQ(first.blockFormat().headingLevel(), 0);  // the contents come first
    const QTextBlock second = first.next();
    const QTextBlock third = second.next();
    const struct {
        QTextBlock block;
        const char16_t* href;
        double indent;
        double spaceBefore;
    } entries[] = {{first, u"#setup", 0, 0.35}, {second, u"#details", 1.2, 0.1}, {third, u"#setup-1", 0, 0.1}};
    // The second-level entries start at 0 and the third-level one 12 points further in. Only the
    // first entry has the larger space before it, 3.5 points against 1.
    for (const auto& e : entries) {
        EXPECT_EQ(formatAt(e.block, 0).anchorHref(), QString::fromUtf16(e.href));
        // Without its leading "#" the link target must be one of the anchor names collected above,
        // or the link would lead nowhere.
        EXPECT_TRUE(anchors.contains(formatAt(e.block, 0).anchorHref().mid(1)));
        EXPECT_DOUBLE_EQ(headIndent(e.block), e.indent * kBase);
        EXPECT_DOUBLE_EQ(firstLineIndent(e.block), e.indent * kBase);
        EXPECT_DOUBLE_EQ(e.block.blockFormat().topMargin(), e.spaceBefore * kBase);
    }
}

TEST(MarkdownRendererContents, TheMarkStaysTextWhereItIsNoContents) {
    // The mark counts only when it fills a paragraph of its own at the top level, where case and
    // outer spaces do not matter, and only if the document has a heading. In a list, in a quote or
    // with text after it, it stays as typed.
    const struct {
        const char16_t* source;
        bool contents;
    } cases[] = {
        {u"  [toc]  \n\n# A\n", true},
        {u"- [TOC]\n\n# A\n", false},
        {u"> [TOC]\n\n# A\n", false},
        {u"[TOC]\n\nno headings\n", false},
        {u"[TOC] here\n\n# A\n", false},
    };
    for (const auto& c : cases) {
        const auto document = render(QString::fromUtf16(c.source));
        SCOPED_TRACE(QString::fromUtf16(c.source).toStdString());
        // The test is whether the mark is gone from the text. Case is ignored because the first
        // source writes it in small letters.
        EXPECT_EQ(!document->toPlainText().contains(u"[TOC]"_qs, Qt::CaseInsensitive), c.contents);
    }
}

TEST(MarkdownRendererContents, ManyMarksStayWithinTheEntryBudget) {
    // 200 headings and 100 marks: 20,000 entries asked for, 10,000 drawn.
    QString source;
    // Each round adds two headings and one mark, and both places in the pattern take the same
    // number. A mark lists all the headings, later ones too, so each one asks for 200 entries.
    for (int i = 0; i < 100; ++i) source += u"# H%1\n\n# G%1\n\n[TOC]\n\n"_qs.arg(i);
    const auto document = render(source);
    const int literal = int(document->toPlainText().count(u"[TOC]"_qs));
    // The budget of 10,000 entries covers 50 lists of 200. The other 50 marks stay as literal text
    // instead of showing a list cut short.
    EXPECT_EQ(literal, 50);
    // The bound adds up the 200 headings, the 100 marks, the entry budget and one spare block.
    EXPECT_LE(document->blockCount(), 300 + int(MarkdownRenderer::kMaxContentsEntries) + 1);
}

TEST(MarkdownRendererTables, MeasurementThroughTheFakeMeasure) {
    // B = 10: the cap is 200 points (40 characters of the fake).
    const QString word(50, u'w');  // 250 points, one word
    // Twenty times five characters less the trailing space is 99, at 5 points each 495, well over
    // the cap, while the longest word needs only 20.
    const QString sentence = QString(u"abcd "_qs).repeated(20).trimmed();  // 495 points, words of 20
    const auto document =
        render(u"| h | long | s | e |\n|---|:---:|---:|---|\n| x | "_qs + word + u" | "_qs + sentence + u" | |\n"_qs);
    const auto tables = measuredTables(*document);
    ASSERT_EQ(tables.size(), 1u);
    QTextTable* table = tables[0];
    ASSERT_EQ(table->columns(), 4);
    // The sentence is capped at 200, but the single word cannot be broken, so its column keeps the
    // full 250 in spite of the cap. The short columns take the width of their one character.
    const std::vector<double> preferred = {5, 250, 200, 5};  // "e" in the header: 5
    // The minimum is the widest single word in the column, so the sentence's column can shrink to
    // 20 and the long word's column not at all.
    const std::vector<double> minimum = {5, 250, 20, 5};
    // Every cell of a column carries the same width, header and body alike, with 11 points added
    // to the measured text: 16, 261, 211 and 16.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 2; ++i)
            EXPECT_DOUBLE_EQ(table->cellAt(i, j).format().doubleProperty(DocumentReadableLayout::columnWidthKey),
                             preferred[std::size_t(j)] + 11)
                << i << "," << j;
    const auto renderer = fakeRenderer();
    // The natural width is the narrowest at which no word is broken, so it is built from the
    // minimum widths. The preferred width below uses the capped ones.
    EXPECT_DOUBLE_EQ(table->format().doubleProperty(DocumentReadableLayout::naturalWidthKey),
                     renderer.tableWidth(minimum, 0));
    EXPECT_DOUBLE_EQ(table->format().doubleProperty(DocumentReadableLayout::preferredWidthKey),
                     renderer.tableWidth(preferred, 0));
    EXPECT_EQ(table->format().columnWidthConstraints().size(), 4);
    // Alignments per column; header row emphasized and filled, body rows not.
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(table->cellAt(1, 2).firstCursorPosition().blockFormat().alignment(), Qt::AlignRight);
    EXPECT_EQ(table->cellAt(0, 0).format().background().color(), testStyle().blockFill);
    EXPECT_EQ(table->cellAt(1, 0).format().background().style(), Qt::NoBrush);
    EXPECT_TRUE(table->cellAt(0, 0).firstCursorPosition().charFormat().font().bold());
    EXPECT_FALSE(table->cellAt(1, 0).firstCursorPosition().charFormat().font().bold());
}

TEST(MarkdownRendererTables, AnEmptyColumnAndTheWidthFormula) {
    const auto renderer = fakeRenderer();
    MarkdownDocument::Table table;
    table.alignments = {MarkdownTableAlignment::left, MarkdownTableAlignment::left};
    table.header = {InlineText(u"name"_qs), InlineText()};
    table.rows = {{InlineText(u"end."_qs), InlineText()}, {InlineText(u"a b"_qs), InlineText()}};
    const auto measured = renderer.measureTable(table, 0);
    // "name" and "end." both measure four characters, 20 points, while "a b" is 15 at most. A
    // column without any text has width 0 in both lists.
    EXPECT_EQ(measured.preferred, (std::vector<double>{20, 0}));
    EXPECT_EQ(measured.minimum, (std::vector<double>{20, 0}));  // the full stop is measured with its word
    // 100 and 50 points at B = 10: (100 + 11 + 9 + 1) + (50 + 11 + 9 + 1).
    EXPECT_DOUBLE_EQ(renderer.tableWidth({100, 50}, 0), 192);
    // The indent of 16 is added once for the whole table, not for each column: 192 becomes 208.
    EXPECT_DOUBLE_EQ(renderer.tableWidth({100, 50}, 16), 208);
    // No runs at all, or a run of spaces only, contain no word, and the width is 0.
    EXPECT_DOUBLE_EQ(renderer.longestWordWidth({}), 0);
    EXPECT_DOUBLE_EQ(renderer.longestWordWidth({{u"  "_qs, QFont()}}), 0);
}

TEST(MarkdownRendererTables, ContainersMoveTablesRightOutsideQuoteBoxes) {
    const struct {
        const char16_t* source;
        double indent;
    } cases[] = {
        {u"> | a |\n> |---|\n> | 1 |\n", 1.2},
        {u"> > | a |\n> > |---|\n> > | 1 |\n", 2.4},
        {u"- item\n\n  | a |\n  |---|\n  | 1 |\n", 1.6},
    };
    // A table in a quote is not put into the quote's box but moved right by 1.2 times the base for
    // each quote level, 12 and 24 points here. A list item moves it by 16, the same indent as its
    // text.
    for (const auto& c : cases) {
        const auto document = render(QString::fromUtf16(c.source));
        const auto tables = measuredTables(*document);
        ASSERT_EQ(tables.size(), 1u) << QString::fromUtf16(c.source).toStdString();
        EXPECT_DOUBLE_EQ(tables[0]->format().leftMargin(), c.indent * kBase);
        // The root as parent frame proves that no box encloses the table, so its width is not
        // limited by one.
        EXPECT_EQ(tables[0]->parentFrame(), document->rootFrame());  // no quote bar around it
    }
}

TEST(MarkdownRendererTables, TheReadableLayoutReadsTheMeasurements) {
    // The long cell is one word of 80 characters, 400 points wide, which no line break can narrow.
    const auto document = render(u"| a | b |\n|---|---|\n| "_qs + QString(80, u'x') + u" | y |\n"_qs);
    const auto scan = DocumentReadableLayout::scan(*document);
    ASSERT_EQ(scan.tables.size(), 1u);  // no box in this document
    // By the width formula this is (400 + 11 + 9 + 1) + (5 + 11 + 9 + 1) = 447. The scan has to
    // find the value that the renderer stored on the table.
    EXPECT_DOUBLE_EQ(scan.tables[0].naturalWidth, fakeRenderer().tableWidth({400, 5}, 0));
    // Two columns in a header and one body row make four cells, all listed under their table.
    EXPECT_EQ(scan.cells.at(scan.tables[0].table).size(), 4u);
    DocumentReadableLayout layout;
    const auto applied = layout.apply(*document, 300, 0);
    ASSERT_TRUE(applied);
    // The table needs 447 points and is offered 300, so the layout must report the document as
    // wide.
    EXPECT_TRUE(applied->wide);
}

TEST(MarkdownRendererBounds, PathologicalSourcesRenderWithinTheParsersBounds) {
    // The sources press on nesting, on columns and on unclosed marks. In the nested list, line i
    // is indented by 2 × i spaces, so each item lies inside the one before.
    const struct {
        const char* name;
        QString source;
    } cases[] = {
        {"quotes at the nesting bound", QString(u"> "_qs).repeated(64) + u"deep\n"_qs},
        {"quotes past the bound", QString(u"> "_qs).repeated(200) + u"deep\n"_qs},
        {"lists at the bound", [] {
             QString text;
             for (int i = 0; i < 64; ++i) text += QString(2 * i, u' ') + u"- item\n"_qs;
             return text;
         }()},
        {"a table of 128 columns", u"|"_qs + QString(u" h |"_qs).repeated(128) + u"\n|"_qs +
                                       QString(u"---|"_qs).repeated(128) + u"\n|"_qs + QString(u" c |"_qs).repeated(128)},
        {"emphasis everywhere", QString(u"*a **b "_qs).repeated(2000)},
        {"brackets everywhere", QString(u"[!["_qs).repeated(3000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = render(c.source);
        // Never more blocks than the source has lines, boxes and cells.
        EXPECT_LE(document->blockCount(), 3 * (c.source.count(u'\n') + 1) + 128 * 3);
        int deepest = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            int depth = 0;
            // Counts the frames from the innermost one up to and including the root, so a block
            // outside any box has depth 1.
            for (QTextFrame* frame = QTextCursor(block).currentFrame(); frame; frame = frame->parentFrame()) ++depth;
            deepest = std::max(deepest, depth);
        }
        // Quotes may be nested deeper than boxes are drawn, and 200 levels must still end at this
        // depth, which bounds the work of laying the document out.
        EXPECT_LE(deepest, 2 + MarkdownRenderer::kMaxQuoteBoxes);  // the root, the quote boxes, one code box
        (void)document->size();  // lays it out
    }
}

TEST(MarkdownRendererFixture, EveryConstructRendersWithTheFontMetrics) {
    // The real measure on the fixed font: widths are whole points and the header is measured bold.
    const auto document = MarkdownRenderer(testStyle()).render(MarkdownDocument::parse(test::everyMarkdownConstruct()));
    const auto tables = measuredTables(*document);
    ASSERT_EQ(tables.size(), 1u);
    const double natural = tables[0]->format().doubleProperty(DocumentReadableLayout::naturalWidthKey);
    const double preferred = tables[0]->format().doubleProperty(DocumentReadableLayout::preferredWidthKey);
    // Three columns without any text would already take 33 + 27 + 3 = 63 points, so a larger value
    // shows that the words were measured.
    EXPECT_GT(natural, 3 * 11 + 3 * 9 + 3);
    // The preferred width can never fall below the natural one, because a column is at least as
    // wide as its longest word.
    EXPECT_GE(preferred, natural);
    for (int j = 0; j < 3; ++j) {
        const double width = tables[0]->cellAt(0, j).format().doubleProperty(DocumentReadableLayout::columnWidthKey);
        // A width equal to its own ceiling is a whole number of points.
        EXPECT_EQ(width, std::ceil(width));
    }
}
