/*
 * Assembles a LibraryDataRetentionService around a host. The two stores are taken once, up front,
 * and handed over as shared pointers, while the operations hold the host only weakly. Each
 * operation that touches the host hops to the main thread and locks the weak pointer there, so a
 * host that has gone turns the step into a no-op or, for visual vectors, into the fallback
 * deletion. The database deletions work on a file path and need no host.
 */
#include "Tovrin/appstate/library_data_retention_host.h"

#include "Tovrin/library/library_store.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/visualsearch/image_vector_repository.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <exception>
#include <optional>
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
    // The thread check is essential: a blocking queued call to the caller's own thread would wait
    // for itself for ever.
    if (!application || QThread::currentThread() == application->thread()) return work();
    using Result = decltype(work());
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        // Capturing by reference holds because the connection blocks: the locals outlive the
        // lambda's run on the other thread.
        QMetaObject::invokeMethod(
            application,
            [&] {
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure) std::rethrow_exception(failure);
    } else {
        // The optional lets Result be a type without a default constructor; it is filled on the
        // main thread and moved out here.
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
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }
}

}  // namespace

std::int64_t deleteVisualVectorsInDatabase(const std::filesystem::path& databasePath, const std::string& directoryID) {
    std::error_code error;
    // A store never opened holds no vectors; opening it would only create it.
    if (!std::filesystem::exists(databasePath, error)) {
        // exists() answers false both for a missing file and for a failed check; only the error
        // tells them apart, so a failure is not passed off as 0 vectors removed.
        if (error) throw std::filesystem::filesystem_error("Cannot look for the image vector database", databasePath, error);
        return 0;
    }
    return ImageVectorRepository(databasePath).removeDirectory(directoryID);
}

std::int64_t deleteVisualVectorsInDefaultDatabase(const std::string& directoryID) {
    return deleteVisualVectorsInDatabase(ImageVectorRepository::defaultDatabasePath(), directoryID);
}

std::unique_ptr<LibraryDataRetentionService> makeLibraryDataRetentionService(
    const std::weak_ptr<LibraryDataRetentionHost>& host, DefaultVisualDeletion deleteInDefaultDatabase) {
    // This strong reference ends with the function; the lambdas below capture the weak pointer, so
    // the service does not keep the host alive.
    const std::shared_ptr<LibraryDataRetentionHost> state = host.lock();
    if (!state) return nullptr;
    std::shared_ptr<const LibraryStore> library = state->libraryStore();
    if (!library) return nullptr;
    std::shared_ptr<TranscriptStore> transcripts = state->openTranscriptStore();
    if (!transcripts) return nullptr;

    LibraryDataRetentionOperations operations;
    operations.prepare = [host](const std::string& directoryID, const std::string& canonicalPath) {
        waitOnMainThread([&] {
            const auto alive = host.lock();
            if (!alive) return;
            alive->stopObservation(directoryID);
            alive->setTranscriptionEnabled(canonicalPath, false);
        });
    };
    operations.deleteVisual = [host, deleteInDefaultDatabase](const std::string& directoryID) -> std::int64_t {
        // The optional separates "the service did not handle it" from a count: 0 from the service
        // is an answer and ends the step, and only nullopt leads to the fallback.
        const std::optional<std::int64_t> viaService = waitOnMainThread([&]() -> std::optional<std::int64_t> {
            const auto alive = host.lock();
            return alive ? alive->deleteVisualThroughService(directoryID) : std::nullopt;
        });
        if (viaService) return *viaService;
        // Runs on the calling thread, after the main thread has been released, so the database
        // work does not hold up the interface unless the caller is the main thread itself.
        return deleteInDefaultDatabase ? deleteInDefaultDatabase(directoryID) : 0;
    };
    operations.removePresentation = [host](const std::string&, const std::string& canonicalPath) {
        waitOnMainThread([&] {
            if (const auto alive = host.lock()) alive->removeFolderPresentation(canonicalPath);
        });
    };
    operations.now = [] { return std::chrono::system_clock::now(); };
    operations.didCheckpoint = [](LibraryForgetStage) {};
    return std::make_unique<LibraryDataRetentionService>(std::move(library), std::move(transcripts),
                                                         std::move(operations));
}

}  // namespace tovrin
