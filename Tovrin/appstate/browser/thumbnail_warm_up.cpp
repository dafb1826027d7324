// The demo studio's thumbnail warm-up: once the folder load ends (or its
// deadline passes) the grid thumbnails of the listing's first files are
// asked for together, so the browser shows them at once.
#include "Tovrin/appstate/browser/browser_state.h"

#include "Tovrin/thumbnails/thumbnail_services.h"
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
    ThumbnailWarmUp(BrowserState& state, ThumbnailService& thumbnails, std::int64_t limit)
        : QObject(&state), m_state(state), m_thumbnails(thumbnails), m_limit(limit) {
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
            m_waiters.push_back(m_thumbnails.thumbnail(file, ThumbnailSizeBucket::grid, [self](std::optional<QImage>) {
                if (self && --self->m_remaining == 0) self->end();
            }));
    }

private:
    void end() {
        m_promise.finish();
        deleteLater();  // not inside a completion: the waiters go from the event loop
    }

    BrowserState& m_state;
    ThumbnailService& m_thumbnails;
    const std::int64_t m_limit;
    QPromise<void> m_promise;
    std::stop_source m_stopWaiting;
    bool m_begun = false;
    std::size_t m_remaining = 0;
    std::vector<ThumbnailWaiter> m_waiters;
};

}  // namespace

QFuture<void> BrowserState::warmDemoStudioThumbnails(std::int64_t limit, std::chrono::nanoseconds timeout) {
    auto* warmUp = new ThumbnailWarmUp(*this, m_links.thumbnails(), limit);
    QFuture<void> future = warmUp->future();
    const std::chrono::nanoseconds now = m_services.continuousClock();
    const std::chrono::nanoseconds deadline = now + timeout;
    if (!isLoadingFolder() || now >= deadline) {
        warmUp->begin();
        return future;
    }
    // Woken by the load's end, or at the deadline with whatever listing is current then.
    connect(this, &ObservableObject::changed, warmUp, [this, warmUp](PropertyId id) {
        if (id == BrowserProperty::isLoadingFolder && !isLoadingFolder()) warmUp->begin();
    });
    const QPointer<ThumbnailWarmUp> waiting(warmUp);
    m_services.delayTimer->sleep(deadline - now, warmUp->waitToken(), [waiting] {
        if (waiting) waiting->begin();
    });
    return future;
}

}  // namespace tovrin
