/*
 * Tests the two stages that turn delimited text into a drawn table. readRecords splits text into
 * records and fields under limits on records, fields and field length, and reports whether it
 * dropped anything or met a quote that stays open. delimitedTable draws such records as padded
 * columns with a rule under the first row and appends notices about cut, ragged or unclosed input.
 * Both are driven by case tables, followed by separate tests with input large enough to reach the
 * limits.
 */
#include "Tovrin/documentrendering/structured_document_formatter.h"

#include "tests/Tovrin/documentrendering/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

using F = StructuredDocumentFormatter;
using Records = std::vector<std::vector<QString>>;

using test::q;

struct ReadCase {
    // Also becomes the last part of the test's name, for which GoogleTest accepts just letters,
    // digits and underscores, with no duplicates in a suite.
    const char* name;
    QString text;
    QString separator;
    Records records;
    bool truncated = false;
    bool unterminatedQuote = false;
};

// GoogleTest finds this through the parameter's namespace and prints the case name on failure
// instead of the object's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class RecordReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecordReader, ReadsFieldsWithTheirQuoting) {
    const ReadCase& c = GetParam();
    // At most 10 records, 4 fields per record and 6 characters per field; the cases below are
    // sized to fall just inside or just outside these.
    const auto read = F::readRecords(c.text, c.separator, 10, 4, 6);
    EXPECT_EQ(read.records, c.records);
    EXPECT_EQ(read.truncated, c.truncated);
    EXPECT_EQ(read.unterminatedQuote, c.unterminatedQuote);
}

// A line break ends a record and does not open another, so \n, \r\n and \r in a row give three
// records of one empty field. Spaces at the start of a field are held back: a quote discards them,
// while text or a separator keeps them. A field that is too long keeps five characters plus the
// ellipsis, and this does not set the truncated flag; dropped fields or records do. An open quote
// loses its own record but none before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReader,
    ::testing::Values(
        ReadCase{"empty", QString(), q(","), {}},
        ReadCase{"onlyLineBreaks", q("\n\r\n\r"), q(","), {{q("")}, {q("")}, {q("")}}},
        ReadCase{"plain", q("a,b\n1,2"), q(","), {{q("a"), q("b")}, {q("1"), q("2")}}},
        ReadCase{"crlfIsOneBreakOutsideQuotes", q("a\r\nb\rc"), q(","), {{q("a")}, {q("b")}, {q("c")}}},
        ReadCase{"spacesThenQuotedKeepOnlyTheQuoted", q("  \"x y\",z"), q(","), {{q("x y"), q("z")}}},
        ReadCase{"heldSpacesBecomeTheField", q("a,  ,b"), q(","), {{q("a"), q("  "), q("b")}}},
        ReadCase{"spacesBeforeTextStay", q("  a"), q(","), {{q("  a")}}},
        ReadCase{"doubledQuote", q("\"a\"\"b\""), q(","), {{q("a\"b")}}},
        ReadCase{"breaksInsideQuotesStay", q("\"a\r\nb\",c"), q(","), {{q("a\r\nb"), q("c")}}},
        ReadCase{"textAfterClosingQuoteJoins", q("\"a\"b,c"), q(","), {{q("ab"), q("c")}}},
        ReadCase{"quoteInsideUnquotedIsText", q("a\"b"), q(","), {{q("a\"b")}}},
        ReadCase{"trailingSeparatorGivesEmptyField", q("a,\n"), q(","), {{q("a"), q("")}}},
        ReadCase{"blankLineIsOneEmptyField", q("a\n\nb"), q(","), {{q("a")}, {q("")}, {q("b")}}},
        ReadCase{"byteOrderMarkSkipped", q("\xEF\xBB\xBF" "a"), q(","), {{q("a")}}},
        ReadCase{"unterminatedQuoteDropsTheRecord", q("a\n\"b,c"), q(","), {{q("a")}}, false, true},
        ReadCase{"firstScalarOfTheSeparator", q("a;b"), q(";,"), {{q("a"), q("b")}}},
        ReadCase{"emptySeparatorIsComma", q("a,b"), QString(), {{q("a"), q("b")}}},
        ReadCase{"astralSeparator", q("a\U0001F600b"), q("\U0001F600"), {{q("a"), q("b")}}},
        ReadCase{"longFieldCut", q("abcdefgh,abcdef"), q(","), {{q("abcde\u2026"), q("abcdef")}}, false},
        ReadCase{"longQuotedFieldCut", q("\"abcdefghij\""), q(","), {{q("abcde\u2026")}}},
        ReadCase{"longHeldSpacesCut", q("         ,x"), q(","), {{q("     \u2026"), q("x")}}},
        ReadCase{"astralScalarsCountOnce", q("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"),
                 q(","), {{q("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\u2026")}}},
        ReadCase{"fifthFieldDropped", q("a,b,c,d,e\nf"), q(","), {{q("a"), q("b"), q("c"), q("d")}, {q("f")}}, true},
        ReadCase{"eleventhRecordStops", q("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"), q(","),
                 {{q("1")}, {q("2")}, {q("3")}, {q("4")}, {q("5")}, {q("6")}, {q("7")}, {q("8")}, {q("9")}, {q("10")}},
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordReaderLimits, AFieldOfAnyLengthKeepsItsLimit) {
    // Far beyond the limit, and used twice, so that one field ends at a separator and the other at
    // the end of the text.
    const QString huge(1'000'000, u'x');
    const auto read = F::readRecords(huge + u',' + huge, u",", 10, 10, 48);
    ASSERT_EQ(read.records.size(), 1u);
    ASSERT_EQ(read.records[0].size(), 2u);
    for (const auto& field : read.records[0]) {
        // 47 characters and the ellipsis: the mark counts towards the limit.
        EXPECT_EQ(field.size(), 48);
        EXPECT_TRUE(field.endsWith(u'\u2026'));
    }
}

struct TableCase {
    const char* name;
    QString text;
    QString expected;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class DelimitedTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(DelimitedTable, DrawsTheTableAndItsNotices) {
    EXPECT_EQ(F::delimitedTable(GetParam().text, u","), GetParam().expected);
}

// Both notices start with a line break. After the one that ends the last table row, this leaves an
// empty line between table and notice; a table without a notice has no break at its end.
const QString kAdditional = q("\n\u2026 Additional rows or columns are available in Raw view.");
const QString kNeverCloses = q("\n\u2026 A quoted field never closes, so the rest of this file is shown only in Raw view.");

// A column is as wide as its longest cell, at least one character, plus a space on either side:
// "name" gives a rule of six dashes and "10" one of four. Width counts characters as seen, so e
// with a combining accent takes one place and is padded to match "ab". Line breaks and tabs in a
// cell become visible arrows set between spaces. Short records are filled up with blank cells and
// counted in the notice. Blank lines alone draw nothing, but a lone separator draws two empty
// cells.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelimitedTable,
    ::testing::Values(
        TableCase{"empty", QString(), QString()},
        TableCase{"onlyLineBreaks", q("\n\r\n\n"), QString()},
        TableCase{"emptyFieldsAreARow", q(",\n"), q("   \u2502   ")},
        TableCase{"oneRowHasNoRule", q("a,bb"), q(" a \u2502 bb ")},
        TableCase{"ruleUnderTheFirstRow", q("name,n\nx,10\n"),
                  q(" name \u2502 n  \n\u2500\u2500\u2500\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u2500\n x    \u2502 10 ")},
        TableCase{"emptyColumnIsOneWide", q("a,,b\nc,,d"),
                  q(" a \u2502   \u2502 b \n\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u253C\u2500\u2500\u2500\n c \u2502   \u2502 d ")},
        TableCase{"breaksAndTabsInCells", q("\"a\r\nb\nc\rd\",\"e\tf\""),
                  q(" a \u21B5 b \u21B5 c \u21B5 d \u2502 e \u21E5 f ")},
        TableCase{"byteOrderMarkNotInTheFirstCell", q("\xEF\xBB\xBFx"), q(" x ")},
        TableCase{"widthInCharacters", q("e\xCC\x81,x\nab,y"),
                  q(" e\xCC\x81  \u2502 x \n\u2500\u2500\u2500\u2500\u253C\u2500\u2500\u2500\n ab \u2502 y ")},
        TableCase{"oneRaggedRow", q("a,b,c\n1,2,3\n4,5,6\n7,8"),
                  q(" a \u2502 b \u2502 c \n\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u253C\u2500\u2500\u2500\n"
                    " 1 \u2502 2 \u2502 3 \n 4 \u2502 5 \u2502 6 \n 7 \u2502 8 \u2502   \n\n"
                    "1 row has a different number of fields from the rest of the table.")},
        TableCase{"twoRaggedRows", q("a,b\n1\n2\n3,4\n5,6"),
                  q(" a \u2502 b \n\u2500\u2500\u2500\u253C\u2500\u2500\u2500\n 1 \u2502   \n 2 \u2502   \n"
                    " 3 \u2502 4 \n 5 \u2502 6 \n\n2 rows have a different number of fields from the rest of the table.")},
        TableCase{"unterminatedQuoteNotice", q("a\nb\n\"c"), q(" a \n\u2500\u2500\u2500\n b \n") + kNeverCloses}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DelimitedTableLimits, CellsRowsAndColumns) {
    const QString fortyEight(48, u'x');
    const QString fortyNine(49, u'y');
    // 48 characters fit a cell whole; 49 are cut to 47 and the ellipsis.
    const QString table = F::delimitedTable(fortyEight + u'\n' + fortyNine, u",");
    EXPECT_TRUE(table.startsWith(u' ' + fortyEight + u' '));
    EXPECT_TRUE(table.endsWith(u' ' + QString(47, u'y') + u'\u2026' + u' '));

    // A 48-character cell whose line breaks widen it past 48 is cut at 47 and "…".
    const QString widened = F::delimitedTable(u'"' + QString(46, u'z') + QStringLiteral("\n\n\""), u",");
    // The raw cell has 46 + 2 = 48 characters, which the reader leaves alone. Each break then
    // grows to three characters, making 52, so the cut happens after the replacement and falls
    // behind the first space.
    EXPECT_EQ(widened, u' ' + QString(46, u'z') + QStringLiteral(" \u2026 "));

    QString rows;
    // Numbers 0 to 2000 make one row more than the table holds, so 1999 is the last one drawn.
    for (int i = 0; i < 2001; ++i) rows += QString::number(i) + u'\n';
    const QString tall = F::delimitedTable(rows, u",");
    EXPECT_TRUE(tall.endsWith(QStringLiteral(" 1999 \n") + kAdditional));
    EXPECT_EQ(tall.count(u'\n'), 2000 + 2);  // 2,000 rows, the rule, the notice's empty line

    QString wide;
    for (int i = 0; i < 65; ++i) {
        if (i) wide += u',';
        wide += QString::number(i % 10);
    }
    const QString cut = F::delimitedTable(wide, u",");
    EXPECT_TRUE(cut.endsWith(kAdditional));
    // 65 columns are cut to 64, which have 63 dividers between them.
    EXPECT_EQ(cut.section(u'\n', 0, 0).count(u'\u2502'), 63);

    // An unclosed quote is the one notice even when a limit also cut the table.
    EXPECT_TRUE(F::delimitedTable(wide + QStringLiteral("\n\"open"), u",").endsWith(kNeverCloses));
}

}  // namespace
}  // namespace tovrin
