/*
 * Moves background jobs through a BackgroundActivityCenter and checks the job's record, how often
 * its handlers ran and what was saved. The fixture owns one center and one set of counters; letter
 * masks such as "cp" choose the handlers a job starts with, and a similar mask spells the
 * capabilities its record should show. A table covers single moves, then separate tests cover
 * repeated requests, run-now offers, handlers that call back into the center, retry, and pause
 * controls attached later. A registered handler and a visible offer are separate things: a job can
 * keep its handler after the offer is used up.
 */
#include "jobs_test_support.h"

namespace tovrin {
namespace {

using testing::at;

using State = BackgroundActivityState;

// Counts each handler's calls; handlers() hands out those named in the mask.
struct Calls {
    // The zero defaults let a table row name just the counts it expects: {.pause = 1} also states
    // that the other five handlers did not run.
    int cancel = 0, pause = 0, resume = 0, retry = 0, runNow = 0, skipCurrent = 0;
    // The closures capture this, so they count in the object that made them and not in a copy;
    // that object has to outlive the jobs' use of them. The mask "cp" fills cancel and pause and
    // leaves the other four functions empty, which is how a job without those handlers is set up.
    // Letter order does not matter.
    BackgroundActivityHandlers handlers(std::string_view which) {
        BackgroundActivityHandlers h;
        if (which.find('c') != std::string_view::npos) h.cancel = [this] { ++cancel; };
        if (which.find('p') != std::string_view::npos) h.pause = [this] { ++pause; };
        if (which.find('r') != std::string_view::npos) h.resume = [this] { ++resume; };
        if (which.find('t') != std::string_view::npos) h.retry = [this] { ++retry; };
        if (which.find('n') != std::string_view::npos) h.runNow = [this] { ++runNow; };
        if (which.find('s') != std::string_view::npos) h.skipCurrent = [this] { ++skipCurrent; };
        return h;
    }
};

// Shares the letters for cancel, pause, resume and retry with Calls::handlers, but 'n' and 's'
// mean nothing here. Run-now and skip are optionals in which nullopt differs from false, so they
// are passed separately. caps("cp") gives canCancel and canPause true, the other three flags false
// and both optionals nullopt.
BackgroundActivityCapabilities caps(std::string_view flags, std::optional<bool> runNow = std::nullopt,
                                    std::optional<bool> skip = std::nullopt) {
    BackgroundActivityCapabilities c;
    c.canCancel = flags.find('c') != std::string_view::npos;
    c.canPause = flags.find('p') != std::string_view::npos;
    c.canResume = flags.find('r') != std::string_view::npos;
    c.canRetry = flags.find('t') != std::string_view::npos;
    c.canRevealOutput = flags.find('o') != std::string_view::npos;
    c.canRunNow = runNow;
    c.canSkipCurrent = skip;
    return c;
}

// The members are public because the table's lambdas reach them through a JobControls reference.
// Those lambdas live in a test class derived from this one, and C++ refuses access to protected
// members through a reference to the base type.
class JobControls : public testing::JobsFixture {
public:
    // The base fixture is set up first, so that what it prepares exists before the center is made.
    void SetUp() override {
        JobsFixture::SetUp();
        m_center = makeCenter(50, 0);
    }
    // Starts a running job and brings it to the common starting point of most table rows: progress
    // 0.4 and no phase.
    void run(const Uuid& id, const char* handlers) {
        m_center->start(id, BackgroundActivityKind::transcription, "T", std::nullopt, "Working", at(1),
                        m_calls.handlers(handlers));
        // The nullopt phase clears "Working". That is why rows whose operation changes nothing,
        // such as "requestSkipCurrent unset", expect a phase of nullopt together with progress
        // 0.4.
        m_center->updateProgress(id, std::nullopt, 0.4);
    }
    // Yields null when no record has this id, which is how the table proves that a job was
    // removed. The result points at a list element instead of copying it, so the tests look the
    // record up again after a move rather than keep the pointer.
    const BackgroundActivityRecord* record(const Uuid& id) const {
        for (const auto& r : m_center->records())
            if (r.id == id) return &r;
        return nullptr;
    }
    std::unique_ptr<BackgroundActivityCenter> m_center;
    Calls m_calls;
};

TEST_F(JobControls, StateMoveTable) {
    using Setup = std::function<void(JobControls&, const Uuid&)>;
    using Op = std::function<void(BackgroundActivityCenter&, const Uuid&)>;
    // Builds an operation that settles the job in the given state. The inner lambda copies state,
    // because it runs long after this call has returned. Phase is passed as nullopt, so the rows
    // using it expect no phase.
    const auto finish = [](State state) {
        return [state](BackgroundActivityCenter& c, const Uuid& id) {
            c.finish(id, state, std::nullopt, std::nullopt, std::nullopt, {}, at(9));
        };
    };
    const struct {
        const char* name;
        // Setup receives the whole fixture so that it can use run() and the counters, while the
        // operation under test receives just the center and the id.
        Setup setup;
        Op op;
        std::optional<State> state;  // nullopt: the record is gone
        // This field and the next two are compared only if a record is expected to remain. In rows
        // with a nullopt state, their values are fillers.
        std::optional<std::string> phase;
        // The whole set is compared, so a row also pins the offers a move leaves alone.
        // "requestCancel on paused" begins with caps("cr") and ends with caps("r"): the cancel
        // offer goes, the resume flag stays.
        BackgroundActivityCapabilities capabilities;
        // Tells apart moves that look alike: markPaused keeps the 0.4 from run(), while
        // confirmPause clears it. Finishing as failed also clears it, and finishing as succeeded
        // sets it to 1.0.
        std::optional<double> progress;
        // Totals for setup and operation together. "requestCancel on cancelling" expects one
        // cancel call, made by its setup, so the operation itself must add none.
        Calls calls;
    } rows[] = {
        {"start with cancel and pause", [](auto&, auto&) {},
         [&](auto& c, auto& id) { c.start(id, BackgroundActivityKind::rescan, "T", std::nullopt, "Go", at(1),
                                          m_calls.handlers("cp")); },
         State::running, "Go", caps("cp"), std::nullopt, {}},
        {"start without handlers", [](auto&, auto&) {},
         [&](auto& c, auto& id) { c.start(id, BackgroundActivityKind::rescan, "T", std::nullopt, std::nullopt, at(1),
                                          m_calls.handlers("rtns")); },
         State::running, std::nullopt, caps(""), std::nullopt, {}},
        {"startPaused", [](auto&, auto&) {},
         [](auto& c, auto& id) { c.startPaused(id, BackgroundActivityKind::embeddings, "T", std::nullopt, "Held", at(1),
                                               [] {}); },
         State::paused, "Held", caps("r"), std::nullopt, {}},
        {"recordDeferred", [](auto&, auto&) {},
         [](auto& c, auto& id) { c.recordDeferred(id, BackgroundActivityKind::embeddings, "T", std::nullopt, at(1),
                                                  at(2), "Later"); },
         State::deferred, std::nullopt, caps(""), std::nullopt, {}},
        {"requestPause", [](auto& t, auto& id) { t.run(id, "cp"); },
         [](auto& c, auto& id) { c.requestPause(id); }, State::pausing, "Pausing\u2026", caps("c"), 0.4,
         {.pause = 1}},
        {"requestPause without handler", [](auto& t, auto& id) {
             // Attaching null controls yields a job that offers pause but has no pause handler.
             // The request must then leave it running with the phase "Working". The expected
             // caps("p") also shows that attaching takes away the cancel offer the job started
             // with.
             t.run(id, "c");
             t.m_center->attachPauseControls(id, "Working", nullptr, nullptr, nullptr);
         },
         [](auto& c, auto& id) { c.requestPause(id); }, State::running, "Working", caps("p"), std::nullopt, {}},
        {"attachPauseControls", [](auto& t, auto& id) { t.run(id, "cs"); t.m_center->setSkipCurrentAvailable(id, true); },
         [](auto& c, auto& id) { EXPECT_TRUE(c.attachPauseControls(id, "Pausable", [] {}, [] {}, [] {})); },
         State::running, "Pausable", caps("p"), std::nullopt, {}},
        {"requestSkipCurrent", [](auto& t, auto& id) { t.run(id, "cs"); t.m_center->setSkipCurrentAvailable(id, true); },
         [](auto& c, auto& id) { c.requestSkipCurrent(id); }, State::running, "Skipping current file\u2026", caps("c"),
         0.4, {.skipCurrent = 1}},
        {"requestSkipCurrent unset", [](auto& t, auto& id) { t.run(id, "cs"); },
         [](auto& c, auto& id) { c.requestSkipCurrent(id); }, State::running, std::nullopt, caps("c"), 0.4, {}},
        {"markPaused with resume handler", [](auto& t, auto& id) { t.run(id, "cpr"); },
         [](auto& c, auto& id) { c.markPaused(id, "Resume failed"); }, State::paused, "Resume failed", caps("cr"), 0.4,
         {}},
        {"markPaused without resume handler", [](auto& t, auto& id) { t.run(id, "cp"); },
         [](auto& c, auto& id) { c.markPaused(id, "x"); }, State::paused, "x", caps("c"), 0.4, {}},
        {"markPaused on paused", [](auto& t, auto& id) { t.run(id, "cpr"); t.m_center->markPaused(id, "first"); },
         [](auto& c, auto& id) { c.markPaused(id, "second"); }, State::paused, "first", caps("cr"), 0.4, {}},
        {"confirmPause", [](auto& t, auto& id) { t.run(id, "cpr"); t.m_center->requestPause(id); },
         [](auto& c, auto& id) { c.confirmPause(id, "Paused"); }, State::paused, "Paused", caps("cr"), std::nullopt,
         {.pause = 1}},
        {"confirmPause on running", [](auto& t, auto& id) { t.run(id, "cpr"); },
         [](auto& c, auto& id) { c.confirmPause(id, "Paused"); }, State::running, std::nullopt, caps("cp"), 0.4, {}},
        {"requestResume with pause handler", [](auto& t, auto& id) { t.run(id, "pr"); t.m_center->markPaused(id, "p"); },
         [](auto& c, auto& id) { c.requestResume(id); }, State::running, "Resuming\u2026", caps("p"), 0.4,
         {.resume = 1}},
        {"requestResume without pause handler", [](auto& t, auto& id) {
             // Starts the job without run(), so it has a resume handler, no pause handler and no
             // progress. Resuming therefore ends with caps(""), where the row above ends with
             // caps("p"). Capturing t by reference binds to the fixture itself, so the count still
             // lands there after this setup has returned.
             t.m_center->startPaused(id, BackgroundActivityKind::embeddings, "T", std::nullopt, "Held", at(1),
                                     [&t] { ++t.m_calls.resume; });
         },
         [](auto& c, auto& id) { c.requestResume(id); }, State::running, "Resuming\u2026", caps(""), std::nullopt,
         {.resume = 1}},
        {"confirmResume", [](auto& t, auto& id) { t.run(id, "cpr"); t.m_center->markPaused(id, "p"); },
         [](auto& c, auto& id) { c.confirmResume(id, "Running again"); }, State::running, "Running again", caps("cp"),
         0.4, {}},
        {"resumeFromPause", [](auto& t, auto& id) { t.run(id, "cpr"); t.m_center->markPaused(id, "p"); },
         [](auto& c, auto& id) { c.resumeFromPause(id, "Resuming\u2026"); }, State::running, "Resuming\u2026",
         caps("cp"), 0.4, {}},
        {"resumeFromPause on running", [](auto& t, auto& id) { t.run(id, "cpr"); },
         [](auto& c, auto& id) { c.resumeFromPause(id, "x"); }, State::running, std::nullopt, caps("cp"), 0.4, {}},
        {"resumeFromPause on pausing", [](auto& t, auto& id) { t.run(id, "cpr"); t.m_center->requestPause(id); },
         [](auto& c, auto& id) { c.resumeFromPause(id, "x"); }, State::pausing, "Pausing\u2026", caps("c"), 0.4,
         {.pause = 1}},
        {"discard a running job", [](auto& t, auto& id) { t.run(id, "cprtns"); },
         [](auto& c, auto& id) { c.discard(id); }, std::nullopt, std::nullopt, caps(""), std::nullopt, {}},
        {"returnToRunning from pausing", [](auto& t, auto& id) { t.run(id, "cp"); t.m_center->requestPause(id); },
         [](auto& c, auto& id) { c.returnToRunning(id, "Pause failed"); }, State::running, "Pause failed", caps("cp"),
         0.4, {.pause = 1}},
        {"returnToRunning without cancel handler", [](auto& t, auto& id) { t.run(id, "p"); t.m_center->markCancelling(id); },
         [](auto& c, auto& id) { c.returnToRunning(id, "Stop failed"); }, State::running, "Stop failed", caps("p"), 0.4,
         {}},
        {"returnToRunning on running", [](auto& t, auto& id) { t.run(id, "cp"); },
         [](auto& c, auto& id) { c.returnToRunning(id, "x"); }, State::running, std::nullopt, caps("cp"), 0.4, {}},
        {"requestCancel on paused", [](auto& t, auto& id) { t.run(id, "cpr"); t.m_center->markPaused(id, "p"); },
         [](auto& c, auto& id) { c.requestCancel(id); }, State::cancelling, "Cancelling\u2026", caps("r"), 0.4,
         {.cancel = 1}},
        {"requestCancel on cancelling", [](auto& t, auto& id) { t.run(id, "c"); t.m_center->requestCancel(id); },
         [](auto& c, auto& id) { c.requestCancel(id); }, State::cancelling, "Cancelling\u2026", caps(""), 0.4,
         {.cancel = 1}},
        {"markCancelling calls no handler", [](auto& t, auto& id) { t.run(id, "cp"); },
         [](auto& c, auto& id) { c.markCancelling(id); }, State::cancelling, "Cancelling\u2026", caps("p"), 0.4, {}},
        {"requestRunNow on running", [](auto& t, auto& id) { t.run(id, "n"); t.m_center->setRunNowAvailable(id, true); },
         [](auto& c, auto& id) { c.requestRunNow(id); }, State::running, "Prioritizing\u2026", caps(""), 0.4,
         {.runNow = 1}},
        {"finish failed with retry", [](auto& t, auto& id) { t.run(id, "ct"); }, finish(State::failed), State::failed,
         std::nullopt, caps("t"), std::nullopt, {}},
        {"finish deferred with run now", [](auto& t, auto& id) { t.run(id, "n"); }, finish(State::deferred),
         State::deferred, std::nullopt, caps("", true), std::nullopt, {}},
        {"requestRetry", [](auto& t, auto& id) { t.run(id, "t"); t.m_center->finish(id, State::failed, std::nullopt,
                                                                             std::nullopt, std::nullopt, {}, at(3)); },
         [](auto& c, auto& id) { c.requestRetry(id); }, std::nullopt, std::nullopt, caps(""), std::nullopt,
         {.retry = 1}},
        {"requestRetry on succeeded", [](auto& t, auto& id) { t.run(id, "t"); t.m_center->finish(id, State::succeeded,
                                                                     std::nullopt, std::nullopt, std::nullopt, {}, at(3)); },
         [](auto& c, auto& id) { c.requestRetry(id); }, State::succeeded, std::nullopt, caps(""), 1.0, {}},
        {"requestRunNow on deferred", [](auto& t, auto& id) { t.run(id, "n"); t.m_center->finish(id, State::deferred,
                                                                     std::nullopt, std::nullopt, std::nullopt, {}, at(3)); },
         [](auto& c, auto& id) { c.requestRunNow(id); }, std::nullopt, std::nullopt, caps(""), std::nullopt,
         {.runNow = 1}},
        {"remove settled", [](auto& t, auto& id) { t.run(id, ""); t.m_center->finish(id, State::cancelled, std::nullopt,
                                                                       std::nullopt, std::nullopt, {}, at(3)); },
         [](auto& c, auto& id) { c.remove(id); }, std::nullopt, std::nullopt, caps(""), std::nullopt, {}},
    };
    // The rows share one center, and records left by earlier rows stay in its list. A fresh random
    // id keeps each row's job apart from them.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Resets the counters in place, so handlers registered by earlier rows still point at a
        // live object. It has to come before the setup, whose calls are part of the expected
        // totals.
        m_calls = {};
        const Uuid id = Uuid::random();
        row.setup(*this, id);
        // Both baselines are taken after the setup, so the save check below measures the operation
        // alone.
        const auto saves = m_saves.size();
        // This must be a copy. A reference to the center's list would change along with it and
        // hide the difference looked for below.
        const auto before = m_center->records();
        row.op(*m_center, id);
        const auto* r = record(id);
        if (!row.state) {
            EXPECT_EQ(r, nullptr);
        } else {
            // An assertion that stops the test, since the lines below dereference the pointer.
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->state, *row.state);
            EXPECT_EQ(r->phase, row.phase);
            EXPECT_EQ(r->capabilities, row.capabilities);
            EXPECT_EQ(r->progress, row.progress);
        }
        EXPECT_EQ(m_calls.cancel, row.calls.cancel);
        EXPECT_EQ(m_calls.pause, row.calls.pause);
        EXPECT_EQ(m_calls.resume, row.calls.resume);
        EXPECT_EQ(m_calls.retry, row.calls.retry);
        EXPECT_EQ(m_calls.runNow, row.calls.runNow);
        EXPECT_EQ(m_calls.skipCurrent, row.calls.skipCurrent);
        // A move that changes the list saves it; one that changes nothing does not.
        const bool changed = m_center->records() != before;
        // Comparing the two booleans checks both directions: a missing save fails, and so does a
        // needless one. "markPaused on paused" keeps "first" and must not save. The number of
        // saves for a real change is left open.
        EXPECT_EQ(m_saves.size() > saves, changed);
        if (changed) {
            // A save alone is not enough: its content must match the list as it stands now, so one
            // taken before the move's last change would fail here.
            EXPECT_EQ(savedJson(), encodeBackgroundActivityRecords(m_center->records()));
        }
    }
}

// A request uses up its offer, so repeating it finds nothing to act on. The handler stays
// registered, which lets a later offer work again.
TEST_F(JobControls, DoubleRequestsCallTheHandlerOnce) {
    const Uuid id = Uuid::random();
    run(id, "cprs");
    m_center->requestPause(id);
    m_center->requestPause(id);
    EXPECT_EQ(m_calls.pause, 1);
    // The job is still pausing here, and that state keeps its cancel offer, so the first of these
    // two requests goes through.
    m_center->requestCancel(id);
    m_center->requestCancel(id);
    EXPECT_EQ(m_calls.cancel, 1);

    const Uuid skip = Uuid::random();
    run(skip, "s");
    m_center->setSkipCurrentAvailable(skip, true);
    m_center->requestSkipCurrent(skip);
    m_center->requestSkipCurrent(skip);
    EXPECT_EQ(m_calls.skipCurrent, 1);
    // Offering skip again is enough for a second call; the handler does not have to be supplied
    // anew. The count goes from 1 to 2.
    m_center->setSkipCurrentAvailable(skip, true);
    EXPECT_EQ(record(skip)->capabilities.canSkipCurrent, true);
    m_center->requestSkipCurrent(skip);
    EXPECT_EQ(m_calls.skipCurrent, 2);
    m_center->setSkipCurrentAvailable(skip, false);
    // Switching the offer off gives nullopt, not false, and a comparison with false would fail.
    EXPECT_EQ(record(skip)->capabilities.canSkipCurrent, std::nullopt);
}

// Having a run-now handler does not by itself put the offer on a running job; setRunNowAvailable
// does. Each accepted request takes the offer back but keeps the handler, so two offers and four
// requests give two calls.
TEST_F(JobControls, RunNowStaysRegisteredOnAnActiveJob) {
    const Uuid id = Uuid::random();
    run(id, "n");
    m_center->requestRunNow(id);  // not offered yet
    EXPECT_EQ(m_calls.runNow, 0);
    m_center->setRunNowAvailable(id, true);
    m_center->requestRunNow(id);
    m_center->requestRunNow(id);
    EXPECT_EQ(m_calls.runNow, 1);
    m_center->setRunNowAvailable(id, true);
    EXPECT_EQ(record(id)->capabilities.canRunNow, true);
    m_center->requestRunNow(id);
    EXPECT_EQ(m_calls.runNow, 2);

    const Uuid bare = Uuid::random();
    run(bare, "");
    m_center->setRunNowAvailable(bare, true);
    // Without a handler there is nothing to offer, so switching run-now on leaves the capability
    // unset.
    EXPECT_EQ(record(bare)->capabilities.canRunNow, std::nullopt);
}

TEST_F(JobControls, AWithdrawnRunNowIsNotOfferedAgainWhenTheJobSettlesDeferred) {
    // Switching it off only lasts until the job settles; withdrawing lasts.
    struct Case {
        const char* name;
        std::function<void(BackgroundActivityCenter&, const Uuid&)> before;
        // The run-now offer expected once the job has settled as deferred. Settling brings back an
        // offer that was switched off, because the handler is still there, but not one that was
        // withdrawn.
        std::optional<bool> settled;
    };
    const Case cases[] = {
        {"kept", [](auto&, const Uuid&) {}, true},
        {"switched off", [](auto& c, const Uuid& id) { c.setRunNowAvailable(id, false); }, true},
        {"withdrawn", [](auto& c, const Uuid& id) { c.withdrawRunNow(id); }, std::nullopt},
    };
    for (const auto& c : cases) {
        const Uuid id = Uuid::random();
        run(id, "n");
        m_center->setRunNowAvailable(id, true);
        c.before(*m_center, id);
        m_center->finish(id, State::deferred, "Paused", std::nullopt, std::nullopt, {}, at(2));
        EXPECT_EQ(record(id)->capabilities.canRunNow, c.settled) << c.name;
        // Requested in all three cases, whatever the offer, so that the total below also shows
        // that the withdrawn handler cannot be reached.
        m_center->requestRunNow(id);
    }
    // One call each from "kept" and "switched off" and none from "withdrawn": 1 + 1 + 0 = 2.
    EXPECT_EQ(m_calls.runNow, 2);

    // On a settled job it takes the offer back; an unknown id changes nothing.
    const Uuid deferred = Uuid::random();
    // Run-now is not switched on for this job; settling as deferred makes the offer that
    // withdrawRunNow then removes.
    run(deferred, "n");
    m_center->finish(deferred, State::deferred, "Paused", std::nullopt, std::nullopt, {}, at(2));
    m_center->withdrawRunNow(deferred);
    EXPECT_EQ(record(deferred)->capabilities.canRunNow, std::nullopt);
    m_center->requestRunNow(deferred);
    EXPECT_EQ(m_calls.runNow, 2);
    const auto before = m_center->records();
    m_center->withdrawRunNow(Uuid::random());
    EXPECT_EQ(m_center->records(), before);
}

// Handlers run inside the request that calls them and may move the same job further. The request
// must not overwrite the result when control returns to it.
TEST_F(JobControls, ReentrantHandlersSeeTheNewState) {
    const Uuid id = Uuid::random();
    std::optional<State> seen;
    std::string fileStateInHandler;
    m_center->start(id, BackgroundActivityKind::clipExport, "Export", std::nullopt, "Writing", at(1),
                    {.cancel = [&] {
                        // Read in the middle of requestCancel, before finish changes the state
                        // again. It shows that the record is already cancelling when the handler
                        // runs.
                        seen = record(id)->state;
                        fileStateInHandler = savedJson()[0]["state"].get<std::string>();
                        m_center->finish(id, State::cancelled, "Stopped", std::nullopt, std::nullopt, {}, at(2));
                    }});
    int settled = 0;
    m_center->setRecordDidSettle([&](const BackgroundActivityRecord&) { ++settled; });
    m_center->requestCancel(id);
    EXPECT_EQ(seen, State::cancelling);
    EXPECT_EQ(fileStateInHandler, "running");  // cancel handlers run before the save
    EXPECT_EQ(record(id)->state, State::cancelled);
    // The job settles once, through the nested finish; the rest of requestCancel must not report
    // it a second time.
    EXPECT_EQ(settled, 1);
    // After the outer call has returned, the saved state must be the one set by the handler, not
    // the cancelling state that requestCancel set before it.
    EXPECT_EQ(savedJson()[0]["state"], "cancelled");

    // A pause handler that confirms at once.
    const Uuid paused = Uuid::random();
    m_center->start(paused, BackgroundActivityKind::transcription, "T", std::nullopt, "Working", at(1),
                    {.pause = [&] { m_center->confirmPause(paused, "Paused"); }, .resume = [] {}});
    // The handler confirms before requestPause returns. If the request set its own state or phase
    // after calling the handler, the job would end as pausing instead of paused.
    m_center->requestPause(paused);
    EXPECT_EQ(record(paused)->state, State::paused);
    EXPECT_EQ(record(paused)->phase, "Paused");
    EXPECT_EQ(record(paused)->capabilities, caps("r"));
}

TEST_F(JobControls, RetryRemovesTheRecordBeforeTheHandlerRestartsIt) {
    const Uuid id = Uuid::random();
    // Starting at 99 makes the later check for 0 meaningful: it can pass only if the handler ran
    // and stored an empty size.
    std::size_t recordsInHandler = 99;
    std::size_t fileRecordsInHandler = 99;
    m_center->start(id, BackgroundActivityKind::clipExport, "Export", std::nullopt, "Writing", at(1),
                    {.retry = [&] {
                        recordsInHandler = m_center->records().size();
                        fileRecordsInHandler = savedJson().size();
                        // Reuses the id while its old retry handler is still running. As the old
                        // record is already gone, the list ends with one record and not two.
                        m_center->start(id, BackgroundActivityKind::clipExport, "Export", std::nullopt, "Again", at(5),
                                        {.retry = [] {}});
                    }});
    m_center->finish(id, State::failed, "Failed", std::nullopt, std::nullopt, {}, at(2));
    m_center->requestRetry(id);
    EXPECT_EQ(recordsInHandler, 0u);
    // The order is the reverse of cancel: here the removal is already saved when the handler runs,
    // whereas a cancel handler still finds the earlier state in the file.
    EXPECT_EQ(fileRecordsInHandler, 0u);  // retry handlers run after the save
    ASSERT_EQ(m_center->records().size(), 1u);
    EXPECT_EQ(m_center->records()[0].state, State::running);
    EXPECT_EQ(m_center->records()[0].phase, "Again");
    m_center->requestRetry(id);  // running: nothing
    EXPECT_EQ(m_center->records()[0].state, State::running);
}

// On a paused job the call must return false and change nothing, neither the phase nor the
// handlers. Two counters show which resume handler is still registered.
TEST_F(JobControls, AttachPauseControlsOnlyOnRunningJobs) {
    const Uuid id = Uuid::random();
    int oldResume = 0, newResume = 0;
    m_center->startPaused(id, BackgroundActivityKind::embeddings, "T", std::nullopt, "Held", at(1),
                          [&] { ++oldResume; });
    EXPECT_FALSE(m_center->attachPauseControls(id, "x", [] {}, [&] { ++newResume; }, [] {}));
    EXPECT_EQ(record(id)->phase, "Held");
    // Resuming is what reveals a wrongly replaced handler: the count must go to oldResume, given
    // to startPaused, and not to newResume from the refused call.
    m_center->requestResume(id);
    EXPECT_EQ(oldResume, 1);
    EXPECT_EQ(newResume, 0);
    // An id the center does not know is refused in the same way, with false as the result.
    EXPECT_FALSE(m_center->attachPauseControls(Uuid::random(), "x", [] {}, [] {}, [] {}));
}

}  // namespace
}  // namespace tovrin
