#pragma once
// The main thread's face of timeline thumbnails: the frames of the file on
// screen in memory, the best frame already held at once (the exact bucket,
// else the nearest delivered bucket of the same timeline), the exact frame
// from the engine, and the engine told when it may warm its disk cache (not
// while the video plays or the machine is hot) and when memory is short.
//
//   TimelineThumbnailService timeline;                                // its start-up runs on the next turn
//   timeline.update(file, false, 600, 960);                           // the viewer's state
//   if (auto now = timeline.cachedImage(request)) show(*now);
//   timeline.thumbnail(request, [](std::optional<QImage> exact) { ... });  // later, on the main thread
//
// Frames come as 2x images (device pixel ratio 2) of at most 320 pixels.
// Main thread only.

#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/thumbnails/bounded_image_cache.h"
#include "Tovrin/thumbnails/timeline_thumbnail_engine.h"

#include <QImage>
#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace tovrin {

class TimelineThumbnailService final : public QObject {
    Q_OBJECT
public:
    using ThermalStateProvider = std::function<DeviceThermalCondition()>;
    static constexpr std::size_t kMemoryCountLimit = 480;
    static constexpr std::int64_t kMemoryCostLimit = 67'108'864;

    // The real engine over the user's cache folder, the device's thermal level.
    explicit TimelineThumbnailService(QObject* parent = nullptr);
    TimelineThumbnailService(std::shared_ptr<TimelineThumbnailEngining> engine, ThermalStateProvider thermalState,
                             QObject* parent = nullptr);
    ~TimelineThumbnailService() override;

    // The start-up has run.
    bool hasStarted() const { return m_hasStarted; }

    // The viewer's file (none while it awaits readiness or is gone), playing
    // state, duration and scrubber track width.
    void update(std::optional<std::filesystem::path> url, bool playbackActive, double duration, double trackWidth);
    void setPlaybackActive(bool playing);
    // The frame held for the request's bucket, else the nearest bucket held of
    // the same timeline; never asks the engine.
    std::optional<QImage> cachedImage(const TimelineThumbnailRequest& request) const;
    // The exact frame, later on the main thread; nothing when it cannot be
    // had or the file changed meanwhile.
    void thumbnail(const TimelineThumbnailRequest& request, std::function<void(std::optional<QImage>)> done);
    void handleEnvironmentEvent(const DeviceEnvironmentEvent& event);
    // Empties both memory caches and the disk cache.
    void clearCaches();

    const std::optional<std::filesystem::path>& currentURL() const { return m_currentURL; }
    std::size_t currentFrameCount() const { return m_currentFrames.size(); }
    std::size_t memoryCacheCount() const { return m_cache.count(); }
    bool warmingAllowed() const { return !m_playbackActive && !m_thermalBlocked; }
    TimelineThumbnailEngining& engine() const { return *m_engine; }

signals:
    void started();

private:
    struct MemoryBucket {
        std::int64_t bucketCount = 0;
        std::int64_t bucketIndex = 0;
        std::int64_t durationMilliseconds = 0;
        static MemoryBucket of(const TimelineThumbnailRequest& request);
        friend auto operator<=>(const MemoryBucket&, const MemoryBucket&) = default;
    };

    static bool blocks(DeviceThermalCondition condition);

    // Answers are posted here; it outlives the engine.
    std::unique_ptr<QObject> m_mainThread;
    mutable BoundedImageCache m_cache{kMemoryCountLimit, kMemoryCostLimit};
    std::shared_ptr<TimelineThumbnailEngining> m_engine;
    std::optional<std::filesystem::path> m_currentURL;
    std::map<MemoryBucket, QImage> m_currentFrames;
    bool m_playbackActive = false;
    bool m_thermalBlocked = false;
    ThermalStateProvider m_thermalState;
    bool m_hasStarted = false;
};

}  // namespace tovrin
