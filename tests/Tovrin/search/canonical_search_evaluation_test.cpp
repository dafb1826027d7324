/*
 * Parses query texts into expressions and evaluates them against small field texts, checking the
 * match, the evidence for it and the canonical text written back. Plain texts, prepared documents
 * and evidence are put through the same cases, so that the three ways of evaluating cannot drift
 * apart. Capabilities supply the default fields for clauses that name none, and the supported
 * fields against which named ones are checked. Expected ranges are pairs of start and length
 * within the field's text, so editing a sample text moves them. The tests share only the two
 * helpers for parsing and preparing, and no state.
 */
#include "Tovrin/search/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

using F = SearchQueryField;
using EK = CanonicalSearchEvidence::Kind;
using Caps = CanonicalSearchCapabilities;

// A failed parse is reported with the text and the parser's message, then an empty expression lets
// the remaining cases run.
CanonicalSearchExpression expr(const std::string& text) {
    auto parsed = CanonicalSearchQueryParser::parse(text);
    EXPECT_EQ(parsed.kind, CanonicalSearchParseResult::Kind::valid) << text << ": " << parsed.message();
    return parsed.query ? parsed.query->expression : CanonicalSearchExpression{};
}

// Makes one document per given field; a field missing from the texts stays missing, so absent
// fields are tested the same way in both forms.
CanonicalSearchPreparedFields prepared(const SearchFieldTexts& texts) {
    CanonicalSearchPreparedFields documents;
    for (const auto& [field, text] : texts) documents.emplace(field, CanonicalSearchPreparedDocument::of(text));
    return documents;
}

TEST(CanonicalSearchEvaluation, MatchingAgreesForTextsAndPreparedDocuments) {
    const SearchFieldTexts report{{F::name, "Report 2024.pdf"}, {F::path, "/Archive/Report 2024.pdf"}};
    const SearchFieldTexts talk{{F::transcript, "a big deal today"}};
    const SearchFieldTexts comma{{F::transcript, "big, a deal"}};
    const SearchFieldTexts noDefault{{F::path, "/x/y"}};
    // Unquoted terms match the start of a token: "rep 20" finds "Report" and "2024", while "port"
    // lies inside a token and fails. Phrases need neighbouring tokens in order, so "big, a deal"
    // satisfies the two words but not the phrase. In the last case "dea" matches "deal", yet "big"
    // and "a" are both present and the negated group rejects the text.
    const struct {
        const char* query;
        const Caps& caps;
        const SearchFieldTexts& texts;
        bool matches;
    } cases[] = {
        {"report", Caps::folderItems(), report, true},
        {"rep 20", Caps::folderItems(), report, true},
        {"port", Caps::folderItems(), report, false},
        {"\"report 2024\"", Caps::folderItems(), report, true},
        {"\"report 20\"", Caps::folderItems(), report, false},  // a phrase matches whole tokens
        {"path:archive", Caps::folderItems(), report, true},
        {"archive", Caps::folderItems(), report, false},  // not a default field
        {"\"big deal\"", Caps::transcriptText(), talk, true},
        {"\"big deal\"", Caps::transcriptText(), comma, false},
        {"big deal", Caps::transcriptText(), comma, true},
        {"\"deal today big\"", Caps::transcriptText(), talk, false},
        {"x", Caps::transcriptText(), noDefault, false},
        {"NOT x", Caps::transcriptText(), noDefault, true},
        {"name:x", Caps::transcriptText(), noDefault, false},  // the field is absent
        {"big NOT today", Caps::transcriptText(), talk, false},
        {"nothing OR dea", Caps::transcriptText(), talk, true},
        {"(nothing OR dea) NOT (big a)", Caps::transcriptText(), talk, false},
    };
    for (const auto& c : cases) {
        const auto e = expr(c.query);
        EXPECT_EQ(matchesTexts(e, c.caps.defaultFields, c.texts), c.matches) << c.query;
        EXPECT_EQ(matchesPrepared(e, c.caps.defaultFields, prepared(c.texts)), c.matches) << c.query;
        // Evidence has a value exactly when the text matches, though the list inside may be empty,
        // as for "NOT x".
        EXPECT_EQ(evidence(e, c.texts, c.caps.defaultFields).has_value(), c.matches) << c.query;
    }
}

TEST(CanonicalSearchEvaluation, CapabilityValuesAndDiagnostic) {
    // The first set holds the default fields, the second the supported ones. A field may be
    // supported without being a default, like the path of folder items, which is then searched
    // only when named.
    EXPECT_EQ(Caps::transcriptText(), (Caps{{F::transcript}, {F::transcript}}));
    EXPECT_EQ(Caps::folderItems(), (Caps{{F::name}, {F::name, F::path}}));
    EXPECT_EQ(Caps::fileNames(), (Caps{{F::name}, {F::name}}));
    EXPECT_EQ(Caps::documentText(), (Caps{{F::text}, {F::text}}));
    EXPECT_EQ(Caps::transcriptCorpus(), (Caps{{F::transcript}, {F::name, F::transcript, F::path}}));
    EXPECT_EQ(Caps::transcriptsAndTags(), (Caps{{F::transcript}, {F::name, F::path, F::transcript, F::tag}}));

    // The leading "x" names no field and passes, so the diagnostic points at "path:archive", which
    // starts at 2 and is 12 long.
    const auto diagnostic = unsupportedCapabilityDiagnostic(expr("x path:archive name:y"), Caps::fileNames().supportedFields);
    ASSERT_TRUE(diagnostic);
    EXPECT_EQ(diagnostic->kind, SearchQueryDiagnosticKind::unsupportedCapability);
    EXPECT_EQ(diagnostic->field, F::path);
    EXPECT_EQ(diagnostic->range, (SearchQuerySourceRange{2, 12}));
    EXPECT_EQ(SearchQueryDiagnostic::message(diagnostic), "The path field is not available in this search scope.");
    EXPECT_FALSE(unsupportedCapabilityDiagnostic(expr("archive"), Caps::fileNames().supportedFields));
    // Negated clauses count, and an empty set rejects every named field.
    EXPECT_TRUE(unsupportedCapabilityDiagnostic(expr("a NOT tag:x"), Caps::transcriptCorpus().supportedFields));
    EXPECT_TRUE(unsupportedCapabilityDiagnostic(expr("name:a"), {}));
    EXPECT_FALSE(unsupportedCapabilityDiagnostic(expr("a"), {}));

    // Ids count clauses in text order: a is 0, name:b is 1, c is 2 and d is 3. The negated group
    // drops 1 and 2 from the positive clauses, while the double negation before d cancels out and
    // keeps 3.
    const auto e = expr("a NOT (name:b OR c) NOT NOT d");
    std::vector<std::int64_t> all, positive;
    for (const auto& c : clauses(e)) all.push_back(c.id.rawValue);
    for (const auto& c : positiveClauses(e)) positive.push_back(c.id.rawValue);
    EXPECT_EQ(all, (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(positive, (std::vector<std::int64_t>{0, 3}));
    // The name clause is found although it is negated, unlike in the positive clauses above.
    EXPECT_TRUE(containsField(e, F::name));
    EXPECT_FALSE(containsField(e, F::transcript));  // clauses without a field never count
}

TEST(CanonicalSearchEvaluation, EvidenceKindsRangesAndEveryOrMember) {
    const SearchFieldTexts cafe{{F::transcript, "We met at the caf\u00e9"}};
    auto found = evidence(expr("cafe OR meet"), cafe, {F::transcript});
    ASSERT_TRUE(found);
    // "meet" does not match "met", so only clause 0 gives evidence. The length of 4 counts the
    // accented letter once, though it takes two bytes in UTF-8, and the match ignores the accent.
    EXPECT_EQ(*found, (std::vector<CanonicalSearchEvidence>{{{0}, F::transcript, EK::prefix, {{14, 4}}}}));

    // Every OR member is evaluated, not only the first that matches.
    found = evidence(expr("met OR cafe"), cafe, {F::transcript});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::vector<CanonicalSearchEvidence>{{{0}, F::transcript, EK::prefix, {{3, 3}}},
                                                            {{1}, F::transcript, EK::prefix, {{14, 4}}}}));

    const SearchFieldTexts talk{{F::transcript, "the deal, the big deal, a big deal"}};
    // A phrase gives one range per token. A single term reports its first match only, so "deal" is
    // found at 4 and not at 18. "th-th" splits into two tokens that both match the first "the",
    // hence the repeated range, which covers the whole word and not just the typed two letters.
    found = evidence(expr("\"big deal\" deal th-th"), talk, {F::transcript});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::vector<CanonicalSearchEvidence>{
                          {{0}, F::transcript, EK::exactPhrase, {{14, 3}, {18, 4}}},  // the leftmost run
                          {{1}, F::transcript, EK::prefix, {{4, 4}}},
                          {{2}, F::transcript, EK::prefix, {{0, 3}, {0, 3}}}}));
    // Quotes around a single word ask for the whole token, but still ignore case.
    found = evidence(expr("\"DEAL\""), talk, {F::transcript});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->front().kind, EK::exactToken);

    // A match resting on a negated clause alone has nothing to show and gives an empty list; no
    // match at all gives nullopt.
    EXPECT_EQ(evidence(expr("NOT budget"), talk, {F::transcript}), std::vector<CanonicalSearchEvidence>{});
    EXPECT_FALSE(evidence(expr("NOT deal"), talk, {F::transcript}));
    EXPECT_FALSE(evidence(expr("deal missing"), talk, {F::transcript}));
}

TEST(CanonicalSearchEvaluation, SortedEvidenceInDisplayOrder) {
    // A clause without a field visits the default fields by raw value: name before transcript.
    const SearchFieldTexts texts{{F::name, "x budget.mov"}, {F::transcript, "budget x"}, {F::path, "/m/x budget.mov"}};
    const Caps both{{F::transcript, F::name}, {F::transcript, F::name, F::path}};
    // "budget" has no field and gives one entry for each default field it is found in. The path
    // contains it as well but is only a supported field, so it adds nothing.
    const auto sorted = sortedEvidence(expr("transcript:x budget"), texts, both);
    EXPECT_EQ(sorted, (std::vector<CanonicalSearchEvidence>{{{0}, F::transcript, EK::prefix, {{7, 1}}},
                                                             {{1}, F::name, EK::prefix, {{2, 6}}},
                                                             {{1}, F::transcript, EK::prefix, {{0, 6}}}}));
    // Here a failed match and an unsupported field both give an empty list, not nullopt, even
    // though "budget" alone would have matched.
    EXPECT_TRUE(sortedEvidence(expr("path:m budget"), texts, Caps::transcriptText()).empty()) << "unsupported field";
    EXPECT_TRUE(sortedEvidence(expr("missing"), texts, both).empty());

    // The entries differ in one sort key after another: clause id first, then field, then start of
    // the first range, with no ranges at all coming first. A later key never outweighs an earlier
    // one: the path entry at 1 still follows the name entry at 5.
    std::vector<CanonicalSearchEvidence> list{{{1}, F::transcript, EK::prefix, {{0, 1}}},
                                              {{0}, F::transcript, EK::prefix, {{9, 1}}},
                                              {{0}, F::name, EK::prefix, {{5, 1}}},
                                              {{0}, F::name, EK::prefix, {}},
                                              {{0}, F::path, EK::prefix, {{1, 1}}}};
    CanonicalSearchEvidence::sortInDisplayOrder(list);
    EXPECT_EQ(list, (std::vector<CanonicalSearchEvidence>{{{0}, F::name, EK::prefix, {}},
                                                           {{0}, F::name, EK::prefix, {{5, 1}}},
                                                           {{0}, F::path, EK::prefix, {{1, 1}}},
                                                           {{0}, F::transcript, EK::prefix, {{9, 1}}},
                                                           {{1}, F::transcript, EK::prefix, {{0, 1}}}}));
}

// Equal apart from source ranges, ids follow text order in both.
CanonicalSearchExpression withoutRanges(CanonicalSearchExpression e) {
    // Canonical text moves clauses, as when "a b" becomes "a AND b" and b goes from 2 to 6, so
    // ranges are cleared at every level before comparing. The expression is taken by value, which
    // leaves the caller's untouched.
    e.clause.sourceRange = {};
    for (auto& operand : e.operands) operand = withoutRanges(std::move(operand));
    return e;
}

TEST(CanonicalSearchEvaluation, CanonicalTextAndRoundTrips) {
    // Every AND is written out, and parentheses stay only where the grouping would otherwise
    // change: "(a OR b) c" needs them, "a b OR c" does not. Field names become lower case while
    // their values keep the case typed, and tag values gain quotes.
    const struct {
        const char* query;
        const char* canonical;
    } cases[] = {
        {"a b OR c", "a AND b OR c"},
        {"(a OR b) c", "(a OR b) AND c"},
        {"NOT (a b)", "NOT (a AND b)"},
        {"NOT (a OR b)", "NOT (a OR b)"},
        {"not not a", "NOT NOT a"},
        {"tag:travel", "tag:\"travel\""},
        {"TAG:\"Road Trip\"", "tag:\"Road Trip\""},
        {"NAME:Report", "name:Report"},
        {"\"say \\\"hi\\\" a\\\\b\"", "\"say \\\"hi\\\" a\\\\b\""},
        {"a OR (b OR c)", "a OR b OR c"},
        {"Caf\u00e9 and (x or \"y z\")", "Caf\u00e9 AND (x OR \"y z\")"},
        // A tag typed bare that no quotes could hold stays bare: a leading
        // mark would join the opening quote, a prefix character (Malayalam
        // dot reph) the closing one, which a tab also keeps from what follows.
        // A backslash carrying a mark is no escape, so it is quoted as it is.
        {"tag:\u0301x", "tag:\u0301x"},
        {"a tag:x\u0d4e", "a AND tag:x\u0d4e\t"},
        {"tag:a\\\u0301b", "tag:\"a\\\u0301b\""},
        // A term typed after a tab may begin with a mark, which a space would
        // take; a tab keeps them apart in the canonical text too.
        {"a\t\u07f0b", "a AND \t\u07f0b"},
        {"(c\t\u0301d)", "c AND \t\u0301d"},
        // A quote or backslash carrying a mark is a character of the phrase, never escaped.
        {"\"rot\"\u0301 root\"", "\"rot\"\u0301 root\""},
        {"\"a\\\u0301 \\\\ b\"", "\"a\\\u0301 \\\\ b\""},
    };
    for (const auto& c : cases) {
        const auto e = expr(c.query);
        const std::string text = canonicalText(e);
        EXPECT_EQ(text, c.canonical) << c.query;
        const auto again = expr(text);
        // Canonical text has to be stable: parsing it and writing it again must give the same
        // text.
        EXPECT_EQ(canonicalText(again), text) << c.query;
        // Without its parentheses the nested OR parses back as one flat group, so only its text
        // can be compared. Wrapping the query in a string compares the characters and not two
        // pointers.
        if (std::string(c.query) != "a OR (b OR c)") {  // same-kind nesting regroups
            EXPECT_EQ(withoutRanges(again), withoutRanges(e)) << c.query;
        }
    }
}

}  // namespace
}  // namespace tovrin
