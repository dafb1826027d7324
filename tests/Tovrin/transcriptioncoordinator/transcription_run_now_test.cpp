// Run Now over real stores: the work rows and events it writes, what it
// leaves alone, its failure, and the claim that follows it.
#include "coordinator_controls_fixture.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

// Adds a second folder beside the base fixture's media folder, so a test can show that running one
// folder leaves the other's work alone.
class RunNow : public CoordinatorOverStores {
protected:
    void SetUp() override {
        // The base set-up goes first because the path below is built from the base's m_root.
        CoordinatorOverStores::SetUp();
        m_other = m_root / "Other";
        std::filesystem::create_directories(m_other);
    }
    std::string otherMedia(const std::string& name) {
        const auto path = m_other / name;
        std::ofstream(path) << "not really audio";
        return path.string();
    }
    // Registers a file at nearline priority, the level Run Now raises from, and waits for the
    // result. A failed ASSERT leaves only this helper, not the calling test.
    void request(IdleCoordinator& c, const std::string& path, const std::string& folder) {
        const auto future = c.enqueue(path, folder, TranscriptionRequestOrigin::continuousDirectory(),
                                      LibraryIntelligencePriority::nearline, false);
        await(future);
        ASSERT_EQ(future.result().kind, TranscriptionCoordinator::EnqueueResult::Kind::registered) << path;
    }
    // Keeps only events whose first field is run-now, so whatever else was logged for the path
    // cannot upset the counts.
    std::vector<std::tuple<std::string, std::string, std::string>> runNowEvents(const std::string& path) {
        auto all = events(path);
        std::erase_if(all, [](const auto& e) { return std::get<0>(e) != "run-now"; });
        return all;
    }
    std::filesystem::path m_other;
};

TEST_F(RunNow, RaisesTheFoldersQueuedWorkAndTheRaisedFileIsClaimedNext) {
    auto& c = coordinator();
    // Requested before the other two files, so arrival order alone would favour it; only the
    // raised priority can put a or b ahead.
    const auto elsewhere = otherMedia("first.m4a");
    request(c, elsewhere, m_other.string());
    const auto a = media("a.m4a");
    const auto b = media("b.m4a");
    request(c, a, m_media.string());
    request(c, b, m_media.string());
    // Read after the requests, so wakes they may cause are not counted as Run Now's.
    const int wakes = c.wakes;

    await(c.runDirectoryTranscriptionNow(m_media.string()));

    for (const auto& path : {a, b}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(work(path).priority, LibraryIntelligencePriority::interactive);
        EXPECT_EQ(work(path).state, LibraryIntelligenceState::queued);
        const std::vector<std::tuple<std::string, std::string, std::string>> expected{{"run-now", "jobs-run-now", ""}};
        EXPECT_EQ(runNowEvents(path), expected);
    }
    EXPECT_EQ(work(elsewhere).priority, LibraryIntelligencePriority::nearline);
    EXPECT_TRUE(runNowEvents(elsewhere).empty());
    // Two files were raised but the worker is woken once: the wake belongs to the call, not to
    // each file.
    EXPECT_EQ(c.wakes, wakes + 1);
    EXPECT_FALSE(c.deferredQueuePath().has_value());
    EXPECT_FALSE(c.deferredQueueReason().has_value());

    // The next claim takes a raised file before the one queued earlier.
    const auto queue = c.openIntelligenceQueue();
    ASSERT_NE(queue, nullptr);
    const auto claim = queue->claimNext();
    ASSERT_TRUE(claim.isClaimed());
    // Either a or b may come first; the test fixes no order between files of equal priority.
    EXPECT_NE(claim.claimedWork().target.canonicalPath, elsewhere);
    // Gives the claim up before the second Run Now, so that call does not meet a file still held
    // by this test.
    queue->cancelClaim(claim.claimedWork());

    // Work already interactive is not raised again, and the worker is still woken.
    await(c.runDirectoryTranscriptionNow(m_media.string()));
    // The one event is from the first call. The wake count reaches two above the baseline, one for
    // each call, though the second raised nothing.
    EXPECT_EQ(runNowEvents(b).size(), 1u);
    EXPECT_EQ(c.wakes, wakes + 2);
}

// The queue is not empty here, but its one request belongs to another folder. That must count as
// nothing to do: no event and, unlike a folder whose work is already interactive, no wake.
TEST_F(RunNow, WithoutPendingFolderRequestsItWritesNothing) {
    auto& c = coordinator();
    const auto elsewhere = otherMedia("first.m4a");
    request(c, elsewhere, m_other.string());
    const int wakes = c.wakes;
    await(c.runDirectoryTranscriptionNow(m_media.string()));
    EXPECT_EQ(c.wakes, wakes);
    EXPECT_TRUE(runNowEvents(elsewhere).empty());
}

TEST_F(RunNow, AFailedWriteChangesNothingAndWakesNobody) {
    auto& c = coordinator();
    const auto a = media("a.m4a");
    request(c, a, m_media.string());
    // The trigger goes in after the request, so it cannot block the set-up. RAISE(ABORT) makes
    // each later row update of intelligence_state fail. A TEMP trigger exists only on the
    // connection that created it, so the test relies on Run Now writing through that same
    // connection.
    m_library->write([](Connection& connection) {
        connection.execute("CREATE TEMP TRIGGER refuse_run_now BEFORE UPDATE ON intelligence_state"
                           " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    const int wakes = c.wakes;
    await(c.runDirectoryTranscriptionNow(m_media.string()));
    EXPECT_EQ(c.wakes, wakes);
    EXPECT_EQ(work(a).priority, LibraryIntelligencePriority::nearline);
    // The trigger covers intelligence_state only, so an empty list shows that no event is left
    // behind when the priority change fails.
    EXPECT_TRUE(runNowEvents(a).empty());
}

}  // namespace
