/*
 * Drives a BackgroundActivityCenter through the life of its jobs: loading stored history,
 * starting, progress, settling, trimming, removal and clearing. Tests about loading write JSON to
 * m_history before makeCenter, because the center reads and tidies that file while it is being
 * built; the others call its methods and read the outcome from records(). The fixture's m_saves
 * gains an entry per save, and m_progressNow is the clock that throttles progress, so a test can
 * tell a change kept in memory from one written to disk and can move time without waiting.
 */
#include "jobs_test_support.h"

namespace tovrin {
namespace {

using testing::at;
using testing::writeText;

// Builds one history entry as the center reads it from disk. Times are plain seconds on the scale
// of at(), so an end of 3.0 loads as at(3). The optional flags canRunNow and canSkipCurrent are
// left out, which makes these entries also cover records that lack them.
Json settledJson(const Uuid& id, const char* kind, const char* title, const char* state, double started,
                 std::optional<double> ended) {
    Json object{{"id", id.string()},
                {"kind", kind},
                {"title", title},
                {"startedAt", started},
                {"state", state},
                {"outputs", Json::array()},
                {"capabilities",
                 {{"canCancel", false}, {"canPause", false}, {"canResume", false}, {"canRetry", false},
                  {"canRevealOutput", false}}}};
    // Without an end the key is absent rather than null, which is how the tests get a settled
    // record that has to be dated by its start.
    if (ended) object["endedAt"] = *ended;
    return object;
}

class Center : public testing::JobsFixture {
protected:
    // Shortens start() to what a test cares about. The handlers matter most: a capability such as
    // canCancel or canPause comes out true only when the matching handler was passed, so the
    // default of no handlers gives a job that offers no controls.
    void startJob(BackgroundActivityCenter& center, const Uuid& id, BackgroundActivityHandlers handlers = {},
                  const char* title = "Job", BackgroundActivityKind kind = BackgroundActivityKind::rescan) {
        // Several tests rely on the phase "Starting" set here, among them the observer test, which
        // repeats it to make an update that changes nothing.
        center.start(id, kind, title, std::nullopt, "Starting", at(10), std::move(handlers));
    }
    // Keeps the order of the records, so a comparison with a literal list checks order as well as
    // content.
    std::vector<std::string> titles(const std::vector<BackgroundActivityRecord>& records) {
        std::vector<std::string> out;
        for (const auto& r : records) out.push_back(r.title);
        return out;
    }
};

// Covers the rules for stored deferrals in one file. A deferral goes when a success of the same
// kind and title ended at the same time or later, and of several deferrals with one kind and title
// just the newest stays. The ends of the survivors are 200 (a start standing in for the end), 100,
// 70, 30 and 10, which gives the expected order.
TEST_F(Center, ConstructionDropsSupersededDeferralsThenTrims) {
    const Uuid ids[] = {Uuid::random(), Uuid::random(), Uuid::random(), Uuid::random(),
                        Uuid::random(), Uuid::random(), Uuid::random(), Uuid::random()};
    writeText(m_history,
              Json::array({
                  settledJson(ids[0], "embeddings", "Visual", "deferred", 0, 100),   // superseded by the success at 100
                  settledJson(ids[1], "embeddings", "Visual", "succeeded", 0, 100),
                  settledJson(ids[2], "indexing", "Index", "deferred", 0, 50),       // older deferral
                  settledJson(ids[3], "indexing", "Index", "deferred", 0, 70),       // kept
                  settledJson(ids[4], "rescan", "Rescan", "deferred", 0, 30),        // equal end: earlier kept
                  settledJson(ids[5], "rescan", "Rescan", "deferred", 0, 30),
                  settledJson(ids[6], "indexing", "Visual", "deferred", 0, 10),      // other kind than the success
                  settledJson(ids[7], "embeddings", "Visual", "succeeded", 200, std::nullopt),  // success by its start
              })
                  .dump());
    auto center = makeCenter();
    std::vector<Uuid> kept;
    // Ids are compared instead of titles because entries share titles, and only the id shows which
    // of two equal deferrals survived.
    for (const auto& r : center->records()) kept.push_back(r.id);
    // Trimmed into settled order (newest first).
    EXPECT_EQ(kept, (std::vector<Uuid>{ids[7], ids[1], ids[3], ids[4], ids[6]}));
    // Dropping superseded deferrals changes the history, so the center writes it back once during
    // construction, and the file then holds the same five records.
    EXPECT_EQ(m_saves, std::vector<bool>{true});
    EXPECT_EQ(savedJson().size(), 5u);
}

TEST_F(Center, ConstructionKeepsADeferralNewerThanTheSuccess) {
    const Uuid deferred = Uuid::random();
    writeText(m_history, Json::array({settledJson(Uuid::random(), "embeddings", "V", "succeeded", 0, 100),
                                      settledJson(deferred, "embeddings", "V", "deferred", 0, 100.5)})
                             .dump());
    auto center = makeCenter();
    EXPECT_EQ(center->records().size(), 2u);
    EXPECT_TRUE(m_saves.empty());
}

// A limit of 0 becomes 1 and an interval of -3 becomes 0. The three records end at 1, 2 and 3, so
// a limit of one leaves the record that ends at 3.
TEST_F(Center, LimitAndIntervalAreClamped) {
    std::vector<Json> records;
    for (int i = 0; i < 3; ++i)
        records.push_back(settledJson(Uuid::random(), "rescan", "R", "succeeded", i, i + 1.0));
    writeText(m_history, Json(records).dump());
    auto center = makeCenter(0, -3);
    EXPECT_EQ(center->historyLimit(), 1);
    EXPECT_EQ(center->minimumProgressUpdateIntervalSeconds(), 0.0);
    ASSERT_EQ(center->records().size(), 1u);
    EXPECT_EQ(center->records()[0].endedAt, at(3));
    // Trimming alone does not rewrite the file.
    EXPECT_TRUE(m_saves.empty());

    const Uuid id = Uuid::random();
    startJob(*center, id);
    // The clock stands still during this loop. With any interval above zero the second and third
    // values would be held back, so seeing each one at once proves that zero turns throttling off.
    for (double p : {0.1, 0.2, 0.3}) {
        center->updateProgress(id, "p", p);
        EXPECT_EQ(center->records().back().progress, p);
    }
}

// Goes through the cases of start() in turn on one center: a new id, an id still active, an id
// already settled, and a new job that takes the place of earlier deferrals. The save count in the
// first part depends on no other call having been made before it.
TEST_F(Center, StartRules) {
    auto center = makeCenter();
    int cancels = 0;
    const Uuid a = Uuid::random();
    startJob(*center, a, {.cancel = [&] { ++cancels; }});
    const auto& first = center->records().back();
    EXPECT_EQ(first.state, BackgroundActivityState::running);
    EXPECT_EQ(first.phase, "Starting");
    EXPECT_TRUE(first.capabilities.canCancel);
    EXPECT_FALSE(first.capabilities.canPause);
    // canRunNow has three values. Without a handler it is unset, not false, unlike canPause above.
    EXPECT_EQ(first.capabilities.canRunNow, std::nullopt);

    // Same id while active: nothing changes and the old handler stays.
    startJob(*center, a, {.pause = [] {}}, "Other");
    ASSERT_EQ(center->records().size(), 1u);
    EXPECT_EQ(center->records()[0].title, "Job");
    // The ignored second start brought a pause handler but no cancel handler. Had it replaced the
    // handlers, this request would reach nothing and the count would stay at 0.
    center->requestCancel(a);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(m_saves.size(), 2u);  // the start and the cancel

    // Same id once settled: replaced, its retry handler forgotten.
    int retries = 0;
    const Uuid b = Uuid::random();
    // First run of b, with a retry handler. Failing turns that handler into canRetry, which gives
    // the second run something it could wrongly inherit.
    startJob(*center, b, {.pause = [] {}, .retry = [&] { ++retries; }});
    EXPECT_TRUE(center->records().back().capabilities.canPause);
    center->finish(b, BackgroundActivityState::failed, "x", std::nullopt, std::nullopt, {}, at(20));
    EXPECT_TRUE(center->records().back().capabilities.canRetry);
    // Starts the settled id again with no handlers. When it fails a second time canRetry has to be
    // false, which shows that the handlers of the first run went with the old record.
    startJob(*center, b);
    center->finish(b, BackgroundActivityState::failed, "x", std::nullopt, std::nullopt, {}, at(30));
    EXPECT_FALSE(center->records().back().capabilities.canRetry);
    // The restart replaces the old record instead of adding a second one, so an id appears once in
    // records().
    EXPECT_EQ(std::count_if(center->records().begin(), center->records().end(),
                            [&](const auto& r) { return r.id == b; }),
              1);

    // Earlier deferrals of the same kind and title go; others stay.
    center->recordDeferred(Uuid::random(), BackgroundActivityKind::embeddings, "Visual", std::nullopt, at(1), at(2), "m");
    center->recordDeferred(Uuid::random(), BackgroundActivityKind::indexing, "Visual", std::nullopt, at(1), at(2), "m");
    center->recordDeferred(Uuid::random(), BackgroundActivityKind::embeddings, "Other", std::nullopt, at(1), at(2), "m");
    startJob(*center, Uuid::random(), {}, "Visual", BackgroundActivityKind::embeddings);
    std::vector<std::pair<BackgroundActivityKind, std::string>> deferred;
    for (const auto& r : center->records())
        if (r.state == BackgroundActivityState::deferred) deferred.emplace_back(r.kind, r.title);
    EXPECT_EQ(deferred, (std::vector<std::pair<BackgroundActivityKind, std::string>>{
                            {BackgroundActivityKind::indexing, "Visual"}, {BackgroundActivityKind::embeddings, "Other"}}));
}

// Covers the two ways to add a record that does not begin as running. They treat a repeated id
// differently: startPaused ignores it because the paused job is still active, while recordDeferred
// replaces the earlier deferral.
TEST_F(Center, StartPausedAndRecordDeferred) {
    auto center = makeCenter();
    bool settledCalled = false;
    // The callback is for jobs that settle through finish. A deferral recorded directly is already
    // settled when it appears, and must not trigger it.
    center->setRecordDidSettle([&](const BackgroundActivityRecord&) { settledCalled = true; });
    const Uuid p = Uuid::random();
    center->startPaused(p, BackgroundActivityKind::embeddings, "Visual", "2 left", "Paused", at(5), [] {});
    // Taken as a copy, so the checks below do not depend on the center keeping its records in
    // place.
    const auto paused = center->records().back();
    EXPECT_EQ(paused.state, BackgroundActivityState::paused);
    // Comparing the whole struct also proves that no other flag is set, which separate checks
    // could miss.
    BackgroundActivityCapabilities resumeOnly;
    resumeOnly.canResume = true;
    EXPECT_EQ(paused.capabilities, resumeOnly);
    center->startPaused(p, BackgroundActivityKind::embeddings, "Again", std::nullopt, "x", at(6), [] {});
    EXPECT_EQ(center->records().size(), 1u);

    const Uuid d = Uuid::random();
    center->recordDeferred(d, BackgroundActivityKind::embeddings, "Visual", std::nullopt, at(7), at(8), "Later");
    // Same id, new times and message. The size of 2 below counts the paused job and this one
    // deferral, and also shows that a deferral leaves an active job of the same kind and title
    // alone.
    center->recordDeferred(d, BackgroundActivityKind::embeddings, "Visual", std::nullopt, at(9), at(10), "Later 2");
    const auto& deferred = center->records().back();
    EXPECT_EQ(center->records().size(), 2u);
    EXPECT_EQ(deferred.state, BackgroundActivityState::deferred);
    EXPECT_EQ(deferred.message, "Later 2");
    EXPECT_EQ(deferred.endedAt, at(10));
    EXPECT_EQ(deferred.capabilities, BackgroundActivityCapabilities{});
    EXPECT_FALSE(settledCalled);
    // One save for the first startPaused and one for each recordDeferred. The repeated startPaused
    // changes nothing and saves nothing.
    EXPECT_EQ(m_saves.size(), 3u);
}

// Each step sets the clock, sends one update and compares what is visible. Within two seconds of
// the last publication an update is only remembered. The next one published carries its own phase,
// even an absent one, but the largest progress seen so far, limited to the range 0 to 1.
TEST_F(Center, ProgressIsThrottledByTheInjectedClock) {
    auto center = makeCenter();
    const Uuid id = Uuid::random();
    startJob(*center, id);
    int notifications = 0;
    center->addObserver([&] { ++notifications; });
    // Read after the start, which saves by itself, so the final comparison covers the progress
    // updates alone.
    const auto savesBefore = m_saves.size();

    const struct {
        double clock;
        std::optional<std::string> phase;
        std::optional<double> progress;
        std::optional<std::string> shownPhase;
        std::optional<double> shownProgress;
    } steps[] = {
        {0.0, "A", 0.6, "A", 0.6},   // first: published at once
        {1.0, "B", 0.9, "A", 0.6},   // held back
        {1.5, "C", 0.3, "A", 0.6},   // held back; pending keeps 0.9
        {2.0, "D", 0.2, "D", 0.9},   // published with its phase and the largest seen
        {2.5, std::nullopt, 1.7, "D", 0.9},
        {4.0, std::nullopt, std::nullopt, std::nullopt, 1.0},  // clamped 1.7 was pending; absent phase clears
        {6.0, "E", -0.2, "E", 1.0},  // never goes down
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.clock);
        // The base of 1000 only shifts the scale; what counts is the distance between steps, such
        // as 2.0 - 0.0 for the second publication.
        m_progressNow = at(1000 + s.clock);
        center->updateProgress(id, s.phase, s.progress);
        EXPECT_EQ(center->records().back().phase, s.shownPhase);
        EXPECT_EQ(center->records().back().progress, s.shownProgress);
    }
    // Publications happen at 0, 2, 4 and 6 seconds; the three updates held back notify nobody.
    EXPECT_EQ(notifications, 4);
    EXPECT_EQ(m_saves.size(), savesBefore);

    // Clamp at the bottom on a fresh job.
    const Uuid other = Uuid::random();
    // The clock still reads 1006, the moment of the last publication for the first job. This
    // update appears at once all the same, so the waiting time is kept for each job and not for
    // the center as a whole.
    startJob(*center, other);
    center->updateProgress(other, std::nullopt, -0.2);
    EXPECT_EQ(center->records().back().progress, 0.0);
}

// Sends 10,000 updates over ten simulated seconds, one per millisecond. Observers may be called at
// 0, 2, 4, 6 and 8 seconds only, and a busy job must not cause any write to disk.
TEST_F(Center, AThousandUpdatesASecondPublishOncePerInterval) {
    auto center = makeCenter();
    const Uuid id = Uuid::random();
    startJob(*center, id);
    std::vector<double> publishedAt;
    // Reads the clock inside the callback, so it records when the center published and not when
    // the caller sent the update.
    center->addObserver([&] { publishedAt.push_back(json::secondsSince2001(m_progressNow) - 1000); });
    const auto saves = m_saves.size();
    for (int ms = 0; ms < 10'000; ++ms) {
        m_progressNow = at(1000 + ms / 1000.0);
        center->updateProgress(id, "Working " + std::to_string(ms), ms / 10'000.0);
    }
    EXPECT_EQ(m_saves.size(), saves);
    ASSERT_EQ(publishedAt.size(), 5u);
    for (std::size_t i = 0; i < publishedAt.size(); ++i) EXPECT_NEAR(publishedAt[i], 2.0 * i, 1e-6);
    // The update at 8000 ms is the last one published, with progress 8000 / 10000 = 0.8. Those
    // from 8001 to 9999 are still waiting, because the next publication would be due at ten
    // seconds.
    EXPECT_EQ(center->records().back().phase, "Working 8000");
    EXPECT_NEAR(*center->records().back().progress, 0.8, 1e-9);
}

// An interval of zero rules out throttling as the reason for the missing changes, leaving the
// state of the job as the only explanation.
TEST_F(Center, ProgressIgnoresCancellingSettledAndMissingJobs) {
    auto center = makeCenter(50, 0);
    const Uuid cancelling = Uuid::random();
    const Uuid settled = Uuid::random();
    startJob(*center, cancelling);
    center->markCancelling(cancelling);
    startJob(*center, settled);
    center->finish(settled, BackgroundActivityState::cancelled, std::nullopt, std::nullopt, std::nullopt, {}, at(11));
    // A full copy of the records, so a change to any field of any record would show up in the
    // comparison.
    const auto before = center->records();
    int notifications = 0;
    center->addObserver([&] { ++notifications; });
    for (const Uuid& id : {cancelling, settled, Uuid::random()}) center->updateProgress(id, "x", 0.5);
    EXPECT_EQ(center->records(), before);
    EXPECT_EQ(notifications, 0);
}

// The center keeps the last 100 outcomes but reports how many there were in total. That total is
// the larger of the number passed in and the size of the list: 120 with 150 items gives 150, and
// 500 with one item gives 500.
TEST_F(Center, TranscriptionOutcomesKeepTheLastHundred) {
    auto center = makeCenter();
    const Uuid id = Uuid::random();
    startJob(*center, id);
    std::vector<TranscriptionItemOutcome> outcomes;
    for (int i = 0; i < 150; ++i)
        outcomes.push_back({Uuid::random(), "f" + std::to_string(i), std::nullopt, std::nullopt, std::nullopt,
                            TranscriptionItemOutcomeState::succeeded, std::nullopt});
    const auto saves = m_saves.size();
    int notifications = 0;
    center->addObserver([&] { ++notifications; });
    center->setTranscriptionOutcomes(id, outcomes, 120);
    const auto& r = center->records().back();
    ASSERT_EQ(r.transcriptionOutcomes->size(), 100u);
    // Of items f0 to f149 the last hundred stay, so the first one left is f50.
    EXPECT_EQ(r.transcriptionOutcomes->front().displayName, "f50");
    EXPECT_EQ(r.transcriptionOutcomeTotalCount, 150);
    center->setTranscriptionOutcomes(id, {outcomes[0]}, 500);
    EXPECT_EQ(center->records().back().transcriptionOutcomeTotalCount, 500);
    EXPECT_EQ(notifications, 2);
    // Outcomes reach observers at once but do not cause a save of their own.
    EXPECT_EQ(m_saves.size(), saves);

    // Applies to a settled record too.
    center->finish(id, BackgroundActivityState::succeeded, std::nullopt, std::nullopt, std::nullopt, {}, at(20));
    // An empty list is stored as an empty list and does not unset the field, which is why it can
    // still be dereferenced below. The earlier total of 500 is replaced too, since the total is
    // not carried over between calls.
    center->setTranscriptionOutcomes(id, {}, 0);
    EXPECT_EQ(center->records().back().transcriptionOutcomes->size(), 0u);
    EXPECT_EQ(center->records().back().transcriptionOutcomeTotalCount, 0);
}

// Runs a table of final states through the same job, which had reached half its progress. Success
// sets progress to 1 and the other states clear it. Retry is offered only after a failure and run
// now only after a deferral, each only with its handler, while revealing output depends on the
// outputs alone, even for a cancelled job.
TEST_F(Center, FinishSettlesOnlyActiveJobsWithAFinalState) {
    auto center = makeCenter();
    std::vector<BackgroundActivityRecord> settledCalls;
    std::size_t savesAtCallback = 0;
    center->setRecordDidSettle([&](const BackgroundActivityRecord& r) {
        // Keeps a copy, because the record passed in need not outlive the callback. The number of
        // saves is noted at the same moment to check the order of saving and calling.
        settledCalls.push_back(r);
        savesAtCallback = m_saves.size();
    });
    const struct {
        const char* name;
        BackgroundActivityState state;
        bool retryHandler;
        bool runNowHandler;
        bool withOutputs;
        std::optional<double> progress;
        bool canRetry;
        std::optional<bool> canRunNow;
    } cases[] = {
        {"succeeded", BackgroundActivityState::succeeded, true, true, true, 1.0, false, std::nullopt},
        {"failed with retry", BackgroundActivityState::failed, true, false, false, std::nullopt, true, std::nullopt},
        {"failed without retry", BackgroundActivityState::failed, false, false, false, std::nullopt, false, std::nullopt},
        {"deferred with run now", BackgroundActivityState::deferred, false, true, false, std::nullopt, false, true},
        {"deferred without run now", BackgroundActivityState::deferred, false, false, false, std::nullopt, false,
         std::nullopt},
        {"cancelled", BackgroundActivityState::cancelled, true, true, true, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Uuid id = Uuid::random();
        BackgroundActivityHandlers handlers{.cancel = [] {}, .pause = [] {}};
        if (c.retryHandler) handlers.retry = [] {};
        if (c.runNowHandler) handlers.runNow = [] {};
        startJob(*center, id, std::move(handlers));
        center->setSkipCurrentAvailable(id, true);
        m_progressNow = at(1000);
        // The first update of a new job is published at once, so progress really is 0.5 before
        // finish and the checks below show finish changing it.
        center->updateProgress(id, "half", 0.5);
        std::vector<BackgroundActivityOutput> outputs;
        if (c.withOutputs) outputs.push_back(BackgroundActivityOutput::fromPath("/out/a.mov"));
        const auto calls = settledCalls.size();
        center->finish(id, c.state, "msg", "hint", std::nullopt, outputs, at(50));
        ASSERT_EQ(settledCalls.size(), calls + 1);
        EXPECT_EQ(savesAtCallback, m_saves.size());  // saved before the callback
        const auto& r = settledCalls.back();
        // The callback has to receive the record in its final form, equal to what records() holds.
        // It is looked up by id because settled records are sorted and need not be last.
        EXPECT_EQ(r, *std::find_if(center->records().begin(), center->records().end(),
                                   [&](const auto& x) { return x.id == id; }));
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.phase, std::nullopt);
        EXPECT_EQ(r.progress, c.progress);
        EXPECT_EQ(r.endedAt, at(50));
        EXPECT_EQ(r.message, "msg");
        EXPECT_EQ(r.recoverySuggestion, "hint");
        EXPECT_FALSE(r.capabilities.canCancel || r.capabilities.canPause || r.capabilities.canResume);
        EXPECT_EQ(r.capabilities.canRetry, c.canRetry);
        EXPECT_EQ(r.capabilities.canRunNow, c.canRunNow);
        EXPECT_EQ(r.capabilities.canSkipCurrent, std::nullopt);
        EXPECT_EQ(r.capabilities.canRevealOutput, c.withOutputs);

        // A second finish, or one with an active state, changes nothing.
        const auto before = center->records();
        // The first finish wins: the later message, state and end time are all discarded and the
        // callback does not run again.
        center->finish(id, BackgroundActivityState::failed, "again", std::nullopt, std::nullopt, {}, at(60));
        EXPECT_EQ(center->records(), before);
        EXPECT_EQ(settledCalls.size(), calls + 1);
    }
    const Uuid running = Uuid::random();
    startJob(*center, running);
    const auto saves = m_saves.size();
    // finish accepts settled states only. With running or paused the call is ignored, so the job
    // stays active and nothing is written.
    center->finish(running, BackgroundActivityState::running, "x", std::nullopt, std::nullopt, {}, at(70));
    center->finish(running, BackgroundActivityState::paused, "x", std::nullopt, std::nullopt, {}, at(70));
    EXPECT_EQ(center->records().back().state, BackgroundActivityState::running);
    EXPECT_EQ(m_saves.size(), saves);
}

// The limit counts settled records only, so two active jobs and fifty settled ones make 52. Active
// jobs come first, followed by the settled ones with the newest end first.
TEST_F(Center, SettlingBeyondTheLimitDropsTheOldestSettled) {
    auto center = makeCenter(50);
    const Uuid active[] = {Uuid::random(), Uuid::random()};
    for (const auto& id : active) startJob(*center, id, {}, "Active");
    std::vector<Uuid> settled;
    for (int i = 0; i < 51; ++i) {
        const Uuid id = Uuid::random();
        settled.push_back(id);
        startJob(*center, id, {}, "Settled");
        // The first job ends at 1100 and the others at 101 to 150. This separates age by end time
        // from order of insertion: the first one added must stay, and the one ending at 101 must
        // go when the 51st settles.
        center->finish(id, BackgroundActivityState::succeeded, std::nullopt, std::nullopt, std::nullopt, {},
                       at(100 + (i == 0 ? 1000 : i)));  // the first settled job ends newest
    }
    EXPECT_EQ(center->records().size(), 52u);
    EXPECT_EQ(center->records()[0].id, active[0]);
    EXPECT_EQ(center->records()[1].id, active[1]);
    EXPECT_EQ(center->records()[2].id, settled[0]);
    // The one with the oldest end time (the second) is gone.
    EXPECT_EQ(std::count_if(center->records().begin(), center->records().end(),
                            [&](const auto& r) { return r.id == settled[1]; }),
              0);
    EXPECT_EQ(savedJson().size(), 52u);
    EXPECT_EQ(center->settledRecords().front().id, settled[0]);
    EXPECT_EQ(center->activeRecords().size(), 2u);
}

// Contrasts removal of one record with clearing. remove() acts on settled records only, and
// clearSettled() spares active jobs and deferrals.
TEST_F(Center, RemoveAndClearSettled) {
    auto center = makeCenter();
    const Uuid active = Uuid::random(), done = Uuid::random(), failed = Uuid::random(), deferred = Uuid::random();
    startJob(*center, active, {}, "active");
    startJob(*center, done, {}, "done");
    center->finish(done, BackgroundActivityState::succeeded, std::nullopt, std::nullopt, std::nullopt, {}, at(20));
    startJob(*center, failed, {.retry = [] {}}, "failed");
    center->finish(failed, BackgroundActivityState::failed, std::nullopt, std::nullopt, std::nullopt, {}, at(21));
    center->recordDeferred(deferred, BackgroundActivityKind::embeddings, "deferred", std::nullopt, at(1), at(22), "m");

    auto saves = m_saves.size();
    center->remove(active);
    center->remove(Uuid::random());
    EXPECT_EQ(center->records().size(), 4u);
    EXPECT_EQ(m_saves.size(), saves);

    center->remove(done);
    EXPECT_EQ(center->records().size(), 3u);
    // Raising the expected count inside the check carries it forward, so each step allows exactly
    // one more save.
    EXPECT_EQ(m_saves.size(), ++saves);

    center->clearSettled();
    EXPECT_EQ(titles(center->records()), (std::vector<std::string>{"active", "deferred"}));
    EXPECT_EQ(m_saves.size(), ++saves);
    // Only the active job and the deferral are left, so a second clearing finds nothing to do and
    // must not write the file again.
    center->clearSettled();
    EXPECT_EQ(m_saves.size(), saves);
}

// Partial paths are written as soon as they change, and an empty list unsets the field instead of
// storing an empty array. Once the job is settled, further paths are ignored and not saved.
TEST_F(Center, PartialOutputPaths) {
    auto center = makeCenter();
    const Uuid id = Uuid::random();
    startJob(*center, id);
    auto saves = m_saves.size();
    center->setPartialOutputPaths(id, {"/m/.tovrin-partial-1.mov"});
    EXPECT_EQ(center->records().back().partialOutputPaths, (std::vector<std::string>{"/m/.tovrin-partial-1.mov"}));
    EXPECT_EQ(savedJson()[0]["partialOutputPaths"], Json::array({"/m/.tovrin-partial-1.mov"}));
    center->setPartialOutputPaths(id, {});
    EXPECT_EQ(center->records().back().partialOutputPaths, std::nullopt);
    EXPECT_EQ(m_saves.size(), saves + 2);
    center->finish(id, BackgroundActivityState::succeeded, std::nullopt, std::nullopt, std::nullopt, {}, at(20));
    saves = m_saves.size();
    center->setPartialOutputPaths(id, {"/m/.tovrin-partial-2.mov"});
    EXPECT_EQ(center->records().back().partialOutputPaths, std::nullopt);
    EXPECT_EQ(m_saves.size(), saves);
}

// States for each operation whether it writes the history. The rows share one center and one id
// and run in order, each starting from the state the previous one left: the requests need the
// handlers given in the first row, and the last row needs the job removed so that only the
// deferral remains. Moving a row can change its result.
TEST_F(Center, SaveTable) {
    auto center = makeCenter(50, 0);
    const Uuid id = Uuid::random();
    using Op = std::function<void(BackgroundActivityCenter&)>;
    const struct {
        const char* name;
        Op op;
        bool saves;
    } rows[] = {
        {"start", [&](auto& c) { c.start(id, BackgroundActivityKind::rescan, "J", std::nullopt, std::nullopt, at(1),
                                         {.runNow = [] {}, .skipCurrent = [] {}}); }, true},
        {"start of an active id", [&](auto& c) { c.start(id, BackgroundActivityKind::rescan, "J", std::nullopt,
                                                          std::nullopt, at(1)); }, false},
        {"updateProgress", [&](auto& c) { c.updateProgress(id, "x", 0.5); }, false},
        {"setTranscriptionOutcomes", [&](auto& c) { c.setTranscriptionOutcomes(id, {}, 3); }, false},
        {"setSkipCurrentAvailable", [&](auto& c) { c.setSkipCurrentAvailable(id, true); }, false},
        {"setRunNowAvailable", [&](auto& c) { c.setRunNowAvailable(id, true); }, false},
        {"setPartialOutputPaths", [&](auto& c) { c.setPartialOutputPaths(id, {"/p/.tovrin-partial-x"}); }, true},
        {"requestSkipCurrent", [&](auto& c) { c.requestSkipCurrent(id); }, true},
        {"requestRunNow", [&](auto& c) { c.requestRunNow(id); }, true},
        {"markPaused", [&](auto& c) { c.markPaused(id, "p"); }, true},
        {"markCancelling", [&](auto& c) { c.markCancelling(id); }, true},
        {"returnToRunning", [&](auto& c) { c.returnToRunning(id, "r"); }, true},
        {"finish", [&](auto& c) { c.finish(id, BackgroundActivityState::succeeded, std::nullopt, std::nullopt,
                                           std::nullopt, {}, at(2)); }, true},
        {"finish again", [&](auto& c) { c.finish(id, BackgroundActivityState::failed, std::nullopt, std::nullopt,
                                                 std::nullopt, {}, at(3)); }, false},
        {"recordDeferred", [&](auto& c) { c.recordDeferred(Uuid::random(), BackgroundActivityKind::embeddings, "D",
                                                           std::nullopt, at(1), at(2), "m"); }, true},
        {"remove", [&](auto& c) { c.remove(id); }, true},
        {"remove missing", [&](auto& c) { c.remove(id); }, false},
        {"clearSettled with only a deferral", [&](auto& c) { c.clearSettled(); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto saves = m_saves.size();
        row.op(*center);
        // Checks the exact number, so an operation that saves twice fails just like one that
        // forgets to save.
        EXPECT_EQ(m_saves.size(), saves + (row.saves ? 1 : 0));
        if (row.saves) {
            // The file is compared only after a save, because progress and outcomes may be ahead
            // of it in between. The next save writes the full current state, including those
            // earlier changes.
            EXPECT_EQ(savedJson(), encodeBackgroundActivityRecords(center->records()));
        }
    }
}

// Observers are called when something visible has changed, not on every call. The three calls
// after the start change nothing, so the count stays at 1.
TEST_F(Center, ObserversHearChangesOnly) {
    auto center = makeCenter(50, 0);
    int a = 0, b = 0;
    const int tokenA = center->addObserver([&] { ++a; });
    center->addObserver([&] { ++b; });
    const Uuid id = Uuid::random();
    startJob(*center, id);
    center->updateProgress(id, "Starting", std::nullopt);  // same phase, no progress: no change
    center->setSkipCurrentAvailable(id, true);              // no handler: stays unset
    // There is no settled record beyond the limit, so trimming has nothing to drop and stays
    // silent.
    center->trimHistory();
    EXPECT_EQ(a, 1);
    center->removeObserver(tokenA);
    // A real change after the first observer was removed: only the second hears it, which makes
    // two calls for it counting the start.
    center->updateProgress(id, "Next", 0.1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

}  // namespace
}  // namespace tovrin
