/*
 * Puts the real stores, scheduler, jobs centre and service together, so a test replaces only the
 * embedding model, the device state and the service's hooks. A test indexes its media with
 * addMedia, builds the service with makeService and starts it with runOnce, which turns the event
 * loop until the service is idle. Results are then read from the two database files and from the
 * centre's job records. The stores outlive the service, so a second makeService in one test
 * continues from what the first one left.
 */
#pragma once
// Related Search over real files: a library and a transcript index in a fresh
// folder, media files (empty files are enough: only their names and the
// index are read) with indexed transcripts, a scheduler over a device state
// the test sets, a jobs centre without a history file, and a table provider.

#include "Tovrin/intelligence/explicit_intelligence_asset_registrar.h"
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/library/directory_census.h"
#include "Tovrin/volumes/volume_facts.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcriptembedding/transcriptembedding.h"
#include "Tovrin/transcripts/transcripts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QFuture>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovrin::test {

inline constexpr char kTableRecipe[] = "table-recipe-v1";

// Lays the texts end to end, two seconds each: three texts start at 0, 2 and 4 and give a duration
// of 6. Blank texts are kept as segments, which tests of skipping rely on.
inline TranscriptDocument documentOf(const std::vector<std::string>& texts) {
    TranscriptDocument document;
    document.engine = "pocketsphinx";
    document.languageCode = "en-US";
    document.durationSeconds = double(texts.size()) * 2.0;
    for (std::size_t i = 0; i < texts.size(); ++i)
        document.segments.push_back({std::int64_t(i), double(i) * 2.0, 2.0, std::nullopt, texts[i]});
    return document;
}

// Every text gives [1, 0, 0] unless the table says otherwise.
inline std::shared_ptr<TableEmbeddingProvider> tableProvider(std::map<std::string, std::vector<float>> vectors = {},
                                                             std::string recipe = kTableRecipe) {
    // The last argument is the vector for texts missing from the table. It has length 1, so it is
    // already normalized.
    return std::make_shared<TableEmbeddingProvider>(std::move(recipe), std::move(vectors), std::vector<float>{1, 0, 0});
}

// The table provider with seams: a hook before each embedding that was not
// stopped (it may throw), and a count of model unloads.
class ScriptedEmbeddingProvider final : public EmbeddingProviding {
public:
    explicit ScriptedEmbeddingProvider(std::shared_ptr<EmbeddingProviding> inner = tableProvider())
        : m_inner(std::move(inner)) {}
    const std::string& modelIdentifier() const override { return m_inner->modelIdentifier(); }
    std::vector<float> embed(std::string_view text, std::stop_token stop) override {
        // The check comes before the hook, so a stopped call neither runs the hook nor is counted
        // by it. The stop token is still passed on for a stop that comes later.
        checkCancellation(stop);
        if (beforeEmbedding) beforeEmbedding(text);
        return m_inner->embed(text, stop);
    }
    // Answers for itself without asking the inner provider, so a run is not held up by missing
    // assets.
    bool assetsAreAvailable() override { return true; }
    // Only counts; the inner provider is not told to unload.
    void unloadModel() override { ++unloads; }

    // Read without a lock on the thread that embeds, which is why it has to be in place before a
    // service uses the provider. An exception from it leaves embed() as a failed embedding.
    std::function<void(std::string_view)> beforeEmbedding;  // set before use
    std::atomic<int> unloads{0};

private:
    std::shared_ptr<EmbeddingProviding> m_inner;
};

// Runs the event loop until done() holds; false after the bound (a hang, not a wait).
inline bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = eventWait()) {
    // A steady clock keeps the bound right even when the system time is changed during the test.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        awaitEvents();
    }
    // One more pass after the condition holds delivers calls posted by the last step, so observers
    // have run before the test looks at their results.
    QCoreApplication::processEvents();
    return true;
}

// Tells only that the future has finished within the bound. An exception stored in it is not
// raised here.
template <typename T>
bool await(const QFuture<T>& future) {
    return processEventsUntil([&] { return future.isFinished(); });
}

class RelatedSearchFixture : public ::testing::Test {
public:
    void SetUp() override {
        media = folder.path() / "media";
        std::filesystem::create_directories(media / "Talks");
        library = std::make_shared<LibraryStore>(LibraryStore::open(folder / "library.sqlite"));
        transcripts = std::make_shared<TranscriptStore>(folder / "transcripts.sqlite");
        AdaptiveIntelligenceScheduler::Configuration config;
        // The profile must use the capability's own name as its key. The recipe "x" does not
        // matter, since only the descriptor's resources are taken.
        config.resourceProfiles = {{"transcript-embedding",
                                    TranscriptEmbeddingIntelligenceCapability::makeDescriptor("x").resources}};
        config.applicationSupportURL = folder.path().string();
        // Reads the member at each call, so a test can change the device between runs, and the
        // values set at the end of SetUp still count.
        config.snapshotProvider = [this](const std::string&) { return device; };
        config.isPlaceholder = [](const std::filesystem::path&) { return false; };
        scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(std::move(config));
        center = std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, std::chrono::system_clock::now(),
                                                            [] { return std::chrono::system_clock::now(); }, 0.0);
        center->setRecordDidSettle([this](const BackgroundActivityRecord& r) { settled.push_back(r); });
        // The starting state lets work run: external power, the volume present and as much free
        // disk as the type can hold. Tests then worsen one value at a time.
        device.powerSource = DevicePowerSource::external;
        device.volumeAvailable = true;
        device.activeProcessorCount = 8;
        device.availableDiskBytes = INT64_MAX;
    }
    // The service uses the scheduler, so it goes first. The stores and the centre follow when the
    // members are destroyed.
    void TearDown() override {
        service.reset();
        scheduler.reset();
    }

    // A media file in media/<folderName> with its transcript indexed; the resolved path.
    std::string addMedia(const std::string& name, const std::vector<std::string>& texts,
                         const std::string& folderName = "Talks") {
        const auto dir = media / folderName;
        std::filesystem::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the file exists when
        // canonical() resolves it, which fails for a missing path.
        std::ofstream(dir / name) << "media";
        // Links in the temporary folder's path are resolved here, because the SQL helpers compare
        // the path as text with canonical_path.
        const auto path = std::filesystem::canonical(dir / name).string();
        indexTranscript(path, texts);
        return path;
    }
    void indexTranscript(const std::string& path, const std::vector<std::string>& texts) {
        const auto document = documentOf(texts);
        transcripts->indexTranscript(path, std::filesystem::path(path).parent_path().string(), document,
                                     std::chrono::system_clock::now(), std::chrono::system_clock::now(),
                                     document.effectiveCompletion());
    }

    std::shared_ptr<DurableTranscriptEmbeddingService> makeService(
        std::shared_ptr<EmbeddingProviding> provider = tableProvider(),
        DurableTranscriptEmbeddingService::Environment environment = {}) {
        // A report hook brought by the test is kept; otherwise failures are collected in reported.
        if (!environment.report) environment.report = [this](const TovrinFailure& f) { reported.push_back(f); };
        // Assigning the new service lets go of the one before it, while the stores, scheduler and
        // centre are shared by both.
        service = std::make_shared<DurableTranscriptEmbeddingService>(
            std::move(provider), [this] { return transcripts; }, [this] { return library; }, scheduler, center,
            std::move(environment));
        return service;
    }
    // Waits until no preparation or Run Now is in flight.
    bool settle() { return processEventsUntil([this] { return service->isIdle() && !service->isBackfilling(); }); }
    // An ordinary run, started as the lifecycle's start does, awaited.
    bool runOnce() {
        // The start may decline, for example while a deferral stands. settle() then returns true
        // at once, so true means that nothing is in flight, not that work was done.
        service->startIfReady();
        return settle();
    }

    // The file as a library asset (a monitored folder without capabilities), as the service registers it.
    LibraryIntelligenceTarget registerTarget(const std::string& path) {
        auto volumes = std::make_shared<MountedVolumeFacts>();
        ExplicitIntelligenceAssetRegistrar registrar(library, std::make_shared<DirectoryCensusService>(volumes), volumes);
        return registrar.registerFile(path);
    }

    // Plain SQL on either file.
    std::string librarySQL(const std::string& query) const {
        // Gives the first column of each row, joined by ";", with NULL spelled out: the rows "a"
        // and null give "a;NULL". No rows give an empty string.
        std::string out;
        library->read([&](Connection& db) {
            Statement s = db.prepare(query);
            while (s.step()) out += (out.empty() ? "" : ";") + (s.isNull(0) ? std::string("NULL") : s.columnText(0));
        });
        return out;
    }
    std::string transcriptSQL(const std::string& query) const {
        std::string out;
        transcripts->writer()->read([&](Connection& db) {
            Statement s = db.prepare(query);
            while (s.step()) out += (out.empty() ? "" : ";") + (s.isNull(0) ? std::string("NULL") : s.columnText(0));
        });
        return out;
    }
    void transcriptWrite(const std::string& statement) const {
        transcripts->writer()->write([&](Connection& db) { db.execute(statement); });
    }
    // Counts one recipe's space only, so vectors left from another recipe do not show unless it is
    // named.
    std::int64_t vectorCount(const std::string& recipe = kTableRecipe) const {
        return transcripts->vectorRepository().storedVectorCount(recipe);
    }
    std::int64_t pendingCount(const std::string& recipe = kTableRecipe) const {
        return transcripts->vectorRepository().pendingSegmentCount(recipe);
    }
    // "state failure_code" of the file's work item.
    std::string workOf(const std::string& path) const {
        // A missing failure code becomes "-", because joining a null with || would turn the whole
        // value into NULL. A file without a work item gives an empty string.
        return librarySQL("SELECT s.state || ' ' || COALESCE(s.failure_code, '-') FROM intelligence_state s"
                          " JOIN asset_locations l ON l.asset_id = s.asset_id WHERE s.capability_id = "
                          "'transcript-embedding' AND l.canonical_path = '" + path + "'");
    }
    // Null when no record has the id. The result is a pointer and not a copy, so look the job up
    // again after another run.
    const BackgroundActivityRecord* job(const Uuid& id) const {
        for (const auto& record : center->records())
            if (record.id == id) return &record;
        return nullptr;
    }
    const BackgroundActivityRecord* prepareJob() const { return job(prepareRelatedSearchActivityID()); }

    // Declared first and so destroyed last: the folder must outlast the stores that keep their
    // files in it.
    TempFolder folder;
    std::filesystem::path media;
    DeviceEnvironmentSnapshot device;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<TranscriptStore> transcripts;
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler;
    std::shared_ptr<BackgroundActivityCenter> center;
    std::shared_ptr<DurableTranscriptEmbeddingService> service;
    std::vector<BackgroundActivityRecord> settled;
    std::vector<TovrinFailure> reported;
};

}  // namespace tovrin::test
