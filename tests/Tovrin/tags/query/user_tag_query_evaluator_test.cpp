/*
 * Checks where in a file a query holds, which inputs the evaluator refuses, and which tag ids an
 * expression refers to. The evaluated helper builds a fresh library and segment list for each
 * table case and returns plain spans. Later tests call the evaluator themselves to pass their own
 * assignments, path or bindings, or expressions that skip the compiler. Results are either the
 * whole file or ranges in seconds, and the two are never treated as equal.
 */
#include "tests/Tovrin/tags/query/tag_query_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovrin {
namespace {

using test::kWholeFile;
using test::Span;
using test::TaggedLibrary;
using Segment = UserTagQueryEvaluator::Segment;

// Names a tag by its display name. Entries with the same name add several assignments to one tag,
// which is how the cases build touching and overlapping ranges.
struct Assigned {
    const char* tag;
    Span span;
};

struct Spoken {
    double start, end;
    const char* text;
};

// Compiles the query first, so a refused query throws here instead of returning spans. No bindings
// are passed, and the default path makes name:interview match and name:report miss.
std::vector<Span> evaluated(const std::string& query, std::optional<double> duration,
                            std::initializer_list<Assigned> assigned, std::initializer_list<Spoken> spoken = {},
                            const std::string& path = "/media/clips/interview.mov") {
    TaggedLibrary library(path);
    for (const auto& a : assigned) library.assign(a.tag, a.span);
    std::vector<Segment> segments;
    for (const auto& s : spoken) segments.push_back({MomentInterval(s.start, s.end), s.text});
    return test::spansOf(UserTagQueryEvaluator::evaluate(compileTranscriptQuery(query).expression, library.file,
                                                         duration, segments, library.archive, {}));
}

// Whole file is a result of its own, not a range from 0 to the duration: 0-30 and 30-60 join to
// the range 0-60, while a whole-file tag stays whole file and needs no duration. Ranges of one tag
// join when they touch, but an AND of 10-20 and 20-30 is empty. Zero-length ranges are points and
// follow another rule: a point at 20 does lie in 10-20, both ends counting. Taking out a point at
// 15 leaves 10-20 in one piece.
TEST(UserTagQueryEvaluator, ComposesClauseExtentsOverTheFile) {
    // AND of 10-30 and 20-40 gives 20-30, and 0-30 with 10-20 taken out gives 0-10 and 20-30. The
    // duration cuts 50-90 to 50-60 and drops 70-90. A bare word is looked up in the segments only:
    // "interview tag:a" finds nothing without segments, although the file is named interview.mov.
    // Without a duration, a matching segment alone gives no result either.
    const struct {
        const char* name;
        // Filled while the table is built, so all evaluations run before the first comparison, and
        // an exception in one case ends the test before any case is checked.
        std::vector<Span> got;
        std::vector<Span> want;
    } cases[] = {
        {"whole-file tag with a duration", evaluated("tag:a", 60, {{"a", kWholeFile}}), {kWholeFile}},
        {"whole-file tag without a duration", evaluated("tag:a", std::nullopt, {{"a", kWholeFile}}), {kWholeFile}},
        {"a full-length range stays a range", evaluated("tag:a", 60, {{"a", Span({0, 60})}}), {Span({0, 60})}},
        {"ranges pieced to full length stay a range",
         evaluated("tag:a", 60, {{"a", Span({0, 30})}, {"a", Span({30, 60})}}), {Span({0, 60})}},
        {"a matching name is the whole file", evaluated("name:interview", 60, {}), {kWholeFile}},
        {"a matching name without a duration", evaluated("name:interview", std::nullopt, {}), {kWholeFile}},
        {"a name OR a range covering everything",
         evaluated("name:interview OR tag:a", 60, {{"a", Span({10, 20})}}), {kWholeFile}},
        {"path clauses read the whole path", evaluated("path:clips tag:a", 60, {{"a", Span({1, 2})}}), {Span({1, 2})}},
        {"touching ranges become one", evaluated("tag:a", 60, {{"a", Span({10, 20})}, {"a", Span({20, 30})}}),
         {Span({10, 30})}},
        {"separate ranges stay apart", evaluated("tag:a", 60, {{"a", Span({25, 30})}, {"a", Span({10, 20})}}),
         {Span({10, 20}), Span({25, 30})}},
        {"overlapping ranges become one", evaluated("tag:a", 60, {{"a", Span({10, 25})}, {"a", Span({20, 30})}}),
         {Span({10, 30})}},
        {"AND intersects", evaluated("tag:a AND tag:b", 60, {{"a", Span({10, 30})}, {"b", Span({20, 40})}}),
         {Span({20, 30})}},
        {"ranges that only touch share no span",
         evaluated("tag:a tag:b", 60, {{"a", Span({10, 20})}, {"b", Span({20, 30})}}), {}},
        {"NOT subtracts", evaluated("tag:a NOT tag:b", 60, {{"a", Span({0, 30})}, {"b", Span({10, 20})}}),
         {Span({0, 10}), Span({20, 30})}},
        {"NOT of a whole-file tag leaves nothing", evaluated("tag:a NOT tag:b", 60, {{"a", Span({0, 30})}, {"b", kWholeFile}}),
         {}},
        {"a range past the end is cut at the duration", evaluated("tag:a", 60, {{"a", Span({50, 90})}}), {Span({50, 60})}},
        {"a range wholly past the end", evaluated("tag:a", 60, {{"a", Span({70, 90})}}), {}},
        {"a zero-length range is a point", evaluated("tag:a", 60, {{"a", Span({12.5, 12.5})}}), {Span({12.5, 12.5})}},
        {"a point at zero", evaluated("tag:a", 60, {{"a", Span({0, 0})}}), {Span({0, 0})}},
        {"a point on a range's end joins it", evaluated("tag:a", 60, {{"a", Span({10, 20})}, {"a", Span({20, 20})}}),
         {Span({10, 20})}},
        {"a point inside another tag's range",
         evaluated("tag:a tag:b", 60, {{"a", Span({15, 15})}, {"b", Span({10, 20})}}), {Span({15, 15})}},
        {"a point on the end of another tag's range (both ends count)",
         evaluated("tag:a tag:b", 60, {{"a", Span({20, 20})}, {"b", Span({10, 20})}}), {Span({20, 20})}},
        {"a point excluded by NOT does not split the span around it",
         evaluated("tag:a NOT tag:b", 60, {{"a", Span({10, 20})}, {"b", Span({15, 15})}}), {Span({10, 20})}},
        {"a point past the end sits at the end and misses", evaluated("tag:a", 60, {{"a", Span({70, 70})}}), {}},
        {"transcript AND tag: inside both",
         evaluated("interview AND tag:client", 60, {{"client", Span({5, 25})}},
                   {{0, 10, "The interview begins"}, {10, 20, "Small talk"}, {20, 30, "Back to the interview"}}),
         {Span({5, 10}), Span({20, 25})}},
        {"transcript AND a whole-file tag: the matching segments",
         evaluated("interview tag:client", 60, {{"client", kWholeFile}},
                   {{0, 10, "interview"}, {10, 20, "talk"}, {20, 30, "interviews"}}),
         {Span({0, 10}), Span({20, 30})}},
        {"segments alone never make the whole file without a duration",
         evaluated("interview", std::nullopt, {}, {{0, 10, "interview"}}), {}},
        {"a file without segments", evaluated("interview tag:a", 60, {{"a", kWholeFile}}), {}},
        {"a tag no tag has holds nowhere", evaluated("tag:nosuchtag", 60, {{"a", kWholeFile}}), {}},
        {"NOT of a tag no tag has changes nothing",
         evaluated("report AND NOT tag:nosuchtag", 60, {}, {{0, 5, "report"}, {5, 9, "other"}}), {Span({0, 5})}},
        {"OR of a segment and a range",
         evaluated("report OR tag:a", 60, {{"a", Span({4, 8})}}, {{0, 5, "report"}}), {Span({0, 8})}},
        {"a name that does not match", evaluated("name:report tag:a", 60, {{"a", kWholeFile}}), {}},
    };
    // describe prints the spans in readable form, since the case name alone would not show how the
    // result differs.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name << ": got " << test::describe(c.got);
}

TEST(UserTagQueryEvaluator, TakesTheCallersAssignmentsAndPath) {
    TaggedLibrary library("/media/clips/interview.mov");
    library.assign("a", Span({10, 20}));
    // The tag exists from the assignment above, so this call returns its id and adds nothing.
    const Uuid a = library.tag("a");
    const auto expression = compileTranscriptQuery("tag:a").expression;

    // Given assignments replace the archive's; a given path replaces the source's.
    const std::vector<UserTagAssignment> given = {{a, {library.file, UserTagExtent::range(MomentInterval(1, 2))}, 0}};
    // The result is 1-2 and not 10-20, which shows that the passed list is used in place of the
    // archive's and not added to it.
    EXPECT_EQ(test::spansOf(UserTagQueryEvaluator::evaluate(expression, library.file, 60, {}, library.archive, {}, given)),
              (std::vector<Span>{Span({1, 2})}));
    // The stored path ends in interview.mov, so the name does not match until the caller passes a
    // path ending in Report.mov. The match ignores case.
    const auto named = compileTranscriptQuery("name:report").expression;
    EXPECT_TRUE(UserTagQueryEvaluator::evaluate(named, library.file, 60, {}, library.archive, {}).empty());
    EXPECT_EQ(test::spansOf(UserTagQueryEvaluator::evaluate(named, library.file, 60, {}, library.archive, {},
                                                            std::nullopt, std::string("/elsewhere/Report.mov"))),
              (std::vector<Span>{kWholeFile}));

    // Another file's assignments are not this file's; an unknown file has the empty path.
    const Uuid stranger = Uuid::random();
    EXPECT_TRUE(UserTagQueryEvaluator::evaluate(expression, stranger, 60, {}, library.archive, {}).empty());
    EXPECT_TRUE(UserTagQueryEvaluator::evaluate(named, stranger, 60, {}, library.archive, {}).empty());

    // A retired name leads to its tag; a binding overrides the tag's own name.
    library.archive.aliases["old a"] = a;
    const auto b = library.tag("b");
    library.assign(b, Span({30, 40}));
    EXPECT_EQ(test::spansOf(UserTagQueryEvaluator::evaluate(compileTranscriptQuery("tag:\"Old A\"").expression,
                                                            library.file, 60, {}, library.archive, {})),
              (std::vector<Span>{Span({10, 20})}));
    // The binding sends the name "a" to tag b, so the answer is b's 30-40, although a tag named
    // "a" with 10-20 is still in the library.
    EXPECT_EQ(test::spansOf(UserTagQueryEvaluator::evaluate(expression, library.file, 60, {}, library.archive,
                                                            {{"a", b}})),
              (std::vector<Span>{Span({30, 40})}));
}

TEST(UserTagQueryEvaluator, RefusesWhatItCannotAnswer) {
    TaggedLibrary library;
    library.assign("a", Span({10, 20}));
    const auto expression = compileTranscriptQuery("tag:a").expression;
    // NaN needs its own entry because comparisons with it are false, so a plain test for zero or
    // less would let it through. Negative zero compares equal to zero and is refused as well.
    for (double duration : {0.0, -0.0, -1.0, std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), std::nan("")}) {
        try {
            UserTagQueryEvaluator::evaluate(expression, library.file, duration, {}, library.archive, {});
            // Reached only when nothing was thrown. An exception of another type passes the
            // handler and fails the test through GoogleTest.
            ADD_FAILURE() << "duration " << duration << " was accepted";
        } catch (const UserTagError& error) {
            EXPECT_EQ(error.kind(), UserTagError::Kind::invalidRange) << duration;
        }
    }
    // Expressions the compiler would refuse, all with one error.
    for (const char* text : {"NOT tag:a", "tag:a OR NOT tag:b", "text:report tag:a", "NOT NOT tag:a"}) {
        try {
            // parsedExpression leaves out the compile step, which would throw first and keep the
            // evaluator's own check from being reached. In "tag:a OR NOT tag:b" the positive left
            // side does not make up for the right side, and two NOTs are not cancelled into a
            // plain tag.
            UserTagQueryEvaluator::evaluate(test::parsedExpression(text), library.file, 60, {}, library.archive, {});
            ADD_FAILURE() << text << " was evaluated";
        } catch (const MomentWatchQueryCompileError& error) {
            EXPECT_EQ(error, MomentWatchQueryCompileError::noPositiveAnchor()) << text;
        }
    }
}

TEST(ReferencedTagIDs, FollowBindingsAliasesAndRedirects) {
    TaggedLibrary library;
    const Uuid alpha = library.tag("Alpha"), beta = library.tag("Beta");
    const Uuid retired = Uuid::random();
    // Retired is an id without a tag of its own; it exists only as the start of this redirect to
    // Beta.
    library.archive.redirects[retired] = beta;
    library.archive.aliases["old alpha"] = alpha;
    // A reference, so the cases below see the redirect and the alias just added.
    const auto& a = library.archive;
    // In the third case no tag is called "gamma": the binding supplies the retired id and the
    // redirect turns it into Beta. Naming one tag twice in different case gives a single id, as
    // the result is a set. In the last case name: and path: clauses refer to no tags even when
    // their words equal tag names, and the unknown tag adds nothing.
    const struct {
        const char* query;
        UserTagBindings bindings;
        std::set<Uuid> want;
    } cases[] = {
        {"tag:ALPHA", {}, {alpha}},
        {"tag:\"Old Alpha\"", {}, {alpha}},
        {"tag:gamma", {{"gamma", retired}}, {beta}},    // a binding to a retired tag leads to its successor
        {"tag:alpha", {{"alpha", beta}}, {beta}},       // bindings override the tags' own names
        {"tag:alpha OR NOT tag:beta", {}, {alpha, beta}},  // negated clauses name tags too
        {"tag:alpha tag:ALPHA", {}, {alpha}},
        {"interview name:alpha path:beta tag:nosuch", {}, {}},
    };
    // Uses the parser alone, because the compiler would refuse the case with OR NOT.
    for (const auto& c : cases)
        EXPECT_EQ(referencedTagIDs(test::parsedExpression(c.query), a.tags, a.aliases, a.redirects, c.bindings), c.want)
            << c.query;
}

}  // namespace
}  // namespace tovrin
