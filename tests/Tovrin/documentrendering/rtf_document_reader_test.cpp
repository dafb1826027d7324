/*
 * Checks what RTFDocumentReader::read makes of small RTF texts written inline. A table of cases
 * compares plain text, and separate tests look at character formats, at damaged or too deeply
 * nested input, and at the state and equality of the finished document. A null result stands for
 * refused input, so tests that go on to use a document assert it first. The cases hold raw bytes
 * in std::string, while expected texts go through q as UTF-8.
 */
#include "Tovrin/documentrendering/rtf_document_reader.h"

#include "Tovrin/documentrendering/rich_text_document.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QThread>

#include "tests/Tovrin/documentrendering/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrin {
namespace {

using test::q;

struct TextCase {
    const char* name;
    std::string rtf;
    QString plainText;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of a dump of its bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class RTFText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RTFText, ReadsTheBodyTextOnly) {
    const TextCase& c = GetParam();
    const auto document = RTFDocumentReader::read(c.rtf);
    ASSERT_TRUE(document) << c.name;
    EXPECT_EQ(document->toPlainText(), c.plainText) << c.name;
    // Reading must not inflate the input: the text has at most one UTF-16 unit for each byte of
    // RTF.
    EXPECT_LE(document->toPlainText().size(), static_cast<qsizetype>(c.rtf.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RTFText,
    ::testing::Values(
        TextCase{"empty", "{\\rtf1}", QString()},
        TextCase{"words", "{\\rtf1\\ansi Hello,\r\n world}", q("Hello, world")},
        TextCase{"paragraphsLinesAndTabs", "{\\rtf1 one\\par two\\line three\\tab four\\\nfive}",
                 q("one\ntwo\nthree\tfour\nfive")},
        // The plain text shows a no-break space as a space.
        TextCase{"escapedCharacters", "{\\rtf1 \\\\ \\{ \\} a\\~b}", q("\\ { } a b")},
        TextCase{"hexBytesInWindows1252", "{\\rtf1\\ansi caf\\'e9 \\'80}", q("caf\u00E9 \u20AC")},
        TextCase{"hexBytesUnderAnsiCodePage", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", q("\u041F\u0440\u0438")},
        TextCase{"fontCharsetDecides",
                 "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}\\f0 \\'e9 \\f1 \\'e9}",
                 q("\u00E9 \u0439")},
        TextCase{"unicodeWithOneFallback", "{\\rtf1 \\u8364?x}", q("\u20ACx")},
        TextCase{"unicodeWithTwoFallbacks", "{\\rtf1\\uc2 \\u8364\\'80\\'80x}", q("\u20ACx")},
        TextCase{"unicodeWithoutFallback", "{\\rtf1\\uc0 \\u8364 x}", q("\u20ACx")},
        TextCase{"negativeUnicodeIsUnsigned", "{\\rtf1 \\u-4064?}", q("\uF020")},
        TextCase{"surrogatePair", "{\\rtf1 \\u-10179?\\u-8704?}", q("\U0001F600")},
        TextCase{"loneSurrogateReplaced", "{\\rtf1 \\u-10179?x}", q("\uFFFDx")},
        TextCase{"fallbackEndsAtAGroup", "{\\rtf1\\uc3 \\u8364{ab}}", q("\u20ACab")},
        TextCase{"symbols", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
                 q("\u2014\u2013\u2022\u2018\u2019\u201C\u201D")},
        TextCase{"starredDestinationSkipped", "{\\rtf1 a{\\*\\generator Word;}b}", q("ab")},
        TextCase{"skippedDestinations",
                 "{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}{\\header H}{\\footer F}a"
                 "{\\pict\\pngblip 89504e47}{\\object{\\objdata 0102}}b{\\footnote N}c}",
                 q("abc")},
        TextCase{"fieldsKeepTheirResult",
                 "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"http://example.com\"}{\\fldrslt the site}}.}",
                 q("see the site.")},
        TextCase{"binaryDataSkipped", std::string("{\\rtf1 a{\\*\\blob\\bin5 }{\\}\\b}c}") , q("ac")},
        TextCase{"binaryInBody", std::string("{\\rtf1 a\\bin3 xyzb}"), q("ab")},
        TextCase{"controlCharactersDropped", "{\\rtf1\\uc0 a\x01" "b\\u0 c\\u7 d}", q("abcd")},
        TextCase{"textAfterTheDocumentIgnored", "{\\rtf1 a}trailing}}}", q("a")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RTFFormats, CharacterAttributesFontsAndColours) {
    const auto document = RTFDocumentReader::read(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times New Roman;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        "plain {\\b bold}{\\i italic}{\\ul under\\ulnone line}{\\strike struck}{\\fs40 big}{\\f1 times}"
        "{\\cf1 red}{\\cf2\\b blue\\b0}{\\b\\i\\plain reset}}");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->toPlainText(), q("plain bolditalicunderlinestruckbigtimesredbluereset"));

    // The format of the character at each text's start.
    auto formatAt = [&](const char* text) {
        // Finds the first occurrence, so a text asked for must not also appear earlier in the
        // document; "line" is found inside "underline".
        const int at = static_cast<int>(document->toPlainText().indexOf(q(text)));
        EXPECT_GE(at, 0) << text;
        QTextCursor cursor(const_cast<QTextDocument*>(document.get()));
        // QTextCursor::charFormat describes the character before the cursor, so the cursor has to
        // stand one past the character in question.
        cursor.setPosition(at + 1);
        return cursor.charFormat();
    };
    EXPECT_EQ(formatAt("plain").fontFamilies().toStringList(), QStringList{q("Helvetica")});
    EXPECT_FALSE(formatAt("plain").font().bold());
    EXPECT_EQ(formatAt("bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt("italic").fontItalic());
    EXPECT_TRUE(formatAt("under").fontUnderline());
    EXPECT_FALSE(formatAt("line").fontUnderline());
    EXPECT_TRUE(formatAt("struck").fontStrikeOut());
    // \fs counts half points, so 40 gives 20 points.
    EXPECT_EQ(formatAt("big").fontPointSize(), 20.0);
    EXPECT_EQ(formatAt("times").fontFamilies().toStringList(), QStringList{q("Times New Roman")});
    // The colour table opens with an empty entry before its first semicolon, which takes index 0;
    // \cf1 is therefore red and \cf2 blue.
    EXPECT_EQ(formatAt("red").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatAt("blue").foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(formatAt("blue").fontWeight(), QFont::Bold);
    // \plain must leave the weight unset, not merely set to normal, although \b and \i came before
    // it in the same group.
    EXPECT_FALSE(formatAt("reset").hasProperty(QTextFormat::FontWeight));
    EXPECT_FALSE(formatAt("reset").fontItalic());
}

TEST(RTFDamage, IsRefusedWithoutReadingPastTheBytes) {
    // The binary cases promise more bytes than follow: \bin10 has four left and \bin2 has one. A
    // negative count and one too large for 32 bits are refused as well, and so is a header that
    // comes after a space.
    const std::pair<const char*, std::string> damaged[] = {
        {"empty", ""},
        {"noHeader", "Hello {\\b world}"},
        {"headerLater", " {\\rtf1 x}"},
        {"unclosed", "{\\rtf1 a{\\b b}"},
        {"backslashAtTheEnd", "{\\rtf1 a\\"},
        {"binaryPastTheEnd", "{\\rtf1 \\bin10 abc}"},
        {"negativeBinary", "{\\rtf1 \\bin-1 abc}"},
        {"overflowingBinary", "{\\rtf1 \\bin99999999999 abc}"},
        {"binaryJustPastTheEnd", "{\\rtf1 \\bin2 }"},
    };
    for (const auto& [name, bytes] : damaged) EXPECT_EQ(RTFDocumentReader::read(bytes), nullptr) << name;
    // The binary run may take every byte up to the closing brace it hides.
    EXPECT_NE(RTFDocumentReader::read("{\\rtf1 \\bin1 }}"), nullptr);
}

TEST(RTFDamage, NestingBeyondAThousandGroups) {
    auto nested = [](int depth) {
        // The header opens the first group, so the loop starts at 1 and adds depth - 1 more:
        // nested(3) is "{\rtf1 {{deep}}}".
        std::string text = "{\\rtf1 ";
        for (int i = 1; i < depth; ++i) text += '{';
        text += "deep";
        return text + std::string(static_cast<std::size_t>(depth), '}');
    };
    const auto deepest = RTFDocumentReader::read(nested(RTFDocumentReader::kMaximumGroupDepth));
    ASSERT_TRUE(deepest);
    EXPECT_EQ(deepest->toPlainText(), q("deep"));
    // One group past the limit refuses the whole text; the reader does not return the part it
    // could read.
    EXPECT_EQ(RTFDocumentReader::read(nested(RTFDocumentReader::kMaximumGroupDepth + 1)), nullptr);
}

TEST(RTFDocument, HasNoThreadAndEqualsAReadOfTheSameBytes) {
    const char* rtf = "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}a{\\cf1\\b b}\\par c}";
    auto first = RTFDocumentReader::read(rtf);
    ASSERT_TRUE(first);
    // A QObject without a thread can be taken over by whichever thread calls moveToThread on it,
    // while one that has a thread can be moved only from there.
    EXPECT_EQ(first->thread(), nullptr);
    EXPECT_FALSE(first->isUndoRedoEnabled());
    // The move gives first away, so the checks on it have to come before this line.
    const RichTextDocument a(std::move(first));
    const RichTextDocument b(RTFDocumentReader::read(rtf));
    // The two documents come from separate reads, so equality has to rest on content and not on
    // the identity of the document.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, a);
    // The text is the same as in a and just the \b is gone, so a difference in format alone must
    // make documents unequal.
    EXPECT_NE(a, RichTextDocument(RTFDocumentReader::read("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}a{\\cf1 b}\\par c}")));
    EXPECT_NE(a, RichTextDocument(RTFDocumentReader::read("{\\rtf1 ab\\par c}")));
    EXPECT_EQ(a.plainText(), q("ab\nc"));
}

}  // namespace
}  // namespace tovrin
