/*
 * Checks how text becomes token ids, how a tokenizer file is decoded and which files are refused.
 * Each tokenizer here is built from assets that readAssets wrote to disk and read back, so
 * writing, parsing and decoding run before the encoding under test. Tests of ids use miniFile,
 * whose small vocabulary has fixed ids. Tests of merging and of character boundaries use
 * coveringFile, which builds a vocabulary from given words. The difference matters because a piece
 * missing from the vocabulary vanishes from the result without an error.
 */
#include "Tovrin/visualsearch/tinyclip_tokenizer.h"

#include "tests/Tovrin/visualsearch/tinyclip_test_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

namespace tovrin {
namespace {

using Ids = std::vector<std::int32_t>;
using Tokens = std::vector<std::string>;
using test::kEnd;
using test::kPattern;
using test::kStart;
using test::miniFile;

// The tokenizer is read from a file the test writes, as the provider reads the installed one.
TinyCLIPTokenizer::Assets readAssets(const Json& file) {
    test::TempFolder folder;
    const auto path = folder / "TinyCLIP-ViT-39M-16-19M-tokenizer.json";
    // The unnamed stream closes at the end of this statement, so the whole text is in the file
    // before the next stream opens it.
    std::ofstream(path) << json::encodePretty(file);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    // A DecodingError passes through to the caller; the decoding test below catches it there.
    return TinyCLIPTokenizer::Assets::decode(json::parse(text.str()));
}

// Fills up with the end id: {1, 16} at length 8 becomes 1 16 2 2 2 2 2 2. A longer head would be
// cut without notice, so a table row for length 8 may hold at most seven ids, which leaves one
// place for the end.
Ids padded(Ids head, std::size_t length) {
    head.resize(length, kEnd);
    return head;
}

struct EncodeCase {
    const char* name;
    std::string text;
    Ids ids;  // before padding to the context length of 8
};

TEST(TinyCLIPTokenizer, EncodesTextToFramedPaddedIds) {
    // "cats" shows a word that is partly known: c and a merge to "ca" (21), "t" has no id and is
    // dropped, and "s</w>" gives 20. The rule "ca t</w>" does not apply, as the t is not the last
    // letter. In the last row seven words "a" compete for six places, so the seventh is cut, while
    // zz, q and xx take up no place.
    const EncodeCase cases[] = {
        {"empty", "", {kStart}},
        {"only whitespace", " \t\n\u00A0\u2003 ", {kStart}},
        {"description", "a red barn in snow", {kStart, 10, 11, 12, 13, 14}},
        {"tabs newlines runs and case", "\tA  RED\nBarn\r\nIN   snoW  ", {kStart, 10, 11, 12, 13, 14}},
        {"composed accent", "caf\u00E9", {kStart, 16}},
        {"decomposed accent", "cafe\u0301", {kStart, 16}},
        {"upper-case composed accent", "CAF\u00C9", {kStart, 16}},
        {"contraction after a letter run", "the cat's", {kStart, 15, 17}},
        {"known and unknown pieces of one word", "cats", {kStart, 21, 20}},
        {"digits one by one and punctuation", "77 red!", {kStart, 18, 18, 11, 19}},
        {"unknown word dropped", "a zoo red", {kStart, 10, 11}},
        {"bytes that are not UTF-8", "a \xFF\xC3 red\xE9", {kStart, 10, 11}},
        {"five tokens, one pad", "a a a a a", {kStart, 10, 10, 10, 10, 10}},
        {"exactly the limit", "a a a a a a", {kStart, 10, 10, 10, 10, 10, 10}},
        {"cut at the limit", "a red a red a red a red", {kStart, 10, 11, 10, 11, 10, 11}},
        {"unknown pieces do not count", "zz a q a a xx a a a a", {kStart, 10, 10, 10, 10, 10, 10}},
    };
    const TinyCLIPTokenizer tokenizer(readAssets(miniFile()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokenizer.encode(c.text), padded(c.ids, 8));
    }
}

TEST(TinyCLIPTokenizer, CutSequenceEndsWithTheEndIdAndNoPadding) {
    const TinyCLIPTokenizer tokenizer(readAssets(miniFile()));
    // Eight known words, but only six places between the start and end ids, so the last "red barn"
    // is cut. The tokens list the kept pieces without start or end.
    const auto encoding = tokenizer.encodeWithTokens("red barn red barn red barn red barn");
    ASSERT_EQ(encoding.ids.size(), 8u);
    EXPECT_EQ(encoding.ids.front(), kStart);
    EXPECT_EQ(encoding.ids.back(), kEnd);
    // With the last id already known to be the end id, a count of one rules out padding before it.
    EXPECT_EQ(std::count(encoding.ids.begin(), encoding.ids.end(), kEnd), 1);
    EXPECT_EQ(encoding.tokens, (Tokens{"red</w>", "barn</w>", "red</w>", "barn</w>", "red</w>", "barn</w>"}));
}

TEST(TinyCLIPTokenizer, TextLongerThanAnyWindowStillGivesContextLengthIds) {
    std::string text;
    // "zoo" has no known piece and "RED" is lowered to 11, so only every seventh word yields an
    // id. That is still 2,858 of them, far more than the 75 that fit at length 77.
    for (int i = 0; i < 20000; i++) text += (i % 7 == 0) ? "\t\n RED " : "zoo ";
    for (std::int64_t length : {2, 3, 77}) {
        SCOPED_TRACE(length);
        const TinyCLIPTokenizer tokenizer(readAssets(miniFile(length)));
        const auto ids = tokenizer.encode(text);
        // All places start as 11, then the first and last are overwritten: length 2 leaves {1, 2}
        // and length 3 leaves {1, 11, 2}.
        Ids expected(static_cast<std::size_t>(length), 11);
        expected.front() = kStart;
        expected.back() = kEnd;
        EXPECT_EQ(ids, expected);
    }
}

struct LengthCase {
    std::int64_t contextLength;
    bool builds;
};

// Below two there is no room for the start and end; beyond 4,096 every
// encoding would be that long (2^31 - 1 ids are 8 GB).
TEST(TinyCLIPTokenizer, ContextLengthOutsideTwoTo4096Fails) {
    const LengthCase cases[] = {{2, true},     {1, false},    {0, false},         {-1, false},
                                {-77, false},  {4096, true},  {4097, false},      {2147483647, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contextLength);
        // Stays outside the try block: each length here fits in 32 bits and must decode. The range
        // is checked by the constructor, not by the decoder.
        const auto assets = readAssets(miniFile(c.contextLength));
        if (c.builds) {
            const TinyCLIPTokenizer tokenizer(assets);
            // No text, known words and an unknown word must all give the full length, also at 2,
            // where no token fits.
            for (const char* text : {"", "a red barn", "zoo"})
                EXPECT_EQ(tokenizer.encode(text).size(), std::size_t(c.contextLength));
            continue;
        }
        try {
            TinyCLIPTokenizer tokenizer(assets);
            ADD_FAILURE() << "built with context length " << c.contextLength;
        } catch (const TinyCLIPTokenizer::Failure& failure) {
            EXPECT_EQ(failure, TinyCLIPTokenizer::Failure::invalidContextLength(c.contextLength));
            EXPECT_EQ(failure.kind(), TinyCLIPTokenizer::Failure::Kind::invalidContextLength);
            EXPECT_EQ(std::string(failure.what()), "The bundled TinyCLIP tokenizer has invalid context length " +
                                                       std::to_string(c.contextLength) + ".");
        }
    }
}

TEST(TinyCLIPTokenizer, PatternThatDoesNotCompileFailsWithoutRepeatingIt) {
    // An unclosed set, an unknown property, an unclosed group and a repeat with nothing before it.
    for (const char* pattern : {R"([\p{L})", R"(\p{NoSuchProperty}+)", "(a|b", "*"}) {
        SCOPED_TRACE(pattern);
        Json file = miniFile();
        file["pattern"] = pattern;
        try {
            TinyCLIPTokenizer tokenizer(readAssets(file));
            ADD_FAILURE() << "compiled";
        } catch (const TinyCLIPTokenizer::Failure& failure) {
            EXPECT_EQ(failure, TinyCLIPTokenizer::Failure::invalidPattern(pattern));
            // The pattern can be read from the failure itself, while the message below stays the
            // same whatever the pattern was.
            EXPECT_EQ(failure.pattern(), pattern);
            EXPECT_EQ(std::string(failure.what()), "The bundled TinyCLIP tokenizer pattern is invalid.");
        }
    }
}

// The pattern comes from the model folder: one that backtracks without end
// on a text stops matching after a quarter of a second, keeping the ids found before.
TEST(TinyCLIPTokenizer, PatternThatBacktracksWithoutEndStops) {
    Json file = miniFile();
    // The first branch takes a word only if a space follows, so "red" and "barn" match. The 40
    // letters x end the text without a space, which leaves the second branch; it needs a y that
    // never comes, and the ways to split the run between its nested repeats grow exponentially
    // with its length.
    file["pattern"] = R"(\p{L}+(?= )|(x+x+)+y)";
    const TinyCLIPTokenizer tokenizer(readAssets(file));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(tokenizer.encode("red barn " + std::string(40, 'x')), padded({kStart, 11, 12, kEnd}, 8));
    // Ten seconds leave a slow machine ample room beyond the time limit on matching, yet an
    // unlimited search would overrun them.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(TinyCLIPTokenizer, FailuresAreEqualOnlyForTheSameCaseAndPayload) {
    using F = TinyCLIPTokenizer::Failure;
    EXPECT_EQ(F::invalidPattern("x+"), F::invalidPattern("x+"));
    EXPECT_FALSE(F::invalidPattern("x+") == F::invalidPattern("y+"));
    EXPECT_EQ(F::invalidContextLength(1), F::invalidContextLength(1));
    EXPECT_FALSE(F::invalidContextLength(1) == F::invalidContextLength(0));
    // The kinds differ here, so comparing payloads alone is not enough.
    EXPECT_FALSE(F::invalidContextLength(0) == F::invalidPattern(""));
}

// Every byte's symbol, checked against properties rather than against a copy of the rule.
TEST(TinyCLIPTokenizer, ByteEncoderGivesEachByteItsOwnCharacter) {
    const TinyCLIPTokenizer tokenizer(readAssets(miniFile()));
    const auto& encoder = tokenizer.byteEncoder();
    // A set drops duplicates, so 256 entries mean that no two bytes share a symbol.
    std::set<std::string> distinct(encoder.begin(), encoder.end());
    EXPECT_EQ(distinct.size(), 256u);

    // Collects the bytes whose symbol is not the code point of the same number, in ascending order
    // because the loop counts up.
    std::vector<std::pair<int, std::u32string>> remapped;
    for (int byte = 0; byte < 256; byte++) {
        const std::string& symbol = encoder[static_cast<std::size_t>(byte)];
        std::u32string points;
        for (std::size_t i = 0; i < symbol.size();) {
            // Decode by hand: at most two UTF-8 bytes below U+0800.
            const auto lead = static_cast<unsigned char>(symbol[i]);
            if (lead < 0x80) {
                points += static_cast<char32_t>(lead);
                i += 1;
            } else {
                // For the space, the symbol's bytes C4 A0 give (4 << 6) | 0x20 = 0x120.
                points += static_cast<char32_t>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(symbol[i + 1]) & 0x3F));
                i += 2;
            }
        }
        // Must stop the test on failure, since the next line reads the first code point.
        ASSERT_EQ(points.size(), 1u) << "byte " << byte;
        if (points[0] != static_cast<char32_t>(byte)) remapped.emplace_back(byte, points);
    }
    // 33 bytes from 0 to 32, 34 from 127 to 160, and 173 make 68. They take the code points from
    // 256 upwards in turn, so the space, at index 32, gets 288, which is U+0120. The fixed indexes
    // below need this size, hence ASSERT.
    ASSERT_EQ(remapped.size(), 68u);
    for (std::size_t i = 0; i < remapped.size(); i++) EXPECT_EQ(remapped[i].second[0], 256 + i) << "byte " << remapped[i].first;
    // The bytes outside the printable ranges, in ascending order.
    EXPECT_EQ(remapped.front().first, 0);
    EXPECT_EQ(remapped[32].first, 32);
    EXPECT_EQ(remapped[33].first, 127);
    EXPECT_EQ(remapped[66].first, 160);
    EXPECT_EQ(remapped[67].first, 173);
    EXPECT_EQ(encoder[' '], "\u0120");
    EXPECT_EQ(encoder['~'], "~");
    EXPECT_EQ(encoder[0xA1], "\u00A1");
    EXPECT_EQ(encoder[0xAE], "\u00AE");
}

// Every contiguous run of a word's byte symbols is in the vocabulary, so the
// kept tokens show exactly which merges were made.
Json coveringFile(const std::vector<std::string>& merges, const std::vector<std::string>& words,
                  const std::string& pattern = kPattern) {
    Json file = miniFile();
    Json vocab = Json::object();
    // Built only to borrow its byte symbols; the vocabulary and merges of the mini file are
    // replaced below.
    const TinyCLIPTokenizer speller(readAssets(file));
    std::int32_t id = 100;
    for (const std::string& word : words) {
        std::vector<std::string> symbols;
        for (unsigned char byte : word) symbols.push_back(speller.byteEncoder()[byte]);
        // The suffix belongs to the last byte's symbol, not to a symbol of its own. A word must
        // not be empty, or there is no last symbol.
        symbols.back() += "</w>";
        // "abc" gives a, ab, abc</w>, b, bc</w> and c</w>.
        for (std::size_t from = 0; from < symbols.size(); from++) {
            std::string run;
            for (std::size_t to = from; to < symbols.size(); to++) {
                run += symbols[to];
                // A run that occurs again, in the same word or a later one, keeps its first id.
                if (!vocab.contains(run)) vocab[run] = id++;
            }
        }
    }
    file["vocab"] = vocab;
    file["merges"] = merges;
    file["pattern"] = pattern;
    return file;
}

struct MergeCase {
    const char* name;
    // Position in the list is the rank: an earlier rule wins.
    std::vector<std::string> merges;
    std::string text;
    Tokens tokens;
};

TEST(TinyCLIPTokenizer, MergesLowestRankFirstOnePairPerScan) {
    // "aaaaa" with the rules "aa a" and "a a" shows why ranks are looked at after each merge. The
    // first scan finds only "a a" and makes aa a a a</w>; now "aa a" ranks lower and gives aaa a
    // a</w>. Merging all pairs of one rule in a single pass would give aa aa a</w> instead. In
    // "abc" with "a b" listed first and third, letting the repeat replace the rank would merge "b
    // c</w>" first.
    const MergeCase cases[] = {
        {"no rules", {}, "abc", {"a", "b", "c</w>"}},
        {"single byte carries the suffix", {}, "a", {"a</w>"}},
        {"lowest rank first, not leftmost", {"b c</w>", "a b"}, "abc", {"a", "bc</w>"}},
        {"leftmost of equal ranks", {"a a"}, "aaaa", {"aa", "a", "a</w>"}},
        {"one pair per scan, ranks looked at again", {"aa a", "a a"}, "aaaaa", {"aaa", "a", "a</w>"}},
        {"merged symbols merge again", {"a b", "ab c</w>"}, "abc", {"abc</w>"}},
        {"repeated rule keeps its first rank", {"a b", "b c</w>", "a b"}, "abc", {"ab", "c</w>"}},
        {"repeat of the rule ranked second", {"b c</w>", "a b", "b c</w>"}, "abc", {"a", "bc</w>"}},
        {"suffix blocks a rule without it", {"b c"}, "abc", {"a", "b", "c</w>"}},
        {"emoji spelled byte by byte", {}, "\U0001F600", {"\u00F0", "\u0141", "\u013A", "\u0122</w>"}},
        {"CJK spelled byte by byte", {}, "\u732B", {"\u00E7", "\u012E", "\u00AB</w>"}},
        {"multi-byte merge", {"\u00E7 \u012E", "\u00E7\u012E \u00AB</w>"}, "\u732B", {"\u00E7\u012E\u00AB</w>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string word;
        for (char ch : c.text)
            if (ch != ' ') word += ch;
        // The context length stays 8, so at most six tokens are kept; no row expects more than
        // four.
        const TinyCLIPTokenizer tokenizer(readAssets(coveringFile(c.merges, {word})));
        EXPECT_EQ(tokenizer.encodeWithTokens(c.text).tokens, c.tokens);
    }
}

// A pasted text of one long word (here 200,000 letters) merges in n log n:
// rescanning every pair after each merge took hours for it, which the test's
// time limit catches; no clock here, a busy machine takes seconds.
TEST(TinyCLIPTokenizer, LongWordMergesWithoutRescanning) {
    // Nine letters are needed in the vocabulary word: its runs include eight letters without the
    // suffix, which an eight-letter word would hold only with it.
    const TinyCLIPTokenizer tokenizer(readAssets(coveringFile({"a a", "aa aa", "aaaa aaaa"}, {"aaaaaaaaa"})));
    const auto encoding = tokenizer.encodeWithTokens(std::string(200000, 'a'));
    // The last letter carries the suffix and never merges under these rules. The other 199,999
    // become 24,999 runs of eight, then aaaa, aa and a; the first six runs fill the places.
    EXPECT_EQ(encoding.tokens, Tokens(6, "aaaaaaaa"));
}

struct BoundaryCase {
    const char* name;
    std::string pattern;
    std::string text;
    Tokens tokens;
};

// "x" with a combining acute has no composed form, so NFC leaves two code
// points forming one character.
TEST(TinyCLIPTokenizer, SkipsMatchesInsideACharacter) {
    // In the first row "ax" ends between the x and its accent, and the accent alone starts there,
    // so both matches are skipped and only "b" is left. The second pattern takes the letter and
    // accent in one match, which is kept. In the third row the match ends before the skin-tone
    // modifier, inside one visible character.
    const BoundaryCase cases[] = {
        {"letters and marks apart", R"(\p{L}+|\p{M}+)", "ax\u0301 b", {"b</w>"}},
        {"letters with their marks", R"([\p{L}\p{M}]+)", "ax\u0301 b", {"a", "x", "\u00CC", "\u0123</w>", "b</w>"}},
        {"emoji without its skin-tone modifier", R"(\p{So}|\p{L}+)", "\U0001F44D\U0001F3FD b", {"b</w>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The vocabulary covers the skipped text too, so a match wrongly kept would show up as
        // tokens instead of being dropped as unknown.
        const TinyCLIPTokenizer tokenizer(readAssets(coveringFile({}, {"ax\u0301", "b", "\U0001F44D"}, c.pattern)));
        EXPECT_EQ(tokenizer.encodeWithTokens(c.text).tokens, c.tokens);
    }
}

TEST(TinyCLIPTokenizer, TurkishDottedCapitalLowersWithoutLanguageRules) {
    // Root lower-casing keeps the dot as a combining mark; Turkish rules would give "in".
    const TinyCLIPTokenizer tokenizer(readAssets(coveringFile({}, {"in", "i\u0307n"}, R"([\p{L}\p{M}]+)")));
    EXPECT_EQ(tokenizer.encodeWithTokens("IN").tokens, (Tokens{"i", "n</w>"}));
    EXPECT_EQ(tokenizer.encodeWithTokens("\u0130N").tokens, (Tokens{"i", "\u00CC", "\u0129", "n</w>"}));
}

struct DecodeCase {
    const char* name;
    const char* key;
    Json value;  // replaces the key's value; null removes the key
    const char* message;
};

TEST(TinyCLIPTokenizer, DecodingRequiresEveryKeyWithItsType) {
    // The numbers lie just past the limits or far beyond: 2147483648 is one above the largest
    // 32-bit integer and -2147483649 one below the smallest. 4294967296 would turn into 0 if it
    // were cut to 32 bits, so the check must come before any narrowing.
    const DecodeCase cases[] = {
        {"vocab missing", "vocab", nullptr, "missing key \"vocab\""},
        {"merges missing", "merges", nullptr, "missing key \"merges\""},
        {"suffix missing", "end_of_word_suffix", nullptr, "missing key \"end_of_word_suffix\""},
        {"start missing", "start_of_text_id", nullptr, "missing key \"start_of_text_id\""},
        {"end missing", "end_of_text_id", nullptr, "missing key \"end_of_text_id\""},
        {"length missing", "context_length", nullptr, "missing key \"context_length\""},
        {"pattern missing", "pattern", nullptr, "missing key \"pattern\""},
        {"vocab an array", "vocab", Json::array({"a"}), "\"vocab\" is not an object"},
        {"vocab value a string", "vocab", Json{{"a</w>", "10"}}, "\"vocab\" value of \"a</w>\" is not a 32-bit integer"},
        {"vocab value fractional", "vocab", Json{{"a</w>", 1.5}}, "\"vocab\" value of \"a</w>\" is not a 32-bit integer"},
        {"vocab value beyond 32 bits", "vocab", Json{{"a</w>", 2147483648LL}},
         "\"vocab\" value of \"a</w>\" is not a 32-bit integer"},
        {"merges an object", "merges", Json::object(), "\"merges\" is not an array"},
        {"merge a number", "merges", Json::array({"a b", 3}), "\"merges\" holds a value that is not a string"},
        {"suffix a number", "end_of_word_suffix", 4, "\"end_of_word_suffix\" is not a string"},
        {"start beyond 32 bits", "start_of_text_id", 4294967296LL, "\"start_of_text_id\" is not a 32-bit integer"},
        {"end below 32 bits", "end_of_text_id", -2147483649LL, "\"end_of_text_id\" is not a 32-bit integer"},
        {"length a string", "context_length", "77", "\"context_length\" is not a 32-bit integer"},
        {"length beyond 32 bits", "context_length", 3000000000LL, "\"context_length\" is not a 32-bit integer"},
        {"pattern an array", "pattern", Json::array(), "\"pattern\" is not a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh valid file and changes one key, so the error can come from
        // that key alone.
        Json file = miniFile();
        if (c.value.is_null())
            file.erase(c.key);
        else
            file[c.key] = c.value;
        try {
            readAssets(file);
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(TinyCLIPTokenizer, DecodingKeepsValuesAsWritten) {
    Json file = miniFile(77);
    // The two ends of the 32-bit range, which must still be accepted.
    file["vocab"] = {{"a</w>", -2147483648LL}, {"b</w>", 2147483647LL}};
    file["start_of_text_id"] = 49406;
    file["end_of_text_id"] = 49407;
    const auto assets = readAssets(file);
    EXPECT_EQ(assets.vocab, (std::unordered_map<std::string, std::int32_t>{{"a</w>", -2147483648}, {"b</w>", 2147483647}}));
    EXPECT_EQ(assets.merges.size(), 15u);
    // The accented letters come back as the same UTF-8 bytes after writing and parsing.
    EXPECT_EQ(assets.merges[13], "caf \u00C3\u00A9</w>");
    EXPECT_EQ(assets.endOfWordSuffix, "</w>");
    EXPECT_EQ(assets.startOfTextID, 49406);
    EXPECT_EQ(assets.endOfTextID, 49407);
    EXPECT_EQ(assets.contextLength, 77);
    EXPECT_EQ(assets.pattern, kPattern);
    const TinyCLIPTokenizer tokenizer(assets);
    // The end id fills all 77 places first. "b" and "a" are separate words, so no merge joins
    // them, and each is looked up with its suffix. A negative id is an ordinary id here and is not
    // taken for an unknown piece.
    Ids expected(77, 49407);
    expected[0] = 49406;
    expected[1] = 2147483647;
    expected[2] = -2147483648;
    EXPECT_EQ(tokenizer.encode("b a"), expected);
}

}  // namespace
}  // namespace tovrin
