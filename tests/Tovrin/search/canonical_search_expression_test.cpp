/*
 * Feeds short query texts to compileTranscriptQuery and checks three things about the answer. One
 * table says whether a text compiles at all, a refusal being a thrown
 * MomentWatchQueryCompileError. Another reads tagNameKeys off the compiled expression, and the
 * last test walks the operands to check the grouping.
 */
#include "Tovrin/search/canonical_search_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrin {
namespace {

TEST(CompileTranscriptQuery, AcceptsAndRefuses) {
    const struct {
        const char* query;
        bool compiles;
    } cases[] = {
        {"interview", true},
        {"budget and 2024", true},
        {"a b OR c", true},
        {"(a OR b) c", true},
        {"NOT NOT a", false},  // no term that is present
        {"a NOT b", true},
        {"NOT a OR b", false},  // one branch rests on an absence
        {"name:Report path:/x transcript:y tag:z", true},
        {"NAME:x", true},
        {"name:or", true},
        {"fuzzy~", true},
        {"\"say \\\"hi\\\"\"", true},
        {"", false},
        {"   ", false},
        {"text:foo", false},  // not a transcript field
        {"colour:red", false},
        {"10:30", false},
        {"~fuzzy", false},
        {"\"open", false},
        {"\"a\\nb\"", false},
        {"cats AND", false},
        {"(cats OR dogs", false},
        {"cats)", false},
        {"()", false},
        {"OR cats", false},
        {"a AND OR b", false},
        {"name:", false},
        {"name:(a)", false},
        {"!!!", false},
        {"\"\"", false},
        {"tag:\"\"", false},
        {"tag:\"a\tb\"", false},  // a control character is no tag name
    };
    for (const auto& c : cases) {
        // Starts as accepted, and a MomentWatchQueryCompileError flips it. Another exception type
        // would leave the loop and fail the test.
        bool compiled = true;
        try {
            compileTranscriptQuery(c.query);
        } catch (const MomentWatchQueryCompileError&) {
            compiled = false;
        }
        EXPECT_EQ(compiled, c.compiles) << c.query;
    }
}

TEST(CompileTranscriptQuery, TagNameKeys) {
    // Keys are lower-cased and listed in written order without repeats: tag:travel, tag:TRAVEL and
    // tag:beach give travel, beach. A tag under NOT still gives its key.
    const struct {
        const char* query;
        std::vector<std::string> keys;
    } cases[] = {
        {"interview", {}},
        {"tag:Travel", {"travel"}},
        {"tag:\"Road Trip\" OR TAG:travel", {"road trip", "travel"}},
        {"tag:travel interview (tag:TRAVEL OR tag:beach)", {"travel", "beach"}},
        {"interview NOT tag:draft", {"draft"}},
        {"name:tag:x", {}},  // the prefix splits at the first colon only
    };
    for (const auto& c : cases) EXPECT_EQ(compileTranscriptQuery(c.query).expression.tagNameKeys(), c.keys) << c.query;
}

TEST(CompileTranscriptQuery, BuildsTheGroupingAsWritten) {
    using K = CanonicalSearchExpression::Kind;
    // The unwritten AND binds tighter than OR, so a and b share the first operand and name:"c d"
    // is the second. The quotes make that clause an exact phrase.
    const auto e = compileTranscriptQuery("a b OR name:\"c d\"").expression;
    ASSERT_EQ(e.kind, K::disjunction);
    // Stops here on a wrong count, since the lines below index the operands.
    ASSERT_EQ(e.operands.size(), 2u);
    EXPECT_EQ(e.operands[0].kind, K::conjunction);
    EXPECT_EQ(e.operands[1].clause.field, SearchQueryField::name);
    EXPECT_EQ(e.operands[1].clause.sourceText, "c d");
    EXPECT_EQ(e.operands[1].clause.mode, SearchQueryMatchMode::exactTokenOrPhrase);
}

}  // namespace
}  // namespace tovrin
