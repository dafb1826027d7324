#pragma once
// A coordinator over real stores in a fresh folder: the library file (with the
// work-queue seeding helpers), "transcripts.sqlite", a jobs centre with its
// history file, and media files written on demand. Its flows post back to the
// test's thread, so every future is awaited by running the event loop.

#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "tests/Tovrin/intelligence/work/work_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_deadline.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::test {

// Runs the event loop until the future finishes, woken by its watcher rather
// than spinning; false after the shared deadline.
template <typename T>
bool await(const QFuture<T>& future) {
    if (future.isFinished()) return true;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(eventWaitMs(), &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.isFinished();
}

// The separator of the parts of a job's summary line.
inline const std::string kDot = " \u00B7 ";

// One outcome per named file, each with a fresh ID and nothing else recorded.
inline std::vector<TranscriptionItemOutcome> outcomes(
    std::initializer_list<std::pair<const char*, TranscriptionItemOutcomeState>> list) {
    std::vector<TranscriptionItemOutcome> result;
    for (const auto& [name, state] : list) {
        result.push_back({Uuid::random(), name, std::nullopt, std::nullopt, std::nullopt, state, std::nullopt});
    }
    return result;
}

// The failure codes reported while the capture lived, in order.
inline std::vector<std::string> reportedCodes(const LogCapture& capture) {
    std::vector<std::string> codes;
    for (const auto& record : capture.records()) {
        const auto at = record.line.find("Failure code=");
        if (at == std::string::npos) continue;
        const auto start = at + std::string("Failure code=").size();
        codes.push_back(record.line.substr(start, record.line.find(' ', start) - start));
    }
    return codes;
}

class CoordinatorFixture : public WorkStoreFixture {
protected:
    void SetUp() override {
        WorkStoreFixture::SetUp();
        media = folder / "media";
        std::filesystem::create_directories(media);
        transcripts = std::make_shared<TranscriptStore>(folder / "transcripts.sqlite");
        // The fixture owns the library store; the coordinator only borrows it.
        library = std::shared_ptr<LibraryStore>(std::shared_ptr<void>(), &*store);
        center = std::make_shared<BackgroundActivityCenter>(folder / BackgroundActivityCenter::kHistoryFileName, 50,
                                                            std::chrono::system_clock::now(),
                                                            [] { return std::chrono::system_clock::now(); }, 0.0);
        coordinator = makeCoordinator();
    }

    void TearDown() override {
        coordinator.reset();
        center.reset();
        transcripts.reset();
        library.reset();
        WorkStoreFixture::TearDown();
    }

    std::shared_ptr<TranscriptionCoordinator> makeCoordinator(std::shared_ptr<QSettings> defaults = nullptr,
                                                              bool transcriptStoreOpens = true) {
        auto opened = transcripts;
        auto coordinatorMade = std::make_shared<TranscriptionCoordinator>(
            nullptr, nullptr, nullptr, nullptr,
            [opened, transcriptStoreOpens]() -> std::shared_ptr<TranscriptStore> {
                if (!transcriptStoreOpens) throw std::runtime_error("the index cannot be opened");
                return opened;
            },
            [borrowed = library] { return borrowed; }, std::move(defaults), nullptr);
        coordinatorMade->setActivityCenter(center);
        return coordinatorMade;
    }

    std::string mediaFile(const std::string& name) const {
        const auto path = media / name;
        std::ofstream(path) << "media bytes";
        return path.string();
    }

    // A transcript row for the file with the given completion and segment count.
    TranscriptSummary indexTranscript(const std::string& path, TranscriptCompletion::State state, int segments,
                                      SystemTime mediaModifiedAt, double finalizedThrough = 42) const {
        TranscriptDocument document;
        document.engine = "test";
        document.sourceURL = path;
        document.languageCode = "en-US";
        document.durationSeconds = 120;
        for (int i = 0; i < segments; ++i) {
            document.segments.push_back({i, i * 5.0, 4.0, std::nullopt, "words " + std::to_string(i)});
        }
        TranscriptCompletion completion{state, state == TranscriptCompletion::State::partial ? finalizedThrough : 120,
                                        std::nullopt, std::nullopt, std::nullopt};
        document.completion = completion;
        transcripts->indexTranscript(path, media.string(), document, mediaModifiedAt, mediaModifiedAt, completion);
        return *transcripts->summary(path);
    }

    // Starts a job in the centre with pause, Run Now and skip handlers so the controls can show.
    void startJob(const Uuid& id, const std::string& title = "Transcribe media") const {
        center->start(id, BackgroundActivityKind::transcription, title, std::nullopt, std::string("Preparing"),
                      std::chrono::system_clock::now(), {.cancel = [] {}, .pause = [] {}, .runNow = [] {}, .skipCurrent = [] {}});
    }
    const BackgroundActivityRecord* job(const Uuid& id) const {
        for (const auto& record : center->records()) {
            if (record.id == id) return &record;
        }
        return nullptr;
    }

    TranscriptionCoordinator::DirectoryActivity folderActivity(std::int64_t total = 1) const {
        TranscriptionCoordinator::DirectoryActivity activity;
        activity.id = Uuid::random();
        activity.totalCount = total;
        return activity;
    }
    TranscriptionCoordinator::ExplicitActivity batchActivity(std::int64_t total = 1) const {
        TranscriptionCoordinator::ExplicitActivity activity;
        activity.id = Uuid::random();
        activity.totalCount = total;
        return activity;
    }

    TranscriptionCoordinator::PendingRequestContext request(const std::string& path, TranscriptionRequestOrigin origin,
                                                            std::optional<SystemTime> queuedAt = std::nullopt,
                                                            std::string directory = {}) const {
        TranscriptionCoordinator::PendingRequestContext context;
        context.id = Uuid::random();
        context.work.assetID = "asset-" + path;
        context.work.capabilityID = "transcription";
        context.work.queuedAt = queuedAt;
        context.path = path;
        context.directoryPath = directory.empty() ? media.string() : directory;
        context.origin = origin;
        return context;
    }

    std::filesystem::path media;
    std::shared_ptr<TranscriptStore> transcripts;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<BackgroundActivityCenter> center;
    std::shared_ptr<TranscriptionCoordinator> coordinator;
};

}  // namespace tovrin::test
