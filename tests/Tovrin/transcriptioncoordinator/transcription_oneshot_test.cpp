// One-time batches over real stores: the job, the requests, and what
// becomes of a file the enqueue did not register for the batch.
#include "coordinator_controls_fixture.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The helpers read the coordinator and the jobs centre at the moment of the call, so a test can
// look at a batch between the call of transcribeOnce and the end of its future.
class OneTime : public CoordinatorOverStores {
public:
    // Keeps the order of the paths, so a test can pass them unsorted and see which order the batch
    // gives them. The result is what transcribeOnce takes, and it can be reused for a second call.
    TranscriptionSelectionPreflight check(IdleCoordinator& c, const std::vector<std::string>& paths) {
        std::vector<QUrl> urls;
        for (const auto& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        return c.preflightSelection(urls, {});
    }
    // Null when no record has the id. The pointer leads into the centre's records, so read it
    // before the centre changes again.
    const BackgroundActivityRecord* job(const Uuid& id) {
        for (const auto& record : m_center->records())
            if (record.id == id) return &record;
        return nullptr;
    }
    // Empty for no batch and also for two or more, so ASSERT_TRUE on the result checks that there
    // is exactly one.
    std::optional<Uuid> onlyBatch(IdleCoordinator& c) {
        if (c.explicitActivities().size() != 1) return std::nullopt;
        return c.explicitActivities().begin()->first;
    }
    // Changes the stored work behind the coordinator's back. It is a plain UPDATE: the row must
    // exist already, which is why the callers enqueue the file first. Without a row it changes
    // nothing and reports nothing.
    void setWork(const std::string& path, const char* state, int attempts) {
        const auto assetID = asset(path).assetID;
        m_library->write([&](Connection& connection) {
            auto s = connection.prepare(
                "UPDATE intelligence_state SET state = ?, attempt_count = ? WHERE asset_id = ? AND capability_id = 'transcription'");
            s.bind(1, std::string(state));
            s.bind(2, std::int64_t(attempts));
            s.bind(3, assetID);
            s.step();
        });
    }
};

TEST_F(OneTime, StartsOneRunningJobAndOneInteractiveRequestPerFile) {
    const auto c1 = media("c.m4a");
    const auto a1 = media("a.m4a");
    const auto b1 = media("B.mp3");
    auto& c = coordinator();
    // The future is kept and not awaited yet, so the checks down to await see what the call itself
    // leaves behind: the activity and the running job are there before the enqueue has finished.
    const auto future = c.transcribeOnce(check(c, {c1, a1, b1}), false);
    const auto batch = onlyBatch(c);
    ASSERT_TRUE(batch);
    const auto* record = job(*batch);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, BackgroundActivityKind::transcription);
    EXPECT_EQ(record->title, "Transcribe 3 Selected Files");
    EXPECT_EQ(record->magnitude, "One-time transcription");
    EXPECT_EQ(record->state, BackgroundActivityState::running);
    EXPECT_EQ(record->phase, "3 queued");
    EXPECT_TRUE(record->capabilities.canCancel);
    EXPECT_FALSE(record->capabilities.canPause);
    EXPECT_FALSE(record->capabilities.canResume);
    // Passed as c, a, B and kept as B, a, c: the order goes by character code, where capital B
    // (66) comes before a (97). A sort that ignores case would give a, B, c.
    EXPECT_EQ(c.explicitActivities().at(*batch).workPaths, (std::vector<std::string>{b1, a1, c1}));
    await(future);

    const auto origin = TranscriptionRequestOrigin::explicitSelection(*batch);
    EXPECT_EQ(c.pendingRequestContexts().size(), 3u);
    // The origin carries the batch's id, so equality ties the request to this batch and not just
    // to some one-time selection.
    for (const auto& [assetID, context] : c.pendingRequestContexts()) EXPECT_EQ(context.origin, origin);
    for (const auto& path : {a1, b1, c1}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(c.statusByPath().at(path).kind(), TranscriptStatus::Kind::queued);
        EXPECT_EQ(work(path).state, LibraryIntelligenceState::queued);
        EXPECT_EQ(work(path).priority, LibraryIntelligencePriority::interactive);
    }
    EXPECT_GE(c.wakes, 1);
    // Still 3 after the enqueue: all the files were registered, so none was taken out of the
    // count.
    EXPECT_EQ(c.explicitActivities().at(*batch).totalCount, 3);
}

TEST_F(OneTime, QueuedAndExistingFilesStayOutUnlessReplaced) {
    const auto a = media("a.m4a");
    const auto b = media("b.m4a");
    std::ofstream(b + ".transcript.json") << "{}";
    auto& c = coordinator();
    // Two different reasons to stay out: a is queued already, b has a sidecar. Replacing lifts
    // only the second, so the second call makes a batch of b alone and its title names the file
    // instead of a count.
    c.setStatus(TranscriptStatus::queued(), a);
    await(c.transcribeOnce(check(c, {a, b}), false));
    EXPECT_TRUE(c.explicitActivities().empty());
    EXPECT_TRUE(m_center->records().empty());
    await(c.transcribeOnce(check(c, {a, b}), true));
    const auto batch = onlyBatch(c);
    ASSERT_TRUE(batch);
    EXPECT_EQ(job(*batch)->title, "Transcribe b.m4a");
    EXPECT_EQ(c.explicitActivities().at(*batch).workPaths, std::vector<std::string>{b});
}

// A file its enqueue did not register: one whose work cannot run settles at
// once; one in flight for another request leaves the batch. Either way the
// batch's count matches what will still report back.
TEST_F(OneTime, EveryUnregisteredFileSettlesOrLeavesTheBatch) {
    // In each row, arrange brings the file into its state before the one-time request, failLibrary
    // goes to the coordinator's construction, and leaves says that the file drops out of the batch
    // instead of settling in it.
    const struct {
        const char* name;
        std::function<void(OneTime&, IdleCoordinator&, const std::string& path)> arrange;
        bool failLibrary;
        bool leaves;
    } rows[] = {
        {"registered", [](OneTime&, IdleCoordinator&, const std::string&) {}, false, false},
        {"retry budget spent: failed",
         [](OneTime& t, IdleCoordinator& c, const std::string& path) {
             // The enqueue creates the stored work that setWork then rewrites. Dropping the
             // pending request afterwards keeps this row apart from the joined one, where that
             // request stays.
             await(c.enqueue(path, t.m_media.string(), TranscriptionRequestOrigin::continuousDirectory(),
                             LibraryIntelligencePriority::nearline, false));
             c.setPendingRequestContexts({});
             c.setStatus(TranscriptStatus::failed("earlier"), path);
             t.setWork(path, "failed", 3);
         },
         false, false},
        {"succeeded before, sidecar gone: not waiting",
         [](OneTime& t, IdleCoordinator& c, const std::string& path) {
             await(c.enqueue(path, t.m_media.string(), TranscriptionRequestOrigin::continuousDirectory(),
                             LibraryIntelligencePriority::nearline, false));
             c.setPendingRequestContexts({});
             c.setStatus(std::nullopt, path);
             // The stored work says succeeded while no sidecar exists, so the preflight lets the
             // file through but the enqueue finds nothing waiting to run.
             t.setWork(path, "succeeded", 1);
         },
         false, false},
        {"stores unavailable", [](OneTime&, IdleCoordinator&, const std::string&) {}, true, false},
        {"pending for the folder: joined",
         [](OneTime& t, IdleCoordinator& c, const std::string& path) {
             await(c.enqueue(path, t.m_media.string(), TranscriptionRequestOrigin::continuousDirectory(),
                             LibraryIntelligencePriority::nearline, false));
             // Only the shown status is reset, the folder's request stays pending. A queued status
             // would keep the file out at the preflight, and the enqueue would never meet the
             // request.
             c.setStatus(TranscriptStatus::none(), path);
         },
         false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(m_media);
        std::filesystem::create_directories(m_media);
        // The row's index makes the name, cause-0.m4a to cause-4.m4a, so no row meets stored work
        // of an earlier one.
        const auto path = media(std::string("cause-") + std::to_string(&row - rows) + ".m4a");
        // A new centre for each row, so the search for one-time jobs below cannot find a job of an
        // earlier row.
        m_center = std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, std::chrono::system_clock::now(),
                                                              [] { return std::chrono::system_clock::now(); }, 0.0);
        auto& c = coordinator(false, row.failLibrary);
        row.arrange(*this, c, path);
        // The batch is recognised as the id that was not there before the call. It may be missing
        // afterwards, since a settled batch need not stay in the map.
        const auto before = c.explicitActivities();
        await(c.transcribeOnce(check(c, {path}), false));
        std::optional<Uuid> batch;
        for (const auto& [id, activity] : c.explicitActivities())
            if (!before.contains(id)) batch = id;
        // The control row: its file is registered and still waits to run, so the count stays at 1
        // and the checks for settled batches do not apply.
        if (std::string(row.name) == "registered") {
            ASSERT_TRUE(batch);
            EXPECT_EQ(c.explicitActivities().at(*batch).totalCount, 1);
            continue;
        }
        // Nothing of the batch waits for this file any more.
        if (batch) {
            const auto& activity = c.explicitActivities().at(*batch);
            EXPECT_GE(activity.completedCount, activity.totalCount);
        }
        if (!row.leaves) {
            // The one-time job has settled: no file of it is still expected.
            const BackgroundActivityRecord* last = nullptr;
            for (const auto& record : m_center->records())
                if (record.magnitude == std::optional<std::string>("One-time transcription")) last = &record;
            ASSERT_NE(last, nullptr);
            EXPECT_FALSE(last->isActive());
        }
        if (row.leaves) {
            EXPECT_FALSE(batch.has_value());
            // A batch whose only file joined another request leaves no job behind, not even a
            // settled one.
            for (const auto& record : m_center->records())
                EXPECT_NE(record.magnitude, std::optional<std::string>("One-time transcription"));
        }
    }
}

TEST_F(OneTime, ASecondBatchWhileTheFirstEnqueuesLeavesTheFileToTheFirst) {
    const auto a = media("a.m4a");
    auto& c = coordinator();
    // One preflight serves both calls and was taken before either, so it cannot tell the second
    // call about the first. The second must notice the file while it enqueues.
    const auto preflight = check(c, {a});
    const auto first = c.transcribeOnce(preflight, false);
    const auto second = c.transcribeOnce(preflight, false);
    await(first);
    await(second);
    ASSERT_EQ(c.explicitActivities().size(), 1u);
    const auto& [id, activity] = *c.explicitActivities().begin();
    EXPECT_EQ(activity.workPaths, std::vector<std::string>{a});
    ASSERT_EQ(c.pendingRequestContexts().size(), 1u);
    EXPECT_EQ(c.pendingRequestContexts().begin()->second.origin, TranscriptionRequestOrigin::explicitSelection(id));
}

TEST_F(OneTime, CancellingWhileEnqueueingQueuesNothingMore) {
    const auto a = media("a.m4a");
    const auto b = media("b.m4a");
    auto& c = coordinator();
    const auto future = c.transcribeOnce(check(c, {a, b}), false);
    const auto batch = onlyBatch(c);
    ASSERT_TRUE(batch);
    // The cancellation is awaited before the enqueue's own future, so it arrives while that
    // enqueue is still outstanding.
    await(c.cancelExplicitBatch(*batch));
    await(future);
    for (const auto& [assetID, context] : c.pendingRequestContexts())
        EXPECT_NE(context.origin, TranscriptionRequestOrigin::explicitSelection(*batch));
    // How far the enqueue got is left open: b may have no stored work at all or work in another
    // state. Only queued is ruled out, since it would still be run.
    const auto bWork = LibraryIntelligenceWorkStore(*m_library).intelligenceWork(asset(b).assetID, "transcription");
    if (bWork) { EXPECT_NE(bWork->state, LibraryIntelligenceState::queued); }
}

}  // namespace
