// The durable transcript-embedding queue: work scale, stale marks, claims
// under a lease, processing (a claimed file that is no longer media among
// its errors), the latest deferral target and the ownership hand-back.
#include "related_search_test_support.h"

namespace tovrin {
namespace {

using S = LibraryIntelligenceState;
using P = LibraryIntelligencePriority;
using Scale = LibraryIntelligenceWorkScale;

// Wires a real capability, pipeline and queue to the base fixture's library, transcripts and
// scheduler. Each test starts with one registered file of two segments and nothing queued. Work
// then goes from enqueue to claimNext, which takes a lease, and on to process, which settles the
// item and gives the lease back.
class TranscriptEmbeddingQueue : public test::RelatedSearchFixture {
protected:
    void SetUp() override {
        // The base has to be set up first: the capability, pipeline and queue below are built from
        // its transcripts, library and scheduler.
        RelatedSearchFixture::SetUp();
        auto descriptor = TranscriptEmbeddingIntelligenceCapability::makeDescriptor(test::kTableRecipe);
        capability = std::make_shared<TranscriptEmbeddingIntelligenceCapability>(descriptor, test::tableProvider(), transcripts);
        pipeline = std::make_shared<IntelligencePipeline>(*library, IntelligenceCapabilityFactory({capability}),
                                                          [] { return std::chrono::system_clock::now(); },
                                                          [](const std::filesystem::path&) { return false; });
        // The queue asks the scheduler for the resources that the capability's descriptor
        // declares, which is why the descriptor was copied into the capability and is still usable
        // here.
        queue.emplace(library, pipeline, scheduler, descriptor.resources);
        path = addMedia("a.m4a", {"one", "two"});
        target = registerTarget(path);
    }
    void TearDown() override {
        // The queue goes before the base tears down the library and scheduler it was built on.
        queue.reset();
        RelatedSearchFixture::TearDown();
    }
    // Reads the item back from the library, so tests see what was stored and not what the queue
    // returned.
    std::optional<LibraryIntelligenceWork> stored() const {
        return LibraryIntelligenceWorkStore(*library).intelligenceWork(target.assetID, "transcript-embedding");
    }
    // Every event as "kind source failure", oldest first.
    std::vector<std::string> events() const {
        // In SQL, joining a text with NULL gives NULL, so an event without a failure code would
        // lose its whole line. COALESCE puts "-" in its place.
        const auto all = librarySQL("SELECT event_kind || ' ' || source || ' ' || COALESCE(failure_code, '-')"
                                    " FROM intelligence_events ORDER BY event_id");
        std::vector<std::string> out;
        std::stringstream in(all);
        // The rows arrive as one text with ";" between them, so that is where it is cut.
        for (std::string line; std::getline(in, line, ';');) out.push_back(line);
        return out;
    }
    ClaimedTranscriptEmbeddingWork claimQueued() {
        queue->enqueue(target, IntelligenceMediaType::audio, P::interactive, 2, false);
        auto answer = queue->claimNext();
        EXPECT_TRUE(answer.claim());
        return *answer.claim();
    }
    std::size_t activeLeases() { return scheduler->status().activeLeaseCount; }

    std::shared_ptr<TranscriptEmbeddingIntelligenceCapability> capability;
    std::shared_ptr<IntelligencePipeline> pipeline;
    std::optional<TranscriptEmbeddingIntelligenceQueue> queue;
    std::string path;
    LibraryIntelligenceTarget target;
};

// The limit is inclusive: 256 segments are still small and 257 are sustained. Forcing makes even a
// single segment sustained.
TEST_F(TranscriptEmbeddingQueue, WorkOfMoreThan256SegmentsOrForcedIsSustained) {
    struct Case {
        std::int64_t segments;
        bool force;
        Scale scale;
    };
    const Case cases[] = {{1, false, Scale::small}, {256, false, Scale::small}, {257, false, Scale::sustained},
                          {1, true, Scale::sustained}};
    for (const auto& c : cases) {
        // The previous row's item has to go, because queued work is returned unchanged when
        // enqueued again and would keep its old scale.
        library->write([](Connection& db) { db.execute("DELETE FROM intelligence_state"); });
        const auto queued = queue->enqueue(target, IntelligenceMediaType::video, P::nearline, c.segments, c.force);
        EXPECT_EQ(queued.workScale, c.scale) << c.segments << (c.force ? " forced" : "");
        EXPECT_EQ(queued.state, S::queued);
        EXPECT_EQ(queued.recipeIdentifier, test::kTableRecipe);
    }
}

TEST_F(TranscriptEmbeddingQueue, ClaimRunsUnderTheDriversLeaseAndProcessPublishesAndReleasesIt) {
    const auto claim = claimQueued();
    EXPECT_EQ(claim.work.state, S::running);
    EXPECT_EQ(claim.target, target);
    // The lease is taken by the claim and not by process, so it is already counted before any
    // embedding has begun.
    EXPECT_EQ(activeLeases(), 1u);

    const auto done = queue->process(claim);
    EXPECT_EQ(done.state, S::succeeded);
    EXPECT_EQ(activeLeases(), 0u);
    EXPECT_EQ(vectorCount(), 2);
    EXPECT_EQ(librarySQL("SELECT artifact_reference FROM intelligence_state"), R"({"skipped":0,"vectors":2})");
    // The source shows who wrote each event: the driver marks the item as running when it claims
    // it, and the pipeline writes the planning, queueing and outcome.
    EXPECT_EQ(events(), (std::vector<std::string>{"planned pipeline -", "queued pipeline -",
                                                  "running embedding-driver -", "succeeded pipeline -"}));
    // Succeeded work is not offered again, so the next claim finds nothing and is not a deferral.
    EXPECT_EQ(queue->claimNext().kind(), TranscriptEmbeddingClaimResult::Kind::none);
}

TEST_F(TranscriptEmbeddingQueue, EnqueueStalesOnlySucceededWork) {
    queue->process(claimQueued());
    const auto succeeded = *stored();
    const auto requeued = queue->enqueue(target, IntelligenceMediaType::audio, P::nearline, 2, false);
    EXPECT_EQ(requeued.state, S::queued);
    // The new generation is how a claim made for the old work can be recognised as out of date.
    EXPECT_GT(requeued.generation, succeeded.generation);
    const auto all = events();
    // Guards the range below, which starts four entries before the end.
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()),
              (std::vector<std::string>{"stale embedding-driver -", "superseded pipeline -", "planned pipeline -",
                                        "queued pipeline -"}));
    // Queued work is left as it is.
    EXPECT_EQ(queue->enqueue(target, IntelligenceMediaType::audio, P::nearline, 2, false), requeued);
}

TEST_F(TranscriptEmbeddingQueue, AClaimedFileThatIsNoLongerMediaFailsAndGivesItsLeaseBack) {
    queue->enqueue(target, IntelligenceMediaType::audio, P::interactive, 2, false);
    // Renamed to a document after it was queued: the library's location is what the claim reads.
    const auto renamed = path.substr(0, path.size() - 4) + ".txt";
    // The file is renamed on disk as well as in the library, so it exists where the claim looks
    // and the failure is about its type, not about a missing file.
    std::filesystem::rename(path, renamed);
    library->write([&](Connection& db) {
        db.execute("UPDATE asset_locations SET canonical_path = '" + renamed + "'");
    });
    const auto answer = queue->claimNext();
    ASSERT_TRUE(answer.claim());
    EXPECT_EQ(answer.claim()->target.canonicalPath, renamed);

    // Unlike the errors in the next test, this one is returned as settled work: the claim is
    // valid, so the failure can be stored on its item.
    const auto settled = queue->process(*answer.claim());
    EXPECT_EQ(settled.state, S::failed);
    EXPECT_EQ(settled.failureCode, std::optional<std::string>("unsupported-media"));
    EXPECT_EQ(stored()->state, S::failed);
    EXPECT_EQ(activeLeases(), 0u);
    EXPECT_EQ(events().back(), "failed pipeline unsupported-media");
    EXPECT_EQ(vectorCount(), 0);
}

TEST_F(TranscriptEmbeddingQueue, ProcessingErrorsAreThrownAndTheLeaseGoesOnEveryPath) {
    struct Case {
        const char* name;
        // The change is made to the test's copy of the claim. The stored item stays as it was, and
        // the mismatch between the two is what process must reject.
        std::function<void(ClaimedTranscriptEmbeddingWork&)> spoil;
    };
    const Case cases[] = {
        {"the claim's work moved on", [](ClaimedTranscriptEmbeddingWork& c) { c.work.generation += 1; }},
        {"another capability's work", [](ClaimedTranscriptEmbeddingWork& c) { c.work.capabilityID = "transcription"; }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        // Removing the item lets the second row queue and claim afresh, with no state left over
        // from the first.
        library->write([](Connection& db) { db.execute("DELETE FROM intelligence_state"); });
        auto claim = claimQueued();
        spoil(claim);
        EXPECT_ANY_THROW(queue->process(claim));
        // The lease must come back even when process throws, or it would go on taking up the
        // scheduler's capacity.
        EXPECT_EQ(activeLeases(), 0u);
        EXPECT_EQ(vectorCount(), 0);
    }
}

TEST_F(TranscriptEmbeddingQueue, HandBackDefersRunningWorkAndLeavesEveryOtherStateAlone) {
    const auto claim = claimQueued();
    queue->handBackForOwnershipHandoff(claim);
    EXPECT_EQ(stored()->state, S::deferred);
    EXPECT_EQ(stored()->failureCode, std::optional<std::string>("ownership-handoff"));
    EXPECT_EQ(events().back(), "deferred embedding-owner-handoff ownership-handoff");
    // The lease stays for the interrupted run; the run itself can no longer settle the item.
    EXPECT_EQ(activeLeases(), 1u);
    // The claim still says running while the stored item is deferred, so the late run is refused.
    // It gives its lease back all the same and leaves the deferral in place.
    EXPECT_ANY_THROW(queue->process(claim));
    EXPECT_EQ(activeLeases(), 0u);
    EXPECT_EQ(stored()->state, S::deferred);

    // Not running: nothing changes.
    auto settled = claim;
    // The state inside the claim decides whether anything is tried. With succeeded there, the call
    // returns without an error and without writing an event.
    settled.work.state = S::succeeded;
    const auto before = events();
    queue->handBackForOwnershipHandoff(settled);
    EXPECT_EQ(events(), before);
    // A running claim whose item settled meanwhile is the store's refusal.
    library->write([](Connection& db) { db.execute("DELETE FROM intelligence_state"); });
    const auto second = claimQueued();
    queue->process(second);
    // This claim is a copy from before processing and still says running, so the hand-back goes
    // ahead to the store. The item there has succeeded, and that result must not be overwritten by
    // a deferral.
    EXPECT_ANY_THROW(queue->handBackForOwnershipHandoff(second));
    EXPECT_EQ(stored()->state, S::succeeded);
}

TEST_F(TranscriptEmbeddingQueue, TheLatestDeferralTargetIsTheOneTheSchedulerDeclined) {
    // Before any claim has been declined there is no target, which is told apart from an empty one
    // by the optional.
    EXPECT_EQ(queue->latestDeferralTarget(), std::nullopt);
    queue->enqueue(target, IntelligenceMediaType::audio, P::nearline, 2, false);
    // The condition is set after enqueueing, which shows that it is checked when work is claimed;
    // queueing does not depend on it.
    device.thermal = DeviceThermalCondition::critical;
    const auto answer = queue->claimNext();
    EXPECT_EQ(answer.kind(), TranscriptEmbeddingClaimResult::Kind::deferred);
    EXPECT_EQ(answer.reason(), std::optional(IntelligenceDeferralReason::thermalPressure));
    // A deferred answer carries no claim, so this is how a caller learns which file had to wait.
    EXPECT_EQ(queue->latestDeferralTarget(), std::optional(target));
    // Declined work holds no lease, so there is nothing to give back.
    EXPECT_EQ(activeLeases(), 0u);
}

}  // namespace
}  // namespace tovrin
