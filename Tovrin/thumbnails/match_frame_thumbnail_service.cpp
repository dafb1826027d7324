/*
 * Serves a tile's frame from the picture cache or, failing that, from the pool, under one key used
 * for both. The pool answers on its own thread, so each answer is posted to a QObject context, and
 * the cache is touched only from there and from the caller's side. A shared state links the
 * request handle to the posted answer and lets at most one callback through. Cache hits and
 * refusals take the same queued route, so the callback does not run inside the call that asked.
 */
#include "Tovrin/thumbnails/match_frame_thumbnail_service.h"

#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/thumbnails/ffmpeg_moment_frame_generator.h"

#include <QMetaObject>

#include <charconv>
#include <cmath>
#include <limits>

namespace tovrin {

// Shared by the handle and the pending answer, so an answer that arrives after the handle is gone
// can still read the flags.
struct MatchFrameThumbnailService::Request::State {
    std::function<void(const Answer&)> done;
    std::stop_source stop;
    bool cancelled = false;  // main thread
    bool answered = false;   // main thread
};

MatchFrameThumbnailService::Request::~Request() { cancel(); }

// Does nothing after an answer, so dropping the request inside its own callback is harmless.
// Clearing the callback releases what it captured at once, without waiting for the decode to end.
void MatchFrameThumbnailService::Request::cancel() {
    if (m_state->cancelled || m_state->answered) return;
    m_state->cancelled = true;
    m_state->done = nullptr;
    m_state->stop.request_stop();
}

bool MatchFrameThumbnailService::Request::isCancelled() const { return m_state->cancelled; }

MatchFrameThumbnailService::GeneratorFactory MatchFrameThumbnailService::productionGenerators() {
    return [](const std::filesystem::path& file) { return std::make_shared<FfmpegMomentFrameGenerator>(file); };
}

MatchFrameThumbnailService::MatchFrameThumbnailService(GeneratorFactory makeGenerator)
    : m_mainThread(std::make_unique<QObject>()), m_pool(std::make_unique<MomentFramePool>(std::move(makeGenerator))) {}

// Qt discards calls still queued for a destroyed context, so answers posted this late do not run
// and cannot reach the destroyed cache.
MatchFrameThumbnailService::~MatchFrameThumbnailService() {
    // The pool's last answers are posted to the context, which goes after it.
    m_pool.reset();
}

// For "/v/a.mov", 12.5 seconds and width 180.9 the key is "/v/a.mov|125.0|180".
std::string MatchFrameThumbnailService::cacheKey(const std::filesystem::path& file, double seconds, double width) {
    // Tenths of a second, halves away from zero, written as a double in its
    // shortest form with ".0" for whole numbers (122.5 becomes "123.0").
    const double tenths = std::round(seconds * 10);
    char buffer[64];
    std::string time;
    if (std::isnan(tenths)) {
        time = "nan";
    } else if (std::isinf(tenths)) {
        time = tenths > 0 ? "inf" : "-inf";
    } else {
        // Below this bound, fixed notation has at most 16 digits and no exponent. Larger values
        // take the shortest form, which may have one, and ".0" is then left off.
        const bool fixed = std::fabs(tenths) < 9007199254740992.0;  // 2^53: every such double is whole
        const auto end = fixed ? std::to_chars(buffer, buffer + sizeof buffer, tenths, std::chars_format::fixed).ptr
                               : std::to_chars(buffer, buffer + sizeof buffer, tenths).ptr;
        time.assign(buffer, end);
        if (time.find_first_of(".e") == std::string::npos) time += ".0";
    }
    std::int64_t whole = 0;
    if (!std::isnan(width)) {
        const double truncated = std::trunc(width);
        // This literal rounds to 2^63 as a double, one above the largest int64, so the test has to
        // include equality: converting 2^63 itself would be undefined.
        if (truncated >= 9223372036854775807.0)
            whole = std::numeric_limits<std::int64_t>::max();
        else if (truncated <= -9223372036854775808.0)
            whole = std::numeric_limits<std::int64_t>::min();
        else
            whole = std::int64_t(truncated);
    }
    return file.string() + "|" + time + "|" + std::to_string(whole);
}

std::optional<MomentFrameImage> MatchFrameThumbnailService::cachedThumbnail(const std::filesystem::path& file,
                                                                             double seconds, QSizeF size) {
    // A hit also counts as a use and delays the picture's eviction. The point size is worked out
    // again: 360 × 240 pixels give 180 × 120 points.
    if (const QImage* hit = m_cache.find(cacheKey(file, seconds, size.width()))) return MomentFrameImage::fromPixels(*hit);
    return std::nullopt;
}

std::unique_ptr<MatchFrameThumbnailService::Request> MatchFrameThumbnailService::thumbnail(
    const std::filesystem::path& file, double seconds, QSizeF size, std::function<void(const Answer&)> done) {
    auto state = std::make_shared<Request::State>();
    state->done = std::move(done);
    auto request = std::unique_ptr<Request>(new Request(state));

    // A placeholder's data would have to be downloaded: a tile never starts that.
    const bool drawable = std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 &&
                          size.height() > 0;
    // Tested before the cache, so a file that is now a placeholder answers nothing even if its
    // frame is still cached.
    if (!drawable || CloudPlaceholder::isPlaceholder(file)) {
        answerLater(state, {});
        return request;
    }
    std::string key = cacheKey(file, seconds, size.width());
    if (const QImage* hit = m_cache.find(key)) {
        answerLater(state, {MomentFrameImage::fromPixels(*hit), Origin::cached});
        return request;
    }
    // The token lets the pool give up the decode once every request sharing it has stopped.
    m_pool->frame(file, key, seconds, size, state->stop.get_token(),
                  [this, state, key](MomentFramePool::Answer answer) {
                      // On the pool's thread; the cache and the caller are the main thread's.
                      QMetaObject::invokeMethod(
                          m_mainThread.get(),
                          [this, state, key, answer = std::move(answer)] {
                              // Stored before the cancellation check, so a frame that was finished
                              // anyway serves later requests even if this one was cancelled.
                              if (answer.frame) m_cache.insert(key, answer.frame->image);
                              const Origin origin = !answer.frame ? Origin::none
                                                    : answer.joined ? Origin::shared
                                                                    : Origin::decoded;
                              if (state->cancelled || state->answered) return;
                              state->answered = true;
                              // The callback is moved out before it runs, so the state no longer
                              // holds its captures, whatever the callback does to the request.
                              if (auto done = std::exchange(state->done, nullptr)) done({answer.frame, origin});
                          },
                          Qt::QueuedConnection);
                  });
    return request;
}

void MatchFrameThumbnailService::answerLater(const std::shared_ptr<Request::State>& state, Answer answer) {
    QMetaObject::invokeMethod(
        m_mainThread.get(),
        [state, answer = std::move(answer)] {
            if (state->cancelled || state->answered) return;
            state->answered = true;
            if (auto done = std::exchange(state->done, nullptr)) done(answer);
        },
        Qt::QueuedConnection);
}

// Decodes already under way carry on, and their frames enter the cache when they arrive.
void MatchFrameThumbnailService::removeAll() {
    m_cache.clear();
    m_pool->removeAllGenerators();
}

}  // namespace tovrin
