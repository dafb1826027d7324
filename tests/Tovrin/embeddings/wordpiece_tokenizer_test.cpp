// WordPiece over a small vocabulary: splitting, folding, greedy pieces, the
// unknown token and UTF-16 ranges.
#include "Tovrin/embeddings/wordpiece_tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin {
namespace {

// Position is id here too, and one test relies on "##a" being 15. "Hello" and "café" can match
// only when case and accents are kept; "xy" stands beside "x" and "##y" so that the longest match
// can be told from a shorter one.
const std::vector<std::string> kVocabulary = {
    "[PAD]", "[UNK]", "[CLS]", "[SEP]", "hello", "world", ",", "!", "un", "##aff", "##able", "cafe", "##s",
    "naive", "a", "##a", "Hello", "café", "$", "x", "##y", "xy",
};

// The last line gets an ending too, so the text does not end in an unfinished line.
std::string vocabularyText(const std::vector<std::string>& lines, const char* ending = "\n") {
    std::string text;
    for (const auto& line : lines) text += line + ending;
    return text;
}

// Location and length count UTF-16 units of the original text, before folding, not characters or
// bytes.
struct Expected {
    std::string token;
    std::int64_t location;
    std::int64_t length;
};

// Turns ids back into tokens, so it fits only a tokenizer made from kVocabulary. An id outside the
// list makes at throw.
std::vector<Expected> spelled(const std::vector<WordPieceToken>& tokens) {
    std::vector<Expected> out;
    for (const auto& t : tokens) out.push_back({kVocabulary.at(static_cast<std::size_t>(t.id)), t.location, t.length});
    return out;
}

void expectTokens(const std::vector<WordPieceToken>& tokens, const std::vector<Expected>& expected) {
    const auto actual = spelled(tokens);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].token, expected[i].token) << "token " << i;
        EXPECT_EQ(actual[i].location, expected[i].location) << "token " << i;
        EXPECT_EQ(actual[i].length, expected[i].length) << "token " << i;
    }
}

std::u16string repeated(char16_t c, std::size_t n) { return std::u16string(n, c); }

TEST(WordPieceTokenizer, SplitsFoldsAndCutsWordsWithTheirRanges) {
    const struct {
        const char* name;
        std::u16string text;
        std::vector<Expected> pieces;  // between [CLS] and [SEP]
    } cases[] = {
        {"punctuation splits", u"Hello, World!", {{"hello", 0, 5}, {",", 5, 1}, {"world", 7, 5}, {"!", 12, 1}}},
        {"tabs and newlines split", u"hello\tworld\n", {{"hello", 0, 5}, {"world", 6, 5}}},
        {"continuation pieces", u"unaffable", {{"un", 0, 2}, {"##aff", 2, 3}, {"##able", 5, 4}}},
        {"longest match first", u"xy", {{"xy", 0, 2}}},
        {"precomposed accent stripped", u"Caf\u00E9", {{"cafe", 0, 4}}},
        {"combining accent stripped, its unit kept in the range", u"cafe\u0301s", {{"cafe", 0, 5}, {"##s", 5, 1}}},
        {"diaeresis stripped", u"na\u00EFve", {{"naive", 0, 5}}},
        {"unknown word", u"zzz hello", {{"[UNK]", 0, 3}, {"hello", 4, 5}}},
        {"a word with no full cut is unknown whole", u"unzz", {{"[UNK]", 0, 4}}},
        {"ASCII symbols are punctuation", u"a$a", {{"a", 0, 1}, {"$", 1, 1}, {"a", 2, 1}}},
        {"format characters are dropped", u"hel\u200Blo", {{"hello", 0, 6}}},
        {"a surrogate pair is one character", u"\U0001F600 hello", {{"[UNK]", 0, 2}, {"hello", 3, 5}}},
        {"ideographs are words of their own", u"\u4E2D\u6587", {{"[UNK]", 0, 1}, {"[UNK]", 1, 1}}},
    };
    const auto tokenizer = WordPieceTokenizer::make(vocabularyText(kVocabulary), WordPieceOptions{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The special tokens cover no text: "[CLS]" sits at 0 and "[SEP]" at the end, which is 13
        // for "Hello, World!".
        std::vector<Expected> expected = {{"[CLS]", 0, 0}};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        expected.push_back({"[SEP]", static_cast<std::int64_t>(c.text.size()), 0});
        expectTokens(tokenizer.tokenize(c.text, 512), expected);
    }
}

TEST(WordPieceTokenizer, KeepsCaseAndAccentsWhenTheModelDoes) {
    WordPieceOptions options;
    options.lowercase = false;
    options.stripAccents = false;
    const auto tokenizer = WordPieceTokenizer::make(vocabularyText(kVocabulary), options);
    expectTokens(tokenizer.tokenize(u"Hello hello HELLO caf\u00E9 Caf\u00E9", 512),
                 {{"[CLS]", 0, 0}, {"Hello", 0, 5}, {"hello", 6, 5}, {"[UNK]", 12, 5}, {"café", 18, 4}, {"[UNK]", 23, 4},
                  {"[SEP]", 27, 0}});
}

TEST(WordPieceTokenizer, AWordLongerThanTheLimitIsUnknown) {
    const auto tokenizer = WordPieceTokenizer::make(vocabularyText(kVocabulary), WordPieceOptions{});
    const auto atLimit = tokenizer.tokenize(repeated(u'a', 100), 512);
    // 100 letters are still cut: one "a", 99 times "##a" and the two special tokens make 102.
    ASSERT_EQ(atLimit.size(), 102u);
    EXPECT_EQ(spelled(atLimit)[1].token, "a");
    EXPECT_TRUE(std::all_of(atLimit.begin() + 2, atLimit.end() - 1, [](const auto& t) { return t.id == 15; }));  // "##a"
    // Index 0 is "[CLS]", so the token at index 100 stands for the last letter, at location 99.
    EXPECT_EQ(atLimit[100].location, 99);

    // One letter more and the word is not cut at all: a single "[UNK]" covers all 101 units, and
    // the next word is not affected.
    expectTokens(tokenizer.tokenize(repeated(u'a', 101) + u" hello", 512),
                 {{"[CLS]", 0, 0}, {"[UNK]", 0, 101}, {"hello", 102, 5}, {"[SEP]", 107, 0}});
}

TEST(WordPieceTokenizer, StopsAtTheMaximumSequenceWithTheSeparatorLast) {
    const auto tokenizer = WordPieceTokenizer::make(vocabularyText(kVocabulary), WordPieceOptions{});
    const std::u16string text = u"hello world unaffable hello";
    // A limit of 4 leaves two places for text. "[SEP]" still gets location 27, the end of the
    // whole text and not of the part that was kept.
    expectTokens(tokenizer.tokenize(text, 4), {{"[CLS]", 0, 0}, {"hello", 0, 5}, {"world", 6, 5}, {"[SEP]", 27, 0}});
    // A word cut off in its pieces keeps only those that fit.
    expectTokens(tokenizer.tokenize(text, 5),
                 {{"[CLS]", 0, 0}, {"hello", 0, 5}, {"world", 6, 5}, {"un", 12, 2}, {"[SEP]", 27, 0}});
    // A limit of 2 is used up by the special tokens, so no text is left.
    expectTokens(tokenizer.tokenize(text, 2), {{"[CLS]", 0, 0}, {"[SEP]", 27, 0}});
    // Far more text than fits still gives exactly the limit.
    std::u16string longText;
    for (int i = 0; i < 5000; ++i) longText += u"hello ";
    EXPECT_EQ(tokenizer.tokenize(longText, 128).size(), 128u);
}

TEST(WordPieceTokenizer, IdsAreLinesAndTheFirstOfRepeatedLinesWins) {
    // CRLF line ends, an empty line and a repeated token.
    const std::vector<std::string> lines = {"[UNK]", "[CLS]", "", "[SEP]", "hello", "hello", "world"};
    const auto tokenizer = WordPieceTokenizer::make(vocabularyText(lines, "\r\n"), WordPieceOptions{});
    // The size counts lines, including the empty and the repeated one, and not distinct tokens.
    EXPECT_EQ(tokenizer.vocabularySize(), 7);
    const auto tokens = tokenizer.tokenize(u"hello world", 16);
    std::vector<std::int64_t> ids;
    for (const auto& t : tokens) ids.push_back(t.id);
    // Had the carriage returns stayed in the entries, "hello" and "world" would not have matched 4
    // and 6.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 4, 6, 3}));
}

TEST(WordPieceTokenizer, AVocabularyWithoutASpecialTokenIsRefused) {
    for (const char* missing : {"[UNK]", "[CLS]", "[SEP]"}) {
        SCOPED_TRACE(missing);
        std::vector<std::string> lines = {"[UNK]", "[CLS]", "[SEP]", "hello"};
        // One special token is removed at a time while the other two stay, so the message must
        // name exactly the one that is absent.
        lines.erase(std::find(lines.begin(), lines.end(), missing));
        try {
            WordPieceTokenizer::make(vocabularyText(lines), WordPieceOptions{});
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("The vocabulary has no token ") + missing + ".");
        }
    }
}

}  // namespace
}  // namespace tovrin
