// The agent's runtime over real stores in a fresh support folder: building
// under the lease, start, the status snapshot, event routing to the workers,
// and the quiesce that hands everything back.
#include "tests/Tovrin/intelligenceruntime/runtime_test_support.h"
#include "tests/Tovrin/visualsearch/indexing/indexing_fixture.h"
#include "tests/support/qt_test_environment.h"

#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/tovrin_failure.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_intelligence_runtime_tests");

namespace tovrin {
namespace {

using test::anotherProcessCanLock;
using test::failureOf;
using test::HookCall;
using test::settled;
using test::spinUntil;
using State = TovrinIntelligenceRuntimeState;

class IntelligenceRuntime : public ::testing::Test {
protected:
    test::RuntimeRig rig;

    TovrinIntelligenceRuntimeSnapshot snapshotOf(TovrinIntelligenceRuntime& runtime) {
        auto future = runtime.snapshot();
        EXPECT_TRUE(settled(future));
        return future.result();
    }
    bool startAndSettle(TovrinIntelligenceRuntime& runtime) { return settled(runtime.start()); }
    std::exception_ptr quiesce(TovrinIntelligenceRuntime& runtime) {
        auto future = runtime.quiesce();
        EXPECT_TRUE(settled(future));
        return failureOf(future);
    }
    static std::int64_t fileSize(const std::filesystem::path& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
    }
};

TEST(IntelligenceRuntimeValues, StateAndSnapshotCoding) {
    for (auto [state, raw] : std::vector<std::pair<State, const char*>>{
             {State::prepared, "prepared"}, {State::running, "running"}, {State::quiescing, "quiescing"}, {State::stopped, "stopped"}}) {
        EXPECT_STREQ(rawValue(state), raw);
        EXPECT_EQ(tovrinIntelligenceRuntimeStateFromRawValue(raw), state);
        const TovrinIntelligenceRuntimeSnapshot snapshot{state, 2, 31};
        EXPECT_EQ(decodeTovrinIntelligenceRuntimeSnapshot(encodeTovrinIntelligenceRuntimeSnapshot(snapshot)), snapshot);
    }
    EXPECT_EQ(encodeTovrinIntelligenceRuntimeSnapshot({State::running, 1, 5}).dump(),
              R"({"activeWorkCount":1,"queuedWorkCount":5,"state":"running"})");
    for (const char* bad : {R"({"state":"Running","activeWorkCount":0,"queuedWorkCount":0})",
                            R"({"state":"paused","activeWorkCount":0,"queuedWorkCount":0})",
                            R"({"state":"running","activeWorkCount":"0","queuedWorkCount":0})",
                            R"({"state":"running","queuedWorkCount":0})", R"(["running"])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(decodeTovrinIntelligenceRuntimeSnapshot(Json::parse(bad)), json::DecodingError);
    }
}

// The whole life: prepared under the lease, started once, stopped with the
// stores checkpointed and closed and the lease free again.
TEST_F(IntelligenceRuntime, LivesFromPreparedToStoppedOnce) {
    auto runtime = rig.make();
    EXPECT_EQ(runtime->state(), State::prepared);
    EXPECT_TRUE(runtime->holdsLease());
    EXPECT_FALSE(anotherProcessCanLock(rig.support));
    EXPECT_EQ(snapshotOf(*runtime), (TovrinIntelligenceRuntimeSnapshot{State::prepared, 0, 0}));

    ASSERT_TRUE(startAndSettle(*runtime));
    EXPECT_EQ(runtime->state(), State::running);
    ASSERT_TRUE(startAndSettle(*runtime));  // a second start does nothing
    EXPECT_EQ(rig.log->named("start"),
              (std::vector<HookCall>{{"transcription", "start", ""}, {"transcript-embedding", "start", ""}}));
    EXPECT_EQ(snapshotOf(*runtime), (TovrinIntelligenceRuntimeSnapshot{State::running, 0, 0}));

    EXPECT_FALSE(quiesce(*runtime));
    EXPECT_EQ(runtime->state(), State::stopped);
    EXPECT_FALSE(runtime->holdsLease());
    EXPECT_TRUE(anotherProcessCanLock(rig.support));
    // Checkpointed: nothing is left in either write-ahead log.
    for (const char* file : {"library.sqlite-wal", "transcripts.sqlite-wal"}) EXPECT_LE(fileSize(rig.support / file), 0) << file;
    EXPECT_EQ(rig.log->named("quiesce").size(), 2u);

    // Stopped is final: quiesce and start change nothing, the snapshot has no counts.
    EXPECT_FALSE(quiesce(*runtime));
    ASSERT_TRUE(startAndSettle(*runtime));
    EXPECT_EQ(runtime->state(), State::stopped);
    EXPECT_EQ(rig.log->named("quiesce").size(), 2u);
    EXPECT_EQ(rig.log->named("start").size(), 2u);
    EXPECT_EQ(snapshotOf(*runtime), (TovrinIntelligenceRuntimeSnapshot{State::stopped, 0, 0}));
}

TEST_F(IntelligenceRuntime, QueuedCountReadsAtMostOnePage) {
    for (auto [seeded, counted] : std::vector<std::pair<int, std::int64_t>>{{0, 0}, {5, 5}, {32, 32}, {40, 32}}) {
        SCOPED_TRACE(seeded);
        test::RuntimeRig fresh;
        std::filesystem::create_directories(fresh.support);
        LibraryStore::open(fresh.support / LibraryStore::kFileName);  // the schema
        if (seeded) test::seedQueuedWork(fresh.support / LibraryStore::kFileName, seeded);
        auto runtime = fresh.make();
        EXPECT_EQ(snapshotOf(*runtime).queuedWorkCount, counted);
        EXPECT_FALSE(quiesce(*runtime));
    }
}

// Visual Search is built when it can be, left out silently when no model is
// installed, and otherwise reported once; the runtime works without it.
TEST_F(IntelligenceRuntime, VisualSearchIsOptional) {
    struct Case {
        const char* name;
        bool databaseIsAFolder;
        bool withProvider;
        bool built;
    };
    for (const auto& c : std::vector<Case>{{"no model installed", false, false, false},
                                           {"database path is a folder", true, true, false},
                                           {"model and database", false, true, true}}) {
        SCOPED_TRACE(c.name);
        test::RuntimeRig fresh;
        if (c.databaseIsAFolder)
            std::filesystem::create_directories(fresh.support / TovrinIntelligenceRuntime::kImageEmbeddingsFileName);
        if (c.withProvider) fresh.imageProvider = [] { return std::make_shared<test::CountingProvider>(); };
        auto runtime = fresh.make();
        EXPECT_EQ(runtime->hasVisualSearch(), c.built);
        if (!c.withProvider) {
            EXPECT_TRUE(fresh.reported.empty());
            EXPECT_EQ(runtime->workerCapabilityIDs(), (std::vector<std::string>{"transcription", "transcript-embedding"}));
        } else if (c.built) {
            EXPECT_TRUE(fresh.reported.empty());
            EXPECT_EQ(runtime->workerCapabilityIDs(),
                      (std::vector<std::string>{"transcription", "transcript-embedding", "visual-search"}));
        } else {
            ASSERT_EQ(fresh.reported.size(), 1u);
            const auto& failure = fresh.reported[0];
            EXPECT_EQ(failure.code, TovrinErrorCode::operationFailed);
            EXPECT_STREQ(rawValue(failure.code), "TVR-APP-0001");
            EXPECT_EQ(failure.operation, TovrinOperationID::appLaunch);
            EXPECT_EQ(failure.severity, TovrinFailureSeverity::error);
            EXPECT_EQ(failure.settlement, TovrinFailureSettlement::unavailable);
            EXPECT_EQ(failure.recovery, TovrinRecoveryAction::reportProblem);
            EXPECT_EQ(failure.presentation.title, "Background Visual Search Unavailable");
            EXPECT_EQ(failure.presentation.message, "Background Intelligence started without Visual Search.");
            EXPECT_EQ(failure.presentation.recoverySuggestion, "Reinstall this Tovrin build or review Support diagnostics.");
            EXPECT_EQ(failure.diagnosticContext.stage(), TovrinDiagnosticStage::prepare);
            EXPECT_EQ(failure.diagnosticContext.resourceAvailable(), false);
            EXPECT_EQ(runtime->workerCapabilityIDs(), (std::vector<std::string>{"transcription", "transcript-embedding"}));
        }
        ASSERT_TRUE(startAndSettle(*runtime));
        EXPECT_EQ(runtime->state(), State::running);
        EXPECT_FALSE(quiesce(*runtime));
        EXPECT_EQ(fresh.reported.size(), c.built || !c.withProvider ? 0u : 1u);
    }
}

// With the lease held elsewhere nothing is opened; a store that fails to
// open gives the lease back before its error arrives.
TEST_F(IntelligenceRuntime, BuildingFailsCleanly) {
    {
        std::filesystem::create_directories(rig.support);
        auto held = IntelligenceOwnershipLease::take(rig.support, IntelligenceProcessOwner::gui, 1, std::chrono::system_clock::now());
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(held));
        try {
            rig.make();
            ADD_FAILURE() << "built while the lease is held";
        } catch (const IntelligenceOwnershipLeaseFailure& failure) {
            EXPECT_EQ(failure.error().kind, IntelligenceOwnershipLeaseError::Kind::alreadyOwned);
        }
        EXPECT_FALSE(std::filesystem::exists(rig.support / LibraryStore::kFileName));
        EXPECT_FALSE(std::filesystem::exists(rig.support / TranscriptStore::kDatabaseFileName));
        EXPECT_FALSE(std::filesystem::exists(rig.support / TovrinIntelligenceRuntime::kImageEmbeddingsFileName));
    }
    for (const char* blocked : {LibraryStore::kFileName, TranscriptStore::kDatabaseFileName}) {
        SCOPED_TRACE(blocked);
        test::RuntimeRig fresh;
        std::filesystem::create_directories(fresh.support / blocked / "x");  // a folder where the file belongs
        EXPECT_ANY_THROW(fresh.make());
        EXPECT_TRUE(anotherProcessCanLock(fresh.support));
        EXPECT_FALSE(std::filesystem::exists(fresh.support / TovrinIntelligenceRuntime::kImageEmbeddingsFileName));
    }
}

// A worker that fails to quiesce keeps the runtime quiescing with its lease;
// the next quiesce asks only that worker again, then closes and releases.
TEST_F(IntelligenceRuntime, AFailedQuiesceResumesAndKeepsTheLeaseUntilItSucceeds) {
    auto runtime = rig.make();
    ASSERT_TRUE(startAndSettle(*runtime));
    rig.log->quiesceFailures["transcription"] = 1;

    const auto failure = quiesce(*runtime);
    ASSERT_TRUE(failure);
    EXPECT_EQ(runtime->state(), State::quiescing);
    EXPECT_TRUE(runtime->holdsLease());
    EXPECT_FALSE(anotherProcessCanLock(rig.support));
    EXPECT_EQ(snapshotOf(*runtime).state, State::quiescing);
    // Every worker was asked, the failure came after the last.
    EXPECT_EQ(rig.log->quiesceCount["transcription"], 1);
    EXPECT_EQ(rig.log->quiesceCount["transcript-embedding"], 1);
    ASSERT_TRUE(startAndSettle(*runtime));  // no way back to running
    EXPECT_EQ(runtime->state(), State::quiescing);

    EXPECT_FALSE(quiesce(*runtime));
    EXPECT_EQ(runtime->state(), State::stopped);
    EXPECT_EQ(rig.log->quiesceCount["transcription"], 2);
    EXPECT_EQ(rig.log->quiesceCount["transcript-embedding"], 1);
    EXPECT_TRUE(anotherProcessCanLock(rig.support));
}

// Dropped without a successful quiesce, the runtime's lease stays with this
// process: another process must not start beside a worker that may still run.
TEST_F(IntelligenceRuntime, DroppingAnUnquiescedRuntimeKeepsTheLease) {
    auto runtime = rig.make();
    ASSERT_TRUE(startAndSettle(*runtime));
    rig.log->quiesceFailures["transcript-embedding"] = 1;
    ASSERT_TRUE(quiesce(*runtime));
    runtime.reset();
    EXPECT_FALSE(anotherProcessCanLock(rig.support));
}

// The centre saves off the main thread; once the quiesce has settled, what it
// saved is on disk: here the job left running by the last launch, now
// interrupted.
TEST_F(IntelligenceRuntime, QuiesceLeavesTheJobsHistoryWritten) {
    const auto history = rig.support / BackgroundActivityCenter::kHistoryFileName;
    const Uuid job = Uuid::random();
    {
        BackgroundActivityCenter earlier(history, 50, std::chrono::system_clock::now(),
                                         [] { return std::chrono::system_clock::now(); }, 2.0);
        earlier.start(job, BackgroundActivityKind::transcription, "Transcribe", std::nullopt, "Listening…",
                      std::chrono::system_clock::now());
    }
    ASSERT_EQ(BackgroundActivityCenter::loadHistory(history).at(0).state, BackgroundActivityState::running);

    auto runtime = rig.make();
    ASSERT_TRUE(startAndSettle(*runtime));
    EXPECT_FALSE(quiesce(*runtime));
    const auto saved = BackgroundActivityCenter::loadHistory(history);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id, job);
    EXPECT_EQ(saved[0].state, BackgroundActivityState::interrupted);
}

// Device events reach the workers as the table of events says: hooks in
// worker order, yields after every hook, the kick last.
TEST_F(IntelligenceRuntime, DeviceEventsReachTheWorkersInOrder) {
    auto runtime = rig.make();
    ASSERT_TRUE(startAndSettle(*runtime));
    const std::vector<std::string> order{"transcription", "transcript-embedding"};
    struct Case {
        const char* name;
        DeviceEnvironmentEvent event;
        bool thermalCritical;
        std::optional<std::string> yield;
    };
    const std::vector<Case> cases{
        {"will sleep", DeviceEnvironmentEvent::willSleep(), false, "sleeping"},
        {"did wake", DeviceEnvironmentEvent::didWake(), false, std::nullopt},
        {"memory warning", DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::warning), false, std::nullopt},
        {"memory critical", DeviceEnvironmentEvent::memoryPressure(DeviceMemoryPressure::critical), false, "memoryPressure"},
        {"thermal, not critical", DeviceEnvironmentEvent::thermalStateChanged(), false, std::nullopt},
        {"thermal, critical", DeviceEnvironmentEvent::thermalStateChanged(), true, "thermalPressure"},
        {"power", DeviceEnvironmentEvent::powerStateChanged(), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.log->calls.clear();
        rig.thermalCritical = c.thermalCritical;
        rig.hub->post(c.event);
        ASSERT_TRUE(spinUntil([&] { return rig.log->named("kick").size() == order.size(); }));
        const auto expected = test::eventCalls(order, c.event, c.yield);
        std::vector<HookCall> seen;
        for (const auto& call : rig.log->calls)
            if (call.hook != "start") seen.push_back(call);
        EXPECT_EQ(seen, expected);
    }

    // A mount under no monitored folder reaches no hook and kicks nothing; the
    // power event after it shows it was handled.
    rig.log->calls.clear();
    rig.hub->post(DeviceEnvironmentEvent::volumeMounted({std::string("/media/nothing-here"), std::nullopt}));
    rig.hub->post(DeviceEnvironmentEvent::powerStateChanged());
    ASSERT_TRUE(spinUntil([&] { return rig.log->named("kick").size() == order.size(); }));
    for (const auto& call : rig.log->calls) EXPECT_NE(call.detail, "volumeMounted") << call;
    EXPECT_EQ(rig.log->named("event").size(), order.size());

    // After quiesce no event reaches a worker.
    EXPECT_FALSE(quiesce(*runtime));
    rig.log->calls.clear();
    rig.hub->post(DeviceEnvironmentEvent::powerStateChanged());
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.log->calls.empty());
    EXPECT_EQ(rig.hub->subscriberCount(), 0u);
}

// A volume event that selects a monitored folder reaches every worker's hook,
// then kicks them.
TEST_F(IntelligenceRuntime, AVolumeEventThatSelectsAFolderReachesTheWorkers) {
    const auto media = std::filesystem::canonical(rig.folder.path()) / "Volume" / "Talks";
    std::filesystem::create_directories(media);
    std::filesystem::create_directories(rig.support);
    LibraryStore::open(rig.support / LibraryStore::kFileName)
        .setCapability("transcription", true, media.string(), {}, std::chrono::system_clock::now());
    auto runtime = rig.make();
    ASSERT_TRUE(startAndSettle(*runtime));
    rig.log->calls.clear();
    rig.hub->post(DeviceEnvironmentEvent::volumeUnmounted({media.parent_path().string(), std::nullopt}));
    ASSERT_TRUE(spinUntil([&] { return rig.log->named("kick").size() == 2; }));
    const auto events = rig.log->named("event");
    EXPECT_EQ(events, (std::vector<HookCall>{{"transcription", "event", "volumeUnmounted"},
                                             {"transcript-embedding", "event", "volumeUnmounted"}}));
    EXPECT_FALSE(quiesce(*runtime));
}

// The agent's own runtime: the support folder under $XDG_DATA_HOME, owner
// agent in the lock file; without any model folder Visual Search is left out
// silently, and a damaged one (a model folder without its files) gives one
// journalled Visual Search failure for each runtime built.
TEST(ProductionIntelligenceRuntime, BuildsInTheSupportFolderAndJournalsVisualSearchOncePerRuntime) {
    auto journal = std::make_shared<DiagnosticJournal>(std::nullopt);
    TovrinDiagnosticRouter::shared().attach(journal);
    const auto support = std::filesystem::path(qEnvironmentVariable("XDG_DATA_HOME").toStdString()) / "Tovrin";
    for (int built = 0; built <= 2; ++built) {
        SCOPED_TRACE(built);
        if (built == 1) std::filesystem::create_directories(support / "models" / "TinyCLIP");
        auto runtime = TovrinIntelligenceRuntime::makeProduction();
        EXPECT_FALSE(runtime->hasVisualSearch());
        EXPECT_FALSE(anotherProcessCanLock(support));
        std::ifstream lock(support / IntelligenceOwnershipLease::filename);
        const auto record = Json::parse(lock);
        EXPECT_EQ(record.value("owner", ""), "agent");
        EXPECT_EQ(record.value("processID", 0), ::getpid());
        ASSERT_TRUE(settled(runtime->start()));
        auto quiesced = runtime->quiesce();
        ASSERT_TRUE(settled(quiesced));
        EXPECT_FALSE(failureOf(quiesced));
        EXPECT_TRUE(anotherProcessCanLock(support));
        journal->drain();
        const auto events = journal->snapshot(std::chrono::system_clock::now()).events;
        const auto visual = std::count_if(events.begin(), events.end(), [](const DiagnosticEvent& e) {
            return e.code == TovrinErrorCode::operationFailed && e.operation == TovrinOperationID::appLaunch &&
                   e.context.stage() == TovrinDiagnosticStage::prepare && e.context.resourceAvailable() == false;
        });
        EXPECT_EQ(visual, built);
    }
    std::filesystem::remove_all(support / "models");
    TovrinDiagnosticRouter::shared().attach(nullptr);
}

}  // namespace
}  // namespace tovrin
