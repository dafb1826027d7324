/*
 * Calls the coordinator's settling steps directly, without starting its worker: ending a failed
 * item, publishing a succeeded one, reconciling pending requests and recording item outcomes. A
 * test puts statuses, generations, activities and pending contexts in place through setters, runs
 * one step, then compares the coordinator's state with the stored rows, the captured log codes and
 * the jobs centre. The order within a case matters, because a raised generation or a deleted file
 * has to be there before the step looks for it. The larger tables build a coordinator for each
 * case and number their files, so that one case's leftovers cannot decide the next.
 */
#include "settlement_test_support.h"

#include "Tovrin/transcription/transcription_engine_error.h"

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

using Kind = TranscriptStatus::Kind;
using OutcomeKind = TranscriptionSettledOutcome::Kind;
using test::at;

class FailureSettlement : public test::CoordinatorFixture {};

// The error and the state of the world decide together. Cancellation, a stale generation and a
// deleted file leave no row and no report; the remaining cases are told apart by error type, by
// whether the index opens, and by what transcript is already indexed.
TEST_F(FailureSettlement, StatusRowAndReportByError) {
    // Compared as a whole, blank line and code included. The unsupported locale and the missing
    // speech assets share this text and its code.
    const std::string speech = "On-device speech is not available on this computer for this language.\n\nCode: TVR-TRN-0004";
    // This text and the next differ in their code alone, so the exact comparison of the status
    // message also shows which kind of error was recognised.
    const std::string failed2 = "This file could not be transcribed.\n\nCode: TVR-TRN-0002";
    const std::string failed3 = "This file could not be transcribed.\n\nCode: TVR-TRN-0003";
    // What has happened to the file, its folder or its indexed transcript by the time the failure
    // is settled.
    enum class Setup { none, bumpGeneration, deleteFile, partialTranscript, partialWithoutSegments, partialOtherRevision,
                       completeTranscript };
    struct Case {
        const char* name;
        std::exception_ptr error;
        Setup setup;
        bool storeOpens;
        // Having no entry is different from having an entry of kind none: the deleted file loses
        // its entry, while the cancelled one keeps an entry that reads none.
        std::optional<Kind> status;             // nothing: the entry is removed
        // Nothing here means that the message is not checked, not that the status has none.
        std::optional<std::string> statusMessage;
        // Stays empty when the index does not open, even though the status in memory is still set
        // to noAudio or failed.
        std::optional<OutcomeKind> row;         // the settled outcome written
        // Compared as a list, so order and repeats count. Index trouble is reported here too: a
        // logic_error without an index gives TVR-TRN-0003 and then TVR-IDX-0001, whereas a missing
        // audio track without an index gives TVR-IDX-0001 alone, since the missing track is not
        // itself reported.
        std::vector<std::string> reported;      // transcription failures reported
        // True once the item has been settled as noAudio, failed or partial, whether or not the
        // index could store it. The cancelled, stopped and deleted cases must not be remembered.
        bool remembersModificationDate;
    } cases[] = {
        {"cancelled", std::make_exception_ptr(CancellationError()), Setup::none, true, Kind::none, std::nullopt,
         std::nullopt, {}, false},
        {"folder run stopped meanwhile", std::make_exception_ptr(std::runtime_error("late")), Setup::bumpGeneration,
         true, Kind::none, std::nullopt, std::nullopt, {}, false},
        {"file deleted while it ran", std::make_exception_ptr(std::runtime_error("gone")), Setup::deleteFile, true,
         std::nullopt, std::nullopt, std::nullopt, {}, false},
        {"no audio track", std::make_exception_ptr(TranscriptionEngineError::noAudioTrack()), Setup::none, true,
         Kind::noAudio, std::nullopt, OutcomeKind::noAudio, {}, true},
        {"no audio track, no index", std::make_exception_ptr(TranscriptionEngineError::noAudioTrack()), Setup::none,
         false, Kind::noAudio, std::nullopt, std::nullopt, {"TVR-IDX-0001"}, true},
        {"locale unsupported", std::make_exception_ptr(TranscriptionEngineError::localeUnsupported("xx")), Setup::none,
         true, Kind::failed, speech, OutcomeKind::failed, {"TVR-TRN-0004"}, true},
        {"speech assets", std::make_exception_ptr(TranscriptionEngineError::speechAssetsUnavailable("en")),
         Setup::none, true, Kind::failed, speech, OutcomeKind::failed, {"TVR-TRN-0004"}, true},
        {"audio extraction", std::make_exception_ptr(TranscriptionEngineError::audioExtractionUnavailable()),
         Setup::none, true, Kind::failed, failed2, OutcomeKind::failed, {"TVR-TRN-0002"}, true},
        {"any other error", std::make_exception_ptr(std::logic_error("boom")), Setup::none, true, Kind::failed, failed3,
         OutcomeKind::failed, {"TVR-TRN-0003"}, true},
        {"other error, no index", std::make_exception_ptr(std::logic_error("boom")), Setup::none, false, Kind::failed,
         failed3, std::nullopt, {"TVR-TRN-0003", "TVR-IDX-0001"}, true},
        {"partial transcript of this revision", std::make_exception_ptr(std::logic_error("boom")),
         Setup::partialTranscript, true, Kind::partial, std::nullopt, OutcomeKind::failed, {"TVR-TRN-0003"}, true},
        {"partial transcript without segments", std::make_exception_ptr(std::logic_error("boom")),
         Setup::partialWithoutSegments, true, Kind::failed, failed3, OutcomeKind::failed, {"TVR-TRN-0003"}, true},
        {"partial transcript of another revision", std::make_exception_ptr(std::logic_error("boom")),
         Setup::partialOtherRevision, true, Kind::failed, failed3, OutcomeKind::failed, {"TVR-TRN-0003"}, true},
        {"complete transcript", std::make_exception_ptr(std::logic_error("boom")), Setup::completeTranscript, true,
         Kind::failed, failed3, OutcomeKind::failed, {"TVR-TRN-0003"}, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto subject = makeCoordinator(nullptr, c.storeOpens);
        // The running number gives each case a file of its own, so a transcript or row left by an
        // earlier case has a different path.
        const std::string path = mediaFile("file" + std::to_string(index++) + ".mov");
        // Read through the coordinator's own helper, so the offsets used below are measured from
        // the date that the coordinator itself gets for this file.
        const SystemTime modifiedAt = TranscriptionCoordinator::mediaModificationDate(path);
        // The entry has to exist beforehand, or the deleted-file case could not show that settling
        // removes it.
        subject->setStatus(TranscriptStatus::transcribing(), path);
        // The generation the run is said to have started with. It fits a folder without a recorded
        // generation; the bumpGeneration case records 1, so 0 is out of date and the late error is
        // dropped.
        std::int64_t generation = 0;
        switch (c.setup) {
        case Setup::bumpGeneration: subject->setWorkGenerationByDirectory({{media.string(), 1}}); break;
        case Setup::deleteFile: std::filesystem::remove(path); break;
        // The dates need not match exactly: 900 ms later still counts as this revision, so the two
        // segments survive as a partial status. The otherwise equal case two seconds earlier
        // counts as another revision and fails.
        case Setup::partialTranscript: indexTranscript(path, TranscriptCompletion::State::partial, 2, modifiedAt + 900ms); break;
        // The date matches exactly here, so the lack of segments is the one thing that can turn
        // the partial transcript down.
        case Setup::partialWithoutSegments: indexTranscript(path, TranscriptCompletion::State::partial, 0, modifiedAt); break;
        case Setup::partialOtherRevision: indexTranscript(path, TranscriptCompletion::State::partial, 2, modifiedAt - 2s); break;
        // Date and segments would both do, yet the status becomes failed: the fallback to an
        // indexed transcript is for partial ones.
        case Setup::completeTranscript: indexTranscript(path, TranscriptCompletion::State::complete, 2, modifiedAt); break;
        case Setup::none: break;
        }
        std::vector<TranscriptCorpusChange> changes;
        // Installed after the setup, so nothing the setup does can be counted among the changes
        // that settling publishes.
        subject->setCorpusDidChange([&](const TranscriptCorpusChange& change) { changes.push_back(change); });

        // Capturing starts right before the step under test, which keeps codes logged by the setup
        // out of the comparison.
        test::LogCapture capture;
        // A failed ASSERT leaves the whole test function, so the cases after this one do not run
        // either.
        ASSERT_TRUE(test::await(subject->settleFailedItem(c.error, path, media.string(), generation)));

        const auto& statuses = subject->statusByPath();
        if (!c.status) {
            EXPECT_FALSE(statuses.contains(path));
        } else {
            ASSERT_TRUE(statuses.contains(path));
            EXPECT_EQ(statuses.at(path).kind(), *c.status);
            if (c.statusMessage) { EXPECT_EQ(*statuses.at(path).message(), *c.statusMessage); }
        }
        const auto rows = transcripts->settledOutcomes(media.string());
        // An ASSERT, because looking up a row that is not there would throw below.
        ASSERT_EQ(rows.contains(path), c.row.has_value());
        if (c.row) {
            const auto& row = rows.at(path);
            EXPECT_EQ(row.kind, *c.row);
            EXPECT_EQ(row.directoryPath, media.string());
            // A failed row carries a message and a noAudio row carries none. The partial
            // transcript case has a failed row but no expected status message, so value_or
            // supplies the TVR-TRN-0003 text: the status shows what survived while the row keeps
            // the error.
            EXPECT_EQ(row.message, *c.row == OutcomeKind::failed ? c.statusMessage.value_or(failed3)
                                                                 : std::optional<std::string>());
        }
        EXPECT_EQ(test::reportedCodes(capture), c.reported);
        EXPECT_EQ(subject->settledMediaMtimeByPath().contains(path), c.remembersModificationDate);
        // Only a surviving partial transcript is published as a change of the corpus.
        EXPECT_EQ(changes.size(), c.setup == Setup::partialTranscript ? 1u : 0u);
    }
}

class SucceededSettlement : public test::CoordinatorFixture {};

// The end of a run does not by itself make a file transcribed. The status comes from the indexed
// summary, so without a summary or an index the file reads none and no change is published.
TEST_F(SucceededSettlement, StatusFromTheIndexedSummary) {
    enum class Setup { complete, partial, noSummary, bumpGeneration, deleteFile, noStore };
    struct Case {
        const char* name;
        Setup setup;
        // The lookup below needs an entry in every case. A deleted file therefore reads none here,
        // unlike in the failure table, where its entry is removed.
        Kind status;
        bool publishesChange;
    } cases[] = {
        {"complete transcript", Setup::complete, Kind::transcribed, true},
        {"partial transcript", Setup::partial, Kind::partial, true},
        {"no summary", Setup::noSummary, Kind::none, false},
        {"folder run stopped meanwhile", Setup::bumpGeneration, Kind::none, false},
        {"file deleted", Setup::deleteFile, Kind::none, false},
        {"no index", Setup::noStore, Kind::none, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto subject = makeCoordinator(nullptr, c.setup != Setup::noStore);
        const std::string path = mediaFile("ok" + std::to_string(index++) + ".mov");
        const auto origin = TranscriptionRequestOrigin::continuousDirectory();
        // The stopped and deleted cases are indexed as well. A usable summary is then at hand, and
        // only the newer generation or the missing file can keep it from being published.
        if (c.setup != Setup::noSummary && c.setup != Setup::noStore) {
            indexTranscript(path, c.setup == Setup::partial ? TranscriptCompletion::State::partial
                                                            : TranscriptCompletion::State::complete,
                            3, SystemTime{});
        }
        // The step below is called with generation 0, so a recorded 2 marks the run as belonging
        // to a stopped pass.
        if (c.setup == Setup::bumpGeneration) subject->setWorkGenerationByDirectory({{media.string(), 2}});
        if (c.setup == Setup::deleteFile) std::filesystem::remove(path);
        auto activity = folderActivity();
        // The activity has to list the path and the item has to be the active one, as during a
        // real run, for the closing progress event to have somewhere to land.
        activity.workPaths = {path};
        subject->setDirectoryActivities({{media.string(), activity}});
        subject->setActiveWork(path, media.string(), origin, 0);
        std::vector<TranscriptCorpusChange> changes;
        subject->setCorpusDidChange([&](const TranscriptCorpusChange& change) { changes.push_back(change); });

        ASSERT_TRUE(test::await(subject->publishSucceededStatus(path, media.string(), 0, origin)));

        EXPECT_EQ(subject->statusByPath().at(path).kind(), c.status);
        // Guards the access to the first change below.
        ASSERT_EQ(changes.size(), c.publishesChange ? 1u : 0u);
        const auto& kept = subject->directoryActivities().at(media.string());
        if (c.publishesChange) {
            EXPECT_EQ(changes[0].reason, TranscriptCorpusChangeReason::transcriptUpserted);
            EXPECT_EQ(changes[0].affectedScope, TranscriptCorpusAffectedScope::directories({media.string()}));
            EXPECT_EQ(changes[0].phase, TranscriptCorpusChangePhase::settled);
            // The final settling event reached the folder's activity.
            ASSERT_TRUE(kept.currentProgress);
            EXPECT_EQ(kept.currentProgress->stage, TranscriptionWorkStage::settling);
            EXPECT_EQ(kept.completionByPath.at(path), 1.0);
        } else {
            // An item that is not published sends no closing event either, so the folder's
            // activity keeps the empty progress it began with.
            EXPECT_FALSE(kept.currentProgress);
        }
    }
}

class PendingReconciliation : public test::CoordinatorFixture {
protected:
    // A durable work row for a media file, moved to the given state.
    LibraryIntelligenceWork workIn(const std::string& asset, LibraryIntelligenceState state) {
        addAsset(asset, asset + "-r1");
        auto row = queued(asset, "transcription", at("2026-03-01 08:00:00.000"));
        using S = LibraryIntelligenceState;
        // The transition is asked for with the row's current state and run. Each result therefore
        // replaces the row, so that a following move starts from what the store last returned.
        auto move = [&](S to) {
            row = work->transitionIntelligenceWork(row.assetID, row.capabilityID, row.generation, row.recipeIdentifier,
                                                   row.revisionID, row.state, row.run(), to,
                                                   at("2026-03-01 08:00:01.000"), std::nullopt, std::nullopt, "test");
        };
        if (state == S::queued) return row;
        // Cancelled is reached straight from queued, as for work withdrawn before it began. The
        // other end states pass through running first.
        if (state == S::cancelled) {
            move(S::cancelled);
            return row;
        }
        // Taking over the started row matters for the next move, which hands on that row's state
        // and run.
        row = *work->startIntelligenceWork(row, at("2026-03-01 08:00:01.000"), "test");
        if (state != S::running) move(state);
        return row;
    }
};

// Reconciling compares each pending request with its durable row. Queued or running work is left
// alone, cancelled work settles as cancelled, and success counts only with the same generation and
// an indexed transcript; the remaining cases settle as failed.
TEST_F(PendingReconciliation, SettlesRequestsWhoseWorkEndedElsewhere) {
    using S = LibraryIntelligenceState;
    using O = TranscriptionItemOutcomeState;
    const std::string incomplete = "Transcription did not complete. Retry this file to try again.";
    struct Case {
        const char* name;
        std::optional<S> state;          // nothing: no durable row
        bool indexed;
        // When false, the request and the durable row disagree about the generation although both
        // name the same asset.
        bool sameGeneration;
        std::optional<Kind> status;      // nothing: left pending
        std::optional<O> outcome;
    } cases[] = {
        {"queued", S::queued, false, true, std::nullopt, std::nullopt},
        {"running", S::running, false, true, std::nullopt, std::nullopt},
        {"cancelled", S::cancelled, false, true, Kind::none, O::cancelled},
        {"succeeded with transcript", S::succeeded, true, true, Kind::transcribed, O::succeeded},
        {"succeeded without transcript", S::succeeded, false, true, Kind::failed, O::failed},
        {"succeeded in another generation", S::succeeded, true, false, Kind::failed, O::failed},
        {"failed", S::failed, false, true, Kind::failed, O::failed},
        {"no durable row", std::nullopt, false, true, Kind::failed, O::failed},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto subject = makeCoordinator();
        // The index is raised on the next line, not here, so asset0 belongs to pending0.mov,
        // asset1 to pending1.mov and so on.
        const std::string asset = "asset" + std::to_string(index);
        const std::string path = mediaFile("pending" + std::to_string(index++) + ".mov");
        auto context = request(path, TranscriptionRequestOrigin::continuousDirectory());
        // Set even when no row is made: the request then names an asset for which the store has no
        // work. With a row, the next line replaces the whole work, its asset included.
        context.work.assetID = asset;
        if (c.state) context.work = workIn(asset, *c.state);
        // Raises only the request's copy. If the row holds generation n, the request now asks for
        // n + 1, and the stored success no longer answers it, even with a transcript in the index.
        if (!c.sameGeneration) ++context.work.generation;
        if (c.indexed) indexTranscript(path, TranscriptCompletion::State::complete, 2, SystemTime{});
        auto activity = folderActivity(1);
        activity.workPaths = {path};
        subject->setDirectoryActivities({{media.string(), activity}});
        // The key is the same asset identifier that the request's work carries.
        subject->setPendingRequestContexts({{asset, context}});
        // Gives the cases that stay pending a status that must come through unchanged.
        subject->setStatus(TranscriptStatus::queued(), path);

        ASSERT_TRUE(test::await(subject->reconcilePendingRequests()));

        const auto& kept = subject->directoryActivities().at(media.string());
        if (!c.status) {
            EXPECT_TRUE(subject->pendingRequestContexts().contains(asset));
            EXPECT_EQ(subject->statusByPath().at(path).kind(), Kind::queued);
            EXPECT_TRUE(kept.outcomes.empty());
            // The checks below are for settled requests; a pending one has no outcome to look at.
            continue;
        }
        EXPECT_FALSE(subject->pendingRequestContexts().contains(asset));
        EXPECT_EQ(subject->statusByPath().at(path).kind(), *c.status);
        if (*c.status == Kind::failed) { EXPECT_EQ(*subject->statusByPath().at(path).message(), incomplete); }
        ASSERT_EQ(kept.outcomes.size(), 1u);
        EXPECT_EQ(kept.outcomes[0].state, *c.outcome);
        // Completed means ended, not succeeded: cancelled and failed files count as well, which
        // lets the folder's job reach its total.
        EXPECT_EQ(kept.completedCount, 1);
        EXPECT_EQ(kept.completionByPath.at(path), 1.0);
        // No time sample comes from work this process did not run.
        EXPECT_EQ(subject->etaEstimator().successfulSampleCount, 0);
    }
}

// The request would settle as failed if the pass looked at it, so its survival shows that the
// condition held the pass back. Each round sets one of the three conditions on a coordinator of
// its own, so none can hide behind another.
TEST_F(PendingReconciliation, LeavesRequestsWhileWorkArrivesOrIsStillEnrolling) {
    const std::string path = mediaFile("a.mov");
    auto context = request(path, TranscriptionRequestOrigin::continuousDirectory());
    context.work.assetID = "gone";  // no durable row: would settle as failed
    for (const char* name : {"wake requested", "enrolling", "quiescing"}) {
        SCOPED_TRACE(name);
        auto subject = makeCoordinator();
        subject->setPendingRequestContexts({{"gone", context}});
        if (std::string(name) == "wake requested") subject->setWorkerWakeRequested(true);
        if (std::string(name) == "enrolling") subject->setEnrollingRequestPaths({path});
        if (std::string(name) == "quiescing") subject->setQuiescingForOwnershipHandoff(true);
        ASSERT_TRUE(test::await(subject->reconcilePendingRequests()));
        EXPECT_TRUE(subject->pendingRequestContexts().contains("gone"));
        // No status was written beforehand, so any entry here would come from a settlement that
        // should have waited.
        EXPECT_FALSE(subject->statusByPath().contains(path));
    }
}

// The pass reports each settled file through a callback, and that callback may change the pending
// requests. Before settling an entry the pass has to make sure that it still holds the request it
// read, or it would drop one that was enqueued in between.
TEST_F(PendingReconciliation, KeepsARequestReplacedWhileThePassRead) {
    // Neither asset has a durable row, so both would settle as failed.
    const auto first = request(mediaFile("first.mov"), TranscriptionRequestOrigin::continuousDirectory());
    const auto second = request(mediaFile("second.mov"), TranscriptionRequestOrigin::continuousDirectory());
    coordinator->setPendingRequestContexts({{"a1", first}, {"a2", second}});
    auto replacement = second;
    // The identifier is the one field that differs, so nothing else can tell the new request from
    // the one the pass read.
    replacement.id = Uuid::random();
    // Settling the first entry replaces the second one's request, as a new enqueue would.
    coordinator->setStatusDidChange([&](const std::string& path, const TranscriptStatus&) {
        // Reacts to the first file alone, so the replacement is not triggered by a status change
        // of the second file.
        if (path != first.path) return;
        // Works on a copy and writes the whole map back, which keeps the other entries as they are
        // at that moment.
        auto pending = coordinator->pendingRequestContexts();
        pending["a2"] = replacement;
        coordinator->setPendingRequestContexts(pending);
    });
    ASSERT_TRUE(test::await(coordinator->reconcilePendingRequests()));
    EXPECT_FALSE(coordinator->pendingRequestContexts().contains("a1"));
    EXPECT_EQ(coordinator->statusByPath().at(first.path).kind(), Kind::failed);
    ASSERT_TRUE(coordinator->pendingRequestContexts().contains("a2"));
    EXPECT_EQ(coordinator->pendingRequestContexts().at("a2").id, replacement.id);
    // Settling the outdated request would have written a failed status for this path.
    EXPECT_FALSE(coordinator->statusByPath().contains(second.path));
}

class ItemOutcomes : public test::CoordinatorFixture {};

// An outcome is first derived from the file's current status and then recorded in the activity
// named by the request's origin. The jobs centre is checked last, because it has to mirror the
// same lists.
TEST_F(ItemOutcomes, BuiltFromTheStatusAndCountedInTheirJob) {
    using O = TranscriptionItemOutcomeState;
    const std::string path = mediaFile("talk.mov");
    // The 42 turns up again as "42.0 seconds" in the outcome's message.
    const auto summary = indexTranscript(path, TranscriptCompletion::State::partial, 2, SystemTime{}, 42);
    coordinator->setStatus(TranscriptStatus::partial(summary), path);
    const auto outcome = coordinator->makeItemOutcome(path, std::chrono::system_clock::now() - 3s, false);
    // A partial transcript is a failed outcome: the file has text, but the run did not reach its
    // end.
    EXPECT_EQ(outcome.state, O::failed);
    EXPECT_EQ(outcome.message, "Partial transcript through 42.0 seconds");
    EXPECT_EQ(outcome.displayName, "talk.mov");
    EXPECT_EQ(outcome.mediaURL, QUrl::fromLocalFile(QString::fromStdString(path)));
    EXPECT_EQ(outcome.mediaDurationSeconds, 120.0);
    // A lower bound, since the start lies three seconds back and the clock runs on until the
    // outcome is made.
    EXPECT_GE(*outcome.processingSeconds, 3.0);
    // The skip flag takes precedence over the partial status, which is still set here.
    EXPECT_EQ(coordinator->makeItemOutcome(path, std::chrono::system_clock::now(), true).message, "Skipped by user");

    // Folder jobs count skips only as completed; one-time jobs also as skipped.
    const auto batch = batchActivity(3);
    auto folder = folderActivity(3);
    // Both jobs are started up front so that the centre has records to hold the outcomes read at
    // the end.
    startJob(folder.id);
    startJob(batch.id);
    coordinator->setDirectoryActivities({{media.string(), folder}});
    coordinator->setExplicitActivities({{batch.id, batch}});
    // Copies differ in identifier and state, so each one is an outcome of its own. The message
    // stays that of the partial transcript and plays no part in the counts.
    auto make = [&](O state) {
        auto o = outcome;
        o.id = Uuid::random();
        o.state = state;
        return o;
    };
    // The origin picks the activity: continuous requests go to the one kept for the directory,
    // one-time requests to the batch with that identifier.
    const auto continuous = TranscriptionRequestOrigin::continuousDirectory();
    const auto oneTime = TranscriptionRequestOrigin::explicitSelection(batch.id);
    for (O state : {O::skipped, O::failed, O::succeeded}) {
        coordinator->recordItemOutcome(make(state), path, media.string(), continuous);
        coordinator->recordItemOutcome(make(state), path, media.string(), oneTime);
    }
    // An activity that is gone records nothing.
    coordinator->recordItemOutcome(make(O::failed), path, "/elsewhere", continuous);
    coordinator->recordItemOutcome(make(O::failed), path, media.string(),
                                   TranscriptionRequestOrigin::explicitSelection(Uuid::random()));

    // Three states were recorded for each activity. The counts would be higher if one of the two
    // stray outcomes, for an unknown directory and an unknown batch, had landed here.
    const auto& f = coordinator->directoryActivities().at(media.string());
    EXPECT_EQ(f.completedCount, 3);
    EXPECT_EQ(f.failedCount, 1);
    EXPECT_EQ(f.outcomes.size(), 3u);
    const auto& b = coordinator->explicitActivities().at(batch.id);
    EXPECT_EQ(b.completedCount, 3);
    EXPECT_EQ(b.failedCount, 1);
    EXPECT_EQ(b.skippedCount, 1);
    // The jobs centre holds the outcome list and the planned total.
    EXPECT_EQ(job(folder.id)->transcriptionOutcomes->size(), 3u);
    // Both the list and the total come to 3 here; the total was given when the activity was built,
    // the list grew with the recorded outcomes.
    EXPECT_EQ(job(folder.id)->transcriptionOutcomeTotalCount, 3);
    EXPECT_EQ(*job(batch.id)->transcriptionOutcomes, b.outcomes);
}

}  // namespace
