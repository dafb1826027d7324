/*
 * Checks the queue that claims visual search work, hands it to the pipeline and settles it, with
 * the real scheduler, library and capability behind it. A claim moves an item to running and takes
 * a lease; processing or releasing the claim settles the item and ends the lease. Most checks read
 * the stored state, the event trail and the number of active leases, because a lease left behind
 * would block the next claim. Ineligible, incompatible and unsupported items must end as cancelled
 * rather than stay queued.
 */
#include "indexing_fixture.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::at;
using test::testSpace;
using Kind = ImageEmbeddingClaimResult::Kind;
using FactoryError = IntelligenceCapabilityFactoryError;

class Queue : public test::IndexingFixture {
protected:
    // The scheduler has to exist before the queue, and the capability before the pipeline that
    // wraps it. The queue gets its pipeline last, and needs it for processing but not for
    // claiming.
    void SetUp() override {
        IndexingFixture::SetUp();
        makeScheduler();
        folderWithVisualSearch("d1");
        capability = std::make_shared<ImageEmbeddingIntelligenceCapability>(
            visualSearchDescriptor(testSpace()), provider, repository, library, std::make_shared<test::ScriptedFrames>(),
            ImageEmbeddingIntelligenceCapability::AfterPublish{}, ImageEmbeddingIntelligenceCapability::Progress{});
        pipeline = std::make_shared<IntelligencePipeline>(*store, IntelligenceCapabilityFactory({capability}),
                                                          [] { return std::chrono::system_clock::now(); },
                                                          [](const std::filesystem::path&) { return false; });
        // Emplace destroys any earlier queue first, so SetUp can run again within one test.
        workQueue.emplace(library, scheduler, visualSearchResourceProfile());
        workQueue->setPipeline(pipeline);
    }
    std::string recipe() const { return capability->descriptor().recipeIdentifier; }
    // Needs an eligible queued item and a free slot, since the claim is read straight after the
    // check. The caller then owns the lease and must process or release the claim, or end the
    // lease itself.
    ClaimedImageEmbeddingWork claimOne() {
        auto answer = workQueue->claimNext();
        EXPECT_EQ(answer.kind(), Kind::claimed);
        return *answer.claim();
    }

    std::shared_ptr<test::CountingProvider> provider = std::make_shared<test::CountingProvider>();
    std::shared_ptr<ImageEmbeddingIntelligenceCapability> capability;
    std::shared_ptr<IntelligencePipeline> pipeline;
    std::optional<ImageEmbeddingIntelligenceQueue> workQueue;
};

TEST_F(Queue, MediaTypeByLowerCasedExtension) {
    // An empty type means that the lookup must throw. Matching is on the exact lower-cased
    // extension: ".tiff" is accepted while ".tif" is not, and ".PNG" counts as ".png".
    const std::pair<const char*, std::optional<IntelligenceMediaType>> cases[] = {
        {"/m/a.PNG", IntelligenceMediaType::image}, {"/m/a.jpeg", IntelligenceMediaType::image},
        {"/m/a.tiff", IntelligenceMediaType::image}, {"/m/a.heic", IntelligenceMediaType::image},
        {"/m/a.M4V", IntelligenceMediaType::video},  {"/m/a.mp4", IntelligenceMediaType::video},
        {"/m/a.webp", std::nullopt},                  {"/m/a.tif", std::nullopt},
        {"/m/noextension", std::nullopt},             {"/m/a.wav", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        if (expected) {
            EXPECT_EQ(ImageEmbeddingIntelligenceQueue::mediaType(path), *expected) << path;
            continue;
        }
        try {
            ImageEmbeddingIntelligenceQueue::mediaType(path);
            ADD_FAILURE() << path;
        } catch (const FactoryError& e) {
            EXPECT_EQ(e, FactoryError(FactoryError::Kind::unsupportedMedia, "visual-search")) << path;
        }
    }
}

TEST_F(Queue, ClaimCancelsAnIneligibleItemAndAnswersTheNext) {
    folderWithVisualSearch("off", false);
    visualFile("a", "off", "first.jpg");
    visualFile("b", "d1", "second.jpg");
    // "a" is queued one second before "b", so the claim meets the ineligible item first and has to
    // move past it.
    queue("a", recipe(), at("2026-02-01 00:00:00.000"));
    queue("b", recipe(), at("2026-02-01 00:00:01.000"));
    const auto claim = claimOne();
    EXPECT_EQ(claim.work.assetID, "b");
    EXPECT_EQ(claim.target.directoryID, "d1");
    EXPECT_EQ(stateOf("a"), "cancelled -");
    // An event reads as state, source and code, with "-" where there is no code.
    EXPECT_EQ(eventsOf("a").back(), "cancelled visual-search-driver -");
    EXPECT_EQ(activeLeases(), 1u) << "only the handed-on claim holds a lease";
    // Ends the lease without settling "b", which stays running. The next claim then finds a free
    // slot, so the answer of none means that nothing is queued, not that the slot is taken.
    workQueue->endLease(claim.leaseID);
    EXPECT_EQ(workQueue->claimNext().kind(), Kind::none);
}

TEST_F(Queue, ProcessPublishesAndSettlesTheItem) {
    visualFile("a", "d1", "beach.jpg");
    queue("a", recipe());
    const auto settled = workQueue->process(claimOne());
    EXPECT_EQ(settled.state, LibraryIntelligenceState::succeeded);
    EXPECT_EQ(referenceOf("a"), R"({"vectors":1})");
    EXPECT_EQ(storedSubjects(), 1);
    EXPECT_EQ(activeLeases(), 0u);
}

// Every way out after a grant ends the lease; with one slot, a kept lease
// would stop Visual Search until the process ends.
TEST_F(Queue, EveryExitEndsItsLease) {
    // The arrange step prepares the row, the act step takes one way out, and the expected state is
    // what the row must hold afterwards. The lease count must be 0 in all cases, even where the
    // row stays running.
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::function<void()> act;
        std::string expectedState;
    };
    const Case cases[] = {
        {"target lookup fails",
         [&] {
             visualFile("a", "d1", "a.jpg");
             queue("a", recipe());
             // The scheduler's own lookup still works; the queue's reads the dropped table.
             sql("CREATE TABLE kept AS SELECT * FROM directory_capabilities; DROP TABLE directory_capabilities");
         },
         [&] { EXPECT_ANY_THROW(workQueue->claimNext()); }, "running -"},
        {"recipe of another space",
         [&] {
             visualFile("a", "d1", "a.jpg");
             // The text doesn't match the capability's recipe. The item can still be claimed;
             // processing finds the mismatch and cancels it.
             queue("a", "old-space;visual-candidates=x");
         },
         [&] {
             try {
                 workQueue->process(claimOne());
                 ADD_FAILURE() << "no error";
             } catch (const FactoryError& e) {
                 EXPECT_EQ(e.kind(), FactoryError::Kind::incompatibleWork);
             }
         },
         "cancelled incompatible-work"},
        {"pipeline error",
         [&] {
             visualFile("a", "d1", "a.jpg");
             queue("a", recipe());
             provider->onEmbed = [](const std::string&) { throw std::runtime_error("model failed"); };
         },
         [&] { EXPECT_THROW(workQueue->process(claimOne()), std::runtime_error); }, "failed capability-execution-failed"},
        {"release refused by a settled row",
         [&] {
             visualFile("a", "d1", "a.jpg");
             queue("a", recipe());
         },
         [&] {
             const auto claim = claimOne();
             // Processing settles the row and ends the lease. The release that follows works from
             // the old claim, which still says running, so the store has to refuse it and keep the
             // row succeeded.
             workQueue->process(claim);
             EXPECT_THROW(workQueue->release(claim, "visual-search-user-pause", "user-paused"), LibraryStoreError);
         },
         "succeeded -"},
        {"release write fails",
         [&] {
             visualFile("a", "d1", "a.jpg");
             queue("a", recipe());
         },
         [&] {
             const auto claim = claimOne();
             // The trigger aborts any update of the state table, so the release can't write its
             // result. The row stays running, yet the lease must still end.
             sql("CREATE TRIGGER refuse BEFORE UPDATE ON intelligence_state BEGIN SELECT RAISE(ABORT, 'injected'); END");
             EXPECT_ANY_THROW(workQueue->release(claim, "visual-search-user-pause", "user-paused"));
             sql("DROP TRIGGER refuse");
         },
         "running -"},
        {"release succeeds",
         [&] {
             visualFile("a", "d1", "a.jpg");
             queue("a", recipe());
         },
         [&] { workQueue->release(claimOne(), "visual-search-user-pause", "user-paused"); }, "deferred user-paused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Gives each case a fresh database inside one test. The framework has already called SetUp
        // once and will call TearDown once more at the end, so the pairs stay balanced.
        TearDown();
        SetUp();
        // The provider is created with the fixture object and not in SetUp, so the throwing hook
        // of the pipeline case would otherwise carry over to later cases.
        provider->onEmbed = {};
        c.arrange();
        c.act();
        EXPECT_EQ(activeLeases(), 0u);
        // The first case alone leaves this copy behind. The dropped table is rebuilt from it
        // before the state is read.
        if (scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'kept'") == "1")
            sql("CREATE TABLE directory_capabilities AS SELECT * FROM kept");
        EXPECT_EQ(stateOf("a"), c.expectedState);
    }
}

TEST_F(Queue, UnsupportedTargetPathIsCancelledWithItsCode) {
    // A location whose name has no visual extension (the library accepts any file).
    visualFile("a", "d1", "notes.txt");
    queue("a", recipe());
    // Claiming doesn't look at the extension, so a text file gets through. Processing rejects it,
    // and the item is cancelled instead of being tried again.
    auto answer = workQueue->claimNext();
    ASSERT_EQ(answer.kind(), Kind::claimed);
    EXPECT_THROW(workQueue->process(*answer.claim()), FactoryError);
    EXPECT_EQ(stateOf("a"), "cancelled unsupported-media");
    EXPECT_EQ(activeLeases(), 0u);
}

TEST_F(Queue, ReleaseOfAClaimNotRunningDoesNothing) {
    visualFile("a", "d1", "a.jpg");
    queue("a", recipe());
    auto claim = claimOne();
    const auto before = snapshot();
    auto copy = claim;
    // Only the copy in memory is changed; the stored row is still running. Release goes by the
    // state in the claim it is given, and returns without touching the row or the lease.
    copy.work.state = LibraryIntelligenceState::succeeded;
    workQueue->release(copy, "visual-search-user-pause", "user-paused");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(activeLeases(), 1u);
    // The untouched claim still owns the lease, so this release writes the deferral and frees the
    // slot.
    workQueue->release(claim, "visual-search-owner-handoff", "ownership-handoff");
    EXPECT_EQ(eventsOf("a").back(), "deferred visual-search-owner-handoff ownership-handoff");
    EXPECT_EQ(activeLeases(), 0u);
}

}  // namespace
}  // namespace tovrin
