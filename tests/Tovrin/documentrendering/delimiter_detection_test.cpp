/*
 * Tests how the separator of a delimited text is chosen. A sep= line at the top decides by itself;
 * otherwise the candidates are measured for how regular their records are and how many cells look
 * like data, and one is chosen when it clearly leads. Without a clear lead the default for the
 * file extension is used. The first tests check whole decisions, and the later ones check the
 * measuring, the sample size, the directive and the cell test on their own.
 */
#include "Tovrin/documentrendering/delimiter_detection.h"

#include "tests/Tovrin/documentrendering/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrin {
namespace {

using D = DelimiterDetection;
using Basis = DelimiterDetection::Basis;

using test::q;

struct DetectCase {
    const char* name;
    QString text;
    const char* extension;
    // Separator, basis, fields per record and the share of records that have that number of
    // fields.
    D::Result expected;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

// The cases run in a suite called Cases/Detection, so the plain tests named Detection below can do
// without this fixture.
class Detection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detection, ChoosesOnClearEvidenceOnly) {
    const DetectCase& c = GetParam();
    EXPECT_EQ(D::detect(c.text, QString::fromLatin1(c.extension)), c.expected);
}

// `regular` rows of `fields` cells, then `irregular` rows of one more; the
// cells are words, so none is typed.
QString rows(int regular, int irregular, int fields, const char* separator) {
    QString text;
    for (int r = 0; r < regular + irregular; ++r) {
        // rows(7, 3, 3, ";") gives seven lines of three fields and three of four, a consistency of
        // 0.7.
        const int count = r < regular ? fields : fields + 1;
        for (int f = 0; f < count; ++f) text += (f ? q(separator) : QString()) + QStringLiteral("w");
        text += u'\n';
    }
    return text;
}

// Ten lines on which comma and semicolon measure `commaRegular` and
// `semicolonRegular` of them as two-field records, the rest as three.
QString split(int commaRegular, int semicolonRegular) {
    QString text;
    for (int r = 0; r < 10; ++r) {
        const QString commaPart = r < commaRegular ? QStringLiteral("a,b") : QStringLiteral("a,b,c");
        const QString semicolonPart = r < semicolonRegular ? QStringLiteral(";x") : QStringLiteral(";x;y");
        // The first part holds just commas and the second just semicolons, so each count can be
        // set without disturbing the other. A line such as "a,b;x;y" has two fields by comma and
        // three by semicolon.
        text += commaPart + semicolonPart + u'\n';
    }
    return text;
}

// On fallback the field count and consistency are those of the default separator, not of the
// rejected one: irregular semicolons in a csv file report one field at 1.0, since no line holds a
// comma. A directive line is left out of the measured body. A tab directive is refused, so that
// line stays in the data, where it reads as a regular two-field record. Consistency of 1.0 against
// 0.8 is a clear lead; 0.9 against 0.8 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Detection,
    ::testing::Values(
        DetectCase{"empty", QString(), "csv", {q(","), Basis::fallback, 0, 0}},
        DetectCase{"emptyTSV", QString(), "TSV", {q("\t"), Basis::fallback, 0, 0}},
        DetectCase{"comma", q("a,b\n1,2\n3,4"), "csv", {q(","), Basis::detected, 2, 1.0}},
        DetectCase{"oneRecordNeverDetected", q("a;b;c|d"), "csv", {q(","), Basis::fallback, 1, 1.0}},
        DetectCase{"semicolonInACSVFile", rows(10, 0, 3, ";"), "csv", {q(";"), Basis::detected, 3, 1.0}},
        DetectCase{"irregularSemicolonsFallBack", rows(7, 3, 3, ";"), "csv", {q(","), Basis::fallback, 1, 1.0}},
        DetectCase{"directive", q("sep=;\na;b\n1;2"), "csv", {q(";"), Basis::hint, 2, 1.0}},
        DetectCase{"directiveInCapitals", q("SEP=|\na|b"), "txt", {q("|"), Basis::hint, 2, 1.0}},
        DetectCase{"directiveAfterAMark", q("\xEF\xBB\xBFsep=;\na;b"), "csv", {q(";"), Basis::hint, 2, 1.0}},
        DetectCase{"onlyADirective", q("sep=;"), "csv", {q(";"), Basis::hint, 0, 0}},
        DetectCase{"onlyADirectiveLine", q("sep=;\r\n"), "csv", {q(";"), Basis::hint, 0, 0}},
        DetectCase{"directiveOfATabIsNone", q("sep=\t\na\tb\n1\t2"), "csv", {q("\t"), Basis::detected, 2, 1.0}},
        DetectCase{"wholeAgainstEightTenthsPasses", split(10, 8), "csv", {q(","), Basis::detected, 2, 1.0}},
        DetectCase{"nineAgainstEightTenthsFails", split(9, 8), "csv", {q(","), Basis::fallback, 2, 0.9}},
        DetectCase{"equalScoresFallBackToTheDefault", q("a,b;c\nd,e;f"), "tsv", {q("\t"), Basis::fallback, 1, 1.0}},
        DetectCase{"blankLinesChangeNothing", q("a,b\n\n\n1,2\n\n3,4\n"), "csv", {q(","), Basis::detected, 2, 1.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Detection, EqualConsistencyNeedsATypedShareMarginOverOneTenth) {
    // Both separators give two regular two-field records. With commas no cell
    // is typed ("1;2" holds a semicolon); with semicolons half are.
    EXPECT_EQ(D::detect(q("x,1;2\ny,3;4"), u"csv"), (D::Result{q(";"), Basis::detected, 2, 1.0}));
    // Half typed both ways: no margin, so the default.
    EXPECT_EQ(D::detect(q("1,x;2\n3,y;4"), u"csv"), (D::Result{q(","), Basis::fallback, 2, 1.0}));
}

TEST(Detection, MeasureAndIrregularRecords) {
    // The blank line is skipped, leaving three records, two of them with two fields. Typed cells
    // are 1, 2 and the three empty ones of the last record, 5 of 7.
    EXPECT_EQ(D::measure(q("a,b\n\n1,2\n,,\n"), u","), (D::Shape{3, 2, 2.0 / 3.0, 5.0 / 7.0}));
    EXPECT_EQ(D::measure(QString(), u","), D::Shape{});

    using Records = std::vector<std::vector<QString>>;
    auto record = [](int fields) { return std::vector<QString>(static_cast<std::size_t>(fields), q("v")); };
    // The usual length is 3, so the record of two is the one exception; a record made of a single
    // empty field is a blank line and is not counted.
    EXPECT_EQ(D::inconsistentRecordCount(Records{record(3), record(3), record(2), record(3), {QString()}}), 1);
    EXPECT_EQ(D::inconsistentRecordCount(Records{}), 0);
    // With two lengths equally common, the count is 2 whichever is taken as the usual one.
    EXPECT_EQ(D::inconsistentRecordCount(Records{record(2), record(2), record(3), record(3)}), 2);
}

TEST(Detection, TheSampleIsTheFirst65536Characters) {
    // 150 regular records of 503 characters, then 100 of three fields. The
    // sample ends 146 characters into the 131st record; read further, the
    // ragged records would make the table irregular.
    QString text;
    for (int i = 0; i < 150; ++i) text += QString(500, u'a') + QStringLiteral(",b\n");
    for (int i = 0; i < 100; ++i) text += QStringLiteral("x,y,z\n");
    // The cut leaves the 131st record without its comma, so it has one field and is the one
    // irregular record of 131.
    EXPECT_EQ(D::detect(text, u"csv"), (D::Result{q(","), Basis::detected, 2, 130.0 / 131.0}));
}

TEST(SeparatorDirective, FindsOneCharacterOnTheFirstLine) {
    const QString text = q("sep=;\r\nbody");
    const auto directive = D::separatorDirective(text);
    ASSERT_TRUE(directive);
    EXPECT_EQ(directive->separator, q(";"));
    // The body starts after the whole \r\n, at index 7, so no stray line feed is left in front of
    // it.
    EXPECT_EQ(QStringView(text).sliced(directive->bodyStart), u"body");
}

TEST(SeparatorDirective, RefusesWhatIsNotOneCharacter) {
    // The character has to stand on the first line, right after a sep= with nothing before it.
    for (const char* text : {"sep=", "sep=\t", "sep=;;", "sep=\n;", "se=;", " sep=;", ""})
        EXPECT_EQ(D::separatorDirective(q(text)), std::nullopt) << text;
    // Letter case is ignored, and spaces around the character are dropped.
    const auto spaced = D::separatorDirective(q("Sep= | \nx"));
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->separator, q("|"));
    // A letter with its combining accent counts as one character although it is two code points.
    EXPECT_EQ(D::separatorDirective(q("sep=e\xCC\x81"))->separator, q("e\xCC\x81"));
}

TEST(TypedCells, FollowTheAlphabet) {
    // Blank cells count as typed. The last literals are split or spaced because a digit straight
    // after a hex escape would be read as part of it.
    for (const char* cell : {"", "   ", " 12 ", "TRUE", "No", "$1,234.50", "12:30", "1/2/2024", "-5%", "\xE2\x82\xAC" "3",
                             "\xC2\xA3 10"})
        EXPECT_TRUE(D::isTypedCell(q(cell))) << cell;
    // Signs and symbols do not make a cell typed without a digit, and the letter in "1e5" rules it
    // out.
    for (const char* cell : {"N/A", "1e5", "--", "abc", "%", "$/"}) EXPECT_FALSE(D::isTypedCell(q(cell))) << cell;
}

}  // namespace
}  // namespace tovrin
