/*
 * Checks the JSON, JSON Lines and XML formatting of StructuredDocumentFormatter. Its functions
 * return an optional string, and std::nullopt means that the input was refused, which differs from
 * a formatted text that is empty. JSON Lines and XML share one case type and have a parameterized
 * table each. Separate tests build large inputs in code to reach the bounds on size, depth and
 * line count from both sides.
 */
#include "Tovrin/documentrendering/structured_document_formatter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tovrin {
namespace {

using F = StructuredDocumentFormatter;

struct FormatCase {
    const char* name;
    QString input;
    // Empty input to jsonLines expects a value holding an empty string, while std::nullopt expects
    // no result at all.
    std::optional<QString> expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class JSONLines : public ::testing::TestWithParam<FormatCase> {};

TEST_P(JSONLines, GiveOneBlockARecordOrNothing) {
    EXPECT_EQ(F::jsonLines(GetParam().input), GetParam().expected);
}

// Empty lines are skipped without using up a record number, but a line of spaces counts as a
// record and, not being JSON, refuses the whole text. In everyLineBreak "\r\n" is a single break,
// so eight values give records 1 to 8 with none empty. A single bad line leaves nothing, even when
// the lines before it are good.
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONLines,
    ::testing::Values(
        FormatCase{"empty", QString(), QString()},
        FormatCase{"onlyLineBreaks", QStringLiteral("\n\r\n\u2028"), QString()},
        FormatCase{"blankLineBetween", QStringLiteral("{\"a\":1}\n\n[2,3]"),
                   QStringLiteral("Record 1\n{\n  \"a\": 1\n}\n\nRecord 2\n[\n  2,\n  3\n]")},
        FormatCase{"everyLineBreak", QStringLiteral("1\v2\f3\r4\r\n5\u00856\u20287\u20298"),
                   QStringLiteral("Record 1\n1\n\nRecord 2\n2\n\nRecord 3\n3\n\nRecord 4\n4\n\nRecord 5\n5\n\n"
                                  "Record 6\n6\n\nRecord 7\n7\n\nRecord 8\n8")},
        FormatCase{"notJSON", QStringLiteral("1\nnope"), std::nullopt},
        FormatCase{"lineOfSpaces", QStringLiteral("1\n   \n2"), std::nullopt},
        FormatCase{"nonASCIIKept", QStringLiteral("{\"caf\u00E9\":\"\u6771\u4EAC\"}"),
                   QStringLiteral("Record 1\n{\n  \"caf\u00E9\": \"\u6771\u4EAC\"\n}")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JSONLinesLimits, TheRunningTotalStopsAtTheBound) {
    // One record just within the bound of the whole text formats; the same
    // record twice passes it.
    const QString record = QString(300, u'[') + QString(300, u']');
    const auto once = F::jsonLines(record);
    ASSERT_TRUE(once);
    // The bound counts bytes, so the text is measured as UTF-8 and not in QString's UTF-16 units.
    EXPECT_LE(static_cast<std::size_t>(once->toUtf8().size()), F::formattedTextLimit(600));
    QString many;
    // Twenty records come to about 3.6 million characters. The bound applies to their sum, so
    // records that would each pass alone are refused together.
    for (int i = 0; i < 20; ++i) many += record + u'\n';
    EXPECT_EQ(F::jsonLines(many), std::nullopt);
}

class XMLOutline : public ::testing::TestWithParam<FormatCase> {};

TEST_P(XMLOutline, GivesTheIndentedOutlineOrNothing) { EXPECT_EQ(F::xml(GetParam().input), GetParam().expected); }

// Gives depth elements inside one another without text. In the outline an element takes two lines,
// even when it is empty.
QString nested(int depth) {
    QString text;
    for (int i = 0; i < depth; ++i) text += QStringLiteral("<e>");
    for (int i = 0; i < depth; ++i) text += QStringLiteral("</e>");
    return text;
}

// The result is an outline to read and not XML to parse again: attributes are sorted by name and
// "&amp;" is shown as a plain "&". Whitespace at the ends of a text is dropped, so the blanks
// after <c/> leave no line. A DOCTYPE that just names an external DTD still formats, while one
// that declares an entity, internal or external, gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLOutline,
    ::testing::Values(
        FormatCase{"hello", QStringLiteral("<root>Hello</root>"), QStringLiteral("<root>\n  Hello\n</root>")},
        FormatCase{"attributesSortedAndDecoded", QStringLiteral("<r b=\"2\" a=\"x &amp; y\"/>"),
                   QStringLiteral("<r a=\"x & y\" b=\"2\">\n</r>")},
        FormatCase{"prefixesKept", QStringLiteral("<n:r xmlns:n=\"urn:x\"><n:c/></n:r>"),
                   QStringLiteral("<n:r xmlns:n=\"urn:x\">\n  <n:c>\n  </n:c>\n</n:r>")},
        FormatCase{"textTrimmedLineBreaksKept", QStringLiteral("<r>\n  one\n  two  <c/>  </r>"),
                   QStringLiteral("<r>\n  one\n  two\n  <c>\n  </c>\n</r>")},
        FormatCase{"commentsCDATAAndInstructionsLeftOut",
                   QStringLiteral("<?xml version=\"1.0\"?><!-- c --><r><?pi x?><![CDATA[hidden]]>shown</r>"),
                   QStringLiteral("<r>\n  shown\n</r>")},
        FormatCase{"doctypeWithoutEntitiesFormats", QStringLiteral("<!DOCTYPE r SYSTEM \"http://example.com/r.dtd\"><r/>"),
                   QStringLiteral("<r>\n</r>")},
        FormatCase{"internalEntityDeclaration", QStringLiteral("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"),
                   std::nullopt},
        FormatCase{"externalEntityDeclaration",
                   QStringLiteral("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>"), std::nullopt},
        FormatCase{"undeclaredEntity", QStringLiteral("<r>&e;</r>"), std::nullopt},
        FormatCase{"malformed", QStringLiteral("<r><c></r>"), std::nullopt},
        FormatCase{"unclosed", QStringLiteral("<r>"), std::nullopt},
        FormatCase{"notXML", QStringLiteral("plain words"), std::nullopt},
        FormatCase{"depth129", nested(129), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XMLLimits, DepthLinesAndCharacters) {
    const auto deepest = F::xml(nested(128));
    ASSERT_TRUE(deepest);
    // 128 elements give 256 lines, and the innermost, with 127 ancestors, is indented by 254
    // spaces.
    EXPECT_EQ(deepest->count(u'\n') + 1, 256);
    EXPECT_TRUE(deepest->contains(QString(2 * 127, u' ') + QStringLiteral("<e>")));

    // The root's two lines and two a child: 10,000 lines format, 10,002 do not.
    auto children = [](int count) {
        QString text = QStringLiteral("<r>");
        for (int i = 0; i < count; ++i) text += QStringLiteral("<c/>");
        return text + QStringLiteral("</r>");
    };
    const auto full = F::xml(children(4999));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->count(u'\n') + 1, 10000);
    EXPECT_EQ(F::xml(children(5000)), std::nullopt);

    const QString longText(F::kXMLMaximumCharacters, u'x');
    // The text alone is one character over the limit here, whatever the tags and the indentation
    // add.
    EXPECT_EQ(F::xml(QStringLiteral("<r>") + longText + QStringLiteral("y</r>")), std::nullopt);
    const auto atLimit = F::xml(QStringLiteral("<r>") + longText.left(F::kXMLMaximumCharacters - 10) +
                                QStringLiteral("</r>"));
    ASSERT_TRUE(atLimit);
    // With N as the limit, the outline has "<r>" and a break (4), two spaces, N - 10 letters, a
    // break and "</r>" (4), which is N + 1; a comparison with N itself would fail.
    EXPECT_LE(atLimit->size(), F::kXMLMaximumCharacters + 4);
}

TEST(JSON, ReindentsWithinTheBound) {
    EXPECT_EQ(F::json(QStringLiteral("{\"a\":[]}")), QStringLiteral("{\n  \"a\": []\n}"));
    // Unlike jsonLines, json gives nothing for empty input, because an empty text is not a JSON
    // value.
    EXPECT_EQ(F::json(QString()), std::nullopt);
    EXPECT_EQ(F::json(QStringLiteral("[1,]")), std::nullopt);
    // For an input of 10 the bound is 40 + 1,048,576 = 1,048,616, so the fixed part leaves short
    // but deeply nested input room for its indentation.
    EXPECT_EQ(F::formattedTextLimit(10), std::size_t{40 + (1 << 20)});
}

}  // namespace
}  // namespace tovrin
