/*
 * Runs text recognition for the latest requested picture and stores the answer only if no newer
 * request or cancel came in between. An update goes through beginRun, an optional delay, the frame
 * supplier for video, and then analyse; the callbacks along the way carry the generation, stop
 * token and alive flag they started with and check them again before acting. The ready-made
 * analyser and frame supplier share one worker thread, so frame grabs and recognition wait for
 * each other, and both answer through a queued call.
 */
#include "Tovrin/livetext/live_text_session.h"

#include "Tovrin/livetextanalysis/live_text_frames.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <exception>
#include <utility>

namespace tovrin {

namespace {

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// One pass at a time: a newer request waits for the one running, whose
// answer the session then drops.
QThreadPool& liveTextWorkers() {
    // Made on first use and owned by the application object; the static holds only the pointer.
    static QThreadPool* pool = [] {
        auto* workers = new QThreadPool(QCoreApplication::instance());
        workers->setMaxThreadCount(1);
        workers->setExpiryTimeout(30'000);
        return workers;
    }();
    return *pool;
}

// Runs work off the main thread and answers on it (the pool lives there
// and waits for its work when the application ends); nothing without an
// application.
template <typename T>
void offMainThread(std::function<T()> work, std::function<void(T)> done) {
    if (!QCoreApplication::instance()) return;
    QThreadPool* workers = &liveTextWorkers();
    workers->start([workers, work = std::move(work), done = std::move(done)]() mutable {
        T result = work();
        // The pool is the context object, so the queued call runs on the thread the pool was
        // created on; the first use therefore has to come from the main thread.
        QMetaObject::invokeMethod(
            workers, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
            Qt::QueuedConnection);
    });
}

}  // namespace

std::size_t liveTextKeyHash(const LiveTextKey& key) {
    std::size_t seed = std::hash<std::string>()(key.url.string());
    // The marker keeps a still picture apart from a frame at 0 ms: the first mixes in only 0, the
    // second mixes in 1 and then the hash of 0.
    combine(seed, key.frameMilliseconds ? 1 : 0);
    if (key.frameMilliseconds) combine(seed, std::hash<std::int64_t>()(*key.frameMilliseconds));
    return seed;
}

LiveTextSession::Analyzer tesseractLiveTextAnalyzer() {
    return [](const QImage& image, std::function<void(LiveTextSession::Analysis)> done) {
        offMainThread<LiveTextSession::Analysis>(
            [image] {
                try {
                    return analyzeImage(image);
                } catch (const std::exception&) {
                    return LiveTextSession::Analysis();  // ends silently
                }
            },
            std::move(done));
    };
}

LiveTextSession::FrameSupplier liveTextVideoFrames() {
    // All copies of the returned function share this grabber, and the single worker thread keeps
    // its frameImage calls from overlapping.
    auto grabber = std::make_shared<LiveTextFrameGrabber>();
    return [grabber](const LiveTextKey& key, std::function<void(std::optional<QImage>)> done) {
        // 12346 ms becomes 12.346 s; a key without a time asks for the frame at 0 s.
        const double seconds = double(key.frameMilliseconds.value_or(0)) / 1000.0;
        offMainThread<std::optional<QImage>>([grabber, url = key.url, seconds] { return grabber->frameImage(url, seconds); },
                                             std::move(done));
    };
}

LiveTextSession::LiveTextSession(Analyzer analyze, std::shared_ptr<DelayTimer> timer, QObject* parent)
    : ObservableObject(parent), m_analyze(std::move(analyze)), m_timer(timer ? std::move(timer) : makeEventLoopDelayTimer()) {}

// Pending callbacks hold their own reference to the flag, so they can read it after the session is
// gone and return before touching any member.
LiveTextSession::~LiveTextSession() {
    *m_alive = false;
    m_run.request_stop();
}

LiveTextSession::Analysis LiveTextSession::shownAnalysis(const std::optional<LiveTextKey>& key) const {
    if (!key || m_analyzedKey.get() != key) return nullptr;
    return m_analysis.get();
}

bool LiveTextSession::beginRun(const std::optional<LiveTextKey>& key) {
    // A key whose run is still pending is not in m_analyzedKey yet, so asking for it again
    // restarts the run, delay included.
    if (key && key == m_analyzedKey.get()) return false;
    m_run.request_stop();
    // A stop source cannot be reset once stopped, so each run needs a new one.
    m_run = std::stop_source();
    ++m_generation;
    m_analysis.set(nullptr);
    m_analyzedKey.set(std::nullopt);
    return bool(key);
}

// The generation and any stored analysis stay as they are; only the stop token blocks the run,
// until beginRun replaces it.
void LiveTextSession::cancel() { m_run.request_stop(); }

// Reads members, so callbacks must check their own alive copy before calling this.
bool LiveTextSession::isCurrent(std::int64_t generation, const std::stop_token& stop) const {
    return *m_alive && generation == m_generation && !stop.stop_requested();
}

void LiveTextSession::afterDelay(std::chrono::milliseconds delay, std::function<void()> work) {
    if (delay.count() > 0) {
        m_timer->sleep(delay, m_run.get_token(), std::move(work));
    } else {
        // With a zero or negative delay the work runs inside the update call itself.
        work();
    }
}

void LiveTextSession::update(const std::optional<LiveTextKey>& key, std::chrono::milliseconds delay,
                              FrameSupplier frames) {
    if (!beginRun(key)) return;
    const std::int64_t generation = m_generation;
    const std::stop_token stop = m_run.get_token();
    afterDelay(delay, [this, alive = m_alive, key = *key, generation, stop, frames = std::move(frames)] {
        if (!*alive || !isCurrent(generation, stop) || !frames) return;
        frames(key, [this, alive, key, generation, stop](std::optional<QImage> image) {
            // Checked a second time because the supplier may answer much later, after another
            // update, a cancel or the session's end.
            if (!*alive || !image || image->isNull() || !isCurrent(generation, stop)) return;
            analyse(key, generation, stop, *image);
        });
    });
}

void LiveTextSession::update(const std::optional<LiveTextKey>& key, std::chrono::milliseconds delay, QImage image) {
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
        // An empty result leaves m_analyzedKey unset, so a later update with the same key tries
        // again.
        if (!*alive || !result || !isCurrent(generation, stop)) return;
        // Stored before the key, so shownAnalysis never pairs the new key with an older analysis.
        m_analysis.set(std::move(result));
        m_analyzedKey.set(key);
    });
}

}  // namespace tovrin
