#pragma once
// Frames of videos at a caller's time for the Moment tiles of search
// results, Moment Watch results and the merge review: finished frames in a
// cache of at most 400 frames and 256 MiB, and the decodes behind them in
// the Moment-frame pool (three at a time, identical requests shared).
//
//   MatchFrameThumbnailService frames;                      // FFmpeg generators
//   if (auto hit = frames.cachedThumbnail(video, 12.5, QSizeF(180, 120))) show(hit->image);
//   auto request = frames.thumbnail(video, 12.5, QSizeF(180, 120), [](const auto& answer) { ... });
//   request.reset();                                        // the tile went away: cancelled
//
// A cloud placeholder, an unreadable file or a frame that cannot be decoded
// answers nothing, and nothing is cached for it, so a later request tries
// again. Main thread only; answers arrive on the main thread, on a later
// turn, once per request unless it was cancelled first.

#include "Tovrin/thumbnails/bounded_image_cache.h"
#include "Tovrin/thumbnails/moment_frame_pool.h"

#include <QObject>
#include <QSizeF>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

class MatchFrameThumbnailService {
public:
    using GeneratorFactory = MomentFramePool::GeneratorFactory;

    static constexpr std::size_t kCountLimit = 400;
    static constexpr std::int64_t kTotalCostLimit = 268'435'456;

    // Where an answer came from.
    enum class Origin { cached = 1, decoded, shared, none };
    struct Answer {
        std::optional<MomentFrameImage> frame;
        Origin origin = Origin::none;
    };

    // A request in flight; cancelling it (or dropping it) means its answer
    // never arrives. The frame is still cached when others kept its decode.
    class Request {
    public:
        ~Request();
        void cancel();
        bool isCancelled() const;

    private:
        friend class MatchFrameThumbnailService;
        struct State;
        explicit Request(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    // A file becomes an FfmpegMomentFrameGenerator.
    static GeneratorFactory productionGenerators();

    explicit MatchFrameThumbnailService(GeneratorFactory makeGenerator = productionGenerators());
    ~MatchFrameThumbnailService();
    MatchFrameThumbnailService(const MatchFrameThumbnailService&) = delete;
    MatchFrameThumbnailService& operator=(const MatchFrameThumbnailService&) = delete;

    // "<path>|<round(seconds × 10) as a double, 123.0>|<width truncated>";
    // the height takes no part. A width that is not a number reads 0; one
    // beyond the integers reads the nearest bound.
    static std::string cacheKey(const std::filesystem::path& file, double seconds, double width);

    // The cached frame; never starts work.
    std::optional<MomentFrameImage> cachedThumbnail(const std::filesystem::path& file, double seconds, QSizeF size);

    // The frame of file at seconds for a tile of size (points). A size that
    // is empty or not finite answers nothing.
    [[nodiscard]] std::unique_ptr<Request> thumbnail(const std::filesystem::path& file, double seconds, QSizeF size,
                                                     std::function<void(const Answer&)> done);

    // Empties the cache now and the pool's generators soon after.
    void removeAll();

    MomentFramePool& pool() { return *m_pool; }
    std::size_t cachedCount() const { return m_cache.count(); }
    std::int64_t cachedCost() const { return m_cache.totalCost(); }

private:
    void answerLater(const std::shared_ptr<Request::State>& state, Answer answer);

    std::unique_ptr<QObject> m_mainThread;  // the context answers are posted to; outlives the pool
    // Pictures only: a cached frame's point size is half its pixels again.
    BoundedImageCache m_cache{kCountLimit, kTotalCostLimit};
    std::unique_ptr<MomentFramePool> m_pool;
};

}  // namespace tovrin
