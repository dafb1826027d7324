// tovrin-dev visual index: one image embedding service over a real library
// database and image embeddings database, driven from outside.
//
//   visual index run --library FILE --images FILE [--provider fixture|tinyclip] [--until-idle]
//                    [--pause-after N | --quiesce-after N] [--device FILE] [--history FILE] [--timeout S]
//                    [--announce FILE]
//   visual index pause|resume|retry|rebuild|counts|quiesce --library FILE --images FILE
//   visual index delete-folder ID --library FILE --images FILE
//
// The jobs history is "jobs-history.json" beside the library unless --history
// is given. Each command prints the service's flags and the job record.
//
// Only the process that holds intelligence ownership runs workers; until the
// agent decides that, a run holds an exclusive lock on "<library>.visual-owner"
// for its whole length, so a second driver on the same files waits its turn.
#include "command_registry.h"
#include "core_application.h"
#include "device_snapshot_option.h"
#include "visual_provider_option.h"

#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/visualsearch/indexing/indexing.h"
#include "Tovrin/visualsearch/visualsearch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace tovrin::dev {
namespace {

using Clock = std::chrono::steady_clock;

struct Session {
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<ImageVectorRepository> images;
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler;
    std::shared_ptr<BackgroundActivityCenter> centre;
    std::shared_ptr<ImageEmbeddingService> service;
    Clock::time_point deadline;
};

Session openSession(Arguments& a) {
    ensureCoreApplication();
    Session s;
    const std::filesystem::path libraryFile = a.required("library");
    const std::filesystem::path imagesFile = a.required("images");
    try {
        s.library = std::make_shared<LibraryStore>(LibraryStore::open(libraryFile));
    } catch (const std::exception& e) {
        throw CommandError(std::string("the library database could not be opened: ") + e.what());
    }
    try {
        s.images = std::make_shared<ImageVectorRepository>(imagesFile);
    } catch (const std::exception& e) {
        throw CommandError(std::string("the image embeddings database could not be opened: ") + e.what());
    }
    const auto support = libraryFile.parent_path();
    auto scheduling =
        AdaptiveIntelligenceScheduler::forApplication(support.string(), IntelligenceCapabilityManifest::declarations());
    applyDeviceOption(a, scheduling);
    s.scheduler = std::make_shared<AdaptiveIntelligenceScheduler>(std::move(scheduling));
    const std::filesystem::path history =
        a.value("history").value_or((support / BackgroundActivityCenter::kHistoryFileName).string());
    s.centre = std::make_shared<BackgroundActivityCenter>(history, 50, std::chrono::system_clock::now(),
                                                          [] { return std::chrono::system_clock::now(); }, 0.0);
    std::shared_ptr<VisualSearchEmbeddingProviding> provider = visualProviderFrom(a, "model-folder");
    s.service = std::make_shared<ImageEmbeddingService>(provider, s.images, s.library, s.scheduler,
                                                        std::make_shared<VisualThumbnailGenerator>(), s.centre);
    const double timeout = a.optionalDouble("timeout").value_or(600);
    s.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    return s;
}

// Runs the event loop until the future has finished; fails at the deadline.
template <typename T>
void await(const Session& s, QFuture<T> future) {
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.deadline - Clock::now());
        bound.start(std::max(left, std::chrono::milliseconds(0)));
        watcher.setFuture(future);
        loop.exec();
        if (!future.isFinished()) throw CommandError("timed out");
    }
    future.waitForFinished();  // rethrows the future's error
}

// Waits for the worker and every restart it makes.
void awaitIdle(const Session& s) {
    do {
        await(s, s.service->workerEnded());
        QCoreApplication::processEvents();
    } while (s.service->workerTask());
}

std::optional<BackgroundActivityRecord> jobRecord(const Session& s) {
    for (const auto& record : s.centre->records())
        if (record.id == ImageEmbeddingService::visualSearchJobID()) return record;
    return std::nullopt;
}

Json report(const Session& s) {
    const auto record = jobRecord(s);
    const auto reason = s.service->settledDeferralReason();
    s.centre->flushHistory();
    return {{"job", record ? encodeBackgroundActivityRecord(*record) : Json(nullptr)},
            {"isPaused", s.service->isPaused()},
            {"isQuiescing", s.service->isQuiescing()},
            {"settledDeferralReason", reason ? Json(rawValue(*reason)) : Json(nullptr)}};
}

// Runs f once the service holds its count-th claim (counted from 1).
void onClaim(const Session& s, std::int64_t count, std::function<void()> f) {
    auto* timer = new QTimer(QCoreApplication::instance());
    auto seen = std::make_shared<std::pair<std::int64_t, std::optional<Uuid>>>(0, std::nullopt);
    QObject::connect(timer, &QTimer::timeout, [service = s.service, timer, seen, count, f] {
        const auto& claim = service->activeClaim();
        if (!claim || claim->leaseID == seen->second) return;
        seen->second = claim->leaseID;
        if (++seen->first < count) return;
        timer->stop();
        timer->deleteLater();
        f();
    });
    timer->start(5);
}

// Held until the process ends.
void takeOwnership(const std::filesystem::path& libraryFile) {
    const auto lock = libraryFile.string() + ".visual-owner";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) throw CommandError("cannot take " + lock);
}

TOVRIN_DEV_COMMAND("visual index run",
                   "Run the Visual Search worker once: visual index run --library FILE --images FILE"
                   " [--provider fixture|tinyclip] [--model-folder DIR] [--until-idle] [--pause-after N |"
                   " --quiesce-after N] [--device FILE] [--history FILE] [--timeout S] [--announce FILE]",
                   {"until-idle"}, [](Arguments& a) {
    auto s = openSession(a);
    takeOwnership(a.required("library"));
    // --announce FILE: one line written there once this process owns the work (a FIFO lets a script wait for it).
    if (auto announce = a.value("announce")) std::ofstream(*announce) << "owner\n";
    std::optional<QFuture<void>> quiesced;
    if (auto n = a.optionalInt("pause-after"))
        onClaim(s, *n, [&s] { s.centre->requestPause(ImageEmbeddingService::visualSearchJobID()); });  // as the user does
    if (auto n = a.optionalInt("quiesce-after"))
        onClaim(s, *n, [&s, &quiesced] { quiesced = s.service->quiesceForOwnershipHandoff(); });
    s.service->startWorker(std::nullopt);
    awaitIdle(s);
    // Another process holding the capacity defers this one for a moment: try again.
    while (a.has("until-idle") && !s.service->isPaused() && !s.service->isQuiescing() &&
           !s.service->settledDeferralReason()) {
        const auto record = jobRecord(s);
        if (!record || record->state != BackgroundActivityState::deferred) break;
        if (Clock::now() > s.deadline) throw CommandError("timed out");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        s.service->startWorker(std::nullopt);
        awaitIdle(s);
    }
    await(s, s.service->controlSettled());
    if (quiesced) await(s, *quiesced);
    printJson(report(s));
    return 0;
});

TOVRIN_DEV_COMMAND("visual index pause", "Pause Visual Search: visual index pause --library FILE --images FILE", {},
                   [](Arguments& a) {
    auto s = openSession(a);
    s.service->requestPause(ImageEmbeddingService::visualSearchJobID());
    await(s, s.service->controlSettled());
    printJson(report(s));
    return 0;
});

TOVRIN_DEV_COMMAND("visual index resume",
                   "Resume Visual Search and run the worker: visual index resume --library FILE --images FILE", {},
                   [](Arguments& a) {
    auto s = openSession(a);
    s.service->resume(ImageEmbeddingService::visualSearchJobID());
    await(s, s.service->controlSettled());
    awaitIdle(s);
    printJson(report(s));
    return 0;
});

TOVRIN_DEV_COMMAND("visual index retry", "Retry Visual Search: visual index retry --library FILE --images FILE", {},
                   [](Arguments& a) {
    auto s = openSession(a);
    s.service->retry();
    awaitIdle(s);
    printJson(report(s));
    return 0;
});

TOVRIN_DEV_COMMAND("visual index rebuild",
                   "Empty the image index and index again: visual index rebuild --library FILE --images FILE", {},
                   [](Arguments& a) {
    auto s = openSession(a);
    await(s, s.service->rebuildIndex());
    awaitIdle(s);
    printJson(report(s));
    return 0;
});

TOVRIN_DEV_COMMAND("visual index delete-folder",
                   "Remove one folder's vectors: visual index delete-folder ID --library FILE --images FILE", {},
                   [](Arguments& a) {
    const auto id = a.positional(1, "visual index delete-folder ID --library FILE --images FILE")[0];
    auto s = openSession(a);
    auto removed = s.service->deleteVectors(id);
    await(s, removed);
    awaitIdle(s);
    auto out = report(s);
    out["removed"] = removed.result();
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("visual index counts", "Vectors per folder: visual index counts --library FILE --images FILE", {},
                   [](Arguments& a) {
    auto s = openSession(a);
    auto counts = s.service->vectorCountsByDirectory();
    await(s, counts);
    Json out = Json::object();
    for (const auto& [directory, count] : counts.result()) out[directory] = count;
    printJson({{"counts", out}});
    return 0;
});

TOVRIN_DEV_COMMAND("visual index quiesce",
                   "Hand Visual Search over: visual index quiesce --library FILE --images FILE", {}, [](Arguments& a) {
    auto s = openSession(a);
    await(s, s.service->quiesceForOwnershipHandoff());
    printJson(report(s));
    return 0;
});

}  // namespace
}  // namespace tovrin::dev
