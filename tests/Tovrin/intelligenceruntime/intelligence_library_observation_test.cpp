// Before any Qt header, whose "emit" macro it would meet.
#include "tests/Tovrin/transcriptioncoordinator/coordinator_test_support.h"

#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"

#include <QPromise>

namespace tovrin {
namespace {

using test::awaitResult;
using test::waitUntil;
using Kind = TranscriptStatus::Kind;

class LibraryObservation : public test::CoordinatorFixture {
protected:
    std::shared_ptr<const IntelligenceWorkerLifecycleCollection> standardWorkers() const {
        return std::make_shared<const IntelligenceWorkerLifecycleCollection>(IntelligenceWorkerLifecycleCollection::standard(
            IntelligenceCapabilityManifest::declarations(), coordinator, nullptr, nullptr));
    }
    bool allTranscribed(const std::vector<std::string>& paths) const {
        for (const auto& path : paths)
            if (statusKind(path) != Kind::transcribed) return false;
        return true;
    }
};

// A file added to an enabled folder while transcription runs is queued by the
// folder's next pass and transcribed like the others.
TEST_F(LibraryObservation, AFileAddedDuringARunIsTranscribed) {
    std::vector<std::string> media;
    for (int i = 1; i <= 5; ++i) media.push_back(makeMedia("clip" + std::to_string(i) + ".wav"));
    auto workers = standardWorkers();
    IntelligenceLibraryObservation observation(library, IntelligenceLibraryObservation::reconcileWorkers(workers));
    observation.followEnabledDirectories(*coordinator);

    engine->hold();  // the run is still under way when the sixth file arrives
    ASSERT_TRUE(awaitResult(coordinator->setTranscriptionEnabled(folderPath(), true)));
    ASSERT_TRUE(waitUntil([&] { return engine->isRunning(); }));
    // Watching: the folder's first pass has been handed over.
    ASSERT_TRUE(waitUntil([&] { return observation.handedOverCount() >= 1 && observation.isQuiet(); }));
    EXPECT_EQ(observation.supervisor().observations().size(), 1u);

    const auto sixth = makeMedia("clip6.wav");
    ASSERT_TRUE(waitUntil([&] { return statusKind(sixth) == Kind::queued; }))
        << "the change never reached the coordinator";
    engine->release();
    media.push_back(sixth);
    EXPECT_TRUE(waitUntil([&] { return allTranscribed(media) && coordinator->isIdle(); }));
    EXPECT_TRUE(TranscriptSidecar::exists(sixth));
}

// Hand-overs of one folder never overlap: a pass while the hooks still run is
// handed over once more when they finish.
TEST_F(LibraryObservation, APassDuringTheHooksIsHandedOverAfterThem) {
    QPromise<void> first;
    first.start();
    std::vector<std::string> calls;
    bool overlapped = false;
    IntelligenceLibraryObservation observation(library, [&](const std::string& root) -> QFuture<void> {
        calls.push_back(root);
        if (calls.size() == 1) return first.future();
        overlapped = overlapped || !first.future().isFinished();
        return QtFuture::makeReadyFuture();
    });
    library->setCapability("transcription", true, folderPath(), {}, std::chrono::system_clock::now());
    observation.reloadRoots();
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));

    const auto added = makeMedia("late.wav");
    // The pass has applied the file; its hand-over waits for the first.
    ASSERT_TRUE(waitUntil([&] { return library->intelligenceTargetAtPath(added).has_value(); }));
    EXPECT_FALSE(observation.isQuiet());
    EXPECT_EQ(calls.size(), 1u);
    first.finish();
    ASSERT_TRUE(waitUntil([&] { return calls.size() >= 2 && observation.isQuiet(); }))
        << calls.size() << " calls, " << observation.handedOverCount() << " handed over";
    EXPECT_EQ(calls[1], folderPath());
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(observation.handedOverCount(), std::int64_t(calls.size()));
}

// Reloads asked for together may share one pass over the store, but every
// caller's future finishes, each with its own continuation.
TEST_F(LibraryObservation, ReloadsAskedTogetherEachFinish) {
    IntelligenceLibraryObservation observation(library, nullptr);
    library->setCapability("transcription", true, folderPath(), {}, std::chrono::system_clock::now());
    int finished = 0;
    for (int i = 0; i < 3; ++i) observation.reloadRoots().then(qApp, [&] { ++finished; });
    EXPECT_TRUE(waitUntil([&] { return finished == 3 && observation.isQuiet(); }));
    EXPECT_EQ(observation.supervisor().observations().size(), 1u);
    EXPECT_LE(observation.supervisor().counters().startedPasses, 2);
}

// The store's error reaches the reload's caller; the observation goes on.
TEST_F(LibraryObservation, AReloadFailsWithTheStoresError) {
    IntelligenceLibraryObservation observation(library, nullptr);
    library->setCapability("transcription", true, folderPath(), {}, std::chrono::system_clock::now());
    library->write([](Connection& c) { c.execute("ALTER TABLE monitored_directories RENAME TO gone"); });
    auto reload = observation.reloadRoots();
    ASSERT_TRUE(waitUntil([&] { return reload.isFinished(); }));
    EXPECT_ANY_THROW(reload.waitForFinished());
    EXPECT_TRUE(waitUntil([&] { return observation.isQuiet(); }));
    EXPECT_TRUE(observation.supervisor().observations().empty());
}

}  // namespace
}  // namespace tovrin
