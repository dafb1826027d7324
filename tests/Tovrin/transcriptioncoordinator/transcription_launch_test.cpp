// The launch step over real stores: its early stops, the recovery of work an
// earlier owner left running, the enabled folders it loads, and the failures
// it reports.
#include "coordinator_controls_fixture.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

using Events = std::vector<std::tuple<std::string, std::string, std::string>>;

// Adds ways to leave an item in the running state without a coordinator having claimed it, on top
// of the stores the base fixture provides.
class Launch : public CoordinatorOverStores {
protected:
    // An item claimed by an owner that then went away (with its scheduler): left running.
    void leaveRunning(const std::string& path) { claimWith(path, pipeline()); }
    // The item claimed by a queue over this test's library, still running.
    ClaimedTranscriptionIntelligenceWork claimWith(const std::string& path, std::shared_ptr<IntelligencePipeline> via) {
        // The queue and the scheduler handed to it are local to this function. When it returns
        // they are gone, but the library row still says running, which is the state that launch
        // has to recover from.
        AdaptiveIntelligenceScheduler::Configuration scheduling;
        scheduling.resourceProfiles = {{TranscriptIntelligenceCapability::kCapabilityID,
                                        TranscriptIntelligenceCapability::resourceProfile()}};
        scheduling.applicationSupportURL = m_support.string();
        TranscriptionIntelligenceQueue queue(m_library, std::move(via),
                                             test::schedulerWithRoomToSpare(std::move(scheduling)),
                                             TranscriptIntelligenceCapability::resourceProfile());
        queue.enqueue(asset(path), IntelligenceMediaType::audio, LibraryIntelligencePriority::nearline, false);
        const auto claim = queue.claimNext();
        // An ASSERT macro returns without a value and cannot be used in a function that returns
        // one, so a missing claim is thrown and gtest reports it as a failure of the test.
        if (!claim.isClaimed()) throw std::runtime_error("nothing claimed for " + path);
        EXPECT_EQ(claim.claimedWork().work.state, LibraryIntelligenceState::running);
        return claim.claimedWork();
    }
    // No test here looks at a transcript, so the recognizer gets an empty script and the progress
    // and publish handlers stay empty. The capability still shares m_transcripts, and the pipeline
    // works on the same library as the queue.
    std::shared_ptr<IntelligencePipeline> pipeline() {
        SpeechAnalyzerEngine::Configuration config;
        config.recognizer = std::make_shared<ScriptedSpeechRecognizer>(ScriptedSpeechRecognizer::Script{});
        auto capability = std::make_shared<TranscriptIntelligenceCapability>(
            TranscriptIntelligenceCapability::makeDescriptor("test-recipe"), std::make_shared<SpeechAnalyzerEngine>(config),
            m_transcripts, TranscriptIntelligenceCapability::ProgressHandler{},
            TranscriptIntelligenceCapability::AfterPublish{}, [](const TovrinFailure&) {});
        return std::make_shared<IntelligencePipeline>(*m_library, IntelligenceCapabilityFactory({capability}),
                                                      [] { return std::chrono::system_clock::now(); });
    }
};

TEST_F(Launch, RecoversWorkLeftRunningAndLeavesOtherDeferralsAlone) {
    const auto a = media("a.m4a");
    const auto b = media("b.m4a");
    leaveRunning(a);
    leaveRunning(b);
    // b was handed off instead: deferred for another reason.
    const auto handed = work(b);
    // The identity fields come from the row just read, so the change applies to the generation and
    // revision that were claimed. The row goes from running to deferred; "ownership-handoff"
    // becomes its failure code and "transcription-owner-handoff" the second field of its event,
    // and both are checked again after launch.
    LibraryIntelligenceWorkStore(*m_library)
        .transitionIntelligenceWork(handed.assetID, "transcription", handed.generation, handed.recipeIdentifier,
                                    handed.revisionID, LibraryIntelligenceState::running, std::nullopt,
                                    LibraryIntelligenceState::deferred, std::chrono::system_clock::now(),
                                    std::string("ownership-handoff"), std::nullopt, "transcription-owner-handoff");

    // Created after both rows are in place, so launch meets them as work from an earlier owner.
    auto& c = coordinator();
    await(c.launch());

    EXPECT_EQ(work(a).state, LibraryIntelligenceState::queued);
    // Recovery takes two recorded steps: the running row is first deferred with the code
    // "interrupted", then queued again with no code.
    const Events recovery{{"deferred", "transcription-launch", "interrupted"},
                          {"queued", "transcription-interrupted-recovery", ""}};
    const auto aEvents = events(a);
    // Guards the iterator arithmetic below, which needs two events at least. The events that
    // claiming left before them are not compared.
    ASSERT_GE(aEvents.size(), 2u);
    EXPECT_EQ(Events(aEvents.end() - 2, aEvents.end()), recovery);
    EXPECT_EQ(work(b).state, LibraryIntelligenceState::deferred);
    EXPECT_EQ(work(b).failureCode, "ownership-handoff");
    // The hand-off is still b's last event, so launch added none to it. Being deferred is not
    // enough to be queued again; the reason counts.
    EXPECT_EQ(std::get<1>(events(b).back()), "transcription-owner-handoff");
    EXPECT_EQ(c.wakes, 1);
    EXPECT_FALSE(c.storeErrorMessage().has_value());
}

TEST_F(Launch, LoadsTheEnabledFoldersAndTellsTheirObservers) {
    // One folder is switched on and one off. Both have rows in the library, so the set checked
    // below shows that launch filters by the flag and does not take each folder it finds.
    m_library->setCapability("transcription", true, m_media.string(), {}, std::chrono::system_clock::now());
    const auto off = m_root / "Off";
    std::filesystem::create_directories(off);
    m_library->setCapability("transcription", false, off.string(), {}, std::chrono::system_clock::now());
    auto& c = coordinator();
    int told = 0;
    // Both observers are set before launch, as they are meant to catch what launch itself reports.
    c.setEnabledDirectoriesDidChange([&] { ++told; });
    std::vector<TranscriptCorpusChange> changes;
    c.setCorpusDidChange([&](const TranscriptCorpusChange& change) { changes.push_back(change); });
    await(c.launch());
    EXPECT_EQ(c.enabledDirectories(), std::set<std::string>{m_media.string()});
    EXPECT_EQ(told, 1);
    // back() on an empty vector is undefined, so the test stops here if nothing was reported.
    // Changes before the last one are allowed and not checked.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().reason, TranscriptCorpusChangeReason::startupReconciled);
    EXPECT_EQ(changes.back().phase, TranscriptCorpusChangePhase::settled);
    EXPECT_EQ(c.wakes, 1);
}

TEST_F(Launch, StopsEarlyWithoutAStoreAndReportsWhatItCouldNotRead) {
    // One running item serves all the rows. This works because each row expects it to be running
    // still, which leaves the next row the same starting state.
    const auto a = media("a.m4a");
    leaveRunning(a);
    const struct {
        const char* name;
        bool failStore, failLibrary, failRecovery;
        LibraryIntelligenceState after;
        std::optional<std::string> message;  // storeErrorMessage afterwards
    } rows[] = {
        {"no transcript store", true, false, false, LibraryIntelligenceState::running,
         "The transcript index could not be opened.\n\nCode: TVR-IDX-0001"},
        {"no library store, so no registry", false, true, false, LibraryIntelligenceState::running,
         "Monitored folder settings could not be opened.\n\nCode: TVR-IDX-0001"},
        {"recovery fails", false, false, true, LibraryIntelligenceState::running,
         "Transcription settings could not be loaded from the index.\n\nCode: TVR-IDX-0001"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // In SQLite a TEMP trigger belongs to the connection that created it and is not written to
        // the database file. It aborts an update of intelligence_state, so the recovery's first
        // change is refused and the item stays running.
        if (row.failRecovery)
            m_library->write([](Connection& connection) {
                connection.execute("CREATE TEMP TRIGGER refuse_recovery BEFORE UPDATE ON intelligence_state"
                                   " BEGIN SELECT RAISE(ABORT, 'refused'); END");
            });
        // The two flags choose the store the coordinator has to do without. In the last row both
        // are false, so launch gets as far as the recovery before it fails.
        auto& c = coordinator(row.failStore, row.failLibrary);
        int told = 0;
        c.setEnabledDirectoriesDidChange([&] { ++told; });
        await(c.launch());
        EXPECT_EQ(work(a).state, row.after);
        EXPECT_EQ(c.storeErrorMessage(), row.message);
        // A stopped launch neither announces folders nor wakes the worker, whichever step it
        // stopped at.
        EXPECT_EQ(told, 0);
        EXPECT_EQ(c.wakes, 0);
        // The trigger would otherwise outlast its row and refuse later updates on this connection.
        if (row.failRecovery)
            m_library->write([](Connection& connection) { connection.execute("DROP TRIGGER refuse_recovery"); });
    }
}

TEST_F(Launch, ReloadReadsTheFoldersAgainWithoutWakingTheWorker) {
    auto& c = coordinator();
    await(c.launch());
    EXPECT_TRUE(c.enabledDirectories().empty());
    // The folder is enabled behind the coordinator's back, after launch has read the settings, so
    // a reload is what can bring it in.
    m_library->setCapability("transcription", true, m_media.string(), {}, std::chrono::system_clock::now());
    int told = 0;
    c.setEnabledDirectoriesDidChange([&] { ++told; });
    // Launch may have woken the worker already, so the count is taken here and compared for
    // equality, not with zero.
    const int wakes = c.wakes;
    await(c.reloadEnabledDirectories());
    EXPECT_EQ(c.enabledDirectories(), std::set<std::string>{m_media.string()});
    EXPECT_EQ(told, 1);
    EXPECT_EQ(c.wakes, wakes);
}

}  // namespace

namespace {

TEST_F(Launch, KeepsTheExclusionsWhoseFilesStillExist) {
    const auto kept = media("kept.m4a");
    const auto now = std::chrono::system_clock::now();
    m_transcripts->saveExclusion({kept, m_media.string(), std::nullopt, std::nullopt, now});
    // This path is just named and no file is made for it, so its exclusion has to drop out of the
    // set in memory.
    m_transcripts->saveExclusion({(m_media / "gone.m4a").string(), m_media.string(), std::nullopt, std::nullopt, now});
    auto& c = coordinator();
    await(c.launch());
    EXPECT_EQ(c.automaticExclusionPaths(), std::set<std::string>{kept});
    // The stored rows stay as they were.
    EXPECT_EQ(m_transcripts->exclusions().size(), 2u);
}

}  // namespace

namespace {

// A folder's enqueue can finish on the main thread while the claimed item is
// being handed off; the job it adds must not stay running after the hand-off.
TEST_F(Launch, AFolderJobAddedWhileTheClaimIsHandedOffIsDeferredToo) {
    const auto path = media("running.wav");
    auto& c = coordinator();
    // The claim is put in place directly, so the coordinator holds running work without its worker
    // having to run.
    c.setActiveClaim(claimWith(path, pipeline()));
    // Starts a record in the activity center and returns an activity with the same id. The
    // coordinator does not know of it until the caller puts it into the directory activities.
    const auto startJob = [&](const std::string& title) {
        TranscriptionCoordinator::DirectoryActivity activity;
        activity.id = Uuid::random();
        activity.totalCount = 1;
        m_center->start(activity.id, BackgroundActivityKind::transcription, title,
                        TranscriptionCoordinator::kContinuousFolderMagnitude, "Waiting to start",
                        std::chrono::system_clock::now(), {.cancel = [] {}});
        return activity;
    };
    const auto early = startJob("Transcribe Media");
    c.setDirectoryActivities({{m_media.string(), early}});

    // The call returns while the claim is still being handed off. The lines up to await() stand
    // for main-thread work that runs in between.
    const auto handingOff = c.quiesceForOwnershipHandoff();
    // If the hand-off were over already, the late job would be added after it and the test would
    // prove nothing about the overlap.
    ASSERT_FALSE(handingOff.isFinished()) << "the claim is handed off off the main thread";
    // The setter takes a whole map, so the current one is copied and extended; setting a new map
    // with just the late job would drop the early one.
    auto activities = c.directoryActivities();
    const auto late = startJob("Transcribe Later");
    activities.insert_or_assign("/Later", late);
    c.setDirectoryActivities(activities);
    await(handingOff);

    for (const auto& id : {early.id, late.id}) {
        const auto& records = m_center->records();
        const auto record = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.id == id; });
        // The record is dereferenced next, so a missing one has to end the test.
        ASSERT_NE(record, records.end());
        EXPECT_EQ(record->state, BackgroundActivityState::deferred) << record->title;
        EXPECT_EQ(record->message, TranscriptionCoordinator::kHandoffMessage) << record->title;
    }
    EXPECT_TRUE(m_center->activeRecords().empty());
    // The coordinator has let go of its activity center after the hand-off, which is why the
    // records above are read through the fixture's m_center.
    EXPECT_EQ(c.activityCenter(), nullptr);
    EXPECT_EQ(work(path).state, LibraryIntelligenceState::deferred);
    EXPECT_EQ(work(path).failureCode, "ownership-handoff");
}

}  // namespace
