/*
 * Feeds byte strings to the text decoder and checks both the text and the encoding it settles on.
 * The rows show the order of the attempts: a byte-order mark, a guess at unmarked UTF-16 from the
 * position of zero bytes, UTF-8, Windows-1252 and finally Latin-1. An attempt that fails passes
 * the bytes to the next one, but a zero byte near the start ends in no text at all when UTF-16 did
 * not work out. Small helpers build the inputs, a parameterized test runs each row through both
 * decoding functions, and two separate tests pin the limits of the guess.
 */
#include "Tovrin/documentrendering/loaded_text_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tovrin {
namespace {

using Encoding = DocumentTextEncoding;

// Takes integers so that zeros and values above 0x7F can be listed directly. A string built from a
// bare literal would end at its first zero byte.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// ASCII text as UTF-16 without a byte-order mark.
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string out;
    for (const char c : ascii) {
        // The zero high byte goes before the character in big-endian order and after it in
        // little-endian order: "Hi" becomes 0 H 0 i or H 0 i 0.
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

// 20 byte pairs: `oddZeros` of (x, 0), `evenZeros` of (0, x), the rest (x, x);
// each decodes to a character, none to a surrogate.
std::string zeroPattern(int oddZeros, int evenZeros) {
    // For example, (12, 1) gives twelve pairs (A, 0), one (0, A) and seven (A, A), 40 bytes in
    // total. The counts must not add up to more than 20, or the later pairs are cut off.
    std::string out;
    for (int i = 0; i < 20; ++i) {
        if (i < oddZeros)
            out += bytes({'A', 0});
        else if (i < oddZeros + evenZeros)
            out += bytes({0, 'A'});
        else
            out += "AA";
    }
    return out;
}

// `text` and `encoding` are set together or left out together. Without a value the bytes must be
// refused, which differs from an empty QString: that is the text expected of an empty input.
struct DecodeCase {
    const char* name;
    std::string input;
    std::optional<QString> text;
    std::optional<Encoding> encoding;
};

// gtest finds this by argument-dependent lookup and prints the row's name instead of a dump of its
// bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeOrder : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeOrder, FirstSuccessWins) {
    const DecodeCase& c = GetParam();
    const auto decoded = LoadedTextDocument::decodeTextWithEncoding(c.input);
    // Comparing presence first, and ending the test on a mismatch, keeps the dereferences below
    // from touching an empty optional.
    ASSERT_EQ(decoded.has_value(), c.text.has_value()) << c.name;
    if (!decoded) {
        EXPECT_EQ(LoadedTextDocument::decodeText(c.input), std::nullopt);
        return;
    }
    EXPECT_EQ(decoded->text, *c.text) << c.name;
    EXPECT_EQ(decoded->encoding, *c.encoding) << c.name;
    // The function without the encoding must agree with the one that reports it, here and in the
    // refused case above.
    EXPECT_EQ(LoadedTextDocument::decodeText(c.input), c.text);
}

// Longer than the 8192 bytes that are searched for zeros, so a zero can be placed as the last byte
// inside that sample (8191) or the first one past it (8192).
const std::string kFiller(10000, 'a');

std::string withZeroAt(std::size_t index) {
    std::string out = kFiller;
    out[index] = '\0';
    return out;
}

// The expected counterpart of the function above: past the sample, a zero byte is kept as the
// character U+0000.
QString fillerWithZeroAt(std::size_t index) {
    QString out = QString::fromStdString(kFiller);
    out[static_cast<qsizetype>(index)] = QChar(0);
    return out;
}

// The two pattern rows each miss one threshold: 11 of 20 pairs is 55 %, short of 60 %, and 2 of 20
// is 10 %, above 5 %. Without a guess their zero bytes get them refused. The last five rows use
// the byte values that Windows-1252 leaves undefined, which is what sends a text on to Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeOrder,
    ::testing::Values(
        DecodeCase{"empty", "", QString(), Encoding::utf8},
        DecodeCase{"littleEndianMark", bytes({0xFF, 0xFE, 'h', 0, 'i', 0}), QStringLiteral("hi"), Encoding::utf16LittleEndian},
        DecodeCase{"bigEndianMark", bytes({0xFE, 0xFF, 0, 'h', 0, 'i'}), QStringLiteral("hi"), Encoding::utf16BigEndian},
        DecodeCase{"markedButOddFallsThrough", bytes({0xFF, 0xFE, 'A'}), QStringLiteral("\u00FF\u00FEA"),
                   Encoding::windows1252},
        DecodeCase{"markedButUnpairedSurrogateFallsThrough", bytes({0xFF, 0xFE, 0x00, 0xD8, 'A', 0}), std::nullopt,
                   std::nullopt},
        DecodeCase{"littleEndianGuess", utf16("Hello, world", false), QStringLiteral("Hello, world"),
                   Encoding::utf16LittleEndian},
        DecodeCase{"bigEndianGuess", utf16("Hello, world", true), QStringLiteral("Hello, world"),
                   Encoding::utf16BigEndian},
        DecodeCase{"tooFewOddZerosIsNoGuess", zeroPattern(11, 0), std::nullopt, std::nullopt},
        DecodeCase{"tooManyEvenZerosIsNoGuess", zeroPattern(12, 2), std::nullopt, std::nullopt},
        DecodeCase{"oddLengthIsNoGuess", utf16("Hello", false).substr(0, 9), std::nullopt, std::nullopt},
        DecodeCase{"shortSampleIsNoGuess", bytes({'A', 0, 'B'}), std::nullopt, std::nullopt},
        DecodeCase{"guessThatFailsToDecode", utf16("Hello, world, hello, world, hello, world", false) + bytes({0x00, 0xD8}) +
                                                     utf16("!!", false),
                   std::nullopt, std::nullopt},
        DecodeCase{"zeroByteLastInTheSample", withZeroAt(8191), std::nullopt, std::nullopt},
        DecodeCase{"zeroByteAfterTheSample", withZeroAt(8192), fillerWithZeroAt(8192), Encoding::utf8},
        DecodeCase{"utf8", "caf\xC3\xA9 \xE2\x82\xAC", QStringLiteral("caf\u00E9 \u20AC"), Encoding::utf8},
        DecodeCase{"utf8MarkDropped", "\xEF\xBB\xBF" "a", QStringLiteral("a"), Encoding::utf8},
        DecodeCase{"overlongUTF8IsWindows1252", "\xC0\xAF", QStringLiteral("\u00C0\u00AF"), Encoding::windows1252},
        DecodeCase{"windows1252", "caf\xE9 \x80 \x9F", QStringLiteral("caf\u00E9 \u20AC \u0178"), Encoding::windows1252},
        DecodeCase{"undefined81IsLatin1", "x\x81y", QStringLiteral("x\u0081y"), Encoding::latin1},
        DecodeCase{"undefined8DIsLatin1", "\xE9\x8D", QStringLiteral("\u00E9\u008D"), Encoding::latin1},
        DecodeCase{"undefined8FIsLatin1", "\x8F", QStringLiteral("\u008F"), Encoding::latin1},
        DecodeCase{"undefined90IsLatin1", "\x90", QStringLiteral("\u0090"), Encoding::latin1},
        DecodeCase{"undefined9DIsLatin1", "\x9D", QStringLiteral("\u009D"), Encoding::latin1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeOrder, GuessAtTheThresholdsDecodesEveryPair) {
    // 12 of 20 pairs with a zero second byte (60 %), 1 with a zero first (5 %).
    const auto decoded = LoadedTextDocument::decodeTextWithEncoding(zeroPattern(12, 1));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->encoding, Encoding::utf16LittleEndian);
    ASSERT_EQ(decoded->text.size(), 20);
    EXPECT_EQ(decoded->text.left(12), QString(12, u'A'));
    // The thirteenth pair is (0, 0x41). It counted against the guess, yet it is decoded like the
    // others, low byte first, to 0x4100.
    EXPECT_EQ(decoded->text[12], QChar(0x4100));
}

TEST(DecodeOrder, TheGuessLooksOnlyAtTheFirst1024Bytes) {
    // Past the sample, the text may hold anything that still decodes.
    const std::string text = utf16(std::string(512, 'x'), false) + bytes({0x3D, 0xD8, 0x00, 0xDE});
    const auto decoded = LoadedTextDocument::decodeTextWithEncoding(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->encoding, Encoding::utf16LittleEndian);
    // The character lies outside the basic plane and takes two UTF-16 units, hence the last two.
    EXPECT_EQ(decoded->text.right(2), QString::fromUcs4(U"\U0001F600", 1));
}

}  // namespace
}  // namespace tovrin
