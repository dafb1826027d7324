/*
 * Answers scrubbing at once from frames held in memory and asks the engine for exact ones, whose
 * answers return through a queued call so that the caches are touched on one thread. m_cache goes
 * by the engine's key and survives a change of file; m_currentFrames belongs to the current file
 * and serves the nearest-frame lookup. Playback and heat combine into the one permission to warm
 * that is handed to the engine.
 */
#include "Tovrin/thumbnails/timeline_thumbnail_service.h"

#include "Tovrin/deviceenvironment/device_environment_snapshot.h"
#include "TovrinIntelligenceCore/foundation/log_sink.h"

#include <QMetaObject>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace tovrin {
namespace {

DeviceThermalCondition deviceThermalState() { return DeviceEnvironmentSnapshot::capture("/").thermal; }

}  // namespace

TimelineThumbnailService::TimelineThumbnailService(QObject* parent)
    : TimelineThumbnailService(std::make_shared<TimelineThumbnailEngine>(), deviceThermalState, parent) {}

TimelineThumbnailService::TimelineThumbnailService(std::shared_ptr<TimelineThumbnailEngining> engine,
                                                   ThermalStateProvider thermalState, QObject* parent)
    : QObject(parent),
      m_mainThread(std::make_unique<QObject>()),
      m_engine(std::move(engine)),
      m_thermalState(std::move(thermalState)) {
    // The heat is read before the first permission goes out, so on an already hot machine the
    // engine is told from the start not to warm.
    m_thermalBlocked = blocks(m_thermalState());
    m_engine->setWarmingAllowed(warmingAllowed());
    // Runs from the event loop after construction, which lets the caller connect to started()
    // first. With this as its context, the call is dropped if the service is destroyed before
    // then.
    QTimer::singleShot(0, this, [this] {
        m_hasStarted = true;
        emit started();
    });
}

TimelineThumbnailService::~TimelineThumbnailService() {
    m_engine.reset();  // before the context its answers are posted to
}

bool TimelineThumbnailService::blocks(DeviceThermalCondition condition) {
    return condition == DeviceThermalCondition::serious || condition == DeviceThermalCondition::critical;
}

// Whole milliseconds absorb tiny differences in the reported duration: 60 and 60.0004 both give
// 60000.
TimelineThumbnailService::MemoryBucket TimelineThumbnailService::MemoryBucket::of(const TimelineThumbnailRequest& r) {
    return {r.bucketCount, r.bucketIndex, std::int64_t(std::llround(r.duration * 1000))};  // halves away from zero
}

void TimelineThumbnailService::update(std::optional<std::filesystem::path> url, bool playbackActive, double duration,
                                      double trackWidth) {
    m_playbackActive = playbackActive;
    if (url && duration > 0 && trackWidth > 0) {
        // For the same file the frames stay even if its duration or track width changed;
        // cachedImage passes over those whose count or duration no longer match.
        if (m_currentURL != url) {
            m_currentURL = url;
            m_currentFrames.clear();
        }
        // Permission goes ahead of prepare, so the engine has the current answer before it is
        // given something to warm.
        m_engine->setWarmingAllowed(warmingAllowed());
        m_engine->prepare(*url, duration, trackWidth);
        return;
    }
    if (!m_currentURL) return;
    m_currentURL.reset();
    m_currentFrames.clear();
    m_engine->setWarmingAllowed(warmingAllowed());
    m_engine->closeSession();
}

void TimelineThumbnailService::setPlaybackActive(bool playing) {
    if (playing == m_playbackActive) return;
    m_playbackActive = playing;
    m_engine->setWarmingAllowed(warmingAllowed());
}

std::optional<QImage> TimelineThumbnailService::cachedImage(const TimelineThumbnailRequest& request) const {
    if (!m_currentURL || *m_currentURL != request.url) return std::nullopt;
    const MemoryBucket bucket = MemoryBucket::of(request);
    if (const auto exact = m_currentFrames.find(bucket); exact != m_currentFrames.end()) {
        Logger(kAppLogSubsystem, "TimelineThumbnails").write(LogLevel::debug, "timeline thumbnail memory hit");
        return exact->second;
    }
    // The same timeline's entries sit together in the map's order.
    const QImage* nearest = nullptr;
    std::int64_t distance = 0;
    // Keys sort by count, then index, then duration, so the two minima start the walk at the first
    // entry of this count.
    for (auto it = m_currentFrames.lower_bound({bucket.bucketCount, INT64_MIN, INT64_MIN});
         it != m_currentFrames.end() && it->first.bucketCount == bucket.bucketCount; ++it) {
        // Different durations can share a bucket count, and the same index would then stand for
        // another time.
        if (it->first.durationMilliseconds != bucket.durationMilliseconds) continue;
        const std::int64_t d = std::llabs(it->first.bucketIndex - bucket.bucketIndex);
        // Strictly less, so the lower index wins a tie: with 10 and 14 held, a request for 12 gets
        // 10.
        if (!nearest || d < distance) {
            nearest = &it->second;
            distance = d;
        }
    }
    if (!nearest) return std::nullopt;
    return *nearest;
}

void TimelineThumbnailService::thumbnail(const TimelineThumbnailRequest& request,
                                         std::function<void(std::optional<QImage>)> done) {
    if (request.bucketCount < 1) {
        // Queued although the answer is already known, so that done does not run inside this call.
        QMetaObject::invokeMethod(m_mainThread.get(), [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    // Makes the request's file the current one, which the check on delivery relies on. The
    // playback state is passed through unchanged.
    update(request.url, m_playbackActive, request.duration, request.trackWidth);
    m_engine->setWarmingAllowed(warmingAllowed());
    m_engine->thumbnail(request, [this, request, done](std::optional<TimelineThumbnailDelivery> delivery) {
        // On the engine's executor; the caches are the main thread's.
        QMetaObject::invokeMethod(
            m_mainThread.get(),
            [this, request, done, delivery = std::move(delivery)] {
                // The viewer may have moved to another file while this frame was on its way;
                // storing it would mix it into the new file's frames.
                if (!delivery || m_currentURL != request.url) return done(std::nullopt);
                const MemoryBucket bucket = MemoryBucket::of(request);
                if (const QImage* held = m_cache.find(delivery->cacheKey)) {
                    m_currentFrames[bucket] = *held;
                    return done(*held);
                }
                QImage image = delivery->image;
                image.setDevicePixelRatio(2);  // shown at half its pixel size
                m_cache.insert(delivery->cacheKey, image);
                // This entry holds the image independently, so cachedImage still finds it when
                // m_cache no longer does.
                m_currentFrames[bucket] = image;
                done(image);
            },
            Qt::QueuedConnection);
    });
}

void TimelineThumbnailService::handleEnvironmentEvent(const DeviceEnvironmentEvent& event) {
    switch (event.kind()) {
    case DeviceEnvironmentEvent::Kind::memoryPressure:
        // Both must be emptied: QImage copies share their pixels, so an entry left in either would
        // keep the memory in use.
        m_cache.clear();
        m_currentFrames.clear();
        m_engine->pauseForMemoryPressure();
        break;
    case DeviceEnvironmentEvent::Kind::thermalStateChanged:
        // The level is asked for afresh rather than taken from the event.
        m_thermalBlocked = blocks(m_thermalState());
        m_engine->setWarmingAllowed(warmingAllowed());
        break;
    default:
        break;
    }
}

// The file stays current and its session is not closed here, so later deliveries fill the memory
// caches again.
void TimelineThumbnailService::clearCaches() {
    m_cache.clear();
    m_currentFrames.clear();
    m_engine->clearDiskCache();
}

}  // namespace tovrin
