/*
 * Follows a query from parsing to matching. The first test sorts texts by outcome, the second
 * evaluates parsed expressions against a prepared transcript, and the third checks which clauses
 * count as positive and when a field is reported as unsupported. Matching needs the default fields
 * of a capability set, because a term without a prefix names no field itself.
 */
#include "Tovrin/search/search.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Kind = CanonicalSearchParseResult::Kind;

// Holds the transcript field alone, so a clause on another field finds nothing to match.
CanonicalSearchPreparedFields transcriptDocument(const std::string& text) {
    return {{SearchQueryField::transcript, CanonicalSearchPreparedDocument::of(text)}};
}

TEST(CanonicalSearchQueryParser, OutcomeKinds) {
    // text:foo is valid here because the parser knows the field. Whether a scope offers it is
    // decided later, by unsupportedCapabilityDiagnostic or by the compile functions.
    const struct {
        const char* text;
        Kind kind;
    } cases[] = {
        {"", Kind::empty},          {"  \t\n", Kind::empty},         {"cats", Kind::valid},
        {"(", Kind::incomplete},    {"cats AND", Kind::incomplete},  {"(cats OR dogs", Kind::incomplete},
        {"\"open", Kind::incomplete}, {"NOT", Kind::incomplete},     {"name:", Kind::incomplete},
        {"cats)", Kind::invalid},   {"colour:red", Kind::invalid},   {"NOT cats", Kind::valid},
        {"name:foo", Kind::valid},  {"text:foo", Kind::valid},
    };
    for (const auto& c : cases) EXPECT_EQ(CanonicalSearchQueryParser::parse(c.text).kind, c.kind) << c.text;
}

TEST(CanonicalSearchQuery, MatchesPreparedDocuments) {
    // Case and accents are folded, so zoe finds Zoë. A phrase needs its words in order, which is
    // why "meeting budget" fails.
    const auto document = transcriptDocument("The budget meeting ran long, said Zoë");
    const struct {
        const char* query;
        bool matches;
    } cases[] = {
        {"budget", true},          {"BUDGET meeting", true},   {"budget draft", false},
        {"budget OR draft", true}, {"budget NOT long", false}, {"\"budget meeting\"", true},
        {"\"meeting budget\"", false}, {"zoe", true},          {"transcript:ran", true},
        {"name:budget", false},    {"NOT draft", true},        {"(draft OR long) said", true},
    };
    const auto& caps = CanonicalSearchCapabilities::transcriptText();
    for (const auto& c : cases) {
        const auto parsed = CanonicalSearchQueryParser::parse(c.query);
        ASSERT_EQ(parsed.kind, Kind::valid) << c.query;
        EXPECT_EQ(matchesPrepared(parsed.query->expression, caps.defaultFields, document), c.matches) << c.query;
    }
}

TEST(CanonicalSearchQuery, PositiveClausesAndCapabilityDiagnostic) {
    // Parity of NOT decides: beta sits under one and is left out, gamma sits under two and counts
    // as positive.
    const auto parsed = CanonicalSearchQueryParser::parse("alpha NOT beta NOT (NOT gamma) \"Delta Echo\"");
    ASSERT_EQ(parsed.kind, Kind::valid);
    std::vector<std::string> words;
    for (const auto& clause : positiveClauses(parsed.query->expression))
        for (const auto& token : clause.normalizedTokens) words.push_back(token);
    EXPECT_EQ(words, (std::vector<std::string>{"alpha", "gamma", "delta", "echo"}));

    const auto& supported = CanonicalSearchCapabilities::transcriptText().supportedFields;
    EXPECT_FALSE(unsupportedCapabilityDiagnostic(parsed.query->expression, supported));
    // The terms above name no field and pass. Here name is outside the transcript-only set, and
    // one such clause is enough.
    EXPECT_TRUE(unsupportedCapabilityDiagnostic(CanonicalSearchQueryParser::parse("a OR name:b").query->expression,
                                                supported));
}

}  // namespace
}  // namespace tovrin
