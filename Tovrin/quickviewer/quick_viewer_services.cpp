/*
 * Connects the session's service interfaces to the real coordinator, sidecar reader and document
 * reader. The two reads go through runOffMainThread, which works on a pool thread and posts the
 * result to the main thread's event loop, while file access is forwarded to the coordinator. Each
 * started job hands back a function that cancels it, through a shared flag or the coordinator's
 * request.
 */
#include "Tovrin/quickviewer/quick_viewer_services.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

namespace tovrin {

namespace {

// Runs work on the global pool and hands its result to done on the main
// thread, unless cancelled first.
template <typename Result, typename Work>
QuickViewerCancel runOffMainThread(Work work, std::function<void(Result)> done) {
    // One flag shared by the pool job, the posted call and the returned cancel function. It is
    // atomic because it is set and read on different threads.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    QPointer<QCoreApplication> application = QCoreApplication::instance();
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done), cancelled, application] {
        // Cancelling does not interrupt work() once it runs; it only keeps a waiting job from
        // starting or a finished result from being delivered.
        if (cancelled->load()) return;
        auto result = std::make_shared<Result>(work());
        if (!application) return;
        QMetaObject::invokeMethod(
            application.data(), [done, cancelled, result] {
                // Checked again because a cancel may come after the result was posted. When the
                // cancel is called on the main thread, done cannot start after it returns.
                if (!cancelled->load()) done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
    return [cancelled] { cancelled->store(true); };
}

}  // namespace

FileAvailabilityState CoordinatorFileAccess::currentAvailability(const std::filesystem::path& url) {
    return m_coordinator.currentAvailability(url);
}

void CoordinatorFileAccess::invalidateObservation(const std::filesystem::path& url) {
    m_coordinator.invalidateObservation(url);
}

QuickViewerCancel CoordinatorFileAccess::prepareAccess(const std::filesystem::path& url,
                                                       std::function<void(const FileAccessOutcome&)> done) {
    // The viewer is about to show it: fetch whatever its kind.
    const FileAccessRequest request = m_coordinator.prepareAccessRetrieving(url, std::move(done));
    return [request] { request.cancel(); };
}

QuickViewerCancel SidecarTranscriptReader::read(const std::filesystem::path& media,
                                                std::function<void(TranscriptSidecarResult<TranscriptDocument>)> done) {
    return runOffMainThread<TranscriptSidecarResult<TranscriptDocument>>(
        [media] { return TranscriptSidecar::load(media); }, std::move(done));
}

QuickViewerCancel TextDocumentLoader::load(const std::filesystem::path& url, DocumentRenderer renderer,
                                           std::function<void(TextDocumentLoad)> done) {
    return runOffMainThread<TextDocumentLoad>([url, renderer] { return LoadedTextDocument::read(url, renderer); },
                                              std::move(done));
}

}  // namespace tovrin
