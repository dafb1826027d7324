/*
 * Checks the two compile functions built on the parser, compileMomentWatchQuery and
 * compileTranscriptQuery, and the expression methods that tell whether a query rests on something
 * present. A watch rule ends as match text for the index, as a tag rule without match text, or as
 * an error, and Outcome holds these three so that one table can list them. The transcript function
 * throws the same error type but accepts more forms of NOT. Expected errors carry no source range,
 * because comparison goes by case, diagnostic kind and field.
 */
#include "Tovrin/search/moment_watch_query_compiler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace tovrin {
namespace {

using Error = MomentWatchQueryCompileError;
using DK = SearchQueryDiagnosticKind;
using F = SearchQueryField;

// Leaves the range at its default, which is what a compiled error holds too, so the tables need
// not say where a fault lies.
Error invalid(DK kind, std::optional<F> field = std::nullopt, std::string text = {}) {
    return Error::invalidQuery(SearchQueryDiagnostic{kind, std::move(text), field, {}});
}

// The outcome of one compilation: the match text (nothing for a tag rule) or the error.
using Outcome = std::variant<std::optional<std::string>, Error>;

// Gives back a copy of the error, or nothing if the call returned normally. Exceptions of other
// types pass through and fail the test.
template <class Compile>
std::optional<Error> errorOf(Compile compile) {
    try {
        compile();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

// Used for failure messages alone. A tag rule has no text to show, so a placeholder keeps it
// distinct from an empty string.
std::string describe(const Outcome& outcome) {
    if (const auto* error = std::get_if<Error>(&outcome)) {
        std::string text = momentWatchQueryCompileErrorKindName(error->kind());
        if (error->diagnostic()) text += std::string(" ") + searchQueryDiagnosticKindName(error->diagnostic()->kind);
        return text;
    }
    return std::get<0>(outcome).value_or("<no match text>");
}

// Both paths convert to Outcome: the match text, possibly absent, fills the first alternative and
// the caught error the second.
Outcome watchOutcome(const std::string& text) {
    try {
        return compileMomentWatchQuery(text).transcriptMatch;
    } catch (const Error& error) {
        return error;
    }
}

// The index is compared first because std::get throws when the variant holds the other
// alternative. It also keeps a tag rule's missing text from equalling an error.
bool same(const Outcome& a, const Outcome& b) {
    if (a.index() != b.index()) return false;
    if (a.index() == 1) return std::get<1>(a) == std::get<1>(b);
    return std::get<0>(a) == std::get<0>(b);
}

TEST(CompileMomentWatchQuery, AcceptsExactlyTheRulesTheIndexAnswersExactly) {
    // An empty optional with its type spelled out. It selects the first alternative of Outcome and
    // so means "compiles, but without match text".
    const std::optional<std::string> tagRule;
    // Bare terms become lower-cased quoted prefixes, "budget"*, and phrases lose the star.
    // Negations move behind the positive terms whatever the written order, so NOT B AND A gives
    // "a"* NOT "b"*. A tag in the rule lifts the limits on where NOT may stand but still needs an
    // anchor: tag:A AND (NOT B OR D) passes through tag:A, while tag:A OR NOT B has a branch that
    // rests on an absence.
    const struct {
        const char* rule;
        Outcome outcome;
    } cases[] = {
        // Terms, groups and implicit AND.
        {"budget", std::optional<std::string>("\"budget\"*")},
        {"a b", std::optional<std::string>("(\"a\"* AND \"b\"*)")},
        {"a b OR d", std::optional<std::string>("((\"a\"* AND \"b\"*) OR \"d\"*)")},
        {"\"Road Trip\"", std::optional<std::string>("\"road trip\"")},
        {"transcript:x", std::optional<std::string>("\"x\"*")},
        {"x", std::optional<std::string>("\"x\"*")},
        // NOT as a direct operand of the outermost AND, in source order.
        {"A NOT B", std::optional<std::string>("\"a\"* NOT \"b\"*")},
        {"A AND NOT B", std::optional<std::string>("\"a\"* NOT \"b\"*")},
        {"NOT B AND A", std::optional<std::string>("\"a\"* NOT \"b\"*")},
        {"A NOT B NOT D", std::optional<std::string>("\"a\"* NOT \"b\"* NOT \"d\"*")},
        {"A AND NOT (B OR D)", std::optional<std::string>("\"a\"* NOT (\"b\"* OR \"d\"*)")},
        // No positive term.
        {"NOT A", Error::noPositiveAnchor()},
        {"NOT A NOT B", Error::noPositiveAnchor()},
        {"", Error::noPositiveAnchor()},
        {" \n\t ", Error::noPositiveAnchor()},
        // NOT where the index cannot subtract exactly.
        {"A OR NOT B", Error::unsupportedNegation()},
        {"NOT NOT A", Error::unsupportedNegation()},
        {"(A AND NOT B) OR D", Error::unsupportedNegation()},
        {"A AND (B AND NOT D)", Error::unsupportedNegation()},
        {"A AND NOT (B AND NOT D)", Error::unsupportedNegation()},
        // Syntax: the parser's kind, the range dropped.
        {"\"open", invalid(DK::unterminatedQuote)},
        {"cats AND", invalid(DK::missingOperand)},
        {"!!!", invalid(DK::emptySearchTerm)},
        {"colour:red", invalid(DK::unknownField, std::nullopt, "colour")},
        // Fields: name and path only beside a tag term, text never.
        {"name:X", invalid(DK::unsupportedCapability, F::name)},
        {"report path:/x", invalid(DK::unsupportedCapability, F::path)},
        {"text:X", invalid(DK::unsupportedCapability, F::text)},
        {"text:X tag:Y", invalid(DK::unsupportedCapability, F::text)},
        {"name:X tag:Y", tagRule},
        // Tag rules: a positive term and a positive anchor, no match text.
        {"interview tag:client", tagRule},
        {"A NOT tag:Y", tagRule},
        {"tag:A NOT B", tagRule},
        {"tag:A AND (NOT B OR D)", tagRule},
        {"tag:A OR NOT B", Error::unsupportedNegation()},
        {"NOT NOT tag:A", Error::unsupportedNegation()},
        {"NOT tag:A", Error::noPositiveAnchor()},
    };
    for (const auto& c : cases) {
        const Outcome got = watchOutcome(c.rule);
        EXPECT_TRUE(same(got, c.outcome)) << "«" << c.rule << "»: got " << describe(got) << ", want "
                                          << describe(c.outcome);
    }
}

TEST(CompileMomentWatchQuery, KeepsTheParsedQueryUntouched) {
    // The spaces and the line break at the ends matter: source must keep them, since the ranges
    // count from the start of the untrimmed text.
    const std::string text = "  budget NOT draft \n";
    const CompiledMomentWatchQuery compiled = compileMomentWatchQuery(text);
    const auto parsed = CanonicalSearchQueryParser::parse(text);
    ASSERT_TRUE(parsed.query);
    EXPECT_EQ(compiled.query, *parsed.query);
    EXPECT_EQ(compiled.query.source, text);
}

TEST(CompileTranscriptQuery, RefusesWhatCannotBeEvaluatedExactly) {
    // Two differences from the watch rules: a lone NOT old is an unsupported negation here, not a
    // missing anchor, and (a AND NOT b) OR c is accepted.
    const struct {
        const char* query;
        std::optional<Error> error;
    } cases[] = {
        {"", Error::noPositiveAnchor()},
        {"   ", Error::noPositiveAnchor()},
        {"NOT old", Error::unsupportedNegation()},
        {"report OR NOT old", Error::unsupportedNegation()},
        {"NOT NOT a", Error::unsupportedNegation()},
        {"text:report", invalid(DK::unsupportedCapability, F::text)},
        {"\"open", invalid(DK::unterminatedQuote)},
        {"(a OR b", invalid(DK::missingClosingParenthesis)},
        // An empty term reaches the caller as the parser's kind, never as its own case.
        {"!!!", invalid(DK::emptySearchTerm)},
        {"report AND NOT old", std::nullopt},
        {"(a AND NOT b) OR c", std::nullopt},  // evaluated per file, not by the index
        {"name:Report path:/x transcript:y tag:z", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = errorOf([&] { compileTranscriptQuery(c.query); });
        EXPECT_EQ(got.has_value(), c.error.has_value()) << "«" << c.query << "»";
        // Both must hold a value before they are dereferenced. A mismatch was already reported by
        // the line above.
        if (got && c.error) {
            EXPECT_EQ(*got, *c.error) << "«" << c.query << "»: " << describe(*got);
        }
    }
    // The result equals the plain parse, spaces included: compiling checks the query and does not
    // rewrite it.
    const std::string text = " interview tag:client ";
    EXPECT_EQ(compileTranscriptQuery(text), *CanonicalSearchQueryParser::parse(text).query);
}

TEST(MomentWatchQueryCompileError, DescribesAndComparesByCaseAndKind) {
    // The text depends on the case alone, so an invalid query gives this sentence whatever its
    // diagnostic kind. STREQ compares characters, where EXPECT_EQ would compare pointers.
    EXPECT_STREQ(invalid(DK::missingOperand).what(), "The Moment Watch rule has invalid or unsupported search syntax.");
    EXPECT_STREQ(Error::noPositiveAnchor().what(), "A Moment Watch rule needs at least one positive search term.");
    EXPECT_STREQ(Error::unsupportedNegation().what(),
                 "This NOT arrangement cannot be evaluated exactly. Use A AND NOT B.");
    EXPECT_STREQ(Error::emptySearchTerm().what(), "A Moment Watch rule contains an empty or non-searchable term.");

    // The range is dropped, so two diagnostics of one kind at different places are one error.
    const auto atOne = Error::invalidQuery({DK::missingOperand, {}, std::nullopt, {1, 2}});
    const auto atFive = Error::invalidQuery({DK::missingOperand, {}, std::nullopt, {5, 0}});
    EXPECT_EQ(atOne, atFive);
    EXPECT_EQ(atOne.diagnostic()->range, (SearchQuerySourceRange{0, 0}));
    EXPECT_NE(invalid(DK::missingOperand), invalid(DK::unterminatedQuote));
    // Same kind, different field: the field takes part in the comparison, unlike the range.
    EXPECT_NE(invalid(DK::unsupportedCapability, F::name), invalid(DK::unsupportedCapability, F::text));
    EXPECT_NE(Error::noPositiveAnchor(), Error::unsupportedNegation());
}

// Goes straight to the parser, so it also accepts texts the compile functions refuse, such as NOT
// a. A text that does not parse throws and fails the test instead of dereferencing an empty
// optional.
CanonicalSearchExpression parsed(const char* text) {
    auto result = CanonicalSearchQueryParser::parse(text);
    if (!result.query) throw std::invalid_argument(text);
    return result.query->expression;
}

TEST(CanonicalSearchExpression, PositiveAnchorAndTheEmptyFile) {
    // An anchor is a term that must be present: one operand of an AND is enough, an OR needs it in
    // all operands, and NOT never supplies one, not even doubled. For an empty file a plain term
    // is false and NOT flips it. In NOT (NOT a OR b), NOT a is true, so the OR is true and the
    // whole is false.
    const struct {
        const char* query;
        bool anchored;
        bool holdsForEmptyFile;
    } cases[] = {
        {"a", true, false},
        {"a AND NOT b", true, false},
        {"(a AND NOT b) OR c", true, false},
        {"a b c", true, false},
        {"a OR b", true, false},
        {"NOT a", false, true},
        {"a OR NOT b", false, true},
        {"NOT NOT a", false, false},
        {"NOT a NOT b", false, true},
        {"NOT (a OR b)", false, true},
        {"NOT (a AND NOT b)", false, true},
        {"(NOT a) OR (NOT b)", false, true},
        {"NOT a AND (b OR NOT c)", false, true},
        {"NOT (NOT a OR b)", false, false},
    };
    for (const auto& c : cases) {
        const auto e = parsed(c.query);
        EXPECT_EQ(e.hasPositiveAnchor(), c.anchored) << c.query;
        EXPECT_EQ(e.holdsForEmptyFile(), c.holdsForEmptyFile) << c.query;
        // An anchored query cannot hold for an empty file. The reverse is not true: NOT NOT a has
        // no anchor and still fails there.
        if (c.anchored) {
            EXPECT_FALSE(e.holdsForEmptyFile()) << c.query;
        }
    }

    // Operand lists the parser never builds: an empty AND holds, an empty OR does not.
    CanonicalSearchExpression emptyAnd, emptyOr;
    emptyAnd.kind = CanonicalSearchExpression::Kind::conjunction;
    emptyOr.kind = CanonicalSearchExpression::Kind::disjunction;
    // An AND asks whether some operand is anchored, and among none there is none. An OR asks
    // whether all are, which is true of an empty list.
    EXPECT_FALSE(emptyAnd.hasPositiveAnchor());
    EXPECT_TRUE(emptyAnd.holdsForEmptyFile());
    EXPECT_TRUE(emptyOr.hasPositiveAnchor());
    EXPECT_FALSE(emptyOr.holdsForEmptyFile());
}

TEST(CanonicalSearchExpression, FileScopedClausesAndTagKeys) {
    // Name, path and tag are properties of the file, while transcript, text and unprefixed terms
    // are not. The flags come out in written order.
    const auto e = parsed("a name:b path:/c transcript:d text:e tag:F");
    std::vector<bool> scoped;
    for (const auto& clause : clauses(e)) scoped.push_back(clause.isFileScoped());
    EXPECT_EQ(scoped, (std::vector<bool>{false, true, true, false, false, true}));
    EXPECT_TRUE(e.containsTagClause());
    EXPECT_FALSE(parsed("a name:b").containsTagClause());
    // The search for a tag goes into groups and under NOT.
    EXPECT_TRUE(parsed("a NOT (b OR tag:x)").containsTagClause());

    // Keys come from the written name, each once; names that do not normalise are skipped.
    auto tagged = parsed("tag:\"Road Trip\" OR tag:ROAD");
    auto extra = parsed("tag:x");
    // Folds to road trip, which the first operand already gave, so no new key appears. The stale
    // token set next would show up if keys were read from the tokens.
    extra.clause.sourceText = "  ROAD TRIP ";
    extra.clause.normalizedTokens = {"stale"};
    auto control = parsed("tag:y");
    // The tab makes this name unusable as a tag. It is passed over without an error, leaving two
    // keys from four clauses.
    control.clause.sourceText = "a\tb";
    tagged.operands.push_back(extra);
    tagged.operands.push_back(control);
    EXPECT_EQ(tagged.tagNameKeys(), (std::vector<std::string>{"road trip", "road"}));
}

TEST(CanonicalSearchCapabilities, TranscriptQueriesShareOneConstant) {
    // Compares addresses: both names must return the same object, not merely equal ones.
    EXPECT_EQ(&CanonicalSearchCapabilities::transcriptQuery(), &CanonicalSearchCapabilities::transcriptsAndTags());
    // Default fields come first, supported fields second. A term without a prefix searches the
    // transcript alone, though name, path and tag may be asked for by name.
    EXPECT_EQ(CanonicalSearchCapabilities::transcriptQuery(),
              (CanonicalSearchCapabilities{{F::transcript}, {F::name, F::path, F::transcript, F::tag}}));
    EXPECT_EQ(CanonicalSearchCapabilities::transcriptText(), (CanonicalSearchCapabilities{{F::transcript}, {F::transcript}}));
}

}  // namespace
}  // namespace tovrin
