// The builder's draft: made from each mode, its checks, the order in which
// making a definition fails, what the stored rule holds, and the Boolean
// structure of rules.
#include "Tovrin/momentwatch/builder/moment_watch_builder_draft.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/moment_watch_query_compiler.h"

#include "tests/Tovrin/momentwatch/builder/builder_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tovrin {
namespace {

using test::at;
using Paths = std::set<std::string>;

// A fixed time, passed in wherever a draft or a definition needs the current one, so the dates
// below can be compared exactly and do not depend on when the test runs.
const SystemTime kNow = at(1'800'000'000);

// One constructor serves all modes. An edit keeps the saved id and both saved dates. A duplicate
// copies the saved content but takes a new id and kNow for both dates. A new watch starts blank,
// and only it selects the folders passed to the constructor; the other two keep the saved folders
// although the same {"/given"} is passed.
TEST(MomentWatchBuilderDraft, MadeFromEachMode) {
    const MomentWatchDefinition saved = test::savedDefinition();
    const Paths savedScopes{"/media/a", "/media/b"};
    const TranscriptMomentRule::TagBindings bindings{{"client", test::kClientTag}};
    struct Case {
        MomentWatchBuilderMode mode;
        bool keepsID;
        SystemTime createdAt, minimumUpdatedAt;
        Paths originallySaved;
        TranscriptMomentRule::TagBindings bindings;
        bool followsTags;
        std::string name;
        Paths selected;
        std::string query;
        double before, after, gap;
    };
    const std::vector<Case> cases = {
        {MomentWatchBuilderMode::edit(saved), true, saved.createdAt(), saved.updatedAt(), savedScopes, bindings, true,
         "Talks", savedScopes, "budget tag:client", 2, 3, 1},
        {MomentWatchBuilderMode::duplicate(saved), false, kNow, kNow, savedScopes, bindings, true, "Talks", savedScopes,
         "budget tag:client", 2, 3, 1},
        {MomentWatchBuilderMode::create(), false, kNow, kNow, {}, {}, false, "", {"/given"}, "", 0.5, 0.5, 0},
    };
    for (const Case& c : cases) {
        const char* mode = momentWatchBuilderModeName(c.mode.kind());
        const MomentWatchBuilderDraft draft(c.mode, {"/given"}, kNow);
        // Compares two booleans, so the same line demands the saved id for an edit and a different
        // one for a duplicate and a new watch.
        EXPECT_EQ(draft.id == saved.id(), c.keepsID) << mode;
        // An id left at its default value would also differ from the saved one and pass the check
        // above, so it is ruled out separately.
        EXPECT_NE(draft.id, Uuid()) << mode;
        EXPECT_EQ(draft.createdAt, c.createdAt) << mode;
        EXPECT_EQ(draft.minimumUpdatedAt, c.minimumUpdatedAt) << mode;
        EXPECT_EQ(draft.originallySavedScopePaths, c.originallySaved) << mode;
        EXPECT_EQ(draft.originalTagBindings, c.bindings) << mode;
        EXPECT_EQ(draft.followsTags, c.followsTags) << mode;
        EXPECT_EQ(draft.name, c.name) << mode;
        EXPECT_EQ(draft.selectedScopePaths, c.selected) << mode;
        EXPECT_EQ(draft.query, c.query) << mode;
        EXPECT_EQ(draft.contextBeforeSeconds, c.before) << mode;
        EXPECT_EQ(draft.contextAfterSeconds, c.after) << mode;
        EXPECT_EQ(draft.mergeGapSeconds, c.gap) << mode;
    }
    // Two duplicates are two new watches.
    EXPECT_NE(MomentWatchBuilderDraft(MomentWatchBuilderMode::duplicate(saved), {}, kNow).id,
              MomentWatchBuilderDraft(MomentWatchBuilderMode::duplicate(saved), {}, kNow).id);
    // An absent flag reads as false, absent bindings as none.
    TranscriptMomentRule bare(2, 1, "budget");
    // The rule was built without bindings and without a flag, so both are absent here rather than
    // empty or false; the draft has to turn them into plain values.
    const MomentWatchDefinition plain(saved.id(), "Plain", {MomentWatchScope("/m")}, bare, MomentResultPolicy(0, 0, 0),
                                      at(1), at(2));
    const MomentWatchBuilderDraft fromPlain(MomentWatchBuilderMode::edit(plain), {}, kNow);
    EXPECT_FALSE(fromPlain.followsTags);
    EXPECT_TRUE(fromPlain.originalTagBindings.empty());

    UnsupportedMomentWatchDefinition record;
    record.storageID = "x";
    try {
        // The constructor itself must throw. ADD_FAILURE is reached only if it does not, and it
        // records the failure without ending the test.
        MomentWatchBuilderDraft(MomentWatchBuilderMode::unsupported(record), {}, kNow);
        ADD_FAILURE() << "an unsupported definition made a draft";
    } catch (const MomentWatchBuilderError& error) {
        EXPECT_EQ(error.kind(), MomentWatchBuilderError::Kind::unsupportedDefinition);
        EXPECT_STREQ(error.what(), "This Moment Watch uses a newer or unsupported rule format and cannot be edited here.");
    }
}

// The baseline for the tests below: with /media/a eligible it makes a definition without error, so
// a failure comes from what a case changed. A new draft has no name and no rule, hence the two
// assignments.
MomentWatchBuilderDraft validDraft() {
    MomentWatchBuilderDraft draft(MomentWatchBuilderMode::create(), {"/media/a"}, kNow);
    draft.name = "Interviews";
    draft.query = "interview";
    return draft;
}

// "builder:invalidName: Enter a name..." for the error making the definition throws; "ok" when it succeeds.
std::string outcome(const MomentWatchBuilderDraft& draft, const Paths& eligible) {
    // The prefix tells which layer refused: the builder's own checks, the rule compiler or the
    // model. The compiler's diagnostic is added only when the error carries one, so "budget AND"
    // gives "compile:invalidQuery/missingOperand" while "NOT draft" gives
    // "compile:noPositiveAnchor". An exception of another type is not caught and fails the test.
    try {
        // The definition is dropped on purpose; what counts here is whether making it throws.
        draft.makeDefinition(eligible, kNow);
        return "ok";
    } catch (const MomentWatchBuilderError& e) {
        return std::string("builder:") + momentWatchBuilderErrorKindName(e.kind()) + ": " + e.what();
    } catch (const MomentWatchQueryCompileError& e) {
        return std::string("compile:") + momentWatchQueryCompileErrorKindName(e.kind()) +
               (e.diagnostic() ? std::string("/") + searchQueryDiagnosticKindName(e.diagnostic()->kind) : "");
    } catch (const MomentWatchModelError& e) {
        return std::string("model:") + momentWatchModelErrorKindName(e.kind());
    }
}

// The order pinned here is name, at least one folder, eligible folders, rule, folder paths as the
// model sees them, then the boundaries. Several cases break two or more things at once, so that
// moving a check earlier or later changes the error they get.
TEST(MomentWatchBuilderDraft, MakingADefinitionFailsAtTheFirstFailingStep) {
    // The padded and the blank path are listed as eligible so that they pass the builder's exact
    // comparison and reach the model, which trims. Without them those cases would end in
    // scopeNotEligible instead of duplicateScopePath and emptyScopePath.
    const Paths eligible{"/media/a", " /media/a", "   "};
    struct Case {
        const char* name;
        std::function<void(MomentWatchBuilderDraft&)> change;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a name of spaces blocks everything else",
         [](auto& d) {
             // The name mixes a space, a tab, the Unicode em space U+2003 and a newline: trimming
             // ASCII blanks alone would leave a character and let the name pass.
             d.name = " \t\u2003\n";
             d.selectedScopePaths.clear();
             d.query = "budget AND";
         },
         "builder:invalidName: Enter a name for this Moment Watch."},
        {"no folder, before the rule",
         [](auto& d) {
             // The rule is broken as well, so the expected error also shows that the folders are
             // looked at before the rule is compiled.
             d.selectedScopePaths.clear();
             d.query = "budget AND";
         },
         "builder:noScopes: Select at least one folder."},
        {"of two ineligible folders the first in code-point order is named",
         [](auto& d) {
             // The set orders by bytes: Z (0x5A) comes before z (0x7A), and the path whose first
             // letter starts with 0xC3 comes last. /media/a sorts between them but is eligible, so
             // /Zoo is the first one refused.
             d.selectedScopePaths = {"/media/a", "/zoo", "/Zoo", "/\xc3\xa9t\xc3\xa9"};
             d.query = "budget AND";
         },
         "builder:scopeNotEligible: This folder is no longer eligible for this Moment Watch: /Zoo"},
        {"an originally saved folder stays allowed",
         [](auto& d) {
             // /gone is not among the eligible paths; it passes because the draft remembers it as
             // a folder the watch was saved with.
             d.originallySavedScopePaths = {"/gone"};
             d.selectedScopePaths = {"/gone"};
         },
         "ok"},
        {"a dangling operator", [](auto& d) { d.query = "budget AND"; }, "compile:invalidQuery/missingOperand"},
        {"a blank rule", [](auto& d) { d.query = " \n "; }, "compile:noPositiveAnchor"},
        {"pure negation", [](auto& d) { d.query = "NOT draft"; }, "compile:noPositiveAnchor"},
        {"NOT under OR", [](auto& d) { d.query = "budget OR NOT draft"; }, "compile:unsupportedNegation"},
        {"name: without a tag term", [](auto& d) { d.query = "name:x"; }, "compile:invalidQuery/unsupportedCapability"},
        {"the rule before the boundaries",
         [](auto& d) {
             // A gap of 31 is over the limit of 30, but the rule is compiled before the boundaries
             // are checked, so the missing operand is what gets reported.
             d.query = "budget AND";
             d.mergeGapSeconds = 31;
         },
         "compile:invalidQuery/missingOperand"},
        {"a blank folder path, before the boundaries",
         [](auto& d) {
             // Both values are invalid for the model. The path is refused first, so the scopes
             // must be built before the result policy.
             d.selectedScopePaths = {"   "};
             d.contextBeforeSeconds = -1;
         },
         "model:emptyScopePath"},
        {"a boundary above 30 s", [](auto& d) { d.contextAfterSeconds = 30.01; }, "model:invalidResultPolicy"},
        {"a boundary that is not finite",
         [](auto& d) { d.mergeGapSeconds = std::numeric_limits<double>::infinity(); },
         "model:invalidResultPolicy"},
        {"two folders equal once trimmed",
         [](auto& d) { d.selectedScopePaths = {"/media/a", " /media/a"}; },
         "model:duplicateScopePath"},
        {"30 s and 0 s are valid",
         [](auto& d) {
             // Both ends of the range are included: 30 is accepted here where 30.01 is refused
             // above, and 0 is accepted where -1 would not be.
             d.contextBeforeSeconds = 30;
             d.contextAfterSeconds = 0;
             d.mergeGapSeconds = 30;
         },
         "ok"},
    };
    for (const Case& c : cases) {
        MomentWatchBuilderDraft draft = validDraft();
        c.change(draft);
        // Copied after the case's change, so a difference found below can only come from the
        // attempt to make the definition.
        const MomentWatchBuilderDraft before = draft;
        EXPECT_EQ(outcome(draft, eligible), c.expected) << c.name;
        EXPECT_EQ(draft, before) << c.name << ": a check changed the draft";
    }
}

// The two checks return the message as an optional, with nullopt meaning no objection. The texts
// are the same as those of the errors makeDefinition throws for the same draft, so the sheet can
// show them without attempting a definition.
TEST(MomentWatchBuilderDraft, TheNameAndFolderChecksGiveTheMessagesTheSheetShows) {
    MomentWatchBuilderDraft draft = validDraft();
    EXPECT_EQ(draft.nameError(), std::nullopt);
    draft.name = "  \n";
    EXPECT_EQ(draft.nameError(), "Enter a name for this Moment Watch.");
    // Padding around a name is no error, because making the definition trims it.
    draft.name = " x ";
    EXPECT_EQ(draft.nameError(), std::nullopt);

    draft.query = "budget AND";  // the folder check ignores the rule
    draft.selectedScopePaths.clear();
    EXPECT_EQ(draft.scopeError({"/media/a"}), "Select at least one folder.");
    // The set yields /media/a first, which is eligible, so the check has to go on to the second
    // folder to find the one it names.
    draft.selectedScopePaths = {"/media/b", "/media/a"};
    EXPECT_EQ(draft.scopeError({"/media/a"}), "This folder is no longer eligible for this Moment Watch: /media/b");
    draft.originallySavedScopePaths = {"/media/b"};
    EXPECT_EQ(draft.scopeError({"/media/a"}), std::nullopt);
    // Deselected and selected again, a saved folder is still allowed.
    draft.selectedScopePaths.erase("/media/b");
    // Erasing and inserting touch the selection alone; the record of originally saved folders
    // stays as it was, and that record is what allows the folder.
    draft.selectedScopePaths.insert("/media/b");
    EXPECT_EQ(draft.scopeError({"/media/a"}), std::nullopt);
}

// The draft keeps what the user typed; trimming, canonical text and sorting are applied to the
// definition made from it.
TEST(MomentWatchBuilderDraft, TheDefinitionHoldsTheCanonicalRuleSortedTrimmedScopesAndTheLatestDate) {
    MomentWatchBuilderDraft draft = validDraft();
    draft.name = "  Interviews \n";
    draft.query = "  (contract   OR agreement)  NOT draft ";
    draft.selectedScopePaths = {"/media/b\t", "/media/a", "/Media/c"};
    // Negative zero compares equal to 0, so it passes the range check and could be stored with its
    // sign.
    draft.contextBeforeSeconds = -0.0;
    // The untrimmed selection doubles as the eligible set, so /media/b with its trailing tab is
    // found there before the definition trims it.
    const MomentWatchDefinition made = draft.makeDefinition(draft.selectedScopePaths, kNow);
    // The definition and the rule inside it carry schema versions of their own, 1 and 2, so one
    // can change without the other.
    EXPECT_EQ(made.schemaVersion(), 1);
    EXPECT_EQ(made.id(), draft.id);
    EXPECT_EQ(made.name(), "Interviews");
    EXPECT_EQ(made.rule().schemaVersion(), 2);
    EXPECT_EQ(made.rule().grammarVersion(), 1);
    // The stored rule must be the canonical text of the compiled expression, with the AND between
    // neighbouring terms written out. The literal on the next line pins that text too, so a change
    // in the canonical form cannot pass by altering both sides here.
    EXPECT_EQ(made.rule().query(), canonicalText(compileMomentWatchQuery(draft.query).query.expression));
    EXPECT_EQ(made.rule().query(), "(contract OR agreement) AND NOT draft");
    // A rule without tag terms stores neither bindings nor flag: absent, not an empty map or
    // false.
    EXPECT_EQ(made.rule().tagBindings(), std::nullopt);
    EXPECT_EQ(made.rule().followsTags(), std::nullopt);
    std::vector<std::string> scopes;
    for (const auto& scope : made.scopes()) scopes.push_back(scope.canonicalDirectoryPath());
    // Sorting is by bytes, so capital M (0x4D) puts /Media/c before /media/a.
    EXPECT_EQ(scopes, (std::vector<std::string>{"/Media/c", "/media/a", "/media/b"}));
    // EXPECT_EQ with 0 would pass for -0.0 as well; only the sign bit shows that the zero was
    // normalised.
    EXPECT_FALSE(std::signbit(made.resultPolicy().contextBeforeSeconds()));

    // The numbers are offsets from one base time. The update time is the latest of the three:
    // created 500, minimum 200 and now 300 give 500, so a definition is never updated before it
    // was created, even if the clock was set back.
    struct Dates {
        const char* name;
        double created, minimumUpdated, now, expectedUpdated;
    };
    const std::vector<Dates> dates = {
        {"now is latest", 100, 200, 300, 300},
        {"an update time in the future is kept", 100, 900, 300, 900},
        {"a creation time after now", 500, 200, 300, 500},
    };
    for (const Dates& d : dates) {
        MomentWatchBuilderDraft dated = validDraft();
        dated.createdAt = at(1'700'000'000 + d.created);
        dated.minimumUpdatedAt = at(1'700'000'000 + d.minimumUpdated);
        const MomentWatchDefinition m = dated.makeDefinition({"/media/a"}, at(1'700'000'000 + d.now));
        // The creation time is stored as it is, also when it lies after now.
        EXPECT_EQ(m.createdAt(), dated.createdAt) << d.name;
        EXPECT_EQ(m.updatedAt(), at(1'700'000'000 + d.expectedUpdated)) << d.name;
    }
}

// Bindings are cut down to the tags the rule still names, including negated ones, and tag names
// match regardless of case. The flag is stored when the switch is on and the rule consists of tag,
// name and path terms; one free or transcript term is enough to drop it.
TEST(MomentWatchBuilderDraft, TagBindingsArePrunedAndTheFollowsFlagIsKeptOnlyForTagRules) {
    const TranscriptMomentRule::TagBindings both{{"client", test::kClientTag}, {"vendor", test::kVendorTag}};
    using Bindings = std::optional<TranscriptMomentRule::TagBindings>;
    struct Case {
        const char* query;
        bool followsTags;
        Bindings bindings;
        // Either true or absent. With the switch off nothing is stored, so false is not an
        // expected value in any row.
        std::optional<bool> storedFlag;
        // Depends on the rule alone: the last row has the switch off and can still follow.
        bool canFollow;
    };
    // Note "tag:other": no original binding matches, so the bindings are absent, yet the flag is
    // kept because the rule is still a pure tag rule. In "tag:client OR tag:other" the known tag
    // keeps its binding and the unknown one gets none.
    const std::vector<Case> cases = {
        {"tag:client", true, TranscriptMomentRule::TagBindings{{"client", test::kClientTag}}, true, true},
        {"tag:Client tag:vendor", true, both, true, true},
        {"tag:client name:x path:/y", true, TranscriptMomentRule::TagBindings{{"client", test::kClientTag}}, true, true},
        {"tag:client OR tag:other", true, TranscriptMomentRule::TagBindings{{"client", test::kClientTag}}, true, true},
        {"tag:other", true, std::nullopt, true, true},
        {"tag:client budget", true, TranscriptMomentRule::TagBindings{{"client", test::kClientTag}}, std::nullopt, false},
        {"tag:client transcript:budget", true, TranscriptMomentRule::TagBindings{{"client", test::kClientTag}},
         std::nullopt, false},
        {"budget NOT tag:vendor", true, TranscriptMomentRule::TagBindings{{"vendor", test::kVendorTag}}, std::nullopt,
         false},
        {"budget", true, std::nullopt, std::nullopt, false},
        {"tag:client", false, TranscriptMomentRule::TagBindings{{"client", test::kClientTag}}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        MomentWatchBuilderDraft draft = validDraft();
        draft.originalTagBindings = both;
        draft.query = c.query;
        draft.followsTags = c.followsTags;
        const MomentWatchDefinition made = draft.makeDefinition({"/media/a"}, kNow);
        EXPECT_EQ(made.rule().tagBindings(), c.bindings) << c.query;
        EXPECT_EQ(made.rule().followsTags(), c.storedFlag) << c.query << (c.followsTags ? " (switch on)" : "");
        EXPECT_EQ(draft.canFollowTags(), c.canFollow) << c.query;
    }
    MomentWatchBuilderDraft broken = validDraft();
    // The rule does not parse, so there is nothing to judge; the answer is false and not an
    // exception, since this is asked while the user is still typing.
    broken.query = "tag:client AND";
    EXPECT_FALSE(broken.canFollowTags());
}

// Neighbouring terms join into one "all" node instead of nesting pairwise, so a (b OR (c d)) NOT
// (e OR f) has three children at the top. A double negation stays as two nested nodes, and a tag
// term becomes its quoted text while a name term becomes plain text.
TEST(MomentWatchBooleanNode, TheStructureOfNestedRules) {
    using N = MomentWatchBooleanNode;
    struct Case {
        const char* rule;
        N expected;
    };
    const std::vector<Case> cases = {
        {"contract", N::term("contract")},
        {"\"termination clause\"", N::term("\"termination clause\"")},
        {"contract AND NOT draft", N::all({N::term("contract"), N::exclude(N::term("draft"))})},
        {"(contract OR agreement) AND \"termination clause\"",
         N::all({N::any({N::term("contract"), N::term("agreement")}), N::term("\"termination clause\"")})},
        {"a (b OR (c d)) NOT (e OR f)",
         N::all({N::term("a"), N::any({N::term("b"), N::all({N::term("c"), N::term("d")})}),
                 N::exclude(N::any({N::term("e"), N::term("f")}))})},
        {"NOT NOT a", N::exclude(N::exclude(N::term("a")))},
        {"tag:client name:Report", N::all({N::term("\"client\""), N::term("Report")})},
    };
    for (const Case& c : cases) {
        const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(c.rule);
        // ASSERT rather than EXPECT, because the query is dereferenced on the next line and is
        // there to read only after a valid parse.
        ASSERT_EQ(parsed.kind, CanonicalSearchParseResult::Kind::valid) << c.rule;
        EXPECT_EQ(N(parsed.query->expression), c.expected) << c.rule << "\n"
                                                            << encodeMomentWatchBooleanNode(N(parsed.query->expression));
    }
    // Each node is an object with one key for its kind: a term holds a string, an exclusion one
    // node, a group an array in the order of its children.
    EXPECT_EQ(encodeMomentWatchBooleanNode(N::all({N::term("a"), N::exclude(N::term("b"))})),
              Json::parse(R"({"all": [{"term": "a"}, {"exclude": {"term": "b"}}]})"));
}

}  // namespace
}  // namespace tovrin
