/*
 * Drives the transcription queue against a real library database, with the pipeline and scheduler
 * behind it and a scripted engine in place of recognition. Work is enqueued as a row, claimed
 * together with a scheduler lease, and then executed, cancelled or handed off. Three records have
 * to agree afterwards: the stored row, the event log and the number of active leases. The tests
 * pay most attention to claims that no longer match their row, where the lease must still be given
 * back and the row must keep its state.
 */
#include "capability_test_support.h"

#include "tests/support/transcription_scheduler.h"

#include "TovrinIntelligenceCore/foundation/datetime_text.h"

namespace tovrin {
namespace {

using test::completeDocument;
using test::partialDocument;
using test::writeBytes;
using S = LibraryIntelligenceState;
using P = LibraryIntelligencePriority;
using FactoryKind = IntelligenceCapabilityFactoryError::Kind;

// A library with one monitored folder and asset "a" at its media file, the
// real capability over a scripted engine, the pipeline and a scheduler whose
// device state the test sets.
class TranscriptionQueue : public test::CapabilityFixture {
protected:
    // The base set-up comes first because the folder, the media file and the capability used below
    // belong to it. The rest is built in order of dependence: library, pipeline, scheduler, and
    // last the queue that takes all three.
    void SetUp() override {
        CapabilityFixture::SetUp();
        library = std::make_shared<LibraryStore>(LibraryStore::open(folder / "library.sqlite"));
        sql("INSERT INTO monitored_directories (directory_id, canonical_path, first_enabled_at, availability,"
            " schema_version) VALUES ('d1', '" + folder.path().string() + "', '2026-01-01 00:00:00.000', 'available', 1)");
        addAsset("a", "r1", media);
        // The clock is read through the fixture at each call and not copied, so a test that
        // changes the member changes the time the pipeline sees.
        pipeline = std::make_shared<IntelligencePipeline>(*library, IntelligenceCapabilityFactory({capability}),
                                                          [this] { return clock; });
        // Low power works the same way: flipping the member after set-up affects the next question
        // the scheduler asks.
        scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(
            test::transcriptionSchedulerConfiguration([this] { return lowPower; }));
        queue.emplace(library, pipeline, scheduler, TranscriptIntelligenceCapability::resourceProfile(),
                      [this] { return clock; });
    }
    void TearDown() override {
        // The queue is dropped before the objects it was built from, the reverse of the order in
        // SetUp.
        queue.reset();
        scheduler.reset();
        pipeline.reset();
        library.reset();
    }

    void sql(const std::string& text) const {
        library->write([&](Connection& db) { db.execute(text); });
    }
    // The asset and its revision name each other, so the asset goes in first without a current
    // revision, the revision follows, and an update closes the circle. The location ties the asset
    // to directory "d1", which SetUp must have inserted before.
    void addAsset(const std::string& asset, const std::string& revision, const std::filesystem::path& path) const {
        sql("INSERT INTO assets (asset_id, first_observed_at, last_observed_at, created_at) VALUES ('" + asset +
            "', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000')");
        sql("INSERT INTO asset_revisions (revision_id, asset_id, observed_at, revision_recipe, revision_value) VALUES ('" +
            revision + "', '" + asset + "', '2026-01-01 00:00:00.000', 'size-mtime', X'01')");
        sql("UPDATE assets SET current_revision_id = '" + revision + "' WHERE asset_id = '" + asset + "'");
        sql("INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
            " last_seen_at, availability) VALUES ('" + asset + "d1', '" + asset + "', 'd1', '" + path.string() +
            "', '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 'available')");
    }
    // Every event as "kind source failure", oldest first.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        library->read([&](Connection& db) {
            // The dash stands in for a missing failure code, because joining text with NULL in SQL
            // gives NULL and the whole line would be lost. A plain step reads "queued pipeline -".
            Statement s = db.prepare("SELECT event_kind || ' ' || source || ' ' || COALESCE(failure_code, '-')"
                                     " FROM intelligence_events ORDER BY event_id");
            while (s.step()) out.push_back(s.columnText(0));
        });
        return out;
    }
    // Reads the row anew on each call, so tests can set it against the copy held in a claim, which
    // does not follow later changes.
    std::optional<LibraryIntelligenceWork> stored(const std::string& asset = "a") const {
        return LibraryIntelligenceWorkStore(*library).intelligenceWork(asset, "transcription");
    }
    // The path is the fixture's media file whatever asset id is passed.
    LibraryIntelligenceTarget target(const std::string& asset = "a", const std::string& revision = "r1") const {
        return {asset, revision, media.string()};
    }
    // Leaves a running row and one active lease behind, which the caller settles by executing or
    // cancelling. EXPECT_TRUE is used because ASSERT_TRUE cannot appear in a function that returns
    // a value.
    ClaimedTranscriptionIntelligenceWork claimQueued() {
        queue->enqueue(target(), IntelligenceMediaType::audio, P::interactive, false);
        auto claim = queue->claimNext();
        EXPECT_TRUE(claim.isClaimed());
        return claim.claimedWork();
    }
    std::size_t activeLeases() { return scheduler->status().activeLeaseCount; }

    SystemTime clock = *parseDatetimeText("2026-03-01 10:00:00.000");
    bool lowPower = false;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<IntelligencePipeline> pipeline;
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler;
    std::optional<TranscriptionIntelligenceQueue> queue;
};

TEST_F(TranscriptionQueue, EnqueueClaimAndExecute) {
    const auto queued = queue->enqueue(target(), IntelligenceMediaType::audio, P::interactive, false);
    EXPECT_EQ(queued.state, S::queued);
    EXPECT_EQ(queued.workScale, LibraryIntelligenceWorkScale::small);
    // Enqueueing stores the capability's current recipe with the row, so the row says which recipe
    // it was planned for.
    EXPECT_EQ(queued.recipeIdentifier, capability->descriptor().recipeIdentifier);

    const auto claim = queue->claimNext();
    ASSERT_TRUE(claim.isClaimed());
    EXPECT_EQ(claim.claimedWork().work.state, S::running);
    EXPECT_EQ(claim.claimedWork().target, target());
    // The claim takes the lease and execute gives it back, so the count goes from 0 to 1 here and
    // to 0 below.
    EXPECT_EQ(activeLeases(), 1u);

    const auto done = queue->execute(claim.claimedWork());
    EXPECT_EQ(done.work.state, S::succeeded);
    EXPECT_EQ(done.target, target());
    EXPECT_EQ(activeLeases(), 0u);
    EXPECT_EQ(TranscriptSidecar::load(media).value().assetID, std::optional<std::string>("a"));
    EXPECT_EQ(indexedTexts(), std::vector<std::string>{"hello world"});
    // The source column tells who moved the row: the pipeline plans, queues and settles, while the
    // start of the run is recorded by the driver.
    EXPECT_EQ(events(), (std::vector<std::string>{"planned pipeline -", "queued pipeline -",
                                                  "running transcription-driver -", "succeeded pipeline -"}));
    EXPECT_TRUE(queue->claimNext().isNone());
}

TEST_F(TranscriptionQueue, ReplaceExistingStalesOnlySucceededWork) {
    queue->execute(claimQueued());
    const auto succeeded = *stored();
    // Without replacing, finished work is returned whole and untouched. Even the priority stays as
    // it was, although this call asks for nearline and the work was queued as interactive.
    EXPECT_EQ(queue->enqueue(target(), IntelligenceMediaType::audio, P::nearline, false), succeeded);

    const auto requeued = queue->enqueue(target(), IntelligenceMediaType::audio, P::nearline, true);
    EXPECT_EQ(requeued.state, S::queued);
    // The generation separates the new round from the finished one for the same asset and
    // capability.
    EXPECT_GT(requeued.generation, succeeded.generation);
    const auto all = events();
    // The first execution already logged four events, so stepping back four from the end stays in
    // range. These four are what replacing adds: the old result goes stale and is superseded
    // before new work is planned and queued.
    EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()),
              (std::vector<std::string>{"stale transcription-driver -", "superseded pipeline -", "planned pipeline -",
                                        "queued pipeline -"}));

    // A queued item is left as it is, with or without replacing.
    EXPECT_EQ(queue->enqueue(target(), IntelligenceMediaType::audio, P::nearline, true), requeued);
}

TEST_F(TranscriptionQueue, PartialSidecarLiftsTheSpentRetryBudget) {
    queue->enqueue(target(), IntelligenceMediaType::audio, P::nearline, false);
    // Written straight into the table to reach the state of three failed attempts, the
    // descriptor's limit, without running the engine three times.
    sql("UPDATE intelligence_state SET state = 'failed', attempt_count = 3 WHERE asset_id = 'a'");

    // The accepted row has to stay last. Its enqueue turns the failed row into a queued one, and a
    // row after it would no longer start from a spent budget.
    struct Case {
        const char* name;
        std::function<void()> sidecar;
        bool accepted;
    } cases[] = {
        {"no sidecar", [] {}, false},
        {"undecodable sidecar", [&] { writeBytes(sidecar(), "{"); }, false},
        {"complete sidecar", [&] { ASSERT_TRUE(TranscriptSidecar::write(completeDocument(media, "x"), media)); }, false},
        {"partial sidecar", [&] { ASSERT_TRUE(TranscriptSidecar::write(partialDocument(media, "x", 4), media)); }, true},
    };
    for (const auto& c : cases) {
        // The plain sidecar() is the fixture's path to the file; c.sidecar() is the function of
        // this row that writes it or leaves it absent.
        std::filesystem::remove(sidecar());
        c.sidecar();
        try {
            EXPECT_EQ(queue->enqueue(target(), IntelligenceMediaType::audio, P::nearline, false).state, S::queued) << c.name;
            // Reached only if enqueue did not throw, so a refusal that fails to come is reported
            // here under the name of its row.
            EXPECT_TRUE(c.accepted) << c.name;
        } catch (const IntelligenceCapabilityFactoryError& e) {
            EXPECT_FALSE(c.accepted) << c.name;
            EXPECT_EQ(e.kind(), FactoryKind::retryLimitReached) << c.name;
            EXPECT_EQ(e.capabilityID(), "transcription");
        }
    }
}

TEST_F(TranscriptionQueue, DeferredClaimChangesNothing) {
    queue->enqueue(target(), IntelligenceMediaType::audio, P::nearline, false);
    // Set after enqueueing, which shows that the device state matters at the claim and not when
    // work is queued.
    lowPower = true;
    const auto claim = queue->claimNext();
    ASSERT_TRUE(claim.isDeferred());
    EXPECT_EQ(claim.deferralReason(), IntelligenceDeferralReason::lowPowerMode);
    // The row stays queued and no lease is held, so the same item can be claimed once conditions
    // allow.
    EXPECT_EQ(stored()->state, S::queued);
    EXPECT_EQ(activeLeases(), 0u);
}

TEST_F(TranscriptionQueue, NonMediaPathIsRefusedUnwrappedAndReleasesTheLease) {
    auto claimed = claimQueued();
    // Only the claim's copy is altered; the stored row still has the media path and stays running.
    claimed.target.canonicalPath = (folder / "talk.txt").string();
    try {
        queue->execute(claimed);
        ADD_FAILURE();
    } catch (const IntelligenceCapabilityFactoryError& e) {
        // This error arrives as it was thrown, whereas a failure during execution comes wrapped in
        // TranscriptionIntelligenceExecutionFailure. A caller has to handle both types.
        EXPECT_EQ(e.kind(), FactoryKind::unsupportedMedia);
        EXPECT_EQ(e.capabilityID(), "transcription");
    }
    EXPECT_EQ(activeLeases(), 0u);
    EXPECT_EQ(stored()->state, S::running);
}

TEST_F(TranscriptionQueue, HandedOffItemSettlesAsARefusedTransitionAndIsRolledBack) {
    const auto claimed = claimQueued();
    // From here the claim still says running while the row says deferred. The execution below
    // works from that outdated copy and learns of the change when it tries to settle.
    queue->handOffOwnership(claimed);
    EXPECT_EQ(stored()->state, S::deferred);
    EXPECT_EQ(stored()->failureCode, std::optional<std::string>("ownership-handoff"));
    EXPECT_EQ(events().back(), "deferred transcription-owner-handoff ownership-handoff");
    EXPECT_EQ(activeLeases(), 1u);  // the hand-off keeps the lease for the execution to release

    try {
        queue->execute(claimed);
        ADD_FAILURE();
    } catch (const TranscriptionIntelligenceExecutionFailure& failure) {
        // The failure reports the work as it was claimed, not the deferred row now in the store.
        EXPECT_EQ(failure.work(), claimed.work);
        try {
            failure.rethrowUnderlying();
        } catch (const LibraryStoreError& e) {
            // The store names a row in another state a refused transition.
            EXPECT_EQ(e.kind(), LibraryStoreError::Kind::invalidIntelligenceTransition);
        }
    }
    EXPECT_EQ(activeLeases(), 0u);
    EXPECT_EQ(stored()->state, S::deferred);
    // The refused settlement rolled the publication back.
    EXPECT_FALSE(std::filesystem::exists(sidecar()));
    // The index is undone together with the file; a transcript left in either place would belong
    // to work that never settled.
    EXPECT_FALSE(store->summary(media.string()));
}

TEST_F(TranscriptionQueue, FailedExecutionIsWrappedAndKeepsThePartialReference) {
    // The partial is checkpointed before the failure strikes, so the run leaves something worth
    // referring to.
    engine->partials = {partialDocument(media, "first", 4)};
    engine->failure = "decoder exploded";
    const auto claimed = claimQueued();
    try {
        queue->execute(claimed);
        ADD_FAILURE();
    } catch (const TranscriptionIntelligenceExecutionFailure& failure) {
        EXPECT_EQ(failure.target(), target());
        // The wrapper adds target and work but keeps the engine's own exception, which can be
        // thrown again with its type.
        EXPECT_THROW(failure.rethrowUnderlying(), std::runtime_error);
    }
    EXPECT_EQ(activeLeases(), 0u);
    const auto row = *stored();
    EXPECT_EQ(row.state, S::failed);
    ASSERT_TRUE(row.artifactReference);
    // The failed row points at the sidecar that holds the partial transcript, stored as the bytes
    // of its path.
    EXPECT_EQ(std::string(row.artifactReference->begin(), row.artifactReference->end()), sidecar().string());
}

TEST_F(TranscriptionQueue, CancellationsAndHandOffOnlyMoveTheStateTheyExpect) {
    // A claim that is still running is cancelled; its lease goes.
    auto claimed = claimQueued();
    queue->cancelClaim(claimed);
    EXPECT_EQ(stored()->state, S::cancelled);
    EXPECT_EQ(events().back(), "cancelled transcription-driver -");
    EXPECT_EQ(activeLeases(), 0u);

    // Not running any more: nothing changes.
    const auto before = events().size();
    auto notRunning = claimed;
    // This copy now matches the row, which is cancelled. The three calls look at the state in what
    // they are given and return without throwing.
    notRunning.work = *stored();
    queue->cancelClaim(notRunning);
    queue->handOffOwnership(notRunning);
    queue->cancelQueued(notRunning.work);
    // Counting events catches a write that would leave the state looking the same, which the state
    // check alone would miss.
    EXPECT_EQ(events().size(), before);
    EXPECT_EQ(stored()->state, S::cancelled);

    // A queued item is cancelled by cancelQueued; running ones are not.
    const auto requeued = queue->enqueue(target(), IntelligenceMediaType::audio, P::nearline, false);
    queue->cancelQueued(requeued);
    EXPECT_EQ(stored()->state, S::cancelled);
    EXPECT_EQ(events().back(), "cancelled transcription-driver -");
}

TEST_F(TranscriptionQueue, CancelOfAStaleClaimThrowsAfterReleasing) {
    auto claimed = claimQueued();
    queue->handOffOwnership(claimed);  // the stored row moved on; the claim still says running
    // Here the claim says running, so the cancellation is attempted and the store refuses it,
    // unlike the quiet return for a claim that already says cancelled. The lease must be free
    // again even though the call throws.
    EXPECT_THROW(queue->cancelClaim(claimed), LibraryStoreError);
    EXPECT_EQ(activeLeases(), 0u);
}

}  // namespace
}  // namespace tovrin
