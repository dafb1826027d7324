#include "Tovrin/livetext/live_text_session.h"

#include <utility>

namespace tovrin {

LiveTextSession::LiveTextSession(Analyzer analyze, std::shared_ptr<DelayTimer> timer, QObject* parent)
    : ObservableObject(parent), m_analyze(std::move(analyze)), m_timer(timer ? std::move(timer) : makeEventLoopDelayTimer()) {}

LiveTextSession::~LiveTextSession() {
    *m_alive = false;
    m_run.request_stop();
}

LiveTextSession::Analysis LiveTextSession::shownAnalysis(const std::optional<LiveTextKey>& key) const {
    if (!key || m_analyzedKey.get() != key) return nullptr;
    return m_analysis.get();
}

bool LiveTextSession::beginRun(const std::optional<LiveTextKey>& key) {
    if (key && key == m_analyzedKey.get()) return false;
    m_run.request_stop();
    m_run = std::stop_source();
    ++m_generation;
    m_analysis.set(nullptr);
    m_analyzedKey.set(std::nullopt);
    return bool(key);
}

void LiveTextSession::cancel() { m_run.request_stop(); }

bool LiveTextSession::isCurrent(std::int64_t generation, const std::stop_token& stop) const {
    return *m_alive && generation == m_generation && !stop.stop_requested();
}

void LiveTextSession::afterDelay(std::chrono::milliseconds delay, std::function<void()> work) {
    if (delay.count() > 0) {
        m_timer->sleep(delay, m_run.get_token(), std::move(work));
    } else {
        work();
    }
}

void LiveTextSession::request(const std::optional<LiveTextKey>& key, std::chrono::milliseconds delay,
                              FrameSupplier frames) {
    if (!beginRun(key)) return;
    const std::int64_t generation = m_generation;
    const std::stop_token stop = m_run.get_token();
    afterDelay(delay, [this, alive = m_alive, key = *key, generation, stop, frames = std::move(frames)] {
        if (!*alive || !isCurrent(generation, stop) || !frames) return;
        frames(key, [this, alive, key, generation, stop](std::optional<QImage> image) {
            if (!*alive || !image || image->isNull() || !isCurrent(generation, stop)) return;
            analyse(key, generation, stop, *image);
        });
    });
}

void LiveTextSession::request(const std::optional<LiveTextKey>& key, std::chrono::milliseconds delay, QImage image) {
    if (!beginRun(key)) return;
    const std::int64_t generation = m_generation;
    const std::stop_token stop = m_run.get_token();
    afterDelay(delay, [this, alive = m_alive, key = *key, generation, stop, image = std::move(image)] {
        if (!*alive || image.isNull() || !isCurrent(generation, stop)) return;
        analyse(key, generation, stop, image);
    });
}

void LiveTextSession::analyse(const LiveTextKey& key, std::int64_t generation, std::stop_token stop,
                              const QImage& image) {
    if (!m_analyze) return;
    m_analyze(image, [this, alive = m_alive, key, generation, stop](Analysis result) {
        if (!*alive || !result || !isCurrent(generation, stop)) return;
        m_analysis.set(std::move(result));
        m_analyzedKey.set(key);
    });
}

}  // namespace tovrin
