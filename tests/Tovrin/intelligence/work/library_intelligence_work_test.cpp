/*
 * Checks the rules for work rows that need no database: which state changes are allowed, how enum
 * values map to text, which columns a transition sets or clears, what identifies a run, and how a
 * row is coded as JSON. The inputs are built in memory and passed straight to the functions. The
 * tables cover every state, so a new state or a changed rule has to be reflected here too.
 */
#include "Tovrin/intelligence/intelligence.h"

#include "TovrinIntelligenceCore/foundation/datetime_text.h"

#include "work_test_support.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using S = LibraryIntelligenceState;

using test::at;

TEST(LibraryIntelligenceState, AllowedTransitionTable) {
    // Every pair the generic transition may take; everything else is refused.
    const std::set<std::pair<S, S>> allowed = {
        {S::planned, S::queued},     {S::planned, S::cancelled},  {S::planned, S::stale},
        {S::queued, S::running},     {S::queued, S::deferred},    {S::queued, S::cancelled},
        {S::queued, S::stale},       {S::running, S::succeeded},  {S::running, S::failed},
        {S::running, S::deferred},   {S::running, S::cancelled},  {S::running, S::stale},
        {S::succeeded, S::stale},
    };
    int pairs = 0;
    for (S from : allLibraryIntelligenceStates())
        for (S to : allLibraryIntelligenceStates()) {
            ++pairs;
            EXPECT_EQ(isAllowedIntelligenceTransition(from, to), allowed.contains({from, to}))
                << rawValue(from) << " -> " << rawValue(to);
        }
    // Eight states give 8 times 8 pairs. The count fails if a state is added or dropped from the
    // list, which the comparison above could miss.
    EXPECT_EQ(pairs, 64);
    // Succeeded is settled as well but is left out, since it may still become stale. These four
    // have no way out through the generic transition.
    for (S settled : {S::failed, S::deferred, S::cancelled, S::stale})
        EXPECT_TRUE(allowedIntelligenceTransitions(settled).empty()) << rawValue(settled);
    // Comparing addresses shows that both calls return the same table rather than building a new
    // one each time.
    EXPECT_EQ(&allowedIntelligenceTransitions(), &allowedIntelligenceTransitions());
}

TEST(LibraryIntelligenceState, EnumerationTexts) {
    const std::vector<std::string> states = {"planned", "queued", "running", "succeeded",
                                             "failed",  "deferred", "cancelled", "stale"};
    const auto all = allLibraryIntelligenceStates();
    ASSERT_EQ(all.size(), states.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(rawValue(all[i]), states[i]);
        EXPECT_EQ(libraryIntelligenceStateFromRaw(states[i]), all[i]);
        // The list runs from the open states to the settled ones, and succeeded at index 3 is the
        // first settled state. Reordering the list would break this check.
        EXPECT_EQ(isSettled(all[i]), i >= 3) << states[i];
    }
    EXPECT_EQ(libraryIntelligenceStateFromRaw("Queued"), std::nullopt);
    // This word is used as an event kind in the log, but it is not a state a row can have.
    EXPECT_EQ(libraryIntelligenceStateFromRaw("superseded"), std::nullopt);
    const auto priorities = allLibraryIntelligencePriorities();
    ASSERT_EQ(priorities.size(), 3u);
    EXPECT_EQ(std::string(rawValue(priorities[2])), "maintenance");
    EXPECT_EQ(libraryIntelligencePriorityFromRaw("urgent"), std::nullopt);
    const auto scales = allLibraryIntelligenceWorkScales();
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_EQ(libraryIntelligenceWorkScaleFromRaw("small"), LibraryIntelligenceWorkScale::small);
    EXPECT_EQ(libraryIntelligenceWorkScaleFromRaw("Small"), std::nullopt);
}

// Each target state starts from the same row with every optional column filled, so a column that
// should be cleared cannot pass by having been empty already.
TEST(LibraryIntelligenceWork, TransitionColumnRules) {
    const SystemTime queued = at("2026-01-01 10:00:00.000");
    const SystemTime started = at("2026-01-01 10:01:00.000");
    const SystemTime settled = at("2026-01-01 10:02:00.000");
    const SystemTime now = at("2026-01-01 11:00:00.500");
    LibraryIntelligenceWork before;
    before.assetID = "asset";
    before.capabilityID = "transcription";
    before.recipeIdentifier = "r";
    before.revisionID = "rev";
    before.attemptCount = 2;
    before.queuedAt = queued;
    before.startedAt = started;
    before.settledAt = settled;
    before.failureCode = "old-code";
    before.artifactReference = IntelligenceBytes{1, 2};
    before.generation = 7;
    const IntelligenceBytes given{9};

    struct Expect {
        S to;
        std::int64_t attempts;
        std::optional<SystemTime> queuedAt, startedAt, settledAt;
        bool keepsGivenArtifact;
    };
    // Only queued renews the queue date, and only running renews the start date and adds an
    // attempt, 2 to 3. The first three states clear the settled date; the other five set it to the
    // current time.
    const std::vector<Expect> cases = {
        {S::planned, 2, queued, started, std::nullopt, false},
        {S::queued, 2, now, started, std::nullopt, false},
        {S::running, 3, queued, now, std::nullopt, false},
        {S::succeeded, 2, queued, started, now, true},
        {S::failed, 2, queued, started, now, true},
        {S::deferred, 2, queued, started, now, false},
        {S::cancelled, 2, queued, started, now, false},
        {S::stale, 2, queued, started, now, false},
    };
    for (const auto& c : cases) {
        // The function applies column rules without checking the pair. That is why planned can be
        // tested as a target, although no allowed pair leads to it.
        const auto after = applyIntelligenceTransition(before, c.to, now, std::string("code"), given);
        SCOPED_TRACE(rawValue(c.to));
        EXPECT_EQ(after.state, c.to);
        EXPECT_EQ(after.attemptCount, c.attempts);
        EXPECT_EQ(after.queuedAt, c.queuedAt);
        EXPECT_EQ(after.startedAt, c.startedAt);
        EXPECT_EQ(after.settledAt, c.settledAt);
        // The old bytes 1, 2 never survive. Succeeded and failed store the reference just given,
        // and the other states end with none even though one was passed.
        EXPECT_EQ(after.artifactReference, c.keepsGivenArtifact ? std::optional(given) : std::nullopt);
        EXPECT_EQ(after.failureCode, std::optional<std::string>("code"));
        EXPECT_EQ(after.generation, 7);
        EXPECT_EQ(after.priority, before.priority);
        EXPECT_EQ(after.revisionID, "rev");
        // No code clears the stored one.
        EXPECT_EQ(applyIntelligenceTransition(before, c.to, now, std::nullopt, std::nullopt).failureCode, std::nullopt);
    }
    auto full = before;
    full.attemptCount = std::numeric_limits<std::int64_t>::max();
    // Entering running adds one to the attempt count, so at the largest 64-bit value it must throw
    // rather than wrap to a negative number.
    EXPECT_THROW(applyIntelligenceTransition(full, S::running, now, std::nullopt, std::nullopt), std::overflow_error);
}

TEST(LibraryIntelligenceWork, RunIdentityAndCoding) {
    LibraryIntelligenceWork work;
    work.assetID = "a";
    work.capabilityID = "visual-search";
    work.recipeIdentifier = "clip-1";
    work.revisionID = "r";
    work.attemptCount = 1;
    work.queuedAt = at("2026-02-03 04:05:06.789");
    work.artifactReference = IntelligenceBytes{0x00, 0xff, 0x10};
    work.failureCode = "x";
    // A run is the attempt count together with the queue date. The count alone is not enough,
    // because a requeue can give the attempt back and the next claim then reaches 1 again. A queue
    // date 10 ms later, as in the third entry, is enough to tell the two apart.
    const struct {
        LibraryIntelligenceRun run;
        bool same;
    } runs[] = {
        {{1, at("2026-02-03 04:05:06.789")}, true},
        {{2, at("2026-02-03 04:05:06.789")}, false},
        {{1, at("2026-02-03 04:05:06.799")}, false},
        {{1, std::nullopt}, false},
    };
    for (const auto& r : runs) EXPECT_EQ(work.run() == r.run, r.same);
    EXPECT_EQ((LibraryIntelligenceRun{0, std::nullopt}), (LibraryIntelligenceRun{0, std::nullopt}));

    const Json coded = encodeIntelligenceWork(work);
    EXPECT_EQ(coded.at("queued_at"), "2026-02-03 04:05:06.789");
    // Bytes are written as two lowercase hex digits each, so the leading zero byte is kept as 00.
    EXPECT_EQ(coded.at("artifact_reference"), "00ff10");
    // An empty date is still written, as an explicit null; a missing key would make this lookup
    // throw.
    EXPECT_TRUE(coded.at("started_at").is_null());
    EXPECT_EQ(decodeIntelligenceWork(coded), work);
    Json bad = coded;
    // State names are matched with exact case, so a capital letter makes decoding fail instead of
    // falling back to a default state.
    bad["state"] = "Running";
    EXPECT_THROW(decodeIntelligenceWork(bad), json::DecodingError);
}

}  // namespace
}  // namespace tovrin
