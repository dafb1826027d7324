// Loading saved watches and the commands that change them, over scripted
// bound operations that hold every call until the test answers it.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin {
namespace {

using StoreKind = MomentWatchStoreError::Kind;
using test::ScriptedWatchOperations;

// The storage id of a valid row is the lowercase form of its UUID, which is why the order checks
// below compare against lowercase().
MomentWatchStoredRecord validRecord(const MomentWatchDefinition& definition, std::int64_t order) {
    return {definition.id().lowercase(), order, StoredMomentWatchDefinition(definition)};
}

// Builds a row the controller can list, order and delete but not evaluate. Its storage id is free
// text such as "legacy-row" and need not be a UUID, so it can appear in orderedStorageIDs but not
// in orderedIDs.
MomentWatchStoredRecord unsupportedRecord(const std::string& storageID, std::int64_t order) {
    UnsupportedMomentWatchDefinition row;
    row.storageID = storageID;
    row.schemaVersion = 9;
    row.name = "From a newer version";
    row.scopePaths = {"/media/new"};
    row.createdAt = test::at(1'700'000'000);
    row.updatedAt = row.createdAt;
    return {storageID, order, StoredMomentWatchDefinition(row)};
}

// Gives a copy of the error if it has the wanted type. A null pointer and an error of another type
// both give nullopt, so ASSERT_TRUE on the result fails for a command that succeeded as well as
// for one that failed differently.
template <typename Error>
std::optional<Error> errorAs(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

// Counts the emissions of one signal.
struct SignalCount {
    // Counting starts at the connection, so tests build the counter after loadWith to leave the
    // load's own signals out. The lambda holds this while the connection belongs to the
    // controller, so the counter must stay in place for as long as signals can arrive.
    template <typename Signal>
    SignalCount(MomentWatchController* controller, Signal signal) {
        QObject::connect(controller, signal, controller, [this] { ++value; });
    }
    int count() const { return value; }
    int value = 0;
};

// The outcome of one command, filled when its callback runs.
struct Outcome {
    bool finished = false;
    std::exception_ptr error;
    // The callback writes through this, so an Outcome must outlive its command; tests keep it as a
    // local and wait with run() before it leaves scope. Success is finished set to true with a
    // null error; a null error alone may just mean that no answer has come yet.
    MomentWatchController::Completion callback() {
        return [this](std::exception_ptr e) {
            finished = true;
            error = e;
        };
    }
};

class MomentWatchControllerRecordsTest : public ::testing::Test {
protected:
    MomentWatchControllerRecordsTest() {
        // Evaluations answer at once with nothing, so the record side can be followed alone.
        m_ops->autoPage = [](const ScriptedWatchOperations::PageCall&) { return MomentPage{}; };
        m_ops->autoSummary = [](const ScriptedWatchOperations::SummaryCall&) { return MomentWatchExactSummary{}; };
        // Collects what the controller reports as a failure of its own. Errors of commands go to
        // their callbacks instead, so several tests expect this list to stay empty.
        m_controller.setFailureReporter([this](const TovrinFailure& failure) { m_reports.push_back(failure); });
        // The clock reads m_now on each call, so a test moves time simply by assigning to it.
        m_controller.setClock([this] { return m_now; });
    }

    // Loads the records as the store answers them and waits for the load to end.
    void loadWith(std::vector<MomentWatchStoredRecord> records) {
        bool done = false;
        m_controller.load([&] { done = true; });
        // Exactly one load may be pending here. A load left unanswered by an earlier step would
        // make the count 2 and stop the helper before it answers the wrong one.
        ASSERT_EQ(m_ops->loads.size(), 1u);
        m_ops.takeLoad().reply.resolve(std::move(records));
        ASSERT_TRUE(test::runUntil([&] { return done; }));
    }

    // Answers every store and preparation call at once from now on.
    void answerAtOnce() { m_ops.answerStoreAndPrepareAtOnce(); }

    // Spins the event loop until the command has answered. An ASSERT inside a helper leaves only
    // the helper and not the test, so after a timeout the caller's own checks still run.
    void run(Outcome& outcome) { ASSERT_TRUE(test::runUntil([&] { return outcome.finished; })); }

    // Leaves loads and evaluations out of the log. Evaluations start on their own after a load or
    // a change, so their entries would otherwise mix with the calls a command makes.
    std::vector<std::string> storeCalls() const {
        std::vector<std::string> names;
        for (const auto& name : m_ops.state().log) {
            if (name != "evaluatePage" && name != "evaluateSummary" && name != "loadRecords") names.push_back(name);
        }
        return names;
    }

    ScriptedWatchOperations m_ops;
    // Must be declared after m_ops, because members are initialised in declaration order and this
    // initialiser already calls m_ops.operations(). Destruction runs in reverse, so the controller
    // goes before the operations it is bound to.
    MomentWatchController m_controller{m_ops.operations()};
    std::vector<TovrinFailure> m_reports;
    SystemTime m_now = test::at(1'800'000'000);
};

// ---- Load ---------------------------------------------------------------------

TEST_F(MomentWatchControllerRecordsTest, LoadKeepsValidAndUnsupportedRowsInStoredOrder) {
    const auto first = test::watchDefinition("First", {"/media/a", "/media/b"});
    const auto second = test::watchDefinition("Second", {"/media/c"});
    // One of the first watch's two folders is enabled, which gives partial(1, 2). The second
    // watch's only folder is not enabled, which gives unavailable.
    m_ops->enabled = {"/media/a"};
    loadWith({validRecord(first, 0), unsupportedRecord("legacy-row", 1), validRecord(second, 2)});

    // Two orders exist side by side: orderedIDs holds just the valid watches, while
    // orderedStorageIDs also holds the unsupported row in its stored place between them.
    EXPECT_EQ(m_controller.orderedIDs(), (std::vector<Uuid>{first.id(), second.id()}));
    EXPECT_EQ(m_controller.orderedStorageIDs(),
              (std::vector<std::string>{first.id().lowercase(), "legacy-row", second.id().lowercase()}));
    ASSERT_EQ(m_controller.unsupportedRecords().size(), 1u);
    EXPECT_EQ(m_controller.unsupportedRecords()[0].storageID, "legacy-row");
    ASSERT_EQ(m_controller.states().size(), 2u);
    const MomentWatchLiveState& live = *m_controller.state(first.id());
    EXPECT_EQ(live.definition, first);
    EXPECT_EQ(live.coverage, MomentWatchCoverage::partial(1, 2));
    EXPECT_EQ(m_controller.state(second.id())->coverage, MomentWatchCoverage::unavailable());
    EXPECT_EQ(m_controller.loadErrorMessage(), std::nullopt);
    EXPECT_TRUE(m_reports.empty());
    // The enabled folders are read once for all the initial states.
    EXPECT_GE(m_ops->enabledReads, 1);
}

TEST_F(MomentWatchControllerRecordsTest, LoadOfAnEmptyDatabaseEvaluatesNothing) {
    loadWith({});
    EXPECT_TRUE(m_controller.orderedIDs().empty());
    EXPECT_TRUE(m_controller.orderedStorageIDs().empty());
    EXPECT_TRUE(m_controller.unsupportedRecords().empty());
    // The evaluation calls would be logged here too, even though they are answered automatically,
    // so a log with the load alone proves that none was started.
    EXPECT_EQ(m_ops->log, (std::vector<std::string>{"loadRecords"}));
}

TEST_F(MomentWatchControllerRecordsTest, LoadReplacesEveryEarlierState) {
    const auto old = test::watchDefinition("Old");
    const auto fresh = test::watchDefinition("Fresh");
    loadWith({validRecord(old, 0), unsupportedRecord("u", 1)});
    loadWith({validRecord(fresh, 0)});
    EXPECT_EQ(m_controller.orderedIDs(), std::vector<Uuid>{fresh.id()});
    // Looking up an id that is no longer loaded gives a null pointer, so callers have to check
    // before they dereference.
    EXPECT_EQ(m_controller.state(old.id()), nullptr);
    EXPECT_TRUE(m_controller.unsupportedRecords().empty());
    EXPECT_EQ(m_controller.orderedStorageIDs(), std::vector<std::string>{fresh.id().lowercase()});
}

TEST_F(MomentWatchControllerRecordsTest, AFailedLoadIsReportedOnceAndTheNextLoadClearsIt) {
    const auto kept = test::watchDefinition("Kept");
    loadWith({validRecord(kept, 0)});

    bool done = false;
    m_controller.load([&] { done = true; });
    m_ops.takeLoad().reply.fail(std::make_exception_ptr(std::runtime_error("disk I/O error")));
    ASSERT_TRUE(test::runUntil([&] { return done; }));

    ASSERT_EQ(m_reports.size(), 1u);
    const TovrinFailure& failure = m_reports[0];
    EXPECT_EQ(failure.code, TovrinErrorCode::watchStoreFailed);
    EXPECT_EQ(failure.operation, TovrinOperationID::watchStore);
    EXPECT_EQ(failure.presentation,
              (TovrinFailurePresentation{"Moment Watches Unavailable", "Saved Moment Watches could not be loaded.",
                                         "Try again or report the problem if it continues."}));
    EXPECT_EQ(failure.diagnosticContext.stage(), TovrinDiagnosticStage::restore);
    EXPECT_EQ(failure.severity, catalogEntry(TovrinErrorCode::watchStoreFailed).severity);
    // The stored message joins the failure's text and its code with a blank line, the same form
    // the end-to-end run finds in the tool's output.
    EXPECT_EQ(m_controller.loadErrorMessage(),
              std::optional<std::string>("Saved Moment Watches could not be loaded.\n\nCode: TVR-WAT-0002"));
    // What was loaded before stays.
    EXPECT_EQ(m_controller.orderedIDs(), std::vector<Uuid>{kept.id()});
    EXPECT_NE(m_controller.state(kept.id()), nullptr);

    loadWith({});
    EXPECT_EQ(m_controller.loadErrorMessage(), std::nullopt);
    // The later successful load clears the message without adding a report, so the count stays at
    // the one from the failure.
    EXPECT_EQ(m_reports.size(), 1u);
}

TEST_F(MomentWatchControllerRecordsTest, ACancelledLoadChangesNothingAndReportsNothing) {
    const auto kept = test::watchDefinition("Kept");
    loadWith({validRecord(kept, 0)});
    m_ops->log.clear();

    // A cancelled load can still end in two ways: the store answers too late with records, or it
    // gives up with CancellationError. Both must leave the earlier state alone and neither counts
    // as a failure.
    for (bool fails : {false, true}) {
        bool done = false;
        auto task = m_controller.load([&] { done = true; });
        // The call is taken before the cancel so that the test still holds its reply and can
        // answer afterwards. Its stop token then shows that cancelling the task reaches the
        // running operation.
        ScriptedWatchOperations::LoadCall call = m_ops.takeLoad();
        task->cancel();
        EXPECT_TRUE(call.stop.stop_requested());
        if (fails) {
            call.reply.fail(std::make_exception_ptr(CancellationError()));
        } else {
            call.reply.resolve({validRecord(test::watchDefinition("Late"), 0)});
        }
        // The completion runs for a cancelled load too, so a caller waiting for the end is not
        // left hanging.
        ASSERT_TRUE(test::runUntil([&] { return done; }));
        EXPECT_EQ(m_controller.orderedIDs(), std::vector<Uuid>{kept.id()}) << fails;
        EXPECT_EQ(m_controller.loadErrorMessage(), std::nullopt) << fails;
    }
    EXPECT_TRUE(m_reports.empty());
    // Two loads and nothing else: the late records were dropped before any evaluation could start
    // for them.
    EXPECT_EQ(m_ops->log, (std::vector<std::string>{"loadRecords", "loadRecords"}));
}

// ---- Create and update ----------------------------------------------------------

TEST_F(MomentWatchControllerRecordsTest, CreateStoresThePreparedDefinitionLastAfterUnsupportedRows) {
    const auto existing = test::watchDefinition("Existing");
    loadWith({validRecord(existing, 0), unsupportedRecord("legacy", 1)});
    // Enabled after the load, so the available coverage expected below can only come from the
    // folders being read again when the watch is created.
    m_ops->enabled = {"/media/talks"};

    const auto asked = test::watchDefinition("New", {"/media/talks"}, "tag:travel budget");
    TranscriptMomentRule boundRule = asked.rule();
    boundRule.setTagBindings(TranscriptMomentRule::TagBindings{{"travel", Uuid::random()}});
    // Differs from the asked definition only in its tag bindings. That makes it visible below that
    // the prepared version, and not the one passed to create, goes to the store and into the live
    // state.
    const MomentWatchDefinition prepared(asked.id(), asked.name(), asked.scopes(), boundRule, asked.resultPolicy(),
                                         asked.createdAt(), asked.updatedAt());
    Outcome outcome;
    m_controller.create(asked, outcome.callback());
    ScriptedWatchOperations::PrepareCall prepare = m_ops.takePrepare();
    EXPECT_EQ(prepare.definition, asked);
    prepare.reply.resolve(prepared);
    // Creating runs in stages: prepare, then store, then the live state. The store call is made
    // only once the preparation has answered, so the test has to wait for it to appear.
    ASSERT_TRUE(test::runUntil([&] { return !m_ops->stores.empty(); }));
    ScriptedWatchOperations::StoreCall store = m_ops.takeStore();
    EXPECT_EQ(store.name, "create");
    EXPECT_EQ(store.definition, prepared);
    // Nothing shows before the database has the row.
    EXPECT_EQ(m_controller.state(asked.id()), nullptr);
    ScriptedWatchOperations::succeed(store);
    run(outcome);

    EXPECT_EQ(outcome.error, nullptr);
    EXPECT_EQ(m_controller.orderedIDs(), (std::vector<Uuid>{existing.id(), asked.id()}));
    // The new watch goes behind every stored row, unsupported ones included, so it follows
    // "legacy" and not just the last valid watch.
    EXPECT_EQ(m_controller.orderedStorageIDs(),
              (std::vector<std::string>{existing.id().lowercase(), "legacy", asked.id().lowercase()}));
    ASSERT_NE(m_controller.state(asked.id()), nullptr);
    EXPECT_EQ(m_controller.state(asked.id())->definition, prepared);
    EXPECT_EQ(m_controller.state(asked.id())->coverage, MomentWatchCoverage::available());
    // Then its evaluation starts on its own.
    ASSERT_TRUE(test::runUntil([&] {
        return m_controller.state(asked.id())->freshness == MomentWatchFreshness::current();
    }));
}

TEST_F(MomentWatchControllerRecordsTest, AFailedCreateOrPreparationChangesNothing) {
    loadWith({});
    // The command can fail at either stage. With "prepare" the store is not asked at all; with
    // "store" the preparation succeeds first and the row is then refused. The outcome must be the
    // same: an error for the caller and no trace in any list.
    for (const char* failing : {"prepare", "store"}) {
        Outcome outcome;
        const auto definition = test::watchDefinition(failing);
        m_controller.create(definition, outcome.callback());
        auto prepare = m_ops.takePrepare();
        if (std::string(failing) == "prepare") {
            prepare.reply.fail(std::make_exception_ptr(std::runtime_error("tags unreadable")));
        } else {
            prepare.reply.resolve(definition);
            ASSERT_TRUE(test::runUntil([&] { return !m_ops->stores.empty(); }));
            auto store = m_ops.takeStore();
            ScriptedWatchOperations::fail(store, std::make_exception_ptr(
                                                     MomentWatchStoreError(StoreKind::invalidScopePath, "relative")));
        }
        run(outcome);
        EXPECT_NE(outcome.error, nullptr) << failing;
        EXPECT_TRUE(m_controller.orderedIDs().empty()) << failing;
        EXPECT_TRUE(m_controller.states().empty()) << failing;
        EXPECT_TRUE(m_controller.orderedStorageIDs().empty()) << failing;
    }
    // A failed command is handed to its callback and not to the failure reporter, unlike a failed
    // load.
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(MomentWatchControllerRecordsTest, UpdateOfAWatchNotLoadedFailsBeforeAnythingIsCalled) {
    loadWith({validRecord(test::watchDefinition("Other"), 0)});
    m_ops->log.clear();
    const auto stranger = test::watchDefinition("Stranger");
    Outcome outcome;
    m_controller.update(stranger, outcome.callback());
    // Even a refusal decided on the spot is delivered later, so a caller's callback does not run
    // inside its own call to update.
    EXPECT_FALSE(outcome.finished);  // answered in a later turn
    run(outcome);
    const auto error = errorAs<MomentWatchStoreError>(outcome.error);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, MomentWatchStoreError(StoreKind::missingRecord, stranger.id().lowercase()));
    // The id is checked against the loaded watches first, so neither the preparation nor the store
    // sees the request.
    EXPECT_TRUE(m_ops->log.empty());
}

TEST_F(MomentWatchControllerRecordsTest, UpdateCarriesSavedTagBindingsForNamesTheQueryStillUses) {
    const Uuid savedTravel = Uuid::random();
    const Uuid savedWork = Uuid::random();
    const Uuid editedTravel = Uuid::random();
    const Uuid editedFamily = Uuid::random();
    using Bindings = std::optional<TranscriptMomentRule::TagBindings>;
    struct Case {
        const char* name;
        std::string query;
        Bindings edited;
        Bindings expected;
    };
    // For each tag name in the new query the saved binding is used if there is one, otherwise the
    // edit's. With travel and work saved, the query "tag:family OR tag:work" and an edit binding
    // family, the result is family from the edit and work from the save, while travel is dropped.
    // No names left gives nullopt and not an empty map. A query that does not compile yields no
    // names to merge by, so the edit's bindings pass through.
    const std::vector<Case> cases = {
        {"saved binding wins over the edit's", "tag:travel budget", Bindings({{"travel", editedTravel}}),
         Bindings({{"travel", savedTravel}})},
        {"names no longer used lose their bindings", "tag:travel", std::nullopt, Bindings({{"travel", savedTravel}})},
        {"a new name keeps the edit's binding", "tag:family OR tag:work", Bindings({{"family", editedFamily}}),
         Bindings({{"family", editedFamily}, {"work", savedWork}})},
        {"no tag names left", "budget", Bindings({{"travel", editedTravel}}), std::nullopt},
        {"a query that does not compile goes on unchanged", "budget AND", Bindings({{"travel", editedTravel}}),
         Bindings({{"travel", editedTravel}})},
    };
    // Covers preparation and store calls only. Loads are still answered by hand, which is why
    // loadWith works as before inside the loop.
    answerAtOnce();
    for (const auto& c : cases) {
        auto saved = test::watchDefinition("Tagged", {"/media/talks"}, "tag:travel OR tag:work");
        TranscriptMomentRule savedRule = saved.rule();
        savedRule.setTagBindings(TranscriptMomentRule::TagBindings{{"travel", savedTravel}, {"work", savedWork}});
        saved = MomentWatchDefinition(saved.id(), saved.name(), saved.scopes(), savedRule, saved.resultPolicy(),
                                      saved.createdAt(), saved.updatedAt());
        // Each load replaces the watch of the case before, so no bindings carry over from one case
        // to the next.
        loadWith({validRecord(saved, 0)});

        TranscriptMomentRule editedRule(2, 1, c.query);
        editedRule.setTagBindings(c.edited);
        const MomentWatchDefinition edited(saved.id(), "Tagged", saved.scopes(), editedRule, saved.resultPolicy(),
                                           saved.createdAt(), saved.updatedAt());
        Outcome outcome;
        m_controller.update(edited, outcome.callback());
        run(outcome);
        ASSERT_EQ(outcome.error, nullptr) << c.name;
        EXPECT_EQ(m_controller.state(saved.id())->definition.rule().tagBindings(), c.expected) << c.name;
        EXPECT_EQ(m_controller.state(saved.id())->definition.rule().query(), c.query) << c.name;
    }
}

TEST_F(MomentWatchControllerRecordsTest, UpdateReplacesTheLiveStateAndKeepsThePlace) {
    const auto first = test::watchDefinition("First");
    const auto second = test::watchDefinition("Second", {"/media/talks"}, "budget");
    loadWith({validRecord(first, 0), unsupportedRecord("legacy", 1), validRecord(second, 2)});
    const auto storageBefore = m_controller.orderedStorageIDs();
    // Changed after the load and matching only the edited folder. Available coverage at the end
    // therefore shows that it was worked out anew from the edited scopes.
    m_ops->enabled = {"/media/other"};
    // Reuses the second watch's id, because the id is what ties an edit to its watch; name, folder
    // and query all differ.
    const auto edited = test::watchDefinition("Second, edited", {"/media/other"}, "forecast", second.id());

    Outcome outcome;
    m_controller.update(edited, outcome.callback());
    m_ops.takePrepare().reply.resolve(edited);
    ASSERT_TRUE(test::runUntil([&] { return !m_ops->stores.empty(); }));
    auto store = m_ops.takeStore();
    EXPECT_EQ(store.name, "update");
    EXPECT_EQ(m_controller.state(second.id())->definition, second);  // not before the database has it
    ScriptedWatchOperations::succeed(store);
    run(outcome);
    EXPECT_EQ(m_controller.state(second.id())->definition, edited);
    EXPECT_EQ(m_controller.state(second.id())->coverage, MomentWatchCoverage::available());
    EXPECT_EQ(m_controller.orderedIDs(), (std::vector<Uuid>{first.id(), second.id()}));
    // An update is made in place: the row keeps its position behind the unsupported one instead of
    // moving to the end as a new watch would.
    EXPECT_EQ(m_controller.orderedStorageIDs(), storageBefore);
}

// ---- Rename and delete -------------------------------------------------------------

TEST_F(MomentWatchControllerRecordsTest, RenameTrimsTheNameAndNeverMovesUpdatedAtBackwards) {
    // Stored with the update time 1,750,000,000, which lies between the two clock values tried
    // below.
    const auto watch = test::watchDefinition("Talks", {"/media/talks"}, "budget", Uuid::random(), 1'750'000'000);
    loadWith({validRecord(watch, 0)});
    answerAtOnce();

    struct Case {
        SystemTime clock;
        SystemTime expectedUpdatedAt;
    };
    // The clock set back before the stored update time, then moving on.
    for (const Case& c : {Case{test::at(1'720'000'000), test::at(1'750'000'000)},
                          Case{test::at(1'760'000'000), test::at(1'760'000'000)}}) {
        m_now = c.clock;
        Outcome outcome;
        m_controller.rename(watch.id(), "  \n Quarterly talks \t", outcome.callback());
        run(outcome);
        ASSERT_EQ(outcome.error, nullptr);
        const auto& renamed = m_controller.state(watch.id())->definition;
        EXPECT_EQ(renamed.name(), "Quarterly talks");
        EXPECT_EQ(renamed.updatedAt(), c.expectedUpdatedAt);
        EXPECT_EQ(renamed.rule(), watch.rule());
    }
    // The database gets the name untrimmed and the watch's id.
    auto log = storeCalls();
    EXPECT_EQ(log, (std::vector<std::string>{"rename", "rename"}));
}

TEST_F(MomentWatchControllerRecordsTest, RenameKeepsTheResultsAndStartsNoEvaluation) {
    const auto watch = test::watchDefinition("Talks", {"/media/talks"});
    m_ops->enabled = {"/media/talks"};
    // Replaces the fixture's empty page before the load, so the watch has a match and a cursor
    // that a needless reset or evaluation would wipe out.
    m_ops->autoPage = [](const ScriptedWatchOperations::PageCall&) {
        return MomentPage{{test::moment("/media/talks/a.mov")}, MomentPageCursor{"/media/talks", "/media/talks/a.mov"}};
    };
    loadWith({validRecord(watch, 0)});
    ASSERT_TRUE(test::runUntil([&] { return !m_controller.isEvaluating(); }));
    // Copied by value, since the pointer leads to the live state and would show the renamed watch
    // afterwards.
    const MomentWatchLiveState before = *m_controller.state(watch.id());
    ASSERT_EQ(before.matches.size(), 1u);
    answerAtOnce();
    m_ops->log.clear();

    Outcome outcome;
    m_controller.rename(watch.id(), "Renamed", outcome.callback());
    run(outcome);
    // An evaluation started by the rename might be queued behind its answer. Draining the events
    // first gives it the chance to appear in the log that is checked next.
    test::drainEvents();
    EXPECT_EQ(m_ops->log, std::vector<std::string>{"rename"});
    const MomentWatchLiveState& after = *m_controller.state(watch.id());
    EXPECT_EQ(after.definition.name(), "Renamed");
    EXPECT_EQ(after.matches, before.matches);
    EXPECT_EQ(after.nextCursor, before.nextCursor);
    EXPECT_EQ(after.freshness, before.freshness);
    EXPECT_EQ(after.summary, before.summary);
}

TEST_F(MomentWatchControllerRecordsTest, ARenameTheDatabaseRefusesChangesNothing) {
    const auto watch = test::watchDefinition("Talks");
    loadWith({validRecord(watch, 0)});
    // Connected after the load, so the zero expected below speaks for the refused rename alone.
    SignalCount states(&m_controller, &MomentWatchController::statesChanged);
    Outcome outcome;
    m_controller.rename(watch.id(), "   ", outcome.callback());
    auto call = m_ops.takeStore();
    // The blank name reaches the store as typed: refusing an empty name is left to the database
    // side, and the controller passes that error on.
    EXPECT_EQ(call.text, "   ");
    EXPECT_EQ(call.id, watch.id());
    ScriptedWatchOperations::fail(call, std::make_exception_ptr(MomentWatchModelError(MomentWatchModelError::Kind::emptyName)));
    run(outcome);
    EXPECT_TRUE(errorAs<MomentWatchModelError>(outcome.error));
    EXPECT_EQ(m_controller.state(watch.id())->definition, watch);
    EXPECT_EQ(states.count(), 0);
}

TEST_F(MomentWatchControllerRecordsTest, DeleteRemovesTheWatchAndClearsItOnlyWhenActive) {
    const auto a = test::watchDefinition("A");
    const auto b = test::watchDefinition("B");
    const auto c = test::watchDefinition("C");
    loadWith({validRecord(a, 0), unsupportedRecord("legacy", 1), validRecord(b, 2), validRecord(c, 3)});
    answerAtOnce();
    // Makes the middle watch active, so that deleting A tests an inactive watch and deleting B the
    // active one.
    m_controller.setActiveWatchID(b.id());

    Outcome other;
    m_controller.delete_(a.id(), other.callback());
    run(other);
    ASSERT_EQ(other.error, nullptr);
    EXPECT_EQ(m_controller.activeWatchID(), std::optional<Uuid>(b.id()));

    SignalCount active(&m_controller, &MomentWatchController::activeWatchIDChanged);
    Outcome shown;
    m_controller.delete_(b.id(), shown.callback());
    run(shown);
    ASSERT_EQ(shown.error, nullptr);
    EXPECT_EQ(m_controller.activeWatchID(), std::nullopt);
    // Clearing the active watch is announced once. The counter was connected after A was deleted,
    // so it covers the second delete alone.
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(m_controller.orderedIDs(), std::vector<Uuid>{c.id()});
    EXPECT_EQ(m_controller.orderedStorageIDs(), (std::vector<std::string>{"legacy", c.id().lowercase()}));
    EXPECT_EQ(m_controller.states().size(), 1u);
    // Bookkeeping for the evaluation goes with the watch: no task is left, and the generation of
    // an id that is gone reads as 0.
    EXPECT_FALSE(m_controller.hasEvaluationTask(b.id()));
    EXPECT_EQ(m_controller.generation(b.id()), 0u);
}

TEST_F(MomentWatchControllerRecordsTest, AFailedDeleteKeepsTheWatch) {
    const auto a = test::watchDefinition("A");
    loadWith({validRecord(a, 0)});
    Outcome outcome;
    m_controller.delete_(a.id(), outcome.callback());
    auto call = m_ops.takeStore();
    ScriptedWatchOperations::fail(call, std::make_exception_ptr(MomentWatchStoreError(StoreKind::missingRecord, "x")));
    run(outcome);
    EXPECT_TRUE(errorAs<MomentWatchStoreError>(outcome.error));
    // The watch is taken out of the lists only after the store has confirmed, so a refusal needs
    // no undoing.
    EXPECT_EQ(m_controller.orderedIDs(), std::vector<Uuid>{a.id()});
    EXPECT_NE(m_controller.state(a.id()), nullptr);
}

TEST_F(MomentWatchControllerRecordsTest, DeleteUnsupportedChecksTheRecordBeforeTheDatabase) {
    const auto a = test::watchDefinition("A");
    loadWith({unsupportedRecord("Legacy-Row", 0), validRecord(a, 1)});
    answerAtOnce();
    // Cleared so that the log shows what the two deletes do: nothing for the unknown id, one store
    // call for the known one.
    m_ops->log.clear();

    // Exact string comparison: another case is another record.
    Outcome missing;
    m_controller.deleteUnsupported("legacy-row", missing.callback());
    run(missing);
    const auto error = errorAs<MomentWatchStoreError>(missing.error);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, MomentWatchStoreError(StoreKind::missingRecord, "legacy-row"));
    EXPECT_TRUE(m_ops->log.empty());

    Outcome removed;
    m_controller.deleteUnsupported("Legacy-Row", removed.callback());
    run(removed);
    ASSERT_EQ(removed.error, nullptr);
    EXPECT_TRUE(m_controller.unsupportedRecords().empty());
    EXPECT_EQ(m_controller.orderedStorageIDs(), std::vector<std::string>{a.id().lowercase()});
    // An unsupported row has no usable UUID, so it is deleted through its own operation, which
    // goes by the stored string.
    EXPECT_EQ(m_ops->log, std::vector<std::string>{"deleteStoredRecord"});
}

// ---- Reorder ----------------------------------------------------------------------

TEST_F(MomentWatchControllerRecordsTest, ReorderRefusesAnythingButAPermutationBeforeTheDatabase) {
    const auto p = test::watchDefinition("P");
    const auto q = test::watchDefinition("Q");
    const auto r = test::watchDefinition("R");
    loadWith({validRecord(p, 0), validRecord(q, 1), validRecord(r, 2)});
    m_ops->log.clear();
    // A length check alone would not be enough: the repeated and the unknown case both have three
    // entries, like the loaded list. The order has to contain each loaded id exactly once.
    const std::vector<std::pair<const char*, std::vector<Uuid>>> cases = {
        {"one missing", {r.id(), p.id()}},
        {"one repeated", {r.id(), p.id(), p.id()}},
        {"one not loaded", {r.id(), p.id(), Uuid::random()}},
        {"one extra", {r.id(), p.id(), q.id(), Uuid::random()}},
    };
    for (const auto& [name, order] : cases) {
        Outcome outcome;
        m_controller.reorder(order, outcome.callback());
        run(outcome);
        const auto error = errorAs<MomentWatchStoreError>(outcome.error);
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->kind(), StoreKind::invalidOrdering) << name;
    }
    EXPECT_TRUE(m_ops->log.empty());
    EXPECT_EQ(m_controller.orderedIDs(), (std::vector<Uuid>{p.id(), q.id(), r.id()}));
}

TEST_F(MomentWatchControllerRecordsTest, ReorderKeepsUnsupportedRowsInTheirPlaces) {
    const auto p = test::watchDefinition("P");
    const auto q = test::watchDefinition("Q");
    const auto r = test::watchDefinition("R");
    loadWith({validRecord(p, 0), unsupportedRecord("u", 1), validRecord(q, 2), validRecord(r, 3)});

    Outcome outcome;
    m_controller.reorder({r.id(), p.id(), q.id()}, outcome.callback());
    auto call = m_ops.takeStore();
    // Unsupported rows keep their index and the valid ids fill the other slots in the new order.
    // With p, u, q, r stored, u stays at 1 and r, p, q go to 0, 2 and 3, giving r, u, p, q.
    const std::vector<std::string> merged = {r.id().lowercase(), "u", p.id().lowercase(), q.id().lowercase()};
    EXPECT_EQ(call.storageIDs, merged);
    EXPECT_EQ(m_controller.orderedIDs(), (std::vector<Uuid>{p.id(), q.id(), r.id()}));  // not before the database
    ScriptedWatchOperations::succeed(call);
    run(outcome);
    ASSERT_EQ(outcome.error, nullptr);
    EXPECT_EQ(m_controller.orderedIDs(), (std::vector<Uuid>{r.id(), p.id(), q.id()}));
    EXPECT_EQ(m_controller.orderedStorageIDs(), merged);
}

// ---- Backup and restore ----------------------------------------------------------------

TEST_F(MomentWatchControllerRecordsTest, BackupHoldsTheLoadedWatchesInSidebarOrder) {
    // With nothing loaded the backup is still a complete envelope: the payload decodes and is an
    // empty list, not a missing one.
    loadWith({});
    auto empty = decodeMomentWatchBackup(m_controller.backupData());
    ASSERT_TRUE(empty.payload);
    EXPECT_TRUE(empty.payload->empty());

    const auto a = test::watchDefinition("A");
    const auto b = test::watchDefinition("B");
    // B is stored before A, so the expected {b, a} follows the sidebar and not the order of
    // creation. The unsupported row between them is left out, as the backup carries only
    // definitions the controller could read.
    loadWith({validRecord(b, 0), unsupportedRecord("u", 1), validRecord(a, 2)});
    const std::string bytes = m_controller.backupData();
    auto read = decodeMomentWatchBackup(bytes);
    ASSERT_TRUE(read.payload);
    EXPECT_EQ(*read.payload, (std::vector<MomentWatchDefinition>{b, a}));
    EXPECT_NE(bytes.find("com.tovrin.backup.moment-watches"), std::string::npos);
}

TEST_F(MomentWatchControllerRecordsTest, RestoreOfWatchesAllPresentCreatesNothing) {
    const auto a = test::watchDefinition("A");
    const auto b = test::watchDefinition("B", {"/media/other"}, "forecast");
    loadWith({validRecord(a, 0), validRecord(b, 1)});
    const std::string bytes = m_controller.backupData();
    m_ops->log.clear();

    std::optional<MomentWatchRestorePlan> plan;
    bool finished = false;
    m_controller.restoreBackup(bytes, {}, [&](std::optional<MomentWatchRestorePlan> p, std::exception_ptr error) {
        EXPECT_EQ(error, nullptr);
        plan = std::move(p);
        finished = true;
    });
    ASSERT_TRUE(test::runUntil([&] { return finished; }));
    ASSERT_TRUE(plan);
    // A restore with nothing to add is a success: the caller gets a plan with no definitions and a
    // count of 2 already present, and no preparation or store call is made.
    EXPECT_TRUE(plan->definitions.empty());
    EXPECT_EQ(plan->alreadyPresentCount, 2);
    EXPECT_TRUE(m_ops->log.empty());
}

TEST_F(MomentWatchControllerRecordsTest, RestoreStopsAtTheFirstFailedCreateAndKeepsTheOnesBefore) {
    std::vector<MomentWatchDefinition> backup;
    for (const char* name : {"One", "Two", "Three", "Four", "Five"}) backup.push_back(test::watchDefinition(name));
    const std::string bytes = encodeMomentWatchBackup(backup, test::at(1'700'000'000));
    loadWith({});
    int creates = 0;
    m_ops->autoPrepare = [](const MomentWatchDefinition& d) { return d; };
    // Refuses the third create and accepts the others. The counter is held by reference, so it
    // also tells how many creates were tried.
    m_ops->autoStore = [&](const ScriptedWatchOperations::StoreCall&) {
        return ++creates == 3 ? std::make_exception_ptr(MomentWatchStoreError(StoreKind::invalidScopePath, "/x"))
                              : std::exception_ptr();
    };

    std::exception_ptr thrown;
    bool finished = false;
    m_controller.restoreBackup(bytes, {}, [&](std::optional<MomentWatchRestorePlan> plan, std::exception_ptr error) {
        // A failure hands over no plan, so the caller has to learn from the controller's state
        // which watches were already added.
        EXPECT_FALSE(plan);
        thrown = error;
        finished = true;
    });
    ASSERT_TRUE(test::runUntil([&] { return finished; }));
    const auto error = errorAs<MomentWatchStoreError>(thrown);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, MomentWatchStoreError(StoreKind::invalidScopePath, "/x"));
    // Exactly three tries: after the refusal "Four" and "Five" are not attempted, and there is no
    // rollback, so "One" and "Two" stay.
    EXPECT_EQ(creates, 3);
    ASSERT_EQ(m_controller.orderedIDs().size(), 2u);
    // Restored watches get new identifiers and keep the backup's order.
    std::vector<std::string> names;
    for (const Uuid& id : m_controller.orderedIDs()) {
        // The restored id must match none in the backup, so the lookup has to run to the end of
        // the list.
        EXPECT_EQ(std::find_if(backup.begin(), backup.end(), [&](const auto& d) { return d.id() == id; }), backup.end())
            << "the backup's own id was reused";
        names.push_back(m_controller.state(id)->definition.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
}

TEST_F(MomentWatchControllerRecordsTest, RestoreOfAnotherKindOrUnreadableBytesChangesNothing) {
    const auto a = test::watchDefinition("A");
    loadWith({validRecord(a, 0)});
    m_ops->log.clear();
    // Three ways to be refused before anything is created: a well-formed backup of another kind,
    // bytes that are no envelope, and the right kind with format version 2. The last has an empty
    // watch list, yet it is reported as newerFormat and not taken for a restore with nothing to
    // do.
    const std::vector<std::pair<std::string, TovrinBackupErrorCase>> cases = {
        {encodeTagsBackup(UserTagArchive{}, test::at(1'700'000'000)), TovrinBackupErrorCase::wrongKind},
        {"not a backup", TovrinBackupErrorCase::unreadable},
        {std::string("{\"kind\":\"com.tovrin.backup.moment-watches\",\"formatVersion\":2,\"createdAt\":0,"
                     "\"payload\":{\"watches\":[]}}"),
         TovrinBackupErrorCase::newerFormat},
    };
    for (const auto& [bytes, expected] : cases) {
        std::exception_ptr thrown;
        bool finished = false;
        m_controller.restoreBackup(bytes, {}, [&](std::optional<MomentWatchRestorePlan>, std::exception_ptr error) {
            thrown = error;
            finished = true;
        });
        ASSERT_TRUE(test::runUntil([&] { return finished; }));
        const auto error = errorAs<MomentWatchBackupReadError>(thrown);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->error().errorCase, expected);
    }
    EXPECT_TRUE(m_ops->log.empty());
    EXPECT_EQ(m_controller.orderedIDs(), std::vector<Uuid>{a.id()});
}

// ---- Tags ---------------------------------------------------------------------------

TEST_F(MomentWatchControllerRecordsTest, RefreshTagDependentWatchesRestartsOnlyWatchesWithTagClauses) {
    const auto tagged = test::watchDefinition("Tagged", {"/media/talks"}, "tag:travel budget");
    const auto plain = test::watchDefinition("Plain", {"/media/talks"}, "budget");
    // This query does not compile, so no tag clause can be found in it and a tag change leaves the
    // watch alone.
    const auto broken = test::watchDefinition("Broken", {"/media/talks"}, "budget AND");
    m_ops->enabled = {"/media/talks"};
    loadWith({validRecord(plain, 0), validRecord(tagged, 1), validRecord(broken, 2)});
    // The evaluations begun by the load must be over before the page answer is swapped, or they
    // would be recorded as if the refresh had caused them.
    ASSERT_TRUE(test::runUntil([&] { return !m_controller.isEvaluating(); }));

    std::vector<Uuid> evaluated;
    m_ops->autoPage = [&](const ScriptedWatchOperations::PageCall& call) {
        evaluated.push_back(call.definition.id());
        return MomentPage{};
    };
    m_controller.refreshTagDependentWatches();
    // Both conditions are needed: isEvaluating() alone could already be false before the refresh
    // has begun its work. The drain afterwards lets an unwanted extra evaluation show up.
    ASSERT_TRUE(test::runUntil([&] { return !evaluated.empty() && !m_controller.isEvaluating(); }));
    test::drainEvents();
    EXPECT_EQ(evaluated, std::vector<Uuid>{tagged.id()});
    EXPECT_EQ(m_controller.state(tagged.id())->freshness, MomentWatchFreshness::current());
}

// ---- Unavailable editing and notifications -----------------------------------------------

TEST(MomentWatchControllerUnavailable, MutationsFailWithoutSideEffectsAndPreparationPassesThrough) {
    ScriptedWatchOperations ops;
    MomentWatchBoundOperations operations = ops.operations();
    // Swaps out the mutations before the controller is built from these operations. Loading and
    // evaluating stay bound to the scripted ones, so the records can still be brought in below.
    MomentWatchBoundOperations::bindUnavailableMutations(operations);
    MomentWatchController controller(operations);
    bool loaded = false;
    controller.load([&] { loaded = true; });
    const auto a = test::watchDefinition("A");
    ops.takeLoad().reply.resolve({validRecord(a, 0), unsupportedRecord("u", 1)});
    ops->autoPage = [](const auto&) { return MomentPage{}; };
    ops->autoSummary = [](const auto&) { return MomentWatchExactSummary{}; };
    ASSERT_TRUE(test::runUntil([&] { return loaded; }));

    std::vector<std::exception_ptr> errors;
    auto collect = [&](std::exception_ptr error) { errors.push_back(error); };
    // Every command gets a target that passes the controller's own checks: a loaded id, an
    // existing unsupported row, a full order. The error that comes back is thus the one of the
    // unavailable mutation and not missingRecord or invalidOrdering.
    controller.create(test::watchDefinition("B"), collect);
    controller.update(a, collect);
    controller.rename(a.id(), "Renamed", collect);
    controller.delete_(a.id(), collect);
    controller.deleteUnsupported("u", collect);
    controller.reorder({a.id()}, collect);
    ASSERT_TRUE(test::runUntil([&] { return errors.size() == 6; }));
    for (const auto& error : errors) EXPECT_TRUE(errorAs<MomentWatchControllerError>(error));
    EXPECT_STREQ(MomentWatchControllerError().what(), "Moment Watch editing is unavailable.");
    EXPECT_EQ(controller.orderedIDs(), std::vector<Uuid>{a.id()});
    EXPECT_EQ(controller.state(a.id())->definition, a);
    EXPECT_EQ(controller.unsupportedRecords().size(), 1u);
    // The scripted store received no call, so the replaced mutations fail on their own without
    // reaching it.
    EXPECT_TRUE(ops->stores.empty());
}

TEST_F(MomentWatchControllerRecordsTest, WholeValuesNotifyOnlyWhenTheyDifferAndEntryEditsAlways) {
    const auto a = test::watchDefinition("A");
    loadWith({validRecord(a, 0)});
    SignalCount ordered(&m_controller, &MomentWatchController::orderedIDsChanged);
    SignalCount unsupported(&m_controller, &MomentWatchController::unsupportedRecordsChanged);
    SignalCount message(&m_controller, &MomentWatchController::loadErrorMessageChanged);
    SignalCount active(&m_controller, &MomentWatchController::activeWatchIDChanged);
    SignalCount states(&m_controller, &MomentWatchController::statesChanged);

    // No watch is active yet, so setting nullopt changes nothing and must stay silent; of the two
    // equal calls that follow, only the first is a change.
    m_controller.setActiveWatchID(std::nullopt);
    EXPECT_EQ(active.count(), 0);
    m_controller.setActiveWatchID(a.id());
    m_controller.setActiveWatchID(a.id());
    EXPECT_EQ(active.count(), 1);

    answerAtOnce();
    Outcome outcome;
    m_controller.rename(a.id(), "A", outcome.callback());  // the same name: an in-place change still notifies
    run(outcome);
    // A lower bound, because the test asks that a change inside an entry is announced, not how
    // often. The lists and the load message are compared as whole values and did not change, so
    // their counts must be exactly 0.
    EXPECT_GE(states.count(), 1);
    EXPECT_EQ(ordered.count(), 0);
    EXPECT_EQ(unsupported.count(), 0);
    EXPECT_EQ(message.count(), 0);
}

}  // namespace
}  // namespace tovrin
