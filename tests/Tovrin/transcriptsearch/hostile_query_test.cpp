/*
 * Feeds malformed, odd and very large texts through the normaliser, the parser, the evidence
 * search and the corpus compiler. The main test takes each text through these stages in turn and
 * checks that the reported ranges fit the text, measured in UTF-16 units. A second test covers
 * groups nested too deeply, which must end in a diagnostic.
 */
#include "Tovrin/search/search.h"
#include "TovrinInteractionTypes/detail/unicode_text.h"
#include "Tovrin/transcriptsearch/transcriptsearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Accepts an empty range at the very end of the text, such as location 601 and length 0 in a text
// of 601 units.
void expectInside(const SearchQuerySourceRange& range, std::int64_t length, const std::string& what) {
    EXPECT_GE(range.location, 0) << what;
    EXPECT_GE(range.length, 0) << what;
    EXPECT_LE(range.location + range.length, length) << what;
}

// Hostile texts never crash the parser, the normaliser or the evaluation,
// and every range they report lies inside the text.
TEST(HostileQueries, NeverCrashAndKeepRangesInsideTheText) {
    // Two literals depend on how C++ reads escapes. The one with cd is split because c and d are
    // hex digits and would extend the escape before them. The one with an embedded zero passes its
    // length, since a plain literal would stop there; the 9 covers eight characters and the
    // closing zero.
    const std::vector<std::string> texts{
        "\xed\xa0\x80",                                   // a lone high surrogate, as CESU-8
        "ab\xed\xb0\x80" "cd \"x\xed\xa0\x80\"",          // a lone low surrogate inside words and phrases
        "\xff\xfe name:\xc3",                             // bytes that are no UTF-8
        "\u0301",                                         // a combining mark alone
        "\u0301\u0301 \"\u0301\" name:\u0301",
        "(\u0301) \u0301AND\u0301",
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1EB\U0001F1F7 \U0001F44D\U0001F3FD caf\u00e9",
        "a\r\nb\rc\nd \"e\r\nf\"",
        std::string("a\x01\x02\x7f b\0c", 9),
        "\t\v\f\u0085\u2028 x \u3000",
        "\"\\",
        "tag:\"\\\"\" tag:\u0301",
        repeated("(", 5000),
        repeated("NOT ", 20000) + "a",
        repeated("(a OR ", 3000) + "b" + repeated(")", 3000),
        repeated("budget caf\u00e9 ", 10000),
        repeated("x", 70000),
        repeated("\"a\" ", 5000) + "\"",
        repeated("\U0001F600", 40000) + " a",
        repeated(")", 1000),
    };
    for (const auto& text : texts) {
        // Cuts by bytes, possibly inside a character, which is enough for a failure message.
        const std::string label = text.substr(0, 24);
        // Ranges count UTF-16 units, so the byte size would be too lax a bound: 40000 emoji and "
        // a" are 80002 units but 160002 bytes.
        const std::int64_t length = std::int64_t(detail::utf16FromUtf8Lossy(text).size());
        for (const auto& token : SearchTextNormalizer::tokens(text)) expectInside(token.sourceRange, length, label);

        const auto parsed = CanonicalSearchQueryParser::parse(text);
        EXPECT_EQ(parsed.kind == CanonicalSearchParseResult::Kind::valid, parsed.query.has_value()) << label;
        if (parsed.diagnostic) {
            expectInside(parsed.diagnostic->range, length, label);
            EXPECT_FALSE(parsed.message().empty());
        }
        if (parsed.query) {
            for (const auto& token : parsed.query->syntaxTokens) expectInside(token.sourceRange, length, label);
            for (const auto& clause : clauses(parsed.query->expression)) {
                expectInside(clause.sourceRange, length, label);
                // Text that normalises to nothing, such as a lone combining mark, must not survive
                // as a clause without tokens.
                EXPECT_FALSE(clause.normalizedTokens.empty()) << label;
            }
            // Both fields hold the same text, so one length bounds the evidence ranges of either.
            const SearchFieldTexts fields{{SearchQueryField::transcript, text}, {SearchQueryField::name, text}};
            for (const auto& e : sortedEvidence(parsed.query->expression, fields, CanonicalSearchCapabilities::transcriptCorpus()))
                for (const auto& r : e.sourceRanges) expectInside(r, length, label);
            // The result is ignored; the canonical form only has to go through the parser again
            // without a crash.
            CanonicalSearchQueryParser::parse(canonicalText(parsed.query->expression));
        }
        const auto compiled = CompiledCorpusQuery::compile(text);
        // For these texts compile() has to pass on the parser's diagnostic, or its absence,
        // unchanged.
        EXPECT_EQ(compiled.diagnostic, parsed.diagnostic) << label;
    }
}

TEST(HostileQueries, NestingBeyondTheLimitIsAnInternalFailureAtTheEnd) {
    const std::string deep = repeated("(", 300) + "a" + repeated(")", 300);
    const auto parsed = CanonicalSearchQueryParser::parse(deep);
    EXPECT_EQ(parsed.kind, CanonicalSearchParseResult::Kind::invalid);
    ASSERT_TRUE(parsed.diagnostic);
    EXPECT_EQ(parsed.diagnostic->kind, SearchQueryDiagnosticKind::invalidGrouping);
    // 300 opening parentheses, one letter and 300 closing ones make 601 units, so the empty range
    // sits at the end of the text and not at the parenthesis that exceeds the limit.
    EXPECT_EQ(parsed.diagnostic->range, (SearchQuerySourceRange{601, 0}));
    // Ordinary nesting still parses.
    EXPECT_EQ(CanonicalSearchQueryParser::parse(repeated("(", 50) + "a" + repeated(")", 50)).kind,
              CanonicalSearchParseResult::Kind::valid);
}

}  // namespace
}  // namespace tovrin
