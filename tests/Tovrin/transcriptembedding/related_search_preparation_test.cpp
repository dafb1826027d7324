// Preparation runs end to end over real stores, scheduler and jobs centre:
// their jobs and endings, automatic deferrals and Run Now, failures and
// Retry, the recovery of published work, and the files a run leaves out.
#include "related_search_test_support.h"

#include <QMetaObject>

#include <thread>

namespace tovrin {
namespace {

using R = IntelligenceDeferralReason;
using State = BackgroundActivityState;

// Adds to the fixture the states a test cannot reach by simply running the service: a yield at a
// chosen file, work queued or left running by another process, and vectors stored without their
// work item being finished. It also reads back a work item's events and artifact reference.
class RelatedSearchPreparation : public test::RelatedSearchFixture {
protected:
    // One yield for reason from the preparation's thread, on the main thread,
    // at the first segment of the nth file the service embeds (from 1).
    DurableTranscriptEmbeddingService::Environment yieldingAtFile(int file, R reason) {
        DurableTranscriptEmbeddingService::Environment environment;
        // The set of seen paths sits behind a shared pointer because std::function may copy the
        // callback, and copies must go on counting the same files.
        environment.beforeSegment = [this, file, reason, seen = std::make_shared<std::set<std::string>>()](
                                        const IntelligenceCapabilityRequest& request, const auto&, std::int64_t position,
                                        std::int64_t) {
            // The order of the tests matters. Later segments stop at the position check and insert
            // nothing, and a path already seen fails the insert, so the size is compared once per
            // new file. With file = 2, the first file makes the size 1 and passes; the second
            // makes it 2 and yields.
            if (position != 1 || !seen->insert(request.mediaURL.string()).second || int(seen->size()) != file) return;
            // The blocking call holds the preparation's thread until the main thread has recorded
            // the yield, so the segment cannot be embedded first. It needs the main thread to be
            // running its event loop, as settle() does, and would deadlock if made from the
            // service's own thread.
            QMetaObject::invokeMethod(service.get(), [this, reason] { service->yieldAutomatically(reason); },
                                      Qt::BlockingQueuedConnection);
        };
        return environment;
    }
    // The file's work queued by another process, through a pipeline and
    // scheduler of its own in recipe's space; with claim, left running.
    void queuedElsewhere(const std::string& path, bool claim, const std::string& recipe = test::kTableRecipe) {
        // The descriptor comes from the recipe, so work queued with another recipe belongs to
        // another vector space than the service's own.
        auto descriptor = TranscriptEmbeddingIntelligenceCapability::makeDescriptor(recipe);
        auto capability = std::make_shared<TranscriptEmbeddingIntelligenceCapability>(
            descriptor, test::tableProvider({}, recipe), transcripts);
        auto pipeline = std::make_shared<IntelligencePipeline>(*library, IntelligenceCapabilityFactory({capability}),
                                                               [] { return std::chrono::system_clock::now(); },
                                                               [](const std::filesystem::path&) { return false; });
        AdaptiveIntelligenceScheduler::Configuration config;
        config.resourceProfiles = {{"transcript-embedding", descriptor.resources}};
        // The second scheduler reads the same device state as the fixture's, so a condition a test
        // has set applies to both.
        config.snapshotProvider = [this](const std::string&) { return device; };
        config.isPlaceholder = [](const std::filesystem::path&) { return false; };
        // A scheduler apart from the fixture's keeps the claim unknown to the one the service
        // uses; the two meet only in the library file.
        auto otherProcess = std::make_shared<AdaptiveIntelligenceScheduler>(std::move(config));
        TranscriptEmbeddingIntelligenceQueue queue(library, pipeline, otherProcess, descriptor.resources);
        queue.enqueue(registerTarget(path), IntelligenceMediaType::audio, LibraryIntelligencePriority::interactive, 1,
                      false);
        // Nothing completes the claimed work after this, which is what leaves the item running for
        // the service to find.
        if (claim) { EXPECT_TRUE(queue.claimNext().claim()); }
    }
    // What a process stopped right after a publish leaves: the item running,
    // with the vectors of the first `stored` segments (all when none) in recipe's space.
    void publishedBeforeAStop(const std::string& path, std::optional<std::size_t> stored = std::nullopt,
                              const std::string& recipe = test::kTableRecipe) {
        queuedElsewhere(path, true, recipe);
        // Asks only for this path's segments that still lack a vector in the recipe's space, so
        // the indexes below count pending rows, not segments of the document.
        const auto rows = transcripts->vectorRepository().pendingSegments(recipe, 1000, path);
        std::vector<TranscriptStore::SegmentEmbedding> embeddings;
        for (std::size_t i = 0; i < rows.size() && i < stored.value_or(rows.size()); ++i)
            embeddings.push_back({rows[i].segmentID, test::tableProvider({}, recipe)->normalizedEmbedding(rows[i].text)});
        // The vectors go straight into the transcript store and the library item is not touched.
        // That gap between the two files is what recovery has to close.
        transcripts->storeEmbeddings(embeddings);
    }
    // "kind source" of every event of the file's item, oldest first, joined by ", ".
    std::string eventsOf(const std::string& path) const {
        // The rows are picked by asset alone, not by capability, so the result is the history of
        // one work item only while the file has no other.
        auto all = librarySQL("SELECT e.event_kind || ' ' || e.source FROM intelligence_events e JOIN asset_locations l"
                              " ON l.asset_id = e.asset_id WHERE l.canonical_path = '" + path +
                              "' ORDER BY e.event_id");
        // librarySQL joins rows with ";", so "planned pipeline;queued pipeline" becomes "planned
        // pipeline, queued pipeline". The replacement holds no semicolon, so searching on from the
        // same position ends.
        for (auto at = all.find(';'); at != std::string::npos; at = all.find(';', at)) all.replace(at, 1, ", ");
        return all;
    }
    // The reference is JSON text written when the work succeeds. Its keys tell the two ways apart:
    // a run writes skipped and vectors, a recovery writes vectors alone.
    std::string referenceOf(const std::string& path) const {
        return librarySQL("SELECT s.artifact_reference FROM intelligence_state s JOIN asset_locations l"
                          " ON l.asset_id = s.asset_id WHERE l.canonical_path = '" + path + "'");
    }
};

TEST_F(RelatedSearchPreparation, ARunEmbedsEveryFileAndSettlesItsJobWithTheCounts) {
    // The middle segment is blank, so this file should give two vectors and one skip rather than
    // three vectors.
    const auto a = addMedia("a.m4a", {"one", "  ", "two"});
    const auto b = addMedia("b.mp4", {"three"}, "Notes");
    makeService();
    std::vector<std::string> phases;
    // The observer hears of every change to the centre, so a phase is kept only when it differs
    // from the last one stored.
    center->addObserver([&] {
        if (const auto* record = prepareJob(); record && record->phase &&
                                               (phases.empty() || phases.back() != *record->phase))
            phases.push_back(*record->phase);
    });
    // Counts how often the service says it has settled. It does so once per run, also for the
    // later run below that finds nothing to do.
    int settles = 0;
    service->setBackfillDidSettle([&] { ++settles; });
    ASSERT_TRUE(runOnce());

    const auto* job = prepareJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->title, "Prepare Related Search");
    EXPECT_EQ(job->kind, BackgroundActivityKind::embeddings);
    EXPECT_EQ(job->state, State::succeeded);
    // The pending count includes the blank segment; the ending counts what was embedded or skipped per file.
    EXPECT_EQ(job->magnitude, std::optional<std::string>("4 segments · “Notes” + 1 other folder"));
    EXPECT_EQ(job->message, std::optional<std::string>("4 segments are ready for Related Search in “Notes” + 1 other folder."));
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), "Preparing Related Search on this computer…");
    EXPECT_EQ(settles, 1);
    EXPECT_FALSE(service->isBackfilling());
    EXPECT_TRUE(service->isAvailable());
    EXPECT_EQ(service->settledDeferralReason(), std::nullopt);

    // Of the four segments, "one", "two" and "three" get vectors, and the blank one is recorded as
    // a skip. That record keeps it from being pending again, so the second run has no work.
    EXPECT_EQ(vectorCount(), 3);
    EXPECT_EQ(transcriptSQL("SELECT COUNT(*) FROM transcript_vector_skips"), "1");
    EXPECT_EQ(transcripts->vectorRepository().state()->recipeIdentifier, test::kTableRecipe);
    EXPECT_EQ(workOf(a), "succeeded -");
    EXPECT_EQ(referenceOf(a), R"({"skipped":1,"vectors":2})");
    EXPECT_EQ(referenceOf(b), R"({"skipped":0,"vectors":1})");
    EXPECT_EQ(eventsOf(b), "planned pipeline, queued pipeline, running embedding-driver, succeeded pipeline");

    // Nothing pending: a later run registers no job.
    center->clearSettled();
    ASSERT_TRUE(runOnce());
    EXPECT_TRUE(center->records().empty());
    EXPECT_EQ(settles, 2);
}

// Each round sets a condition, runs a new service into it, checks the paused job and lifts the
// condition again. The one segment stays pending through all the rounds, so the count is 0 each
// time and becomes 1 only after the closing wake.
TEST_F(RelatedSearchPreparation, DeviceDeferralsPauseTheJobAndOnlyPassingConditionsKeepRunNow) {
    // Sleep and playback are the scheduler's own state, the folder is looked at, the rest come from the device.
    struct Case {
        const char* name;
        std::function<void(RelatedSearchPreparation&, bool)> condition;  // on, or off again
        R reason;
        bool keepsRunNow;
    };
    const Case cases[] = {
        {"thermal", [](auto& f, bool on) { f.device.thermal = on ? DeviceThermalCondition::serious : DeviceThermalCondition::nominal; },
         R::thermalPressure, true},
        {"low power", [](auto& f, bool on) { f.device.lowPowerMode = on; }, R::lowPowerMode, true},
        {"sleeping",
         [](auto& f, bool on) {
             // Waiting on the returned future makes sure the scheduler has taken in the event
             // before the run starts.
             f.scheduler->recordEnvironmentEvent(on ? DeviceEnvironmentEvent::willSleep() : DeviceEnvironmentEvent::didWake()).wait();
         },
         R::sleeping, false},
        {"playback", [](auto& f, bool on) { f.scheduler->setPlaybackActive(on).wait(); }, R::playbackActive, false},
        {"folder gone",
         [](auto& f, bool on) {
             // The folder is renamed rather than deleted, so switching the condition off brings
             // back the same media under the indexed path.
             const auto away = f.media / "Talks away";
             on ? std::filesystem::rename(f.media / "Talks", away) : std::filesystem::rename(away, f.media / "Talks");
         },
         R::volumeUnavailable, false},
    };
    addMedia("a.m4a", {"one"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the last round's record, so the job found below can only be this round's.
        center->clearSettled();
        c.condition(*this, true);
        // A settled deferral holds back automatic starts, so reusing the last round's service
        // would leave the next start without effect.
        makeService();
        ASSERT_TRUE(runOnce());
        const auto* job = prepareJob();
        ASSERT_TRUE(job);
        EXPECT_EQ(job->state, State::deferred);
        EXPECT_EQ(job->message, AutomaticDeferral::message(c.reason, media.string() + "/Talks", false));
        // The capability is either true or not set at all; it is not expected to be false.
        EXPECT_EQ(job->capabilities.canRunNow, c.keepsRunNow ? std::optional(true) : std::nullopt);
        EXPECT_EQ(service->settledDeferralReason(), std::optional(c.reason));
        EXPECT_EQ(vectorCount(), 0);
        // The deferral stands against automatic starts until a clearing wake.
        service->startIfReady();
        EXPECT_FALSE(service->durableWorkerTask());
        c.condition(*this, false);
    }
    // Once the condition passed, the clearing wake finishes the work.
    service->wakeWorker(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(prepareJob()->state, State::succeeded);
    EXPECT_EQ(vectorCount(), 1);
}

TEST_F(RelatedSearchPreparation, RunNowRaisesTheQueuedWorkAndRunsPastAPassingCondition) {
    const auto path = addMedia("a.m4a", {"one", "two"});
    // The device stays hot to the end of the test, so the success below comes from Run Now and not
    // from the condition passing.
    device.thermal = DeviceThermalCondition::serious;
    makeService();
    ASSERT_TRUE(runOnce());
    ASSERT_EQ(prepareJob()->state, State::deferred);

    center->requestRunNow(prepareRelatedSearchActivityID());
    ASSERT_TRUE(settle());
    EXPECT_EQ(prepareJob()->state, State::succeeded);
    EXPECT_EQ(vectorCount(), 2);
    EXPECT_EQ(service->settledDeferralReason(), std::nullopt);
    // The run-now event stands between queued and running: the item that was already queued is
    // raised, and no second one is planned.
    EXPECT_EQ(eventsOf(path), "planned pipeline, queued pipeline, run-now jobs-run-now, running embedding-driver,"
                              " succeeded pipeline");
    // The query has no condition, so the bare word also shows that there is a single work item.
    EXPECT_EQ(librarySQL("SELECT priority FROM intelligence_state"), "interactive");
}

TEST_F(RelatedSearchPreparation, ARunNowThatCannotRaiseTheWorkFailsTheJobAndChangesNothing) {
    addMedia("a.m4a", {"one"});
    device.thermal = DeviceThermalCondition::serious;
    makeService();
    ASSERT_TRUE(runOnce());
    // With the events table away, raising the work fails in the library while the job and the
    // queued item are still there.
    library->write([](Connection& db) { db.execute("ALTER TABLE intelligence_events RENAME TO events_gone"); });

    center->requestRunNow(prepareRelatedSearchActivityID());
    ASSERT_TRUE(settle());
    const auto* job = prepareJob();
    EXPECT_EQ(job->state, State::failed);
    EXPECT_EQ(job->magnitude, std::optional<std::string>("Priority change"));
    EXPECT_EQ(job->displayMessage(), std::optional<std::string>("Related Search preparation was not changed."));
    EXPECT_EQ(job->recoverySuggestion,
              std::optional<std::string>("Try Run Now again, or allow Tovrin to resume automatically."));
    EXPECT_TRUE(job->capabilities.canRetry);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].presentation.title, "Could Not Prioritize Related Search");
    // The priority is as it was before the request, so the failed raise left nothing half done,
    // and the unchanged vector count shows that no run followed.
    EXPECT_EQ(librarySQL("SELECT priority FROM intelligence_state"), "nearline");
    EXPECT_EQ(vectorCount(), 0);
    // A failed priority change does not switch Related Search off, unlike a failed preparation.
    EXPECT_TRUE(service->isAvailable());
}

// An installed model whose files are refused: a failure worth reporting
// (without any model there is nothing to fail; see the service's tests).
class RefusedModel final : public TextEmbeddingModel {
public:
    std::string identifier() const override { return "refused.encoder"; }
    std::int64_t revision() const override { return 1; }
    std::int64_t dimension() const override { return 3; }
    std::int64_t maximumSequenceLength() const override { return 16; }
    bool hasAvailableAssets() override { return false; }
    // With no assets at hand, the failed answer here supplies the reason. load() does nothing and
    // the token vectors are empty, so nothing else in this model can make the test pass.
    TextModelAssetAnswer requestAssets() override {
        return {TextModelAssetAnswer::Kind::failed, std::string("model.pt is missing")};
    }
    void load() override {}
    void unload() override {}
    std::vector<TextTokenVector> tokenVectors(std::u16string_view) override { return {}; }
};

TEST_F(RelatedSearchPreparation, WithABrokenModelTheJobFailsRelatedSearchGoesOffAndRetryTriesAgain) {
    addMedia("a.m4a", {"one"});
    makeService(std::make_shared<ContextualEmbeddingProvider>(std::make_shared<RefusedModel>()));
    ASSERT_TRUE(runOnce());
    const auto* job = prepareJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->state, State::failed);
    EXPECT_EQ(job->message, std::optional<std::string>("Related Search could not finish updating. Keyword search still works."));
    ASSERT_TRUE(job->failure);
    EXPECT_EQ(job->failure->code, TovrinErrorCode::embeddingFailed);
    EXPECT_EQ(job->recoverySuggestion,
              std::optional<std::string>("Check available storage and model availability, then choose Retry."));
    EXPECT_TRUE(job->capabilities.canRetry);
    EXPECT_FALSE(service->isAvailable());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].presentation.title, "Related Search Update Failed");
    EXPECT_EQ(reported[0].code, TovrinErrorCode::embeddingFailed);

    // Unavailable: automatic starts do nothing; Retry makes it available and runs (and fails) again.
    service->wakeWorker(true);
    // Even a clearing wake, which lifts a deferral, does not start work while the service is
    // unavailable.
    EXPECT_FALSE(service->durableWorkerTask());
    center->requestRetry(prepareRelatedSearchActivityID());
    // Checked before any event is processed, so Retry must start the worker within the request
    // itself.
    EXPECT_TRUE(service->durableWorkerTask());
    ASSERT_TRUE(settle());
    // The second failure is reported like the first; it is not dropped as a repeat.
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_FALSE(service->isAvailable());
}

TEST_F(RelatedSearchPreparation, RetryAfterATransientFailureFinishesTheWork) {
    addMedia("a.m4a", {"one", "two"});
    auto provider = std::make_shared<test::ScriptedEmbeddingProvider>();
    // The counter starts at 1, so the first embedding sees 1 and throws, the next sees 0 and
    // passes, and every later one sees a negative number. It is shared and atomic because the hook
    // keeps its own copy of the pointer and runs away from the test's thread.
    auto failures = std::make_shared<std::atomic<int>>(1);
    provider->beforeEmbedding = [failures](std::string_view) {
        if ((*failures)-- > 0) throw std::runtime_error("transient");
    };
    makeService(provider);
    ASSERT_TRUE(runOnce());
    ASSERT_EQ(prepareJob()->state, State::failed);
    // A single failed embedding is enough to make the service unavailable, so the Retry below has
    // to undo that as well as run the work.
    EXPECT_FALSE(service->isAvailable());

    center->requestRetry(prepareRelatedSearchActivityID());
    ASSERT_TRUE(settle());
    EXPECT_EQ(prepareJob()->state, State::succeeded);
    EXPECT_TRUE(service->isAvailable());
    EXPECT_EQ(vectorCount(), 2);
}

TEST_F(RelatedSearchPreparation, AnAutomaticYieldPausesWithItsReasonAndKeepsCompletedFiles) {
    addMedia("a.m4a", {"one"});
    addMedia("b.m4a", {"two"});
    // The yield comes before the first segment of the second file. One vector must therefore be
    // left whichever file goes first.
    makeService(test::tableProvider(), yieldingAtFile(2, R::playbackActive));
    ASSERT_TRUE(runOnce());
    const auto* job = prepareJob();
    EXPECT_EQ(job->state, State::deferred);
    EXPECT_EQ(job->message, std::optional<std::string>("Related Search preparation paused automatically (media playback"
                                                       " is active). Completed work was kept."));
    EXPECT_EQ(vectorCount(), 1);
    // The reason belongs to the run that was stopped and is cleared once it settles, so it cannot
    // stop the next one.
    EXPECT_EQ(service->automaticYieldReason(), std::nullopt);
    // A yield is no settled deferral: the next start resumes and finishes.
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(prepareJob()->state, State::succeeded);
    EXPECT_EQ(vectorCount(), 2);
}

TEST_F(RelatedSearchPreparation, TheJobsCancelStopsTheRunAndKeepsCompletedFiles) {
    addMedia("a.m4a", {"one"});
    addMedia("b.m4a", {"two"});
    DurableTranscriptEmbeddingService::Environment environment;
    environment.afterPublish = [this](const auto&) {
        // The cancel is sent from the preparation's thread right after a file's vectors are
        // published. Blocking until the main thread has handled it keeps the second file from
        // starting first, which makes the count of 1 certain.
        QMetaObject::invokeMethod(
            service.get(), [this] { center->requestCancel(prepareRelatedSearchActivityID()); },
            Qt::BlockingQueuedConnection);
    };
    makeService(test::tableProvider(), std::move(environment));
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(prepareJob()->state, State::cancelled);
    EXPECT_EQ(prepareJob()->message, std::optional<std::string>("Related Search preparation stopped. Completed work was"
                                                                " kept, and remaining segments can resume later."));
    EXPECT_EQ(vectorCount(), 1);
}

TEST_F(RelatedSearchPreparation, MissingMediaIsNamedAfterTheOtherFilesAreEmbedded) {
    addMedia("a.m4a", {"one"});
    const auto gone = addMedia("b.m4a", {"two"}, "Archive");
    // The file goes only after its transcript was indexed, so its segment is still counted as
    // pending while its media cannot be read.
    std::filesystem::remove(gone);
    makeService();
    ASSERT_TRUE(runOnce());
    const auto* job = prepareJob();
    // One missing file does not stop the others, but the job ends deferred rather than succeeded
    // because work is left.
    EXPECT_EQ(job->state, State::deferred);
    EXPECT_EQ(job->message, std::optional<std::string>("Source media in “Archive” is unavailable. Related Search will"
                                                       " resume when the media is available."));
    // Run Now is not offered: it can pass over a condition such as heat, but it cannot bring back
    // media.
    EXPECT_EQ(job->capabilities.canRunNow, std::nullopt);
    EXPECT_EQ(service->settledDeferralReason(), std::optional(R::volumeUnavailable));
    EXPECT_EQ(vectorCount(), 1);
    EXPECT_EQ(pendingCount(), 1);
}

TEST_F(RelatedSearchPreparation, FilesThatCanNoLongerRunAreLeftOutAndTheRunGoesOn) {
    // A transcript whose media was renamed to a document with its sidecar, and
    // a file whose work failed its three attempts under this recipe.
    const auto renamed = addMedia("notes.txt", {"renamed"});
    const auto spent = addMedia("spent.m4a", {"spent"});
    const auto fine = addMedia("fine.m4a", {"fine"});
    queuedElsewhere(spent, false);
    // The update has no WHERE clause. It is exact only because the spent file's item is the sole
    // one queued so far, so it must stay ahead of the run.
    library->write([](Connection& db) { db.execute("UPDATE intelligence_state SET state = 'failed', attempt_count = 3"); });
    makeService();
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(prepareJob()->state, State::succeeded);
    // Only the one segment that was embedded is counted, not the two left out.
    EXPECT_EQ(prepareJob()->message, std::optional<std::string>("1 segment is ready for Related Search in “Talks”."));
    EXPECT_TRUE(service->isAvailable());
    EXPECT_EQ(workOf(fine), "succeeded -");
    // An empty string means that no work item was ever made for the renamed file, whereas the
    // spent one keeps its failed item.
    EXPECT_EQ(workOf(renamed), "");
    EXPECT_EQ(workOf(spent), "failed -");
    // Both files left out still have pending segments, so a run can succeed with a pending count
    // above zero.
    EXPECT_EQ(pendingCount(), 2);
    EXPECT_TRUE(reported.empty());
}

TEST_F(RelatedSearchPreparation, AnErrorBeforeTheJobIsReportedAndLeavesRelatedSearchOn) {
    addMedia("a.m4a", {"one"});
    makeService();
    // The count fails while the skip table is away.
    transcriptWrite("ALTER TABLE transcript_vector_skips RENAME TO skips_away");
    ASSERT_TRUE(runOnce());
    // The count fails before a job is registered, so the report is the only trace of the error.
    EXPECT_TRUE(center->records().empty());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].presentation.title, "Related Search Update Failed");
    EXPECT_TRUE(service->isAvailable());

    transcriptWrite("ALTER TABLE skips_away RENAME TO transcript_vector_skips");
    // An ordinary start is enough here. Since the service stayed available, no Retry is needed
    // once the table is back.
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(prepareJob()->state, State::succeeded);
    EXPECT_EQ(vectorCount(), 1);
}

TEST_F(RelatedSearchPreparation, RecoveryFinishesFullyPublishedWorkAndLeavesTheRest) {
    const auto full = addMedia("full.m4a", {"one", "two"});
    const auto partial = addMedia("partial.m4a", {"three", "four"}, "Notes");
    publishedBeforeAStop(full);
    // One of two vectors is stored, so this item is running like the other but its file is not
    // fully published.
    publishedBeforeAStop(partial, 1);
    auto provider = std::make_shared<test::ScriptedEmbeddingProvider>();
    std::vector<std::string> embedded;
    // Records what the run really embeds, which tells restored vectors from ones made again.
    provider->beforeEmbedding = [&](std::string_view text) { embedded.emplace_back(text); };
    makeService(provider);
    ASSERT_TRUE(runOnce());

    EXPECT_EQ(workOf(full), "succeeded -");
    // There is no skipped key, which marks the reference as written by recovery and not by a run.
    EXPECT_EQ(referenceOf(full), R"({"vectors":2})");
    // The item left running is first deferred at launch and then marked as succeeded from its
    // stored vectors, with no second running event in between.
    EXPECT_EQ(eventsOf(full), "planned pipeline, queued pipeline, running embedding-driver, deferred embedding-launch,"
                              " succeeded embedding-published-artifact-recovery");
    // The partly published file is run again for the segment it lacks.
    EXPECT_EQ(workOf(partial), "succeeded -");
    // The reference counts what this run added, 1, and not the file's total of 2.
    EXPECT_EQ(referenceOf(partial), R"({"skipped":0,"vectors":1})");
    EXPECT_EQ(embedded, std::vector<std::string>{"four"});
    // Two restored vectors, one already stored for the partial file and one made now.
    EXPECT_EQ(vectorCount(), 4);
    EXPECT_EQ(prepareJob()->state, State::succeeded);
}

TEST_F(RelatedSearchPreparation, RecoveryAloneSettlesTheJobWithWhatItRestored) {
    const auto full = addMedia("full.m4a", {"one", "two"});
    publishedBeforeAStop(full);
    makeService();
    ASSERT_TRUE(runOnce());
    const auto* job = prepareJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->state, State::succeeded);
    // Nothing was left to embed, yet a job is registered, and its counts come from the two
    // restored segments.
    EXPECT_EQ(job->magnitude, std::optional<std::string>("2 segments · “Talks”"));
    EXPECT_EQ(job->message, std::optional<std::string>("2 segments are ready for Related Search in “Talks”."));
    EXPECT_EQ(referenceOf(full), R"({"vectors":2})");
}

TEST_F(RelatedSearchPreparation, RecoveryLeavesWorkOfAnotherRecipe) {
    const auto older = addMedia("older.m4a", {"one"});
    publishedBeforeAStop(older, std::nullopt, "older-recipe");
    makeService();
    ASSERT_TRUE(runOnce());
    // Vectors of another recipe do not prove this recipe's work done, so recovery must not touch
    // the item.
    EXPECT_EQ(librarySQL("SELECT COUNT(*) FROM intelligence_events WHERE source ="
                         " 'embedding-published-artifact-recovery'"),
              "0");
    // The run embeds it again in the provider's space.
    EXPECT_EQ(referenceOf(older), R"({"skipped":0,"vectors":1})");
    EXPECT_EQ(vectorCount(), 1);
    // The old space is empty after the run: the new vector takes the place of the old one and does
    // not stand beside it.
    EXPECT_EQ(vectorCount("older-recipe"), 0);
}

TEST_F(RelatedSearchPreparation, RunNowOnAPausedRebuildKeepsTheVectorsItHadRebuilt) {
    addMedia("a.m4a", {"one", "two"});
    addMedia("b.m4a", {"three"});
    auto provider = std::make_shared<test::ScriptedEmbeddingProvider>();
    std::mutex mutex;
    std::map<std::string, int> embeddings;
    provider->beforeEmbedding = [&](std::string_view text) {
        // The hook runs on the preparation's thread while the map belongs to the test, hence the
        // lock.
        std::lock_guard lock(mutex);
        ++embeddings[std::string(text)];
    };
    makeService(provider);
    ASSERT_TRUE(runOnce());
    // The first run has settled, so no hook is running and the map can be cleared without the
    // lock. From here it counts only the rebuild and what follows.
    embeddings.clear();

    // The rebuild pauses at its second file, after the first one was rebuilt.
    service.reset();
    // The new service works over the same stores and the same provider, so the vectors and the
    // counting hook carry over; only the yield is new.
    makeService(provider, yieldingAtFile(2, R::lowPowerMode));
    ASSERT_TRUE(test::await(service->rebuildRelatedSearch()));
    ASSERT_TRUE(settle());
    // Taken as a copy, because its id is still needed after later changes to the centre.
    const auto rebuild = center->settledRecords().front();
    ASSERT_EQ(rebuild.title, "Rebuild Related Search");
    ASSERT_EQ(rebuild.state, State::deferred);
    EXPECT_EQ(rebuild.capabilities.canRunNow, std::optional(true));
    const auto kept = vectorCount();
    // The files hold two segments and one, so 1 or 2 vectors are kept depending on which was
    // rebuilt first. The bounds allow both orders.
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 3);

    // The request names the rebuild's own job. Starting the rebuild over would embed the kept
    // segments again and raise their counts to 2.
    center->requestRunNow(rebuild.id);
    ASSERT_TRUE(settle());
    EXPECT_EQ(vectorCount(), 3);
    // Every segment was embedded once by the rebuild and its resumption together.
    EXPECT_EQ(embeddings, (std::map<std::string, int>{{"one", 1}, {"three", 1}, {"two", 1}}));
}

}  // namespace
}  // namespace tovrin
