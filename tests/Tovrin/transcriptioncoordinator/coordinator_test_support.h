/*
 * SetUp wires a coordinator to stores and settings on disk and to HeldEngine, and a test then
 * drives it from the main thread. Requests go in through the coordinator, while waitUntil and the
 * two await helpers keep the event loop turning. hold() and release() steer the engine's run under
 * a mutex, and lowPower and setPlayback() change the device state the scheduler sees. TearDown
 * undoes this in order: release the engine, wait for idle, drop the coordinator.
 */
#pragma once
// A coordinator over real stores in a temporary support folder: the library
// and transcript index databases, the real capability, pipeline, scheduler
// and durable queue, a jobs centre with its history file and the estimator
// settings file. The speech engine is a stand-in whose runs the test can hold
// open, fail or cancel; the scheduler's device state is the test's to set.
//
//   CoordinatorFixture f;  (as a test fixture)
//   auto media = makeMedia("a.wav");
//   auto result = awaitResult(coordinator->enqueue(media, folder, origin, priority, false));
//   waitUntil([&] { return coordinator->isIdle(); });

// Before any Qt header, whose "emit" macro it would meet.
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/transcriptioncoordinator/transcriptioncoordinator.h"
#include "tests/support/temp_folder.h"
#include "tests/support/event_wait.h"
#include "tests/support/transcription_scheduler.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrin::test {

inline void ensureCoreApplication() {
    if (QCoreApplication::instance()) return;
    // Static because QCoreApplication keeps a reference to argc and uses argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "tovrin_transcriptioncoordinator_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Spins the main thread's event loop until done() or the timeout; returns done().
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = eventWait()) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds returns true even with a
    // zero timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        awaitEvents();
    }
    return true;
}

// Runs the event loop first, as result() alone would block this thread and with it any step posted
// here. An exception stored in the future is rethrown by result().
template <typename T>
T awaitResult(QFuture<T> future) {
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future.result();
}

inline void awaitDone(QFuture<void> future) {
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    future.waitForFinished();
}

// The engine stand-in: each run reports one recognising event, then waits
// while held, and returns a one-segment transcript or throws the set failure.
class HeldEngine final : public Transcribing {
public:
    double nominalRealtimeSpeed() const override { return 60; }
    // Takes no part in the controls: a plain run is not counted, held or failed.
    TranscriptDocument transcribePlain(const std::filesystem::path& media, std::stop_token) override {
        return document(media);
    }
    TranscriptDocument transcribe(const std::filesystem::path& media, const std::optional<TranscriptDocument>&,
                                  const TranscriptionProgressHandler& progress, const TranscriptCheckpoint&,
                                  std::stop_token stop) override {
        ++runs;
        // Reported before the lock is taken, so a handler that calls isRunning() or release() does
        // not deadlock on m_mutex.
        progress(TranscriptionProgressEvent{TranscriptionWorkStage::recognizing, 0.5, 1, 2});
        {
            // wait_for gives up the mutex while it sleeps, which lets the test call release() or
            // isRunning(). A stop request does not signal m_changed, so the wait wakes every 5 ms
            // to look at the token.
            std::unique_lock lock(m_mutex);
            running = true;
            m_changed.notify_all();
            while (held && !stop.stop_requested()) m_changed.wait_for(lock, std::chrono::milliseconds(5));
            running = false;
        }
        // Comes before failure, so a run stopped while held counts as cancelled even when a
        // failure is set.
        checkCancellation(stop);
        if (failure) throw std::runtime_error(*failure);
        return document(media);
    }
    void hold() {
        std::lock_guard lock(m_mutex);
        held = true;
    }
    void release() {
        std::lock_guard lock(m_mutex);
        held = false;
        m_changed.notify_all();
    }
    // True only during a held run: without a hold, running goes up and down again under one lock,
    // so no caller can see it.
    bool isRunning() {
        std::lock_guard lock(m_mutex);
        return running;
    }
    static TranscriptDocument document(const std::filesystem::path& media) {
        TranscriptDocument d;
        d.engine = kSpeechEngineIdentifier;
        d.sourceURL = media.string();
        d.languageCode = "en-US";
        d.createdAt = SystemTime(std::chrono::seconds(1'780'000'000));
        d.durationSeconds = 2;
        d.processingSeconds = 1;
        d.fullText = "hello world";
        d.segments = {{0, 0, 2, std::nullopt, "hello world"}};
        return d;
    }

    std::atomic<int> runs = 0;
    // Read without the mutex, so set it before the run starts or, for a held run, before
    // release().
    std::optional<std::string> failure;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool held = false;
    bool running = false;
};

class CoordinatorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        std::filesystem::create_directories(support);
        std::filesystem::create_directories(mediaFolder);
        library = std::make_shared<LibraryStore>(LibraryStore::open(support / LibraryStore::kFileName));
        transcripts = std::make_shared<TranscriptStore>(support / TranscriptStore::kDatabaseFileName);
        engine = std::make_shared<HeldEngine>();
        scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(
            transcriptionSchedulerConfiguration([this] { return lowPower.load(); }));
        center = std::make_shared<BackgroundActivityCenter>(
            support / BackgroundActivityCenter::kHistoryFileName, 50, std::chrono::system_clock::now(),
            [] { return std::chrono::system_clock::now(); }, 0.0);
        settings = std::make_shared<QSettings>(QString::fromStdString((support / "Tovrin.conf").string()),
                                               QSettings::IniFormat);
        makeCoordinator();
    }
    void TearDown() override {
        // A run still held would keep the coordinator busy until the wait below timed out.
        engine->release();
        if (coordinator) waitUntil([&] { return coordinator->isIdle(); });
        coordinator.reset();
    }

    // Can be called again to put a new coordinator over the same stores. SetUp calls it last, so
    // an override finds the stores, engine, scheduler, centre and settings already made.
    virtual void makeCoordinator() {
        coordinator = std::make_shared<TranscriptionCoordinator>(
            engine, std::make_shared<FileCatalogService>(), nullptr, scheduler,
            [this] {
                // Read at each call of the factory, so a test can flip failStore or failLibrary
                // after the coordinator is made.
                if (failStore) throw std::runtime_error("no transcript index here");
                return transcripts;
            },
            [this] {
                if (failLibrary) throw std::runtime_error("no library here");
                return library;
            },
            settings, TranscriptionCoordinator::defaultBookmarkResolver);
        coordinator->setRecipeIdentifier("transcription-v1:PocketSphinx:sidecar-4:locale-en-US");
        coordinator->setActivityCenter(center);
    }

    std::string makeMedia(const std::string& name, const std::filesystem::path& folder = {}) const {
        const auto dir = folder.empty() ? mediaFolder : folder;
        std::filesystem::create_directories(dir);
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << "RIFF-stand-in-audio";
        // canonical() needs an existing path, hence only after the write. It resolves links just
        // as folderPath() does, so the two match as text.
        return std::filesystem::canonical(path).string();
    }
    std::string folderPath() const { return std::filesystem::canonical(mediaFolder).string(); }

    // Looks but does not register: nullopt means either that the library does not know the path or
    // that it has no transcription work for it.
    std::optional<LibraryIntelligenceWork> durableWork(const std::string& path) const {
        const auto target = library->intelligenceTargetAtPath(path);
        if (!target) return std::nullopt;
        return LibraryIntelligenceWorkStore(*library).intelligenceWork(target->assetID, "transcription");
    }
    std::optional<TranscriptStatus::Kind> statusKind(const std::string& path) const {
        const auto& statuses = coordinator->statusByPath();
        const auto it = statuses.find(path);
        if (it == statuses.end()) return std::nullopt;
        return it->second.kind();
    }
    const BackgroundActivityRecord* job(const Uuid& id) const {
        for (const auto& record : center->records())
            if (record.id == id) return &record;
        return nullptr;
    }
    bool idle() const { return coordinator->isIdle(); }
    // Playback defers all transcription work, interactive work too.
    void setPlayback(bool active) { scheduler->setPlaybackActive(active).get(); }

    // Declared first because support and mediaFolder are built from it, and so destroyed after the
    // stores, centre and settings that have files in it.
    TempFolder folder;
    std::filesystem::path support = folder / "support";
    std::filesystem::path mediaFolder = folder / "Media";
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<TranscriptStore> transcripts;
    std::shared_ptr<HeldEngine> engine;
    std::atomic<bool> lowPower = false;   // defers nearline work
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler;
    std::shared_ptr<BackgroundActivityCenter> center;
    std::shared_ptr<QSettings> settings;
    bool failStore = false;
    bool failLibrary = false;
    std::shared_ptr<TranscriptionCoordinator> coordinator;
};

}  // namespace tovrin::test
