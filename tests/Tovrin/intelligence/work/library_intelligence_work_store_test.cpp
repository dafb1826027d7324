/*
 * Drives the intelligence work store against a SQLite database and checks three things after a
 * call: the row it returns, the row it stored and the events it appended. A row moves from planned
 * through queued and running to a settled state, and the tests reach a starting point with fixture
 * helpers or direct SQL. Callers hold copies of rows, and the store compares a copy's generation,
 * recipe, state and run with the stored row, so a copy taken before a later write may be refused.
 * Refusal tests compare a snapshot from before the call with one after it, so a partial write
 * would show.
 */
#include "work_test_support.h"

#include <thread>

namespace tovrin {
namespace {

using test::at;
using test::expectStoreError;
using Kind = LibraryStoreError::Kind;
using S = LibraryIntelligenceState;
using P = LibraryIntelligencePriority;
using W = LibraryIntelligenceWorkScale;

// Gives every test three assets with two revisions each, so a test can plan work for a revision
// other than the first without further setup.
class WorkStore : public test::WorkStoreFixture {
protected:
    void SetUp() override {
        WorkStoreFixture::SetUp();
        for (const char* asset : {"a", "b", "c"}) {
            addAsset(asset, firstRevision(asset));
            addAsset(asset, std::string(asset) == "a" ? "r2" : std::string(asset) + "-r2", false);
        }
    }
    // The instants are whole seconds apart, so an assertion on a date shows which call wrote it.
    const SystemTime t0 = at("2026-03-01 08:00:00.000");
    const SystemTime t1 = at("2026-03-01 08:00:01.000");
    const SystemTime t2 = at("2026-03-01 08:00:02.000");

    // Moves an item through the generic transition, given its current row.
    LibraryIntelligenceWork move(const LibraryIntelligenceWork& row, S to, SystemTime now,
                                 std::optional<std::string> code = std::nullopt,
                                 std::optional<IntelligenceBytes> artifact = std::nullopt) const {
        // Every guard value comes from the row passed in, not from a fresh read. A test that
        // passes an outdated row therefore exercises the store's refusal, and one that continues
        // must pass the row returned by the previous step.
        return work->transitionIntelligenceWork(row.assetID, row.capabilityID, row.generation, row.recipeIdentifier,
                                                row.revisionID, row.state, row.run(), to, now, code, artifact, "test");
    }
};

// Planning again is a no-op while the same recipe and revision are planned, queued, running or
// succeeded. The other four states, or a different recipe or revision, replace the row.
TEST_F(WorkStore, PlanNoOpAndReplacementRules) {
    struct Case {
        S state;
        const char* recipe;
        const char* revision;
        bool replaced;
        std::int64_t attemptsAfter;
    };
    // The stored row has 2 attempts.
    const std::vector<Case> cases = {
        {S::planned, "recipe-1", "r1", false, 2},   {S::queued, "recipe-1", "r1", false, 2},
        {S::running, "recipe-1", "r1", false, 2},   {S::succeeded, "recipe-1", "r1", false, 2},
        {S::failed, "recipe-1", "r1", true, 2},     {S::deferred, "recipe-1", "r1", true, 2},
        {S::cancelled, "recipe-1", "r1", true, 2},  {S::stale, "recipe-1", "r1", true, 2},
        {S::queued, "recipe-2", "r1", true, 0},     {S::running, "recipe-1", "r2", true, 0},
        {S::failed, "recipe-2", "r1", true, 0},     {S::succeeded, "recipe-1", "r2", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.state)) + " " + c.recipe + " " + c.revision);
        // Both tables are emptied for each case, because the event list is later compared as a
        // whole and leftovers from the previous case would break it.
        sql("DELETE FROM intelligence_state; DELETE FROM intelligence_events");
        work->planIntelligenceWork("a", "transcription", "recipe-1", "r1", P::nearline, W::small, t0, "test");
        // SQL sets the state directly, so each case starts with 2 attempts at generation 4 without
        // walking through real transitions. The update needs no WHERE clause because only one row
        // exists here.
        sql(std::string("UPDATE intelligence_state SET state = '") + rawValue(c.state) +
            "', attempt_count = 2, generation = 4");
        const std::string before = snapshot();
        const auto row = work->planIntelligenceWork("a", "transcription", c.recipe, c.revision, P::interactive,
                                                    W::sustained, t1, "pipeline");
        // The repeated plan asks for interactive and sustained, yet the row keeps nearline and
        // small. A no-op does not merge in the new priority or scale, and it writes no event
        // either.
        if (!c.replaced) {
            EXPECT_EQ(snapshot(), before);
            EXPECT_EQ(row.state, c.state);
            EXPECT_EQ(row.generation, 4);
            EXPECT_EQ(row.priority, P::nearline);
            EXPECT_EQ(row.workScale, W::small);
            continue;
        }
        EXPECT_EQ(row.state, S::planned);
        EXPECT_EQ(row.generation, 5);
        // Attempts survive a retry of the same recipe and revision, so a failed row keeps its 2. A
        // new recipe or revision is different work and starts again at 0, while the generation
        // goes from 4 to 5 in both situations.
        EXPECT_EQ(row.attemptCount, c.attemptsAfter);
        EXPECT_EQ(row.priority, P::interactive);
        EXPECT_EQ(row.workScale, W::sustained);
        EXPECT_EQ(row.queuedAt, std::nullopt);
        EXPECT_EQ(row.settledAt, std::nullopt);
        EXPECT_EQ(row.failureCode, std::nullopt);
        EXPECT_EQ(*work->intelligenceWork("a", "transcription"), row);
        // Each text holds the event kind, source, failure code or a dash, and generation. A
        // replacement writes two events: superseded with the old generation 4, then planned with
        // the new generation 5.
        EXPECT_EQ(events(), (std::vector<std::string>{"planned test - 0", "superseded pipeline - 4",
                                                      "planned pipeline - 5"}));
        // Skipping the newest event reaches the superseded one. It must describe the work that was
        // replaced, so it reads r1 and recipe-1 even in the cases that plan r2 or recipe-2.
        EXPECT_EQ(scalar("SELECT revision_id || recipe_identifier FROM intelligence_events ORDER BY event_id DESC"
                         " LIMIT 1 OFFSET 1"),
                  "r1recipe-1");
    }
}

TEST_F(WorkStore, ReplanWhileRunningRefusesTheLateResult) {
    const auto live = running("a", "transcription", t0);
    // Only the revision differs from the running row, which is enough to replace it in the middle
    // of a run. The generation increases by one, and that is what later separates the old run from
    // the new plan.
    const auto replanned =
        work->planIntelligenceWork("a", "transcription", "recipe-1", "r2", P::nearline, W::small, t1, "test");
    EXPECT_EQ(replanned.generation, live.generation + 1);
    EXPECT_EQ(replanned.attemptCount, 0);
    const std::string before = snapshot();
    // The worker still holds the row from before the replan. Its success must not settle the new
    // plan, so the old generation is refused and the artifact byte is never stored.
    expectStoreError(Kind::staleIntelligenceGeneration,
                     [&] { move(live, S::succeeded, t2, std::nullopt, IntelligenceBytes{1}); });
    EXPECT_EQ(snapshot(), before);
}

// Several cases break more than one guard at once, and the error kind reveals which is checked
// first. The order is identifiers, the state pair, artifact size, the row with its generation and
// recipe, the stored state, and last the run.
TEST_F(WorkStore, TransitionGuardOrder) {
    const auto row = running("a", "transcription", t0);
    // One byte over the limit: 8192 bytes are accepted at the end of this test, 8193 are refused.
    const IntelligenceBytes big(8193, 'x');
    struct Case {
        const char* name;
        std::function<void()> call;
        Kind kind;
    };
    auto call = [&](std::string asset, std::int64_t generation, std::string recipe, S from,
                    std::optional<LibraryIntelligenceRun> run, S to, std::optional<IntelligenceBytes> artifact,
                    std::string source = "test") {
        // The arguments are captured by value because the returned function runs in the loop
        // below, long after this helper's parameters are gone.
        return [=, this] {
            work->transitionIntelligenceWork(asset, "transcription", generation, recipe, "r1", from, run, to, t1,
                                             std::nullopt, artifact, source);
        };
    };
    // The stored row is running at generation 0 with 1 attempt, queued at t0. For example,
    // "generation beats state" passes generation 1 and from-state queued, both wrong, and must
    // report the generation. The last two cases match in everything except the run: 2 attempts
    // instead of 1, then t1 instead of t0.
    const std::vector<Case> cases = {
        {"empty source beats everything", call("a", 9, "recipe-1", S::failed, {}, S::queued, big, ""), Kind::invalidIdentifier},
        {"empty asset", call("", 0, "recipe-1", S::running, {}, S::failed, {}), Kind::invalidIdentifier},
        {"pair beats size", call("a", 9, "recipe-1", S::failed, {}, S::queued, big), Kind::invalidIntelligenceTransition},
        {"succeeded to queued", call("a", 0, "recipe-1", S::succeeded, {}, S::queued, {}), Kind::invalidIntelligenceTransition},
        {"size beats row", call("zzz", 0, "recipe-1", S::running, {}, S::failed, big), Kind::artifactReferenceTooLarge},
        {"no row", call("b", 0, "recipe-1", S::running, {}, S::failed, {}), Kind::staleIntelligenceGeneration},
        {"generation beats state", call("a", 1, "recipe-1", S::queued, {}, S::running, {}), Kind::staleIntelligenceGeneration},
        {"recipe", call("a", 0, "recipe-2", S::running, {}, S::failed, {}), Kind::staleIntelligenceGeneration},
        {"from-state", call("a", 0, "recipe-1", S::queued, {}, S::running, {}), Kind::invalidIntelligenceTransition},
        {"state beats run", call("a", 0, "recipe-1", S::queued, LibraryIntelligenceRun{7, {}}, S::running, {}),
         Kind::invalidIntelligenceTransition},
        {"run attempts", call("a", 0, "recipe-1", S::running, LibraryIntelligenceRun{2, row.queuedAt}, S::failed, {}),
         Kind::staleIntelligenceGeneration},
        {"run date", call("a", 0, "recipe-1", S::running, LibraryIntelligenceRun{1, t1}, S::failed, {}),
         Kind::staleIntelligenceGeneration},
    };
    const std::string before = snapshot();
    for (const auto& c : cases) {
        expectStoreError(c.kind, c.call, c.name);
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    // The live run with an 8192-byte reference is accepted.
    const auto done = move(row, S::succeeded, t1, std::nullopt, IntelligenceBytes(8192, 'y'));
    EXPECT_EQ(done.artifactReference->size(), 8192u);
}

TEST_F(WorkStore, TransitionWritesColumnsAndEvent) {
    const auto row = running("a", "transcription", t0);
    // An artifact is passed on purpose although the target is deferred. The returned row has none,
    // because this state does not keep a reference.
    const auto deferred = move(row, S::deferred, t1, std::string("ownership-handoff"), IntelligenceBytes{1});
    EXPECT_EQ(deferred.failureCode, std::optional<std::string>("ownership-handoff"));
    EXPECT_EQ(deferred.settledAt, t1);
    EXPECT_EQ(deferred.artifactReference, std::nullopt);
    EXPECT_EQ(deferred.attemptCount, 1);
    EXPECT_EQ(*work->intelligenceWork("a", "transcription"), deferred);
    EXPECT_EQ(events().back(), "deferred test ownership-handoff 0");
    // The event carries the time given to the transition, not the time at which the test runs.
    EXPECT_EQ(scalar("SELECT occurred_at FROM intelligence_events ORDER BY event_id DESC LIMIT 1"),
              "2026-03-01 08:00:01.000");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM intelligence_events WHERE context_json IS NOT NULL"), "0");
}

TEST_F(WorkStore, ReturnedRowEqualsStoredRowBelowAMillisecond) {
    // 1234 microseconds is 1.234 ms, while dates are stored as text with three decimals. The
    // returned row must already carry the shortened date; otherwise its queue date would differ
    // from the stored one and the run check would refuse the caller's own row.
    const SystemTime fine = t0 + std::chrono::microseconds(1234);
    const auto q = queued("a", "transcription", fine);
    EXPECT_EQ(*work->intelligenceWork("a", "transcription"), q);
    // The run from the returned row still matches the stored one.
    const auto started = work->startIntelligenceWork(q, fine, "test");
    ASSERT_TRUE(started);
    EXPECT_NO_THROW(move(*started, S::succeeded, fine));
}

TEST_F(WorkStore, ClaimIsGuardedAndConcurrentClaimsWinOnce) {
    const auto q = queued("a", "transcription", t0);
    auto other = q;
    // The stored generation is 0. A claim that does not match returns an empty optional instead of
    // throwing, since losing a claim is an ordinary outcome for a scheduler.
    other.generation = 3;
    EXPECT_EQ(work->startIntelligenceWork(other, t1, "scheduler"), std::nullopt);
    auto missing = q;
    missing.assetID = "b";
    EXPECT_EQ(work->startIntelligenceWork(missing, t1, "scheduler"), std::nullopt);

    // Two stores on the same file, as two processes would open it.
    LibraryStore second = LibraryStore::open(folder / "library.sqlite");
    LibraryIntelligenceWorkStore secondWork(second);
    // Each thread writes its own optional, and both are read only after the joins, so the test
    // needs no lock of its own.
    std::optional<LibraryIntelligenceWork> first, late;
    std::thread one([&] { first = work->startIntelligenceWork(q, t1, "scheduler"); });
    std::thread two([&] { late = secondWork.startIntelligenceWork(q, t1, "scheduler"); });
    one.join();
    two.join();
    // Exactly one claim may succeed. Comparing the two flags for inequality rejects both a double
    // win and a double loss, whichever thread arrives first.
    EXPECT_NE(first.has_value(), late.has_value());
    const auto& winner = first ? *first : *late;
    EXPECT_EQ(winner.state, S::running);
    EXPECT_EQ(winner.attemptCount, 1);
    EXPECT_EQ(winner.startedAt, t1);
    // A claim sets the start date but leaves the queue date alone, because that date is part of
    // the run's identity.
    EXPECT_EQ(winner.queuedAt, t0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM intelligence_events WHERE event_kind = 'running'"), "1");
}

// The new queue date is the later of the current time and the old queue date plus 10 ms. Queued at
// t0 and requeued at t2, it becomes t2; queued at t2 and requeued at t2, it becomes t2 plus 10 ms.
// It moves forward even when the old date lies in the future.
TEST_F(WorkStore, CloudRequeueGivesTheAttemptBackAndSortsLater) {
    struct Case {
        const char* name;
        SystemTime queuedAt;
        SystemTime now;
        SystemTime expected;
    };
    const std::vector<Case> cases = {
        {"queued long ago", t0, t2, t2},
        {"queued a moment ago", t2, t2, t2 + std::chrono::milliseconds(10)},
        {"queued in the future", t2 + std::chrono::hours(1), t2, t2 + std::chrono::hours(1) + std::chrono::milliseconds(10)},
    };
    for (const auto& c : cases) {
        // Only the state table is cleared, so events pile up over the cases. That is why the check
        // below looks at the last event alone.
        sql("DELETE FROM intelligence_state");
        const auto row = running("a", "transcription", c.queuedAt);
        const auto requeued = work->requeueForCloudInput(row, c.now);
        EXPECT_EQ(requeued.state, S::queued) << c.name;
        // The claim had raised the count to 1. Missing cloud input does not use up an attempt, so
        // the count returns to 0.
        EXPECT_EQ(requeued.attemptCount, 0) << c.name;
        EXPECT_EQ(requeued.queuedAt, c.expected) << c.name;
        EXPECT_EQ(requeued.startedAt, std::nullopt) << c.name;
        EXPECT_EQ(events().back(), "queued cloud-input-deferral cloud-input-unavailable 0") << c.name;
    }
    // A held copy that is not running, or an outdated run, is refused without writing.
    const auto current = *work->intelligenceWork("a", "transcription");
    const std::string before = snapshot();
    expectStoreError(Kind::staleIntelligenceGeneration, [&] { work->requeueForCloudInput(current, t2); }, "queued");
    auto old = current;
    // The copy now claims to be running, which gets it past a check of the held state. The stored
    // row is still queued, so the call must be refused on that comparison instead.
    old.state = S::running;
    expectStoreError(Kind::staleIntelligenceGeneration, [&] { work->requeueForCloudInput(old, t2); }, "stored queued");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WorkStore, InterruptionRecoveryAndCompletion) {
    // With nothing running, the call returns 0 instead of failing, so recovery can run on an empty
    // queue.
    EXPECT_EQ(work->markInterruptedIntelligenceWork(std::nullopt, t0, "recovery"), 0);
    const auto a = running("a", "transcription", t0);
    running("b", "transcription", t0);
    running("c", "visual-search", t0);
    // The capability filter settles a and b only. The visual-search row of c stays running, and a
    // later step depends on that.
    EXPECT_EQ(work->markInterruptedIntelligenceWork(std::string("transcription"), t1, "recovery"), 2);
    const auto listed = work->interruptedIntelligenceWork("transcription");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].assetID, "a");
    EXPECT_EQ(listed[0].attemptCount, 1);
    EXPECT_EQ(listed[0].settledAt, t1);
    EXPECT_EQ(listed[0].failureCode, std::optional<std::string>("interrupted"));
    EXPECT_EQ(events().back(), "deferred recovery interrupted 0");

    // Completion needs the row exactly as listed.
    auto changed = listed[0];
    changed.attemptCount = 5;
    const std::string before = snapshot();
    expectStoreError(Kind::staleIntelligenceGeneration,
                     [&] { work->completeInterruptedIntelligenceWork(changed, t2, {1}, "recovery"); }, "changed");
    // This row is exactly as listed, so the artifact size is the only reason left to refuse it.
    expectStoreError(Kind::artifactReferenceTooLarge, [&] {
        work->completeInterruptedIntelligenceWork(listed[0], t2, IntelligenceBytes(8193, 1), "recovery");
    }, "too large");
    EXPECT_EQ(snapshot(), before);
    // Completion moves the deferred row to succeeded, a step the generic transition table does not
    // allow. It clears the interrupted code and moves the settled date from t1 to t2, but keeps
    // the start date of the original run.
    const auto done = work->completeInterruptedIntelligenceWork(listed[0], t2, IntelligenceBytes(8192, 1), "recovery");
    EXPECT_EQ(done.state, S::succeeded);
    EXPECT_EQ(done.failureCode, std::nullopt);
    EXPECT_EQ(done.settledAt, t2);
    EXPECT_EQ(done.startedAt, a.startedAt);

    // Deferred for another reason: completion is an invalid transition.
    const auto c = *work->intelligenceWork("c", "visual-search");
    const auto handoff = move(c, S::deferred, t1, std::string("ownership-handoff"));
    expectStoreError(Kind::invalidIntelligenceTransition,
                     [&] { work->completeInterruptedIntelligenceWork(handoff, t2, {1}, "recovery"); }, "handoff");

    // Requeue by code: only the matching code moves, attempts are given back.
    EXPECT_EQ(work->requeueDeferredIntelligenceWork({}, "interrupted", t2, "owner"), 0);
    // Both capabilities are named, yet only b moves: a has already succeeded, and c was deferred
    // under another code.
    EXPECT_EQ(work->requeueDeferredIntelligenceWork({"visual-search", "transcription"}, "interrupted", t2, "owner"), 1);
    const auto b = *work->intelligenceWork("b", "transcription");
    EXPECT_EQ(b.state, S::queued);
    EXPECT_EQ(b.attemptCount, 0);
    EXPECT_EQ(b.queuedAt, t2);
    EXPECT_EQ(work->intelligenceWork("c", "visual-search")->state, S::deferred);
    EXPECT_EQ(work->requeueDeferredIntelligenceWork({"visual-search"}, "ownership-handoff", t2, "intelligence-owner-start"), 1);
    // The requeue event shows a dash for the code, so the reason for the earlier deferral is not
    // carried into it.
    EXPECT_EQ(events().back(), "queued intelligence-owner-start - 0");
}

TEST_F(WorkStore, PromoteAndMarkStale) {
    queued("a", "transcription", t0, P::interactive);
    queued("b", "transcription", t0, P::nearline);
    queued("c", "transcription", t0, P::maintenance);
    const auto eventCount = events().size();
    // The row of a is already interactive. It counts towards the result, but since its priority
    // does not change, no event is written.
    EXPECT_EQ(work->promoteQueuedIntelligenceWork("transcription", std::set<std::string>{"a"}, t1, "jobs-run-now"), 1);
    EXPECT_EQ(events().size(), eventCount);
    EXPECT_EQ(work->promoteQueuedIntelligenceWork("transcription", std::set<std::string>{}, t1, "jobs-run-now"), 0);
    // No set at all means every queued row of the capability, whereas the empty set above selects
    // none. All 3 rows are counted, but only b and c change priority, hence 2 new events.
    EXPECT_EQ(work->promoteQueuedIntelligenceWork("transcription", std::nullopt, t1, "jobs-run-now"), 3);
    EXPECT_EQ(events().size(), eventCount + 2);
    EXPECT_EQ(events().back(), "run-now jobs-run-now - 0");
    EXPECT_EQ(work->intelligenceWork("c", "transcription")->priority, P::interactive);

    // Rows are read again before the claim rather than reused from the setup, so the copies
    // include the promotion.
    const auto a = *work->startIntelligenceWork(*work->intelligenceWork("a", "transcription"), t1, "s");
    move(a, S::succeeded, t1, std::nullopt, IntelligenceBytes{4});
    const auto b = *work->startIntelligenceWork(*work->intelligenceWork("b", "transcription"), t1, "s");
    move(b, S::failed, t1, std::string("capability-execution-failed"));
    EXPECT_EQ(work->markIntelligenceWorkStale("transcription", {}, t2, "visual-search-missing-artifact"), 0);
    // Here b has failed and c is still queued. Only succeeded work becomes stale through this
    // call, so naming them changes nothing, and the next call marks a alone.
    EXPECT_EQ(work->markIntelligenceWorkStale("transcription", {"b", "c"}, t2, "visual-search-missing-artifact"), 0);
    EXPECT_EQ(work->markIntelligenceWorkStale("transcription", {"a", "b", "c"}, t2, "visual-search-missing-artifact"), 1);
    const auto staleA = *work->intelligenceWork("a", "transcription");
    EXPECT_EQ(staleA.state, S::stale);
    EXPECT_EQ(staleA.artifactReference, std::nullopt);
    EXPECT_EQ(staleA.settledAt, t2);
}

TEST_F(WorkStore, TrimKeepsTheNewestTenThousandIds) {
    // Events 1..10,005, then one more write appends 10,006.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10005)"
        " INSERT INTO intelligence_events (event_id, event_kind, occurred_at, source) SELECT i, 'planned',"
        " '2026-01-01 00:00:00.000', 'seed' FROM n");
    // No row is interrupted, yet the trim still runs. The highest id is 10005, so ids up to 5 go
    // and 6 to 10005 remain, exactly 10000 events.
    EXPECT_EQ(work->markInterruptedIntelligenceWork(std::nullopt, t0, "recovery"), 0);
    EXPECT_EQ(scalar("SELECT MIN(event_id) || '-' || MAX(event_id) || ':' || COUNT(*) FROM intelligence_events"),
              "6-10005:10000");
    work->planIntelligenceWork("a", "transcription", "recipe-1", "r1", P::nearline, W::small, t0, "test");
    EXPECT_EQ(scalar("SELECT MIN(event_id) || '-' || MAX(event_id) || ':' || COUNT(*) FROM intelligence_events"),
              "7-10006:10000");
    // With gaps, fewer remain.
    sql("DELETE FROM intelligence_events WHERE event_id BETWEEN 5000 AND 5999");
    work->planIntelligenceWork("b", "transcription", "recipe-1", "b-r1", P::nearline, W::small, t0, "test");
    EXPECT_EQ(scalar("SELECT MIN(event_id) || '-' || MAX(event_id) || ':' || COUNT(*) FROM intelligence_events"),
              "8-10007:9000");
}

// Priority comes before age: a has the earliest queue date but maintenance priority, so it is
// last. The three nearline rows share t1 and are inserted in the reverse of the expected order, so
// insertion order cannot pass for the tie-break.
TEST_F(WorkStore, QueueClaimOrder) {
    addDirectory("d1", "/media/On");
    addDirectory("d2", "/media/Off", "offline");
    addLocation("a", "d2", "/media/Off/a.mov");
    addLocation("b", "d1", "/media/On/b.mov");
    addLocation("c", "d1", "/media/On/c.mov");
    queued("c", "visual-search", t1, P::nearline);
    queued("b", "visual-search", t1, P::nearline);
    queued("b", "transcription", t1, P::nearline);
    queued("a", "transcription", t0, P::maintenance);
    queued("c", "transcription", t2, P::interactive);
    auto ids = [](const std::vector<LibraryIntelligenceWork>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.assetID + "/" + r.capabilityID);
        return out;
    };
    EXPECT_EQ(ids(work->queuedIntelligenceWork(std::nullopt, false, 32, 0)),
              (std::vector<std::string>{"c/transcription", "b/transcription", "b/visual-search", "c/visual-search",
                                        "a/transcription"}));
    // The limit is 2 and the offset 1, so the interactive row is skipped and the next two follow.
    EXPECT_EQ(ids(work->queuedIntelligenceWork(std::nullopt, false, 2, 1)),
              (std::vector<std::string>{"b/transcription", "b/visual-search"}));
    // With the flag set, a disappears because its only location is in an offline directory. The
    // filter removes the visual-search rows.
    EXPECT_EQ(ids(work->queuedIntelligenceWork(std::string("transcription"), true, 32, 0)),
              (std::vector<std::string>{"c/transcription", "b/transcription"}));
}

TEST_F(WorkStore, QueueSummaryJoins) {
    addDirectory("on", "/media/On");
    addDirectory("late", "/media/Late");
    addDirectory("off", "/media/Off", "offline");
    addDirectory("disabled", "/media/Disabled");
    for (const char* d : {"on", "late", "off"}) enable(d, "transcription");
    enable("disabled", "transcription", false);
    addLocation("a", "on", "/media/On/a.wav");
    addLocation("a", "late", "/media/Late/a.wav");
    addLocation("b", "late", "/media/Late/b.wav");
    addLocation("c", "off", "/media/Off/c.wav");
    addLocation("c", "disabled", "/media/Disabled/c.wav");
    queued("b", "transcription", t0);
    queued("a", "transcription", t1);
    queued("c", "transcription", t0);
    // The count is of assets, not locations: a has two locations but counts once, which gives 2
    // with b. Nothing of c counts, as one of its directories is offline and the other has the
    // capability disabled. Late holds both assets but is listed once.
    EXPECT_EQ(work->intelligenceQueueSummary("transcription"),
              (LibraryIntelligenceQueueSummary{2, {"/media/Late", "/media/On"}}));

    // Old revision: planned for r2 while r1 is current.
    sql("DELETE FROM intelligence_state");
    queued("a", "transcription", t0, P::nearline, "r2");
    EXPECT_EQ(work->intelligenceQueueSummary("transcription"), (LibraryIntelligenceQueueSummary{0, {}}));
    EXPECT_EQ(work->intelligenceQueueSummary("visual-search"), (LibraryIntelligenceQueueSummary{0, {}}));
}

TEST_F(WorkStore, IdentifierGuardsAndCounterLimits) {
    const std::string before = snapshot();
    expectStoreError(Kind::invalidIdentifier, [&] {
        work->planIntelligenceWork("a", "transcription", "", "r1", P::nearline, W::small, t0, "test");
    }, "plan recipe");
    expectStoreError(Kind::invalidIdentifier, [&] { work->markInterruptedIntelligenceWork(std::nullopt, t0, ""); }, "source");
    // A set holding an empty identifier is an error, unlike an empty set, which simply selects
    // nothing.
    expectStoreError(Kind::invalidIdentifier, [&] { work->requeueDeferredIntelligenceWork({""}, "x", t0, "s"); }, "set");
    expectStoreError(Kind::invalidIdentifier, [&] { work->markIntelligenceWorkStale("", {"a"}, t0, "s"); }, "stale");
    expectStoreError(Kind::invalidIdentifier, [&] { work->intelligenceQueueSummary(""); }, "summary");
    expectStoreError(Kind::invalidIdentifier, [&] { work->interruptedIntelligenceWork(""); }, "interrupted");
    EXPECT_EQ(snapshot(), before);

    work->planIntelligenceWork("a", "transcription", "recipe-1", "r1", P::nearline, W::small, t0, "test");
    // The row must be failed, because the same plan over a queued row would be a no-op and never
    // touch the generation. Replacing it needs the generation plus one, which does not fit in 64
    // bits, so the call throws instead of wrapping round.
    sql("UPDATE intelligence_state SET state = 'failed', generation = 9223372036854775807");
    const std::string full = snapshot();
    EXPECT_THROW(work->planIntelligenceWork("a", "transcription", "recipe-1", "r1", P::nearline, W::small, t1, "test"),
                 std::overflow_error);
    sql("UPDATE intelligence_state SET state = 'queued', generation = 0, attempt_count = 9223372036854775807");
    const std::string saturated = snapshot();
    // The row is read after the SQL edit, so the claim's guards match and the failure comes from
    // adding one to the attempt count. The snapshot below shows that the row is not left half
    // claimed.
    EXPECT_THROW(work->startIntelligenceWork(*work->intelligenceWork("a", "transcription"), t1, "s"),
                 std::overflow_error);
    EXPECT_EQ(snapshot(), saturated);
    EXPECT_NE(full, saturated);
}

}  // namespace
}  // namespace tovrin
