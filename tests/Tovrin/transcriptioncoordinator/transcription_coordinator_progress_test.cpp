/*
 * Checks how a transcription coordinator learns processing speed, takes in progress events, counts
 * and orders waiting requests, and publishes job phases and controls. Tests put state straight
 * into the coordinator through its setters, call one operation, then read the result back from its
 * accessors or from the job in the activity centre. Activities are keyed by folder path or batch
 * id, and a job is found by the id of its activity, so a test starts the job under that id before
 * it expects anything published. Most tests walk a table of cases; some restore the state after
 * each case, while others build on the step before.
 */
#include "settlement_test_support.h"

#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

using O = TranscriptionItemOutcomeState;
using Stage = TranscriptionWorkStage;
using tovrin::test::kDot;

// Covers what one finished file teaches the estimator and whether that reaches the preferences.
// Each case gets its own emptied store and its own coordinator, so a count of 1 can come only from
// that case's sample.
class EstimatorLearning : public test::CoordinatorFixture {
protected:
    // The preferences file under the test's private XDG_CONFIG_HOME, emptied first.
    std::shared_ptr<QSettings> freshDefaults() {
        // The path comes from the preferences store itself rather than being spelled out here, so
        // the test opens the file which that store names for the domain.
        const auto file = SettingsPreferencesStore().fileOfDomain(kAppPreferencesDomain);
        // Removing a file that does not exist is no error here, so the first case needs no special
        // treatment. It must happen before the QSettings below is built, or values from the
        // previous case could be read.
        std::filesystem::remove(file);
        return std::make_shared<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
    }
    // The two numbers are media duration first, then processing time. Swapping them would still
    // compile, since both are optional doubles.
    static TranscriptionItemOutcome outcome(O state, std::optional<double> media, std::optional<double> processing) {
        return {Uuid::random(), "a.mov", std::nullopt, media, processing, state, std::nullopt};
    }
};

TEST_F(EstimatorLearning, SamplesOnlySucceededFilesAndSavesForTheNextLaunch) {
    struct Case {
        const char* name;
        TranscriptionItemOutcome outcome;
        std::int64_t samples;   // after the sample
        // Kept apart from the sample count because the two can differ: a zero duration leaves the
        // count at 0 yet still writes the key.
        bool saved;
    } cases[] = {
        {"succeeded", outcome(O::succeeded, 600, 10), 1, true},
        {"no media duration", outcome(O::succeeded, std::nullopt, 10), 0, false},
        {"no processing time", outcome(O::succeeded, 600, std::nullopt), 0, false},
        // The estimator ignores it, but saves itself again all the same.
        {"zero media duration", outcome(O::succeeded, 0, 10), 0, true},
        {"failed", outcome(O::failed, 600, 10), 0, false},
        {"skipped", outcome(O::skipped, 600, 10), 0, false},
        {"cancelled", outcome(O::cancelled, 600, 10), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults = freshDefaults();
        auto subject = makeCoordinator(defaults);
        // The coordinator starts from an empty store, so the count checked next is the effect of
        // this single call.
        subject->recordETASample(c.outcome);
        EXPECT_EQ(subject->etaEstimator().successfulSampleCount, c.samples);
        EXPECT_EQ(defaults->contains(TranscriptionETAEstimator::kPreferenceKey), c.saved);
        // Without a saved key there is nothing for a second coordinator to load, so the reload
        // check is skipped.
        if (!c.saved) continue;
        // A coordinator built later (the next launch) starts from what was saved.
        auto next = makeCoordinator(std::make_shared<QSettings>(defaults->fileName(), QSettings::IniFormat));
        // Compares the whole estimator, not just the count. The second QSettings sees the value
        // without an explicit sync, because QSettings objects on the same file in one process
        // share their changes.
        EXPECT_EQ(next->etaEstimator(), subject->etaEstimator());
    }
    // Without a store the estimator still learns in memory.
    auto unsaved = makeCoordinator(nullptr);
    unsaved->recordETASample(outcome(O::succeeded, 600, 10));
    EXPECT_EQ(unsaved->etaEstimator().successfulSampleCount, 1);
}

// Starts each test with one folder job whose single file is already the active work at generation
// 0, the state in which a matching event is accepted.
class ProgressIntake : public test::CoordinatorFixture {
protected:
    void SetUp() override {
        // The base set-up goes first because the lines below use the fixture's coordinator and
        // media folder.
        CoordinatorFixture::SetUp();
        path = mediaFile("interview.mov");
        auto activity = folderActivity(1);
        activity.workPaths = {path};
        // Keeps the id the helper gave the activity, so the test can find the job later. The local
        // activity hides the method of the same name inside this function.
        folderJob = activity.id;
        startJob(folderJob);
        coordinator->setDirectoryActivities({{media.string(), activity}});
        coordinator->setActiveWork(path, media.string(), continuous, 0);
    }
    const TranscriptionCoordinator::DirectoryActivity& activity() const {
        // Looked up anew on each call, so a check after an event sees the current entry. A missing
        // entry makes at throw, which fails the test instead of reading a blank activity.
        return coordinator->directoryActivities().at(media.string());
    }
    std::string path;
    Uuid folderJob;
    const TranscriptionRequestOrigin continuous = TranscriptionRequestOrigin::continuousDirectory();
};

// Sends the same well-formed event each time and changes one condition per case, so a dropped
// event can be put down to that condition alone.
TEST_F(ProgressIntake, GuardsDropEventsOfAnotherFileRunOrState) {
    const TranscriptionProgressEvent event{Stage::recognizing, 0.4, 40, 100};
    struct Case {
        const char* name;
        // Changes the coordinator's state before the event is sent; it is empty where the event's
        // own arguments carry the mismatch.
        std::function<void()> arrange;
        // An empty path or folder stands for the active one and is filled in at the call, so a
        // filled value marks the mismatch under test.
        std::string eventPath;
        std::string eventFolder;
        TranscriptionRequestOrigin origin;
        // The active work has 0. An event with 1 is dropped, and so is one with 0 once the
        // folder's generation is set to 3.
        std::int64_t generation;
    } cases[] = {
        {"another file", [] {}, "/m/other.mov", "", continuous, 0},
        {"another folder", [] {}, "", "/elsewhere", continuous, 0},
        {"another origin", [] {}, "", "", TranscriptionRequestOrigin::explicitSelection(Uuid::random()), 0},
        {"old generation", [] {}, "", "", continuous, 1},
        {"bumped generation", [&] { coordinator->setWorkGenerationByDirectory({{media.string(), 3}}); }, "", "",
         continuous, 0},
        {"pausing folder",
         [&] {
             // Takes a copy, since the accessor gives const access; the changed copy then replaces
             // the entry.
             auto paused = activity();
             paused.controlState = TranscriptionCoordinator::DirectoryControlState::pausing;
             coordinator->setDirectoryActivities({{media.string(), paused}});
         },
         "", "", continuous, 0},
        {"nothing active", [&] { coordinator->setActiveWork(std::nullopt, std::nullopt, std::nullopt, std::nullopt); },
         "", "", continuous, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied before arrange runs, so the pausing case can be undone below.
        const auto before = coordinator->directoryActivities();
        c.arrange();
        coordinator->applyProgressEvent(event, c.eventPath.empty() ? path : c.eventPath,
                                        c.eventFolder.empty() ? media.string() : c.eventFolder, c.origin, c.generation);
        // Both the shown progress and the stored fraction must stay unset; a guard that stopped
        // just one of them would fail here.
        EXPECT_FALSE(activity().currentProgress);
        EXPECT_FALSE(activity().completionByPath.contains(path));
        // Put everything back for the next case.
        coordinator->setDirectoryActivities(before);
        // An empty map removes the bumped generation. Left in place, it would make later cases
        // pass for the wrong reason.
        coordinator->setWorkGenerationByDirectory({});
        coordinator->setActiveWork(path, media.string(), continuous, 0);
    }
}

TEST_F(ProgressIntake, MergesProgressAndEstimatesTheFilesWork) {
    // The steps run in order on one activity, and each builds on what the last one stored.
    // Reordering them changes the expected values.
    struct Step {
        TranscriptionProgressEvent event;
        double multiplier;
        Stage stage;
        double completion;
        // Expected work is the total length divided by the multiplier: 600 / 60 = 10. It covers
        // the whole file, not the 300 still to go. No value means no entry may exist yet, as in
        // the first step, which has no length.
        std::optional<double> work;
    } steps[] = {
        {{Stage::extractingAudio, 0.1, std::nullopt, std::nullopt}, 60, Stage::extractingAudio, 0.1, std::nullopt},
        {{Stage::recognizing, 0.5, 300, 600}, 60, Stage::recognizing, 0.5, 10.0},
        // An earlier stage and fraction move nothing back; an unknown length keeps the estimate.
        {{Stage::preparing, 0.2, std::nullopt, 0}, 60, Stage::recognizing, 0.5, 10.0},
        // A multiplier below 1 divides by 1.
        {{Stage::recognizing, 0.6, 360, 600}, 0.5, Stage::recognizing, 0.6, 600.0},
    };
    for (const auto& step : steps) {
        // Changes just the multiplier on a copy and sets it back before the event, because the
        // estimate is worked out as the event is applied.
        auto estimator = coordinator->etaEstimator();
        estimator.realtimeMultiplier = step.multiplier;
        coordinator->setEtaEstimator(estimator);
        coordinator->applyProgressEvent(step.event, path, media.string(), continuous, 0);
        ASSERT_TRUE(activity().currentProgress);
        EXPECT_EQ(activity().currentProgress->stage, step.stage);
        EXPECT_EQ(activity().completionByPath.at(path), step.completion);
        if (step.work) {
            EXPECT_EQ(activity().estimatedWorkByPath.at(path), *step.work);
        } else {
            EXPECT_FALSE(activity().estimatedWorkByPath.contains(path));
        }
    }
    // The job shows the stage, file, count and the time left of the file.
    const auto* record = job(folderJob);
    // Stops the test here if there is no phase, as the next lines dereference it.
    ASSERT_TRUE(record->phase);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The wording after "About " is left open.
    EXPECT_EQ(record->phase->rfind("Recognizing speech" + kDot + "interview.mov" + kDot + "1 remaining" + kDot + "About ", 0),
              0u)
        << *record->phase;
    // The folder's one file stands at 0.6, so the job as a whole does too.
    EXPECT_EQ(record->progress, 0.6);
    EXPECT_EQ(record->capabilities.canSkipCurrent, true);
    // While a file of the folder runs, skip is offered and Run Now is left unset, not set to
    // false.
    EXPECT_EQ(record->capabilities.canRunNow, std::nullopt);
}

class QueueAndPhases : public test::CoordinatorFixture {};

TEST_F(QueueAndPhases, CountsRequestsInFlightPerJob) {
    // The batch id is carried inside the one-time origin, which is how a request is matched to its
    // batch.
    const auto batch = Uuid::random();
    const auto continuous = TranscriptionRequestOrigin::continuousDirectory();
    const auto oneTime = TranscriptionRequestOrigin::explicitSelection(batch);
    const auto a = request("/m/a.mov", continuous, std::nullopt, "/m");
    const auto b = request("/m/b.mov", continuous, std::nullopt, "/m");
    // Lies in the same folder as a and b but has a one-time origin, so the folder count stays at 2
    // and the batch count starts at 1.
    const auto c = request("/m/c.mov", oneTime, std::nullopt, "/m");
    const auto d = request("/n/d.mov", continuous, std::nullopt, "/n");
    coordinator->setPendingRequestContexts({{"a", a}, {"b", b}, {"c", c}, {"d", d}});
    struct Case {
        const char* name;
        std::optional<std::string> activeFolder;
        std::optional<TranscriptionRequestOrigin> activeOrigin;
        std::int64_t folderM;
        std::int64_t folderN;
        std::int64_t batchCount;
    } cases[] = {
        {"nothing active", std::nullopt, std::nullopt, 2, 1, 1},
        {"a file of the folder active", "/m", continuous, 3, 1, 1},
        // A one-time file of the folder counts for its batch, not for the folder.
        {"a one-time file of the folder active", "/m", oneTime, 2, 1, 2},
        {"another batch active", "/m", TranscriptionRequestOrigin::explicitSelection(Uuid::random()), 2, 1, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The active file is not among the pending ones, so it adds one to the count it belongs
        // to: 2 + 1 = 3 for the folder, or 1 + 1 = 2 for the batch.
        coordinator->setActiveWork(k.activeFolder ? std::optional<std::string>("/m/x.mov") : std::nullopt,
                                   k.activeFolder, k.activeOrigin, 0);
        EXPECT_EQ(coordinator->continuousWorkCount("/m"), k.folderM);
        EXPECT_EQ(coordinator->continuousWorkCount("/n"), k.folderN);
        EXPECT_EQ(coordinator->explicitWorkCount(batch), k.batchCount);
    }
}

TEST_F(QueueAndPhases, NextRequestByQueuedDateThenNaturalPathOrder) {
    // A fixed time rather than the clock, so the order of the queued dates is the same on every
    // run.
    const SystemTime t0 = SystemTime{} + 1000s;
    const auto continuous = TranscriptionRequestOrigin::continuousDirectory();
    struct Case {
        const char* name;
        std::vector<TranscriptionCoordinator::PendingRequestContext> requests;
        std::string next;
    } cases[] = {
        {"earliest date", {request("/m/z.mov", continuous, t0), request("/m/a.mov", continuous, t0 + 1s)}, "/m/z.mov"},
        {"same date, digits as numbers",
         {request("/m/file10.mov", continuous, t0), request("/m/file2.mov", continuous, t0)}, "/m/file2.mov"},
        {"no date sorts last", {request("/m/a.mov", continuous), request("/m/b.mov", continuous, t0)}, "/m/b.mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, TranscriptionCoordinator::PendingRequestContext> pending;
        // The map is ordered by asset id, not by the order listed in the case, so the result has
        // to come from comparing dates and paths.
        for (const auto& r : c.requests) pending.emplace(r.work.assetID, r);
        coordinator->setPendingRequestContexts(pending);
        ASSERT_TRUE(coordinator->nextPendingRequest());
        EXPECT_EQ(coordinator->nextPendingRequest()->path, c.next);
    }
    coordinator->setPendingRequestContexts({});
    EXPECT_FALSE(coordinator->nextPendingRequest());
}

TEST_F(QueueAndPhases, WaitingPhasesShowTheDeferralOnlyForTheDeferredNextRequest) {
    const SystemTime t0 = SystemTime{} + 1000s;
    const auto batch = Uuid::random();
    const auto continuous = TranscriptionRequestOrigin::continuousDirectory();
    const auto first = request(mediaFile("first.mov"), continuous, t0);
    const auto second = request(mediaFile("second.mov"), continuous, t0 + 1s);
    const auto single = request("/other/single.mov", TranscriptionRequestOrigin::explicitSelection(batch), t0 + 2s,
                                "/other");
    coordinator->setPendingRequestContexts({{"1", first}, {"2", second}, {"3", single}});
    auto folder = folderActivity(2);
    auto oneTime = batchActivity(1);
    // The activity must take the id used in the request's origin, or the batch's job and its
    // pending file would not belong together.
    oneTime.id = batch;
    startJob(folder.id);
    startJob(batch);
    coordinator->setDirectoryActivities({{media.string(), folder}});
    coordinator->setExplicitActivities({{batch, oneTime}});

    const auto reason = IntelligenceDeferralReason::playbackActive;
    const std::string phrase = tovrin::phrase(reason);
    // Called after requests, jobs and activities are in place: it records the next request,
    // first.mov at t0, and republishes that request's folder job.
    coordinator->noteQueueDeferral(reason);
    EXPECT_EQ(coordinator->deferredQueuePath(), first.path);
    EXPECT_EQ(coordinator->deferredQueueReason(), reason);
    // The folder job was republished with the reason; the one-time job shows none.
    EXPECT_EQ(job(folder.id)->phase, "Waiting to start" + kDot + "first.mov" + kDot + "2 queued" + kDot + phrase);
    // The one-time request is not the deferred one, so its phase ends after the count.
    EXPECT_EQ(coordinator->explicitWaitingPhase(batch, 1), "Waiting to start" + kDot + "single.mov" + kDot + "1 queued");
    // Run Now is offered for the folder holding the deferred request while none of its files runs.
    EXPECT_EQ(job(folder.id)->capabilities.canRunNow, true);
    EXPECT_EQ(job(folder.id)->capabilities.canSkipCurrent, std::nullopt);

    // Once the deferred request is no longer next, its folder's phase drops the reason.
    coordinator->setPendingRequestContexts({{"2", second}, {"3", single}});
    // The number in the phase is the count passed in. The deferral still names first.mov, but
    // second.mov is now next, so the two no longer match.
    EXPECT_EQ(coordinator->directoryWaitingPhase(media.string(), 1),
              "Waiting to start" + kDot + "second.mov" + kDot + "1 queued");
    // With no request for the folder there is no file to name, and the phase is just the count.
    EXPECT_EQ(coordinator->directoryWaitingPhase("/empty", 0), "0 queued");

    // Nothing pending: the note is not taken.
    coordinator->setPendingRequestContexts({});
    // Clears the earlier deferral, since a path left over from it would hide whether the call
    // below stored anything.
    coordinator->setDeferredQueue(std::nullopt, std::nullopt);
    coordinator->noteQueueDeferral(IntelligenceDeferralReason::thermalPressure);
    EXPECT_EQ(coordinator->deferredQueuePath(), std::nullopt);
}

TEST_F(QueueAndPhases, ControlsFollowAtOnceWhileTheCentreThrottlesProgress) {
    // The last argument is the interval between progress publications, set large enough for both
    // publications below to fall within one.
    center = std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, std::chrono::system_clock::now(),
                                                        [] { return std::chrono::system_clock::now(); }, 3600.0);
    // The coordinator gets the same centre as the fixture member, and this comes before the job is
    // started so that the job lives in the new one.
    coordinator->setActivityCenter(center);
    auto folder = folderActivity(2);
    startJob(folder.id);
    coordinator->setDirectoryActivities({{media.string(), folder}});
    // This first publication goes through and begins the interval that holds back the next.
    coordinator->publishDirectoryProgress(media.string());
    EXPECT_EQ(job(folder.id)->phase, "0 queued");
    // Within the interval the phase waits for the next publication, but skip shows now.
    coordinator->setActiveWork(mediaFile("a.mov"), media.string(), TranscriptionRequestOrigin::continuousDirectory(), 0);
    coordinator->publishDirectoryProgress(media.string());
    EXPECT_EQ(job(folder.id)->phase, "0 queued");
    EXPECT_EQ(job(folder.id)->capabilities.canSkipCurrent, true);
}

// A phase that still reads "Preparing" shows that nothing was published, since a publication with
// nothing pending would give "0 queued".
TEST_F(QueueAndPhases, PublicationGuards) {
    auto folder = folderActivity(1);
    auto batch = batchActivity(1);
    startJob(folder.id);
    startJob(batch.id);
    for (auto state : {TranscriptionCoordinator::DirectoryControlState::pausing,
                       TranscriptionCoordinator::DirectoryControlState::paused,
                       TranscriptionCoordinator::DirectoryControlState::stopping}) {
        folder.controlState = state;
        // The braces copy the activity into a new map, so a changed state reaches the coordinator
        // only when it is set again.
        coordinator->setDirectoryActivities({{media.string(), folder}});
        coordinator->publishDirectoryProgress(media.string());
        EXPECT_EQ(job(folder.id)->phase, "Preparing");
    }
    batch.isCancelling = true;
    coordinator->setExplicitActivities({{batch.id, batch}});
    coordinator->publishExplicitProgress(batch.id);
    EXPECT_EQ(job(batch.id)->phase, "Preparing");
    // A running one publishes its waiting phase.
    batch.isCancelling = false;
    coordinator->setExplicitActivities({{batch.id, batch}});
    coordinator->publishExplicitProgress(batch.id);
    // The same batch with the flag cleared now publishes, which shows that the flag, and not a
    // lack of pending files, held it back before.
    EXPECT_EQ(job(batch.id)->phase, "0 queued");
}

}  // namespace
