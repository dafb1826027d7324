/*
 * Lets indexing tests use real storage and real folders while embeddings, frames and device state
 * are scripted. A test usually calls folderWithVisualSearch, then visualFile, then queue, and
 * reads the outcome back through stateOf, eventsOf and storedSubjects. The folder has to come
 * first, because visualFile writes into a directory it does not create. SetUp leaves scheduler
 * empty, so makeScheduler must run before activeLeases or anything else that uses it. Work that
 * finishes through a QFuture is awaited with settle, which keeps the event loop running meanwhile.
 */
#pragma once
// A real library file and image embeddings file in one temporary folder, with
// media folders on disk, a scheduler on a fixed good device snapshot, and a
// provider and frame source that count what they are asked.

#include "../../intelligence/work/work_test_support.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/intelligencework/intelligence_run_stop.h"
#include "Tovrin/visualsearch/indexing/indexing.h"
#include "Tovrin/visualsearch/visualsearch.h"

#include "tests/support/wait_deadline.h"

#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>

namespace tovrin::test {

inline ImageVectorSubject stillSubject(const std::string& asset, const std::string& scope, const std::string& revision) {
    // The fields take revision before scope, the reverse of the parameters, and scope fills two of
    // them. Asset "a1" gets the subject key "a1#still-image-v1". All three arguments are strings,
    // so a swapped pair still compiles.
    return {asset, revision, scope, scope, asset + "#still-image-v1", VisualEmbeddingCandidateKind::stillImage, std::nullopt};
}

inline const EmbeddingSpaceIdentity& testSpace() {
    // The 3 matches the three components of the vectors CountingProvider returns.
    static const auto space = EmbeddingSpaceIdentity::make("test-space|v1", 3);
    return space;
}

// Unit vectors of testSpace (or another space); counts each call, and can fail or stop on demand.
class CountingProvider final : public ImageEmbeddingProviding {
public:
    explicit CountingProvider(EmbeddingSpaceIdentity space = testSpace()) : m_space(std::move(space)) {}
    const EmbeddingSpaceIdentity& embeddingSpace() const override { return m_space; }
    NormalizedEmbedding embedImage(const std::filesystem::path& file, std::stop_token) override {
        // Counted before the hook runs, so a call that onEmbed makes throw still shows up in the
        // count.
        ++fileCalls;
        if (onEmbed) onEmbed(file.string());
        // Files answer (0, 0, 1) and frames (0, 1, 0). Both have length 1 and they are orthogonal,
        // so a stored vector reveals which overload produced it.
        return NormalizedEmbedding::make({0, 0, 1}, answerSpace ? *answerSpace : m_space, 1e-3);
    }
    NormalizedEmbedding embedImage(const QImage&, std::stop_token) override {
        ++imageCalls;
        if (onEmbed) onEmbed("frame");
        return NormalizedEmbedding::make({0, 1, 0}, answerSpace ? *answerSpace : m_space, 1e-3);
    }
    void releaseModels() override { ++releases; }

    // Atomic, so a test may read the counts while another thread is embedding.
    std::atomic<int> fileCalls{0};
    std::atomic<int> imageCalls{0};
    std::atomic<int> releases{0};
    // Read without a lock, as is onEmbed, so set both before work starts on another thread.
    std::optional<EmbeddingSpaceIdentity> answerSpace;  // the space of the answers, when not the provider's
    std::function<void(const std::string&)> onEmbed;    // runs on the calling thread; may throw

private:
    EmbeddingSpaceIdentity m_space;
};

// Answers a small frame at the scripted time, or throws the scripted error.
class ScriptedFrames final : public VisualThumbnailGenerating {
public:
    VisualThumbnailFrame frame(const std::filesystem::path&, double atSeconds, bool fallingBackToStart,
                               std::stop_token) override {
        std::lock_guard lock(mutex);
        // Recorded before the scripted error is thrown, so failed requests are listed too.
        requests.push_back({atSeconds, fallingBackToStart});
        if (failure) std::rethrow_exception(failure);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The answer carries the scripted timestamp, not the requested one: asking for 3 seconds
        // still yields 10 by default.
        return {image, timestamp};
    }
    // Held for the whole of frame(). Take it to read requests or change the script while work is
    // running.
    std::mutex mutex;
    std::vector<std::pair<double, bool>> requests;
    double timestamp = 10;
    std::exception_ptr failure;
};

class IndexingFixture : public WorkStoreFixture {
protected:
    void SetUp() override {
        // Qt allows one application object per process, so an existing one is reused. The statics
        // matter because QCoreApplication keeps a reference to argc and needs argv to stay valid
        // for as long as it lives.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "tovrin_visualindexing_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        WorkStoreFixture::SetUp();
        // The empty deleter leaves ownership with the base fixture's store, so no copy of this
        // pointer may be used after that store is gone.
        library = std::shared_ptr<const LibraryStore>(&*store, [](const LibraryStore*) {});
        repository = std::make_shared<ImageVectorRepository>(folder / "image-embeddings.sqlite");
        media = (folder / "media").string();
        std::filesystem::create_directories(media);
    }
    void TearDown() override {
        // Dropped before the base tears down, while the store and folder they work with are still
        // there. A test that copied either pointer keeps that object alive past this point.
        repository.reset();
        scheduler.reset();
        WorkStoreFixture::TearDown();
    }

    std::shared_ptr<AdaptiveIntelligenceScheduler> makeScheduler() {
        AdaptiveIntelligenceScheduler::Configuration c;
        c.resourceProfiles = {{LibraryStore::kVisualSearchCapability, visualSearchResourceProfile()}};
        // Captures the fixture, so the scheduler must not outlive it. snapshotOverride is looked
        // up on each call and can therefore be set or changed after makeScheduler.
        c.snapshotProvider = [this](const std::string& path) {
            auto s = AdaptiveIntelligenceScheduler::uiTestingSnapshot();
            // Availability follows the disk: deleting a source directory makes its volume
            // unavailable. The override runs afterwards and can overrule this.
            s.volumeAvailable = AdaptiveIntelligenceScheduler::sourceDirectoryExists(path);
            if (snapshotOverride) snapshotOverride(s);
            return s;
        };
        c.isPlaceholder = [](const std::filesystem::path&) { return false; };
        c.applicationSupportURL = folder.string();
        scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(std::move(c));
        return scheduler;
    }
    std::size_t activeLeases() { return scheduler->status().activeLeaseCount; }
    // The asset's intelligence events in order: "KIND SOURCE FAILURE-CODE" ("-" for none).
    std::vector<std::string> eventsOf(const std::string& asset) const {
        std::vector<std::string> out;
        store->read([&](Connection& db) {
            // In SQLite, joining text with NULL gives NULL, so without COALESCE an event that has
            // no failure code would lose its whole line.
            Statement s = db.prepare("SELECT event_kind || ' ' || source || ' ' || COALESCE(failure_code, '-')"
                                     " FROM intelligence_events WHERE asset_id = ? ORDER BY event_id");
            s.bind(1, asset);
            while (s.step()) out.push_back(s.columnText(0));
        });
        return out;
    }

    // A folder on disk and in the library, with Visual Search on (or off).
    std::string folderWithVisualSearch(const std::string& id, bool enabled = true) {
        const auto path = media + "/" + id;
        // The directory must really exist, since the scheduler's snapshot checks the disk for it.
        std::filesystem::create_directories(path);
        addDirectory(id, path);
        enable(id, LibraryStore::kVisualSearchCapability, enabled);
        return path;
    }
    // A file on disk and in the library under its current revision.
    std::string visualFile(const std::string& asset, const std::string& directory, const std::string& name,
                           const std::string& revision = {}) {
        const auto path = media + "/" + directory + "/" + name;
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the asset is registered. It is plain text, which suffices because
        // CountingProvider never opens the file.
        std::ofstream(path) << "not really " << name;
        // Without an explicit revision, asset "a1" gets "a1-r1".
        addAsset(asset, revision.empty() ? asset + "-r1" : revision);
        addLocation(asset, directory, path);
        return path;
    }
    // Queues asset's current revision under the given recipe.
    LibraryIntelligenceWork queue(const std::string& asset, const std::string& recipe,
                                  SystemTime when = at("2026-02-01 00:00:00.000")) {
        // The asset must already be in the library, because its revision is read from there.
        const auto revision = scalar("SELECT current_revision_id FROM assets WHERE asset_id = '" + asset + "'");
        auto planned = work->planIntelligenceWork(asset, LibraryStore::kVisualSearchCapability, recipe, revision,
                                                  LibraryIntelligencePriority::nearline,
                                                  LibraryIntelligenceWorkScale::sustained, when, "test");
        // Queueing takes two steps: the transition names the generation that planning just
        // returned and moves that work from planned to queued.
        return work->transitionIntelligenceWork(asset, LibraryStore::kVisualSearchCapability, planned.generation, recipe,
                                                revision, LibraryIntelligenceState::planned, std::nullopt,
                                                LibraryIntelligenceState::queued, when, std::nullopt, std::nullopt, "test");
    }
    std::string stateOf(const std::string& asset) const {
        return scalar("SELECT state || ' ' || COALESCE(failure_code, '-') FROM intelligence_state WHERE asset_id = '" +
                      asset + "' AND capability_id = 'visual-search'");
    }
    std::string referenceOf(const std::string& asset) const {
        // The cast yields text even if the reference is stored as a blob.
        return scalar("SELECT CAST(artifact_reference AS TEXT) FROM intelligence_state WHERE asset_id = '" + asset +
                      "' AND capability_id = 'visual-search'");
    }
    std::int64_t storedSubjects() const {
        std::int64_t n = 0;
        repository->writer()->read([&](Connection& c) {
            // Counts rows across all assets and scopes, not just those of one test asset.
            Statement s = c.prepare("SELECT COUNT(*) FROM image_vector_subjects");
            if (s.step()) n = s.columnInt64(0);
        });
        return n;
    }

    std::shared_ptr<const LibraryStore> library;
    std::shared_ptr<ImageVectorRepository> repository;
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler;
    // Edits each device snapshot in place before the scheduler sees it; when empty, the snapshot
    // stays as built.
    std::function<void(DeviceEnvironmentSnapshot&)> snapshotOverride;
    std::string media;
};

// Spins the main thread's event loop until future is finished (bounded).
template <typename T>
bool settle(QFuture<T> future, int boundMilliseconds = test::eventWaitMs()) {
    // The timer fires through the same event loop that is being spun, so a handler that blocks
    // also delays the bound.
    QTimer bound;
    bool expired = false;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] { expired = true; });
    bound.start(boundMilliseconds);
    while (!future.isFinished() && !expired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // One more pass delivers events posted just as the future finished. The result is then taken
    // from the future itself, so finishing during this pass still counts as success.
    QCoreApplication::processEvents();
    return future.isFinished();
}

}  // namespace tovrin::test
