// The rule section's judgement of the typed rule: the status line, the
// issue button, the structure of a rule that compiles, and the chips.
#include "Tovrin/momentwatch/builder/moment_watch_rule_status.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Kind = MomentWatchRuleStatus::Kind;
using N = MomentWatchBooleanNode;

// Unfinished text is neutral, so typing isn't met with an error; text that can't become valid by
// adding to its end, such as a stray closing parenthesis, is an error.
TEST(MomentWatchRuleStatus, EachKindOfRuleText) {
    struct Case {
        const char* text;
        Kind kind;
        std::optional<std::string> message;
        // This can't be derived from the kind: "budget AND" is neutral yet has an issue to show,
        // while "NOT draft" is an error without one.
        bool showsIssue;
        // Set for valid rules only; the other kinds must leave it empty.
        std::optional<N> structure;
    };
    // Positions count from 1: in "budget AND" the operator starts at character 8, and in "x
    // (budget" the parenthesis is character 3. Conditions side by side join as if by AND, so the
    // last rule becomes an "all" of two terms. There the field names disappear and the tag's value
    // gains quotes, while the name's value stays bare. A name condition is accepted beside a tag
    // but refused alone.
    const std::vector<Case> cases = {
        {"", Kind::neutral, "Enter a word, an exact phrase, or combine conditions.", false, std::nullopt},
        {" \n\t ", Kind::neutral, "Enter a word, an exact phrase, or combine conditions.", false, std::nullopt},
        {"budget AND", Kind::neutral, "Incomplete search: add a term near character 8.", true, std::nullopt},
        {"budget \"open", Kind::neutral, "Incomplete search: close the quote starting near character 8.", true,
         std::nullopt},
        // The parser names the parenthesis left open.
        {"x (budget", Kind::neutral, "Incomplete search: add a closing parenthesis near character 3.", true,
         std::nullopt},
        {"budget)", Kind::error, "Invalid search syntax near character 7.", true, std::nullopt},
        {"colour:red", Kind::error, "The colour field is not recognized.", true, std::nullopt},
        {":b", Kind::error, "A field name is missing before the colon.", true, std::nullopt},
        {"text:x", Kind::error, "The text field is not available in this search scope.", true, std::nullopt},
        {"tag:client text:x", Kind::error, "The text field is not available in this search scope.", true,
         std::nullopt},
        {"name:x", Kind::error, "The Moment Watch rule has invalid or unsupported search syntax.", false, std::nullopt},
        {"NOT draft", Kind::error, "A Moment Watch rule needs at least one positive search term.", false, std::nullopt},
        {"a OR NOT b", Kind::error, "This NOT arrangement cannot be evaluated exactly. Use A AND NOT B.", false,
         std::nullopt},
        {"contract AND NOT draft", Kind::valid, std::nullopt, false,
         N::all({N::term("contract"), N::exclude(N::term("draft"))})},
        {"(contract OR agreement) AND \"termination clause\"", Kind::valid, std::nullopt, false,
         N::all({N::any({N::term("contract"), N::term("agreement")}), N::term("\"termination clause\"")})},
        {"tag:client name:Report", Kind::valid, std::nullopt, false,
         N::all({N::term("\"client\""), N::term("Report")})},
    };
    for (const Case& c : cases) {
        const MomentWatchRuleStatus status = MomentWatchRuleStatus::of(c.text);
        EXPECT_EQ(status.kind, c.kind) << c.text;
        EXPECT_EQ(status.message, c.message) << c.text;
        EXPECT_EQ(status.structure, c.structure) << c.text;
        // The issue test takes the raw text, not the status, so both functions must agree on how
        // they read the same rule.
        EXPECT_EQ(momentWatchRuleHasIssue(c.text), c.showsIssue) << c.text;
    }
}

// Missing parts are written as null, not left out, so a reader finds the same four keys for valid
// and invalid rules alike.
TEST(MomentWatchRuleStatus, TheToolFormCarriesEveryPart) {
    const std::string text = "contract AND NOT draft";
    // The status doesn't hold the issue flag, so the caller passes it in. In the structure a group
    // becomes an array under its kind, and an exclusion holds a single nested node.
    EXPECT_EQ(encodeMomentWatchRuleStatus(MomentWatchRuleStatus::of(text), momentWatchRuleHasIssue(text)),
              Json::parse(R"({"kind": "valid", "message": null, "showsIssue": false,
                              "structure": {"all": [{"term": "contract"}, {"exclude": {"term": "draft"}}]}})"));
    EXPECT_EQ(encodeMomentWatchRuleStatus(MomentWatchRuleStatus::of("budget)"), true),
              Json::parse(R"({"kind": "error", "message": "Invalid search syntax near character 7.",
                              "showsIssue": true, "structure": null})"));
}

// Styles are looked up by kind alone, which is why groups without children are enough here.
TEST(MomentWatchChipStyle, OneStylePerNodeKind) {
    struct Case {
        N node;
        const char* title;
        const char* symbol;
        const char* role;
        bool semibold;
        double opacity;
        const char* hint;
    };
    // The three operators are semibold on a 0.12 background and the plain term is lighter at 0.06.
    // The term's title is its own text, quotes included, where the others have a fixed word.
    const std::vector<Case> cases = {
        {N::all({}), "All", "checklist", "accent", true, 0.12, "All node in the parsed Moment rule"},
        {N::any({}), "Any", "list.bullet", "informational", true, 0.12, "Any node in the parsed Moment rule"},
        {N::exclude(N::term("x")), "Exclude", "minus.circle", "warning", true, 0.12,
         "Exclude node in the parsed Moment rule"},
        {N::term("\"termination clause\""), "\"termination clause\"", "text.word.spacing", "secondaryText", false, 0.06,
         "Term node in the parsed Moment rule"},
    };
    for (const Case& c : cases) {
        const MomentWatchChipStyle& style = momentWatchChipStyle(c.node.kind);
        // The title needs the node as well as the style, because one shared term style serves
        // terms with different texts.
        EXPECT_EQ(style.titleFor(c.node), c.title);
        // These are C strings, so the check must compare contents; plain equality would compare
        // addresses.
        EXPECT_STREQ(style.symbol, c.symbol) << c.title;
        EXPECT_STREQ(style.colorRole, c.role) << c.title;
        EXPECT_EQ(style.semibold, c.semibold) << c.title;
        EXPECT_DOUBLE_EQ(style.backgroundOpacity, c.opacity) << c.title;
        EXPECT_EQ(style.accessibilityHint(), c.hint);
    }
}

}  // namespace
}  // namespace tovrin
