// Tag names become tag clauses that the query parser reads back as the same
// names, one term each, whatever quotes, backslashes or operators they hold.
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/search_tag_clause.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

TEST(SearchTagClauseTest, EveryNameParsesBackAsOneTagTermOfItself) {
    const std::vector<std::string> names = {
        "dog", "Road Trip", "say \"hi\"", "back\\slash", "\\\"", "cats OR dogs", "NOT this", "a\\\\\"b", "tag:x",
        "(grouped)", "trailing\\",
    };
    for (const std::string& name : names) {
        const std::string text = tagClauseText(name);
        const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
        // This stops the case when a text doesn't parse, because the next line goes through
        // parsed.query.
        ASSERT_EQ(parsed.kind, CanonicalSearchParseResult::Kind::valid) << text;
        const std::vector<SearchQueryClause> all = clauses(parsed.query->expression);
        // The single clause shows that a name such as cats OR dogs was not split at its operator.
        // The check also guards the two reads of all[0] below.
        ASSERT_EQ(all.size(), 1u) << text;
        EXPECT_EQ(all[0].field, SearchQueryField::tag) << text;
        EXPECT_EQ(all[0].sourceText, name) << text;
    }
    // The four characters a, backslash, quote, b become six between the outer quotes: the
    // backslash turns into two and the quote gains one of its own. In the other order, the
    // backslash added for the quote would be doubled as well.
    EXPECT_EQ(tagClauseText("a\\\"b"), "tag:\"a\\\\\\\"b\"") << "backslash doubled first, then the quote escaped";
}

TEST(SearchTagClauseTest, NamesAreJoinedByOrAndStayApart) {
    // An empty list gives an empty text, with no empty tag clause and no stray OR.
    EXPECT_EQ(tagNamesQueryText({}), "");
    const std::string text = tagNamesQueryText({"dog", "cats OR \"x\"", "b\\"});
    EXPECT_EQ(text, "tag:\"dog\" OR tag:\"cats OR \\\"x\\\"\" OR tag:\"b\\\\\"");
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    ASSERT_EQ(parsed.kind, CanonicalSearchParseResult::Kind::valid);
    std::vector<std::string> terms;
    for (const SearchQueryClause& clause : clauses(parsed.query->expression)) {
        EXPECT_EQ(clause.field, SearchQueryField::tag);
        terms.push_back(clause.sourceText);
    }
    EXPECT_EQ(terms, (std::vector<std::string>{"dog", "cats OR \"x\"", "b\\"}));
    // The list of terms alone would look the same for names joined by another operator, so the
    // kind of the root expression is checked too.
    EXPECT_EQ(parsed.query->expression.kind, CanonicalSearchExpression::Kind::disjunction);
}

}  // namespace
}  // namespace tovrin
