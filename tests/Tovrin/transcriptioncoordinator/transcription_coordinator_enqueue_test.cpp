// The durable enqueue over real stores: what each enqueue answers, the
// status it leaves, the folder job it starts, and withdrawal.
#include "coordinator_test_support.h"

namespace tovrin {
namespace {

using test::awaitDone;
using test::awaitResult;
using test::waitUntil;
using K = TranscriptionCoordinator::EnqueueResult::Kind;
using O = TranscriptionRequestOrigin;
using P = LibraryIntelligencePriority;
using S = LibraryIntelligenceState;

// The scheduler defers everything, so enqueued work stays queued.
class CoordinatorEnqueue : public test::CoordinatorFixture {
protected:
    // The base SetUp has to come first, because the lines after it already use the coordinator.
    // Low power is set before the folder is enabled, so nothing that enabling or a later enqueue
    // starts can run while a test is still looking at queued state.
    void SetUp() override {
        CoordinatorFixture::SetUp();
        lowPower = true;
        coordinator->setEnabledDirectories({folderPath()});
    }
    // Drives one enqueue to its end and hands back the answer, with the origin, the priority and
    // the last flag held fixed. The tests that go through it therefore differ only in the path and
    // in the state they set up beforehand.
    TranscriptionCoordinator::EnqueueResult continuous(const std::string& path) {
        return awaitResult(coordinator->enqueue(path, folderPath(), O::continuousDirectory(), P::nearline, false));
    }
};

TEST_F(CoordinatorEnqueue, RegistersQueuedWorkAndStartsTheFolderJob) {
    const auto a = makeMedia("a.wav");
    const auto b = makeMedia("b.wav");
    const auto result = continuous(a);
    EXPECT_EQ(result.kind, K::registered);
    EXPECT_EQ(result.workState, S::queued);
    EXPECT_EQ(statusKind(a), TranscriptStatus::Kind::queued);
    // This must be an ASSERT: the next line dereferences begin(), which is not allowed on an empty
    // map.
    ASSERT_EQ(coordinator->pendingRequestContexts().size(), 1u);
    const auto& context = coordinator->pendingRequestContexts().begin()->second;
    EXPECT_EQ(context.path, a);
    EXPECT_EQ(context.directoryPath, folderPath());
    EXPECT_EQ(durableWork(a)->state, S::queued);
    EXPECT_TRUE(coordinator->enrollingRequestPaths().empty());

    ASSERT_EQ(coordinator->directoryActivities().count(folderPath()), 1u);
    // Taken by value on purpose. The second enqueue below changes the folder's entry, and this
    // copy keeps the first job's id for the comparison.
    const auto activity = coordinator->directoryActivities().at(folderPath());
    EXPECT_EQ(activity.totalCount, 1);
    EXPECT_EQ(activity.workPaths, std::vector<std::string>{a});
    const auto* record = job(activity.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, "Transcribe Media");
    EXPECT_EQ(record->magnitude, std::optional<std::string>("Continuous folder transcription"));
    EXPECT_EQ(record->kind, BackgroundActivityKind::transcription);
    EXPECT_EQ(record->state, BackgroundActivityState::running);
    EXPECT_TRUE(record->capabilities.canCancel);
    EXPECT_TRUE(record->capabilities.canPause);
    EXPECT_FALSE(record->capabilities.canResume);

    // A second file grows the same job; tracking a known path never lowers the total.
    EXPECT_EQ(continuous(b).kind, K::registered);
    // Read again because the earlier copy does not follow the coordinator. The total goes from 1
    // to 2 under the same id, and the centre still holds one record, so a folder has one job
    // however many files join it.
    const auto grown = coordinator->directoryActivities().at(folderPath());
    EXPECT_EQ(grown.id, activity.id);
    EXPECT_EQ(grown.totalCount, 2);
    EXPECT_EQ(grown.workPaths, (std::vector<std::string>{a, b}));
    EXPECT_EQ(center->records().size(), 1u);
}

TEST_F(CoordinatorEnqueue, ASecondEnqueueOfAnEnrollingPathReturnsAtOnce) {
    const auto a = makeMedia("a.wav");
    // Nothing is awaited between the two calls, so the first is still enrolling when the second
    // arrives. Awaiting the first here would test a request that is already pending, which is a
    // different answer.
    auto first = coordinator->enqueue(a, folderPath(), O::continuousDirectory(), P::nearline, false);
    auto second = coordinator->enqueue(a, folderPath(), O::continuousDirectory(), P::nearline, false);
    // The second future is checked without running the event loop, which shows that the refusal is
    // given inside the call itself. Only then is it fair to read result() directly.
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(second.result().kind, K::alreadyEnrolling);
    EXPECT_EQ(awaitResult(first).kind, K::registered);
    EXPECT_EQ(coordinator->pendingRequestContexts().size(), 1u);
}

TEST_F(CoordinatorEnqueue, FailuresAreReportedAsTheFilesStatus) {
    const auto image = makeMedia("photo.jpg");
    const std::string text = "This file could not be added to the durable transcription queue.\n\nCode: TVR-JOB-0002";
    struct Case {
        const char* name;
        std::string path;
    };
    // Four different causes must all end in the same user-facing text and code, so the reason a
    // path was refused does not show in the status. The paths are passed exactly as written, and
    // the status is looked up under that same spelling.
    const std::vector<Case> cases{
        {"not in standardised form", folderPath() + "/../Media/a.wav"},
        {"relative", "Media/a.wav"},
        {"missing file", folderPath() + "/gone.wav"},
        {"neither audio nor video", image},
    };
    for (const auto& c : cases) {
        const auto result = continuous(c.path);
        EXPECT_EQ(result.kind, K::failed) << c.name;
        EXPECT_EQ(result.message, text) << c.name;
        // An ASSERT, since the next line calls at() for the path and dereferences the message,
        // which needs a failed status to be there.
        ASSERT_EQ(statusKind(c.path), TranscriptStatus::Kind::failed) << c.name;
        EXPECT_EQ(*coordinator->statusByPath().at(c.path).message(), text) << c.name;
    }
    EXPECT_TRUE(library->intelligenceTargetAtPath(image)) << "an image is registered before it is refused";
    EXPECT_TRUE(coordinator->pendingRequestContexts().empty());
    EXPECT_TRUE(coordinator->directoryActivities().empty()) << "no job for failed files";
    EXPECT_TRUE(coordinator->enrollingRequestPaths().empty());
}

TEST_F(CoordinatorEnqueue, UnavailableStoresLeaveTheStatusAlone) {
    failLibrary = true;
    const auto a = makeMedia("a.wav");
    EXPECT_EQ(continuous(a).kind, K::storesUnavailable);
    // No entry at all, as opposed to a failed one: a store that will not open says nothing about
    // the file, so the file must not be marked.
    EXPECT_EQ(statusKind(a), std::nullopt);
    ASSERT_TRUE(coordinator->storeErrorMessage());
    EXPECT_EQ(*coordinator->storeErrorMessage(), "Monitored folder settings could not be opened.\n\nCode: TVR-IDX-0001");
    // The library store is tried again at the next need.
    failLibrary = false;
    EXPECT_EQ(continuous(a).kind, K::registered);

    // The transcript index is given up after one failure.
    makeCoordinator();
    // Set on the newly made coordinator, before its first enqueue. The previous one has already
    // registered work, so its stores are open and this flag would come too late to show an opening
    // that fails.
    failStore = true;
    EXPECT_EQ(continuous(a).kind, K::storesUnavailable);
    // The factory would now succeed, yet the next enqueue must still be refused. This is the
    // opposite of the library store above, which recovered on the same kind of second try.
    failStore = false;
    EXPECT_EQ(continuous(a).kind, K::storesUnavailable);
    EXPECT_TRUE(coordinator->storeCreationFailed());
    EXPECT_EQ(*coordinator->storeErrorMessage(), "The transcript index could not be opened.\n\nCode: TVR-IDX-0001");
}

TEST_F(CoordinatorEnqueue, AnExplicitRequestJoinsAPendingContinuousOne) {
    const auto a = makeMedia("a.wav");
    ASSERT_EQ(continuous(a).kind, K::registered);
    // A copy of the whole map, so the comparison below covers each field of the context, including
    // the origin and priority that the explicit request might have replaced.
    const auto before = coordinator->pendingRequestContexts();
    const auto result =
        awaitResult(coordinator->enqueue(a, folderPath(), O::explicitSelection(Uuid::random()), P::interactive, false));
    EXPECT_EQ(result.kind, K::joinedPendingRequest);
    EXPECT_EQ(coordinator->pendingRequestContexts(), before) << "the first request keeps its origin";
    EXPECT_EQ(coordinator->directoryActivities().at(folderPath()).totalCount, 1);
}

TEST_F(CoordinatorEnqueue, WorkThatIsNotWaitingRegistersNothing) {
    const auto a = makeMedia("a.wav");
    lowPower = false;
    ASSERT_EQ(continuous(a).kind, K::registered);
    // Both conditions are needed: the durable row must have succeeded and the worker must have
    // come to rest. Otherwise the idle check at the end could be seeing the first run instead of
    // the repeated enqueue.
    ASSERT_TRUE(waitUntil([&] { return idle() && durableWork(a)->state == S::succeeded; }));
    const auto statuses = coordinator->statusByPath();
    lowPower = true;
    const auto again = continuous(a);
    EXPECT_EQ(again.kind, K::notWaiting);
    EXPECT_EQ(again.workState, S::succeeded);
    EXPECT_TRUE(coordinator->pendingRequestContexts().empty());
    EXPECT_EQ(coordinator->statusByPath(), statuses);
    EXPECT_TRUE(idle()) << "the worker was not woken";
}

TEST_F(CoordinatorEnqueue, WithdrawalRemovesTheContextAndCancelsQueuedWork) {
    const auto a = makeMedia("a.wav");
    ASSERT_EQ(continuous(a).kind, K::registered);
    // A path with no pending request comes first, to show that withdrawal matches the path and
    // does not simply empty the folder's queue.
    awaitDone(coordinator->withdrawPendingRequest(folderPath() + "/other.wav"));
    EXPECT_EQ(coordinator->pendingRequestContexts().size(), 1u) << "no context for that path";
    awaitDone(coordinator->withdrawPendingRequest(a));
    EXPECT_TRUE(coordinator->pendingRequestContexts().empty());
    // The durable row stays and changes state to cancelled, while the in-memory context is removed
    // outright.
    EXPECT_EQ(durableWork(a)->state, S::cancelled);
    EXPECT_EQ(statusKind(a), TranscriptStatus::Kind::queued) << "the callers set the status";
}

TEST_F(CoordinatorEnqueue, EligibilityForANewRequest) {
    // These paths are never created here. The recorded status and the active path are what
    // separate the answers: queued or active blocks a new request, failed or unknown does not.
    coordinator->setStatus(TranscriptStatus::queued(), "/m/q.wav");
    coordinator->setStatus(TranscriptStatus::failed("x"), "/m/f.wav");
    coordinator->setActivePath("/m/active.wav");
    EXPECT_FALSE(coordinator->isEligibleForNewRequest("/m/q.wav"));
    EXPECT_TRUE(coordinator->isEligibleForNewRequest("/m/f.wav"));
    EXPECT_FALSE(coordinator->isEligibleForNewRequest("/m/active.wav"));
    EXPECT_TRUE(coordinator->isEligibleForNewRequest("/m/new.wav"));
    coordinator->setActivePath(std::nullopt);
}

TEST_F(CoordinatorEnqueue, TurningAFolderOnQueuesItsMediaWithoutSidecars) {
    // Undoes what SetUp enabled, so that switching the folder on below is a real change. The
    // change callback is installed after this line and therefore counts only the later switch.
    coordinator->setEnabledDirectories({});
    const auto a = makeMedia("a.wav");
    const auto b = makeMedia("b.mov");
    const auto done = makeMedia("done.wav");
    ASSERT_TRUE(TranscriptSidecar::write(test::HeldEngine::document(done), done));
    // A sidecar that is no transcript is told as unreadable and left for the user to replace.
    const auto broken = makeMedia("broken.wav");
    std::ofstream(broken + ".transcript.json") << "{}";
    makeMedia("notes.txt");
    // Settled without a transcript: one unchanged since, one changed since.
    const auto failed = makeMedia("failed.wav");
    const auto changed = makeMedia("changed.wav");
    const auto now = std::chrono::system_clock::now();
    // The row carries the file's present modification date, so the failure still applies. The next
    // row is dated 5 s earlier than its file, which makes the file count as changed and due for
    // another try.
    transcripts->saveSettledOutcome({failed, folderPath(), TranscriptionSettledOutcome::Kind::failed, "broken",
                                     TranscriptionCoordinator::mediaModificationDate(failed), now});
    transcripts->saveSettledOutcome({changed, folderPath(), TranscriptionSettledOutcome::Kind::noAudio, std::nullopt,
                                     TranscriptionCoordinator::mediaModificationDate(changed) - std::chrono::seconds(5), now});
    int changes = 0;
    coordinator->setEnabledDirectoriesDidChange([&] { ++changes; });
    EXPECT_TRUE(awaitResult(coordinator->setTranscriptionEnabled(folderPath(), true)));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(coordinator->enabledDirectories(), std::set<std::string>{folderPath()});
    EXPECT_EQ(library->enabledDirectoryPaths("transcription"), std::set<std::string>{folderPath()});
    // Three of the seven files qualify: a.wav, b.mov and changed.wav. The others drop out for a
    // valid sidecar, an unreadable sidecar, an unchanged failure and a name that is not media.
    EXPECT_TRUE(waitUntil([&] { return coordinator->pendingRequestContexts().size() == 3; }));
    EXPECT_EQ(statusKind(a), TranscriptStatus::Kind::queued);
    EXPECT_EQ(statusKind(b), TranscriptStatus::Kind::queued);
    EXPECT_EQ(statusKind(changed), TranscriptStatus::Kind::queued);
    EXPECT_EQ(statusKind(broken), TranscriptStatus::Kind::unreadable);
    std::string kept;
    std::getline(std::ifstream(broken + ".transcript.json"), kept);
    EXPECT_EQ(kept, "{}") << "not transcribed over";
    EXPECT_EQ(statusKind(done), TranscriptStatus::Kind::transcribed) << "its sidecar is adopted";
    EXPECT_EQ(coordinator->statusByPath().at(failed), TranscriptStatus::failed("broken")) << "not retried while unchanged";
    const auto rows = transcripts->settledOutcomes(folderPath());
    EXPECT_EQ(rows.count(failed), 1u);
    EXPECT_EQ(rows.count(changed), 0u) << "the stale row is deleted";
    EXPECT_TRUE(coordinator->directoryEnqueueBatchCounts().empty()) << "the batch ended";

    // Off again: the folder's waiting requests leave the queue and the bookkeeping.
    EXPECT_TRUE(awaitResult(coordinator->setTranscriptionEnabled(folderPath(), false)));
    EXPECT_TRUE(waitUntil([&] { return coordinator->pendingRequestContexts().empty(); }));
    // Turning the folder off cancels the durable work as well as clearing the contexts, so the
    // file is not left queued in the store with nothing in memory to match it.
    EXPECT_EQ(durableWork(a)->state, S::cancelled);
    EXPECT_NE(statusKind(a), TranscriptStatus::Kind::queued);
    EXPECT_TRUE(coordinator->enabledDirectories().empty());
}

}  // namespace
}  // namespace tovrin
