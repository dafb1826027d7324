// The maintenance service over a real transcript store and jobs centre, with
// fake speech and embedding models: the job records and flags of compaction
// and model preparation, refused compactions without a store, no jobs
// centre, failures with their codes and Retry, and a service gone before its
// write ends.
#include "Tovrin/settings/search_index_maintenance_service.h"

#include "Tovrin/database/database.h"
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcription/transcription_engine_error.h"
#include "Tovrin/transcripts/transcript_store.h"

#include "tests/support/event_wait.h"
#include "tests/support/room_to_spare.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>

namespace tovrin {
namespace {

using Service = SearchIndexMaintenanceService;
using test::runEventsUntil;

// Answers [1, 0, 0] while ready, else fails as a missing model does; counts the asks.
class FakeEmbeddingProvider final : public EmbeddingProviding {
public:
    // Returns a reference, so the text has to be a member that lives as long as the provider.
    const std::string& modelIdentifier() const override { return m_identifier; }
    // Counts before it looks at the flag, so a failed ask is counted too. The preparation test
    // needs this to tell an embedding model that failed (1) from one that was not reached (0).
    std::vector<float> embed(std::string_view, std::stop_token) override {
        ++asked;
        if (!ready) throw EmbeddingError(EmbeddingError::Kind::modelUnavailable);
        return {1, 0, 0};
    }
    bool assetsAreAvailable() override { return ready; }
    void unloadModel() override {}

    // Atomic because the test sets and reads these while the model work may run on another thread.
    std::atomic_bool ready = true;
    std::atomic_int asked = 0;

private:
    std::string m_identifier = "tests.fake-embedding.v1";
};

// The two parts of a reported failure that the tests compare; the rest is checked on the job's
// record.
struct Reported {
    TovrinErrorCode code;
    TovrinErrorArea area;
};

// Holds what a service works with, while each test makes its own service. Two gates stop the work
// at known points, one in the store's writer and one in the speech step, so a running job can be
// examined without depending on timing.
class SearchIndexMaintenanceServiceTest : public ::testing::Test {
protected:
    // The store and the embedding service are made here and not in their declarations. The folder,
    // provider and centre they need are ready by then, since member initialisers run before this
    // body.
    SearchIndexMaintenanceServiceTest() {
        store = std::make_shared<TranscriptStore>(folder.path() / TranscriptStore::kDatabaseFileName);
        embeddings = std::make_shared<DurableTranscriptEmbeddingService>(
            provider, [this] { return store; }, [] { return std::shared_ptr<LibraryStore>(); },
            test::schedulerWithRoomToSpare(), center);
    }

    // The jobs centre is passed as a weak pointer, so an empty one stands for having none. Without
    // a speech function of its own, a test gets one that waits at speechGate and then succeeds or
    // fails as speechFails says.
    std::unique_ptr<Service> makeService(std::weak_ptr<BackgroundActivityCenter> jobs, Service::PrepareSpeechAssets speech = {}) {
        Service::Environment environment;
        environment.report = [this](const TovrinFailure& failure, TovrinErrorArea area) {
            reported.push_back({failure.code, area});
        };
        // The store is looked up through storeGiven when the service asks for it, so a test can
        // take the store away from a service that already exists.
        auto service = std::make_unique<Service>(
            std::move(jobs), [this] { return storeGiven ? store : nullptr; }, embeddings,
            speech ? std::move(speech) : Service::PrepareSpeechAssets([this](std::stop_token) {
                speechGate.pass();
                if (speechFails) throw TranscriptionEngineError::speechAssetsUnavailable("en-US");
            }),
            environment);
        // Notes the flag's value at every change, so the lists show the order and number of
        // changes as well as the last value. The raw pointer stays good after the unique_ptr is
        // returned, and the connection ends with the service, which is both its sender and its
        // context.
        QObject::connect(service.get(), &ObservableObject::changed, service.get(),
                         [this, s = service.get()](PropertyId id) {
                             if (id == Service::isCompactingKey) compacting.push_back(s->isCompacting());
                             if (id == Service::isPreparingModelsKey) preparing.push_back(s->isPreparingModels());
                         });
        return service;
    }

    // Null past the end. The pointer is into the centre's own list, so it should not be kept
    // across a change; tests call this again or copy the record.
    const BackgroundActivityRecord* job(std::size_t index) const {
        return index < center->records().size() ? &center->records()[index] : nullptr;
    }
    // Accepts null as not settled, so it can be polled before the job exists.
    static bool settled(const BackgroundActivityRecord* record) { return record && isSettled(record->state); }

    // The store's writer held by another thread until released, so a VACUUM waits.
    void holdWriter() {
        // The gate must be closed before the thread starts, or the write would pass straight
        // through and hold nothing.
        writerGate.close();
        // A previous hold must have been released first: assigning to a thread that is still
        // joinable ends the program.
        holder = std::thread([this] { store->writer()->write([this](Connection&) { writerGate.pass(); }); });
        // Returns once the thread is inside its write, so a compaction asked for next has to wait.
        // The count runs on: a second hold waits for arrival 2, because waiting for 1 would be met
        // at once by the first.
        ASSERT_TRUE(writerGate.waitForArrivals(++holds));
    }
    void releaseWriter() {
        // Opens before joining, since the thread can't finish while it waits at the gate. Calling
        // this again does no harm: the gate is already open and there is nothing to join.
        writerGate.open();
        if (holder.joinable()) holder.join();
    }
    // Lets go of both gates even when a failed assertion ended the test early. A holder thread
    // still joinable at its destruction would end the whole test program.
    ~SearchIndexMaintenanceServiceTest() override {
        releaseWriter();
        speechGate.open();
    }

    test::TempFolder folder;
    std::shared_ptr<BackgroundActivityCenter> center = std::make_shared<BackgroundActivityCenter>(
        std::nullopt, 50, std::chrono::system_clock::now(), [] { return std::chrono::system_clock::now(); }, 0);
    std::shared_ptr<FakeEmbeddingProvider> provider = std::make_shared<FakeEmbeddingProvider>();
    std::shared_ptr<TranscriptStore> store;
    std::shared_ptr<DurableTranscriptEmbeddingService> embeddings;
    bool storeGiven = true;
    bool speechFails = false;
    test::TestGate speechGate;
    test::TestGate writerGate;
    std::thread holder;
    // Grows by one with each holdWriter().
    int holds = 0;  // the gate counts arrivals across holds
    std::vector<Reported> reported;
    std::vector<bool> compacting;
    std::vector<bool> preparing;
};

// Runs once without a size and once with one, and expects the job to show exactly what the caller
// gave. The writer is held while the running job is examined and then released to let it finish.
TEST_F(SearchIndexMaintenanceServiceTest, CompactionRunsAsOneJobWithTheCallersSize) {
    for (const std::optional<std::string>& magnitude : {std::optional<std::string>(), std::optional<std::string>("4.2 MB")}) {
        SCOPED_TRACE(magnitude.value_or("no size"));
        // The lists and the centre belong to the fixture, so the first pass's job and flag changes
        // are removed before the second; otherwise job(0) and the counts would include them.
        center->clearSettled();
        compacting.clear();
        auto service = makeService(center);
        holdWriter();
        EXPECT_TRUE(service->compactTranscriptDatabase(magnitude));
        ASSERT_NE(job(0), nullptr);
        EXPECT_EQ(job(0)->title, "Compact Transcript Database");
        EXPECT_EQ(job(0)->kind, BackgroundActivityKind::indexing);
        EXPECT_EQ(job(0)->magnitude, magnitude);
        EXPECT_EQ(job(0)->phase, "Rewriting the derived search database…");
        EXPECT_EQ(job(0)->state, BackgroundActivityState::running);
        EXPECT_TRUE(service->isCompacting());
        releaseWriter();
        // The outcome arrives through the event loop, so it has to be pumped here; merely waiting
        // would not change the flag.
        ASSERT_TRUE(runEventsUntil([&] { return !service->isCompacting(); }));
        ASSERT_EQ(center->records().size(), 1u);
        EXPECT_EQ(job(0)->state, BackgroundActivityState::succeeded);
        EXPECT_EQ(job(0)->message, "Database compaction completed. Transcript sidecars and media were unchanged.");
        EXPECT_EQ(job(0)->failure, std::nullopt);
        EXPECT_FALSE(job(0)->capabilities.canRetry);
        // Exactly one change each way, with no repeated signal for the same value.
        EXPECT_EQ(compacting, (std::vector<bool>{true, false}));
        EXPECT_FALSE(service->compactionTask().has_value());
        EXPECT_TRUE(reported.empty());
    }
}

TEST_F(SearchIndexMaintenanceServiceTest, ASecondCompactionWhileOneRunsDoesNothingWithAStoreAndIsRefusedWithout) {
    auto service = makeService(center);
    holdWriter();
    ASSERT_TRUE(service->compactTranscriptDatabase("1 MB"));
    // True means that a compaction is running, not that this call started one: no second record
    // appears and "2 MB" is dropped.
    EXPECT_TRUE(service->compactTranscriptDatabase("2 MB"));
    EXPECT_EQ(center->records().size(), 1u);

    // The store is looked for before the running job is considered. That is why this request
    // leaves a refused record, while the one before it left none.
    storeGiven = false;
    // Still running: the answer says so although this request was refused.
    EXPECT_TRUE(service->compactTranscriptDatabase("3 MB"));
    ASSERT_EQ(center->records().size(), 2u);
    // The first job is still running, so the refused one is the sole settled record, wherever it
    // stands in the full list.
    const BackgroundActivityRecord refused = center->settledRecords().front();
    EXPECT_EQ(refused.state, BackgroundActivityState::failed);
    EXPECT_EQ(refused.magnitude, std::nullopt);
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->code, TovrinErrorCode::indexOpenFailed);
    releaseWriter();
    ASSERT_TRUE(runEventsUntil([&] { return !service->isCompacting(); }));
    // The refusal in between did not touch the flag.
    EXPECT_EQ(compacting, (std::vector<bool>{true, false}));
}

// A refusal is complete when the call returns: the record is already failed, with no events
// pumped. It is made twice to show that refusals are not merged into one.
TEST_F(SearchIndexMaintenanceServiceTest, WithoutAStoreEveryRequestRecordsARefusedJobAtOnce) {
    storeGiven = false;
    auto service = makeService(center);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_FALSE(service->compactTranscriptDatabase("5 MB"));
        ASSERT_EQ(center->records().size(), std::size_t(attempt));
        // On the second pass there are two settled records, but both must satisfy these checks, so
        // it doesn't matter which comes first.
        const BackgroundActivityRecord record = center->settledRecords().front();
        EXPECT_EQ(record.title, "Compact Transcript Database");
        EXPECT_EQ(record.kind, BackgroundActivityKind::indexing);
        EXPECT_EQ(record.state, BackgroundActivityState::failed);
        EXPECT_EQ(record.magnitude, std::nullopt);
        EXPECT_EQ(record.phase, std::nullopt);
        EXPECT_EQ(record.progress, std::nullopt);
        // Retry is not offered, unlike after a compaction that was started and failed; the advice
        // is to rebuild the index instead.
        EXPECT_FALSE(record.capabilities.canRetry);
        EXPECT_EQ(record.message, "The transcript index is unavailable and could not be opened for compaction.");
        EXPECT_EQ(record.recoverySuggestion, "Rebuild the derived index before compacting.");
        ASSERT_TRUE(record.failure);
        EXPECT_EQ(record.failure->code, TovrinErrorCode::indexOpenFailed);
        EXPECT_EQ(record.failure->operation, TovrinOperationID::indexOpen);
        // Nothing was attempted, so there is no stage or native error to record.
        EXPECT_TRUE(record.failure->diagnosticContext.isEmpty());
    }
    // Each refusal is a failure of its own, with its own correlation id.
    EXPECT_NE(center->records()[0].failure->correlationID, center->records()[1].failure->correlationID);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].area, TovrinErrorArea::index);
    // No compaction began, so the flag did not change even briefly.
    EXPECT_TRUE(compacting.empty());
}

TEST_F(SearchIndexMaintenanceServiceTest, WithoutAJobsCentreTheWorkStillRunsAndFailuresAreStillReported) {
    // The empty weak pointer is the missing centre. The fixture's own centre still exists, and its
    // empty list below shows that no job reached it by another way.
    auto service = makeService(std::weak_ptr<BackgroundActivityCenter>());
    EXPECT_TRUE(service->compactTranscriptDatabase(std::nullopt));
    ASSERT_TRUE(runEventsUntil([&] { return !service->isCompacting(); }));
    service->prepareOnDeviceModels();
    ASSERT_TRUE(runEventsUntil([&] { return !service->isPreparingModels(); }));
    EXPECT_EQ(compacting, (std::vector<bool>{true, false}));
    EXPECT_EQ(preparing, (std::vector<bool>{true, false}));
    EXPECT_TRUE(center->records().empty());
    // The semantic model was really asked, so the work ran and not just the flags.
    EXPECT_EQ(provider->asked, 1);

    storeGiven = false;
    EXPECT_FALSE(service->compactTranscriptDatabase(std::nullopt));
    // The two successful runs reported nothing, so the refusal is the single entry. Without a
    // record to show it, this report is the failure's trace.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].code, TovrinErrorCode::indexOpenFailed);
}

TEST_F(SearchIndexMaintenanceServiceTest, AFailedCompactionOffersRetryThatRunsAgainWithTheSameSize) {
    auto service = makeService(center);
    // Closing the writer makes the rewrite fail while the store itself is still handed out. The
    // request is therefore accepted and fails later, unlike a refusal.
    store->writer()->close();
    ASSERT_TRUE(service->compactTranscriptDatabase("9 MB"));
    ASSERT_TRUE(runEventsUntil([&] { return settled(job(0)); }));
    // A copy, because Retry below removes this record from the centre and its values are still
    // needed for comparison.
    const BackgroundActivityRecord failed = *job(0);
    EXPECT_EQ(failed.state, BackgroundActivityState::failed);
    EXPECT_EQ(failed.message,
              "The derived search database could not be compacted. Transcript sidecars and media were unchanged.");
    EXPECT_EQ(failed.recoverySuggestion, "Check available disk space, then choose Retry.");
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ(failed.failure->code, TovrinErrorCode::indexRebuildFailed);
    EXPECT_EQ(failed.failure->operation, TovrinOperationID::indexMaintenance);
    // Here the failure carries the stage and the SQLite domain, since a real database error lies
    // behind it.
    EXPECT_EQ(failed.failure->diagnosticContext.stage(), TovrinDiagnosticStage::persist);
    EXPECT_EQ(failed.failure->diagnosticContext.nativeErrorDomain(), "SQLite");
    EXPECT_TRUE(failed.capabilities.canRetry);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].area, TovrinErrorArea::index);
    EXPECT_FALSE(service->isCompacting());

    // Retry takes the failed job's place with a new one.
    center->requestRetry(failed.id);
    ASSERT_EQ(center->records().size(), 1u);
    const BackgroundActivityRecord retried = center->records().front();
    EXPECT_NE(retried.id, failed.id);
    // The size given to the first request is kept for the retry, which passes no size itself.
    EXPECT_EQ(retried.magnitude, "9 MB");
    EXPECT_TRUE(service->isCompacting());
    // The writer is still closed, so the second run can't succeed either; the test just waits for
    // it to end before the service goes.
    ASSERT_TRUE(runEventsUntil([&] { return !service->isCompacting(); }));
}

// The job's record outlives the service. With nobody left to settle it, it stays running, and
// neither a failure nor a success is written.
TEST_F(SearchIndexMaintenanceServiceTest, AServiceGoneBeforeItsWriteEndsRecordsNothing) {
    auto service = makeService(center);
    holdWriter();
    ASSERT_TRUE(service->compactTranscriptDatabase(std::nullopt));
    // The write ends while the service goes (its destructor waits for it);
    // the outcome it posts finds nobody.
    writerGate.open();
    // The gate has to be open before this line: the destructor waits for the compaction, which
    // waits for the held write, so the other order would hang.
    service.reset();
    releaseWriter();
    // Gives a posted outcome its chance to be delivered, so the checks below mean more than that
    // it had not come yet.
    QCoreApplication::processEvents();
    ASSERT_EQ(center->records().size(), 1u);
    EXPECT_EQ(job(0)->state, BackgroundActivityState::running);
    EXPECT_TRUE(reported.empty());
}

// Takes preparation through success and through a failure in each of its two steps. The expected
// phase and progress are the last ones shown while the job ran: 0.5 appears once the first of the
// two models is done, and a speech failure stops the work before the semantic model is asked.
TEST_F(SearchIndexMaintenanceServiceTest, ModelPreparationPreparesSpeechThenTheSemanticModel) {
    struct Case {
        const char* name;
        bool speechFails;
        bool embeddingReady;
        BackgroundActivityState state;
        std::optional<std::string> phase;
        std::optional<double> progress;
        int embeddingAsked;
    };
    const Case cases[] = {
        {"both ready", false, true, BackgroundActivityState::succeeded, "Preparing the semantic-search model…", 0.5, 1},
        {"speech fails", true, true, BackgroundActivityState::failed, "Preparing the speech model…", std::nullopt, 0},
        {"embedding not ready", false, false, BackgroundActivityState::failed, "Preparing the semantic-search model…",
         0.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        center->clearSettled();
        reported.clear();
        preparing.clear();
        // Set before the request, since the work reads them later, possibly on another thread.
        speechFails = c.speechFails;
        provider->ready = c.embeddingReady;
        provider->asked = 0;
        auto service = makeService(center);
        // What the running job showed, step by step; a settled job keeps no phase.
        std::vector<std::pair<std::optional<std::string>, std::optional<double>>> shown;
        // Records every change while the job is active, because the last phase can no longer be
        // read once it has settled.
        const int observer = center->addObserver([&] {
            if (job(0) && job(0)->isActive()) shown.emplace_back(job(0)->phase, job(0)->progress);
        });
        // Keeps the speech step waiting, so the second request surely meets a preparation in
        // progress.
        speechGate.close();
        service->prepareOnDeviceModels();
        service->prepareOnDeviceModels();  // one at a time
        ASSERT_EQ(center->records().size(), 1u);
        EXPECT_EQ(job(0)->title, "Prepare On-Device Models");
        EXPECT_EQ(job(0)->kind, BackgroundActivityKind::embeddings);
        EXPECT_EQ(job(0)->magnitude, "Speech and semantic-search models");
        EXPECT_EQ(job(0)->phase, "Preparing the speech model…");
        EXPECT_TRUE(service->isPreparingModels());
        speechGate.open();
        ASSERT_TRUE(runEventsUntil([&] { return settled(job(0)); }));
        EXPECT_FALSE(service->isPreparingModels());
        // One pair of changes although preparation was asked for twice.
        EXPECT_EQ(preparing, (std::vector<bool>{true, false}));
        // The observer refers to variables of this pass, so it must be gone before they are.
        center->removeObserver(observer);
        EXPECT_EQ(job(0)->state, c.state);
        // Makes sure there is a last entry before back() is called.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().first, c.phase);
        EXPECT_EQ(shown.back().second, c.progress);
        EXPECT_EQ(provider->asked, c.embeddingAsked);
        if (c.state == BackgroundActivityState::succeeded) {
            EXPECT_EQ(job(0)->message, "On-device speech and semantic-search models are ready.");
            EXPECT_TRUE(reported.empty());
            continue;
        }
        ASSERT_TRUE(job(0)->failure);
        // Both failing cases share this code, operation and area: a missing semantic model is also
        // reported as unavailable speech assets. The phase is what tells them apart.
        EXPECT_EQ(job(0)->failure->code, TovrinErrorCode::speechAssetsUnavailable);
        EXPECT_EQ(job(0)->failure->operation, TovrinOperationID::transcription);
        EXPECT_EQ(job(0)->failure->diagnosticContext.stage(), TovrinDiagnosticStage::prepare);
        EXPECT_EQ(job(0)->message, "The speech or semantic-search model could not be prepared.");
        EXPECT_EQ(job(0)->recoverySuggestion, "Check available storage and network access, then choose Retry.");
        EXPECT_TRUE(job(0)->capabilities.canRetry);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].area, TovrinErrorArea::transcription);

        // Retry prepares again under a new job.
        const Uuid first = job(0)->id;
        center->requestRetry(first);
        ASSERT_EQ(center->records().size(), 1u);
        EXPECT_NE(job(0)->id, first);
        EXPECT_EQ(job(0)->state, BackgroundActivityState::running);
        // The speech gate has been open since the first run, so the retry goes through without
        // help. Its result is not checked; waiting lets it settle, and the next pass can then
        // clear it.
        ASSERT_TRUE(runEventsUntil([&] { return !service->isPreparingModels(); }));
    }
}

TEST(PrepareSpeechAssets, AChosenLanguageWithoutAModelFailsInsteadOfPreparingAnother) {
    try {
        prepareSpeechAssetsForLocale("xx-XX", {});
        // Reached when nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        FAIL() << "an unsupported language was prepared";
    } catch (const TranscriptionEngineError& error) {
        EXPECT_EQ(error.kind(), TranscriptionEngineError::Kind::localeUnsupported);
        EXPECT_EQ(error.localeIdentifier(), "xx-XX");
    }
}

}  // namespace
}  // namespace tovrin
