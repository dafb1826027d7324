// The demo studio's thumbnail warm-up: once the folder load ends (or its
// deadline passes) the grid thumbnails of the listing's first files are
// asked for together, so the browser shows them at once.
#include "Tovrin/appstate/app_state.h"

#include <QObject>
#include <QPointer>
#include <QPromise>

#include <stop_token>
#include <utility>
#include <vector>

namespace tovrin {

namespace {

// One warm-up, a child of the state: it goes with the state, dropping its
// waits and cancelling its future, or by itself once every file answered.
class ThumbnailWarmUp final : public QObject {
public:
    ThumbnailWarmUp(AppState& state, std::int64_t limit) : QObject(&state), m_state(state), m_limit(limit) {
        m_promise.start();
    }
    ~ThumbnailWarmUp() override { m_stopWaiting.request_stop(); }

    QFuture<void> future() { return m_promise.future(); }
    std::stop_token waitToken() const { return m_stopWaiting.get_token(); }

    // Asks every thumbnail at once; the first call only (the load's end and the deadline race).
    void begin() {
        if (m_begun) return;
        m_begun = true;
        m_stopWaiting.request_stop();
        disconnect(&m_state, nullptr, this, nullptr);
        std::vector<FileItem> files;
        for (const FileItem& item : m_state.folderSnapshot().items) {
            if (std::int64_t(files.size()) >= m_limit) break;
            if (!item.isDirectory) files.push_back(item);
        }
        m_remaining = files.size();
        if (m_remaining == 0) return end();
        const QPointer<ThumbnailWarmUp> self(this);
        m_waiters.reserve(files.size());
        for (const FileItem& file : files)
            m_waiters.push_back(m_state.thumbnailService().thumbnail(file, ThumbnailSizeBucket::grid,
                                                                     [self](std::optional<QImage>) {
                                                                         if (self && --self->m_remaining == 0) self->end();
                                                                     }));
    }

private:
    void end() {
        m_promise.finish();
        deleteLater();  // not inside a completion: the waiters go from the event loop
    }

    AppState& m_state;
    const std::int64_t m_limit;
    QPromise<void> m_promise;
    std::stop_source m_stopWaiting;
    bool m_begun = false;
    std::size_t m_remaining = 0;
    std::vector<ThumbnailWaiter> m_waiters;
};

}  // namespace

QFuture<void> AppState::warmDemoStudioThumbnails(std::int64_t limit, std::chrono::nanoseconds timeout) {
    auto* warmUp = new ThumbnailWarmUp(*this, limit);
    QFuture<void> future = warmUp->future();
    const std::chrono::nanoseconds now = m_continuousClock();
    const std::chrono::nanoseconds deadline = now + timeout;
    if (!isLoadingFolder() || now >= deadline) {
        warmUp->begin();
        return future;
    }
    // Woken by the load's end, or at the deadline with whatever listing is current then.
    connect(this, &ObservableObject::changed, warmUp, [this, warmUp](PropertyId id) {
        if (id == AppStateProperty::isLoadingFolder && !isLoadingFolder()) warmUp->begin();
    });
    const QPointer<ThumbnailWarmUp> waiting(warmUp);
    m_delayTimer->sleep(deadline - now, warmUp->waitToken(), [waiting] {
        if (waiting) waiting->begin();
    });
    return future;
}

void AppState::replaceThumbnailService(std::unique_ptr<ThumbnailService> service) {
    if (service) m_thumbnailService = std::move(service);
}

}  // namespace tovrin
