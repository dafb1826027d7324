/*
 * Binds a retention service to the application's host by packing the host's duties into closures
 * that the service calls on its own thread. The closures that need the host lock it inside a block
 * run on the main thread, carry away a future at most, and wait for it back on the service's
 * thread, so the main thread stays free to finish that work. Exceptions from either side travel to
 * the service's thread and fail the stage that was running. Visual vectors go through the host's
 * running service when there is one, else through the database file directly.
 */
#include "Tovrin/appstate/intelligence/library_data_retention_host.h"

#include "Tovrin/library/library_store.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/visualsearch/image_vector_repository.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tovrin {

namespace {

// Runs work on the application's main thread and waits for it; inline when
// already there or when there is no application object. The work's exception
// comes back to the caller rather than into the event loop.
template <typename Work>
auto waitOnMainThread(Work&& work) -> decltype(work()) {
    QCoreApplication* application = QCoreApplication::instance();
    // Blocking on a queued call to the current thread would deadlock, so work already on the main
    // thread runs directly and its exception propagates by itself.
    if (!application || QThread::currentThread() == application->thread()) return work();
    using Result = decltype(work());
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            application,
            [&] {
                // An exception must not leave this lambda, which the event loop runs; the locals
                // it writes by reference stay valid because the caller is blocked until it
                // returns.
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<Result> result;
        QMetaObject::invokeMethod(
            application,
            [&] {
                try {
                    result.emplace(work());
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        // Checked before the result is touched: when work threw, the optional is still empty.
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }
}

// What a host's future came to, waited for on the service's thread; a
// future cancelled without its answer fails the stage.
template <typename T>
T awaited(QFuture<T> future, const char* what) {
    future.waitForFinished();  // rethrows the future's exception
    if constexpr (!std::is_void_v<T>) {
        if (future.resultCount() == 0) throw std::runtime_error(std::string(what) + " was cancelled");
        return future.result();
    }
}

}  // namespace

std::int64_t deleteVisualVectorsInDatabase(const std::filesystem::path& databasePath, const std::string& directoryID) {
    std::error_code error;
    // A store never opened holds no vectors; opening it would only create it.
    if (!std::filesystem::exists(databasePath, error)) {
        // A false answer with an error set means the file could not be looked for, for example for
        // want of permission; reporting 0 then would pass off vectors that may exist as absent.
        if (error) throw std::filesystem::filesystem_error("Cannot look for the image vector database", databasePath, error);
        return 0;
    }
    return ImageVectorRepository(databasePath).removeDirectory(directoryID);
}

std::int64_t deleteVisualVectorsInDefaultDatabase(const std::string& directoryID) {
    return deleteVisualVectorsInDatabase(ImageVectorRepository::defaultDatabasePath(), directoryID);
}

std::unique_ptr<LibraryDataRetentionService> makeLibraryDataRetentionService(
    const std::weak_ptr<LibraryDataRetentionHost>& host, DefaultVisualDeletion deleteInDefaultDatabase,
    std::function<void(LibraryForgetStage)> didCheckpoint) {
    const std::shared_ptr<LibraryDataRetentionHost> state = host.lock();
    if (!state) return nullptr;
    std::shared_ptr<const LibraryStore> library = state->libraryStore();
    if (!library) return nullptr;
    std::shared_ptr<TranscriptStore> transcripts = state->openTranscriptStore();
    if (!transcripts) return nullptr;

    LibraryDataRetentionOperations operations;
    operations.prepare = [host](const std::string& directoryID, const std::string& canonicalPath) {
        // The setting is saved before anything goes, so it cannot bring the folder's record back.
        const std::optional<QFuture<void>> turnedOff = waitOnMainThread([&]() -> std::optional<QFuture<void>> {
            const auto alive = host.lock();
            if (!alive) return std::nullopt;
            alive->stopObservation(directoryID);
            return alive->setTranscriptionEnabled(canonicalPath, false);
        });
        // Waited for outside the main-thread block, because the setting's future may need the main
        // thread to finish; when the host is gone there is nothing to wait for.
        if (turnedOff) awaited(*turnedOff, "turning the folder's transcription off");
    };
    operations.deleteVisual = [host, deleteInDefaultDatabase](const std::string& directoryID) -> std::int64_t {
        const std::optional<QFuture<std::int64_t>> viaService =
            waitOnMainThread([&]() -> std::optional<QFuture<std::int64_t>> {
                const auto alive = host.lock();
                return alive ? alive->deleteVisualThroughService(directoryID) : std::nullopt;
            });
        // A failure in the service's deletion is thrown on, not retried against the database file;
        // that path is only for a missing host or service.
        if (viaService) return awaited(*viaService, "the visual vectors' deletion");
        return deleteInDefaultDatabase ? deleteInDefaultDatabase(directoryID) : 0;
    };
    operations.removePresentation = [host](const std::string&, const std::string& canonicalPath) {
        waitOnMainThread([&] {
            if (const auto alive = host.lock()) alive->removeFolderPresentation(canonicalPath);
        });
    };
    operations.now = [] { return std::chrono::system_clock::now(); };
    operations.didCheckpoint = std::move(didCheckpoint);
    return std::make_unique<LibraryDataRetentionService>(std::move(library), std::move(transcripts),
                                                         std::move(operations));
}

}  // namespace tovrin
