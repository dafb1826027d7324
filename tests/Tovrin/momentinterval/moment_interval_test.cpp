/*
 * Checks the interval type from construction through padding, merging, ordering, hashing and JSON.
 * Construction and padding go through attempt, which turns a thrown error into a value, and
 * expectOutcome, which compares that value with the table row. Merging and decoding catch their
 * errors in place, because they return a list or throw another type. Negative zero recurs
 * throughout: it must be accepted as 0 and must not leak out as a sign.
 */
#include "Tovrin/momentinterval/moment_interval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tovrin {
namespace {

using K = MomentIntervalError::Kind;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

// The interval made, or the case that refused it.
struct Outcome {
    // attempt fills exactly one of the two members.
    std::optional<MomentInterval> interval;
    std::optional<K> error;
};

// Takes a callable rather than an interval so that the throwing work happens inside the try. Only
// MomentIntervalError is caught; another exception leaves the helper and fails the test.
template <typename Make>
Outcome attempt(Make make) {
    try {
        return {make(), std::nullopt};
    } catch (const MomentIntervalError& error) {
        return {std::nullopt, error.kind};
    }
}

// The error is compared first and fatally, so a refusal that was not expected stops here before
// the missing interval is read. A fatal failure returns from this helper only, and the calling
// loop goes on with its next row. The sign checks are separate because -0.0 == 0.0 holds, so
// equality alone would let a negative zero through.
void expectOutcome(const Outcome& got, std::optional<MomentInterval> interval, std::optional<K> error) {
    ASSERT_EQ(got.error, error) << (got.error ? momentIntervalErrorKindName(*got.error) : "no error");
    if (interval) {
        ASSERT_TRUE(got.interval);
        EXPECT_EQ(*got.interval, *interval);
        // Positive zero, not merely equal to zero.
        EXPECT_FALSE(std::signbit(got.interval->startSeconds()));
        EXPECT_FALSE(std::signbit(got.interval->endSeconds()));
    }
}

TEST(MomentInterval, MessagesAreTheCases) {
    const struct {
        K kind;
        const char* name;
        const char* message;
    } cases[] = {
        {K::nonFiniteEndpoint, "nonFiniteEndpoint", "Moment interval endpoints must be finite."},
        {K::negativeStart, "negativeStart", "A Moment cannot begin before the source media."},
        {K::endBeforeStart, "endBeforeStart", "A Moment cannot end before it begins."},
        {K::invalidMediaDuration, "invalidMediaDuration", "Media duration must be finite and nonnegative."},
        {K::invalidPadding, "invalidPadding", "Moment context must be finite and nonnegative."},
        {K::invalidTolerance, "invalidTolerance", "Interval tolerance must be finite and nonnegative."},
        {K::invalidMergeGap, "invalidMergeGap", "Moment merge gap must be finite and nonnegative."},
    };
    for (const auto& c : cases) {
        // STREQ compares the characters; comparing two const char* with EXPECT_EQ would compare
        // addresses.
        EXPECT_STREQ(MomentIntervalError(c.kind).what(), c.message);
        EXPECT_STREQ(momentIntervalErrorKindName(c.kind), c.name);
    }
}

TEST(MomentInterval, ConstructionChecksInOrder) {
    // Rows that break two rules at once fix the order of the checks: finite endpoints, then a
    // start not below 0, then an end not before the start. So (-1, -2) reports negativeStart
    // although its end also precedes its start.
    const struct {
        double start, end;
        std::optional<K> error;
    } cases[] = {
        {5, 5, std::nullopt},                // zero length is valid
        {-0.0, 0, std::nullopt},             // -0 is not below 0
        {0, -0.0, std::nullopt},             // and not after -0 either
        {-1, 2, K::negativeStart},
        {3, 2, K::endBeforeStart},
        {-1, -2, K::negativeStart},          // negative start wins over the order
        {kNaN, 2, K::nonFiniteEndpoint},
        {-kInf, 2, K::nonFiniteEndpoint},    // wins over negativeStart
        {2, kInf, K::nonFiniteEndpoint},
        {3, kNaN, K::nonFiniteEndpoint},     // NaN compares false, yet never passes
        {0, kMax, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.end);
        const auto got = attempt([&] { return MomentInterval(c.start, c.end); });
        // The expected interval is built only for rows without an error, since building it for the
        // others would throw here, outside attempt. Adding 0.0 turns -0.0 into +0.0 and leaves
        // other values as they are.
        expectOutcome(got, c.error ? std::nullopt : std::optional<MomentInterval>(MomentInterval(c.start + 0.0, c.end + 0.0)),
                      c.error);
    }
}

TEST(MomentInterval, PaddingWidensAndClamps) {
    // Context is added first and the result is then cut to the media: 10 - 15 becomes 0, and 20 +
    // 3 becomes 21 when the media lasts 21 s. An interval wholly past the end keeps no length, so
    // 120 to 130 in 100 s of media gives 100 to 100. Errors have an order too: the context, then
    // an end that overflows to infinity, then the duration. Cutting before the overflow check
    // would hide the infinity behind the duration.
    const struct {
        const char* what;
        MomentInterval interval;
        double before, after, duration;
        std::optional<MomentInterval> result;
        std::optional<K> error;
    } cases[] = {
        {"inside the media", {10, 20}, 2, 3, 100, MomentInterval(8, 23), std::nullopt},
        {"start stops at 0", {10, 20}, 15, 3, 100, MomentInterval(0, 23), std::nullopt},
        {"exactly to 0", {10, 20}, 10, 0, 100, MomentInterval(0, 20), std::nullopt},
        {"end clamped to the duration", {10, 20}, 2, 3, 21, MomentInterval(8, 21), std::nullopt},
        {"past the media's end collapses", {120, 130}, 0, 0, 100, MomentInterval(100, 100), std::nullopt},
        {"starting at the end collapses", {100, 130}, 0, 5, 100, MomentInterval(100, 100), std::nullopt},
        {"zero duration", {1, 2}, 1, 1, 0, MomentInterval(0, 0), std::nullopt},
        {"-0 duration counts as 0", {1, 2}, 0, 0, -0.0, MomentInterval(0, 0), std::nullopt},
        {"-0 context counts as 0", {1, 2}, -0.0, -0.0, 5, MomentInterval(1, 2), std::nullopt},
        {"negative context before", {10, 20}, -1, 0, 100, std::nullopt, K::invalidPadding},
        {"NaN context after", {10, 20}, 0, kNaN, 100, std::nullopt, K::invalidPadding},
        {"infinite context", {10, 20}, kInf, 0, 100, std::nullopt, K::invalidPadding},
        {"padding before the duration", {10, 20}, -1, 0, -1, std::nullopt, K::invalidPadding},
        {"negative duration", {10, 20}, 0, 0, -1, std::nullopt, K::invalidMediaDuration},
        {"NaN duration", {10, 20}, 0, 0, kNaN, std::nullopt, K::invalidMediaDuration},
        {"infinite duration", {10, 20}, 0, 0, kInf, std::nullopt, K::invalidMediaDuration},
        {"end overflows", {0, kMax}, 0, kMax, 100, std::nullopt, K::nonFiniteEndpoint},
        {"overflow before the duration", {0, kMax}, 0, kMax, -1, std::nullopt, K::nonFiniteEndpoint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectOutcome(attempt([&] { return c.interval.padded(c.before, c.after, c.duration); }), c.result, c.error);
    }
}

TEST(MomentInterval, MergingJoinsOverlapsAndGaps) {
    using List = std::vector<MomentInterval>;
    // The gap is inclusive: 1.5 - 1 is exactly 0.5 in binary, so 0.5 merges and 0.49 does not. In
    // the run with the larger end, 2-3 must not shorten 0-10; 9-12 then extends it to 12, and 13
    // lies beyond.
    const struct {
        const char* what;
        List input;
        double gap;
        // No value means the gap must be refused, even for an empty list, so the gap is checked
        // before any early return.
        std::optional<List> result;
    } cases[] = {
        {"empty with gap 0", {}, 0, List{}},
        {"exactly the gap apart merge", {{0, 1}, {1.5, 2}}, 0.5, List{{0, 2}}},
        {"just beyond the gap stay apart", {{0, 1}, {1.5, 2}}, 0.49, List{{0, 1}, {1.5, 2}}},
        {"contained", {{0, 5}, {1, 2}}, 0, List{{0, 5}}},
        {"touching merge with gap 0", {{0, 1}, {1, 2}}, 0, List{{0, 2}}},
        {"input order does not count", {{6, 7}, {1.5, 2}, {0, 1}}, 0.5, List{{0, 2}, {6, 7}}},
        {"a run keeps the larger end", {{0, 10}, {2, 3}, {9, 12}, {13, 14}}, 0, List{{0, 12}, {13, 14}}},
        {"zero-length ranges", {{3, 3}, {3, 3}, {4, 4}}, 0, List{{3, 3}, {4, 4}}},
        {"one", {{2, 3}}, 100, List{{2, 3}}},
        {"-0 gap accepted", {{0, 1}, {1, 2}}, -0.0, List{{0, 2}}},
        {"negative gap", {{0, 1}}, -1, std::nullopt},
        {"negative gap, empty list", {}, -1, std::nullopt},
        {"NaN gap, empty list", {}, kNaN, std::nullopt},
        {"infinite gap", {{0, 1}}, kInf, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.result) {
            EXPECT_EQ(MomentInterval::merged(c.input, c.gap), *c.result);
        } else {
            try {
                MomentInterval::merged(c.input, c.gap);
                // Without this line a call that fails to throw would pass unnoticed.
                ADD_FAILURE() << "merged";
            } catch (const MomentIntervalError& error) {
                EXPECT_EQ(error.kind, K::invalidMergeGap);
            }
        }
    }
}

TEST(MomentInterval, OrderAndHash) {
    std::vector<MomentInterval> list{{5, 6}, {1, 9}, {1, 2}, {0, 0}};
    // Sorting goes by start and then by end, so 1-2 comes before 1-9.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<MomentInterval>{{0, 0}, {1, 2}, {1, 9}, {5, 6}}));

    const std::hash<MomentInterval> hash;
    // Equal values must hash equally, yet -0.0 and 0.0 differ in their bits, so a hash of the raw
    // bits would break lookups in unordered containers.
    EXPECT_EQ(hash(MomentInterval(-0.0, -0.0)), hash(MomentInterval(0, 0)));
    std::unordered_set<MomentInterval> set{{1, 2}, {1, 2}, {-0.0, 3}, {0, 3}};
    // Four insertions leave two entries: 1-2 is repeated, and -0.0 to 3 equals 0 to 3.
    EXPECT_EQ(set.size(), 2u);
}

TEST(MomentInterval, JsonRoundTripAndRefusals) {
    const MomentInterval interval(12.5, 20);
    EXPECT_EQ(json::encodeCompact(encodeMomentInterval(interval)), R"({"endSeconds":20.0,"startSeconds":12.5})");
    EXPECT_EQ(decodeMomentInterval(encodeMomentInterval(interval)), interval);
    // 0.1 + 0.2 is 0.30000000000000004, and a third has no finite binary form. Text that rounds
    // either endpoint would decode to a different interval.
    const MomentInterval awkward(0.1 + 0.2, 1.0 / 3.0);
    EXPECT_EQ(decodeMomentInterval(json::parse(json::encodeCompact(encodeMomentInterval(awkward)))), awkward);
    // Whole numbers are accepted as seconds, and unknown keys are ignored.
    EXPECT_EQ(decodeMomentInterval(json::parse(R"({"startSeconds":1,"endSeconds":2,"extra":"ignored"})")),
              MomentInterval(1, 2));
    const MomentInterval negativeZero = decodeMomentInterval(json::parse(R"({"startSeconds":-0.0,"endSeconds":-0.0})"));
    EXPECT_FALSE(std::signbit(negativeZero.startSeconds()));
    EXPECT_EQ(json::encodeCompact(encodeMomentInterval(negativeZero)), R"({"endSeconds":0.0,"startSeconds":0.0})");

    using D = json::DecodingError::Kind;
    // Refusals by the interval's own rules arrive as dataCorrupted at endSeconds, even when the
    // start is the bad value. An absent key is missing, while a null one is a typeMismatch. The
    // row with a text start and no end shows that the start is read, and refused, before the end
    // is looked for.
    const struct {
        const char* text;
        D kind;
        json::CodingPath path;
        const char* description;
    } cases[] = {
        {R"({"startSeconds":4,"endSeconds":3})", D::dataCorrupted, {"endSeconds"}, "A Moment cannot end before it begins."},
        {R"({"startSeconds":-1,"endSeconds":3})", D::dataCorrupted, {"endSeconds"},
         "A Moment cannot begin before the source media."},
        {R"({"endSeconds":3})", D::missing, {"startSeconds"}, "missing key \"startSeconds\""},
        {R"({"startSeconds":"1","endSeconds":3})", D::typeMismatch, {"startSeconds"}, "\"startSeconds\" is not a number"},
        {R"({"startSeconds":1,"endSeconds":null})", D::typeMismatch, {"endSeconds"}, "\"endSeconds\" is not a number"},
        {R"({"startSeconds":"x"})", D::typeMismatch, {"startSeconds"}, "\"startSeconds\" is not a number"},  // start first
        {R"([1,2])", D::typeMismatch, {}, "a Moment interval is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            decodeMomentInterval(json::parse(c.text));
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            // Both paths are compared in encoded form; the array row expects an empty path because
            // the fault lies in the value itself.
            EXPECT_EQ(json::encodeCodingPath(error.codingPath()), json::encodeCodingPath(c.path));
            EXPECT_STREQ(error.what(), c.description);
        }
    }
    // Values that JSON text cannot hold but a built value can.
    try {
        // NaN is still a number, so it passes the type check and is refused by the finite-endpoint
        // rule, whose message must come through unchanged in the decoding error.
        decodeMomentInterval(Json{{"startSeconds", kNaN}, {"endSeconds", 1}});
        ADD_FAILURE() << "decoded";
    } catch (const json::DecodingError& error) {
        EXPECT_STREQ(error.what(), "Moment interval endpoints must be finite.");
    }
}

}  // namespace
}  // namespace tovrin
