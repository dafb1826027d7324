#pragma once
// The frames behind a video's timeline previews, one file at a time. The
// session of the file on screen has two decoders (hover and warming) taking
// turns at a decode gate, hover first. A hover is answered from the disk
// cache or by decoding its one frame, which is then stored; identical hovers
// share one decode. While no hover needs the decoder, the session warms the
// disk cache for every bucket in chunks of 4, coarse positions first. Warming
// stops while it is forbidden (playback, heat), for 10 s after each
// memory-pressure event, and for every hover, and starts again by itself.
// Every decode is raced against a limit (5 s a hover, 10 s a chunk frame):
// at the limit the decoder is stopped, the gate released and the bucket failed.
//
//   TimelineThumbnailEngine engine;                            // the user's cache folder, FFmpeg
//   engine.prepare("/media/a.mov", 600, 960);
//   engine.thumbnail(request, [](std::optional<TimelineThumbnailDelivery> d) { ... });
//
// Its state lives on a serial executor of its own; every call may come from
// any thread and returns at once, and answers run on the executor.

#include "Tovrin/thumbnails/timeline_frame_decoding.h"
#include "Tovrin/thumbnails/timeline_thumbnail_request.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

struct TimelineThumbnailDelivery {
    QImage image;
    std::int64_t bucketIndex = 0;
    std::string cacheKey;
    enum class Source { disk = 1, decoded } source = Source::decoded;
};

// What the service needs of the engine (tests put a fake in its place).
class TimelineThumbnailEngining {
public:
    using Answer = std::function<void(std::optional<TimelineThumbnailDelivery>)>;
    virtual ~TimelineThumbnailEngining() = default;
    virtual void prepare(std::filesystem::path url, double duration, double trackWidth) = 0;
    virtual void setWarmingAllowed(bool allowed) = 0;
    virtual void pauseForMemoryPressure() = 0;
    virtual void thumbnail(TimelineThumbnailRequest request, Answer answer) = 0;
    virtual void closeSession() = 0;
    virtual void clearDiskCache() = 0;
};

class TimelineThumbnailEngine final : public TimelineThumbnailEngining {
public:
    static constexpr int kChunkSize = 4;

    // The counts of one warming run, as it ends.
    struct WarmingReport {
        std::int64_t bucketCount = 0;
        int stored = 0;
        int skipped = 0;  // already on disk
        int failed = 0;
        bool completed = false;  // reached the end of its order
    };

    struct Options {
        // The caches folder below which the engine's folder is made; nothing:
        // the user's. disableDiskCache: no folder at all.
        std::optional<std::filesystem::path> cachesFolder;
        bool disableDiskCache = false;
        TimelineDecoderFactory makeDecoder = makeFfmpegTimelineFrameDecoder;
        std::shared_ptr<DelayTimer> clock;  // the steady timer when null
        std::chrono::milliseconds hoverLimit{5'000};
        std::chrono::milliseconds chunkFrameLimit{10'000};
        std::chrono::milliseconds pressurePause{10'000};
        // Called on the executor as each warming run ends.
        std::function<void(const WarmingReport&)> warmingEnded;
    };

    struct Statistics {
        bool hasSession = false;
        std::int64_t bucketCount = 0;
        double duration = 0;
        bool warming = false;  // a run is the session's
        std::optional<std::int64_t> completedBucketCount;
        bool pressureBlocked = false;
        bool warmingAllowed = true;
        int inFlight = 0;
        int sessionsMade = 0;
        int warmingRunsStarted = 0;
        int foregroundDecodes = 0;
        int backgroundChunks = 0;
        int decodeTimeouts = 0;
        // Warming buckets over all runs.
        int warmingStored = 0;
        int warmingSkipped = 0;
        int warmingFailed = 0;
        std::optional<std::filesystem::path> cacheDirectory;
    };

    TimelineThumbnailEngine();
    explicit TimelineThumbnailEngine(Options options);
    // Closes the session; late answers of its decodes are dropped.
    ~TimelineThumbnailEngine() override;
    TimelineThumbnailEngine(const TimelineThumbnailEngine&) = delete;
    TimelineThumbnailEngine& operator=(const TimelineThumbnailEngine&) = delete;

    void prepare(std::filesystem::path url, double duration, double trackWidth) override;
    void setWarmingAllowed(bool allowed) override;
    void pauseForMemoryPressure() override;
    void thumbnail(TimelineThumbnailRequest request, Answer answer) override;
    void closeSession() override;
    void clearDiskCache() override;

    // The cache key of a bucket of the current session; nothing without one.
    std::optional<std::string> cacheKey(std::int64_t bucketIndex, std::int64_t bucketCount) const;
    // As it is once everything posted before has run; not from the executor.
    Statistics statistics() const;
    // Blocks until nothing posted is left to run (tests).
    void drain() const;

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};

}  // namespace tovrin
