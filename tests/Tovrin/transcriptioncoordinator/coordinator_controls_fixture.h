/*
 * SetUp opens both stores, the scheduler and the jobs centre afresh for each test; coordinator()
 * then builds an IdleCoordinator around them on request, so a test can seed files and rows first.
 * media() writes a file, asset() brings it into the library through a folder census, and work()
 * and events() read back what the library holds for that asset. They meet in the one library
 * store, with the file's path text as the key.
 */
#pragma once
// A coordinator over real stores in a temporary support folder: the library
// and transcript databases, the scheduler, a real folder catalogue and a
// real jobs centre, with a folder of small media files. The worker never
// starts (wakes are counted), so requests stay where the test puts them.

#include "Tovrin/transcriptioncoordinator/transcriptioncoordinator.h"
#include "Tovrin/transcription/transcription.h"
#include "Tovrin/volumes/volumes.h"
#include "tests/support/event_wait.h"
#include "tests/support/room_to_spare.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tovrin::test {

// Runs the event loop until the future finishes, then makes one more pass so that events posted as
// it finished are handled before the test looks at the outcome.
template <typename T>
void await(const QFuture<T>& future) {
    while (!future.isFinished()) awaitEvents();
    QCoreApplication::processEvents();
}

struct IdleCoordinator final : TranscriptionCoordinator {
    using TranscriptionCoordinator::TranscriptionCoordinator;
    // Only counts by default. Set runsWorker to let the call through as well; the count goes up
    // either way.
    void wakeWorker() override {
        ++wakes;
        if (runsWorker) TranscriptionCoordinator::wakeWorker();
    }
    int wakes = 0;
    bool runsWorker = false;
};

class CoordinatorOverStores : public ::testing::Test {
public:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/tovrin-controls-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Paths are looked up as text, so links are resolved once here; if /tmp were a link, the
        // library could otherwise know the same file by another spelling.
        m_root = std::filesystem::canonical(pattern);
        m_support = m_root / "support";
        m_media = m_root / "Media";
        std::filesystem::create_directories(m_support);
        std::filesystem::create_directories(m_media);
        m_library = std::make_shared<LibraryStore>(LibraryStore::open(m_support / LibraryStore::kFileName));
        m_transcripts = std::make_shared<TranscriptStore>(m_support / TranscriptStore::kDatabaseFileName);
        AdaptiveIntelligenceScheduler::Configuration scheduling;
        scheduling.resourceProfiles = {{TranscriptIntelligenceCapability::kCapabilityID,
                                        TranscriptIntelligenceCapability::resourceProfile()}};
        scheduling.applicationSupportURL = m_support.string();
        m_scheduler = test::schedulerWithRoomToSpare(std::move(scheduling));
        m_center = std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, std::chrono::system_clock::now(),
                                                              [] { return std::chrono::system_clock::now(); }, 0.0);
    }
    void TearDown() override {
        // The coordinator goes before the folder its stores live in. If mkdtemp failed, m_root is
        // still empty and nothing is removed.
        m_coordinator.reset();
        std::filesystem::remove_all(m_root);
    }

    // failStore / failLibrary: the factory throws.
    IdleCoordinator& coordinator(bool failStore = false, bool failLibrary = false) {
        SpeechAnalyzerEngine::Configuration config;
        config.recognizer = std::make_shared<ScriptedSpeechRecognizer>(ScriptedSpeechRecognizer::Script{});
        auto transcripts = m_transcripts;
        auto library = m_library;
        // Assigning here destroys the coordinator of an earlier call, and references to it with
        // it, while the stores, scheduler and centre carry over. A second call thus acts like a
        // relaunch over the same data.
        m_coordinator = std::make_unique<IdleCoordinator>(
            std::make_shared<SpeechAnalyzerEngine>(config), std::make_shared<FileCatalogService>(), nullptr,
            m_scheduler,
            [transcripts, failStore]() -> std::shared_ptr<TranscriptStore> {
                if (failStore) throw std::runtime_error("no transcript store");
                return transcripts;
            },
            [library, failLibrary]() -> std::shared_ptr<LibraryStore> {
                if (failLibrary) throw std::runtime_error("no library store");
                return library;
            },
            nullptr, TranscriptionCoordinator::BookmarkResolver{});
        m_coordinator->setRecipeIdentifier("test-recipe");
        m_coordinator->setActivityCenter(m_center);
        return *m_coordinator;
    }

    // Writes over a file of the same name. The stream is a temporary, so it is closed before the
    // path is returned.
    std::string media(const std::string& name) {
        const auto path = m_media / name;
        std::ofstream(path) << "not really audio";
        return path.string();
    }

    // The file as a library asset of its (monitored) folder, as one census pass takes it in.
    LibraryIntelligenceTarget asset(const std::string& path) {
        // A known path returns at once. The census covers the whole folder, so with a.wav and
        // b.wav both written first, asset() for a.wav takes in both and the call for b.wav ends
        // here; a file written later brings another pass.
        if (auto target = m_library->intelligenceTargetAtPath(path)) return *target;
        const auto folder = std::filesystem::path(path).parent_path();
        const auto now = std::chrono::system_clock::now();
        const std::string directoryID = m_library->registerMonitoredDirectory(folder.string(), {}, now);
        const auto volumes = std::make_shared<MountedVolumeFacts>();
        const DirectoryReconciler reconciler(std::make_shared<DirectoryCensusService>(volumes));
        const DirectoryReconciliation census = reconciler.reconcile(folder);
        m_library->applyDirectoryCensus(directoryID, census, makeFolderLocator(census.rootPath),
                                        FilesystemResourceIdentityEvidence::forURL(census.rootPath, *volumes), 0,
                                        !census.unstablePaths.empty(), now);
        auto target = m_library->intelligenceTargetAtPath(path);
        if (!target) throw std::runtime_error("the library did not take in " + path);
        return *target;
    }

    // Takes the file into the library first if need be. Missing work throws, which gtest reports
    // as a failure of the test.
    LibraryIntelligenceWork work(const std::string& path) {
        auto row = LibraryIntelligenceWorkStore(*m_library).intelligenceWork(asset(path).assetID, "transcription");
        if (!row) throw std::runtime_error("no work for " + path);
        return *row;
    }

    // (kind, source, failure code) of the item's events, oldest first.
    std::vector<std::tuple<std::string, std::string, std::string>> events(const std::string& path) {
        std::vector<std::tuple<std::string, std::string, std::string>> out;
        // Resolved before read(), since asset() may itself write to the library.
        const auto assetID = asset(path).assetID;
        m_library->read([&](Connection& c) {
            auto s = c.prepare("SELECT event_kind, source, COALESCE(failure_code, '') FROM intelligence_events"
                               " WHERE asset_id = ? AND capability_id = 'transcription' ORDER BY event_id");
            // Parameters count from 1, columns from 0.
            s.bind(1, assetID);
            while (s.step()) out.emplace_back(s.columnText(0), s.columnText(1), s.columnText(2));
        });
        return out;
    }

    std::filesystem::path m_root, m_support, m_media;
    std::shared_ptr<LibraryStore> m_library;
    std::shared_ptr<TranscriptStore> m_transcripts;
    std::shared_ptr<AdaptiveIntelligenceScheduler> m_scheduler;
    std::shared_ptr<BackgroundActivityCenter> m_center;
    std::unique_ptr<IdleCoordinator> m_coordinator;
};

}  // namespace tovrin::test
