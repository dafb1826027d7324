// The administration model's refresh over real stores: the figures equal the
// databases' own counts and the files' sizes, each failing read, an
// unavailable index, no library store, no support folder, overlapping
// refreshes in both orders, coalescing, silent equal writes; the statuses'
// lists and the duration text.
#include "tests/Tovrin/transcriptionsettings/transcription_admin_fixture.h"

#include "Tovrin/timecode/time_code.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "tests/support/test_gate.h"

#include <stdexcept>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Model = TranscriptionAdminModel;
using Read = TranscriptionAdminModel::Read;

// Adds up a database file and the two companions SQLite may keep beside it. A file that is missing
// counts as nothing: 8192 bytes with a -wal of 4096 and no -shm give 12288, and a database that
// does not exist gives 0.
std::int64_t sizeWithJournals(const fs::path& file) {
    std::int64_t total = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        const auto size = fs::file_size(file.string() + suffix, error);
        // On an error file_size returns the largest value of its type, which must not reach the
        // sum.
        if (!error) total += std::int64_t(size);
    }
    return total;
}

// The property ids the model announced changed while it lives.
struct ChangeLog {
    // Listens from construction on, so make it after whatever should stay out of the log. Ids are
    // kept in order of arrival and with repeats, which lets a test check sequence and count.
    explicit ChangeLog(Model& model)
        : connection(QObject::connect(&model, &ObservableObject::changed, &model,
                                      [this](PropertyId id) { ids.push_back(id); })) {}
    // The connected function holds a pointer to this log, so it must be cut off before the log
    // goes; the model usually lives on.
    ~ChangeLog() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    std::vector<PropertyId> ids;
};

class TranscriptionAdminModelTest : public test::TranscriptionAdminFixture {};

TEST_F(TranscriptionAdminModelTest, RefreshReportsWhatTheDatabasesAndFilesHold) {
    // One folder for each kind: transcription, visual search, and neither.
    const std::string a = monitor("A", LibraryStore::kTranscriptionCapability);
    const std::string b = monitor("B", LibraryStore::kVisualSearchCapability);
    const std::string c = monitor("C", "");
    addAssets(a, folder("A"), 3);
    addAssets(b, folder("B"), 2);
    indexTranscript(folder("A"), "one.mov", 3);
    indexTranscript(folder("A"), "two.mov", 2);
    // Lies in no monitored folder, so it counts in the overall statistics but in no folder's row.
    indexTranscript(m_root / "Elsewhere", "three.mov", 4);
    Model& model = makeModel();

    finish(model.refresh());

    ASSERT_TRUE(model.statistics());
    EXPECT_EQ(model.statistics()->fileCount, count(transcriptsFile(), "SELECT count(*) FROM transcripts"));
    EXPECT_EQ(model.statistics()->segmentCount, count(transcriptsFile(), "SELECT count(*) FROM segments"));
    // The three transcripts have 3, 2 and 4 segments at 10 s each: 30 + 20 + 40 = 90.
    EXPECT_EQ(model.statistics()->totalDurationSeconds, 90.0);
    EXPECT_EQ(model.statistics()->embeddingCount, 0);

    // Sorted by path, the order the model must use too, so that rows can be compared by position
    // and A, B and C are rows 0, 1 and 2.
    const std::vector<std::string> paths = column(libraryFile(), "SELECT canonical_path FROM monitored_directories ORDER BY canonical_path");
    ASSERT_EQ(model.directories().size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto& row = model.directories()[i];
        SCOPED_TRACE(row.path);
        EXPECT_EQ(row.path, paths[i]);
        EXPECT_EQ(row.transcribedFileCount,
                  count(transcriptsFile(), "SELECT count(*) FROM transcripts WHERE directory_path = ?1", {row.path}));
        EXPECT_EQ(row.retainedAssetCount,
                  count(libraryFile(), "SELECT count(DISTINCT asset_id) FROM asset_locations WHERE directory_id = ?1",
                        {row.directoryID}));
        EXPECT_EQ(row.retainedVectorCount, 0);
        EXPECT_EQ(row.availability, LibraryDirectoryAvailability::available);
    }
    ASSERT_EQ(model.directories().size(), 3u);
    EXPECT_EQ(model.directories()[0].directoryID, a);
    EXPECT_TRUE(model.directories()[0].transcriptionEnabled);
    EXPECT_EQ(model.directories()[0].transcribedFileCount, 2);
    EXPECT_EQ(model.directories()[0].retainedAssetCount, 3);
    EXPECT_TRUE(model.directories()[1].visualSearchEnabled);
    EXPECT_EQ(model.directories()[2].directoryID, c);
    EXPECT_FALSE(model.directories()[2].transcriptionEnabled || model.directories()[2].visualSearchEnabled);

    std::vector<std::string> recent;
    for (const auto& row : model.recentTranscripts()) recent.push_back(row.filePath);
    // Newest first and at most 15, as the query says; with three transcripts the limit is not
    // reached.
    EXPECT_EQ(recent, column(transcriptsFile(), "SELECT file_path FROM transcripts ORDER BY indexed_at DESC LIMIT 15"));
    EXPECT_EQ(recent.size(), 3u);

    // This figure is the transcript database's main file alone, while the storage figure below
    // takes in three databases with their journals.
    EXPECT_EQ(model.databaseSizeBytes(), std::int64_t(fs::file_size(transcriptsFile())));
    ASSERT_TRUE(model.intelligenceStorageBytes());
    EXPECT_EQ(*model.intelligenceStorageBytes(),
              sizeWithJournals(libraryFile()) + sizeWithJournals(transcriptsFile()) +
                  sizeWithJournals(support() / ImageVectorRepository::kDatabaseFileName));
    EXPECT_GT(*model.intelligenceStorageBytes(), *model.databaseSizeBytes());
    EXPECT_TRUE(model.hasLoaded());
    EXPECT_EQ(model.loadErrorMessage(), std::nullopt);
    EXPECT_EQ(model.refreshGeneration(), 1);
}

TEST_F(TranscriptionAdminModelTest, AnUnavailableIndexSaysSoAndTouchesNothingElse) {
    // Comes before makeModel, so that the state is made with the blocked coordinator.
    blockTranscriptStore();
    monitor("A", LibraryStore::kTranscriptionCapability);
    Model& model = makeModel();
    ChangeLog log(model);

    const QFuture<void> refreshed = model.refresh();
    // Finished on return, without events having run: an index that cannot be opened ends the call
    // before any reading starts.
    EXPECT_TRUE(refreshed.isFinished());
    EXPECT_EQ(model.loadErrorMessage(), "The transcript index is unavailable.");
    EXPECT_TRUE(model.hasLoaded());
    EXPECT_EQ(model.statistics(), std::nullopt);
    EXPECT_TRUE(model.directories().empty());
    EXPECT_EQ(model.databaseSizeBytes(), std::nullopt);
    // Such a call does not count as a refresh.
    EXPECT_EQ(model.refreshGeneration(), 0);
    // The order matters: the message is stored before hasLoaded changes, so an observer woken by
    // hasLoaded already finds the reason.
    EXPECT_EQ(log.ids, (std::vector<PropertyId>{Model::loadErrorMessageKey, Model::hasLoadedKey}));
}

TEST_F(TranscriptionAdminModelTest, EachFailingReadShowsWhyAndKeepsTheFigures) {
    const std::string a = monitor("A", LibraryStore::kTranscriptionCapability);
    indexTranscript(folder("A"), "one.mov", 2);
    Model& model = makeModel();
    // A good refresh first, so there are figures for the failing ones to keep.
    finish(model.refresh());

    // The storage read is not among these, because its failure is no load error; it has a test of
    // its own.
    for (Read failing : {Read::statistics, Read::directoryCounts, Read::librarySummaries, Read::visualVectorCounts,
                         Read::recentTranscripts}) {
        SCOPED_TRACE(int(failing));
        // Copies, since the refreshes below replace what the model holds.
        const auto statistics = model.statistics();
        const auto rows = model.directories();
        const auto recent = model.recentTranscripts();
        ASSERT_TRUE(statistics);
        ASSERT_EQ(rows.size(), 1u);
        // What a second refresh would find, so a result applied by mistake shows.
        indexTranscript(folder("A"), "more-" + std::to_string(int(failing)) + ".mov", 1);
        // The model calls the hook for its reads, with the kind of read and the refresh's
        // generation; an exception from it stands for a failure of that read.
        model.setReadHook([failing](Read read, std::int64_t) {
            if (read == failing) throw std::runtime_error("the disk went away");
        });
        finish(model.refresh());
        EXPECT_EQ(model.loadErrorMessage(), "Could not refresh transcript information: the disk went away");
        // Only one read failed, yet none of the figures moved: a refresh is applied as a whole or
        // not at all.
        EXPECT_EQ(model.statistics(), statistics);
        EXPECT_EQ(model.directories(), rows);
        EXPECT_EQ(model.recentTranscripts(), recent);

        // An empty function takes the hook away.
        model.setReadHook({});
        finish(model.refresh());
        EXPECT_EQ(model.loadErrorMessage(), std::nullopt) << "a successful refresh clears the error";
        // The transcript added in this round shows up now: in the first round the file count goes
        // from 1 to 2.
        EXPECT_NE(model.statistics(), statistics);
    }
}

TEST_F(TranscriptionAdminModelTest, UnlessToldOtherwiseTheModelReadsTheStatesSupportFolderAndMakesNothingElsewhere) {
    // No Visual Search service: the vector counts come from the folder's own database, which does not exist.
    makeServices({.withVisualSearch = false});
    // Points the user's data folder at a path that does not exist yet, so that a model looking
    // there instead of in the state's folder would leave a trace.
    const test::ScopedEnvironment userData("XDG_DATA_HOME", (m_root / "user-data").string());
    monitor("A", LibraryStore::kTranscriptionCapability);
    indexTranscript(folder("A"), "one.mov", 3);
    makeState();
    // Made without an environment, which is the case under test. As a local it is destroyed before
    // the fixture's state, which it points to.
    Model model(m_state.get());

    finish(model.refresh());

    EXPECT_EQ(model.loadErrorMessage(), std::nullopt);
    ASSERT_TRUE(model.intelligenceStorageBytes());
    // Two databases, not three: there is no vector database here, and counting vectors must not
    // create one.
    EXPECT_EQ(*model.intelligenceStorageBytes(), sizeWithJournals(libraryFile()) + sizeWithJournals(transcriptsFile()));
    ASSERT_EQ(model.directories().size(), 1u);
    EXPECT_EQ(model.directories()[0].retainedVectorCount, 0);
    EXPECT_FALSE(fs::exists(m_root / "user-data")) << "the user's own data folder";
    EXPECT_FALSE(fs::exists(support() / ImageVectorRepository::kDatabaseFileName)) << "an empty store made to count nothing";
}

TEST_F(TranscriptionAdminModelTest, TheStorageMeasureCannotFailAndMeasuresNothingWithoutAFolder) {
    monitor("A", LibraryStore::kTranscriptionCapability);
    // The two ways to end up without a measure: the read throws although the folder is known, or
    // no folder is known and nothing throws.
    for (bool hookThrows : {true, false}) {
        SCOPED_TRACE(hookThrows);
        // Every pass makes a new model over the same state, so a hook from the pass before does
        // not carry over.
        Model& model = makeModel(hookThrows ? std::optional<fs::path>(support()) : std::nullopt);
        if (hookThrows)
            model.setReadHook([](Read read, std::int64_t) {
                if (read == Read::storage) throw std::runtime_error("no");
            });
        finish(model.refresh());
        EXPECT_EQ(model.loadErrorMessage(), std::nullopt);
        EXPECT_EQ(model.intelligenceStorageBytes(), std::int64_t(0)) << "0, not absent";
        // The store's own file is still measured: it knows where it lives.
        EXPECT_EQ(model.databaseSizeBytes(), std::int64_t(fs::file_size(transcriptsFile())));
        EXPECT_EQ(model.directories().size(), 1u);
    }
}

TEST_F(TranscriptionAdminModelTest, WithoutALibraryStoreTheRowsAreEmptyAndTheFiguresLoad) {
    // Empties the support folder, so it has to come before the transcript is indexed.
    makeServices({.withLibrary = false});
    indexTranscript(folder("A"), "one.mov", 2);
    Model& model = makeModel();
    finish(model.refresh());
    EXPECT_EQ(model.loadErrorMessage(), std::nullopt);
    EXPECT_TRUE(model.directories().empty());
    ASSERT_TRUE(model.statistics());
    EXPECT_EQ(model.statistics()->fileCount, 1);
    EXPECT_EQ(model.recentTranscripts().size(), 1u);
}

// Two refreshes of which one waits at a gate in its statistics read (and
// then, if told, fails) until the test opens it.
class OverlappingRefreshTest : public TranscriptionAdminModelTest {
protected:
    // The model is made but not refreshed, so its generation is 0 and the first refresh a test
    // starts is number 1.
    void SetUp() override {
        monitor("A", LibraryStore::kTranscriptionCapability);
        indexTranscript(folder("A"), "one.mov", 2);
        makeModel();
    }
    // Runs before the fixture's own teardown. If a test stops early, a read may still be waiting
    // at the gate; opening it lets that read end.
    ~OverlappingRefreshTest() override {
        if (m_gate) m_gate->open();
    }
    // The held refresh is the `later`th to start from now.
    void hold(int later, bool fails, const char* failure) {
        // With the generation at 3, `later` 1 picks refresh 4 and `later` 2 picks refresh 5. Any
        // refresh started in between shifts the count, so call this right before the two
        // refreshes.
        const std::int64_t held = m_model->refreshGeneration() + later;
        // Lets go of whatever still waits at the former gate before that gate is replaced.
        if (m_gate) m_gate->open();
        m_gate = std::make_shared<test::TestGate>();
        m_gate->close();
        // The hook shares ownership of its gate, so a refresh that is still waiting keeps it alive
        // after m_gate has moved on.
        m_model->setReadHook([gate = m_gate, held, fails, failure](Read read, std::int64_t generation) {
            if (read != Read::statistics || generation != held) return;
            gate->pass();
            // Thrown after the wait, so the failure comes as late as a result would.
            if (fails) throw std::runtime_error(failure);
        });
    }
    std::shared_ptr<test::TestGate> m_gate;
};

TEST_F(OverlappingRefreshTest, AnOlderRefreshEndingLastChangesNothing) {
    for (bool olderFails : {false, true}) {
        SCOPED_TRACE(olderFails);
        hold(1, olderFails, "stale failure");
        const QFuture<void> older = m_model->refresh();
        // Makes sure the older refresh has reached its statistics read before the data changes and
        // the newer one starts.
        ASSERT_TRUE(m_gate->waitForArrivals(1));
        // A new name in each pass, so the newer refresh finds one more transcript and its figures
        // differ from those it replaces.
        indexTranscript(folder("A"), olderFails ? "late-a.mov" : "late-b.mov", 1);
        finish(m_model->refresh());
        const auto newest = m_model->statistics();
        const auto newestRecent = m_model->recentTranscripts();
        ASSERT_TRUE(newest);
        EXPECT_EQ(newest->fileCount, count(transcriptsFile(), "SELECT count(*) FROM transcripts"));
        EXPECT_EQ(m_model->loadErrorMessage(), std::nullopt);

        // Begins after the newer refresh was applied, so whatever it records can come only from
        // the older one.
        ChangeLog log(*m_model);
        m_gate->open();
        // The older future still finishes, although its outcome is dropped.
        finish(older);
        EXPECT_TRUE(log.ids.empty()) << "the older refresh's result or failure was applied";
        EXPECT_EQ(m_model->statistics(), newest);
        EXPECT_EQ(m_model->recentTranscripts(), newestRecent);
        EXPECT_EQ(m_model->loadErrorMessage(), std::nullopt);
    }
}

TEST_F(OverlappingRefreshTest, ANewerRefreshEndingLastIsTheOneApplied) {
    for (bool newerFails : {false, true}) {
        SCOPED_TRACE(newerFails);
        // Holds the second of the two refreshes below, while the first runs through.
        hold(2, newerFails, "current failure");
        const auto before = m_model->statistics();
        const QFuture<void> older = m_model->refresh();
        const QFuture<void> newer = m_model->refresh();
        ASSERT_TRUE(m_gate->waitForArrivals(1));
        finish(older);
        // The older result is dropped because a newer refresh has started, even though that one
        // has not ended. In the first pass nothing was loaded before, so the statistics must still
        // be absent.
        EXPECT_EQ(m_model->statistics(), before) << "the older result was applied over a newer refresh";
        // Indexed while the newer refresh waits. The gate stands before the read itself, so once
        // opened the read finds this transcript, as the count below confirms.
        indexTranscript(folder("A"), newerFails ? "n-a.mov" : "n-b.mov", 1);
        m_gate->open();
        finish(newer);
        if (newerFails) {
            EXPECT_EQ(m_model->loadErrorMessage(), "Could not refresh transcript information: current failure");
            EXPECT_EQ(m_model->statistics(), before);
        } else {
            EXPECT_EQ(m_model->loadErrorMessage(), std::nullopt);
            ASSERT_TRUE(m_model->statistics());
            EXPECT_EQ(m_model->statistics()->fileCount, count(transcriptsFile(), "SELECT count(*) FROM transcripts"));
        }
        // A plain refresh clears the error of the failing pass and brings the figures up to date
        // before the next round.
        m_model->setReadHook({});
        finish(m_model->refresh());
    }
}

TEST_F(TranscriptionAdminModelTest, ScheduledRefreshesCoalesceUntilTheRunningOneEnds) {
    Model& model = makeModel();
    model.scheduleRefresh();
    model.scheduleRefresh();
    model.scheduleRefresh();
    // The generation rises when a refresh starts, so 1 already shows that three requests started a
    // single one.
    EXPECT_EQ(model.refreshGeneration(), 1);
    EXPECT_TRUE(model.isRefreshScheduled());
    ASSERT_TRUE(test::runEventsUntil([&] { return !model.isRefreshScheduled(); }));
    EXPECT_TRUE(model.hasLoaded());
    // Requests made while one was running were dropped, not kept for later.
    EXPECT_EQ(model.refreshGeneration(), 1);
    model.scheduleRefresh();
    EXPECT_EQ(model.refreshGeneration(), 2);
    // A direct refresh is not coalesced with the scheduled one.
    const QFuture<void> direct = model.refresh();
    // It started at once, while the scheduled refresh was still running.
    EXPECT_EQ(model.refreshGeneration(), 3);
    finish(direct);
    // Waits for the scheduled refresh too, so that none is running when the test ends.
    ASSERT_TRUE(test::runEventsUntil([&] { return !model.isRefreshScheduled(); }));
}

TEST_F(TranscriptionAdminModelTest, AReleasedModelLetsItsScheduledRefreshEnd) {
    Model& model = makeModel();
    model.scheduleRefresh();
    // Destroys the model with its refresh still running; the reference above is dead from here on.
    m_model.reset();
    // The state and its stores are still usable.
    Model& again = makeModel();
    finish(again.refresh());
    EXPECT_TRUE(again.hasLoaded());
}

TEST_F(TranscriptionAdminModelTest, EqualValuesAreStoredSilently) {
    monitor("A", LibraryStore::kTranscriptionCapability);
    indexTranscript(folder("A"), "one.mov", 2);
    Model& model = makeModel();
    ChangeLog log(model);
    finish(model.refresh());
    // The first refresh changed every figure, never the error it never had.
    EXPECT_EQ(std::count(log.ids.begin(), log.ids.end(), Model::loadErrorMessageKey), 0);
    // Exactly one notice per property for a whole refresh, not one for each read behind it.
    EXPECT_EQ(std::count(log.ids.begin(), log.ids.end(), Model::statisticsKey), 1);
    EXPECT_EQ(std::count(log.ids.begin(), log.ids.end(), Model::hasLoadedKey), 1);
    log.ids.clear();
    finish(model.refresh());
    // Nothing in the stores changed, so the second refresh writes equal values, and none of them,
    // the generation included, is announced.
    EXPECT_TRUE(log.ids.empty());
}

TEST(TranscriptionAdminStatusesTest, RetryableCountAndSkippedOrFailedList) {
    TranscriptSummary partial;
    partial.finalizedThroughSeconds = 65;
    // The map orders paths by bytes, so the accented name, which starts above ASCII, comes after
    // the plain ones. Queued, finished, running and untouched files must not appear in the list.
    const std::map<std::string, TranscriptStatus> statuses{
        {"/m/b-failed.mov", TranscriptStatus::failed("Speech recognition failed.")},
        {"/m/a-partial.mov", TranscriptStatus::partial(partial)},
        {"/m/\xC3\xA9-silent.mov", TranscriptStatus::noAudio()},
        {"/m/Z-queued.mov", TranscriptStatus::queued()},
        {"/m/done.mov", TranscriptStatus::transcribed(partial)},
        {"/m/none.mov", TranscriptStatus::none()},
        {"/m/now.mov", TranscriptStatus::transcribing()},
    };
    // The failed and the partial file. The silent one is listed below but not counted, since there
    // is nothing to retry.
    EXPECT_EQ(Model::retryableFailureCount(statuses), 2);
    // 65 s reads "1m 5s", so the first text begins "Partial transcript through 1m 5s".
    const std::vector<std::pair<std::string, std::string>> expected{
        {"/m/a-partial.mov", "Partial transcript through " + Model::durationText(65) + "; retry remaining"},
        {"/m/b-failed.mov", "Speech recognition failed."},
        {"/m/\xC3\xA9-silent.mov", "No audio track"},
    };
    EXPECT_EQ(Model::skippedOrFailedItems(statuses), expected);
}

TEST_F(TranscriptionAdminModelTest, TheStatusListsReadTheCoordinatorsStatuses) {
    Model& model = makeModel();
    // Set on the coordinator directly, and no refresh follows: the two lists are taken from its
    // current statuses, not from the loaded figures.
    m_services->transcription->setStatusByPath({{"/m/B.mov", TranscriptStatus::failed("x")},
                                                {"/m/a.mov", TranscriptStatus::noAudio()},
                                                {"/m/c.mov", TranscriptStatus::queued()}});
    EXPECT_EQ(model.retryableFailureCount(), 1);
    // Code-point order: upper case before lower case.
    const std::vector<std::pair<std::string, std::string>> expected{{"/m/B.mov", "x"}, {"/m/a.mov", "No audio track"}};
    EXPECT_EQ(model.skippedOrFailedItems(), expected);
}

TEST(TranscriptionAdminDurationTest, MinutesAndSecondsBelowAnHourHoursAndMinutesFromIt) {
    // A negative length is treated as 0. 3599 is the last value in minutes and seconds; from 3600
    // on seconds are dropped, not rounded: 3725 is 1 h, 2 min and 5 s and reads "1h 2m".
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {-5, "0m 0s"}, {0, "0m 0s"}, {65, "1m 5s"}, {3599, "59m 59s"}, {3600, "1h 0m"}, {3725, "1h 2m"},
    };
    for (const auto& c : cases) EXPECT_EQ(Model::durationText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace tovrin
